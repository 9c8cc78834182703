#include "pelvane/library/spill_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace pelvane {
namespace {

// Pieces come back whole in any order, appended to what the output holds, an empty one included.
TEST(SpillFileTest, PiecesReadBackInAnyOrder) {
  SpillFile spill;
  const std::vector<std::string> texts = {"first", "", std::string(300000, 'x') + "end", "last"};
  std::vector<SpillFile::Piece> pieces;
  for (const std::string& text : texts) pieces.push_back(spill.append(text));
  std::string out = ">";
  for (std::size_t i = texts.size(); i-- > 0;) spill.read(pieces[i], out);
  EXPECT_EQ(out, ">" + texts[3] + texts[2] + texts[1] + texts[0]);
}

// A temporary file that cannot be made names the folder it was to go in: the one TMPDIR names.
TEST(SpillFileTest, AFailureNamesTheTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", "/no/such/folder", 1);
  try {
    SpillFile spill;
    ADD_FAILURE() << "made a temporary file";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot make a temporary file in /no/such/folder: No such file or directory");
  }
  if (old != nullptr)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace pelvane
