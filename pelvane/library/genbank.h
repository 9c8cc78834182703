// The GenBank reader. A record runs from a line that begins with LOCUS to a line "//": header keywords, the
// feature table after FEATURES, the sequence after ORIGIN. Each record becomes a Record of the 62 fields of
// GenbankFile::gb_fields: the DEFINITION as seqid, the letters after ORIGIN as sequence, the accession and the first
// citation from the header, and the qualifiers of the "source" feature (empty where the file gives none).
//
//   InputText in = InputText::open(path);
//   auto [fields, records] = GenbankFile::read(in);
//   while (Record* r = records.next()) use(r->at("seqid"), r->at("organism"));
//
// The reader works on logical lines: a physical line whose first 12 characters are white space continues the one
// above it (header continuations have 12 leading blanks, qualifiers 21), so a keyword or feature comes whole.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The logical lines of a stream, read from where it stands. Blank lines before the first logical line are dropped;
// every physical line is trimmed, and a continuation joins the line above with one space (a blank continuation adds
// just the space). Input without any line that is not blank gives one logical line, the empty text.
//
// A logical line ends only when the next one begins, so the lines are read ahead: up to all those that the input
// text hands out at once. A logical line of one physical line is a view of the input, not a copy.
class LogicalLines {
 public:
  explicit LogicalLines(InputText& in) : in_(&in) {}

  // The next logical line, valid until the next call, or std::nullopt at the end.
  std::optional<std::string_view> next();

  // For a reader that goes through many lines at once: the logical line that next() gives next, from its first
  // character, and the physical lines read after it, with their line ends. Empty at the end, and when that line is
  // no longer a part of the text read (it was joined, or kept over a new reading).
  std::string_view ahead() const;

  // Passes over the logical lines of ahead() before `line`, the start of a physical line in it that begins a
  // logical line.
  void skip_to(const char* line);

 private:
  // The next physical line with its line end, or std::nullopt at the end of input.
  std::optional<std::string_view> next_physical();

  // The logical line being read.
  std::string_view pending() const { return pending_joined_ ? std::string_view(joined_) : pending_; }

  InputText* in_;
  std::string_view lines_;    // physical lines read from the input and not yet taken
  std::string_view pending_;  // the logical line being read while it is one physical line of lines_' text
  std::string joined_;        // the logical line being read when it is joined from several or outlives lines_
  bool pending_joined_ = false;
  bool started_ = false;
  bool done_ = false;
};

LogicalLines logical_lines(InputText& in);

// Takes lines until one begins with `field` (case sensitive) and returns it, or std::nullopt when the lines run out.
std::optional<std::string_view> find_line(LogicalLines& lines, std::string_view field);

// Case-folded key to text: the first line of a key wins.
using Metadata = std::map<std::string, std::string, std::less<>>;
// Case-folded qualifier name to text: the values of a repeated qualifier in file order, joined by "; ".
using Features = std::map<std::string, std::string, std::less<>>;

// The header keywords from the next LOCUS line up to the FEATURES line, which is consumed. std::nullopt when the
// input ends before either. Throws FormatError on a header line of one word.
std::optional<Metadata> collect_metadata(LogicalLines& lines);

// The qualifiers of the record's "source" feature as the INSDC feature table writes them (/name="text", in which ""
// stands for one double quote; /name=value up to white space; /name alone, a flag, whose value is "yes"), and
// "product": the source feature's own, else the first one up to the ORIGIN line, which is consumed. Throws
// FormatError when the record has no "source" line before its ORIGIN line, or no ORIGIN line.
Features collect_features(LogicalLines& lines);

// Reads the sequence up to the end mark "//" into `sequence`, replacing its text: the words of the lines without the
// words made of digits (base numbers), joined with nothing between them. Throws FormatError when the input ends, or
// the next record begins, first.
void read_sequence(LogicalLines& lines, std::string& sequence);

