/*
 * Checks how resource lookup turns a dotted package name and a relative path into a path under one
 * share directory, found from the running executable. The first two tests compare paths as text
 * and need no files on disk. The last one looks at the disk, so it passes only where the listed
 * resources are in place.
 */
#include "common/resources/resources.h"

#include <gtest/gtest.h>

namespace melvorin::common::resources {
namespace {

namespace fs = std::filesystem;

// Test programs sit beside the window in bin/, so they see the same resource root: ../share.
const fs::path ROOT = (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "share").lexically_normal();

TEST(ResourceLookup, PackageDirectoriesFollowTheDottedName) {
  EXPECT_EQ(package_path("melvorin"), ROOT / "melvorin");
  EXPECT_EQ(package_path("melvorin.kavrel"), ROOT / "melvorin" / "kavrel");
  EXPECT_EQ(package_path("melvorin.common.resources"), ROOT / "melvorin" / "common" / "resources");
  // Called without a package, the lookup stands for the common resources package, which is why
  // one-argument get() agrees with get_common() below.
  EXPECT_EQ(_resource_path(), package_path("melvorin.common.resources"));
}

TEST(ResourceLookup, GetJoinsThePathBelowThePackage) {
  EXPECT_EQ(get_common("icons/svg/save.svg"), (ROOT / "melvorin/common/resources/icons/svg/save.svg").string());
  EXPECT_EQ(get("icons/svg/save.svg"), get_common("icons/svg/save.svg"));
  EXPECT_EQ(get_local("melvorin.kavrel", "ui/kavrel.ui"), (ROOT / "melvorin/kavrel/ui/kavrel.ui").string());
  EXPECT_EQ(get("melvorin.kavrel", "ui/kavrel.ui"), get_local("melvorin.kavrel", "ui/kavrel.ui"));
  // The lookup never asks whether the file is there.
  EXPECT_EQ(get("no/such.png"), (ROOT / "melvorin/common/resources/no/such.png").string());
}

TEST(ResourceLookup, FindsTheResourcesOfTheBuildTree) {
  for (const std::string& path : {get("melvorin.kavrel", "ui/kavrel.ui"), get("logos/melvorin-micrologo.png"),
                                  get("icons/svg/save.svg"), get("icons/svg/save_all.svg")}) {
    SCOPED_TRACE(path);
    // A missing file makes this false instead of throwing, and a symbolic link to a regular file
    // counts as one.
    EXPECT_TRUE(fs::is_regular_file(path));
  }
}

}  // namespace
}  // namespace melvorin::common::resources
