#include "pelvane/library/file_checker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/level1.h"
#include "pelvane/library/level2.h"
#include "pelvane/library/barcodes.h"
#include "pelvane/library/level3.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

constexpr std::array<bool, 256> fasta_sequence_table() {
  std::array<bool, 256> table{};
  for (char c : NUCLEOTIDE_SYMBOLS) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> FASTA_SEQUENCE_CHARACTERS = fasta_sequence_table();

// Hands the pieces of the next line to `on_piece`, so that no line is ever held whole. False at the end of input.
template <class F>
bool read_line(RawLines& lines, F&& on_piece) {
  bool any = false;
  while (auto piece = lines.next_piece()) {
    any = true;
    on_piece(std::string_view(piece->bytes.data(), piece->bytes.size()));
    if (piece->ends_line) return true;
  }
  return any;
}

// A line of at least one character, all white space, told piece by piece (pieces never split a UTF-8 sequence,
// and the line end, left out of the pieces, is white space too).
struct BlankTest {
  bool blank = true;
  void add(std::string_view piece) { blank = blank && (piece.empty() || is_blank(piece)); }
};

std::size_t tabs_in(std::string_view piece) { return std::size_t(std::ranges::count(piece, '\t')); }

// What the FASTA fitness test needs to know of a line, gathered piece by piece: a sequence line is white space,
// then sequence characters, then white space.
class FastaLine {
 public:
  void add(std::string_view piece);
  bool blank() const { return blank_; }
  bool seqid() const { return seqid_; }
  bool sequence() const { return sequence_; }

 private:
  bool started_ = false;
  bool seqid_ = false;
  bool blank_ = true;
  bool sequence_ = true;
  bool seen_sequence_ = false;  // a sequence character came
  bool trailing_ = false;       // white space came after sequence characters
};

void FastaLine::add(std::string_view piece) {
  if (piece.empty()) return;
  if (!started_) {
    started_ = true;
    seqid_ = piece.front() == '>';
  }
  // Once the line cannot be a sequence line, nothing more is to be learnt: a character that is no white space made
  // it so, and it is no blank line either.
  for (std::size_t pos = 0; pos < piece.size() && sequence_;) {
    if (const std::size_t n = white_space_at(piece, pos)) {
      trailing_ = seen_sequence_;
      pos += n;
      continue;
    }
    blank_ = false;
    if (trailing_ || !FASTA_SEQUENCE_CHARACTERS[static_cast<unsigned char>(piece[pos])]) sequence_ = false;
    seen_sequence_ = true;
    ++pos;
  }
}

// Hands line `index` (0-based) of the file to the trace, read anew, so that the test never holds a line. Nothing
// here may change the verdict, so a line that cannot be reached is not traced.
void trace_line(Trace& trace, const std::filesystem::path& path, std::size_t index) {
  std::optional<RawLines> lines;
  try {
    lines.emplace(ByteSource::open(path));
    for (std::size_t i = 0; i < index; ++i) read_line(*lines, [](std::string_view) {});
  } catch (const FileError&) {
    return;
  }
  TracedLine line(*lines);
  trace.line(path, index + 1, line);
}

// Links are followed, so a link that leads nowhere is missing too; so is a path whose status cannot be read, but
// for lack of permission: that is no finding about the file, and throws FileError.
bool names_a_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    throw FileError(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool contains(auto&& range, const auto& value) { return std::ranges::find(range, value) != std::ranges::end(range); }

// The first CR or LF at or after p, or end.
const char* find_line_end(const char* p, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
  if (lf == nullptr) lf = end;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(lf - p)));
  return cr ? cr : lf;
}

// Lines that hold the byte `marker`, an ASCII character other than CR and LF. It is searched in the raw blocks: no
// UTF-8 sequence holds an ASCII byte, and a CR LF taken as two line ends only adds an empty line. Each hit counts
// its line and the search goes on after that line's end, so the file is scanned about once, and memory stays
// constant whatever the length of a line.
std::size_t count_lines_with_byte(ByteSource source, char marker) {
  std::size_t count = 0;
  bool in_counted_line = false;  // the current line began in an earlier block and is counted already
  for (std::span<char> block = source.next_block(); !block.empty(); block = source.next_block()) {
    const char* p = block.data();
    const char* const end = p + block.size();
    if (in_counted_line) {
      p = find_line_end(p, end);
      if (p == end) continue;
      ++p;
      in_counted_line = false;
    }
    while (const char* hit = static_cast<const char*>(std::memchr(p, marker, std::size_t(end - p)))) {
      ++count;
      p = find_line_end(hit + 1, end);
      if (p == end) {
        in_counted_line = true;
        break;
      }
      ++p;
    }
  }
  return count;
}

