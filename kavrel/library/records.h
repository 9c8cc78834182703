// The "GenBank records" option: the records of every GenBank file as a table of the reader's fields and a few
// derived columns (records.tsv), as FASTA (records.fas) and as the tab table that comparison tools take
// (records.txt). Real files are untidy: a record that lacks a header key is written with that field empty, and a
// format error ends that file's records; each such event becomes a note, and the other files go on.
//
//   RecordFiles records(sink);                                  // the column lines
//   std::vector<std::string> notes = records.add(0, "in/a.gb", "a.gb");   // a.gb's records; its place is done
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavrel/library/charts.h"
#include "kavrel/library/ordered_lines.h"
#include "pelvane/library/threads.h"

namespace kavrel {

inline constexpr std::string_view RECORDS_TABLE_FILE_NAME = "records.tsv";
inline constexpr std::string_view RECORDS_FASTA_FILE_NAME = "records.fas";
inline constexpr std::string_view RECORDS_TEXT_FILE_NAME = "records.txt";
inline constexpr std::array<std::string_view, 3> RECORDS_FILE_NAMES{RECORDS_TABLE_FILE_NAME, RECORDS_FASTA_FILE_NAME,
                                                                     RECORDS_TEXT_FILE_NAME};

// A lat_lon value "d[.d] N|S d[.d] E|W" (blanks around the parts allowed) as decimal degrees, the numbers as written
// with "-" for south and west; std::nullopt for any other text, and for a latitude above 90 or a longitude above 180.
struct Degrees {
  std::string latitude;
  std::string longitude;
  bool operator==(const Degrees&) const = default;
};
std::optional<Degrees> lat_lon_degrees(std::string_view lat_lon);

// A collection_date in ISO 8601: DD-Mmm-YYYY, Mmm-YYYY and YYYY become YYYY-MM-DD, YYYY-MM and YYYY; the ISO forms
// (with a time "Thh[:mm[:ss]]Z" after a full date) stay as they are; a range "A/B" gives both ends so. Months may be
// written in any case. The empty text for anything else, an impossible date included.
std::string iso_date(std::string_view collection_date);

// A country value split at its first ":" into the country's name and the locality, each trimmed; without a ":" the
// whole trimmed value is the name.
struct CountryParts {
  std::string_view name;
  std::string_view locality;
  bool operator==(const CountryParts&) const = default;
};
CountryParts country_parts(std::string_view country);

// The identifier that a db_xref value gives for `database` ("taxon:9606" → "9606" for "taxon"): the first such
// among the values of a repeated db_xref, joined by "; "; empty when there is none.
std::string_view db_xref_value(std::string_view db_xref, std::string_view database);

// Whether append_field puts `field` between quotes: it holds a tab, a double quote, a CR or an LF. Looks at sixteen
// bytes at a time.
bool needs_quotes(std::string_view field);
// Whether `field` is ASCII that append_field writes as it is (no tab, double quote, CR or LF): a field whose bytes
// need neither quotes nor their raw form taken back. One look at many bytes at a time serves both.
bool plain_ascii(std::string_view field);

// The column line of records.tsv: File, Record, the reader's 62 fields in its order, then latitude, longitude,
// collection_date_iso, country_name, locality, taxon_id and bold_id.
std::string records_table_columns();
// The column line of records.txt.
inline constexpr std::string_view RECORDS_TEXT_COLUMNS = "seqid\torganism\tspecimen_voucher\tsequence\n";

// Reads the GenBank records of `path` and hands their lines of the three files to `out(file name, bytes)`, some tens
// of kilobytes at a time, `name` in the File column. Returns the notes, each "record N (line L): …", N counting from
// 0 as the Record column does. Checks `cancel` between records and throws Cancelled; throws pelvane::FileError when
// the file cannot be read and what `out` throws. With `figures`, each record's collection year, country name and
// place (those it gives) are added to them for records.svg. The file is read in chunks that end where a record
// ends, whose records are parsed and their lines made on the threads of `threads`, while `out` writes on the calling
// one in file order. `each_block`, when given, sees every block of the file's bytes as pelvane::ByteSource hands
// them out, the whole file even where a format error ends the records, so that the reading can serve a count of the
// file too.
std::vector<std::string> export_records(const std::filesystem::path& path, std::string_view name,
                                        const std::function<void(std::string_view, std::string_view)>& out,
                                        const std::atomic<bool>* cancel = nullptr, RecordFigures* figures = nullptr,
                                        pelvane::ThreadBudget& threads = pelvane::all_cores(),
                                        const std::function<void(std::span<const char>)>& each_block = {});

namespace detail {
// export_records with chunks of at least `chunk_size` bytes, for tests: a chunk for each record, or the whole file
// as one. A file that cannot be cut within 64 times that size is read on as a whole from there.
std::vector<std::string> export_records(const std::filesystem::path& path, std::string_view name,
                                        const std::function<void(std::string_view, std::string_view)>& out,
                                        const std::atomic<bool>* cancel, RecordFigures* figures,
                                        pelvane::ThreadBudget& threads,
                                        const std::function<void(std::span<const char>)>& each_block,
                                        std::size_t chunk_size);
}  // namespace detail

// The three record files of files read several at once, each put out in file order as OrderedLines does.
class RecordFiles {
 public:
  // Hands the column lines to `sink` at once; later bytes go to it one call at a time from any thread, and `sink`
  // must outlive this object.
  explicit RecordFiles(const std::function<void(std::string_view name, std::string_view bytes)>& sink);

  // Exports file `index` (numbered from 0) when it is `genbank` (its head says so: pelvane::read_file_head), then
  // ends its place in every file; every index must be added, whatever its content, for the later ones to come out.
  // Returns the notes of export_records, which adds to `figures` when given, works on `threads` and shows the file's
  // blocks to `each_block` (only when the file is GenBank). Throws as export_records does.
  std::vector<std::string> add(std::size_t index, const std::filesystem::path& path, std::string_view name,
                               bool genbank, const std::atomic<bool>* cancel = nullptr,
                               RecordFigures* figures = nullptr, pelvane::ThreadBudget& threads = pelvane::all_cores(),
                               const std::function<void(std::span<const char>)>& each_block = {});
  // Ends the place of file `index` in every file, with what it wrote so far: for a file that failed, whose lines may
  // stop short, in an analysis that keeps going.
  void end(std::size_t index);

 private:
  std::array<OrderedLines, 3> lines_;  // in the order of RECORDS_FILE_NAMES
};

}  // namespace kavrel
