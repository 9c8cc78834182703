#include "kavrel/library/records.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "kavrel/library/in_order.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/byte_scan.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/text.h"

namespace kavrel {
namespace {

using pelvane::GenbankFile;

// The lines of a file's records gather up to this size before they go out.
constexpr std::size_t RECORDS_BUFFER = std::size_t{1} << 18;
// A file's records are parsed on several threads in chunks of at least this many bytes that end where a record
// ends. Small enough that a chunk and the lines made of it (about 1.6 times its size) stay in a core's cache of
// 1 MB while they are made and written: chunks of 1 MB took a fifth more time, of 4 MB twice as much. Large
// enough that the reader and record made for each chunk cost little: chunks of 16 KB (a record or two) took a
// fifth more time too.
constexpr std::size_t RECORDS_CHUNK = std::size_t{1} << 17;
// A chunk that grows to this many times the chunk size without a place to cut it (records that end otherwise, or a
// record of megabytes) ends the cutting: the rest of the file is read as a whole on one thread, so that memory
// stays bounded.
constexpr std::size_t CHUNKS_UNCUT = 64;
// Past the chunk size, the file is read on this much at a time until a record begins: what is read after the cut
// is copied into the next chunk, and the records of the bench file are about 17 KB long.
constexpr std::size_t RECORDS_READ_ON = std::size_t{1} << 14;

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int number_of(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// "d" or "d.d" with at least one digit on each side of the point.
bool is_decimal(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return all_digits(text);
  return all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1));
}

// The degrees of a decimal written in lat_lon, "-" before them for the negative hemisphere, when at most `limit`.
std::optional<std::string> signed_degrees(std::string_view number, bool negative, double limit) {
  if (!is_decimal(number)) return std::nullopt;
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  if (value > limit) return std::nullopt;
  // No "-0": zero degrees lie in neither hemisphere.
  return (negative && value != 0 ? "-" : "") + std::string(number);
}

constexpr std::array<std::string_view, 12> MONTHS{"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};

// 1 to 12 for a month's three-letter English name in any case, else 0.
int month_named(std::string_view name) {
  if (name.size() != 3) return 0;
  const std::string lower{pelvane::ascii_lower(name[0]), pelvane::ascii_lower(name[1]), pelvane::ascii_lower(name[2])};
  const auto it = std::ranges::find(MONTHS, lower);
  return it == MONTHS.end() ? 0 : int(it - MONTHS.begin()) + 1;
}

int days_in_month(int year, int month) {
  constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : DAYS[month - 1];
}

std::string two_digits(int value) { return {char('0' + value / 10), char('0' + value % 10)}; }

// "Thh", "Thh:mm" or "Thh:mm:ss", then "Z": the times an ISO collection date may carry.
bool is_time(std::string_view text) {
  if (text.size() < 4 || text.front() != 'T' || text.back() != 'Z') return false;
  text = text.substr(1, text.size() - 2);
  const int limits[] = {24, 60, 60};
  for (int part = 0; part < 3; ++part) {
    if (text.size() < 2 || !all_digits(text.substr(0, 2)) || number_of(text.substr(0, 2)) >= limits[part])
      return false;
    text.remove_prefix(2);
    if (text.empty()) return true;
    if (text.front() != ':') return false;
    text.remove_prefix(1);
  }
  return false;
}

// One date of iso_date, not a range.
std::string one_iso_date(std::string_view date) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t dash = date.find('-', from);
    parts.push_back(date.substr(from, dash - from));
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  const auto year_ok = [](std::string_view year) { return year.size() == 4 && all_digits(year); };
  const auto month_ok = [](std::string_view month) { return month.size() == 2 && all_digits(month); };
  if (parts.size() == 1) return year_ok(parts[0]) ? std::string(date) : "";
  if (parts.size() == 2) {
    if (const int month = month_named(parts[0]); month != 0 && year_ok(parts[1]))
      return std::string(parts[1]) + "-" + two_digits(month);
    if (year_ok(parts[0]) && month_ok(parts[1]) && number_of(parts[1]) >= 1 && number_of(parts[1]) <= 12)
      return std::string(date);
    return "";
  }
  if (parts.size() != 3) return "";
  const auto day_ok = [](std::string_view day, int year, int month) {
    return day.size() == 2 && all_digits(day) && number_of(day) >= 1 && number_of(day) <= days_in_month(year, month);
  };
  if (const int month = month_named(parts[1]); month != 0 && year_ok(parts[2])) {
    if (!day_ok(parts[0], number_of(parts[2]), month)) return "";
    return std::string(parts[2]) + "-" + two_digits(month) + "-" + std::string(parts[0]);
  }
  if (!year_ok(parts[0]) || !month_ok(parts[1])) return "";
  const int month = number_of(parts[1]);
  if (month < 1 || month > 12 || parts[2].size() < 2) return "";
  const std::string_view time = parts[2].substr(2);
  if (!day_ok(parts[2].substr(0, 2), number_of(parts[0]), month) || (!time.empty() && !is_time(time))) return "";
  return std::string(date);
}

// A field's bytes as the file holds them: engine text keeps a byte that is not UTF-8 as a character of its own.
std::string_view raw(std::string_view text, std::string& scratch) {
  if (pelvane::is_ascii(text)) return text;
  scratch = pelvane::encode_raw(text);
  return scratch;
}

// A field of records.txt: quoted as summary.txt quotes, but a tab is written as a blank, since the tab tables of
// comparison tools split lines at every tab (a logical line holds no line break).
void append_text_field(std::string& out, std::string_view field) {
  if (!needs_quotes(field)) {
    out += field;
    return;
  }
  if (field.find('\t') == std::string_view::npos) return append_field(out, field);
  std::string blanks(field);
  std::ranges::replace(blanks, '\t', ' ');
  append_field(out, blanks);
}

// A field as append_field writes it, the look for bytes that need quotes done sixteen at a time: a sequence is
// written twice per record, and looking at it byte by byte took a fifth of the export's time.
void append_record_field(std::string& out, std::string_view field) {
  if (needs_quotes(field)) return append_field(out, field);
  out += field;
}

struct PendingNote {
  std::size_t record;  // from 0
  std::string text;
  std::optional<std::size_t> line = {};  // where the record begins, when known
};

}  // namespace