// Lines that hold the ASCII text `marker`, read in pieces so that no line is held whole.
std::size_t count_lines_with_text(ByteSource source, std::string_view marker) {
  RawLines lines(std::move(source));
  std::size_t count = 0;
  bool counted = false;
  std::string carry;  // the end of the line so far, shorter than the marker, for a marker split between blocks
  while (auto piece = lines.next_piece()) {
    const std::string_view bytes(piece->bytes.data(), piece->bytes.size());
    if (!counted) {
      std::string joined = carry;
      joined.append(bytes.substr(0, marker.size() - 1));
      counted = joined.find(marker) != std::string::npos || bytes.find(marker) != std::string_view::npos;
      if (!counted && !piece->ends_line) {
        carry += bytes.substr(bytes.size() - std::min(bytes.size(), marker.size() - 1));
        carry.erase(0, carry.size() - std::min(carry.size(), marker.size() - 1));
      }
    }
    if (piece->ends_line) {
      count += counted;
      counted = false;
      carry.clear();
    }
  }
  return count + counted;
}

}  // namespace

std::size_t count_fasta_sequences(ByteSource source) { return count_lines_with_byte(std::move(source), '>'); }

// Lines end at an LF, a CR or a CR LF, as RawLines splits them; the LF of a CR LF ends no other line that could
// count, as that line would be empty. A block never ends inside a UTF-8 sequence, so a white-space character is
// always found whole.
void TabSequenceCount::add(std::span<const char> block) {
  const char* p = block.data();
  const char* const end = p + block.size();
  while (p < end) {
    // A run of ASCII without CR, most files whole: the lines that end in it are counted many bytes at a time.
    lines_ += count_nonblank_ascii_lines(p, end, marked_);
    if (p == end) break;
    if (*p == '\r') {
      lines_ += marked_;
      marked_ = false;
      ++p;
      continue;
    }
    const std::size_t space = white_space_at({p, std::size_t(end - p)}, 0);
    marked_ = marked_ || space == 0;
    p += std::max<std::size_t>(space, 1);
  }
}

std::size_t TabSequenceCount::count() const {
  const std::size_t lines = lines_ + marked_;
  return lines > 0 ? lines - 1 : 0;
}

std::optional<std::string_view> TracedLine::next_piece() {
  if (over_) return std::nullopt;
  over_ = true;  // unless a piece comes that leaves the line open
  try {
    const auto piece = lines_->next_piece();
    if (!piece) return std::nullopt;
    over_ = line_end_ = piece->ends_line;
    return std::string_view(piece->bytes.data(), piece->bytes.size());
  } catch (const FileError&) {
    return std::nullopt;
  }
}

void StreamTrace::line(const std::filesystem::path&, std::size_t, TracedLine& line) {
  if (out_ == nullptr) return;
  while (const auto bytes = line.next_piece()) {
    const std::string text = escaped(*bytes);
    std::fwrite(text.data(), 1, text.size(), out_);
  }
  std::fputs(line.line_end() ? "\n\n" : "\n", out_);
  std::fflush(out_);
}

