// SPDX-License-Identifier: GPL-2.0-or-later
// A settings file that is there but cannot be read whole is never written over: it is kept
// aside, byte for byte, before the next write, and the user is told once. Reads are bounded as
// they go and open only regular files, so nothing blocks or eats memory.
#include "platform/win/RegistryHive.h"

#include "platform/win/Registry.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/SimulatedClock.h"
#include "support/vcl/WithoutFileOverride.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::readFile;
using testing_support::ScopedPlaces;
using testing_support::SimulatedClock;
namespace fs = std::filesystem;

namespace {

// Builds a REG_SZ value with its terminating zero as part of the data, so "500" is stored as four
// bytes. textOf takes that zero off again.
win::RegValue text(const std::string& name, const std::string& data)
{
    std::vector<BYTE> bytes(data.begin(), data.end());
    bytes.push_back(0);
    return {name, REG_SZ, bytes};
}

std::string textOf(const std::optional<win::RegValue>& value)
{
    // Empty data has no terminating zero to drop, and end() - 1 would be out of range. The marker
    // text makes a missing value show up in a comparison instead of crashing the test.
    if (!value || value->data.empty())
        return "<missing>";
    return std::string(value->data.begin(), value->data.end() - 1);
}

// Gives each test its own registry folder, a fixed time and a list of the notices shown to the
// user. The names of kept files contain the time, so the tests can spell them out in advance.
class RegistryKeepAsideTest : public testing::Test
{
public:
    RegistryKeepAsideTest()
    {
        // The sink is shared by all hives and captures this object, so the destructor must put the
        // old one back before the object is gone. The members below are already built when this
        // body runs, so folder() can be used.
        m_previousSink = win::RegistryHive::setNoticeSink(
            [this](const std::string& message) { notices.push_back(message); });
        fs::create_directories(folder());
    }
    ~RegistryKeepAsideTest() override { win::RegistryHive::setNoticeSink(m_previousSink); }

    std::string file() const { return places.registryFile(); }
    std::string folder() const { return places.root() / "config/lapsecam"; }
    // The suffix is the time of the simulated clock below: 2026-12-23 10:00:01 becomes
    // 20261223-100001. Both have to be changed together.
    std::string aside() const { return file() + ".unreadable-20261223-100001"; }

    // The names in the registry's folder.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, and the tests compare the names in sequence.
        std::sort(names.begin(), names.end());
        return names;
    }

    ScopedPlaces places;
    SimulatedClock clock{"2026-12-23 10:00:01"};
    std::vector<std::string> notices;

private:
    std::function<void(const std::string&)> m_previousSink;
};

// As the program writes it: parents have sections of their own.
const std::string kStored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n"
                            "[HKEY_CURRENT_USER\\Software\\lapsecam]\n\"Marker\"=\"kept\"\n";

