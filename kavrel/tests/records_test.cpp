/*
 * Checks the export of GenBank records into a table, a FASTA file and a text file, from the
 * helpers that quote fields and derive degrees, dates and country names up to whole runs over
 * several files. The export hands its output to a callback in pieces; the tests append the pieces
 * by file name and then compare the collected bytes and the notes about incomplete records.
 * Further tests look at the chart drawn from the records and at output files that a later analysis
 * must remove. The last tests read one file as a whole and again in chunks on one or more threads,
 * and require the same result.
 */
#include "kavrel/library/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kavrel/library/reports.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/file_head.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

using pelvane::TempDir;

// The source directory comes in as a macro at compile time, so the corpus is found whatever the
// working directory is, but the source tree has to be there when the tests run.
const std::filesystem::path CORPUS = std::filesystem::path(MELVORIN_SOURCE_DIR) / "pelvane/tests/data/corpus/genbank";

// The fields of a tab-separated text quoted as summary.txt quotes: a field in double quotes holds its quotes doubled.
std::vector<std::vector<std::string>> parse_table(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes a tab or line end is part of the field, so the quoted state is looked at
    // before the separators are.
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // Two quotes in a row inside a quoted field stand for one: add one and step over the
        // second. "ac""gt" with its outer quotes is read as ac"gt.
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && field.empty()) {
      // A quote opens a quoted field only as the first byte of the field. After other bytes it
      // reaches the last branch and is kept as data.
      quoted = true;
    } else if (c == '\t' || c == '\n') {
      row.push_back(std::move(field));
      // A moved-from string may hold anything, and the next field must start empty: the test for
      // an opening quote depends on it.
      field.clear();
      // The exchange hands the finished row over and leaves an empty one for the next line.
      if (c == '\n') rows.push_back(std::exchange(row, {}));
    } else {
      field += c;
    }
  }
  // What is left over here would be a last line without its line end, which the returned rows do
  // not contain. The check is an EXPECT, so the rows read so far are still returned.
  EXPECT_TRUE(row.empty() && field.empty()) << "the text ends with a line end";
  return rows;
}

struct Exported {
  // The transparent comparison lets find() take a string_view without building a string for it.
  std::map<std::string, std::string, std::less<>> files;
  std::vector<std::string> notes;

  // What the export wrote into one of the files; nothing for a file it did not write.
  std::string operator[](std::string_view name) const {
    // Unlike the operator of the map itself, this one adds nothing, so it works on a const object.
    // A file that was not written reads as empty text, from which parse_table gives no rows.
    const auto file = files.find(name);
    return file == files.end() ? std::string() : file->second;
  }
};

Exported export_all(const std::filesystem::path& path, std::string_view name) {
  Exported exported;
  exported.notes = export_records(path, name, [&](std::string_view file, std::string_view bytes) {
    // The export may call this many times for one file, so the bytes are appended. An assignment
    // would keep just the last piece.
    exported.files[std::string(file)] += bytes;
  });
  return exported;
}

// Every output of a run with Records, whole.
std::map<std::string, std::string, std::less<>> run(std::span<const std::filesystem::path> files, unsigned jobs,
                                                   std::vector<FileReport>* reports = nullptr) {
  // Starts empty and gets an entry at the first piece of a file, so the size of the map tells how
  // many files the run wrote.
  std::map<std::string, std::string, std::less<>> out;
  std::vector<FileReport> made = analyse_and_write(files, {Option::Records}, jobs,
                                                   [&](std::string_view name, std::string_view bytes) {
                                                     out[std::string(name)] += bytes;
                                                   });
  // The reports are handed over only to a caller that asks for them. Several tests compare nothing
  // but the bytes.
  if (reports != nullptr) *reports = std::move(made);
  return out;
}

TEST(NeedsQuotes, AsAppendFieldQuotesOnRandomFields) {
  // The plain definition: append_field writes the field as it is exactly when it needs no quotes.
  const auto quoted = [](std::string_view field) {
    // out starts empty, so it equals the field afterwards exactly when append_field added nothing
    // around or inside it.
    std::string out;
    append_field(out, field);
    return out != field;
  };
  // The seed is fixed, so a field that fails comes up again in the next run.
  std::mt19937 random(25);
  // Besides letters and a blank this holds the bytes that separate or quote fields, and the two
  // bytes of one UTF-8 character. Bytes are drawn one by one, so a field may hold half of that
  // character.
  const std::string alphabet = "ACGTacgt \t\"\r\n\xC3\xA9";
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 69: the empty field, fields shorter than one sixteen-byte block, and
    // up to four whole blocks with five bytes after them.
    std::string field(random() % 70, 'A');
    // Mostly plain bytes, now and then one that needs quotes, anywhere in the sixteen-byte blocks or after them.
    for (char& c : field) c = random() % 40 == 0 ? alphabet[random() % alphabet.size()] : "ACGT"[random() % 4];
    SCOPED_TRACE(pelvane::escaped(field));
    ASSERT_EQ(needs_quotes(field), quoted(field));
    // plain_ascii asks for two things at once. A field with the byte C3 but no quote, tab or line
    // end may need no quotes and still must not count as plain.
    ASSERT_EQ(plain_ascii(field), pelvane::is_ascii(field) && !quoted(field));
  }
}

// The digits are taken over as written, not parsed and printed again: 0.00 stays 0.00. S and W put
// a minus sign in front, except before a zero, so "0 S 0 W" gives 0 and 0 and no -0.
TEST(LatLonDegrees, DecimalDegreesOfTheInsdcForm) {
  // The limits themselves are allowed: 90 S and 180 W pass, 91 N and 180.5 E do not. The form is
  // strict apart from blanks around the parts: letters in upper case, a blank before each letter,
  // digits on both sides of a point, no sign, latitude first and nothing after the longitude.
  const struct {
    const char* lat_lon;
    const char* latitude;  // nullptr: no degrees
    const char* longitude;
  } cases[] = {
      {"9.85 S 83.6 W", "-9.85", "-83.6"},
      {"47.6 N 122.33 E", "47.6", "122.33"},
      {"12 N 5 W", "12", "-5"},
      {"0 S 0 W", "0", "0"},
      {"0.00 N 180 W", "0.00", "-180"},
      {"90 S 0.5 E", "-90", "0.5"},
      {"  35.1 N   139.7 E ", "35.1", "139.7"},
      {"", nullptr, nullptr},
      {"9.85 S", nullptr, nullptr},
      {"9.85 s 83.6 w", nullptr, nullptr},
      {"9.85S 83.6W", nullptr, nullptr},
      {"-9.85 N 83.6 E", nullptr, nullptr},
      {"9. N 83.6 E", nullptr, nullptr},
      {".5 N 83.6 E", nullptr, nullptr},
      {"91 N 83.6 E", nullptr, nullptr},
      {"45 N 180.5 E", nullptr, nullptr},
      {"83.6 E 9.85 S", nullptr, nullptr},
      {"9.85 S 83.6 W 1", nullptr, nullptr},
      {"9,85 S 83,6 W", nullptr, nullptr},
      {"missing", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lat_lon);
    const std::optional<Degrees> degrees = lat_lon_degrees(c.lat_lon);
    // Only latitude is tested, so a case without degrees must have both pointers null; a Degrees
    // cannot be built from a null text.
    if (c.latitude == nullptr) {
      EXPECT_EQ(degrees, std::nullopt);
    } else {
      EXPECT_EQ(degrees, (Degrees{c.latitude, c.longitude}));
    }
  }
}