namespace detail {

// What read_sequence's scan of a text of ASCII did with it.
struct WordScan {
  bool ascii;        // false when the text holds a byte above 0x7F; the sequence is then as it was
  bool ended;        // a word ended with "//": the sequence is complete
  std::size_t read;  // where the word that ended the sequence ends in the text; the text's size when none did
  bool operator==(const WordScan&) const = default;
};
// Appends the words of a text (its lines as one) to a sequence, as read_sequence does.
using ScanWords = WordScan (*)(std::string_view text, std::string& sequence);
// The forms of that scan that this processor can run, from the one for every x86-64 to the best: read_sequence
// uses the last; tests hold them side by side.
const std::vector<ScanWords>& scan_words_variants();

}  // namespace detail

// How a record source takes the records of real downloads that the strict reading refuses. Strict: a record that
// lacks a header key of "definition" and gb_required_fields fails with a MissingEntry, a header line without a value
// or a record without a source feature or ORIGIN line with a FormatError. Lenient, for an export or a summary that
// takes untidy files as they are: such a record is handed out with what it lacks empty, as gaps() says, and its
// citation is taken whole from its first REFERENCE block; only a record cut off before its end fails.
enum class GenbankReading { Strict, Lenient };

// What the record that a lenient source handed out last lacks; nothing with GenbankReading::Strict.
struct RecordGaps {
  // Header keys absent or without a value, in the order definition, accession, authors, title, journal: their
  // fields are empty.
  std::vector<std::string_view> keys;
  bool no_source = false;  // no source feature: the fields taken from it are empty
  // No ORIGIN line, so the sequence is empty: the line that stands in its place in a record made of others or in
  // the master record of a set (CONTIG, WGS, WGS_SCAFLD, TSA, TLS), or "" when there is none.
  std::optional<std::string_view> no_sequence;
  bool operator==(const RecordGaps&) const = default;
};

// The records of a stream, read from where it stands. A FormatError or MissingEntry ends the source; records before
// it stay valid. Read strictly, a record cut off before its FEATURES line ends the source without an error.
class GenbankRecords {
 public:
  GenbankRecords(InputText& in, GenbankReading reading);

  // The next record, valid until the next call; the caller may take its texts. nullptr at the end.
  Record* next();

  // Reads the records of `in` from where it stands from now on, as a new source over it would, keeping the storage
  // of the record: for a reader of many texts, whose long sequences would otherwise grow their storage anew.
  void read_from(InputText& in);

  // What the record that next() gave last lacks.
  const RecordGaps& gaps() const { return gaps_; }

 private:
  LogicalLines lines_;
  Record record_;
  GenbankReading reading_;
  RecordGaps gaps_;
  bool done_ = false;
};

class GenbankFile {
 public:
  // Taken from the header, in the order in which a missing one is reported (after "definition").
  static constexpr std::array<std::string_view, 4> gb_required_fields{"accession", "authors", "title", "journal"};

  // The tables read best in columns.
  // clang-format off
  // Taken from the "source" feature, looked up case-folded.
  static constexpr std::array<std::string_view, 56> gb_optional_fields{
      "organism",        "mol_type",           "altitude",        "bio_material",     "cell_line",
      "cell_type",       "chromosome",         "citation",        "clone",            "clone_lib",
      "collected_by",    "collection_date",    "country",         "cultivar",         "culture_collection",
      "db_xref",         "dev_stage",          "ecotype",         "environmental_sample", "focus",
      "germline",        "haplogroup",         "haplotype",       "host",             "identified_by",
      "isolate",         "isolation_source",   "lab_host",        "lat_lon",          "macronuclear",
      "map",             "mating_type",        "metagenome_source", "note",           "organelle",
      "PCR_primers",     "plasmid",            "pop_variant",     "product",          "proviral",
      "rearranged",      "segment",            "serotype",        "serovar",          "sex",
      "specimen_voucher", "strain",            "sub_clone",       "submitter_seqid",  "sub_species",
      "sub_strain",      "tissue_lib",         "tissue_type",     "transgenic",       "type_material",
      "variety"};