TEST_F(RegistryKeepAsideTest, WhatCannotBeReadIsKeptAsideByteForByteAndANewFileWritten)
{
    // make puts something unreadable at the settings path, expectKept checks it under its new
    // name, and problem is the exact reason that the hive must report.
    struct Case
    {
        const char* what;
        std::function<void(const RegistryKeepAsideTest&)> make;
        std::function<void(const RegistryKeepAsideTest&)> expectKept;
        const char* problem;
    };
    // Both helpers return lambdas that hold their own copy of the bytes, as they run long after
    // the helper's argument is gone.
    auto keptBytes = [](std::string bytes) {
        return [bytes](const RegistryKeepAsideTest& t) {
            // symlink_status does not follow links, so a link to a regular file would not pass
            // here.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.aside())));
            EXPECT_EQ(readFile(t.aside()), bytes);
        };
    };
    auto writeBytes = [](std::string bytes) {
        return [bytes](const RegistryKeepAsideTest& t) {
            std::ofstream(t.file(), std::ios::binary) << bytes;
        };
    };
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. The 24 bytes include the literal's own terminating zero.
    const std::string damaged("\x00\xff[HKEY_CURRENT_USER\\So", 24);
    const std::string notRegedit = "[Settings]\nDefaultDeviceNumber=1\n";
    const std::string damagedLine = kStored + "\"half=\"2\n";
    // The added blank lines are harmless in themselves, so only the size, above the limit of 4096
    // that the loop sets, can make this file a problem.
    const std::string large = kStored + std::string(5000, '\n');
    const Case cases[] = {
        {"damaged", writeBytes(damaged), keptBytes(damaged), "not a REGEDIT4 file"},
        {"not REGEDIT4", writeBytes(notRegedit), keptBytes(notRegedit), "not a REGEDIT4 file"},
        {"a line that cannot be read", writeBytes(damagedLine), keptBytes(damagedLine),
         "1 line could not be read"},
        {"larger than the read limit", writeBytes(large), keptBytes(large),
         "larger than 4096 bytes"},
        {"a FIFO",
         [](const RegistryKeepAsideTest& t) { ASSERT_EQ(::mkfifo(t.file().c_str(), 0600), 0); },
         [](const RegistryKeepAsideTest& t) {
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t.aside())));
         },
         "not a regular file"},
        {"a link to /dev/zero",
         [](const RegistryKeepAsideTest& t) { fs::create_symlink("/dev/zero", t.file()); },
         [](const RegistryKeepAsideTest& t) {
             // A link is kept as a link. Its target is read without opening it, since /dev/zero
             // has no end.
             EXPECT_TRUE(fs::is_symlink(t.aside()));
             EXPECT_EQ(fs::read_symlink(t.aside()), "/dev/zero");
         },
         "not a regular file"},
        {"a folder",
         [](const RegistryKeepAsideTest& t) {
             // A folder must move with its content, which the file inside shows.
             fs::create_directory(t.file());
             std::ofstream(t.file() + "/inside") << "mine";
         },
         [](const RegistryKeepAsideTest& t) { EXPECT_EQ(readFile(t.aside() + "/inside"), "mine"); },
         "not a regular file"},
        {"a link to itself",
         [](const RegistryKeepAsideTest& t) { fs::create_symlink("user.reg", t.file()); },
         [](const RegistryKeepAsideTest& t) { EXPECT_EQ(fs::read_symlink(t.aside()), "user.reg"); },
         "open: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder and no notices; the clock stands still, so a file
        // left from the last case would already hold the name expected for the next.
        fs::remove_all(folder());
        fs::create_directories(folder());
        notices.clear();
        c.make(*this);
        win::RegistryHive hive(file(), 4096);
        EXPECT_EQ(hive.problem(), c.problem);
        // A lookup is made first so that the next check covers reading as well as construction.
        // Moving the file aside has to wait for a write.
        EXPECT_FALSE(hive.keyExists("Software\\lapsecam\\Elsewhere"));
        // Reading changes nothing on disk.
        EXPECT_THAT(entries(), ElementsAre("user.reg"));

        // Two changes follow each other, yet only one file may be kept aside and one notice given:
        // after the first write the file on disk is sound.
        ASSERT_EQ(hive.createKey("Software\\lapsecam", nullptr), ERROR_SUCCESS);
        ASSERT_EQ(hive.setValue("Software\\lapsecam", text("EdCap_Text", "500")), ERROR_SUCCESS);
        EXPECT_THAT(entries(), ElementsAre("user.reg", "user.reg.unreadable-20261223-100001"));
        c.expectKept(*this);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
        // A second hive reads the file anew, so the value must be on disk and not just in the
        // first hive's memory.
        EXPECT_EQ(textOf(win::RegistryHive(file()).value("Software\\lapsecam", "EdCap_Text")),
                  "500");
        // An assertion, because the next check reads notices[0].
        ASSERT_THAT(notices, testing::SizeIs(1));
        EXPECT_THAT(notices[0], HasSubstr("The settings file " + file() + " could not be read (" +
                                          c.problem + "). It has been kept as " + aside()));
        // The successful write replaced the unreadable file, so the problem no longer applies.
        EXPECT_TRUE(hive.problem().empty());
    }
}

