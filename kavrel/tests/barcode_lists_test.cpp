/*
 * Checks the barcode table lines made for a FASTA file, and that a cancelled run stops with an
 * exception. The fixture supplies a folder of its own and a thread budget; sequences are put
 * together from a nine-base unit whose stop codons are known, so frames and positions can be
 * worked out by hand.
 */
#include "kavrel/library/barcode_lists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "kavrel/library/in_order.h"

namespace kavrel {
namespace {

class BarcodeListsTest : public testing::Test {
 protected:
  // The process number in the folder name keeps test programs that run at the same time apart. The
  // destructor removes the folder with its contents.
  BarcodeListsTest()
      : dir_(std::filesystem::temp_directory_path() / ("kavrel-barcodes-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~BarcodeListsTest() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  std::filesystem::path dir_;
  pelvane::ThreadBudget threads_{2};
};

std::string units(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "AAAATAAAT";  // no stop in frame 0, one in frames 1 and 2 under code 5
  return out;
}

TEST_F(BarcodeListsTest, OneLinePerSequence) {
  const auto file = write("b.fas", ">pass\n" + units(60) + "\n>stop \"x\"\nC" + units(30) + "TAG" + units(30) +
                                       "\n>gaps\n--NN" + units(10) + "-TAA\n>none\nNN--\n");
  const FileBarcodes barcodes = barcode_lines(pelvane::FileType::Fasta, file, "b.fas",
                                              {pelvane::genetic_code(5), pelvane::Marker::Coi5p}, nullptr, threads_);
  EXPECT_TRUE(barcodes.judged);
  EXPECT_EQ(barcodes.passed, 1U);
  EXPECT_EQ(barcodes.failed, 3U);
  // In the second sequence the leading C moves the open frame to 1, and TAG starts at 1 + 270 =
  // 271. In the third, four leading symbols are skipped, leaving 90 + 1 + 3 = 94, of which the one
  // gap is 1.06 %. Without any base, start and frame stay blank.
  EXPECT_EQ(barcodes.lines,
            "b.fas\t0\tpass\t0\t540\t540\t0.00\t5\t0\t0\t\tpass\t\n"
            "b.fas\t1\t\"stop \"\"x\"\"\"\t0\t544\t544\t0.00\t5\t1\t1\t271\tfail\tstop codons\n"
            "b.fas\t2\tgaps\t4\t94\t93\t1.06\t5\t0\t0\t\tfail\tshort, ambiguous\n"
            "b.fas\t3\tnone\t\t0\t0\t\t5\t\t0\t\tfail\tshort\n");
  const FileBarcodes figures_only = barcode_lines(pelvane::FileType::Fasta, file, "b.fas",
                                                  {pelvane::genetic_code(2), pelvane::Marker::None}, nullptr, threads_);
  EXPECT_FALSE(figures_only.judged);
  EXPECT_EQ(figures_only.passed + figures_only.failed, 0U);
  EXPECT_NE(figures_only.lines.find("b.fas\t0\tpass\t0\t540\t540\t0.00\t2\t0\t0\t\t\t\n"), std::string::npos) << figures_only.lines;
}

TEST_F(BarcodeListsTest, CancelStopsTheReading) {
  const auto file = write("c.fas", ">a\nACGT\n");
  // The flag is already set before the call, so even a file this small must not be read to its
  // end.
  const std::atomic<bool> cancel = true;
  EXPECT_THROW(barcode_lines(pelvane::FileType::Fasta, file, "c.fas", {pelvane::genetic_code(5)}, &cancel, threads_),
               Cancelled);
}

}  // namespace
}  // namespace kavrel