// The result is as exact as the input: 21-Oct-1952 becomes 1952-10-21, Oct-1952 becomes 1952-10
// and 1952 stays as it is. Dates already in ISO form pass unchanged once their numbers are
// checked, and month names are read in upper or lower case. Text that is no date gives an empty
// string, not an error.
TEST(IsoDate, InsdcAndIsoFormsAndRanges) {
  // Days are checked against the month and the leap year: 2004 and 2000 have a 29 February, 1900
  // has none because it divides by 100 but not by 400. A time needs its Z, an hour below 24 and
  // minutes below 60. The two sides of a range are converted on their own, and one bad side makes
  // the whole result empty, as for 21-Oct-1952/soon.
  const struct {
    const char* date;
    const char* iso;
  } cases[] = {
      {"21-Oct-1952", "1952-10-21"},
      {"01-jan-2000", "2000-01-01"},
      {"29-Feb-2004", "2004-02-29"},
      {"29-Feb-2000", "2000-02-29"},
      {"Oct-1952", "1952-10"},
      {"DEC-2019", "2019-12"},
      {"1952", "1952"},
      {"1952-10-21", "1952-10-21"},
      {"1952-10", "1952-10"},
      {"2015-10-11T17:53:03Z", "2015-10-11T17:53:03Z"},
      {"2015-10-11T17:53Z", "2015-10-11T17:53Z"},
      {"2015-10-11T17Z", "2015-10-11T17Z"},
      {" 1952 ", "1952"},
      {"21-Oct-1952/15-Feb-1953", "1952-10-21/1953-02-15"},
      {"Oct-1952/Feb-1953", "1952-10/1953-02"},
      {"1952/1953", "1952/1953"},
      {"2015-10-11T17:53:03Z/2015-10-11T18:00Z", "2015-10-11T17:53:03Z/2015-10-11T18:00Z"},
      {"", ""},
      {"missing", ""},
      {"not collected", ""},
      {"29-Feb-1900", ""},
      {"31-Apr-2001", ""},
      {"00-Jan-2001", ""},
      {"1-Jan-2001", ""},
      {"21-Okt-1952", ""},
      {"1952-13", ""},
      {"1952-00-10", ""},
      {"52", ""},
      {"19521", ""},
      {"2015-10-11T24Z", ""},
      {"2015-10-11T17:60Z", ""},
      {"2015-10-11T17:53", ""},
      {"2015-10-11 17:53Z", ""},
      {"1952/", ""},
      {"/1952", ""},
      {"1952/1953/1954", ""},
      {"21-Oct-1952/soon", ""},
      {"21/10/1952", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(iso_date(c.date), c.iso);
  }
}

TEST(CountryParts, SplitAtTheFirstColonAndTrimmed) {
  // A later colon belongs to the locality: "Japan:Kyoto: Kamigamo" gives Japan and "Kyoto:
  // Kamigamo". Without a colon the whole text is the name. Either part may come out empty, as the
  // name does for ":Somewhere".
  const struct {
    const char* country;
    const char* name;
    const char* locality;
  } cases[] = {
      {"USA", "USA", ""},
      {"Costa Rica: Guanacaste, Santa Rosa", "Costa Rica", "Guanacaste, Santa Rosa"},
      {"Japan:Kyoto: Kamigamo", "Japan", "Kyoto: Kamigamo"},
      {" Brazil : ", "Brazil", ""},
      {":Somewhere", "", "Somewhere"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    EXPECT_EQ(country_parts(c.country), (CountryParts{c.name, c.locality}));
  }
}

TEST(ExportRecords, TableHoldsTheReadersFieldsOnTheCorpus) {
  // Counted for the check at the end: a corpus directory without entries would otherwise let the
  // test pass without looking at anything.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS)) {
    const std::filesystem::path path = entry.path();
    SCOPED_TRACE(path.filename().string());
    ++files;
    const Exported exported = export_all(path, path.filename().string());
    // The export gives rows without a heading line, which is why the row counts below equal the
    // record counts. The heading comes from records_table_columns() and is put in front once per
    // run.
    const auto table = parse_table(exported[RECORDS_TABLE_FILE_NAME]);
    const std::string fasta = exported[RECORDS_FASTA_FILE_NAME];
    const auto text = parse_table(exported[RECORDS_TEXT_FILE_NAME]);

    // The lenient reader's records, as far as it reads.
    pelvane::InputText in = pelvane::InputText::open(path);
    pelvane::GenbankRecords lenient(in, pelvane::GenbankReading::Lenient);
    std::vector<std::vector<std::string>> expected;
    // A format error ends the reading. The records before it are already copied into expected, and
    // the export must have written the same number of them.
    try {
      while (const pelvane::Record* record = lenient.next()) {
        std::vector<std::string> fields;
        for (std::string_view name : pelvane::GenbankFile::gb_fields)
          fields.push_back(pelvane::encode_raw(record->at(name)));
        expected.push_back(std::move(fields));
      }
    } catch (const pelvane::FormatError&) {
    }
    const std::size_t records = expected.size();
    // These are ASSERTs because the loop over the records indexes both tables by i and must not
    // run past their ends.
    ASSERT_EQ(table.size(), records);
    ASSERT_EQ(text.size(), records);
    std::vector<std::string> fasta_lines;
    // A record gives two lines, its header and its sequence unbroken. An empty sequence still has
    // its own empty line, which is kept here so that record i is found at 2 * i and 2 * i + 1.
    for (std::size_t from = 0; from < fasta.size();) {
      const std::size_t end = fasta.find('\n', from);
      fasta_lines.emplace_back(fasta.substr(from, end - from));
      from = end + 1;
    }
    ASSERT_EQ(fasta_lines.size(), 2 * records);

    for (std::size_t i = 0; i < records; ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      const std::vector<std::string>& row = table[i];
      // The row holds the file name and the record number, then the 62 fields of the reader at 2
      // to 63, then seven derived columns at 64 to 70.
      ASSERT_EQ(row.size(), 2 + 62 + 7);
      EXPECT_EQ(row[0], path.filename().string());
      EXPECT_EQ(row[1], std::to_string(i));
      const std::vector<std::string> fields(row.begin() + 2, row.begin() + 64);
      EXPECT_EQ(fields, expected[i]);
      const auto field = [&](std::string_view name) {
        // The position of a name in gb_fields is also its position in fields, as expected was
        // filled in that order. The name must be one of gb_fields, or the index lies past the end.
        return fields[std::size_t(std::ranges::find(pelvane::GenbankFile::gb_fields, name) -
                                  pelvane::GenbankFile::gb_fields.begin())];
      };
      // An ACCESSION line may list several numbers, and the first one names the record: "A1 A2"
      // gives A1. Without a blank, find() gives npos and the whole field is taken.
      const std::string accession = field("accession").substr(0, field("accession").find(' '));
      EXPECT_EQ(row[66], iso_date(field("collection_date")));
      EXPECT_EQ(row[67], country_parts(field("country")).name);
      // seqid holds the DEFINITION text. The blank is written only when there is such text, so a
      // header without it ends right after the accession.
      EXPECT_EQ(fasta_lines[2 * i], ">" + accession + (field("seqid").empty() ? "" : " " + field("seqid")));
      EXPECT_EQ(fasta_lines[2 * i + 1], field("sequence"));
      // The text file has four columns, and like the FASTA header it takes just the first
      // accession number, while the table keeps the field whole.
      EXPECT_EQ(text[i], (std::vector<std::string>{accession, field("organism"), field("specimen_voucher"),
                                                   field("sequence")}));
    }
  }
  EXPECT_GT(files, 10U);
}

// Records as real downloads hold them, after the header of a GenBank release file: an environmental record (a flag
// before its country, doubled quotes, db_xref of two databases), AJ237582 of the public archive as it stands in
// cor6_6.gb (its first citation has no TITLE), a CON record between it and a plain one, a record whose ACCESSION
// line is empty and one without a source feature.
constexpr std::string_view DOWNLOADS = R"(GBVRL1.SEQ           Genetic Sequence Data Bank
                          February 15 2007

                NCBI-GenBank Flat File Release 158.0

   72061 loci,    66147687 bases, from    72061 reported sequences


LOCUS       MK123456                  30 bp    DNA     linear   ENV 12-MAR-2019
DEFINITION  Uncultured bacterium clone B12 16S ribosomal RNA gene, partial
            sequence.
ACCESSION   MK123456
VERSION     MK123456.1
KEYWORDS    ENV.
SOURCE      uncultured bacterium
  ORGANISM  uncultured bacterium
            Bacteria; environmental samples.
REFERENCE   1  (bases 1 to 30)
  AUTHORS   Silva,A. and Souza,B.
  TITLE     Soil bacteria of the Atlantic forest
  JOURNAL   Unpublished
FEATURES             Location/Qualifiers
     source          1..30
                     /organism="uncultured bacterium"
                     /mol_type="genomic DNA"
                     /isolation_source="forest soil"
                     /db_xref="BOLD:ACB1234.COI-5P"
                     /db_xref="taxon:77133"
                     /environmental_sample
                     /country="Brazil: Parana, Curitiba"
                     /lat_lon="25.43 S 49.27 W"
                     /collection_date="12-Mar-2017"
                     /note="""Sample"" taken at 10 cm; see ""Methods"""
                     /isolate="x ""quoted"" y"
ORIGIN      
        1 acgtacgtac gtacgtacgt acgtacgtac
//
LOCUS       ARU237582     206 bp    DNA             PLN       24-MAR-1999
DEFINITION  Armoracia rusticana csp14 gene (partial), exons 2-3.
ACCESSION   AJ237582
VERSION     AJ237582.1  GI:4538892
KEYWORDS    cold shock protein; csp14 gene.
SOURCE      horseradish.
  ORGANISM  Armoracia rusticana
            Eukaryota; Viridiplantae; Streptophyta; Embryophyta; Tracheophyta;
            euphyllophytes; Spermatophyta; Magnoliophyta; eudicotyledons;
            Rosidae; Capparales; Brassicaceae; Armoracia.
REFERENCE   1  (bases 1 to 206)
  AUTHORS   Baymiev,A.K., Gimalov,F.R. and Vakhitov,V.A.
  JOURNAL   Unpublished
REFERENCE   2  (bases 1 to 206)
  AUTHORS   Baymiev,A.K.
  TITLE     Direct Submission
  JOURNAL   Submitted (20-MAR-1999) Baymiev A.K., Departament of Biochemistry
            and Cytochemistry, Ufa Scientific Centre, pr. Oktyabrya 69, Ufa,
            Bashkortostan, Russia, 450054, RUSSIA
FEATURES             Location/Qualifiers
     source          1..206
                     /organism="Armoracia rusticana"
                     /db_xref="taxon:3704"
                     /country="Russia:Bashkortostan"
     mRNA            join(<1..48,143..>206)
                     /gene="csp14"
     exon            1..48
                     /gene="csp14"
                     /number=2
     gene            1..206
                     /gene="csp14"
     CDS             join(<1..48,143..>206)
                     /gene="csp14"
                     /codon_start=2
                     /product="cold shock protein"
                     /protein_id="CAB39890.1"
                     /db_xref="GI:4538893"
                     /translation="DKAKDAAAAAGASAQQAGKNISDAAAGGVNFVKEKTG"
     intron          49..142
                     /gene="csp14"
                     /number=2
     exon            143..206
                     /gene="csp14"
                     /number=3
BASE COUNT       65 a     38 c     53 g     48 t      2 others
ORIGIN      
        1 ggacaaggcc aaggatgctg ctgctgcagc tggagcttcc gcgcaacaag taaacagata
       61 cacacacatg acacatatat aantacatat cacaagtagg tcgtagattt ctgatatntt
      121 tgtattgtgt attacgtata taggcgggaa agaacatatc ggatgcagca gctggaggtg
      181 ttaacttcgt gaaggagaag accggc
//
LOCUS       CM000001                1000 bp    DNA     linear   CON 01-JAN-2020
DEFINITION  Testus organismus chromosome 1, whole genome shotgun sequence.
ACCESSION   CM000001
VERSION     CM000001.1
DBLINK      BioProject: PRJNA000001
KEYWORDS    WGS.
SOURCE      Testus organismus
  ORGANISM  Testus organismus
            Eukaryota.
REFERENCE   1  (bases 1 to 1000)
  AUTHORS   Doe,J.
  TITLE     A genome
  JOURNAL   Unpublished
FEATURES             Location/Qualifiers
     source          1..1000
                     /organism="Testus organismus"
                     /mol_type="genomic DNA"
                     /chromosome="1"
                     /db_xref="taxon:1"
CONTIG      join(AAAA01000001.1:1..600,gap(100),AAAA01000002.1:1..300)
//
LOCUS       KX000001                  12 bp    DNA     linear   INV 01-FEB-2017
DEFINITION  Aus bus voucher ZMA:INS:123 cytochrome oxidase subunit I (COI)
            gene, partial cds; mitochondrial.
ACCESSION   KX000001
VERSION     KX000001.1
KEYWORDS    BARCODE.
SOURCE      mitochondrion Aus bus
  ORGANISM  Aus bus
            Eukaryota; Metazoa.
REFERENCE   1  (bases 1 to 12)
  AUTHORS   Roe,R.
  TITLE     Barcodes of Aus
  JOURNAL   Unpublished
FEATURES             Location/Qualifiers
     source          1..12
                     /organism="Aus bus"
                     /organelle="mitochondrion"
                     /mol_type="genomic DNA"
                     /specimen_voucher="ZMA:INS:123"
                     /db_xref="taxon:2"
                     /geo_loc_name="Netherlands: Texel"
                     /PCR_primers="fwd_name: LCO1490, fwd_seq: ggtcaacaaatcataaagatattgg"
ORIGIN      
        1 aacttttatt tt
//
LOCUS       ZZ000001                   8 bp    DNA     linear   PLN 01-JAN-2001
DEFINITION  Empty accession test.
ACCESSION   
VERSION     
KEYWORDS    .
SOURCE      
  ORGANISM  Cus dus
REFERENCE   1
  AUTHORS   Poe,P.
  TITLE     T
  JOURNAL   J
FEATURES             Location/Qualifiers
     source          1..8
                     /organism="Cus dus"
ORIGIN      
        1 ggggcccc
//
LOCUS       ZZ000002                   8 bp    DNA     linear   PLN 01-JAN-2001
DEFINITION  No source test.
ACCESSION   ZZ000002
REFERENCE   1
  AUTHORS   Poe,P.
  TITLE     T
  JOURNAL   J
FEATURES             Location/Qualifiers
     gene            1..8
                     /gene="abc"
     CDS             1..8
                     /product="a protein"
ORIGIN      
        1 ttttaaaa
//
)";

