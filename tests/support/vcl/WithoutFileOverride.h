// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a piece of a test in a child process that file permissions bind even when the suite runs
// as root (the capabilities that override them are dropped), so that "not writable" can be
// tested. The body returns 0 for success or a code of its own; gtest assertions inside it do
// not reach the parent.

#include <functional>

namespace testing_support {

// The body's result, or -1 when the child could not be run or ended abnormally.
int runWithoutFileOverride(const std::function<int()>& body);

} // namespace testing_support
