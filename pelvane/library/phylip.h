// The PHYLIP reader. The first line that is not blank holds the numbers of taxa and sites, and may go on with
// options: "I" marks the matrix interleaved and "S" sequential; other options are passed over. A taxon's first line
// begins with its name: up to the first white space in the relaxed dialect, the first 10 characters (blanks at
// their end dropped) in the strict one. White space inside sequences is ignored; blank lines are passed over.
//
// Without an "I" or "S" option a file is sequential when its first three taxa (or fewer, when it has fewer), read so,
// each have exactly as many characters as the header promises sites at the end of one of their lines; otherwise it
// is interleaved. Names are read relaxed or
// strict for the whole file: the reading under which every taxon has the promised number of characters, relaxed
// when both do (they give the same names then). A sequential file takes the reading that its first taxon which fits
// only one of them tells, so that it can stream.
//
// Where the matrix can be read reliably although it disagrees with the header, it is read as it is and the header
// kept in notes() for the check to compare: a sequential file that ends after a whole taxon, before the promised
// taxa; a sequential file with taxa after the promised ones (read up to a line of two whole numbers, which begins
// another data set); a file without an "I" or "S" option that is not sequential by the header's count but holds
// exactly one line for each promised taxon, each line then one taxon (names read relaxed unless only the strict
// reading gives every taxon one length).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pelvane/library/gathered_taxa.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The Phylip branch of named_sequences. A sequential matrix streams: one taxon is read at a time. An interleaved
// one, and a file read a line per taxon, is read whole before its first taxon is handed out, since every taxon ends
// only in the last block; its characters are gathered through a temporary file (gathered_taxa.h), so that memory
// holds names and not the matrix.
class PhylipSequences {
 public:
  // `held_bytes`: the characters of an interleaved matrix that memory holds before they go to the temporary file.
  explicit PhylipSequences(InputText& in, std::size_t held_bytes = GatheredTaxa::HELD_BYTES)
      : lines_(in), gathered_(held_bytes) {}

  // The next taxon, valid until the next call, or nullptr at the end; the caller may take its texts. Throws
  // FormatError, naming the line, on a header without the two numbers, a file that ends inside a taxon or block, and
  // a taxon with more or fewer characters than the header promises, unless the matrix reads reliably as said above.
  // Throws std::system_error, naming the folder, when the temporary file fails.
  NamedSequence* next();

  // The header's numbers, and the problems met in the taxa handed out so far: a name repeated, and a strict name
  // field followed by characters that are no sequence letters (a name longer than 10 characters, cut).
  MatrixNotes& notes() { return notes_; }

  enum class Names { Relaxed, Strict };

 private:
  enum class Layout { Sequential, Interleaved };  // a file read a line per taxon is gathered as one block
  struct Line {
    std::string text;
    std::size_t number;
    std::size_t characters;  // those that are not white space; counted once, for both name readings
  };
  // A taxon's first line in a gathered matrix, up to where both name readings end (with a word that is no sequence
  // after a strict name field, which its note quotes), and its number.
  struct Head {
    std::string text;
    std::size_t number;
  };

  void start();
  // The next line that is not blank, from the lines read ahead first; false at the end.
  bool next_line(std::string_view& line, std::size_t& number);
  // Reads lines that are not blank ahead until ahead_[index] exists; false when the input ends first.
  bool look_ahead(std::size_t index);
  // How many of the lines ahead, from ahead_[first] on, make a taxon of a sequential matrix when its name is read
  // so: its characters reach the promised sites exactly at the end of the last. std::nullopt when they pass them, or
  // the input ends first.
  std::optional<std::size_t> taxon_lines(Names names, std::size_t first);
  // Whether the first taxa each fit when read as a sequential matrix (one alone could fit by chance in an
  // interleaved file).
  bool sequential_fits();
  // Reads an interleaved matrix whole, or, without `layout_declared`, a file of one line for each promised taxon.
  void read_interleaved(bool layout_declared);
  // Reads the next taxon of a sequential matrix into sequence_; false when the input ends before it.
  bool read_taxon();
  // Notes the problems of a taxon's name; `rest` is what follows it on its first line, `line` that line's number.
  void note_name(const std::string& name, std::string_view rest, Names names, std::size_t line);
  [[noreturn]] void throw_missing_taxa(std::size_t found) const;

  NumberedLines lines_;
  std::vector<Line> ahead_;  // lines read ahead, to tell the layout and a sequential taxon's name reading
  std::size_t ahead_taken_ = 0;
  std::size_t taxa_ = 0;
  std::size_t sites_ = 0;
  std::optional<Names> names_;  // a sequential file's name reading once a taxon fits only one; an interleaved file's
  Layout layout_ = Layout::Sequential;
  bool started_ = false;
  std::size_t handed_out_ = 0;
  std::vector<Head> heads_;  // a gathered matrix's first lines
  GatheredTaxa gathered_;    // the rest of its characters
  NamedSequence sequence_;
  MatrixNotes notes_;
  std::unordered_map<std::string, std::size_t> name_lines_;  // each name met and the line of its first taxon
};

}  // namespace pelvane
