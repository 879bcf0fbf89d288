// SPDX-License-Identifier: GPL-2.0-or-later
// Syncing a folder: the folder itself is synced, and a path that names no folder tells why.
#include "platform/win/FolderSync.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace {

using testing::HasSubstr;

// The callback stands in for the real sync and looks at the descriptor it is given. Comparing its
// inode with that of the path shows that the folder was opened, not something inside it.
TEST(FolderSyncTest, TheFolderItselfIsSynced)
{
    const testing_support::TempFolder folder;
    struct stat synced
    {
    };
    int syncs = 0;
    const win::Result r = win::syncFolder(folder.path() + "/", [&](int fd, const std::string&) {
        ++syncs;
        return ::fstat(fd, &synced) == 0 ? win::Result::success() : win::Result::failure("fstat");
    });
    EXPECT_TRUE(r.ok());
    struct stat expected
    {
    };
    ASSERT_EQ(::stat(folder.path().c_str(), &expected), 0);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(synced.st_ino, expected.st_ino);
    EXPECT_TRUE(win::syncFolder(folder.path()).ok()); // by fsync
}

TEST(FolderSyncTest, APathThatNamesNoFolderGivesItsErrno)
{
    const testing_support::TempFolder folder;
    const std::string file = folder.write("20240305_07.AVI", "x");
    int syncs = 0;
    // Counts calls and reports success, so the errors below can come only from opening the path,
    // before any sync is tried.
    const auto count = [&](int, const std::string&) {
        ++syncs;
        return win::Result::success();
    };
    const win::Result gone = win::syncFolder(folder / "gone/", count);
    EXPECT_EQ(gone.errorNumber(), ENOENT);
    EXPECT_THAT(gone.error(), HasSubstr("Cannot sync the folder " + folder / "gone/"));
    // The file exists but is no folder, hence ENOTDIR where the missing path gives ENOENT.
    EXPECT_EQ(win::syncFolder(file, count).errorNumber(), ENOTDIR);
    EXPECT_EQ(syncs, 0);
}

TEST(FolderSyncTest, AFailedSyncKeepsItsTextAndErrno)
{
    const testing_support::TempFolder folder;
    // The callback builds its failure from the text handed to it, so this also shows that
    // syncFolder puts the folder's path into that text.
    const win::Result r = win::syncFolder(
        folder.path(), [](int, const std::string& what) { return win::errnoFailure(what, EIO); });
    EXPECT_EQ(r.errorNumber(), EIO);
    EXPECT_THAT(r.error(), HasSubstr("Cannot sync the folder " + folder.path()));
}

} // namespace
