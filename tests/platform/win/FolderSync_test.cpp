// SPDX-License-Identifier: GPL-2.0-or-later
// Syncing a folder: the folder itself is synced, and a path that names no folder tells why.
#include "platform/win/FolderSync.h"

#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace {

struct stat synced
{
};
int syncs = 0;

int recordSync(int fd)
{
    ++syncs;
    return ::fstat(fd, &synced);
}

TEST(FolderSyncTest, TheFolderItselfIsSynced)
{
    const testing_support::TempFolder folder;
    syncs = 0;
    EXPECT_EQ(win::syncFolder(folder.path() + "/", &recordSync), 0);
    struct stat expected
    {
    };
    ASSERT_EQ(::stat(folder.path().c_str(), &expected), 0);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(synced.st_ino, expected.st_ino);
    EXPECT_EQ(win::syncFolder(folder.path()), 0); // by fsync
}

TEST(FolderSyncTest, APathThatNamesNoFolderGivesItsErrno)
{
    const testing_support::TempFolder folder;
    const std::string file = folder.write("20240305_07.AVI", "x");
    syncs = 0;
    EXPECT_EQ(win::syncFolder(folder / "gone/", &recordSync), ENOENT);
    EXPECT_EQ(win::syncFolder(file, &recordSync), ENOTDIR);
    EXPECT_EQ(syncs, 0);
}

TEST(FolderSyncTest, AFailedSyncGivesItsErrno)
{
    const testing_support::TempFolder folder;
    const auto failing = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(win::syncFolder(folder.path(), failing), EIO);
}

} // namespace
