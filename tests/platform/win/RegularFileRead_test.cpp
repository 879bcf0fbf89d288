// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a settings file whole: the text, or why not, with the errno that tells a missing file
// from one that is there and cannot be read.
#include "platform/win/RegularFileRead.h"

#include "support/vcl/TempFolder.h"
#include "support/vcl/WithoutFileOverride.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::TempFolder;

namespace {

TEST(RegularFileReadTest, GivesTheWholeFileOrWhyNot)
{
    TempFolder root;
    root.write("settings.reg", "REGEDIT4\n");
    root.write("large.reg", std::string(100, 'x'));
    root.mkdir("folder");
    ASSERT_EQ(::symlink((root / "nowhere").c_str(), (root / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);

    const win::Expected<std::string> read = win::readRegularFile(root / "settings.reg", 64);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, "REGEDIT4\n");

    struct Case
    {
        const char* name;
        std::string error;
        int errorNumber;
    };
    const Case cases[] = {
        {"missing", win::errnoMessage("open", ENOENT), ENOENT},
        {"dangling", win::errnoMessage("open", ENOENT), ENOENT}, // a link to nothing yet
        {"large.reg", "larger than 64 bytes", 0},
        {"folder", "not a regular file", 0},
        {"fifo", "not a regular file", 0}, // opened without waiting for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const win::Expected<std::string> failed = win::readRegularFile(root / c.name, 64);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), c.error);
        EXPECT_EQ(failed.errorNumber(), c.errorNumber);
    }
}

TEST(RegularFileReadTest, AFileThatCannotBeOpenedKeepsItsErrno)
{
    TempFolder root;
    const std::string path = root.write("settings.reg", "REGEDIT4\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const int result = testing_support::runWithoutFileOverride([&] {
        const win::Expected<std::string> read = win::readRegularFile(path, 64);
        if (read)
            return 1;
        if (read.errorNumber() != EACCES || read.error() != "open: Permission denied")
            return 2;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