  // Every field of a GenBank record, in the order a table of them shows.
  static constexpr std::array<std::string_view, 62> gb_fields{
      "seqid",           "organism",         "accession",       "specimen_voucher", "strain",
      "isolate",         "country",          "sequence",        "authors",          "title",
      "journal",         "mol_type",         "altitude",        "bio_material",     "cell_line",
      "cell_type",       "chromosome",       "citation",        "clone",            "clone_lib",
      "collected_by",    "collection_date",  "cultivar",        "culture_collection", "db_xref",
      "dev_stage",       "ecotype",          "environmental_sample", "focus",       "germline",
      "haplogroup",      "haplotype",        "host",            "identified_by",    "isolation_source",
      "lab_host",        "lat_lon",          "macronuclear",    "map",              "mating_type",
      "metagenome_source", "note",           "organelle",       "PCR_primers",      "plasmid",
      "pop_variant",     "product",          "proviral",        "rearranged",       "segment",
      "serotype",        "serovar",          "sex",             "sub_clone",        "submitter_seqid",
      "sub_species",     "sub_strain",       "tissue_lib",      "tissue_type",      "transgenic",
      "type_material",   "variety"};
  // clang-format on

  // The field list and a record source over `in`. Nothing is read until the source is asked.
  static std::pair<std::span<const std::string_view>, GenbankRecords> read(InputText& in);
};

// Where record `record` (counted from 0) of a GenBank file begins: the 1-based number of the line that opens it with
// LOCUS, found by reading the file again; std::nullopt when the file has fewer such lines or cannot be read. Only
// an error's description asks for it, so reading never counts lines.
std::optional<std::size_t> genbank_record_line(const std::filesystem::path& path, std::size_t record);

// genbank_record_line for several records (ascending) in one reading: their lines, at the same positions.
std::vector<std::optional<std::size_t>> genbank_record_lines(const std::filesystem::path& path,
                                                             std::span<const std::size_t> records);

// The line ends in `text`: LF, CR LF and CR, each one.
std::size_t line_ends_in(std::string_view text);

// The lines where records begin in a text given in parts of whole lines, as genbank_record_lines finds them: lines
// end with LF, CR LF or CR, and only the places of "LOCUS" in the text are looked at, so that a text of some hundred
// megabytes is gone through in a moment.
class RecordLines {
 public:
  // Goes on with the next part of the text, which ends at a line end or where the text ends (none ends between the
  // CR and LF of a CR LF), and calls `each(record, line)` for each record that begins in it: its number, counting
  // from 0, and its first line, counting the text's lines from 1.
  void scan(std::string_view part, const std::function<void(std::size_t record, std::size_t line)>& each);

  // The number of the line after those of the parts given.
  std::size_t next_line() const { return line_; }

 private:
  std::size_t record_ = 0;  // of the next LOCUS line
  std::size_t line_ = 1;    // of the first line of the next part
};

// The GenBank fitness test's reading: the first `count` records of the file read as `reading` says. Returns the
// first FormatError, with its place, or std::nullopt when there is none. A MissingEntry passes to the caller, with
// its place.
std::optional<FormatError> first_records_error(const std::filesystem::path& path, std::size_t count,
                                               GenbankReading reading);

// The first word of an ACCESSION value, which may list several accessions or a region: the record's own.
std::string_view first_accession(std::string_view accession);

// What names the sequence of a record: its DEFINITION (the record's seqid), as the described checks show it, or its
// accession (the first word of ACCESSION; the DEFINITION when there is none), as the lists of this tool show it.
enum class RecordName { Definition, Accession };

// The Genbank branch of named_sequences: each record's sequence, named as `name` says.
class GenbankSequences {
 public:
  GenbankSequences(InputText& in, GenbankReading reading, RecordName name) : records_(in, reading), name_(name) {}
  NamedSequence* next();

 private:
  GenbankRecords records_;
  RecordName name_;
  NamedSequence sequence_;
};

}  // namespace pelvane
