// SPDX-License-Identifier: GPL-2.0-or-later
// The folder of locks and state files: made 0700 with its parents; a link, a file or a folder
// open to others under its name is refused, since anyone may make one first in /tmp.
#include "platform/win/services/PrivateFolder.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

using testing::HasSubstr;
using testing_support::TempFolder;

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(PrivateFolder, IsMadeWithItsParentsForItsUserOnly)
{
    TempFolder root;
    ASSERT_TRUE(win::makePrivateFolder(root / "lapsecam-0/lapsecam/").ok());
    EXPECT_EQ(modeOf(root / "lapsecam-0"), 0700u);
    EXPECT_EQ(modeOf(root / "lapsecam-0/lapsecam"), 0700u);
    // Again: there already, as it should be.
    EXPECT_TRUE(win::makePrivateFolder(root / "lapsecam-0/lapsecam").ok());
}

TEST(PrivateFolder, WhatOthersCouldHaveMadeIsRefused)
{
    TempFolder root;
    root.mkdir("open");
    ASSERT_EQ(::chmod((root / "open").c_str(), 0755), 0);
    win::Result made = win::makePrivateFolder(root / "open");
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error(), HasSubstr("is open to other users (mode 755)"));

    root.mkdir("elsewhere");
    ASSERT_EQ(::symlink((root / "elsewhere").c_str(), (root / "link").c_str()), 0);
    made = win::makePrivateFolder(root / "link");
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error(), HasSubstr("is not a folder (a link or a file)"));

    root.write("file", "");
    made = win::makePrivateFolder(root / "file");
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error(), HasSubstr("is not a folder"));

    made = win::makePrivateFolder("relative/folder");
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error(), HasSubstr("not an absolute path"));
}

} // namespace
