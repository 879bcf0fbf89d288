// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Checks who owns a descriptor by asking the kernel, through fcntl, whether its number is still
// open. Each test notes the number first, since the object forgets it once it is moved from,
// released or closed.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhatItOwnsWhenItGoes)
{
    int number = -1;
    {
        const win::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        number = fd.get();
        EXPECT_TRUE(isOpen(number));
    }
    EXPECT_FALSE(isOpen(number));
}

TEST(UniqueFd, AMovedDescriptorIsClosedOnceByItsNewOwner)
{
    win::UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int number = first.get();
    win::UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), number);
    win::UniqueFd third;
    third = std::move(second);
    // Both moved-from objects are reset while third owns the number; one that still remembered it
    // would close it here.
    first.reset();
    second.reset();
    EXPECT_TRUE(isOpen(number));
    EXPECT_TRUE(third.close());
    EXPECT_FALSE(isOpen(number));
}

TEST(UniqueFd, ResettingClosesTheOldDescriptorAndReleasingKeepsItOpen)
{
    win::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int old = fd.get();
    // The new file is opened before reset() closes the old one, so the two numbers differ and
    // isOpen(old) cannot be answered by the new file.
    fd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(isOpen(old));
    const int kept = fd.release();
    EXPECT_FALSE(fd);
    EXPECT_TRUE(isOpen(kept));
    ::close(kept);
}

TEST(UniqueFd, AFailedCloseIsReportedWithItsErrnoAndTheDescriptorIsGone)
{
    win::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::close(fd.get()), 0); // closed behind its back: its own close fails
    const win::Result closed = fd.close();
    EXPECT_FALSE(closed);
    EXPECT_EQ(closed.errorNumber(), EBADF);
    EXPECT_EQ(closed.error(), win::errnoMessage("close", EBADF));
    // The number is given up even though close failed.
    EXPECT_FALSE(fd);
    EXPECT_TRUE(fd.close()) << "nothing is closed twice";
}

} // namespace
