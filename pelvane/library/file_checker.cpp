#include "pelvane/library/file_checker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

std::FILE* trace_output = stdout;

// The offending line as read, then a line feed. A character that stands for an undecodable byte goes out as that
// byte again. Nothing here may change the verdict, so a failing write is ignored.
void trace(std::string_view line) {
  if (trace_output == nullptr) return;
  std::string bytes = encode_raw(line);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), trace_output);
  std::fflush(trace_output);
}

constexpr std::array<bool, 256> fasta_sequence_table() {
  std::array<bool, 256> table{};
  for (char c : std::string_view("acgt-?nrykmswbdhvACGT-?NRYKMSWBDHV")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> FASTA_SEQUENCE_CHARACTERS = fasta_sequence_table();

std::size_t column_count(std::string_view line) { return std::size_t(std::ranges::count(line, '\t')) + 1; }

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

// The non-blank lines of a file, read in pieces so that no line is held whole.
std::size_t count_nonblank_lines(ByteSource source) {
  RawLines lines(std::move(source));
  std::size_t count = 0;
  bool nonblank = false;  // the current line holds a character that is not white space
  while (auto piece = lines.next_piece()) {
    const std::string_view bytes(piece->bytes.data(), piece->bytes.size());
    // Pieces never split a UTF-8 sequence, so white space can be told piece by piece.
    if (!nonblank && !bytes.empty() && !is_blank(bytes)) nonblank = true;
    if (piece->ends_line) {
      count += nonblank;
      nonblank = false;
    }
  }
  return count + nonblank;
}

}  // namespace

void set_trace_output(std::FILE* out) { trace_output = out; }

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
  }
  throw std::invalid_argument("unknown file type");
}

FileChecker& FileChecker::count_sequences(const std::filesystem::path& path, FileType filetype) {
  switch (filetype) {
    case FileType::Tab: return _count_tab_sequences(path);
    case FileType::Fasta: return _write(SequenceCount{count_lines_with_byte(ByteSource::open(path), '>')});
    case FileType::Genbank: return _write(SequenceCount{count_lines_with_text(ByteSource::open(path), "ORIGIN")});
    case FileType::Newick: break;
  }
  throw std::invalid_argument("cannot count the sequences of a " + std::string(name(filetype)) + " file");
}

FileChecker& FileChecker::_count_tab_sequences(const std::filesystem::path& path) {
  const std::size_t lines = count_nonblank_lines(ByteSource::open(path));
  return _write(SequenceCount{lines > 0 ? lines - 1 : 0});
}

FileChecker& FileChecker::_check_tab(const std::filesystem::path& path) {
  InputText in = _open(path);
  const auto header = in.next_line();
  if (!header) return _write(InvalidFileType{FileType::Tab});
  const std::size_t columns = column_count(*header);
  for (std::size_t n = 0; n < FILE_TYPE_LINE_COUNT; ++n) {
    const auto line = in.next_line();
    if (!line) break;
    if (is_blank(*line)) continue;
    if (column_count(*line) != columns) return _write(InvalidFileType{FileType::Tab});
  }
  return *this;
}

FileChecker& FileChecker::_check_fasta(const std::filesystem::path& path) {
  InputText in = _open(path);
  bool after_seqid = false;
  for (std::size_t n = 0; n < FILE_TYPE_LINE_COUNT; ++n) {
    const auto line = in.next_line();
    if (!line) break;
    if (is_blank(*line)) continue;
    const bool seqid = _is_fasta_seqid(*line);
    if ((seqid && after_seqid) || (!seqid && !_is_fasta_sequence(*line))) {
      trace(*line);
      return _write(InvalidFileType{FileType::Fasta});
    }
    after_seqid = seqid;
  }
  return *this;
}

bool FileChecker::_is_fasta_seqid(std::string_view line) { return !line.empty() && line.front() == '>'; }

bool FileChecker::_is_fasta_sequence(std::string_view line) {
  return std::ranges::all_of(trim(line), [](char c) { return FASTA_SEQUENCE_CHARACTERS[static_cast<unsigned char>(c)]; });
}

}  // namespace pelvane
