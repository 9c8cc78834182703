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
std::string trace_program;  // when set, the trace is one line of a terminal program's, cut short

// A terminal program's trace line shows no more of the offending line than this.
constexpr std::size_t TRACE_CHARACTERS = 200;

constexpr std::array<bool, 256> fasta_sequence_table() {
  std::array<bool, 256> table{};
  for (char c : std::string_view("acgt-?nrykmswbdhvACGT-?NRYKMSWBDHV")) table[static_cast<unsigned char>(c)] = true;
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

// Writes line `index` (0-based) of the file as read, its control characters escaped, then a line feed: a line with a
// line end shows as the line and an empty line. A terminal program's trace is one line instead, "PROGRAM: PATH: line
// N: TEXT", cut after TRACE_CHARACTERS characters with a mark. The file is read anew, so that the test never holds
// a line. Nothing here may change the verdict, so a failing read or write is ignored.
void trace_line(const std::filesystem::path& path, std::size_t index) {
  if (trace_output == nullptr) return;
  try {
    RawLines lines(ByteSource::open(path));
    for (std::size_t i = 0; i < index; ++i) read_line(lines, [](std::string_view) {});
    const bool terminal = !trace_program.empty();
    std::string text;
    if (terminal) text = trace_program + ": " + escaped(path.native()) + ": line " + std::to_string(index + 1) + ": ";
    std::size_t left = terminal ? TRACE_CHARACTERS : std::size_t(-1);
    bool ended = false, cut = false;
    while (auto piece = lines.next_piece()) {
      const std::string_view bytes(piece->bytes.data(), piece->bytes.size());
      const Taken taken = append_escaped(text, bytes, left);
      left -= taken.chars;
      if ((cut = taken.bytes < bytes.size())) break;
      if (!terminal) {
        std::fwrite(text.data(), 1, text.size(), trace_output);
        text.clear();
      }
      if ((ended = piece->ends_line)) break;
    }
    if (terminal)
      text += cut ? " [cut after " + std::to_string(TRACE_CHARACTERS) + " characters]\n" : "\n";
    else
      text = ended ? "\n\n" : "\n";
    std::fwrite(text.data(), 1, text.size(), trace_output);
    std::fflush(trace_output);
  } catch (const FileError&) {
  }
}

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
  while (true) {
    BlankTest line;
    if (!read_line(lines, [&](std::string_view piece) { line.add(piece); })) return count;
    count += !line.blank;
  }
}

}  // namespace

void set_trace_output(std::FILE* out, std::string_view program) {
  trace_output = out;
  trace_program = program;
}

std::optional<FileType> sequence_type_hint(const std::filesystem::path& path) {
  RawLines lines(ByteSource::open(path));
  for (std::size_t n = 0; n < FileChecker::FILE_TYPE_LINE_COUNT; ++n) {
    std::string start;  // enough of the line to tell
    BlankTest line;
    if (!read_line(lines, [&](std::string_view piece) {
          if (start.size() < 5) start.append(piece.substr(0, 5 - start.size()));
          line.add(piece);
        }))
      break;
    if (line.blank) continue;
    if (start.starts_with('>')) return FileType::Fasta;
    if (start.starts_with("LOCUS")) return FileType::Genbank;
    break;
  }
  return std::nullopt;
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
      trace_line(path, n);
      return _write(InvalidFileType{FileType::Fasta});
    }
    after_seqid = line.seqid();
  }
  return *this;
}

bool FileChecker::_is_fasta_seqid(std::string_view line) { return !line.empty() && line.front() == '>'; }

bool FileChecker::_is_fasta_sequence(std::string_view line) {
  FastaLine kind;
  kind.add(line);
  return kind.sequence();
}

}  // namespace pelvane
