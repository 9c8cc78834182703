// What the tests of the alignment readers share: a small alignment as a FASTA file, which each test writes in its
// reader's format and dialects, and the reading of a text by a reader, so that a reading can be held against what
// the FASTA reader hands out of the twin.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pelvane/library/fasta.h"
#include "pelvane/library/gathered_taxa.h"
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

// Every sequence that a reader of type `Reader`, made with `in` and `args`, hands out of `text`; after the last it
// must stay at the end.
template <class Reader, class... Args>
std::vector<NamedSequence> read_all(std::string text, Args... args) {
  InputText in = InputText::from_bytes(std::move(text));
  Reader reader(in, args...);
  std::vector<NamedSequence> out;
  while (const NamedSequence* sequence = reader.next()) out.push_back(*sequence);
  EXPECT_EQ(reader.next(), nullptr);
  return out;
}

// What a reader of type `Reader`, made with `in` and `args`, hands out of `text`, and what it noted by the end.
template <class Reader, class... Args>
std::pair<std::vector<NamedSequence>, MatrixNotes> read_with_notes(std::string text, Args... args) {
  InputText in = InputText::from_bytes(std::move(text));
  Reader reader(in, args...);
  std::vector<NamedSequence> out;
  while (const NamedSequence* sequence = reader.next()) out.push_back(*sequence);
  return {out, reader.notes()};
}

// Memory for the characters of an interleaved matrix: for all of them, for none (every piece goes to the temporary
// file as it comes) and for a few.
inline constexpr std::size_t HELD[] = {GatheredTaxa::HELD_BYTES, 0, 3};

// Taxa "t0", "t1", ... of `sites` random sites each.
inline std::vector<NamedSequence> random_matrix(std::mt19937& random, std::size_t taxa, std::size_t sites) {
  std::vector<NamedSequence> matrix(taxa);
  for (std::size_t taxon = 0; taxon < taxa; ++taxon) {
    matrix[taxon].seqid = "t" + std::to_string(taxon);
    for (std::size_t site = 0; site < sites; ++site) matrix[taxon].sequence += "ACGT-N"[random() % 6];
  }
  return matrix;
}

// `sequence` cut at random places into `count` pieces, none of them empty unless `empty` allows it (without it,
// `sequence` has at least `count` characters).
inline std::vector<std::string> random_cut(const std::string& sequence, std::size_t count, bool empty,
                                           std::mt19937& random) {
  std::vector<std::size_t> cuts = {0, sequence.size()};
  while (cuts.size() < count + 1) {
    const std::size_t cut = empty ? random() % (sequence.size() + 1) : 1 + random() % (sequence.size() - 1);
    if (empty || std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < count; ++i) pieces.push_back(sequence.substr(cuts[i], cuts[i + 1] - cuts[i]));
  return pieces;
}

inline std::vector<NamedSequence> fasta_twin(std::string text = TWIN) {
  return read_all<FastaSequences>(std::move(text));
}

}  // namespace pelvane