// The one bad line does not cost the user the rest: "Marker" is still read and written on. The bad
// line itself survives only in the file kept aside.
TEST_F(RegistryKeepAsideTest, WhatCouldBeReadOfADamagedFileGoesOnInTheNewOne)
{
    std::ofstream(file()) << kStored << "garbage\n";
    win::RegistryHive hive(file());
    EXPECT_EQ(textOf(hive.value("Software\\lapsecam", "Marker")), "kept");
    ASSERT_EQ(hive.setValue("Software\\lapsecam", text("EdCap_Text", "500")), ERROR_SUCCESS);
    EXPECT_EQ(readFile(aside()), kStored + "garbage\n");
    EXPECT_EQ(readFile(file()), kStored + "\"EdCap_Text\"=\"500\"\n");
}

TEST_F(RegistryKeepAsideTest, AFileOfAnotherOwnerIsKeptAsideUnread)
{
    std::ofstream(file()) << kStored;
    // Taking away every permission makes the file unreadable even to its owner. It can still be
    // renamed, as that needs write permission on the folder and not on the file.
    ASSERT_EQ(::chmod(file().c_str(), 0), 0);
    // Permissions bind root only without its overrides.
    const int result = testing_support::runWithoutFileOverride([this] {
        // Each step returns a number of its own, so the result tells which one failed: 3, for
        // instance, means that there was not exactly one notice.
        win::RegistryHive hive(file());
        if (hive.problem() != "open: Permission denied")
            return 1;
        if (hive.setValue("", text("EdCap_Text", "500")) != ERROR_SUCCESS)
            return 2;
        return notices.size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    ::chmod(aside().c_str(), 0600);
    // The file kept its mode of 0 when it was renamed, so it had to be made readable again before
    // this check.
    EXPECT_EQ(readFile(aside()), kStored);
    EXPECT_THAT(readFile(file()), HasSubstr("\"EdCap_Text\"=\"500\""));
}

TEST_F(RegistryKeepAsideTest, AKeptAsideNameIsNeverTakenTwice)
{
    // The simulated time gives this very name to the next file kept aside. The hive must notice
    // that it is taken and add "-2" instead of replacing the earlier file.
    std::ofstream(aside()) << "an earlier one";
    std::ofstream(file()) << "not REGEDIT4";
    win::RegistryHive hive(file());
    ASSERT_EQ(hive.setValue("", text("A", "1")), ERROR_SUCCESS);
    EXPECT_EQ(readFile(aside()), "an earlier one");
    EXPECT_EQ(readFile(aside() + "-2"), "not REGEDIT4");
}

TEST_F(RegistryKeepAsideTest, WhenTheFolderCannotBeWrittenNothingIsWrittenOver)
{
    std::ofstream(file()) << "not REGEDIT4";
    // Without write permission on the folder the file can be neither renamed nor replaced. The
    // write must then fail rather than change the one copy in place, and the mode is restored
    // afterwards.
    ASSERT_EQ(::chmod(folder().c_str(), 0500), 0);
    const int result = testing_support::runWithoutFileOverride([this] {
        win::RegistryHive hive(file());
        return hive.setValue("", text("A", "1")) == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    ::chmod(folder().c_str(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(file()), "not REGEDIT4");
    EXPECT_THAT(entries(), ElementsAre("user.reg"));
}

TEST_F(RegistryKeepAsideTest, ALargeValidFileIsReadWholeAndKeptWhole)
{
    // 50 MB of settings: 200000 keys of 250 bytes, a marker at the end.
    std::string big = "REGEDIT4\n";
    const std::string filler(200, 'x');
    for (int i = 0; i < 200000; ++i)
        big += "\n[HKEY_CURRENT_USER\\Software\\Big\\K" + std::to_string(i) + "]\n\"v\"=\"" +
               filler + "\"\n";
    big += "\n[HKEY_CURRENT_USER\\Software\\Marker]\n\"here\"=\"yes\"\n";
    // Guards the premise of the test: the loop makes about 49.7 million bytes, above the 47185920
    // demanded here.
    ASSERT_GT(big.size(), 45u * 1024 * 1024);
    std::ofstream(file()) << big;
    // No limit is passed, so this checks that the default one lets a file of this size through.
    win::RegistryHive hive(file());
    EXPECT_EQ(hive.problem(), "");
    EXPECT_EQ(textOf(hive.value("Software\\Marker", "here")), "yes");
    ASSERT_EQ(hive.setValue("Software\\Marker", text("new", "1")), ERROR_SUCCESS);
    // Comparing exact sizes shows a loss anywhere in the file without searching for each of the
    // 200000 keys.
    const std::string after = readFile(file());
    // What the write adds: the new value, and sections for the two parents.
    EXPECT_EQ(after.size(), big.size() + std::string("\"new\"=\"1\"\n").size() +
                                std::string("\n[HKEY_CURRENT_USER\\Software]\n").size() +
                                std::string("\n[HKEY_CURRENT_USER\\Software\\Big]\n").size());
    EXPECT_THAT(after, HasSubstr("[HKEY_CURRENT_USER\\Software\\Big\\K199999]"));
    EXPECT_THAT(notices, IsEmpty());
}

TEST_F(RegistryKeepAsideTest, ASaveKeepsOtherRootsAndDeletionEntriesAsTheyStood)
{
    // Mixes both line endings, a hex value wrapped over two lines and a deletion entry.
    // Normalising any of them would change the text, so the comparison below proves that it is
    // copied as it stands.
    const std::string foreign = "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                                "\"theirs\"=\"1\"\r\n"
                                "\"wrapped\"=hex:01,02,\\\n  03\n"
                                "\n"
                                "[-HKEY_CURRENT_USER\\Software\\Gone]\n";
    std::ofstream(file()) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\lapsecam]\n"
                             "\"Marker\"=\"kept\"\n\n"
                          << foreign << "[HKEY_CURRENT_USER\\Software\\Later]\n\"also\"=\"kept\"\n";
    win::RegistryHive hive(file());
    EXPECT_EQ(hive.problem(), "");
    ASSERT_EQ(hive.setValue("Software\\lapsecam", text("EdCap_Text", "500")), ERROR_SUCCESS);
    // The hive's own sections come first and the foreign text follows as one block, so "Later"
    // moves ahead of it. The missing parent "Software" gets a section, and the new value goes to
    // the end of its key.
    EXPECT_EQ(readFile(file()), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n"
                                "[HKEY_CURRENT_USER\\Software\\lapsecam]\n"
                                "\"Marker\"=\"kept\"\n\"EdCap_Text\"=\"500\"\n\n"
                                "[HKEY_CURRENT_USER\\Software\\Later]\n\"also\"=\"kept\"\n\n" +
                                    foreign);
    EXPECT_THAT(entries(), ElementsAre("user.reg"));
}

TEST_F(RegistryKeepAsideTest, ALinkIsWrittenThroughToItsTargetAndStaysALink)
{
    places.root().write("dotfiles/user.reg", kStored);
    // A relative target counts from the folder of the link: from config/lapsecam two levels up is
    // the root, then dotfiles. A hive that resolved it from the working directory would miss the
    // file.
    fs::create_symlink("../../dotfiles/user.reg", file());
    win::RegistryHive hive(file());
    ASSERT_EQ(hive.setValue("Software\\lapsecam", text("EdCap_Text", "500")), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(fs::read_symlink(file()), "../../dotfiles/user.reg");
    EXPECT_EQ(places.root().read("dotfiles/user.reg"), kStored + "\"EdCap_Text\"=\"500\"\n");
    // No other name may remain beside the link, neither a temporary file nor one kept aside.
    EXPECT_THAT(entries(), ElementsAre("user.reg"));

    // A link to a file that is not there yet makes that file.
    fs::remove(file());
    // Removing the old link left its target alone. This link has an absolute path and points to
    // nothing yet, which must count as a new file and not as an unreadable one.
    fs::create_symlink(places.root() / "dotfiles/new.reg", file());
    win::RegistryHive fresh(file());
    ASSERT_EQ(fresh.setValue("", text("A", "1")), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_THAT(places.root().read("dotfiles/new.reg"), HasSubstr("\"A\"=\"1\""));
    EXPECT_THAT(notices, IsEmpty());
}

TEST_F(RegistryKeepAsideTest, ABatchIsOneRewriteAndKeepsWhatAnotherProgramWroteMeanwhile)
{
    win::RegistryHive hive(file());
    ASSERT_EQ(hive.createKey("Software\\lapsecam", nullptr), ERROR_SUCCESS);
    // createKey has already written the file, so the test counts from here and not from zero.
    const std::size_t before = hive.rewrites();
    {
        win::RegistryHive::Batch batch(hive);
        for (int i = 0; i < 13; ++i)
            ASSERT_EQ(hive.setValue("Software\\lapsecam", text("V" + std::to_string(i), "x")),
                      ERROR_SUCCESS);
        EXPECT_EQ(textOf(hive.value("Software\\lapsecam", "V12")), "x"); // seen at once
        EXPECT_EQ(hive.rewrites(), before);
        // A fresh hive on the same path sees only the disk, where nothing of the batch may show
        // before the commit.
        EXPECT_EQ(textOf(win::RegistryHive(file()).value("Software\\lapsecam", "V0")), "<missing>");
        // Another program writes in the middle of the batch.
        win::RegistryHive other(file());
        // Changes the file while the batch has thirteen values waiting. The commit must add them
        // to this newer content; writing out the older state would lose "Theirs".
        ASSERT_EQ(other.setValue("Software\\lapsecam", text("Theirs", "y")), ERROR_SUCCESS);
        // The first hive picks up the foreign change even with its own changes pending.
        EXPECT_EQ(textOf(hive.value("Software\\lapsecam", "Theirs")), "y");
        EXPECT_EQ(batch.firstValueName(), "V0");
        EXPECT_TRUE(batch.commit());
    }
    // Thirteen values cost one rewrite, and the other hive's write is not counted here.
    EXPECT_EQ(hive.rewrites(), before + 1);
    win::RegistryHive reader(file());
    EXPECT_EQ(textOf(reader.value("Software\\lapsecam", "V12")), "x");
    EXPECT_EQ(textOf(reader.value("Software\\lapsecam", "Theirs")), "y");
}

// A failed commit must undo the change in memory as well, or the program would go on with a
// setting that the file does not hold.
TEST_F(RegistryKeepAsideTest, ABatchThatCannotBeWrittenLeavesFileAndMemoryAsTheyWere)
{
    win::RegistryHive hive(file());
    ASSERT_EQ(hive.setValue("", text("A", "1")), ERROR_SUCCESS);
    const std::string before = readFile(file());
    ASSERT_EQ(::chmod(folder().c_str(), 0500), 0);
    const int result = testing_support::runWithoutFileOverride([&] {
        win::RegistryHive::Batch batch(hive);
        // Setting the value succeeds although the folder is closed, because inside a batch nothing
        // is written yet; the error comes from commit().
        if (hive.setValue("", text("A", "2")) != ERROR_SUCCESS)
            return 1;
        // The text has to begin with the failed call and the file's path, which is why find must
        // give 0. mkostemp in it shows that the new content goes to a temporary file first.
        const win::Result committed = batch.commit();
        if (committed || committed.errorNumber() != EACCES ||
            committed.error().find("mkostemp " + file()) != 0)
            return 2;
        // The value is back to "1", the state before the batch, and not the "2" that was accepted
        // a moment ago.
        return textOf(hive.value("", "A")) == "1" ? 0 : 3;
    });
    ::chmod(folder().c_str(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(file()), before);
}

} // namespace