bool needs_quotes(std::string_view field) {
  const char* p = field.data();
  const char* const end = p + field.size();
  for (; end - p >= 16; p += 16) {
    if ((pelvane::equal_mask(p, '\t') | pelvane::equal_mask(p, '"') | pelvane::equal_mask(p, '\r') |
         pelvane::equal_mask(p, '\n')) != 0)
      return true;
  }
  return std::any_of(p, end, [](char c) { return c == '\t' || c == '"' || c == '\r' || c == '\n'; });
}

bool plain_ascii(std::string_view field) { return pelvane::plain_table_text(field.data(), field.size()); }

std::optional<Degrees> lat_lon_degrees(std::string_view lat_lon) {
  const std::vector<std::string_view> words = pelvane::split_words(lat_lon);
  if (words.size() != 4) return std::nullopt;
  const auto hemisphere = [](std::string_view word, char positive, char negative) -> std::optional<bool> {
    if (word.size() != 1 || (word[0] != positive && word[0] != negative)) return std::nullopt;
    return word[0] == negative;
  };
  const auto south = hemisphere(words[1], 'N', 'S');
  const auto west = hemisphere(words[3], 'E', 'W');
  if (!south || !west) return std::nullopt;
  auto latitude = signed_degrees(words[0], *south, 90);
  auto longitude = signed_degrees(words[2], *west, 180);
  if (!latitude || !longitude) return std::nullopt;
  return Degrees{std::move(*latitude), std::move(*longitude)};
}

std::string iso_date(std::string_view collection_date) {
  const std::string_view date = pelvane::trim(collection_date);
  const std::size_t slash = date.find('/');
  if (slash == std::string_view::npos) return one_iso_date(date);
  std::string from = one_iso_date(date.substr(0, slash));
  std::string to = one_iso_date(date.substr(slash + 1));
  if (from.empty() || to.empty()) return "";
  return from + "/" + to;
}

