// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TRegistry.h"

#include "platform/vcl/Exception.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/WithoutFileOverride.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

using testing::HasSubstr;
using testing::Not;
using testing_support::readFile;
using testing_support::ScopedPlaces;
using vcl::TRegDataType;

namespace {

// The error text that body raises as ERegistryException, "" when it raises none.
template <typename Body> std::string registryError(Body body)
{
    // Other exception types are not caught and fail the test that called this, so a returned text
    // always comes from an ERegistryException.
    try {
        body();
    } catch (const vcl::ERegistryException& e) {
        return e.Message();
    }
    return "";
}

// GoogleTest builds a new fixture for each test, so places is set up before the body runs and torn
// down after the body's registry objects are gone.
class TRegistryTest : public testing::Test
{
protected:
    ScopedPlaces places;
};

TEST_F(TRegistryTest, PathsWithoutLeadingBackslashAreRelativeToTheCurrentKey)
{
    vcl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\lapsecam", true));
    // Without a leading backslash the path is appended to the key opened just before, giving
    // Software\lapsecam\SOFTWARE\Tavrel\Vistrona and not a second branch under the root.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Tavrel\\Vistrona", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\lapsecam\\SOFTWARE\\Tavrel\\Vistrona");
    reg.WriteString("FormVersion", "0");

    // The file is read while reg is still open, so a write has to reach the file at once and not
    // only when the key is closed.
    const std::string file = readFile(places.registryFile());
    EXPECT_THAT(file,
                HasSubstr("[HKEY_CURRENT_USER\\Software\\lapsecam\\SOFTWARE\\Tavrel\\Vistrona]\n"
                          "\"FormVersion\"=\"0\"\n"));
    EXPECT_THAT(file, Not(HasSubstr("[HKEY_CURRENT_USER\\SOFTWARE\\Tavrel")));

    // A leading backslash starts again at the root, and the current path is reported without it.
    // The last check fails to find \SOFTWARE\Tavrel because that key exists only below lapsecam.
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");
    EXPECT_TRUE(reg.KeyExists("lapsecam\\SOFTWARE"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\lapsecam"));
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Tavrel"));
}

TEST_F(TRegistryTest, OpeningAMissingKeyWithoutCreatingFails)
{
    vcl::TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\missing", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\missing"));
    // A failed open on a new object leaves it without a current key, and asking for a value then
    // answers false instead of raising.
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_FALSE(reg.ValueExists("x"));
}

TEST_F(TRegistryTest, NamesAndTextsWithBlanksQuotesAndBackslashesRoundTrip)
{
    // Blanks at the ends, quotes and backslashes would be lost or misread if the file format
    // didn't escape names and texts. The empty name stands for the key's default value.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"EdFolder_Text", "C:\\VIDEO\\"},
        {" blank name ", "  text with blanks  "},
        {"say \"cheese\"", "\"quoted\""},
        {"back\\slash", "\\\\server\\share\\"},
        {"", "default value"},
        {"MaxFiles_Value", "120"}};
    {
        // The inner block destroys this object before the second one opens the key, so the values
        // are read back by an object that never wrote them.
        vcl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\lapsecam \"x\"\\Key [1]", true));
        for (const auto& [name, text] : values)
            reg.WriteString(name, text);
    }
    vcl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\lapsecam \"x\"\\Key [1]"));
    for (const auto& [name, text] : values) {
        EXPECT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_EQ(reg.GetDataType(name), TRegDataType::rdString) << name;
        EXPECT_EQ(reg.ReadString(name), text) << name;
    }
    // Values stay in the order they were first written.
    const std::string file = readFile(places.registryFile());
    EXPECT_LT(file.find("EdFolder_Text"), file.find(" blank name "));
    // Backslashes are doubled in the file, so the search is for the escaped form of the name, with
    // two backslashes.
    EXPECT_LT(file.find("back\\\\slash"), file.find("MaxFiles_Value"));
}

