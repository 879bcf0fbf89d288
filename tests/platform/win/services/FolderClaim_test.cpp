// SPDX-License-Identifier: GPL-2.0-or-later
// The claim on a recording folder: one holder at a time, given up when it goes.
#include "platform/win/services/FolderClaim.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

using ::testing::HasSubstr;
using testing_support::TempFolder;

namespace {

// Checks the claim from both sides within one process, which works because two claims on one
// folder exclude each other even there. A claim is taken by constructing it and given up by its
// destruction or by assigning an empty one over it. A claim that failed still answers questions:
// heldByAnother() tells a folder in use from one that could not be opened, and result() carries
// the text and errno.
TEST(FolderClaimTest, OneHolderAtATimeUntilItGoes)
{
    TempFolder root;
    auto first = std::make_unique<win::FolderClaim>(root / "");
    ASSERT_TRUE(first->holds()) << first->result().error();
    EXPECT_TRUE(first->result());
    {
        const win::FolderClaim second(root.path());
        EXPECT_FALSE(second.holds());
        EXPECT_TRUE(second.heldByAnother());
        EXPECT_EQ(second.result().errorNumber(), EWOULDBLOCK);
        EXPECT_THAT(second.result().error(), HasSubstr("flock " + root.path() + ": "));
        // The rival claim is in this very process, so the holder's pid is the test's own.
        EXPECT_EQ(second.holderPid(), ::getpid());
        EXPECT_FALSE(second.holderName().empty());
    }
    // Moved, the claim stays held; the moved-from object holds nothing.
    win::FolderClaim moved = std::move(*first);
    EXPECT_FALSE(first->holds());
    EXPECT_TRUE(moved.holds());
    // Destroying the moved-from object must not let go of the lock that moved now owns.
    first.reset();
    EXPECT_TRUE(win::FolderClaim(root.path()).heldByAnother());
    moved = win::FolderClaim();
    EXPECT_TRUE(win::FolderClaim(root.path()).holds());
}

TEST(FolderClaimTest, CoversTheSameDirectoryUnderAnyName)
{
    TempFolder root;
    root.mkdir("video");
    root.mkdir("other");
    // A link gives the directory a second path, so comparing names would not be enough for
    // covers().
    std::filesystem::create_directory_symlink(root / "video", root / "linked");
    const win::FolderClaim claim(root / "video/");
    ASSERT_TRUE(claim.holds());
    EXPECT_TRUE(claim.covers(root / "video"));
    EXPECT_TRUE(claim.covers(root / "linked/"));
    EXPECT_TRUE(claim.covers(root.path() + "//video//"));
    EXPECT_FALSE(claim.covers(root / "other/"));
    EXPECT_FALSE(claim.covers(root / "missing/"));
    EXPECT_FALSE(win::FolderClaim().covers(root / "video"));
}

TEST(FolderClaimTest, WhatCannotBeClaimedSaysWhy)
{
    TempFolder root;
    root.write("file", "x");
    // Both fail at open, one because nothing is there and the other because it is no directory. No
    // lock is tried, so there is no other holder to report.
    for (const std::string& path : {root / "missing/", root / "file"}) {
        SCOPED_TRACE(path);
        const win::FolderClaim claim(path);
        EXPECT_FALSE(claim.holds());
        EXPECT_FALSE(claim.heldByAnother());
        EXPECT_THAT(claim.result().error(), HasSubstr("open " + path + ": "));
        EXPECT_NE(claim.result().errorNumber(), 0) << "the errno of open is kept";
    }
}

} // namespace
