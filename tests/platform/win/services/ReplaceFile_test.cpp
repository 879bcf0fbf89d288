// SPDX-License-Identifier: GPL-2.0-or-later
// A small file replaced whole, mode 0600, nothing left beside it; a failure says which call.
#include "platform/win/services/ReplaceFile.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

using testing::HasSubstr;
using testing_support::TempFolder;

namespace {

TEST(ReplaceFile, ReplacesWholeWithModeSixHundredAndLeavesNothingBeside)
{
    TempFolder root;
    const std::string path = root / "status";
    ASSERT_TRUE(win::replaceFile(path, "pid=1\n").ok());
    EXPECT_EQ(root.read("status"), "pid=1\n");
    ASSERT_TRUE(win::replaceFile(path, "x").ok());
    EXPECT_EQ(root.read("status"), "x");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(ReplaceFile, AFailureNamesTheCallAndLeavesTheOldFile)
{
    TempFolder root;
    const win::Result missing = win::replaceFile(root / "no/such/status", "x");
    ASSERT_FALSE(missing.ok());
    EXPECT_THAT(missing.error(), HasSubstr("mkstemp " + root / "no/such/status"));
    EXPECT_EQ(missing.errorNumber(), ENOENT);

    // A folder under the name cannot be replaced by a file.
    root.mkdir("status");
    root.write("status/inside", "kept");
    const win::Result folder = win::replaceFile(root / "status", "x");
    ASSERT_FALSE(folder.ok());
    EXPECT_THAT(folder.error(), HasSubstr("rename "));
    EXPECT_EQ(root.read("status/inside"), "kept");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root.path()))
        ++entries;
    EXPECT_EQ(entries, 1); // no temporary file left
}

} // namespace
