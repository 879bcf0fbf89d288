// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TIniFile.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

using testing_support::TempFolder;

namespace {

// Holds a small INI text whose lines each try one reading rule, and looks its entries up through
// TIniFile. Every parameterised case writes the text to a file in its own temporary folder, opens
// it and asks for a single key, so no case depends on another. The tests after the table cover a
// missing file, a very long value and integer values, each with a file or path of its own.
const char* const capture = "; written by hand\r\n"
                            "Orphan=before any section\r\n"
                            "  [ Settings ]  \r\n"
                            "DefaultDeviceNumber = 1 \r\n"
                            "  Spaced Key  =  spaced value  \r\n"
                            "Empty=\r\n"
                            "Quoted=\"  padded  \"\r\n"
                            "Single='x'\r\n"
                            "Mismatched=\"abc'\r\n"
                            "Inner=a \"b\" c\r\n"
                            "Dup=first\r\n"
                            "dup=second\r\n"
                            "NoEquals\r\n"
                            "  ;Commented=1\r\n"
                            "Eq=a=b\r\n"
                            "[settings]\r\n"
                            "Later=in a repeated section\r\n"
                            "[Other]\r\n"
                            "Key=other\r\n";

struct IniCase
{
    std::string section, key, expected;
};

void PrintTo(const IniCase& c, std::ostream* os)
{
    *os << c.section << "/" << c.key;
}

class TIniFileTest : public testing::TestWithParam<IniCase>
{
};

TEST_P(TIniFileTest, ReadsWithPrivateProfileRules)
{
    TempFolder folder;
    const vcl::TIniFile ini(folder.write("CAPTURE.INI", capture));
    // The text "<default>" appears nowhere in the file, so getting it back proves the key was not
    // found. An entry that exists but is empty gives "" instead.
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

// Section and key names match without regard to case and blanks around them are dropped. One pair
// of matching quotes is removed and the blanks inside it stay; "abc' does not match and is kept
// whole. The value starts after the first equals sign, so Eq gives a=b. Of two equal keys the
// first wins, and Later is not found because only the first of two sections with the same name is
// searched.
INSTANTIATE_TEST_SUITE_P(
    Entries, TIniFileTest,
    testing::Values(IniCase{"Settings", "DefaultDeviceNumber", "1"},
                    IniCase{"SETTINGS", "defaultdevicenumber", "1"},
                    IniCase{"Settings", "Spaced Key", "spaced value"},
                    IniCase{"Settings", "Empty", ""}, IniCase{"Settings", "Quoted", "  padded  "},
                    IniCase{"Settings", "Single", "x"}, IniCase{"Settings", "Mismatched", "\"abc'"},
                    IniCase{"Settings", "Inner", "a \"b\" c"}, IniCase{"Settings", "Dup", "first"},
                    IniCase{"Settings", "NoEquals", "<default>"},
                    IniCase{"Settings", "Commented", "<default>"}, IniCase{"Settings", "Eq", "a=b"},
                    IniCase{"Settings", "Later", "<default>"},
                    IniCase{"Settings", "Orphan", "<default>"}, IniCase{"Other", "Key", "other"},
                    IniCase{"Missing", "Key", "<default>"},
                    IniCase{"Settings", "Missing", "<default>"}));

TEST(TIniFileMissingTest, AMissingFileGivesTheDefault)
{
    TempFolder folder;
    // The path is only put together here and no file is written, so both reads must fall back to
    // the default they are given.
    const vcl::TIniFile ini(folder / "CAPTURE.INI");
    EXPECT_EQ(ini.ReadString("Settings", "DefaultDeviceNumber", "0"), "0");
    EXPECT_EQ(ini.ReadInteger("Settings", "DefaultDeviceNumber", 7), 7);
}

TEST(TIniFileLongTest, ReadsValuesLongerThanOneBuffer)
{
    TempFolder folder;
    // With 5000 characters a reader that stops at the end of a fixed buffer would return a
    // shortened value.
    const std::string value(5000, 'v');
    const vcl::TIniFile ini(folder.write("x.ini", "[s]\nk=" + value + "\n"));
    EXPECT_EQ(ini.ReadString("s", "k", ""), value);
}

TEST(TIniFileIntegerTest, ReadsIntegersLikeStrToInt)
{
    TempFolder folder;
    const vcl::TIniFile ini(folder.write("x.ini", "[s]\nhex=0x10\nbad=1a\n"));
    // The defaults differ from what a wrong reading would give: hex must yield 16, not its default
    // 0, and 1a is no integer, so it yields -1 and not the leading 1.
    EXPECT_EQ(ini.ReadInteger("s", "hex", 0), 16);
    EXPECT_EQ(ini.ReadInteger("s", "bad", -1), -1);
}

} // namespace
