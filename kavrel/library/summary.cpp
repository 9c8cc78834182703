/*
 * Makes the rows of the summary table and the notes on single files, and writes the table as text.
 * A row starts from a type, taken from the file's name or given by the caller; file_summary tests
 * whether the file fits it, then counts its sequences, and holds the file against one snapshot
 * after each of the two steps. The notes come from the file's head or from a reading of their own.
 * A table file is opened, written and then closed through close_table_file, where a failed write
 * comes to light.
 */
#include "kavrel/library/summary.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <variant>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/level1.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/text.h"

namespace kavrel {
namespace {

void write_row(std::ostream& out, std::string_view file, std::string_view type, std::string_view count) {
  write_field(out, file);
  out << '\t';
  write_field(out, type);
  out << '\t';
  write_field(out, count);
  out << '\n';
}

}  // namespace

void write_field(std::ostream& out, std::string_view field) {
  std::string text;
  pelvane::append_tsv_field(text, field);
  out << text;
}

void append_field(std::string& out, std::string_view field) {
  // Only a character that stands for a byte that is no UTF-8 begins with ED among the characters of a text that may
  // hold one: most fields are passed on as they are.
  if (field.find('\xED') == std::string_view::npos) return pelvane::append_tsv_field(out, field);
  pelvane::append_tsv_field(out, pelvane::encode_raw(field));
}

std::string extension_of(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // "a.b.fas" gives ".fas", while ".fas" and "a." give nothing. An empty name is settled by the
  // npos test, before size() - 1 could wrap round.
  if (dot == std::string_view::npos || dot == 0 || dot == file_name.size() - 1) return {};
  return std::string(file_name.substr(dot));
}

std::optional<pelvane::FileType> type_from_extension(std::string_view extension) {
  const auto found = EXTENSION_DICT.find(extension);
  if (found == EXTENSION_DICT.end()) return std::nullopt;
  return found->second;
}

// Takes off one suffix at most: "a.fas.gz.xz" becomes "a.fas.gz", whose extension ".gz" is not in
// EXTENSION_DICT, so summary_type gives Tab.
std::string_view without_compression_suffix(std::string_view file_name) {
  for (std::string_view suffix : COMPRESSION_SUFFIXES) {
    if (file_name.size() > suffix.size() && file_name.ends_with(suffix))
      return file_name.substr(0, file_name.size() - suffix.size());
  }
  return file_name;
}

pelvane::FileType summary_type(const std::filesystem::path& path) {
  const std::filesystem::path file_name = path.filename();
  return type_from_extension(extension_of(without_compression_suffix(file_name.native())))
      .value_or(pelvane::FileType::Tab);
}

pelvane::FileType content_type(const pelvane::FileHead& head) { return head.type.value_or(pelvane::FileType::Tab); }

std::optional<std::string> type_note(const pelvane::FileHead& head) {
  // Only the head is looked at, not the file's name, so the caller must already know that the file
  // is read as a table. A type told by the head goes before its looks_like text.
  const std::string_view looks_like = head.type ? pelvane::format_name(*head.type) : head.looks_like;
  if (looks_like.empty()) return std::nullopt;
  return "looks like " + std::string(looks_like) +
         "; read as a table: only .fas is read as FASTA unless types are told from content";
}

SummaryRow file_summary(const std::filesystem::path& path, pelvane::Trace& trace, const SequenceCounter& count) {
  return file_summary(path, summary_type(path), trace, count);
}

namespace {

// The records that GenBank rows stand for: those the records export writes.
constexpr pelvane::GenbankReading ROW_READING = pelvane::GenbankReading::Lenient;
// Used by both file_summary and unfit_reason, so that a GenBank file is judged and its misfit
// explained from the same records.
constexpr std::size_t FITNESS_RECORDS = pelvane::FileChecker::FILE_TYPE_LINE_COUNT / 10;

}  // namespace

std::size_t genbank_record_count(const std::filesystem::path& path) {
  pelvane::SequenceSource source = pelvane::named_sequences(
      {pelvane::FileType::Genbank, ROW_READING, pelvane::RecordName::Definition}, path);
  std::size_t n = 0;
  while (source.next() != nullptr) ++n;
  return n;
}

SummaryRow file_summary(const std::filesystem::path& path, pelvane::FileType type, pelvane::Trace& trace,
                        const SequenceCounter& count) {
  const std::string file = path.filename().string();
  // Taken before the first reading, so that the fitness test and the count are both held against
  // the same state of the file.
  const pelvane::FileSnapshot snapshot(path);
  bool fits = true;
  if (type == pelvane::FileType::Genbank) {
    fits = !pelvane::first_records_error(path, FITNESS_RECORDS, ROW_READING);
  } else {
    pelvane::FileChecker checker(trace);
    checker.check_filetype(path, type);
    // Only an InvalidFileType message for this very type makes the file unfit; other messages of
    // the checker do not.
    fits = std::ranges::find(checker.messages(), pelvane::Message{pelvane::InvalidFileType{type}}) ==
           checker.messages().end();
  }
  snapshot.verify();
  // The alignment formats are counted by their readers, which fail on a file that does not fit.
  if (!fits && pelvane::counted_by_reader(type)) return {file, "", 0};
  // An unfit file is counted all the same: a file that cannot be read to its end is an error either way.
  // A GenBank file that fits is counted in records; an unfit one is read to its end all the same, by its lines.
  const std::size_t n = count                                      ? count(fits)
                        : type == pelvane::FileType::Genbank && fits ? genbank_record_count(path)
                                                                     : sequence_count(path, type);
  snapshot.verify();
  // The count of an unfit file is dropped here: it was made only so that a reading error could
  // come out.
  if (!fits) return {file, "", 0};
  return {file, std::string(pelvane::name(type)), n};
}

std::optional<std::string> unfit_reason(const std::filesystem::path& path, const pelvane::FileHead& head) {
  if (!head.type) {
    if (head.looks_like.empty()) return std::nullopt;
    return "looks like " + std::string(head.looks_like) + "; not read as a table or sequences";
  }
  const std::string read_as = "not read as " + std::string(pelvane::format_name(*head.type)) + ": ";
  if (*head.type == pelvane::FileType::Genbank) {
    const std::optional<pelvane::FormatError> error = pelvane::first_records_error(path, FITNESS_RECORDS, ROW_READING);
    if (!error) return std::nullopt;
    // The error is taken to carry a place, which is read without a test; only the line within it
    // is optional.
    const pelvane::ReaderError::Place& place = *error->place();
    std::string reason = read_as + "record " + std::to_string(place.record);
    if (place.line) reason += " (line " + std::to_string(*place.line) + ")";
    return reason + ": " + error->what();
  }
  if (*head.type == pelvane::FileType::Fasta) return std::nullopt;  // its fitness test traces the line
  try {
    // Asks for the first sequence alone, so a fault that the reader would meet only later gives no
    // reason. An exception that is not a FormatError passes to the caller.
    pelvane::named_sequences(*head.type, path).next();
  } catch (const pelvane::FormatError& error) {
    return read_as + error.what();
  }
  return std::nullopt;
}

std::size_t sequence_count(const std::filesystem::path& path, pelvane::FileType type) {
  pelvane::FileChecker checker(pelvane::no_trace());
  checker.count_sequences(path, type);
  // The count comes back as the checker's last message, so nothing else may run on this checker in
  // between. std::get throws if that message is of another kind.
  return std::get<pelvane::SequenceCount>(checker.messages().back()).count;
}

MatrixCount matrix_count(const std::filesystem::path& path, pelvane::FileType type) {
  // Each sequence is reduced to its character count as it is read, so the alignment is not
  // gathered here. The findings are made after the loop because they need the whole shape. The
  // type must be one whose source has matrix notes, as they are dereferenced without a test.
  pelvane::SequenceSource source = pelvane::named_sequences(type, path);
  pelvane::MatrixShape shape;
  while (const pelvane::NamedSequence* taxon = source.next()) shape.send(pelvane::char_count(taxon->sequence));
  std::string note;
  for (const pelvane::Message& finding : pelvane::matrix_findings(shape, *source.matrix_notes())) {
    // The first finding gets the heading and later ones a separator, so two findings give "level-1
    // findings: A; B".
    note += note.empty() ? "level-1 findings: " : "; ";
    // Up to 100 problems would make a line too long to read; pelvane-check shows them all.
    if (const auto* problems = std::get_if<pelvane::FormatProblems>(&finding)) {
      // Needs at least one problem in the list, as front() of an empty one is undefined.
      const auto& [line, text] = problems->problems.front();
      note += "FormatProblems: " + std::to_string(problems->problems.size()) + ", the first at line " +
              std::to_string(line) + ": " + text;
    } else {
      note += pelvane::render(finding);
    }
  }
  return {shape.taxa(), note.empty() ? std::nullopt : std::optional(std::move(note))};
}

std::ostream& operator<<(std::ostream& out, const SummaryRow& row) {
  // Fields go out as they are, without the quoting that write_summary applies, so this form cannot
  // be split back into fields reliably.
  return out << "{" << row.file << ", " << row.file_type << ", " << row.n_sequences << "}";
}

void write_summary(std::ostream& out, const SummaryTable& table) {
  write_row(out, "File", "File type", "N sequences");
  for (const SummaryRow& row : table) write_row(out, row.file, row.file_type, std::to_string(row.n_sequences));
}

std::ofstream open_table_file(const std::filesystem::path& file) {
  // Binary mode keeps "\n" as a single byte on platforms whose text mode would write "\r\n".
  std::ofstream out(file, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) throw std::system_error(errno, std::generic_category(), file.string());
  return out;
}

void close_table_file(std::ofstream& out, const std::filesystem::path& file) {
  // Closing flushes what is still buffered, so a full disk may show only here. A write that failed
  // earlier has left its mark on the stream too, so the one test below covers the whole table.
  out.close();
  if (!out) throw std::system_error(errno, std::generic_category(), file.string());
}

std::vector<std::filesystem::path> files_of(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // These two errors mean that nothing is there, the second for a path such as "a.txt/b" where
  // "a.txt" is a file. They fall through to the empty result; any other error is thrown.
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    throw pelvane::FileError(path, error);
  if (std::filesystem::is_directory(status)) return regular_files_in(path);
  if (std::filesystem::exists(status)) return {path};
  return {};
}

std::vector<std::filesystem::path> regular_files_in(const std::filesystem::path& folder) {
  // The error names the folder alone: the library's own text is "filesystem error: …" with the path in brackets.
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    // An entry whose status cannot be read, such as a dangling link, is left out and does not end
    // the listing, since its error is kept apart from the folder's.
    if (entry->is_regular_file(ignored)) files.push_back(entry->path());
  }
  // Reached after a failed opening as well as a failed step, so a partial list is never returned.
  if (error) throw pelvane::FileError(folder, error);
  return files;
}

}  // namespace kavrel
