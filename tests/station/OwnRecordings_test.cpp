// SPDX-License-Identifier: GPL-2.0-or-later
// What counts as one of the program's own recordings: the only files that anything deletes.
#include "station/OwnRecordings.h"

#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::TempFolder;
namespace fs = std::filesystem;

namespace {

// Tests three functions that decide which files count as the program's own recordings: one judges
// a bare name, one judges a path against a recording folder, and one cuts the folder out of a
// path. The name cases need no disk, while the path cases build real entries in a temporary
// folder, because the verdict there also depends on what kind of entry the path names and on which
// directory holds it.
TEST(OwnRecordingsTest, NamesOfTheFormStartBuilds)
{
    struct Case
    {
        const char* name;
        bool own;
    };
    const Case cases[] = {
        {"20240305_07.AVI", true},
        {"00000000_00.AVI", true},
        {"99999999_99.AVI", true},
        {"20240305_07.avi", false}, // lower case: not a name Start builds
        {"20240305_07.Avi", false},
        {"202403051_07.AVI", false}, // nine digits
        {"2024030_07.AVI", false},   // seven
        {"20240305_7.AVI", false},
        {"20240305_071.AVI", false},
        {"20240305-07.AVI", false},
        {"20240305_07.AVI ", false},
        {" 20240305_07.AVI", false},
        {"20240305_07.AVI.part", false},
        {"20240305_07AVI", false},
        {"2024O305_07.AVI", false},  // a letter O
        {"２0240305_07.AVI", false}, // a full-width digit
        {"holiday.AVI", false},
        {"Video.avi", false},
        {"", false},
        {".AVI", false},
    };
    for (const Case& c : cases) {
        // The comparison prints just two booleans on failure, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOwnRecordingName(c.name), c.own);
    }
}

// Each test gets a fresh temporary root, with the recording folder at video/ below it; entries
// placed beside that folder stand for files elsewhere.
class OwnRecordingTest : public ::testing::Test
{
protected:
    TempFolder root;
    std::string folder() const { return root / "video/"; }
    std::string at(const std::string& name) const { return root / ("video/" + name); }
};

TEST_F(OwnRecordingTest, OnlyRegularFilesDirectlyInTheFolder)
{
    root.write("video/20240305_07.AVI", "RIFF");
    root.write("video/20240305_08.avi", "RIFF");
    root.write("video/holiday.mp4", "mine");
    // The name is valid and the file regular, so the folder alone can make the verdict false.
    root.write("elsewhere/20240305_09.AVI", "RIFF");
    root.write("video/sub/20240305_10.AVI", "RIFF");
    root.mkdir("video/20240305_11.AVI"); // a folder with our name
    // The target is a regular file with a valid name, so a check that followed the link would
    // wrongly accept it.
    fs::create_symlink(root / "elsewhere/20240305_09.AVI", at("20240305_12.AVI"));
    fs::create_symlink(root / "missing", at("20240305_13.AVI")); // dangling
    // Asserted because a failed mkfifo would leave no entry, and the expected false would then
    // come from a missing file instead of a pipe.
    ASSERT_EQ(::mkfifo(at("20240305_14.AVI").c_str(), 0600), 0);
    ASSERT_EQ(::link(at("20240305_07.AVI").c_str(), at("20240305_15.AVI").c_str()), 0);

    struct Case
    {
        std::string path;
        bool own;
    };
    const Case cases[] = {
        {at("20240305_07.AVI"), true},
        {at("20240305_15.AVI"), true}, // a second name of a regular file is still a file here
        {at("20240305_08.avi"), false},
        {at("holiday.mp4"), false},
        {root / "elsewhere/20240305_09.AVI", false}, // another folder
        {at("sub/20240305_10.AVI"), false},          // a subfolder
        {at("20240305_11.AVI"), false},
        {at("20240305_12.AVI"), false}, // a link to a file of our form
        {at("20240305_13.AVI"), false},
        {at("20240305_14.AVI"), false},
        {at("20240305_16.AVI"), false}, // not there
        {"20240305_07.AVI", false},     // no folder at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsOwnRecording(folder(), c.path), c.own);
    }
}

TEST_F(OwnRecordingTest, TheFolderIsFoundByNameOrByIdentity)
{
    root.write("video/20240305_07.AVI", "RIFF");
    // A second name for the same directory: comparing the text of the paths cannot match it, only
    // the directory's identity can.
    fs::create_directory_symlink(root / "video", root / "linked");
    const std::string path = at("20240305_07.AVI");
    for (const std::string& spelling :
         {folder(), root / "video", root / "video//", root.path() + "//video/", root / "linked/"}) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(IsOwnRecording(spelling, path));
    }
    EXPECT_TRUE(IsOwnRecording(folder(), root.path() + "//video//20240305_07.AVI"));
    // This folder is never created, so neither its name nor its identity can match.
    EXPECT_FALSE(IsOwnRecording(root / "other/", path));
    EXPECT_FALSE(IsOwnRecording("", path));
}

} // namespace
