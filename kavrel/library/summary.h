// The summary table: for every input file its name, the type it was taken for and its number of sequences,
// written as tab-separated text.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavrel/library/in_order.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/file_head.h"
#include "pelvane/library/filetypes.h"

namespace kavrel {

// File-name extensions that choose a type; every other name is taken as Tab.
inline const std::map<std::string, pelvane::FileType, std::less<>> EXTENSION_DICT{
    {".tab", pelvane::FileType::Tab},
    {".txt", pelvane::FileType::Tab},
    {".fas", pelvane::FileType::Fasta},
};

inline constexpr std::string_view SUMMARY_FILE_NAME = "summary.txt";

struct SummaryRow {
  std::string file;         // the last component of the path, as its bytes
  std::string file_type;    // "Tab" or "Fasta", or empty when the file does not fit that type
  std::size_t n_sequences;  // 0 when the file does not fit its type
  bool operator==(const SummaryRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SummaryRow& row);

using SummaryTable = std::vector<SummaryRow>;

// The part of a file name from its last "." on, when that dot is neither its first nor its last character; else "".
std::string extension_of(std::string_view file_name);

// The type EXTENSION_DICT gives an extension (exact, case-sensitive), or nothing.
std::optional<pelvane::FileType> type_from_extension(std::string_view extension);

// Name endings of compressed files, set aside before the extension is looked at: "a.fas.gz" is read as FASTA.
inline constexpr std::array<std::string_view, 4> COMPRESSION_SUFFIXES{".gz", ".bz2", ".xz", ".zst"};

// The file name without a trailing compression suffix (exact, case-sensitive); a name that is nothing but the suffix
// keeps it.
std::string_view without_compression_suffix(std::string_view file_name);

// The type the summary reads a file as: the one EXTENSION_DICT gives its name's extension, once a compression
// suffix is set aside, else Tab.
pelvane::FileType summary_type(const std::filesystem::path& path);

// The type a file's content gives, whatever its name (pelvane::read_file_head): the sequence format its head tells,
// else Tab.
pelvane::FileType content_type(const pelvane::FileHead& head);

// A note for a file that the summary reads as a table although its head tells another format ("looks like NEXUS;
// read as a table: only .fas is read as FASTA unless types are told from content") or another kind of file ("looks
// like a PDF document; …"). Nothing for any other file.
std::optional<std::string> type_note(const pelvane::FileHead& head);

// Counts the sequences of a file as FileChecker::count_sequences does for the type the summary reads it as; told
// whether the file fits that type.
using SequenceCounter = std::function<std::size_t(bool fits)>;

// The row of one file: a fresh FileChecker runs the fitness test for the type its name gives, its FASTA fitness
// test writing to `trace`, then the count; `count` counts when given, for a caller that reads the file anyway. A
// file that cannot be opened or read throws pelvane::FileError; what `count` throws passes through.
SummaryRow file_summary(const std::filesystem::path& path, pelvane::Trace& trace = pelvane::standard_output_trace(),
                        const SequenceCounter& count = {});

// The row of one file read as `type` (Tab, Fasta or Genbank), as above. A Genbank file, a type that only its
// content gives, is read as the records export reads it: it fits unless a record among its first ten is cut off,
// and its row counts the records written, so that a cut-off record anywhere in the file throws.
SummaryRow file_summary(const std::filesystem::path& path, pelvane::FileType type, pelvane::Trace& trace,
                        const SequenceCounter& count = {});

// The records of a GenBank file that the records export writes. Throws pelvane::FileError and the reader's errors,
// with their places.
std::size_t genbank_record_count(const std::filesystem::path& path);

// Why a file whose type its content told does not fit that type, or is no file of sequences or table at all:
//   "not read as GenBank: record 0 (line 1): …"   the first error among its first ten records as file_summary reads
//                                                 them, after its record and line
//   "not read as PHYLIP: The PHYLIP …"            the reader's error on its first sequence
//   "looks like a PDF document; not read as a table or sequences"
// Nothing when it fits. Throws pelvane::FileError.
std::optional<std::string> unfit_reason(const std::filesystem::path& path, const pelvane::FileHead& head);

// The count of FileChecker::count_sequences. Throws pelvane::FileError.
std::size_t sequence_count(const std::filesystem::path& path, pelvane::FileType type);

// The count of a PHYLIP, NEXUS or Clustal file (pelvane::has_matrix_notes) and, from the same reading, a note of its
// level-1 findings
// (FileChecker::check_matrix) when it has any: "level-1 findings: DeclaredDimensionsDiffer(declared_taxa=4, taxa=3,
// declared_sites=25, sites=25); FormatProblems: 2, the first at line 4: the name 'a' is …". Throws what reading
// throws.
struct MatrixCount {
  std::size_t count;
  std::optional<std::string> note;
};
MatrixCount matrix_count(const std::filesystem::path& path, pelvane::FileType type);

// One field of a tab-separated line, quoted as pelvane::append_tsv_field quotes it: a field holding a tab, a double
// quote, a CR or an LF goes between double quotes, its quotes doubled; any other field is written bare.
void write_field(std::ostream& out, std::string_view field);
// The same for a field of text as the readers give it (an identifier): a byte of the file that is no part of UTF-8,
// which the text holds as a character of its own, is written as that byte (pelvane::encode_raw), so that the field
// joins back to the file. Raw bytes (a file name) pass unchanged unless they hold the three bytes that such a
// character is written in, which no UTF-8 text does.
void append_field(std::string& out, std::string_view field);

// The tab-separated text: the column line, then one line per row, each ending with "\n".
void write_summary(std::ostream& out, const SummaryTable& table);

// Creates or empties a table file, and closes it after writing; both throw std::system_error.
std::ofstream open_table_file(const std::filesystem::path& file);
void close_table_file(std::ofstream& out, const std::filesystem::path& file);

// The files a listed path stands for, looked at when the table reaches it: the regular files directly inside a
// folder, in listing order; any other path that exists, itself (reading refuses one that is not a regular file, such
// as a FIFO or a device, with a clear error); nothing for a path that does not exist. Throws pelvane::FileError,
// naming the path, when its status cannot be read or a folder cannot be listed.
std::vector<std::filesystem::path> files_of(const std::filesystem::path& path);

// The regular files directly inside a folder (links followed, no descent), in listing order. Throws
// pelvane::FileError, naming the folder, when it cannot be listed.
std::vector<std::filesystem::path> regular_files_in(const std::filesystem::path& folder);

}  // namespace kavrel