// Every field of every row of records.tsv, as the INSDC feature table defines the qualifiers (a flag holds "yes",
// "" inside a quoted value is one ", each value of a repeated qualifier is kept); every field not listed is empty.
TEST(ExportRecords, RealDownloadsEveryField) {
  const TempDir dir;
  const std::filesystem::path path = dir.write("downloads.seq", std::string(DOWNLOADS));
  // The text starts with the heading of a release file, well before the first LOCUS line, and must
  // still be recognised as GenBank. If it were not, the comparisons below would say little.
  ASSERT_EQ(pelvane::read_file_head(path).type, pelvane::FileType::Genbank);
  // The notes come in record order and count records from 0, as the second column of the table
  // does, but lines from 1. Records 0 and 3 have all their parts and give no note.
  const Exported exported = export_all(path, "downloads.seq");
  using Fields = std::map<std::string, std::string>;
  // Cross-references of the source are joined by "; " and also split up: BOLD:ACB1234.COI-5P fills
  // bold_id without its prefix, taxon:77133 fills taxon_id. The GI reference of the CDS in the
  // second record is left out of db_xref, though its product is taken. In the fourth record
  // /geo_loc_name fills the country column, from which country_name and locality follow.
  const std::vector<Fields> expected{
      {{"seqid", "Uncultured bacterium clone B12 16S ribosomal RNA gene, partial sequence."},
       {"organism", "uncultured bacterium"},
       {"accession", "MK123456"},
       {"sequence", "acgtacgtacgtacgtacgtacgtacgtac"},
       {"authors", "Silva,A. and Souza,B."},
       {"title", "Soil bacteria of the Atlantic forest"},
       {"journal", "Unpublished"},
       {"mol_type", "genomic DNA"},
       {"isolation_source", "forest soil"},
       {"db_xref", "BOLD:ACB1234.COI-5P; taxon:77133"},
       {"environmental_sample", "yes"},
       {"country", "Brazil: Parana, Curitiba"},
       {"lat_lon", "25.43 S 49.27 W"},
       {"collection_date", "12-Mar-2017"},
       {"note", "\"Sample\" taken at 10 cm; see \"Methods\""},
       {"isolate", "x \"quoted\" y"},
       {"latitude", "-25.43"},
       {"longitude", "-49.27"},
       {"collection_date_iso", "2017-03-12"},
       {"country_name", "Brazil"},
       {"locality", "Parana, Curitiba"},
       {"taxon_id", "77133"},
       {"bold_id", "ACB1234.COI-5P"}},
      {{"seqid", "Armoracia rusticana csp14 gene (partial), exons 2-3."},
       {"organism", "Armoracia rusticana"},
       {"accession", "AJ237582"},
       {"sequence",
        "ggacaaggccaaggatgctgctgctgcagctggagcttccgcgcaacaagtaaacagatacacacacatgacacatatataantacatatcacaagtaggtcg"
        "tagatttctgatatntttgtattgtgtattacgtatataggcgggaaagaacatatcggatgcagcagctggaggtgttaacttcgtgaaggagaagaccggc"},
       {"authors", "Baymiev,A.K., Gimalov,F.R. and Vakhitov,V.A."},
       {"journal", "Unpublished"},
       {"db_xref", "taxon:3704"},
       {"country", "Russia:Bashkortostan"},
       {"product", "cold shock protein"},
       {"country_name", "Russia"},
       {"locality", "Bashkortostan"},
       {"taxon_id", "3704"}},
      {{"seqid", "Testus organismus chromosome 1, whole genome shotgun sequence."},
       {"organism", "Testus organismus"},
       {"accession", "CM000001"},
       {"authors", "Doe,J."},
       {"title", "A genome"},
       {"journal", "Unpublished"},
       {"mol_type", "genomic DNA"},
       {"chromosome", "1"},
       {"db_xref", "taxon:1"},
       {"taxon_id", "1"}},
      {{"seqid", "Aus bus voucher ZMA:INS:123 cytochrome oxidase subunit I (COI) gene, partial cds; mitochondrial."},
       {"organism", "Aus bus"},
       {"accession", "KX000001"},
       {"specimen_voucher", "ZMA:INS:123"},
       {"sequence", "aacttttatttt"},
       {"authors", "Roe,R."},
       {"title", "Barcodes of Aus"},
       {"journal", "Unpublished"},
       {"organelle", "mitochondrion"},
       {"mol_type", "genomic DNA"},
       {"db_xref", "taxon:2"},
       {"country", "Netherlands: Texel"},
       {"PCR_primers", "fwd_name: LCO1490, fwd_seq: ggtcaacaaatcataaagatattgg"},
       {"country_name", "Netherlands"},
       {"locality", "Texel"},
       {"taxon_id", "2"}},
      {{"seqid", "Empty accession test."},
       {"organism", "Cus dus"},
       {"sequence", "ggggcccc"},
       {"authors", "Poe,P."},
       {"title", "T"},
       {"journal", "J"}},
      {{"seqid", "No source test."},
       {"accession", "ZZ000002"},
       {"sequence", "ttttaaaa"},
       {"authors", "Poe,P."},
       {"title", "T"},
       {"journal", "J"}},
  };
  const auto table = parse_table(exported[RECORDS_TABLE_FILE_NAME]);
  // The heading line is parsed like a row. front() refers into a temporary table, so the row is
  // copied here and not kept as a reference.
  const auto columns = parse_table(records_table_columns()).front();
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    ASSERT_EQ(table[i].size(), columns.size());
    EXPECT_EQ(table[i][0], "downloads.seq");
    EXPECT_EQ(table[i][1], std::to_string(i));
    // The first two columns are checked above, so the names start at 2. Going through all columns,
    // not just the expected names, also catches a value that landed in the wrong column.
    for (std::size_t k = 2; k < columns.size(); ++k) {
      const auto it = expected[i].find(columns[k]);
      EXPECT_EQ(table[i][k], it == expected[i].end() ? "" : it->second) << columns[k];
    }
  }
  // Each note names the record's first line: the LOCUS lines are 9, 38, 89, 110, 135 and 152.
  EXPECT_EQ(exported.notes, (std::vector<std::string>{
                                "record 1 (line 38): no TITLE; written with its field empty",
                                "record 2 (line 89): no ORIGIN but a CONTIG line; written with an empty sequence",
                                "record 4 (line 135): no ACCESSION; written with its field empty",
                                "record 5 (line 152): no source feature; written with its fields empty",
                            }));
}

