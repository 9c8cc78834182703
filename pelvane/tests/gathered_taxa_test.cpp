#include "pelvane/library/gathered_taxa.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pelvane {
namespace {

// Pieces of random lengths go to random taxa, new taxa joining on the way; whatever the memory held, each taxon
// reads back as the plain concatenation of its pieces, taxa that never got a character and those past the last
// included.
TEST(GatheredTaxa, ReadsBackEachTaxonAsItsPiecesInOrder) {
  for (const std::size_t held :
       {std::size_t(0), std::size_t(1), std::size_t(40), std::size_t(1000), GatheredTaxa::HELD_BYTES}) {
    SCOPED_TRACE(held);
    std::mt19937 random(7);
    GatheredTaxa gathered(held);
    std::vector<std::string> taxa;
    for (int i = 0; i < 2000; ++i) {
      const std::size_t taxon = random() % (taxa.size() + 1);
      if (taxon == taxa.size()) taxa.emplace_back();
      // Now and then a piece longer than the memory holds.
      const std::size_t length = random() % 50 == 0 ? 3000 : random() % 20;
      std::string piece;
      for (std::size_t c = 0; c < length; ++c) piece += "ACGT-"[random() % 5];
      taxa[taxon] += piece;
      gathered.append(taxon, piece);
    }
    taxa.emplace_back();  // asked for without an append
    for (std::size_t taxon = 0; taxon < taxa.size(); ++taxon) {
      std::string out = "kept ";
      gathered.read(taxon, out);
      EXPECT_EQ(out, "kept " + taxa[taxon]) << "taxon " << taxon;
    }
  }
}

}  // namespace
}  // namespace pelvane
