// Whether a name denotes an ordinary file, as every check for a file's presence asks it.
#include "runtime/file_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/scratch_dir.h"

namespace zavo::dos {
namespace {

using zavo::testing::ScratchDir;

TEST(FileQueriesTest, FileIsPresentOnlyForOrdinaryFiles) {
  ScratchDir dir;
  dir.Write("file", "x");
  dir.Write("Mixed.Case", "x");
  std::filesystem::create_directory(dir / "dir");
  // The second link points to a name that is never created. Where the host makes no links, both
  // link checks are skipped and a note is printed.
  const bool links = testing::MakeSymbolicLink(dir / "file", dir / "link") &&
                     testing::MakeSymbolicLink(dir / "missing", dir / "dangling");
  const std::string base = dir.path().string() + "/";
  EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "file"));
  EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "FILE"));  // names are case-insensitive
  // The stored name mixes both cases, so turning the name asked for into all upper or all lower
  // case would not be enough on a case-sensitive host.
  EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "MIXED.CASE"));
  EXPECT_FALSE(FileIsPresent(HostPlatform(), base + "dir"));
  if (links) {
    EXPECT_TRUE(FileIsPresent(HostPlatform(), base + "link"));
    // A link counts by what it leads to, so one without a target is not present.
    EXPECT_FALSE(FileIsPresent(HostPlatform(), base + "dangling"));
  } else {
    std::cout << "links not checked: " << testing::kNoSymbolicLinks << '\n';
  }
  EXPECT_FALSE(FileIsPresent(HostPlatform(), base + "missing"));
  EXPECT_FALSE(FileIsPresent(HostPlatform(), ""));
  std::string dos_style = base + "file";
  // Replaces the slashes of the scratch directory's path too, so the whole path has to be
  // understood with backslashes, not just its last part.
  std::replace(dos_style.begin(), dos_style.end(), '/', '\\');
  EXPECT_TRUE(FileIsPresent(HostPlatform(), dos_style));
}

}  // namespace
}  // namespace zavo::dos