void TerminalTrace::line(const std::filesystem::path& path, std::size_t number, TracedLine& line) {
  std::string text = program_ + ": " + escaped(path.native()) + ": line " + std::to_string(number) + ": ";
  std::size_t left = TRACE_CHARACTERS;
  bool cut = false;
  while (!cut) {
    const auto bytes = line.next_piece();
    if (!bytes) break;
    const Taken taken = append_escaped(text, *bytes, left);
    left -= taken.chars;
    cut = taken.bytes < bytes->size();
  }
  if (cut) text += " [cut after " + std::to_string(TRACE_CHARACTERS) + " characters]";
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void SerialTrace::line(const std::filesystem::path& path, std::size_t number, TracedLine& line) {
  const std::lock_guard hold(lock_);
  trace_->line(path, number, line);
}

Trace& standard_output_trace() {
  static StreamTrace trace(stdout);
  return trace;
}

Trace& no_trace() {
  static StreamTrace trace(nullptr);
  return trace;
}

FileChecker& FileChecker::_write(Message message) {
  messages_.push_back(std::move(message));
  return *this;
}

InputText FileChecker::_open(const std::filesystem::path& path) { return InputText::open(path); }

FileChecker& FileChecker::check_filetype(const std::filesystem::path& path, FileType filetype) {
  switch (filetype) {
    case FileType::Tab: return _check_tab(path);
    case FileType::Fasta: return _check_fasta(path);
    case FileType::Genbank: return _check_genbank(path);
    case FileType::Newick: return *this;
    case FileType::Phylip:
    case FileType::Nexus:
    case FileType::Clustal:
    case FileType::Fastq: return _check_alignment_format(path, filetype);
  }
  throw std::invalid_argument("unknown file type");
}

FileChecker& FileChecker::count_sequences(const std::filesystem::path& path, FileType filetype) {
  switch (filetype) {
    case FileType::Tab: return _count_tab_sequences(path);
    case FileType::Fasta: return _write(SequenceCount{count_fasta_sequences(ByteSource::open(path))});
    case FileType::Genbank: return _write(SequenceCount{count_lines_with_text(ByteSource::open(path), "ORIGIN")});
    case FileType::Newick: break;
    case FileType::Phylip:
    case FileType::Nexus:
    case FileType::Clustal:
    case FileType::Fastq: {
      SequenceSource source = named_sequences(filetype, path);
      std::size_t count = 0;
      while (source.next()) ++count;
      return _write(SequenceCount{count});
    }
  }
  throw std::invalid_argument("cannot count the sequences of a " + std::string(name(filetype)) + " file");
}

FileChecker& FileChecker::_count_tab_sequences(const std::filesystem::path& path) {
  ByteSource source = ByteSource::open(path);
  TabSequenceCount count;
  for (std::span<char> block; !(block = source.next_block()).empty();) count.add(block);
  return _write(SequenceCount{count.count()});
}

FileChecker& FileChecker::_check_tab(const std::filesystem::path& path) {
  RawLines lines(ByteSource::open(path));
  std::size_t columns = 1;
  if (!read_line(lines, [&](std::string_view piece) { columns += tabs_in(piece); }))
    return _write(InvalidFileType{FileType::Tab});  // no characters at all
  for (std::size_t n = 0; n < FILE_TYPE_LINE_COUNT; ++n) {
    std::size_t tabs = 0;
    BlankTest line;
    if (!read_line(lines, [&](std::string_view piece) {
          tabs += tabs_in(piece);
          line.add(piece);
        }))
      break;
    if (!line.blank && tabs + 1 != columns) return _write(InvalidFileType{FileType::Tab});
  }
  return *this;
}

FileChecker& FileChecker::_check_fasta(const std::filesystem::path& path) {
  RawLines lines(ByteSource::open(path));
  bool after_seqid = false;
  for (std::size_t n = 0; n < FILE_TYPE_LINE_COUNT; ++n) {
    FastaLine line;
    if (!read_line(lines, [&](std::string_view piece) { line.add(piece); })) break;
    if (line.blank()) continue;
    if ((line.seqid() && after_seqid) || (!line.seqid() && !line.sequence())) {
      trace_line(*trace_, path, n);
      return _write(InvalidFileType{FileType::Fasta});
    }
    after_seqid = line.seqid();
  }
  return *this;
}

// Each step reads the file anew; `snapshot` makes sure that they all read the same file.
bool FileChecker::check_existence_type_and_count(const std::filesystem::path& path, FileType filetype,
                                                 const FileSnapshot& snapshot) {
  if (!names_a_file(path)) {
    _write(FileNotFound{});
    return false;
  }
  // Any InvalidFileType for this type stops the check, one appended by an earlier check on the checker included.
  check_filetype(path, filetype);
  snapshot.verify();
  if (contains(messages_, Message{InvalidFileType{filetype}})) return false;
  if (filetype == FileType::Tab) {
    check_tab_header(path);
    snapshot.verify();
  }
  if (has_matrix_notes(filetype))
    _read_matrix(path, filetype, true);
  else
    count_sequences(path, filetype);
  snapshot.verify();
  return true;
}

FileChecker& FileChecker::check_query_file(const std::filesystem::path& path, FileType filetype, bool aligned) {
  const FileSnapshot snapshot(path);
  if (check_existence_type_and_count(path, filetype, snapshot) && aligned) {
    check_alignment(path, filetype);
    snapshot.verify();
  }
  return *this;
}

FileChecker& FileChecker::check_reference_file(const std::filesystem::path& path, FileType filetype) {
  check_existence_type_and_count(path, filetype, FileSnapshot(path));
  return *this;
}

std::string FileChecker::_rename_columns(std::string_view name) {
  std::string cleaned;
  for (char c : name) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter_or_digit || c == '_' || c == '-') cleaned += c;
  }
  if (cleaned.find("sequence") != std::string::npos) return "sequence";
  for (const auto& [key, renamed] : _rename_dict)
    if (cleaned == key) return std::string(renamed);
  return cleaned;
}

