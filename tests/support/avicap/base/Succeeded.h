// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Results in assertions, the failure's text in the test's output.
//   ASSERT_TRUE(succeeded(driver.connect()));
//   EXPECT_EQ(whyFailed(driver.setInput(5)), "VIDIOC_S_INPUT on /dev/video0: Invalid argument");

#include "platform/avicap/base/Result.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

inline ::testing::AssertionResult succeeded(const avicap::Result& result)
{
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.error();
}

template <typename T>::testing::AssertionResult succeeded(const avicap::Expected<T>& expected)
{
    return succeeded(expected.result());
}

// The failure's text; a result that did not fail reads "(succeeded)".
inline std::string whyFailed(const avicap::Result& result)
{
    return result ? "(succeeded)" : result.error();
}

template <typename T> std::string whyFailed(const avicap::Expected<T>& expected)
{
    return whyFailed(expected.result());
}

} // namespace testing_support
