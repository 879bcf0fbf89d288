// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FileSystem.h"

#include "platform/win/FilePath.h"
#include "platform/win/LastError.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using testing::MatchesRegex;
using testing_support::ScopedPlaces;
using testing_support::TempFolder;

namespace {

// Covers both meanings of the return value: on success the length without the terminating zero,
// with a buffer too small the size needed, which counts that zero. For a place of 20 characters
// that is 20 against 21.
TEST(WindowsDirectoryTest, CopiesThePlaceOrTellsTheSizeNeeded)
{
    ScopedPlaces places;
    char buffer[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
    EXPECT_EQ(length, places.windowsDirectory().size());
    EXPECT_EQ(std::string(buffer), places.windowsDirectory());

    // Filled beforehand so that the last check can show that the failed call left the buffer
    // alone.
    char small[4] = "abc";
    EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), places.windowsDirectory().size() + 1);
    EXPECT_STREQ(small, "abc");
}

TEST(TempPathTest, EndsInASlash)
{
    ScopedPlaces places;
    char buffer[MAX_PATH];
    // back() below is undefined on an empty string, so a zero length has to end the test here.
    ASSERT_GT(GetTempPathA(MAX_PATH, buffer), 0u);
    EXPECT_EQ(std::string(buffer), places.tempDirectory());
    EXPECT_EQ(std::string(buffer).back(), '/');
}

TEST(ModuleFileNameTest, GivesTheProgramFileAndCutsItToTheBuffer)
{
    ScopedPlaces places;
    const std::string program = places.programFolder() + "/lapsecam";
    char buffer[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, MAX_PATH), program.size());
    EXPECT_EQ(std::string(buffer), program);

    // Eight bytes hold seven characters and the terminating zero, hence substr(0, 7) below. The
    // return value is then the buffer size, not the full length, and the last error reports the
    // cut.
    char small[8];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), program.substr(0, 7));
}

TEST(TempFileNameTest, CreatesPrefixFourHexDigitsTmpExclusively)
{
    ScopedPlaces places;
    // A set drops duplicates, so twenty entries after twenty calls mean that no name came twice.
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        char name[MAX_PATH];
        // The number 0 asks the function to find a free number and create the file. Of "capture"
        // only the first three letters reach the name.
        const UINT number = GetTempFileNameA(places.tempDirectory().c_str(), "capture", 0, name);
        ASSERT_NE(number, 0u);
        EXPECT_THAT(ExtractFileName(name), MatchesRegex("cap[0-9A-F]{4}\\.tmp"));
        EXPECT_EQ(ExtractFilePath(name), places.tempDirectory());
        char expected[16];
        // The returned number and the digits in the name must agree: 26 would have to give
        // "cap001A.tmp".
        std::snprintf(expected, sizeof expected, "cap%04X.tmp", number);
        EXPECT_EQ(ExtractFileName(name), expected);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(name, &info), 0) << name;
        EXPECT_EQ(info.st_size, 0);
        // The mask takes off the file type bits and leaves the permissions: read and write for the
        // owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

