// SPDX-License-Identifier: GPL-2.0-or-later
// The claim on a recording folder: one holder at a time, given up when it goes.
#include "platform/win/FolderClaim.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <unistd.h>

using ::testing::HasSubstr;
using testing_support::TempFolder;
using Outcome = win::FolderClaim::Outcome;

namespace {

// Claims temporary folders through win::FolderClaim and checks who holds them, which paths a claim
// covers and what is reported on failure. A claim is taken in the constructor and lives as long as
// the object, or the object it was moved to. The outcome tells a folder held elsewhere from one
// that could not be claimed at all.
TEST(FolderClaimTest, OneHolderAtATimeUntilItGoes)
{
    TempFolder root;
    auto first = std::make_unique<win::FolderClaim>(root / "");
    ASSERT_EQ(first->outcome(), Outcome::Claimed);
    {
        const win::FolderClaim second(root.path());
        EXPECT_EQ(second.outcome(), Outcome::Held);
        // The holder is this very process: a second claim is refused even within one process.
        EXPECT_EQ(second.holderPid(), ::getpid());
        EXPECT_FALSE(second.holderName().empty());
    }
    // Moved, the claim stays held; the moved-from object holds nothing.
    win::FolderClaim moved = std::move(*first);
    EXPECT_FALSE(first->holds());
    EXPECT_TRUE(moved.holds());
    // Destroying the moved-from object must not release the claim, which now belongs to moved.
    first.reset();
    EXPECT_EQ(win::FolderClaim(root.path()).outcome(), Outcome::Held);
    // Assigning an empty claim gives up the one held, so the folder can be claimed again.
    moved = win::FolderClaim();
    EXPECT_TRUE(win::FolderClaim(root.path()).holds());
}

TEST(FolderClaimTest, CoversTheSameDirectoryUnderAnyName)
{
    TempFolder root;
    root.mkdir("video");
    root.mkdir("other");
    std::filesystem::create_directory_symlink(root / "video", root / "linked");
    const win::FolderClaim claim(root / "video/");
    ASSERT_TRUE(claim.holds());
    // The directory itself is compared, not its text: a symbolic link and doubled slashes still
    // lead to the claimed folder.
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
    // A claim needs a directory, so a regular file fails just as a missing path does, and the
    // message names the path as it was given.
    for (const std::string& path : {root / "missing/", root / "file"}) {
        SCOPED_TRACE(path);
        const win::FolderClaim claim(path);
        EXPECT_EQ(claim.outcome(), Outcome::NotClaimed);
        EXPECT_THAT(claim.error(), HasSubstr("open " + path + ": "));
    }
}

} // namespace