// Three records: the second lacks its citation, the third is cut off in its sequence.
constexpr std::string_view UNTIDY =
    "LOCUS       A1 4 bp DNA\n"
    "DEFINITION  first.\n"
    "ACCESSION   A1 A2\n"
    "REFERENCE   1\n"
    "  AUTHORS   Doe,J.\n"
    "  TITLE     On A\n"
    "  JOURNAL   Unpublished\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..4\n"
    "                     /organism=\"Aus bus\"\n"
    "                     /lat_lon=\"9.85 S 83.6 W\"\n"
    "                     /collection_date=\"21-Oct-1952\"\n"
    "                     /country=\"Costa Rica: Guanacaste\"\n"
    "                     /specimen_voucher=\"V\t1\"\n"
    "ORIGIN\n"
    "        1 acgt\n"
    "//\n"
    "LOCUS       B1 2 bp DNA\n"
    "DEFINITION  second \"quoted\".\n"
    "ACCESSION   B1\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..2\n"
    "ORIGIN\n"
    "        1 gg\n"
    "//\n"
    "LOCUS       C1 2 bp DNA\n"
    "DEFINITION  third.\n"
    "ACCESSION   C1\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..2\n"
    "ORIGIN\n"
    "        1 tt\n";

TEST(ExportRecords, UntidyRecordsAreWrittenWithNotes) {
  const TempDir dir;
  const Exported exported = export_all(dir.write("u.gb", std::string(UNTIDY)), "u.gb");
  EXPECT_EQ(exported.notes,
            (std::vector<std::string>{
                "record 1 (line 18): no AUTHORS, TITLE, JOURNAL; written with their fields empty",
                "record 2 (line 26): The Genbank file has an incomplete sequence; the file's later records are not "
                "written"}));
  const auto table = parse_table(exported[RECORDS_TABLE_FILE_NAME]);
  // Two rows for three LOCUS lines: nothing of the broken third record may be in the table. The
  // rows are indexed below, hence the ASSERT.
  ASSERT_EQ(table.size(), 2U);
  // The derived columns are the last seven. The lat_lon, date and country of the source give the
  // first five; the source has no db_xref, so the last two are empty.
  const std::vector<std::string> derived(table[0].end() - 7, table[0].end());
  EXPECT_EQ(derived, (std::vector<std::string>{"-9.85", "-83.6", "1952-10-21", "Costa Rica", "Guanacaste", "", ""}));
  // Columns 10 to 12 are the fields 8 to 10 of the reader, after the file name and the record
  // number.
  EXPECT_EQ(std::vector<std::string>(table[1].begin() + 10, table[1].begin() + 13),
            (std::vector<std::string>{"", "", ""}));  // authors, title, journal
  // A FASTA header is not quoted: the quotes of the second definition stand as they are, while the
  // tables would double them. Of "A1 A2" only A1 is used.
  EXPECT_EQ(exported[RECORDS_FASTA_FILE_NAME], ">A1 first.\nacgt\n>B1 second \"quoted\".\ngg\n");
  // The tab inside the voucher would split the line for the tab check: it is written as a blank.
  EXPECT_EQ(exported[RECORDS_TEXT_FILE_NAME], "A1\tAus bus\tV 1\tacgt\nB1\t\t\tgg\n");
}