CountryParts country_parts(std::string_view country) {
  const std::size_t colon = country.find(':');
  if (colon == std::string_view::npos) return {pelvane::trim(country), {}};
  return {pelvane::trim(country.substr(0, colon)), pelvane::trim(country.substr(colon + 1))};
}

std::string records_table_columns() {
  std::string line = "File\tRecord";
  for (std::string_view field : GenbankFile::gb_fields) (line += '\t') += field;
  return line + "\tlatitude\tlongitude\tcollection_date_iso\tcountry_name\tlocality\ttaxon_id\tbold_id\n";
}

std::string_view db_xref_value(std::string_view db_xref, std::string_view database) {
  // A repeated db_xref holds its values joined by "; ".
  for (std::size_t from = 0; from <= db_xref.size();) {
    const std::size_t end = std::min(db_xref.find("; ", from), db_xref.size());
    const std::string_view value = db_xref.substr(from, end - from);
    if (value.size() > database.size() && value.starts_with(database) && value[database.size()] == ':')
      return value.substr(database.size() + 1);
    from = end + 2;
  }
  return {};
}

namespace {

// Adds a record's year (the first of a date or range), country and place to `figures`, each when the record gives it.
void add_figures(RecordFigures& figures, std::string_view iso, std::string_view country,
                 const std::optional<Degrees>& degrees) {
  int year = 0;
  if (iso.size() >= 4 && std::from_chars(iso.data(), iso.data() + 4, year).ptr == iso.data() + 4)
    figures.years[year] += 1;
  if (!country.empty()) figures.countries[std::string(country)] += 1;
  if (!degrees) return;
  double latitude = 0;
  double longitude = 0;
  const auto number = [](const std::string& text, double& value) {
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
  };
  if (number(degrees->latitude, latitude) && number(degrees->longitude, longitude))
    figures.add_place(longitude, latitude);
}

// The start of the first line at or after `from` in `text` that begins with "LOCUS" right after a line "//" and
// nothing but line ends (LF, CR or CR LF; none or more empty lines); text.size() when there is none. Reading the
// records of a text whole or in two parts cut there gives the same records: when the reading reaches that "//" line
// it either ends a sequence with it, fails on it (a header line of one word, a record without features or sequence:
// the failure is in the first part too), or passes over it between records; and a "LOCUS" line at column 0 always
// begins a logical line, so the next record begins there in both readings.
std::size_t next_record_start(std::string_view text, std::size_t from) {
  const auto line_end = [](char c) { return c == '\n' || c == '\r'; };
  for (std::size_t at = from; (at = text.find("LOCUS", at)) != std::string_view::npos; ++at) {
    std::size_t mark = at;  // the end of the "//" line
    while (mark > 0 && line_end(text[mark - 1])) --mark;
    if (mark == at || mark < 2 || text[mark - 1] != '/' || text[mark - 2] != '/') continue;
    if (mark == 2 || line_end(text[mark - 3])) return at;
  }
  return text.size();
}

// Where each field of GenbankFile::gb_fields stands in a record: every record of the reader has them in the same
// order, so they are looked up once.
struct FieldPlaces {
  explicit FieldPlaces(const pelvane::Record& record) {
    const auto names = record.names();
    const auto place = [&](std::string_view field_name) {
      return std::size_t(std::ranges::find(names, field_name) - names.begin());
    };
    for (std::size_t i = 0; i < GenbankFile::gb_fields.size(); ++i) in_order[i] = place(GenbankFile::gb_fields[i]);
    sequence = place("sequence");
    seqid = place("seqid");
    accession = place("accession");
    organism = place("organism");
    specimen_voucher = place("specimen_voucher");
    lat_lon = place("lat_lon");
    collection_date = place("collection_date");
    db_xref = place("db_xref");
    country = place("country");
  }
  std::array<std::size_t, GenbankFile::gb_fields.size()> in_order{};
  std::size_t sequence, seqid, accession, organism, specimen_voucher, lat_lon, collection_date, country, db_xref;
};

// The lines of the records of one chunk of a file, numbered from 0 within it: the chunk's records are read and
// their lines made on any thread, and numbered and written in file order.
struct ChunkLines {
  // The rows of records.tsv without their File and Record columns (each begins with the tab after them), then the
  // lines of records.fas and records.txt.
  std::array<std::string, 3> text;
  std::vector<std::array<std::size_t, 3>> ends;  // where each record's lines end in `text`
  std::vector<PendingNote> notes;
  RecordFigures figures;
  bool failed = false;  // a format error ended the records
  // The line ends in the chunk's bytes, when it was read from them; its notes then have their lines, counted from
  // its start.
  std::optional<std::size_t> line_ends;

