// What the tests of the alignment readers share: a small alignment as a FASTA file, which each test writes in its
// reader's format and dialects, and the reading of a text by a reader, so that a reading can be held against what
// the FASTA reader hands out of the twin.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pelvane/library/fasta.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"

namespace pelvane {

// Gaps, missing data and a name of exactly 10 characters.
inline const std::string TWIN = R"(>Homo_sap
ACGTACGTACGTACG-ACGTNNACG
>Pan_trog
ACGTACGTACGTACGTACGT?NACG
>Gorilla_go
ACGTTCGTACGTACG-ACCTAAACG
>Pongo
ACTTACGTACGTAAGTACGTAAA-G
)";

// Every sequence that a reader of type `Reader` hands out of `text`; after the last it must stay at the end.
template <class Reader>
std::vector<NamedSequence> read_all(std::string text) {
  InputText in = InputText::from_bytes(std::move(text));
  Reader reader(in);
  std::vector<NamedSequence> out;
  while (const NamedSequence* sequence = reader.next()) out.push_back(*sequence);
  EXPECT_EQ(reader.next(), nullptr);
  return out;
}

// What a reader hands out of `text`, and what it noted by the end.
template <class Reader>
std::pair<std::vector<NamedSequence>, MatrixNotes> read_with_notes(std::string text) {
  InputText in = InputText::from_bytes(std::move(text));
  Reader reader(in);
  std::vector<NamedSequence> out;
  while (const NamedSequence* sequence = reader.next()) out.push_back(*sequence);
  return {out, reader.notes()};
}

inline std::vector<NamedSequence> fasta_twin(std::string text = TWIN) {
  return read_all<FastaSequences>(std::move(text));
}

}  // namespace pelvane