TEST(ExportRecords, OneMissingKeyAndBytesKept) {
  const TempDir dir;
  // The bytes FC and E9 stand alone here and are no valid UTF-8. They must come out unchanged:
  // neither replaced, nor dropped, nor a reason to refuse the record.
  const std::string text =
      "LOCUS       A1 4 bp DNA\n"
      "ACCESSION   A1\n"
      "REFERENCE   1\n"
      "  AUTHORS   M\xFCller,J.\n"
      "  TITLE     On A\n"
      "  JOURNAL   Unpublished\n"
      "FEATURES             Location/Qualifiers\n"
      "     source          1..4\n"
      "                     /organism=\"Aus b\xE9us\"\n"
      "ORIGIN\n"
      "        1 acgt\n"
      "//\n";
  const Exported exported = export_all(dir.write("m.gb", text), "m.gb");
  // One missing key is worded in the singular, "its field"; several keys at once give "their
  // fields". The other tests compare whole notes too, so a change of wording touches all of them.
  EXPECT_EQ(exported.notes, (std::vector<std::string>{"record 0 (line 1): no DEFINITION; written with its field empty"}));
  EXPECT_EQ(exported[RECORDS_FASTA_FILE_NAME], ">A1\nacgt\n");
  // The third column is the specimen voucher, which this record does not have. It stays as an
  // empty field, so that the sequence remains the fourth.
  EXPECT_EQ(exported[RECORDS_TEXT_FILE_NAME], "A1\tAus b\xE9us\t\tacgt\n");
  EXPECT_NE(exported[RECORDS_TABLE_FILE_NAME].find("\tM\xFCller,J.\t"), std::string::npos);
}

// The sequence is looked at once for the three files: a byte in it that needs quotes quotes it in both tables.
TEST(ExportRecords, SequenceThatNeedsQuotes) {
  const TempDir dir;
  const std::string text =
      "LOCUS       A1 5 bp DNA\n"
      "DEFINITION  d.\n"
      "ACCESSION   A1\n"
      "FEATURES             Location/Qualifiers\n"
      "     source          1..5\n"
      "ORIGIN\n"
      "        1 ac\"gt\n"
      "//\n";
  const Exported exported = export_all(dir.write("q.gb", text), "q.gb");
  // FASTA has no quoting, so the sequence is written byte for byte. The same bytes appear below as
  // "ac""gt" within quotes in the two tables.
  EXPECT_EQ(exported[RECORDS_FASTA_FILE_NAME], ">A1 d.\nac\"gt\n");
  EXPECT_EQ(exported[RECORDS_TEXT_FILE_NAME], "A1\t\t\t\"ac\"\"gt\"\n");
  const auto table = parse_table(exported[RECORDS_TABLE_FILE_NAME]);
  ASSERT_EQ(table.size(), 1U);
  // parse_table takes the quotes off again, so this shows that the value survives, while the
  // search in the raw bytes after it shows that it really was written in quotes.
  EXPECT_NE(std::ranges::find(table[0], "ac\"gt"), table[0].end());
  EXPECT_NE(exported[RECORDS_TABLE_FILE_NAME].find("\t\"ac\"\"gt\"\t"), std::string::npos);
}

TEST(ExportRecords, LinesGoOutInPiecesAsTheyAreRead) {
  const TempDir dir;
  std::string text;
  std::string one;
  {
    std::FILE* file = std::fopen((CORPUS / "EU851978.gbk").c_str(), "rb");
    // Checked before reading, since fread needs an open file. The file is read once and repeated
    // in memory to make a large input.
    ASSERT_NE(file, nullptr);
    char buffer[4096];
    // A short last block is appended with its own length; the read after it gives 0 and ends the
    // loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) one.append(buffer, n);
    std::fclose(file);
  }
  for (int i = 0; i < 400; ++i) text += one;
  std::size_t pieces = 0;
  std::size_t largest = 0;
  std::size_t total = 0;
  // The names are ignored: the sizes are taken over the pieces of all three files together.
  export_records(dir.write("many.gb", text), "many.gb", [&](std::string_view, std::string_view bytes) {
    ++pieces;
    largest = std::max(largest, bytes.size());
    total += bytes.size();
  });
  // The total shows that the output is large, more than 680000 bytes. An export that kept
  // everything back and handed over one piece per file would fail the count of pieces. The last
  // check bounds what may be held in memory before it is passed on: a piece stays below 512 KiB.
  EXPECT_GT(total, 400 * 1700U);
  EXPECT_GT(pieces, 10U);
  EXPECT_LT(largest, std::size_t{1} << 19);
}

TEST(RecordFiles, FilesInInputOrderForAnyNumberOfThreads) {
  const TempDir dir;
  // GenBank files stand between a FASTA file and a table, one holds several records and u.dat
  // breaks off at a format error. Threads that finish in another order than the input would show
  // in the output. The checks of the reports below use the positions in this list.
  std::vector<std::filesystem::path> files{
      CORPUS / "cor6_6.gb", dir.write("fasta.fas", ">a\nACGT\n"), CORPUS / "noref.gb",
      dir.write("table.txt", "seqid\tsequence\na\tACGT\n"), dir.write("u.dat", std::string(UNTIDY)),
      CORPUS / "EU851978.gbk"};
  std::vector<FileReport> reports;
  // The run on one thread is the measure for the others, and is itself compared below with the
  // exports of the single files.
  const auto one = run(files, 1, &reports);
  for (unsigned jobs : {2U, 4U}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(run(files, jobs), one);
  }
  ASSERT_EQ(one.size(), 4U);  // summary.txt and the three record files
  // A run writes the heading once, then the rows of the files in input order. The FASTA file has
  // no heading, so its text starts empty.
  std::string table = records_table_columns();
  std::string fasta;
  std::string text(RECORDS_TEXT_COLUMNS);
  for (const std::filesystem::path& file : files) {
    // The other files add nothing to the record files. u.dat does, whatever its extension says,
    // because the type is taken from the content.
    if (pelvane::read_file_head(file).type != pelvane::FileType::Genbank) continue;
    const Exported exported = export_all(file, file.filename().string());
    table += exported[RECORDS_TABLE_FILE_NAME];
    fasta += exported[RECORDS_FASTA_FILE_NAME];
    text += exported[RECORDS_TEXT_FILE_NAME];
  }
  EXPECT_EQ(one.at(std::string(RECORDS_TABLE_FILE_NAME)), table);
  EXPECT_EQ(one.at(std::string(RECORDS_FASTA_FILE_NAME)), fasta);
  EXPECT_EQ(one.at(std::string(RECORDS_TEXT_FILE_NAME)), text);
  // The notes stay with their files.
  EXPECT_EQ(reports[2].record_notes,
            (std::vector<std::string>{"record 0 (line 1): no AUTHORS, TITLE, JOURNAL; written with their fields empty"}));
  // The two notes of UNTIDY: the record without a citation and the one that is cut off.
  EXPECT_EQ(reports[4].record_notes.size(), 2U);
  // AJ237582's first citation has no TITLE, which its second does not lend it.
  EXPECT_EQ(reports[0].record_notes,
            (std::vector<std::string>{"record 3 (line 182): no TITLE; written with its field empty"}));
  EXPECT_TRUE(reports[5].record_notes.empty());
}

// A GenBank file read as a table has its lines counted in the reading that exports its records: the rows of
// summary.txt are those of a run without the export, for files whose records end at a format error (one early in a
// file of several blocks), with CR LF line ends, a byte-order mark, blank lines and text after the last record, on
// one thread and two.
TEST(RecordFiles, SummaryRowsAsWithoutTheExport) {
  const TempDir dir;
  // A copy, because the tabs are replaced in it. Other tests need the tab in the voucher.
  std::string untidy(UNTIDY);
  std::ranges::replace(untidy, '\t', ' ');  // a table of one column, so that the rows show their counts
  std::string crlf;
  for (const char c : untidy) (c == '\n' ? crlf += "\r\n" : crlf += c);
  std::string early = "LOCUS       E1 2 bp DNA\nDEFINITION  no source.\nACCESSION   E1\nFEATURES\nORIGIN\n//\n";
  // The first 330 bytes end inside the collection_date value, before ORIGIN, so no copy is a whole
  // record. The 1000 copies add 330000 bytes after the first record, which has no source feature.
  for (int i = 0; i < 1000; ++i) early += untidy.substr(0, 330);
  const std::vector<std::filesystem::path> files{
      dir.write("untidy.gb", untidy + "\n\n  \nmore lines\n"), dir.write("early.gb", early), dir.write("crlf.gb", crlf),
      dir.write("mark.gb", "\xEF\xBB\xBF" + untidy.substr(0, 330) + "\n\u3000\n"), CORPUS / "EU851978.gbk",
      CORPUS / "cor6_6.gb"};
  // Takes the summary rows out of the reports. The notes are left aside, as only a run with the
  // export has them.
  const auto rows = [](const std::vector<FileReport>& reports) {
    SummaryTable table;
    for (const FileReport& report : reports) table.push_back(report.row);
    return table;
  };
  // The measure is an analysis without options on one thread, which reads the files for the
  // summary alone.
  const SummaryTable expected = rows(analyse_files(files, {}, 1));
  // Makes sure the case is the one meant: with a row type other than Tab no lines would be counted
  // in the reading of the export.
  for (const SummaryRow& row : expected) EXPECT_EQ(row.file_type, "Tab") << row.file;
  for (unsigned jobs : {1U, 2U}) {
    SCOPED_TRACE(jobs);
    std::vector<FileReport> reports;
    const auto out = run(files, jobs, &reports);
    EXPECT_EQ(rows(reports), expected);
    // Shows that the export did run, since equal rows alone would also come from a run that
    // skipped it.
    EXPECT_NE(out.at(std::string(RECORDS_FASTA_FILE_NAME)).find(">A1 first."), std::string::npos);
  }
}