FileChecker& FileChecker::check_tab_header(const std::filesystem::path& file_path) {
  static constexpr std::array<std::string_view, 5> expected_columns{"subspecies", "species", "specimen_voucher",
                                                                    "sequence", "seqid"};
  static constexpr std::array<std::string_view, 2> required_columns{"seqid", "sequence"};

  std::string header;
  {
    InputText input = _open(file_path);
    if (const auto line = input.next_line()) header = *line;
  }
  // Each name once, in order of first appearance. Empty pieces are names too.
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t tab = header.find('\t', start);
    std::string name = _rename_columns(std::string_view(header).substr(start, tab - start));
    if (!contains(names, name)) names.push_back(std::move(name));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }

  std::vector<std::string> invalid;
  for (const std::string& name : names)
    if (!contains(expected_columns, name)) invalid.push_back(name);
  if (!invalid.empty()) return _write(InvalidColumns{std::move(invalid)});

  std::vector<std::string> missing;
  for (std::string_view name : required_columns)
    if (!contains(names, name)) missing.emplace_back(name);
  if (!missing.empty()) _write(MissingColumns{std::move(missing)});
  return *this;
}

FileChecker& FileChecker::check_alignment(const std::filesystem::path& path, FileType filetype) {
  if (auto verdict = alignment_verdict([&] { return named_sequences(filetype, path); })) _write(std::move(*verdict));
  return *this;
}

FileChecker& FileChecker::_check_genbank(const std::filesystem::path& path) {
  if (first_records_error(path, FILE_TYPE_LINE_COUNT / 10, GenbankReading::Strict))
    _write(InvalidFileType{FileType::Genbank});
  return *this;
}

FileChecker& FileChecker::_check_alignment_format(const std::filesystem::path& path, FileType filetype) {
  try {
    named_sequences(filetype, path).next();
  } catch (const FormatError&) {
    _write(InvalidFileType{filetype});
  }
  return *this;
}

FileChecker& FileChecker::check_matrix(const std::filesystem::path& path, FileType filetype) {
  if (!has_matrix_notes(filetype)) return *this;
  return _read_matrix(path, filetype, false);
}

FileChecker& FileChecker::_read_matrix(const std::filesystem::path& path, FileType filetype, bool count) {
  SequenceSource source = named_sequences(filetype, path);
  MatrixShape shape;
  while (const NamedSequence* taxon = source.next()) shape.send(char_count(taxon->sequence));
  if (count) _write(SequenceCount{shape.taxa()});
  for (Message& finding : matrix_findings(shape, *source.matrix_notes())) _write(std::move(finding));
  return *this;
}

FileChecker& FileChecker::check_level2(const std::filesystem::path& path, FileType filetype, ThreadBudget& threads) {
  const FileSnapshot snapshot(path);
  Level2Info info = calculate_level2(filetype, path, threads);
  snapshot.verify();
  for (Message& message : level2_messages(std::move(info))) _write(std::move(message));
  return *this;
}

FileChecker& FileChecker::check_level3(const std::filesystem::path& path, FileType filetype, ThreadBudget& threads) {
  const FileSnapshot snapshot(path);
  // A GenBank record goes by its accession here: its DEFINITION, a title, is neither unique nor a safe name.
  Level3Info info =
      calculate_level3({filetype, GenbankReading::Strict, RecordName::Accession}, path, ~std::uint64_t{0}, threads);
  snapshot.verify();
  for (Message& message : level3_messages(std::move(info))) _write(std::move(message));
  return *this;
}

FileChecker& FileChecker::check_barcodes(const std::filesystem::path& path, FileType filetype,
                                         const BarcodeSettings& settings, ThreadBudget& threads) {
  const FileSnapshot snapshot(path);
  std::vector<Message> messages = barcode_messages(filetype, path, settings, threads);
  snapshot.verify();
  for (Message& message : messages) _write(std::move(message));
  return *this;
}

}  // namespace pelvane
