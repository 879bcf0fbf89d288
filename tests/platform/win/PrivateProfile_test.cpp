#include "platform/win/PrivateProfile.h"

#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

using testing_support::ScopedPlaces;
using testing_support::TempFolder;

namespace {

std::string asList(const char* buffer, DWORD length)
{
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
    EXPECT_EQ(GetPrivateProfileStringA("Settings", "Name", "", buffer, sizeof buffer, ini.c_str()),
              4u);
    EXPECT_STREQ(buffer, "abcd");
}

TEST(PrivateProfileTest, DefaultLosesTrailingBlanks)
{
    TempFolder folder;
    char buffer[32];
    const std::string ini = folder / "missing.ini";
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
    EXPECT_EQ(asList(buffer, length), "One|Two|");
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