TEST(RecordFiles, RecordsTextPassesTheLevelOneTabCheck) {
  const TempDir dir;
  std::vector<std::filesystem::path> files;
  // directory_iterator gives no fixed order. Nothing below depends on it, as the rows are just
  // counted and checked.
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS)) files.push_back(entry.path());
  // This file brings a voucher with a tab in it. Written as it is, the tab would give its line a
  // fifth column.
  files.push_back(dir.write("u.gb", std::string(UNTIDY)));
  const auto out = run(files, 2);
  // The checker reads a file, so the collected bytes are written out again under a name of their
  // own.
  const std::filesystem::path text = dir.write("records.txt", out.at(std::string(RECORDS_TEXT_FILE_NAME)));
  pelvane::FileChecker checker;
  checker.check_query_file(text, pelvane::FileType::Tab, false);
  // The heading line is taken off the count. This holds as long as no field contains a line end.
  const std::size_t rows = std::ranges::count(out.at(std::string(RECORDS_TEXT_FILE_NAME)), '\n') - 1;
  EXPECT_GT(rows, 10U);
  // The count is the one message allowed. An error or warning about any line would make the list
  // longer and fail the comparison.
  EXPECT_EQ(checker.messages(), (std::vector<pelvane::Message>{pelvane::SequenceCount{rows}}));
}

TEST(RecordFiles, WindowAnalysisWritesAndRemovesThem) {
  // Input and output have separate directories, so what exists in out comes from the analysis.
  const TempDir in;
  const TempDir out;
  const std::vector<std::filesystem::path> listed{in.write("u.gb", std::string(UNTIDY))};
  const std::vector<std::string> notes = write_analysis(out.path(), listed, {Option::Records}, 2);
  // One note about the file type and the two notes of UNTIDY. The ASSERT guards the indexing
  // below.
  ASSERT_EQ(notes.size(), 3U);
  EXPECT_EQ(notes[0], "u.gb: looks like GenBank; read as a table: only .fas is read as FASTA unless types are told "
                      "from content");
  // In the notes of an analysis the file name stands in front of the record note, since notes of
  // several files share one list.
  EXPECT_TRUE(notes[1].starts_with("u.gb: record 1 (line 18): no AUTHORS")) << notes[1];
  for (std::string_view name : RECORDS_FILE_NAMES) EXPECT_TRUE(std::filesystem::exists(out.path() / name)) << name;
  // An analysis without the option takes them away.
  write_analysis(out.path(), listed, {}, 2);
  for (std::string_view name : RECORDS_FILE_NAMES) EXPECT_FALSE(std::filesystem::exists(out.path() / name)) << name;
}

// A GenBank record whose source gives those of the date, country and place that are not empty.
std::string source_record(std::string_view accession, std::string_view date, std::string_view country,
                          std::string_view lat_lon) {
  std::string text = "LOCUS       " + std::string(accession) + " 4 bp DNA\nACCESSION   " + std::string(accession) +
                     "\nFEATURES             Location/Qualifiers\n     source          1..4\n";
  const auto qualifier = [&](std::string_view key, std::string_view value) {
    // An empty value leaves the qualifier out altogether, so that the record lacks it instead of
    // holding an empty one. The value is put between quotes as it is and must contain none itself.
    if (!value.empty()) text += "                     /" + std::string(key) + "=\"" + std::string(value) + "\"\n";
  };
  qualifier("collection_date", date);
  qualifier("country", country);
  qualifier("lat_lon", lat_lon);
  return text + "ORIGIN\n        1 acgt\n//\n";
}

// The values of `attribute` in the elements of `svg` that begin with `start`, in order.
std::vector<std::string> attributes(std::string_view svg, std::string_view start, std::string_view attribute) {
  std::vector<std::string> values;
  // The blank in front keeps the key from matching the end of a longer attribute name.
  const std::string key = " " + std::string(attribute) + "=\"";
  for (std::size_t at = svg.find(start); at != std::string_view::npos; at = svg.find(start, at + 1)) {
    // The search starts at the element but does not stop at its end. The elements that `start`
    // selects must therefore all have the attribute, or the value of a later one would be taken.
    const std::size_t value = svg.find(key, at) + key.size();
    values.emplace_back(svg.substr(value, svg.find('"', value) - value));
  }
  return values;
}