  void clear() {
    for (std::string& lines : text) lines.clear();
    ends.clear();
    notes.clear();
    figures = {};
    failed = false;
    line_ends.reset();
  }

  // Adds the lines of `record`, and a note for each of its `gaps`.
  void add(const pelvane::Record& record, const FieldPlaces& at, const pelvane::RecordGaps& gaps, bool with_figures);

  // Adds the lines of the next records of `records` until the lines reach `limit` bytes; false once the records
  // have run out, or a format error ended them with a note. Checks `cancel` between records and throws Cancelled.
  bool add_records(pelvane::GenbankRecords& records, std::size_t limit, const std::atomic<bool>* cancel,
                   bool with_figures);

  // Reads the records of `bytes`, a part of a file that begins at the start of a record (or is the file's first),
  // in place of the lines held, as add_records does. `reader` is the last one this thread used, or null.
  void read(std::span<char> bytes, std::unique_ptr<pelvane::GenbankRecords>& reader, const std::atomic<bool>* cancel,
            bool with_figures);

 private:
  std::string scratch_;
  std::string sequence_scratch_;
  std::optional<FieldPlaces> places_;  // the same for every record of the reader: looked up once
};

void ChunkLines::add(const pelvane::Record& record, const FieldPlaces& at, const pelvane::RecordGaps& gaps,
                     bool with_figures) {
  std::string& table = text[0];
  std::string& fasta = text[1];
  std::string& tools = text[2];
  const auto values = record.values();
  const auto field = [&](std::string_view value) {
    table += '\t';
    append_record_field(table, raw(value, scratch_));
  };

  // The sequence, most of a record's bytes, is written three times but looked at once.
  std::string_view sequence = values[at.sequence];
  bool sequence_quoted = false;
  if (!plain_ascii(sequence)) {
    sequence = raw(sequence, sequence_scratch_);
    sequence_quoted = needs_quotes(sequence);
  }

  for (const std::size_t position : at.in_order) {
    if (position != at.sequence) {
      field(values[position]);
      continue;
    }
    table += '\t';
    if (sequence_quoted) {
      append_field(table, sequence);
    } else {
      table += sequence;
    }
  }
  const std::optional<Degrees> degrees = lat_lon_degrees(values[at.lat_lon]);
  field(degrees ? std::string_view(degrees->latitude) : "");
  field(degrees ? std::string_view(degrees->longitude) : "");
  const std::string iso = iso_date(values[at.collection_date]);
  field(iso);
  const CountryParts country = country_parts(values[at.country]);
  field(country.name);
  field(country.locality);
  const std::string_view taxon = db_xref_value(values[at.db_xref], "taxon");
  field(!taxon.empty() && std::ranges::all_of(taxon, [](char c) { return c >= '0' && c <= '9'; }) ? taxon : "");
  field(db_xref_value(values[at.db_xref], "BOLD"));
  table += '\n';
  if (with_figures) add_figures(figures, iso, country.name, degrees);

  const std::string_view accession = pelvane::first_accession(values[at.accession]);
  fasta += '>';
  fasta += raw(accession, scratch_);
  if (!values[at.seqid].empty()) (fasta += ' ') += raw(values[at.seqid], scratch_);
  fasta += '\n';
  fasta += sequence;
  fasta += '\n';

  append_text_field(tools, raw(accession, scratch_));
  for (const std::size_t position : {at.organism, at.specimen_voucher}) {
    tools += '\t';
    append_text_field(tools, raw(values[position], scratch_));
  }
  tools += '\t';
  if (sequence_quoted) {
    append_text_field(tools, sequence);
  } else {
    tools += sequence;
  }
  tools += '\n';

  if (!gaps.keys.empty()) {
    std::string keys;
    for (std::string_view key : gaps.keys) {
      if (!keys.empty()) keys += ", ";
      for (char c : key) keys += char(c - 'a' + 'A');
    }
    const bool one = gaps.keys.size() == 1;
    notes.push_back(
        {ends.size(), "no " + keys + (one ? "; written with its field empty" : "; written with their fields empty")});
  }
  if (gaps.no_source) notes.push_back({ends.size(), "no source feature; written with its fields empty"});
  if (gaps.no_sequence) {
    const std::string instead = gaps.no_sequence->empty() ? "" : " but a " + std::string(*gaps.no_sequence) + " line";
    notes.push_back({ends.size(), "no ORIGIN" + instead + "; written with an empty sequence"});
  }
  ends.push_back({table.size(), fasta.size(), tools.size()});
}

bool ChunkLines::add_records(pelvane::GenbankRecords& records, std::size_t limit, const std::atomic<bool>* cancel,
                             bool with_figures) {
  try {
    while (text[0].size() + text[1].size() + text[2].size() < limit) {
      if (cancel != nullptr && cancel->load()) throw Cancelled();
      const pelvane::Record* record = records.next();
      if (record == nullptr) return false;
      if (!places_) places_.emplace(*record);
      add(*record, *places_, records.gaps(), with_figures);
    }
  } catch (const pelvane::FormatError& error) {
    notes.push_back({ends.size(), std::string(error.what()) + "; the file's later records are not written"});
    failed = true;
    return false;
  }
  return true;
}

void ChunkLines::read(std::span<char> bytes, std::unique_ptr<pelvane::GenbankRecords>& reader,
                      const std::atomic<bool>* cancel, bool with_figures) {
  clear();
  // The lines where the chunk's records begin, for their notes, are found here on the chunk's thread, and not by
  // reading the file again. The reading writes the CR of a line end over in place: where there is one, they are
  // found before it; else only the lines are counted, and the starts found after it, when there are notes.
  const std::string_view text(bytes.data(), bytes.size());
  const bool cr = text.find('\r') != std::string_view::npos;
  std::vector<std::size_t> starts;
  const auto find_starts = [&] {
    pelvane::RecordLines lines;
    lines.scan(text, [&](std::size_t, std::size_t line) { starts.push_back(line); });
  };
  if (cr) find_starts();
  line_ends = pelvane::line_ends_in(text);
  pelvane::InputText in(pelvane::ByteSource::from_piece(bytes));
  if (reader) {
    reader->read_from(in);
  } else {
    reader = std::make_unique<pelvane::GenbankRecords>(in, pelvane::GenbankReading::Lenient);
  }
  add_records(*reader, std::numeric_limits<std::size_t>::max(), cancel, with_figures);
  if (!cr && !notes.empty()) find_starts();
  for (PendingNote& note : notes) {
    if (note.record < starts.size()) note.line = starts[note.record];
  }
}

}  // namespace