TEST_F(TRegistryTest, ReadingAValueOfAnotherTypeAsStringRaises)
{
    vcl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\lapsecam", true));
    reg.WriteInteger("FormVersion", -1);
    reg.WriteBinaryData("Blob", {1, 2, 3});
    reg.WriteExpandString("Expand", "$HOME/VIDEO/");
    EXPECT_EQ(reg.GetDataType("FormVersion"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetDataType("Blob"), TRegDataType::rdBinary);
    EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);
    EXPECT_EQ(registryError([&] { reg.ReadString("FormVersion"); }),
              "Invalid data type for 'FormVersion'");
    EXPECT_EQ(registryError([&] { reg.ReadString("Blob"); }), "Invalid data type for 'Blob'");
    // The text comes back as it was written, with $HOME not replaced.
    EXPECT_EQ(reg.ReadString("Expand"), "$HOME/VIDEO/");
    // A missing value reads as an empty string, but reading a missing integer raises, as the check
    // further down shows. Callers that need to tell missing from empty have to ask ValueExists
    // first.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadInteger("FormVersion"), -1);
    EXPECT_EQ(registryError([&] { reg.ReadInteger("Expand"); }), "Invalid data type for 'Expand'");
    EXPECT_EQ(registryError([&] { reg.ReadInteger("Missing"); }),
              "Failed to get data for 'Missing'");
    EXPECT_EQ(reg.ReadBinaryData("Blob"), (std::vector<BYTE>{1, 2, 3}));
}

TEST_F(TRegistryTest, AValueWrittenInAnotherTypeOutsideIsReadAsThatType)
{
    // The file has to be in place before the key is opened. The stored type decides how a value
    // may be read: the dword is refused as a string, while "500" in quotes is text although it
    // looks like a number.
    places.root().write("config/lapsecam/user.reg", "REGEDIT4\n\n"
                                                    "[HKEY_CURRENT_USER\\Software\\lapsecam]\n"
                                                    "\"NormPos\"=dword:00000010\n"
                                                    "\"EdCap_Text\"=\"500\"\n");
    vcl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\lapsecam"));
    EXPECT_EQ(registryError([&] { reg.ReadString("NormPos"); }), "Invalid data type for 'NormPos'");
    EXPECT_EQ(reg.ReadString("EdCap_Text"), "500");
}

TEST_F(TRegistryTest, WritingThroughAReadOnlyKeyRaises)
{
    vcl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\lapsecam", true));
    // The read-only open replaces the earlier writable one as the current key, so the write is
    // refused although the same object could write to this key a moment ago.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\lapsecam"));
    EXPECT_EQ(registryError([&] { reg.WriteString("EdCap_Text", "500"); }),
              "Failed to set data for 'EdCap_Text'");
}

TEST_F(TRegistryTest, AFileThatCannotBeWrittenMakesWritesAndCreatesRaise)
{
    {
        vcl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\lapsecam", true));
        reg.WriteString("EdCap_Text", "500");
    }
    const std::string before = readFile(places.registryFile());
    const std::string folder = places.root().path() + "/config/lapsecam";
    // Without write permission on the folder no file in it can be created, replaced or deleted,
    // though it can still be read. The mode is put back before the results are checked, so that
    // the folder can be emptied afterwards.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    // The body reports by number instead of with EXPECT: 1 to 5 name the step that went wrong and
    // 0 means that all held.
    const int result = testing_support::runWithoutFileOverride([] {
        vcl::TRegistry reg;
        if (!reg.OpenKey("Software\\lapsecam", true)) // exists: nothing to write
            return 1;
        if (registryError([&] { reg.WriteString("EdCap_Text", "1000"); }) !=
            "Failed to set data for 'EdCap_Text'")
            return 2;
        // CreateKey raises when the key can't be stored, whereas OpenKey with creation allowed
        // reports the same trouble by returning false.
        if (registryError([&] { reg.CreateKey("SOFTWARE\\Tavrel"); }) !=
            "Failed to create key SOFTWARE\\Tavrel")
            return 3;
        if (reg.OpenKey("New", true))
            return 4;
        // The refused write of 1000 must not linger in memory either: the old 500 is still what a
        // read returns.
        return reg.ReadString("EdCap_Text") == "500" ? 0 : 5;
    });
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(places.registryFile()), before);
}

TEST_F(TRegistryTest, DeleteValueRemovesOnlyThatValue)
{
    vcl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\lapsecam", true));
    reg.WriteString("a", "1");
    reg.WriteString("b", "2");
    // Value names are matched without regard to case, so "A" removes "a". The second call finds
    // nothing and returns false.
    EXPECT_TRUE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_EQ(reg.ReadString("b"), "2");
}

} // namespace
