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
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/gathered_taxa.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The Phylip branch of named_sequences. A sequential matrix streams: one taxon is read at a time. An interleaved
// one is read whole before its first taxon is handed out, since every taxon ends only in the last block; its
// characters are gathered through a temporary file (gathered_taxa.h), so that memory holds names and not the matrix.
class PhylipSequences {
 public:
  // `held_bytes`: the characters of an interleaved matrix that memory holds before they go to the temporary file.
  explicit PhylipSequences(InputText& in, std::size_t held_bytes = GatheredTaxa::HELD_BYTES)
      : lines_(in), gathered_(held_bytes) {}

  // The next taxon, valid until the next call, or nullptr at the end; the caller may take its texts. Throws
  // FormatError, naming the line, on a header without the two numbers, a file that ends before the matrix does, and a
  // taxon with more or fewer characters than the header promises.
  // Throws std::system_error, naming the folder, when the temporary file fails.
  NamedSequence* next();

  enum class Names { Relaxed, Strict };

 private:
  enum class Layout { Sequential, Interleaved };
  struct Line {
    std::string text;
    std::size_t number;
    std::size_t characters;  // those that are not white space; counted once, for both name readings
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
  void read_interleaved();
  void read_taxon();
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
  std::vector<std::string> heads_;  // an interleaved matrix's first lines up to the end of both name readings
  GatheredTaxa gathered_;           // the rest of its characters
  NamedSequence sequence_;
};

}  // namespace pelvane
