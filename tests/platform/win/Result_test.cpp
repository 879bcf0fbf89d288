// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

using win::Expected;
using win::Result;

namespace {

// Checks that a failure's text and errno survive every step between Result and Expected, with a
// unique_ptr as the value so that a copy anywhere on its way would not compile. One function gives
// both shapes: a returned Result becomes a failed Expected, a returned pointer one that holds it.
// The tests then move the value out, or hand the failure on through result().
Expected<std::unique_ptr<int>> make(bool succeed)
{
    if (!succeed)
        return Result::failure("Cannot open /tmp/x.avi: Permission denied");
    return std::make_unique<int>(7);
}

} // namespace

TEST(ExpectedTest, AValueMovesOutWhole)
{
    Expected<std::unique_ptr<int>> made = make(true);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.result().ok());
    // value() is called on an rvalue, since a unique_ptr can only be moved out of its holder.
    std::unique_ptr<int> taken = std::move(made).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
}

TEST(ExpectedTest, AFailureCarriesItsCauseOn)
{
    Expected<std::unique_ptr<int>> made = make(false);
    EXPECT_FALSE(made);
    EXPECT_EQ(made.error(), "Cannot open /tmp/x.avi: Permission denied");
    Result handedOn = made.result();
    EXPECT_FALSE(handedOn.ok());
    EXPECT_EQ(handedOn.error(), made.error());
}

TEST(ExpectedTest, AFailureKeepsItsErrnoThroughTheValuesShape)
{
    const Expected<std::unique_ptr<int>> full = win::errnoFailure("Cannot open /tmp/x.avi", ENOSPC);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.errorNumber(), ENOSPC);
    EXPECT_EQ(full.result().errorNumber(), ENOSPC);
    EXPECT_EQ(full.result().error(), full.error());
    // A failure made from text alone has no errno, which reads as 0.
    EXPECT_EQ(make(false).errorNumber(), 0);
}

TEST(ResultTest, AnErrnoFailureKeepsItsNumberBesideTheText)
{
    const Result full = win::errnoFailure("Cannot write a frame to /tmp/x.avi", ENOSPC);
    EXPECT_FALSE(full.ok());
    EXPECT_EQ(full.error(),
              "Cannot write a frame to /tmp/x.avi: " + std::string(std::strerror(ENOSPC)));
    EXPECT_EQ(full.errorNumber(), ENOSPC);
    EXPECT_EQ(Result::failure("The index of /tmp/x.avi is full").errorNumber(), 0);
    EXPECT_EQ(Result::success().errorNumber(), 0);
}