TEST(RecordsChart, DrawsTheRecordsOfEveryFileAndLeavesTheOtherFilesAlone) {
  TempDir dir;
  // The five records leave out different things: A2 has no place and A3 nothing at all, A4 has a
  // range as its date and no blank after the colon of its country, and C1 lies at 0 N 0 E. The
  // FASTA file in between must add nothing to the chart.
  const std::vector<std::filesystem::path> files{
      dir.write("a.gb", source_record("A1", "21-Oct-1952", "Costa Rica: Guanacaste", "9.85 S 83.6 W") +
                            source_record("A2", "2001", "Peru", "") + source_record("A3", "", "", "") +
                            source_record("A4", "2001-03/2002", "Peru:Cusco", "12.5 N 70 E")),
      dir.write("b.fas", ">s\nACGT\n"),
      dir.write("c.gb", source_record("C1", "Mar-1952", "Chile", "0 N 0 E")),
  };
  // Runs the analysis over the same files with the given options, so that the outputs differ only
  // by what the options do.
  const auto outputs = [&](const OptionSet& options) {
    std::map<std::string, std::string, std::less<>> out;
    analyse_and_write(files, options, 2, [&](std::string_view name, std::string_view bytes) {
      out[std::string(name)] += bytes;
    });
    return out;
  };
  const auto charted = outputs({Option::Records, Option::ChartsReport});
  // The names are compared as a list, so their order counts too: summary, charts, report, then the
  // record files.
  EXPECT_EQ(output_file_names({Option::Records, Option::ChartsReport}),
            (std::vector<std::string_view>{SUMMARY_FILE_NAME, "lengths.svg", "missing.svg", "records.svg",
                                           "report.html", "records.tsv", "records.fas", "records.txt"}));
  EXPECT_EQ(charted.size(), 8U);
  const std::string& svg = charted.at("records.svg");
  // The panels follow each other as years, countries and places. Their starts cut the drawing into
  // three texts, so that the bars of the countries are not counted among those of the years.
  const std::size_t by_country = svg.find("<g class=\"panel\"", svg.find("<g class=\"panel\"") + 1);
  const std::size_t by_place = svg.find("<g class=\"panel\"", by_country + 1);
  ASSERT_NE(by_place, std::string::npos);

  // Years: 1952 twice, 2001 twice (a range by its first year), one record without a date.
  const std::string_view years_panel = std::string_view(svg).substr(0, by_country);
  // Both lists come from the same bars in the same order, so lows[i] and counts[i] describe one
  // bar.
  const std::vector<std::string> lows = attributes(years_panel, "<rect class=\"bar\"", "data-low");
  const std::vector<std::string> counts = attributes(years_panel, "<rect class=\"bar\"", "data-count");
  // Bars with a count of 0 are skipped, which leaves the years that have records. 1952 comes from
  // A1 and C1, 2001 from A2 and from A4, whose range begins in March 2001.
  std::map<std::string, std::string> year_counts;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != "0") year_counts[lows[i]] = counts[i];
  EXPECT_EQ(year_counts, (std::map<std::string, std::string>{{"1952", "2"}, {"2001", "2"}}));
  EXPECT_NE(years_panel.find(">1952 to 1952: 2</title>"), std::string::npos);  // years without a thousands comma

  const std::string_view countries = std::string_view(svg).substr(by_country, by_place - by_country);
  // The longest bar comes first. A2 gives Peru and A4 gives Peru:Cusco; both count for Peru,
  // because the locality is taken off before counting. A3 names no country and has no bar.
  EXPECT_EQ(attributes(countries, "<rect class=\"bar\"", "data-count"), (std::vector<std::string>{"2", "1", "1"}));
  EXPECT_NE(countries.find(">Peru: 2</title>"), std::string::npos);
  EXPECT_NE(countries.find(">Costa Rica: 1</title>"), std::string::npos);
  EXPECT_NE(countries.find(">Chile: 1</title>"), std::string::npos);

  // One point per record that gives its place, in file order.
  const std::string_view places = std::string_view(svg).substr(by_place);
  // A2 and A3 give no lat_lon and have no point. C1 has one: 0 and 0 are valid degrees and must
  // not be taken for missing ones.
  EXPECT_EQ(attributes(places, "<circle class=\"place\"", "data-longitude"),
            (std::vector<std::string>{"-83.6", "70", "0"}));
  EXPECT_EQ(attributes(places, "<circle class=\"place\"", "data-latitude"),
            (std::vector<std::string>{"-9.85", "12.5", "0"}));
  // The report contains the drawing whole, byte for byte as in the separate file.
  EXPECT_NE(charted.at("report.html").find("<figure id=\"chart-records\">\n" + svg), std::string::npos);

  // Without either option no records.svg, and every other file but report.html (which shows it) byte for byte the
  // same.
  for (const OptionSet& options : {OptionSet{Option::Records}, OptionSet{Option::ChartsReport}}) {
    SCOPED_TRACE(options.contains(Option::Records) ? "Records alone" : "charts alone");
    const auto plain = outputs(options);
    EXPECT_FALSE(plain.contains("records.svg"));
    for (const auto& [name, bytes] : plain) {
      if (name == "report.html") continue;
      // at() throws for a name the charted run did not write, so a file that is missing there
      // fails the test as well.
      EXPECT_EQ(charted.at(name), bytes) << name;
    }
  }

  // The window's analysis removes an earlier records.svg when it does not draw one.
  TempDir out;
  write_analysis(out.path(), files, {Option::Records, Option::ChartsReport}, 2);
  EXPECT_TRUE(std::filesystem::exists(out.path() / "records.svg"));
  // The same directory as before, now without the charts: the old drawing would otherwise stay
  // beside results it does not belong to.
  write_analysis(out.path(), files, {Option::Records}, 2);
  EXPECT_FALSE(std::filesystem::exists(out.path() / "records.svg"));
}

std::string file_text(const std::filesystem::path& path) {
  // Binary mode keeps CR LF line ends as they are on platforms that would translate them. A file
  // that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything an export gives: its files, notes and figures, and the lines its reading counted.
struct ChunkedExport {
  Exported exported;
  RecordFigures figures;
  std::size_t lines = 0;
};

ChunkedExport export_in_chunks(const std::filesystem::path& path, std::size_t chunk_size, unsigned jobs) {
  ChunkedExport result;
  // The export borrows its threads from this budget, which is made anew for each call, so that no
  // call depends on what another left in use.
  pelvane::ThreadBudget threads(jobs);
  pelvane::TabSequenceCount count;
  // The variant in detail takes the chunk size as an argument, so small files can be cut too. The
  // callback, the figures and the block counter are all filled during this one call.
  result.exported.notes = detail::export_records(
      path, "f.gb",
      [&](std::string_view file, std::string_view bytes) { result.exported.files[std::string(file)] += bytes; },
      nullptr, &result.figures, threads, [&](std::span<const char> block) { count.add(block); }, chunk_size);
  // Asked for after the export has returned, when it has passed on its blocks.
  result.lines = count.count();
  return result;
}

// Whether two exports agree in everything; the first is the reading of the whole file as one chunk.
void expect_same_export(const ChunkedExport& whole, const ChunkedExport& chunked) {
  // The files hold the joined pieces, so two exports agree even if they passed the same bytes on
  // in pieces of different sizes. EXPECT is used throughout, so one failure shows all the parts
  // that differ.
  EXPECT_EQ(chunked.exported.files, whole.exported.files);
  EXPECT_EQ(chunked.exported.notes, whole.exported.notes);
  EXPECT_EQ(chunked.lines, whole.lines);
  EXPECT_EQ(chunked.figures.years, whole.figures.years);
  EXPECT_EQ(chunked.figures.countries, whole.figures.countries);
  EXPECT_EQ(chunked.figures.places, whole.figures.places);
  EXPECT_EQ(chunked.figures.all_places, whole.figures.all_places);
}

// No file reaches this size, so the file stays one chunk, which gives the result that the chunked
// readings are measured by.
constexpr std::size_t WHOLE_FILE = std::numeric_limits<std::size_t>::max();

// The texts of chunk_pieces().
enum Piece {
  // A plain enum, because its values are used as indexes into the vector of chunk_pieces(). A new
  // piece has to be put at the same position in both.
  EU851978, COR6_6, WHOLE, NO_CITATION, CUT_OFF, PERU, CHILE, NOT_UTF8, MARK_IN_WORD, NO_SOURCE, NO_FEATURES,
  HEADER_CUT_OFF, EMPTY_LINES, BLANKS, TEXT, END_MARK, LOCUS_INSIDE
};

// Texts that files are made of in the tests of chunks: records, and what may stand between them. A chunk ends
// where a line "//" (then perhaps empty lines) is followed by a line that begins with "LOCUS"; the ones that do not
// end a record that way, or end it at a format error, test that cutting changes nothing.
std::vector<std::string> chunk_pieces() {
  const std::string untidy(UNTIDY);
  // Searching from 1 passes over the LOCUS at the very start. The two positions cut UNTIDY into
  // its three records, the last of which runs to the end of the text without a "//" line.
  const std::size_t second = untidy.find("LOCUS", 1);
  const std::size_t third = untidy.find("LOCUS", second + 1);
  // In the order of Piece.
  return {
      file_text(CORPUS / "EU851978.gbk"),
      file_text(CORPUS / "cor6_6.gb"),
      untidy.substr(0, second),                  // a whole record
      untidy.substr(second, third - second),     // a record without its citation
      untidy.substr(third),                      // cut off in its sequence: a format error at the next record
      source_record("P1", "21-Oct-1952", "Peru: Cusco", "12.5 N 70 E"),
      source_record("P2", "2001", "Chile", "33 S 70.6 W"),
      // Bytes that are not UTF-8 and a character that is, in a header and a qualifier.
      "LOCUS       U1 4 bp DNA\nDEFINITION  caf\xC3\xA9 \xFF\xFE.\nACCESSION   U1\nFEATURES\n"
      "     source          1..4\n                     /organism=\"\xE2\x82\"\nORIGIN\n        1 acgt\n//\n",
      // A sequence whose end mark ends a word: no line "//".
      "LOCUS       W1 4 bp DNA\nDEFINITION  w.\nACCESSION   W1\nFEATURES\n     source          1..4\nORIGIN\n"
      "        1 acgt//\n",
      // No source feature: written with its fields empty.
      "LOCUS       F1 2 bp DNA\nDEFINITION  f.\nACCESSION   F1\nFEATURES\nORIGIN\n        1 ac\n//\n",
      // A header without FEATURES, ended by its "//" line: written with its features and sequence empty.
      "LOCUS       H1 2 bp DNA\nDEFINITION  h.\n//\n",
      // A header without FEATURES whose last line ends in "//": the next LOCUS line cuts the record off.
      "LOCUS       A0 2 bp DNA\nDEFINITION  a header cut off //\n",
      "\n\n",
      "   \n",
      "text between records\n",
      "//\n",
      "     LOCUS not at the start of its line\n",
  };
}

TEST(ExportRecords, ChunksGiveTheRecordsOfTheWholeFile) {
  const TempDir dir;
  const std::vector<std::string> pieces = chunk_pieces();
  // Joins pieces without anything between them, so what stands at a boundary is decided by the
  // pieces alone.
  const auto file = [&](std::initializer_list<Piece> parts) {
    std::string text;
    for (const Piece part : parts) text += pieces[part];
    return text;
  };
  // The cases differ in where a cut is possible and in whether an error comes before, at or after
  // it. A chunk may be read before the one in front of it is known to be broken, and its records
  // must then not appear.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"records one after another", file({EU851978, COR6_6, PERU, CHILE})},
      {"a record cut off in a later chunk", file({EU851978, COR6_6, CUT_OFF, PERU, CHILE})},
      {"a record without source in a later chunk", file({EU851978, PERU, NO_SOURCE, CHILE, EU851978})},
      {"a header that ends at a line //", file({EU851978, PERU, NO_FEATURES, CHILE})},
      {"a header that goes on after a LOCUS line", file({PERU, HEADER_CUT_OFF, CHILE, PERU})},
      {"an early error, many records after",
       file({NO_SOURCE, PERU, CHILE, PERU, CHILE, PERU, CHILE, PERU, CHILE, PERU, CHILE, PERU, CHILE})},
      {"lines // that end no record",
       file({EU851978, LOCUS_INSIDE, END_MARK, PERU, LOCUS_INSIDE, EMPTY_LINES, PERU, BLANKS, PERU})},
      {"empty lines between records", file({EU851978, EMPTY_LINES, PERU, EMPTY_LINES, CHILE})},
      {"a sequence ended inside a word", file({PERU, MARK_IN_WORD, CHILE, PERU})},
      {"no boundary at all", file({TEXT, PERU, TEXT, CHILE, TEXT, EU851978})},
      {"one record", file({PERU})},
      {"bytes that are not UTF-8", file({PERU, NOT_UTF8, CHILE, NOT_UTF8})},
      {"a byte-order mark", "\xEF\xBB\xBF" + file({PERU, CHILE})},
      {"a record without citation", file({WHOLE, NO_CITATION, WHOLE, NO_CITATION})},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    // A boundary has to be found with each kind of line end. With the two chunk sizes and two
    // thread counts below, one case is read twelve times in chunks.
    for (const std::string_view line_end : {"\n", "\r\n", "\r"}) {
      std::string text;
      for (const char ch : c.text) (ch == '\n' ? text += line_end : text += ch);
      // The brackets make the second text a std::string first; two plain character pointers cannot
      // be added.
      SCOPED_TRACE(c.name + (" with line ends " + pelvane::escaped(line_end)));
      // The file is written again under the same name for each line end, so the exports of a case
      // must be finished before the next write.
      const std::filesystem::path path = dir.write("f.gb", text);
      const ChunkedExport whole = export_in_chunks(path, WHOLE_FILE, 1);
      // Ties the measure to the export that callers use. The name must be f.gb in both, as it is
      // written into the first column of the table.
      EXPECT_EQ(whole.exported.files, export_all(path, "f.gb").files);
      // A size of 1 asks for chunks as small as the boundaries allow, 3000 for chunks in which
      // several short records can stand together.
      for (const std::size_t chunk_size : {std::size_t{1}, std::size_t{3000}}) {
        for (const unsigned jobs : {1U, 2U}) {
          SCOPED_TRACE("chunks of " + std::to_string(chunk_size) + " on " + std::to_string(jobs) + " threads");
          expect_same_export(whole, export_in_chunks(path, chunk_size, jobs));
        }
      }
    }
  }
}

