// SPDX-License-Identifier: GPL-2.0-or-later
// The export's progress: one line on a terminal, rewritten in place; nothing elsewhere.
#include "export/ExportProgress.h"

#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// What the progress writes to stderr, terminal or not.
std::string stderrOf(bool terminal, std::size_t total, std::size_t done)
{
    testing_support::TempFolder folder;
    const std::string path = folder / "stderr";
    // Flushing before the swap sends anything still buffered to the real stderr, so the file holds
    // only what the progress writes.
    std::fflush(stderr);
    // Keeps the original stderr open under a second descriptor, so that it can be put back once
    // the progress is done.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(file, STDERR_FILENO);
    {
        // The inner scope destroys the progress while stderr still points at the file, so output
        // from its destructor is captured too.
        ExportProgress progress(total, terminal);
        for (std::size_t i = 0; i < done; ++i)
            progress.frameDone();
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ExportProgress, EndsWithTheWholeLineOnATerminal)
{
    const std::string shown = stderrOf(true, 10, 10);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), '\r');
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_NE(shown.find("100 %  10 of 10 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("0:00 left"), std::string::npos) << shown;
}

TEST(ExportProgress, IsQuietWhenStderrIsNoTerminal)
{
    // Compared with the empty string, so even a lone '\r' or '\n' fails the test.
    EXPECT_EQ(stderrOf(false, 10, 10), "");
}
