// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/PrivateProfile.h"

#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

using testing_support::ScopedPlaces;
using testing_support::TempFolder;

namespace {

// Reads INI files through GetPrivateProfileStringA and checks cutting, defaults, name lists, the
// lookup folder and which files are read at all. Each test writes its file first and then asks for
// values by section and key. A file that cannot be read acts like a missing one, so the caller's
// default comes back. Lists arrive as names separated by NULs, which are made visible as bars for
// comparison.
std::string asList(const char* buffer, DWORD length)
{
    // The length has to be passed, since the text would otherwise end at the first NUL and only
    // one name would be seen.
    std::string list(buffer, length);
    for (char& c : list)
        if (c == '\0')
            c = '|';
    return list;
}

TEST(PrivateProfileTest, CutsTheValueToTheBuffer)
{
    TempFolder folder;
    const std::string ini = folder.write("CAPTURE.INI", "[Settings]\nName=abcdefgh\n");
    char buffer[5];
    // Five bytes hold four characters and the NUL; the returned count leaves the NUL out.
    EXPECT_EQ(GetPrivateProfileStringA("Settings", "Name", "", buffer, sizeof buffer, ini.c_str()),
              4u);
    EXPECT_STREQ(buffer, "abcd");
}

TEST(PrivateProfileTest, DefaultLosesTrailingBlanks)
{
    TempFolder folder;
    char buffer[32];
    const std::string ini = folder / "missing.ini";
    // The file does not exist, so the default is used: "0  " loses its two blanks and one
    // character is left.
    EXPECT_EQ(
        GetPrivateProfileStringA("Settings", "Key", "0  ", buffer, sizeof buffer, ini.c_str()), 1u);
    EXPECT_STREQ(buffer, "0");
}

TEST(PrivateProfileTest, NullSectionOrKeyListsNames)
{
    TempFolder folder;
    const std::string ini = folder.write("x.ini", "[One]\na=1\nb=2\n[Two]\n[one]\nc=3\n");
    char buffer[64];
    DWORD length =
        GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, ini.c_str());
    // [one] repeats [One] in another case and is not listed again. The length counts the NUL
    // behind each name but not the extra one that closes the list: 4 + 4 = 8.
    EXPECT_EQ(asList(buffer, length), "One|Two|");
    // Only the first section of that name is used, so key c from the later [one] is not listed.
    length = GetPrivateProfileStringA("ONE", nullptr, "", buffer, sizeof buffer, ini.c_str());
    EXPECT_EQ(asList(buffer, length), "a|b|");
}

TEST(PrivateProfileTest, AFileNameWithoutFolderIsLookedUpInTheWindowsDirectory)
{
    ScopedPlaces places;
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=2\n");
    char buffer[16];
    GetPrivateProfileStringA("Settings", "DefaultDeviceNumber", "0", buffer, sizeof buffer,
                             "CAPTURE.INI");
    EXPECT_STREQ(buffer, "2");
}

} // namespace

namespace {

// The default "none" shows that nothing was read, as no file in these tests holds that value.
std::string defaultDevice(const std::string& ini)
{
    char buffer[64];
    const DWORD length = GetPrivateProfileStringA("Settings", "DefaultDeviceNumber", "none", buffer,
                                                  sizeof buffer, ini.c_str());
    return std::string(buffer, length);
}

TEST(PrivateProfileTest, OnlyARegularFileOfAtMost16MiBIsRead)
{
    TempFolder folder;
    const std::string real = folder.write("real.ini", "[Settings]\nDefaultDeviceNumber=2\n");
    std::filesystem::create_symlink(real, folder / "link.ini");
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.ini");
    folder.mkdir("folder.ini");
    std::string big = "[Settings]\nDefaultDeviceNumber=3\n";
    // One byte above the limit. The semicolons follow a line break and so form a single long
    // comment that leaves the value alone; cutting off one byte below gives the largest file still
    // accepted.
    big.resize(16 * 1024 * 1024 + 1, ';');
    folder.write("big.ini", big);
    big.resize(16 * 1024 * 1024);
    folder.write("just.ini", big);

    struct Case
    {
        const char* name;
        const char* value;
    };
    // A FIFO would block, /dev/zero never end: each reads as missing, and at once.
    for (const Case& c : {Case{"real.ini", "2"}, Case{"link.ini", "2"}, Case{"fifo.ini", "none"},
                          Case{"zero.ini", "none"}, Case{"folder.ini", "none"},
                          Case{"big.ini", "none"}, Case{"just.ini", "3"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaultDevice(folder / c.name), c.value);
    }
    // Reading must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo.ini"));
}

TEST(PrivateProfileTest, ManyKeysAreReadInLinearTime)
{
    // 300000 keys: a reader that compared each key with every earlier one would not finish.
    TempFolder folder;
    std::string text = "[Settings]\n";
    for (int i = 0; i < 300000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // The wanted key comes last, behind all the others. key5 repeats Key5 in another case, and the
    // first one has to win, which the lookup of KEY5 below shows with "5".
    text += "DefaultDeviceNumber=7\nkey5=not the first\n";
    const std::string ini = folder.write("many.ini", text);
    EXPECT_EQ(defaultDevice(ini), "7");
    char buffer[16];
    GetPrivateProfileStringA("Settings", "KEY5", "", buffer, sizeof buffer, ini.c_str());
    EXPECT_STREQ(buffer, "5");
}

} // namespace