// Takes 65534 of the 65535 numbers from 1 to 0xFFFF. The number 0 is left out because it is the
// failure result.
TEST(TempFileNameTest, SkipsEveryNameInUseAndFailsWhenAllAreTaken)
{
    TempFolder folder;
    const std::string dir = folder.path() + "/";
    // Leave one number free: the search must find it, whatever number it starts at.
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        if (number == 0x1234)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "cap%04X.tmp", number);
        const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The text lets the last check tell an untouched file from one that the search opened and
        // emptied.
        ASSERT_EQ(::write(fd, "kept", 4), 4);
        ::close(fd);
    }
    char name[MAX_PATH];
    // This call creates cap1234.tmp and so uses up the last free number, which is why the same
    // call below has to fail. The folder comes without its slash here, so the function must put
    // one in.
    EXPECT_EQ(GetTempFileNameA(folder.path().c_str(), "cap", 0, name), 0x1234u);
    EXPECT_EQ(ExtractFileName(name), "cap1234.tmp");
    EXPECT_EQ(GetTempFileNameA(folder.path().c_str(), "cap", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(folder.read("cap0001.tmp"), "kept");
}

TEST(TempFileNameTest, AGivenNumberOnlyBuildsTheName)
{
    TempFolder folder;
    char name[MAX_PATH];
    // A number other than 0 is used as given and returned unchanged. Nothing is created, so the
    // caller gets no promise that the name is free.
    EXPECT_EQ(GetTempFileNameA((folder.path() + "/").c_str(), "cap", 0xBEEF, name), 0xBEEFu);
    EXPECT_EQ(std::string(name), folder / "capBEEF.tmp");
    EXPECT_FALSE(FileExists(name));
}

TEST(TempFileNameTest, AMissingFolderFails)
{
    TempFolder folder;
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA((folder / "missing").c_str(), "cap", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// One way for a deletion to fail. prepare sets the scene in an empty folder and returns the path
// to delete; code is the last error expected. A plain function pointer is enough because the
// lambdas capture nothing.
struct DeleteCase
{
    const char* what;
    std::string (*prepare)(const TempFolder&);
    DWORD code;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of DeleteCase; without
// it a failure would print raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.what << " -> error " << c.code;
}

class DeleteFileErrorTest : public testing::TestWithParam<DeleteCase>
{
};

TEST_P(DeleteFileErrorTest, FailsWithTheMappedCode)
{
    TempFolder folder;
    const std::string path = GetParam().prepare(folder);
    // Clears any code left by earlier calls, so that the one compared below must come from
    // DeleteFileA.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Design, DeleteFileErrorTest,
    testing::Values(
        DeleteCase{"missing", [](const TempFolder& f) { return f / "missing.avi"; }, 2},
        DeleteCase{"below a file",
                   [](const TempFolder& f) { return f.write("file", "x") + "/inside.avi"; }, 3},
        DeleteCase{"name too long", [](const TempFolder& f) { return f / std::string(300, 'n'); },
                   3},
        DeleteCase{"read-only, also for root",
                   [](const TempFolder& f) {
                       // unlink() goes by the permissions of the folder, not of the file, so the
                       // refusal has to come from a check of the file's mode in DeleteFileA
                       // itself.
                       const std::string path = f.write("ro.avi", "x");
                       ::chmod(path.c_str(), 0444);
                       return path;
                   },
                   5},
        DeleteCase{"a directory", [](const TempFolder& f) { return f.mkdir("sub"); }, 5}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, and each name
        // must be unique. "below a file" becomes "below_a_file".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(DeleteFileTest, ReadOnlyFileStays)
{
    TempFolder folder;
    const std::string path = folder.write("ro.avi", "frames");
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    // The content is compared too, as a refused deletion must not have emptied the file.
    EXPECT_EQ(folder.read("ro.avi"), "frames");
}

TEST(DeleteFileTest, RemovesAWritableFile)
{
    TempFolder folder;
    const std::string path = folder.write("a.avi", "x");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(FileExists(path));
}

TEST(FolderTest, ExistenceTestsTellFilesFromFolders)
{
    TempFolder folder;
    const std::string file = folder.write("a.avi", "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(DirectoryExists(folder.path()));
    EXPECT_TRUE(DirectoryExists(folder.path() + "/"));
    EXPECT_FALSE(FileExists(folder.path()));
    EXPECT_FALSE(FileExists(folder / "missing"));
}

TEST(FolderTest, CreateDirMakesOneLevelOnly)
{
    TempFolder folder;
    EXPECT_TRUE(CreateDir(folder / "VIDEO/")); // the folder text ends in a delimiter
    EXPECT_TRUE(DirectoryExists(folder / "VIDEO"));
    EXPECT_FALSE(CreateDir(folder / "VIDEO"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The parent "a" is missing, so the call fails with another code than for a folder that
    // exists, and must not create "a" on the way.
    EXPECT_FALSE(CreateDir(folder / "a/b"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DirectoryExists(folder / "a"));
}

// The cases fill these fields by position, so their order must match the rows below.
struct PathCase
{
    std::string fileName, path, name, ext, withoutExt;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.fileName;
}

class FilePathTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(FilePathTest, SplitsAtTheLastSlashAndDot)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(ExtractFilePath(c.fileName), c.path);
    EXPECT_EQ(ExtractFileName(c.fileName), c.name);
    EXPECT_EQ(ExtractFileExt(c.fileName), c.ext);
    // The extension is cut from the bare name, so withoutExt has no folder in it.
    EXPECT_EQ(ChangeFileExt(ExtractFileName(c.fileName), ""), c.withoutExt);
}

// The rows with "cam.d" hold a dot in the folder, which must not count as the start of an
// extension: "/opt/cam.d/run" has none. With two dots the last one counts, and a path ending in a
// slash has an empty name.
INSTANTIATE_TEST_SUITE_P(
    Names, FilePathTest,
    testing::Values(PathCase{"/usr/bin/lapsecam", "/usr/bin/", "lapsecam", "", "lapsecam"},
                    PathCase{"/opt/cam.d/lapsecam.bin", "/opt/cam.d/", "lapsecam.bin", ".bin",
                             "lapsecam"},
                    PathCase{"/opt/cam.d/run", "/opt/cam.d/", "run", "", "run"},
                    PathCase{"video.tar.avi", "", "video.tar.avi", ".avi", "video.tar"},
                    PathCase{"/home/ann/VIDEO/", "/home/ann/VIDEO/", "", "", ""}));

TEST(FilePathTest, TrailingDelimiterIsAddedOnce)
{
    EXPECT_EQ(IncludeTrailingPathDelimiter("/home/ann/VIDEO"), "/home/ann/VIDEO/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/home/ann/VIDEO/"), "/home/ann/VIDEO/");
}

// Unlike ExtractFilePath, which gives an empty path for a bare name, folderOf gives "./", a folder
// that can be opened. A doubled slash inside the path stays as it is.
TEST(FilePathTest, TheFolderOfAFileKeepsItsSlash)
{
    const struct
    {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/ann/VIDEO/20240305_07.AVI", "/home/ann/VIDEO/"},
        {"/user.reg", "/"},
        {"user.reg", "./"},
        {"/home/ann/VIDEO/", "/home/ann/VIDEO/"},
        {"/media//usb/20240305_07.AVI", "/media//usb/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::folderOf(c.path), c.folder) << c.path;
}

} // namespace