namespace detail {

std::vector<std::string> export_records(const std::filesystem::path& path, std::string_view name,
                                        const std::function<void(std::string_view, std::string_view)>& out,
                                        const std::atomic<bool>* cancel, RecordFigures* figures,
                                        pelvane::ThreadBudget& threads,
                                        const std::function<void(std::span<const char>)>& each_block,
                                        std::size_t chunk_size) {
  pelvane::ByteSource source = pelvane::ByteSource::open(path);
  if (each_block) source.watch(each_block);

  // Reading cuts the file's bytes into chunks that end where a record may begin (next_record_start), each at least
  // chunk_size bytes unless the file ends first; the chunks are parsed on any thread, and used in file order. A
  // chunk that grows to `most` bytes uncut makes reading take the rest of the file as a whole (CHUNKS_UNCUT).
  struct Chunk {
    std::string storage;  // the chunk's bytes are its first `size`; it only grows, so that it is filled only once
    std::size_t size = 0;
    ChunkLines lines;
    bool made = false;  // the lines were made while reading
  };
  const std::size_t most = chunk_size > std::numeric_limits<std::size_t>::max() / CHUNKS_UNCUT
                               ? std::numeric_limits<std::size_t>::max()
                               : CHUNKS_UNCUT * chunk_size;
  std::string rest;  // bytes read after the last cut
  bool input_ended = false;
  std::optional<pelvane::InputText> whole;  // the rest of the file once it is read as a whole
  std::optional<pelvane::GenbankRecords> whole_records;
  std::atomic<bool> failed = false;  // a chunk ended at a format error: the chunks after it are not needed
  const auto read = [&](Chunk& chunk) {
    if (failed.load() || (input_ended && rest.empty())) return false;
    chunk.made = false;
    if (!whole) {
      // The file is read straight into the chunk, after the bytes that followed the last cut.
      std::string& storage = chunk.storage;
      const auto room = [&](std::size_t needed) {
        if (storage.size() < needed) storage.resize(std::max(needed, 2 * storage.size()));
      };
      std::size_t size = rest.size();
      room(size);
      std::memcpy(storage.data(), rest.data(), size);
      rest.clear();
      std::size_t from = chunk_size;  // where a cut is looked for
      for (;;) {
        if (size > from) {
          const std::size_t cut = next_record_start({storage.data(), size}, from);
          if (cut < size) {
            rest.assign(storage, cut, size - cut);
            chunk.size = cut;
            return true;
          }
          from = std::max(from, size - 4);  // a "LOCUS" may begin in the last bytes
        }
        if (size >= most) break;
        // Up to the chunk size in large reads, then a little at a time until a record begins.
        const std::size_t wanted =
            std::clamp(chunk_size - std::min(size, chunk_size), RECORDS_READ_ON, RECORDS_CHUNK);
        room(size + wanted);
        const std::size_t got = input_ended ? 0 : source.read_on({storage.data() + size, wanted});
        if (got == 0) {
          input_ended = true;
          chunk.size = size;
          return size > 0;
        }
        size += got;
      }
      // The bytes that wait for the rest of their character come again from the source.
      whole.emplace(pelvane::ByteSource::joined(storage.substr(0, size - source.held()), std::move(source)));
      whole_records.emplace(*whole, pelvane::GenbankReading::Lenient);
    }
    chunk.lines.clear();
    chunk.made = true;
    input_ended = !chunk.lines.add_records(*whole_records, RECORDS_BUFFER, cancel, figures != nullptr);
    return !chunk.lines.ends.empty() || chunk.lines.failed;
  };
  // A reader for each thread, whose record keeps the storage of its long sequences from chunk to chunk.
  std::vector<std::unique_ptr<pelvane::GenbankRecords>> readers(threads.threads());
  const auto work = [&](Chunk& chunk, unsigned thread) {
    if (chunk.made) return;
    chunk.lines.read({chunk.storage.data(), chunk.size}, readers[thread], cancel, figures != nullptr);
    if (chunk.lines.failed) failed = true;
  };

  std::string quoted_name;
  append_field(quoted_name, name);
  std::vector<PendingNote> notes;
  std::size_t records = 0;  // in the chunks used
  std::optional<std::size_t> lines_before = 0;  // in the chunks used, while each of them counted its lines
  bool ended = false;
  std::string table;  // rows of records.tsv with their File and Record columns, up to RECORDS_BUFFER bytes
  const auto use = [&](Chunk& chunk) {
    if (ended) return;
    const ChunkLines& lines = chunk.lines;
    // The lines go out in pieces of about RECORDS_BUFFER bytes that end where a record's lines end.
    std::size_t fasta_from = 0;
    std::size_t tools_from = 0;
    std::size_t table_from = 0;
    const auto flush = [&](const std::array<std::size_t, 3>& to) {
      out(RECORDS_TABLE_FILE_NAME, table);
      table.clear();
      out(RECORDS_FASTA_FILE_NAME, std::string_view(lines.text[1]).substr(fasta_from, to[1] - fasta_from));
      out(RECORDS_TEXT_FILE_NAME, std::string_view(lines.text[2]).substr(tools_from, to[2] - tools_from));
      fasta_from = to[1];
      tools_from = to[2];
    };
    for (std::size_t i = 0; i < lines.ends.size(); ++i) {
      const std::array<std::size_t, 3>& to = lines.ends[i];
      table += quoted_name;
      table += '\t';
      table += std::to_string(records + i);
      table.append(lines.text[0], table_from, to[0] - table_from);
      table_from = to[0];
      if (table.size() + (to[1] - fasta_from) + (to[2] - tools_from) >= RECORDS_BUFFER) flush(to);
    }
    if (!table.empty()) flush(lines.ends.back());
    for (const PendingNote& note : lines.notes) {
      std::optional<std::size_t> line;
      if (lines_before && note.line) line = *lines_before + *note.line;
      notes.push_back({records + note.record, note.text, line});
    }
    records += lines.ends.size();
    if (lines_before && lines.line_ends) {
      *lines_before += *lines.line_ends;
    } else {
      lines_before.reset();
    }
    if (figures != nullptr) figures->merge(lines.figures);
    ended = lines.failed;
  };
  // The writing of the lines costs as much as a share of the parsing: any thread free takes it.
  pelvane::ordered_pipeline<Chunk>(threads, read, work, use, {.use_on_any_thread = true});
  if (each_block) {
    if (whole) {
      whole->skip_rest();
    } else {
      while (!source.next_block().empty()) {
      }
    }
  }

  // The notes of a file read on as a whole have their lines found by reading it again.
  std::vector<std::size_t> unplaced;
  for (const PendingNote& note : notes) {
    if (!note.line) unplaced.push_back(note.record);
  }
  const std::vector<std::optional<std::size_t>> found =
      unplaced.empty() ? std::vector<std::optional<std::size_t>>{} : pelvane::genbank_record_lines(path, unplaced);
  std::vector<std::string> texts;
  for (std::size_t i = 0, k = 0; i < notes.size(); ++i) {
    const std::optional<std::size_t> line = notes[i].line ? notes[i].line : found[k++];
    std::string text = "record " + std::to_string(notes[i].record);
    if (line) text += " (line " + std::to_string(*line) + ")";
    texts.push_back(text + ": " + notes[i].text);
  }
  return texts;
}

}  // namespace detail