// Files made of random pieces, cut into chunks of random sizes.
TEST(ExportRecords, ChunksGiveTheRecordsOfRandomFiles) {
  const TempDir dir;
  const std::vector<std::string> pieces = chunk_pieces();
  // A fixed seed gives the same 150 files in each run, so a failure can be repeated.
  std::mt19937 random(2525);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    // One to twelve pieces. A third of the draws take any piece, broken ones included; the rest
    // take EU851978 or PERU, half and half.
    for (std::size_t n = 1 + random() % 12; n > 0; --n) {
      // Mostly whole records, so that an error comes late in a file now and then.
      if (random() % 3 == 0) {
        text += pieces[random() % pieces.size()];
      } else {
        text += pieces[random() % 2 == 0 ? EU851978 : PERU];
      }
    }
    // About a quarter of the files get CR LF line ends, which also moves the places where a chunk
    // of a given size ends.
    if (random() % 4 == 0) {
      std::string crlf;
      for (const char c : text) (c == '\n' ? crlf += "\r\n" : crlf += c);
      text = std::move(crlf);
    }
    // A failure prints the beginning of the file; 2000 bytes are enough to recognise the pieces
    // without flooding the output.
    SCOPED_TRACE(pelvane::escaped(text.substr(0, 2000)));
    const std::filesystem::path path = dir.write("f.gb", text);
    const ChunkedExport whole = export_in_chunks(path, WHOLE_FILE, 1);
    // From 0 to 19999 bytes: 0 is tried as well, and the larger sizes leave many of the shorter
    // files in one chunk.
    const std::size_t chunk_size = random() % 20000;
    SCOPED_TRACE("chunks of " + std::to_string(chunk_size));
    expect_same_export(whole, export_in_chunks(path, chunk_size, 2));
  }
}

// A file of some megabytes goes through the chunks of the export's own size, a broken record after its first
// chunks: the chunks after it that were read meanwhile are left out.
TEST(ExportRecords, LargeFileInChunksAsWhole) {
  const TempDir dir;
  const std::vector<std::string> pieces = chunk_pieces();
  std::string text;
  for (int i = 0; i < 150; ++i) {
    // A record without a citation stands in rounds 0, 25, 50 and so on. It gives a note, so notes
    // from behind the broken record would be seen as well as rows.
    text += pieces[EU851978] + pieces[COR6_6] + pieces[i % 25 == 0 ? NO_CITATION : PERU];
    // The cut-off record comes after 31 of the 150 rounds, and the LOCUS line that follows it
    // brings the error. About four fifths of the file lie behind it and must leave no trace.
    if (i == 30) text += pieces[CUT_OFF];
  }
  const std::filesystem::path path = dir.write("large.gb", text);
  // More than 2 MiB, so that the test fails here if the pieces ever become too small to make a
  // large file.
  ASSERT_GT(text.size(), std::size_t{2} << 20);
  const ChunkedExport whole = export_in_chunks(path, WHOLE_FILE, 1);
  ASSERT_FALSE(whole.exported.notes.empty());
  // The error has to be the last note. The records without a citation in rounds 0 and 25 are noted
  // before it, those from round 50 on must not be.
  EXPECT_NE(whole.exported.notes.back().find("has an incomplete sequence"), std::string::npos)
      << whole.exported.notes.back();
  // Whether chunks after the broken one were read before it was parsed depends on the threads' timing: a few
  // rounds make it likely.
  for (const unsigned jobs : {1U, 2U, 2U, 2U, 2U, 2U, 4U, 4U, 4U, 4U, 4U}) {
    SCOPED_TRACE(jobs);
    ChunkedExport chunked;
    // Budget and counter are made anew in each round, since the counter adds up and would carry
    // the lines of one round into the next.
    pelvane::ThreadBudget threads(jobs);
    pelvane::TabSequenceCount count;
    // Called without a chunk size, unlike export_in_chunks, so that the size used in practice is
    // the one tested.
    chunked.exported.notes = export_records(
        path, "f.gb",
        [&](std::string_view file, std::string_view bytes) { chunked.exported.files[std::string(file)] += bytes; },
        nullptr, &chunked.figures, threads, [&](std::span<const char> block) { count.add(block); });
    chunked.lines = count.count();
    expect_same_export(whole, chunked);
  }
}

}  // namespace
}  // namespace kavrel
