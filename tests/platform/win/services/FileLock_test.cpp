// SPDX-License-Identifier: GPL-2.0-or-later
// A lock file: one holder at a time, in this process or another, with the holder's line for the
// others; given up when its holder goes, kill -9 included; no link is followed.
#include "platform/win/services/FileLock.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;
using testing_support::TempFolder;

namespace {

TEST(FileLock, OneHolderAtATimeTellsTheOthersWho)
{
    TempFolder root;
    const std::string path = root / "garage.lock";
    EXPECT_FALSE(win::FileLock::isHeld(path)); // no file yet
    auto first = std::make_unique<win::FileLock>(path, "lapsecam, process 1, profile garage");
    ASSERT_TRUE(first->holds()) << first->result().error();
    EXPECT_TRUE(win::FileLock::isHeld(path));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const win::FileLock second(path, "someone else");
    EXPECT_FALSE(second.holds());
    EXPECT_TRUE(second.heldByAnother());
    EXPECT_EQ(second.otherHolder(), "lapsecam, process 1, profile garage");
    EXPECT_THAT(second.result().error(), HasSubstr("flock " + path));

    // Moved, the lock stays held; the moved-from object holds nothing.
    win::FileLock moved = std::move(*first);
    EXPECT_FALSE(first->holds());
    EXPECT_TRUE(moved.holds());
    first.reset();
    EXPECT_TRUE(win::FileLock::isHeld(path));
    moved = win::FileLock();
    EXPECT_FALSE(win::FileLock::isHeld(path));
    // The file left behind is taken by the next holder, its line replaced whole.
    const win::FileLock third(path, "short");
    ASSERT_TRUE(third.holds());
    EXPECT_EQ(root.read("garage.lock"), "short\n");
}

TEST(FileLock, AHolderKilledLetsGo)
{
    TempFolder root;
    const std::string path = root / "camera.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const win::FileLock lock(path, "child");
        const char byte = lock.holds() ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    EXPECT_TRUE(win::FileLock::isHeld(path));
    const win::FileLock refused(path, "parent");
    EXPECT_TRUE(refused.heldByAnother());
    EXPECT_EQ(refused.otherHolder(), "child");
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(win::FileLock::isHeld(path));
    EXPECT_TRUE(win::FileLock(path, "parent").holds());
}

TEST(FileLock, ALinkPlantedUnderTheNameIsNotWrittenThrough)
{
    TempFolder root;
    root.write("victim", "keep me");
    ASSERT_EQ(::symlink((root / "victim").c_str(), (root / "x.lock").c_str()), 0);
    const win::FileLock lock(root / "x.lock", "lapsecam");
    EXPECT_FALSE(lock.holds());
    EXPECT_FALSE(lock.heldByAnother());
    EXPECT_THAT(lock.result().error(), HasSubstr("open " + root / "x.lock"));
    EXPECT_EQ(root.read("victim"), "keep me");
}

} // namespace