std::vector<std::string> export_records(const std::filesystem::path& path, std::string_view name,
                                        const std::function<void(std::string_view, std::string_view)>& out,
                                        const std::atomic<bool>* cancel, RecordFigures* figures,
                                        pelvane::ThreadBudget& threads,
                                        const std::function<void(std::span<const char>)>& each_block) {
  return detail::export_records(path, name, out, cancel, figures, threads, each_block, RECORDS_CHUNK);
}

RecordFiles::RecordFiles(const std::function<void(std::string_view, std::string_view)>& sink)
    : lines_{OrderedLines([&sink](std::string_view bytes) { sink(RECORDS_TABLE_FILE_NAME, bytes); }),
             OrderedLines([&sink](std::string_view bytes) { sink(RECORDS_FASTA_FILE_NAME, bytes); }),
             OrderedLines([&sink](std::string_view bytes) { sink(RECORDS_TEXT_FILE_NAME, bytes); })} {
  sink(RECORDS_TABLE_FILE_NAME, records_table_columns());
  sink(RECORDS_FASTA_FILE_NAME, "");
  sink(RECORDS_TEXT_FILE_NAME, RECORDS_TEXT_COLUMNS);
}

std::vector<std::string> RecordFiles::add(std::size_t index, const std::filesystem::path& path, std::string_view name,
                                          bool genbank, const std::atomic<bool>* cancel, RecordFigures* figures,
                                          pelvane::ThreadBudget& threads,
                                          const std::function<void(std::span<const char>)>& each_block) {
  std::vector<std::string> notes;
  if (genbank) {
    notes = export_records(
        path, name,
        [&](std::string_view file, std::string_view bytes) {
          const auto k = std::size_t(std::ranges::find(RECORDS_FILE_NAMES, file) - RECORDS_FILE_NAMES.begin());
          lines_[k].write(index, bytes);
        },
        cancel, figures, threads, each_block);
  }
  end(index);
  return notes;
}

void RecordFiles::end(std::size_t index) {
  for (OrderedLines& lines : lines_) lines.end(index);
}

}  // namespace kavrel
