// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/FileErase.h"

#include "platform/vcl/Exception.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <sys/stat.h>

using testing_support::TempFolder;

namespace {

// The error that erasing path raises; code -1 when it raises none.
std::pair<int, std::string> eraseError(const std::string& path)
{
    // Only EInOutError is turned into a pair. Any other exception passes through and fails the
    // calling test, so a wrong exception type can't look like a successful erase.
    try {
        vcl::Erase(path);
    } catch (const vcl::EInOutError& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {-1, ""};
}

TEST(EraseTest, RemovesTheFile)
{
    TempFolder folder;
    const std::string path = folder.write("20240305_07.AVI", "x");
    EXPECT_EQ(eraseError(path).first, -1);
    EXPECT_FALSE(FileExists(path));
}

TEST(EraseTest, MissingFileIsFileNotFound)
{
    TempFolder folder;
    EXPECT_EQ(eraseError(folder / "20240305_07.AVI"),
              std::make_pair(2, std::string("File not found")));
}

// POSIX lets a file be unlinked when its folder is writable, whatever the file's own mode, and
// root is not held back by modes at all. The refusal therefore has to come from a check of the
// file's mode before it is removed.
TEST(EraseTest, ReadOnlyFileIsAccessDeniedEvenForRootAndStays)
{
    TempFolder folder;
    const std::string path = folder.write("old.avi", "frames");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(eraseError(path), std::make_pair(5, std::string("File access denied")));
    EXPECT_EQ(folder.read("old.avi"), "frames");
}

TEST(EraseTest, APathThroughAFileIsAnInvalidFilename)
{
    TempFolder folder;
    const std::string file = folder.write("file", "");
    // The path uses a plain file as if it were a folder. That must give 3, not the 2 of a file
    // missing from an existing folder.
    EXPECT_EQ(eraseError(file + "/x.avi"), std::make_pair(3, std::string("Invalid filename")));
}

struct TextCase
{
    // The code goes to both functions; number and text are what they must return for it.
    unsigned code;
    int number;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.text;
}

class InOutErrorTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(InOutErrorTextTest, GivesThePlatformText)
{
    EXPECT_EQ(vcl::InOutErrorText(GetParam().code), GetParam().text);
    EXPECT_EQ(vcl::InOutErrorNumber(GetParam().code), GetParam().number);
}

// Codes 2 to 5 have texts of their own and the others show their number. EIO is 5 too, yet must
// not read as "File access denied", so its converted code has to stay distinct from platform code
// 5. The literal 40 is ELOOP's number on Linux.
INSTANTIATE_TEST_SUITE_P(
    Codes, InOutErrorTextTest,
    testing::Values(TextCase{2, 2, "File not found"}, TextCase{3, 3, "Invalid filename"},
                    TextCase{4, 4, "Too many open files"}, TextCase{5, 5, "File access denied"},
                    TextCase{32, 32, "I/O error 32"}, TextCase{19, 19, "I/O error 19"},
                    // An errno without a platform code is shown with its own number.
                    TextCase{win::errorFromErrno(EIO), EIO, "I/O error 5"},
                    TextCase{win::errorFromErrno(ELOOP), ELOOP, "I/O error 40"}));

} // namespace
