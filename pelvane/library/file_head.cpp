// read_file_head: the first lines of a file, each looked at piece by piece, so that no line is held whole.
#include "pelvane/library/file_head.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/input_text.h"
#include "pelvane/library/text.h"

namespace pelvane {

namespace {

constexpr std::size_t LINE_COUNT = 100;
// A release header of GenBank is a dozen short lines: a table of long lines is not read far for one.
constexpr std::size_t HEADER_BYTES = std::size_t{1} << 16;
// Enough of a line to tell its kind, and of the file to find a ZIP archive's first member name.
constexpr std::size_t KEPT = 512;

// What is known of one line once its pieces are read.
struct Line {
  std::string start;    // its first KEPT bytes
  bool blank = true;    // white space only (an empty line too)
  bool letters = true;  // sequence letters only: ASCII letters, "-", ".", "*", "?"
};

bool sequence_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '*' || c == '?';
}

bool control(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7F;
}

std::string_view without_leading_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\f\v");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool starts_without_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "10 2500", perhaps followed by words of letters ("10 2500 I"): PHYLIP's first line. The line is raw bytes, perhaps
// cut inside a character, so words are split at ASCII white space only.
bool phylip_header(std::string_view line) {
  constexpr std::string_view BLANKS = " \t\r\f\v";
  std::size_t numbers = 0;
  for (std::size_t pos = line.find_first_not_of(BLANKS); pos != std::string_view::npos;
       pos = line.find_first_not_of(BLANKS, pos)) {
    const std::string_view word = line.substr(pos, line.find_first_of(BLANKS, pos) - pos);
    pos += word.size();
    const bool digits = std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
    if (numbers < 2) {
      if (!digits) return false;
      ++numbers;
    } else if (!std::ranges::all_of(word, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
      return false;
    }
  }
  return numbers == 2;
}

// The type the first line that is not blank tells alone; Fastq needs the two lines after it too.
std::optional<FileType> first_line_type(std::string_view line) {
  if (line.starts_with('>')) return FileType::Fasta;
  if (line.starts_with("LOCUS")) return FileType::Genbank;
  if (starts_without_case(line, "#NEXUS") &&
      (line.size() == 6 || line[6] == '[' || std::isspace(static_cast<unsigned char>(line[6])) != 0))
    return FileType::Nexus;
  if (line.starts_with("CLUSTAL") || line.starts_with("MUSCLE") || line.starts_with("PROBCONS"))
    return FileType::Clustal;
  if (phylip_header(line)) return FileType::Phylip;
  return std::nullopt;
}

// What bytes that begin a file say it is, when it is a kind of file that holds no text to read.
std::string_view magic(std::string_view start) {
  if (start.starts_with("%PDF-")) return "a PDF document";
  if (start.starts_with("PK\x03\x04")) {
    // An XLSX archive names its parts' content types, or its sheets under xl/, first; an ODS one its MIME type.
    for (std::string_view mark : {"[Content_Types].xml", "xl/", "opendocument.spreadsheet"}) {
      if (start.find(mark) != std::string_view::npos) return "a spreadsheet (XLSX or ODS)";
    }
    return "a ZIP archive";
  }
  if (start.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return "an Office document (XLS or DOC)";
  return {};
}

}  // namespace

FileHead read_file_head(const std::filesystem::path& path) {
  RawLines lines(ByteSource::open(path));
  std::string start;  // the file's first KEPT bytes, line ends as LF
  std::size_t read = 0;
  std::size_t controls = 0;
  bool nul = false;
  std::vector<Line> first;  // the first line that is not blank and the two after it
  bool ended = false;
  for (std::size_t n = 0; n < LINE_COUNT && (first.empty() || read < HEADER_BYTES); ++n) {
    Line line;
    bool any = false;
    bool line_end = false;
    while (auto piece = lines.next_piece()) {
      any = true;
      const std::string_view bytes(piece->bytes.data(), piece->bytes.size());
      if (line.start.size() < KEPT) line.start.append(bytes.substr(0, KEPT - line.start.size()));
      if (start.size() < KEPT) start.append(bytes.substr(0, KEPT - start.size()));
      line.blank = line.blank && (bytes.empty() || is_blank(bytes));
      line.letters = line.letters && std::ranges::all_of(bytes, sequence_letter);
      for (const char c : bytes) {
        nul = nul || c == '\0';
        controls += control(static_cast<unsigned char>(c)) ? 1 : 0;
      }
      read += bytes.size();
      if (piece->ends_line) {
        line_end = true;
        break;
      }
    }
    if (!any) {
      ended = true;
      break;
    }
    if (line_end && start.size() < KEPT) start += '\n';
    if (line.start.starts_with("LOCUS")) return {FileType::Genbank, {}};
    if (first.empty() && line.blank) continue;
    if (first.size() < 3) first.push_back(std::move(line));
    if (first.size() == 1) {
      if (const std::string_view kind = magic(start); !kind.empty()) return {std::nullopt, kind};
      if (const auto type = first_line_type(first[0].start)) return {type, {}};
      if (first[0].start.starts_with("# STOCKHOLM")) return {std::nullopt, "a Stockholm alignment"};
    }
    if (first.size() == 3 && first[0].start.starts_with('@') && first[1].letters && first[2].start.starts_with('+'))
      return {FileType::Fastq, {}};
  }
  if (first.empty() && ended) return {std::nullopt, "an empty file"};
  // Text has a control character now and then (a form feed, an escape); binary data a NUL or one byte in ten.
  if (nul || controls * 10 > read) return {std::nullopt, "binary data"};
  if (!first.empty() && without_leading_blanks(first[0].start).starts_with('('))
    return {std::nullopt, "a tree (Newick)"};
  return {};
}

std::string_view format_name(FileType type) {
  switch (type) {
    case FileType::Tab: return "table";
    case FileType::Fasta: return "FASTA";
    case FileType::Genbank: return "GenBank";
    case FileType::Newick: return "Newick";
    case FileType::Phylip: return "PHYLIP";
    case FileType::Nexus: return "NEXUS";
    case FileType::Clustal: return "Clustal";
    case FileType::Fastq: return "FASTQ";
  }
  return "?";
}

}  // namespace pelvane
