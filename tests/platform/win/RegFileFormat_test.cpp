// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/RegFileFormat.h"

#include "platform/win/Registry.h"

#include <gmock/gmock.h>

#include <random>

namespace win {
// Readable failures: name, type and the data bytes.
void PrintTo(const RegValue& value, std::ostream* os)
{
    *os << '"' << value.name << "\" type " << value.type << " data";
    // Without the cast a BYTE would be printed as a character, not as a number.
    for (const BYTE b : value.data)
        *os << ' ' << static_cast<int>(b);
}
} // namespace win

using testing::ElementsAre;
using testing::IsEmpty;
using win::RegFileFormat;
using win::RegKey;
using win::RegValue;

namespace {

// Builds the data of a string value. Registry strings normally include their terminating NUL;
// passing false leaves it out to test data that lacks it.
std::vector<BYTE> bytes(std::string_view text, bool terminated = true)
{
    std::vector<BYTE> data(text.begin(), text.end());
    if (terminated)
        data.push_back(0);
    return data;
}

TEST(RegFileFormatTest, WritesRegedit4Text)
{
    const std::vector<RegKey> keys = {{"Software", {}},
                                      {"Software\\lapsecam",
                                       {{"EdFolder_Text", REG_SZ, bytes("/home/ann/VIDEO/")},
                                        {"Say \"hi\" \\ bye", REG_SZ, bytes("C:\\VIDEO\\")},
                                        {"", REG_SZ, bytes("default")},
                                        {"Count", REG_DWORD, {0x2a, 0, 0, 0}},
                                        {"Path", REG_EXPAND_SZ, bytes("$HOME")},
                                        {"Blob", REG_BINARY, {0x01, 0xff}}}}};
    // Quotes and backslashes are escaped, and the value with the empty name is written as @. The
    // DWORD bytes 2a 00 00 00 have the lowest byte first and become 0000002a. Types without a
    // notation of their own use hex with the type number, and the string's NUL is written out as
    // the final 00.
    EXPECT_EQ(RegFileFormat::write(keys), "REGEDIT4\n"
                                          "\n[HKEY_CURRENT_USER\\Software]\n"
                                          "\n[HKEY_CURRENT_USER\\Software\\lapsecam]\n"
                                          "\"EdFolder_Text\"=\"/home/ann/VIDEO/\"\n"
                                          "\"Say \\\"hi\\\" \\\\ bye\"=\"C:\\\\VIDEO\\\\\"\n"
                                          "@=\"default\"\n"
                                          "\"Count\"=dword:0000002a\n"
                                          "\"Path\"=hex(2):24,48,4f,4d,45,00\n"
                                          "\"Blob\"=hex:01,ff\n");
}

TEST(RegFileFormatTest, ReadsBackEverythingItWrites)
{
    // The comparison is exact, so parents stand before their children as the reader returns them.
    // Strings with line breaks, a missing terminator or an inner NUL, and a DWORD of two bytes, do
    // not fit the plain notation, yet type and bytes must both come back.
    const std::vector<RegKey> keys = {
        {"", {{"at root", REG_SZ, bytes("r")}}},
        {" Software ", {}},
        {" Software \\Key \"with\" blanks]", {}},
        {" Software \\Key \"with\" blanks]\\x",
         {{" blank name ", REG_SZ, bytes(" blank value ")},
          {"back\\slash\\", REG_SZ, bytes("\\\\server\\share\\")},
          {"quote\"", REG_SZ, bytes("\"")},
          {"two lines", REG_SZ, bytes("one\r\ntwo")},    // not carried by the quoted form
          {"unterminated", REG_SZ, bytes("abc", false)}, // neither
          {"inner nul", REG_SZ, {'a', 0, 'b', 0}},
          {"empty", REG_SZ, {}},
          {"short dword", REG_DWORD, {1, 2}},
          {"multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
          {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
          {"none", REG_NONE, {}},
          {"high", REG_DWORD, {0xff, 0xff, 0xff, 0xff}}}}};
    EXPECT_EQ(RegFileFormat::parse(RegFileFormat::write(keys)), keys);
}

TEST(RegFileFormatTest, ReadsWhatCanBeReadOfADamagedText)
{
    // Each damaged line costs only itself: a missing quote, a bad hex digit, nine digits in a
    // dword, text after the closing quote. A header that is not accepted also takes the values
    // below it, which must not slip into the key before it. The last header lacks its bracket and
    // opens nothing.
    const std::string text = "REGEDIT4\n"
                             "\"before any key\"=\"x\"\n"
                             "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                             "\"good\"=\"1\"\r\n"
                             "\"unterminated=\"2\n"
                             "\"bad hex\"=hex:0g,01\n"
                             "\"bad dword\"=dword:123456789\n"
                             "\"trailing\"=\"3\" junk\n"
                             "\"deleted\"=-\n"
                             "garbage line\n"
                             "; \"comment\"=\"4\"\n"
                             "\"wrapped\"=hex:01,02,\\\n"
                             "   03\n"
                             "\"later\"=\"5\"\n"
                             "\"GOOD\"=\"6\"\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\B]\n"
                             "\"foreign\"=\"7\"\n"
                             "[-HKEY_CURRENT_USER\\Software\\C]\n"
                             "\"in deletion\"=\"8\"\n"
                             "[HKEY_CURRENT_USER\\Software\\\\D]\n"
                             "\"empty component\"=\"9\"\n"
                             "[HKEY_CURRENT_USER\\Software\\A";
    const auto keys = RegFileFormat::parse(text);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].path, "Software"); // the parent exists although it has no section
    EXPECT_EQ(keys[1].path, "Software\\A");
    // GOOD names the same value as good, because case is ignored: the later data 6 replaces 1,
    // while the first spelling and position stay. The hex value continues over the line ending in
    // a backslash.
    EXPECT_THAT(keys[1].values, ElementsAre(RegValue{"good", REG_SZ, bytes("6")},
                                            RegValue{"wrapped", REG_BINARY, {1, 2, 3}},
                                            RegValue{"later", REG_SZ, bytes("5")}));
}

TEST(RegFileFormatTest, ReadingKeepsWhatIsNotOursAndCountsWhatItCannotRead)
{
    // Sections under another root and deletion sections are kept as text, including their mixed
    // line ends and the garbage inside them, which is not counted as unread.
    const std::string foreign = "[HKEY_LOCAL_MACHINE\\Software\\B]\r\n"
                                "\"foreign\"=\"7\"\r\n"
                                "garbage kept as it is\n"
                                "[-HKEY_CURRENT_USER\\Software\\C]\n";
    const std::string text = "REGEDIT4\n"
                             "[HKEY_CURRENT_USER\\Software\\A]\n"
                             "\"good\"=\"1\"\n"
                             "; a comment\n"
                             "\"deleted\"=-\n"
                             "garbage line\n" +
                             foreign + "[HKEY_CURRENT_USER\\Software\\\\D]\n\"in D\"=\"9\"\n" +
                             "[not a root]\n\"x\"=\"1\"\n";
    // The comment line is neither kept nor counted, so it does not make the document incomplete.
    const win::RegDocument document = RegFileFormat::read(text);
    EXPECT_EQ(document.foreign, foreign);
    // "deleted", the garbage line, D's header and its value; brackets that name no root, and
    // what follows them, are damage rather than someone else's section.
    EXPECT_EQ(document.unreadLines, 6u);
    EXPECT_FALSE(document.missingHeader);
    // The header is present, but unread lines alone are enough to make the document incomplete:
    // writing it back would lose them.
    EXPECT_FALSE(document.complete());
    // The two keys are Software, added as the parent, and Software\A.
    ASSERT_EQ(document.keys.size(), 2u);
    EXPECT_THAT(document.keys[1].values, ElementsAre(RegValue{"good", REG_SZ, bytes("1")}));

    // Written back, the foreign sections read the same, and our keys too.
    const std::string written = RegFileFormat::write(document.keys, document.foreign);
    const win::RegDocument again = RegFileFormat::read(written);
    EXPECT_EQ(again.foreign, foreign);
    EXPECT_EQ(again.keys, document.keys);
    EXPECT_TRUE(again.complete());
}

TEST(RegFileFormatTest, AFileWithoutTheHeaderIsNotComplete)
{
    // Valid sections do not make up for a missing header, and a header inside a comment does not
    // count.
    for (const char* text : {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n", "[HKEY_LOCAL_MACHINE\\A]\n",
                             "hello\n", "; REGEDIT4\n"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(RegFileFormat::read(text).missingHeader);
    }
    // An empty or blank text has nothing to lose and counts as complete. The header may follow a
    // byte order mark or a blank line, lack its line end, differ in case or be the newer form.
    for (const char* text : {"", "\n \r\n", "REGEDIT4", "\xEF\xBB\xBFREGEDIT4\r\n",
                             "\nWindows Registry Editor Version 5.00\n", "regedit4\n"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(RegFileFormat::read(text).complete());
    }
}

TEST(RegFileFormatTest, ArbitraryBytesNeverBreakTheReader)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(42);
    const std::string alphabet =
        "[]\"\\=@:,-hexdword(2)0123456789abcdef\n\r\t ;HKEY_CURRENT_USER\0";
    for (int round = 0; round < 200; ++round) {
        // Odd rounds start inside an open key so that the random lines reach the value parser;
        // even rounds have to cope without a header.
        std::string text = round % 2 ? "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n" : "";
        const int length = static_cast<int>(random() % 400);
        for (int i = 0; i < length; ++i)
            text += round % 3 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        // The random text itself cannot be compared, since damaged lines are dropped; only the
        // keys read from it have to stay stable.
        const auto keys = RegFileFormat::parse(text);
        // What was read must survive a write and a read unchanged.
        EXPECT_EQ(RegFileFormat::parse(RegFileFormat::write(keys)), keys);
    }
}

TEST(RegFileFormatTest, NamesWithLineBreaksCannotBeWritten)
{
    // Quotes and backslashes can be escaped in a name, but a line break would split the line.
    EXPECT_TRUE(RegFileFormat::isWritableName("a \"b\" \\c"));
    EXPECT_FALSE(RegFileFormat::isWritableName("a\nb"));
    EXPECT_TRUE(RegFileFormat::isValidKeyPath("Software\\lapsecam"));
    // An empty component, whether in the middle or at the start, makes the path invalid; the
    // reader drops such headers for the same reason.
    EXPECT_FALSE(RegFileFormat::isValidKeyPath("Software\\\\lapsecam"));
    EXPECT_FALSE(RegFileFormat::isValidKeyPath("\\Software"));
    EXPECT_THAT(RegFileFormat::parse(""), IsEmpty());
}

} // namespace
