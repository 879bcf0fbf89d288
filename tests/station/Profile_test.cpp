// SPDX-License-Identifier: GPL-2.0-or-later
// A profile's name is safe as a file name and as a systemd instance, or refused with the reason;
// its settings file, folder, state files and caption, and no profile as the program always was.
#include "station/Profile.h"

#include "platform/win/FileSystem.h"
#include "support/vcl/ScopedPlaces.h"

#include <QDir>

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;

// Tests which names Profile takes, and which paths and caption follow from a name or from none.
// The name table runs through NameProblem(), which gives no value for a valid name and otherwise a
// reason that must contain the row's text. Names are std::string because one row holds a zero
// byte. The last fixture sets a current profile and a temporary home, because
// MakeRecordingFolder() treats that profile's default folder differently from other paths.
struct NameCase
{
    std::string name;
    const char* problem; // nullptr: a valid name
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"';
    // Control bytes are written in hex, a tab as \x9. Without the cast, bytes from 0x80 up would
    // be negative where char is signed and would pass for control bytes.
    for (const char ch : c.name)
        if (static_cast<unsigned char>(ch) < 0x20)
            *os << "\\x" << std::hex << int(ch) << std::dec;
        else
            *os << ch;
    *os << '"';
}

class ProfileName : public testing::TestWithParam<NameCase>
{
};

TEST_P(ProfileName, IsTakenOrRefusedWithItsReason)
{
    const NameCase& c = GetParam();
    const std::optional<std::string> problem = Profile::NameProblem(c.name);
    if (c.problem == nullptr) {
        // What follows << is evaluated when the comparison fails, which is just when problem holds
        // a value to read.
        EXPECT_EQ(problem, std::nullopt) << *problem;
        return;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_THAT(*problem, HasSubstr(c.problem));
}

constexpr const char* OnlyThese = "may hold only letters A-Z and a-z, digits";

// Lengths 64 and 65 sit on either side of the limit. "../etc" breaks two rules and expects the one
// about characters, so that one is reported ahead of the leading dot. The zero byte needs its
// length given, and the split literal keeps the c of "che" out of the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    Names, ProfileName,
    testing::Values(
        NameCase{"garage", nullptr}, NameCase{"Front-Door", nullptr},
        NameCase{"cam_2.north", nullptr}, NameCase{"x", nullptr}, NameCase{"9", nullptr},
        NameCase{"_", nullptr}, NameCase{"a.", nullptr}, NameCase{std::string(64, 'a'), nullptr},
        NameCase{"", "needs a name"}, NameCase{".", "may not begin with '.'"},
        NameCase{"..", "may not begin with '.'"}, NameCase{".hidden", "may not begin with '.'"},
        NameCase{"-x", "may not begin with '.' or '-'"}, NameCase{"--start", "may not begin"},
        NameCase{"/", OnlyThese}, NameCase{"a/b", OnlyThese}, NameCase{"../etc", OnlyThese},
        NameCase{"a b", OnlyThese}, NameCase{"tab\t", OnlyThese},
        NameCase{"line\nbreak", OnlyThese}, NameCase{std::string("nul\0x", 5), OnlyThese},
        NameCase{"esc\x1b[31m", OnlyThese}, NameCase{"del\x7f", OnlyThese},
        NameCase{"k\xc3\xbc"
                 "che",
                 OnlyThese},
        NameCase{"a%b", OnlyThese}, NameCase{"a{b}", OnlyThese}, NameCase{"a:b", OnlyThese},
        NameCase{"a\\b", OnlyThese}, NameCase{"a*", OnlyThese}, NameCase{"$(id)", OnlyThese},
        NameCase{"a@b", OnlyThese}, NameCase{std::string(65, 'a'), "65 bytes long; at most 64"}));

class ProfilePlaces : public testing::Test
{
protected:
    testing_support::ScopedPlaces places;
    // Declared after places, so it is read once they are set up.
    const std::string home = QDir::homePath().toStdString();
};

TEST_F(ProfilePlaces, NoProfileIsThePlacesOfAlways)
{
    const Profile none;
    EXPECT_FALSE(none.Named());
    EXPECT_EQ(none.SettingsFile(), places.registryFile());
    EXPECT_EQ(none.DefaultFolder(), home + "/VIDEO/");
    EXPECT_EQ(none.StatusFile(), places.runtimeDirectory() + "lapsecam/status");
    EXPECT_EQ(none.RunLockFile(), places.runtimeDirectory() + "lapsecam/status.lock");
    EXPECT_EQ(none.Caption("Test Pattern"), "Test Pattern");
}

TEST_F(ProfilePlaces, AProfileHasFilesAndAFolderOfItsOwn)
{
    const Profile garage("garage");
    EXPECT_TRUE(garage.Named());
    EXPECT_EQ(garage.SettingsFile(), places.root() / "config/lapsecam/profiles/garage.reg");
    EXPECT_EQ(garage.DefaultFolder(), home + "/VIDEO/garage/");
    EXPECT_EQ(garage.StatusFile(), places.runtimeDirectory() + "lapsecam/garage.status");
    EXPECT_EQ(garage.RunLockFile(), places.runtimeDirectory() + "lapsecam/garage.lock");
    EXPECT_EQ(garage.Caption("Test Pattern"), "garage - Test Pattern");
    // The separator goes with the driver's name: without one, no " - " is left at the end.
    EXPECT_EQ(garage.Caption(""), "garage"); // no driver open
    EXPECT_EQ(Profile().Caption(""), "");
    // A profile named as the plain copy's files is still a file of its own.
    EXPECT_NE(Profile("status").StatusFile(), Profile().StatusFile());
    EXPECT_NE(Profile("user").SettingsFile(), Profile().SettingsFile());
}

class RecordingFolderMaking : public testing::Test
{
protected:
    RecordingFolderMaking()
    {
        // DefaultFolder() lies under the home, so HOME must point to the temporary folder before a
        // test asks for it. previousHome was read as the members were built, ahead of this body,
        // and still holds the old value.
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        Profile::SetCurrent(Profile("garage"));
    }
    ~RecordingFolderMaking() override
    {
        Profile::SetCurrent(Profile());
        qputenv("HOME", previousHome);
    }

    const QByteArray previousHome = qgetenv("HOME");
    testing_support::TempFolder home;
};

TEST_F(RecordingFolderMaking, TheProfilesOwnFolderIsMadeWithItsVideoFolder)
{
    const std::string folder = Profile::Current().DefaultFolder();
    // Ends the test if the folder is not under the temporary home, before anything is made
    // elsewhere.
    ASSERT_EQ(folder, home / "VIDEO/garage/");
    // VIDEO and garage are both missing here, so two levels have to be made.
    EXPECT_TRUE(MakeRecordingFolder(folder));
    EXPECT_TRUE(DirectoryExists(folder));
}

// A folder on a disk that is not mounted must not be made on the disk beneath it.
TEST_F(RecordingFolderMaking, AnyOtherFolderIsMadeOneLevelOnly)
{
    // usb is missing too, so camera would need a second level; the refusal must not leave usb
    // behind either.
    EXPECT_FALSE(MakeRecordingFolder(home / "usb/camera/"));
    EXPECT_FALSE(DirectoryExists(home / "usb/"));
    Profile::SetCurrent(Profile());
    // The path that is made while garage is the current profile is refused without it, as VIDEO is
    // missing in this test's new home.
    EXPECT_FALSE(MakeRecordingFolder(home / "VIDEO/garage/"));
    EXPECT_FALSE(DirectoryExists(home / "VIDEO/"));
}

} // namespace
