// SPDX-License-Identifier: GPL-2.0-or-later
// The retention of hourly files: the first-Start check and the rotation inside Start.
#include "support/station/StationTest.h"

#include "platform/avicap/avi/DiskSync.h"
#include "platform/vcl/Application.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/SyncRecorder.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::StationTest;
namespace fs = std::filesystem;

namespace {

const char* const kQuestion =
    "Files are exist in the target directory. Would you like to delete them?";

class RetentionTest : public StationTest
{
protected:
    // The form at 10:30 on 5 March 2024, keeping 24 files; the driver leaves a file behind for
    // every recording it opens, as the capture service does.
    TMainForm& create(const std::string& local = "2024-03-05 10:30:00")
    {
        TMainForm& f = createForm(local);
        f.MaxFiles->SetValue(24);
        f.EdCap->SetText("60000");
        driver().onMessage = [this](const avicap::ScriptedDriver::Message& m) {
            if (m.message == WM_CAP_FILE_SET_CAPTURE_FILEA)
                m_captureFile = m.text;
            if (m.message == WM_CAP_SINGLE_FRAME_OPEN && !fs::exists(m_captureFile))
                std::ofstream(m_captureFile) << "RIFF";
        };
        return f;
    }

    std::string file(const std::string& name) { return video() + name; }
    // The name of the i-th hour from 1 March 2024 00:00 on, as Start builds it.
    static std::string hourOf(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "202403%02d_%02d.AVI", 1 + i / 24, i % 24);
        return name;
    }
    void put(const std::string& name) { places.root().write("video/" + name, "old"); }
    // What the disk holds once the I/O worker, where the rotation deletes, is done.
    bool exists(const std::string& name)
    {
        win::IoWorker::instance().drain();
        return fs::exists(video() + name);
    }

    std::vector<std::string> recorded()
    {
        std::vector<std::string> entries;
        for (int i = 0; i < form().RecordedFiles().Count(); ++i)
            entries.push_back(form().RecordedFiles()[i]);
        return entries;
    }

    // The files in the folder, sorted by name.
    std::vector<std::string> folder()
    {
        win::IoWorker::instance().drain();
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(video()))
            if (!entry.is_directory())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> questions() const { return dialogs.textsTitled("Warning"); }
    std::vector<std::string> errorDialogs() const { return dialogs.textsTitled("Error"); }

    bool recording() { return !form().BtStart->Enabled() && form().Timer1->Enabled(); }

    // Runs the clock on through n roll-overs, each at the next hh:01:01.
    void rollOvers(int n)
    {
        for (int i = 0; i < n; ++i) {
            const std::time_t now = std::chrono::system_clock::to_time_t(win::Clock::now());
            std::tm tm{};
            localtime_r(&now, &tm);
            const int intoHour = tm.tm_min * 60 + tm.tm_sec;
            advance(std::chrono::seconds(intoHour < 61 ? 61 - intoHour : 3600 - intoHour + 61));
        }
    }

    static void makeReadOnly(const std::string& path)
    {
        fs::permissions(path,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }

private:
    std::string m_captureFile;
};

TEST_F(RetentionTest, AnEmptyOrNewFolderAsksNothing)
{
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        TMainForm& f = create();
        if (!existing)
            f.EdFolder->SetText(places.root() / "new/");
        click(f.BtStart);
        EXPECT_THAT(dialogs.shown(), IsEmpty());
        EXPECT_EQ(f.RecordedFiles().Count(), 1);
        EXPECT_FALSE(f.FirstStart());
        EXPECT_TRUE(recording());
        destroyForm();
    }
}

TEST_F(RetentionTest, YesDeletesOurRecordingsAndLeavesSubfoldersAlone)
{
    put("20240301_01.AVI");
    put("20240301_02.AVI");
    places.root().write("video/sub/20240301_03.AVI", "keep");
    TMainForm& f = create();
    dialogs.answer(vcl::mrYes);
    click(f.BtStart);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const vcl::ModalRequest& question = dialogs.shown()[0];
    EXPECT_EQ(question.title, "Warning");
    EXPECT_EQ(question.text, kQuestion);
    EXPECT_EQ(question.icon, vcl::TMsgDlgType::mtWarning);
    EXPECT_EQ(question.buttons, vcl::mbYes | vcl::mbNo);
    EXPECT_EQ(question.defaultResult, vcl::mrYes);
    EXPECT_EQ(question.escapeResult, vcl::mrNo);
    EXPECT_THAT(folder(), ElementsAre("20240305_10.AVI"));
    EXPECT_TRUE(fs::exists(video() + "sub/20240301_03.AVI"));
    EXPECT_THAT(recorded(), ElementsAre(file("20240305_10.AVI")));
    EXPECT_TRUE(recording());
}

// Everything in the folder that is not one of our hourly recordings: the user's, whatever the
// answer.
struct ForeignEntries
{
    explicit ForeignEntries(const testing_support::TempFolder& root) : m_root(root)
    {
        for (const char* name : {"holiday.mp4", "20240301_05.avi", "202403011_06.AVI",
                                 "20240301_6.AVI", ".hidden", "Video.avi"})
            root.write(std::string("video/") + name, name);
        root.write("video/sub/20240301_03.AVI", "in a subfolder");
        root.mkdir("video/20240301_08.AVI");
        root.write("elsewhere/20240301_09.AVI", "linked");
        fs::create_symlink(root / "elsewhere/20240301_09.AVI", root / "video/20240301_07.AVI");
    }

    void expectUntouched() const
    {
        for (const char* name : {"holiday.mp4", "20240301_05.avi", "202403011_06.AVI",
                                 "20240301_6.AVI", ".hidden", "Video.avi"})
            EXPECT_EQ(m_root.read(std::string("video/") + name), name) << name;
        EXPECT_EQ(m_root.read("video/sub/20240301_03.AVI"), "in a subfolder");
        EXPECT_TRUE(fs::is_directory(m_root / "video/20240301_08.AVI"));
        EXPECT_TRUE(fs::is_symlink(m_root / "video/20240301_07.AVI"));
        EXPECT_EQ(m_root.read("elsewhere/20240301_09.AVI"), "linked");
    }

    // The names directly in the folder that are not directories.
    static std::vector<std::string> names()
    {
        return {".hidden",          "20240301_05.avi", "20240301_07.AVI", "20240301_6.AVI",
                "202403011_06.AVI", "Video.avi",       "holiday.mp4"};
    }

private:
    const testing_support::TempFolder& m_root;
};

TEST_F(RetentionTest, TheQuestionYesAndNoConcernOnlyOurRecordings)
{
    struct Case
    {
        const char* what;
        bool ours;  // two hourly recordings of ours beside the foreign entries
        int answer; // what the question is answered, when it is asked
    };
    for (const Case& c :
         {Case{"foreign only: no question", false, vcl::mrYes}, Case{"Yes", true, vcl::mrYes},
          Case{"No", true, vcl::mrNo}, Case{"Escape", true, vcl::mrCancel}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(video());
        fs::create_directory(video());
        fs::remove_all(places.root() / "elsewhere");
        dialogs.clear();
        const ForeignEntries foreign(places.root());
        if (c.ours) {
            put("20240301_02.AVI");
            put("20240301_01.AVI");
        }
        TMainForm& f = create();
        if (c.ours)
            dialogs.answer(c.answer);
        click(f.BtStart);
        EXPECT_TRUE(recording());
        foreign.expectUntouched();
        std::vector<std::string> names = ForeignEntries::names();
        names.push_back("20240305_10.AVI");
        if (!c.ours) {
            EXPECT_THAT(dialogs.shown(), IsEmpty());
            EXPECT_THAT(recorded(), ElementsAre(file("20240305_10.AVI")));
        } else if (c.answer == vcl::mrYes) {
            EXPECT_THAT(questions(), ElementsAre(kQuestion));
            EXPECT_THAT(recorded(), ElementsAre(file("20240305_10.AVI")));
        } else {
            EXPECT_THAT(questions(), ElementsAre(kQuestion));
            EXPECT_THAT(recorded(), ElementsAre(file("20240301_01.AVI"), file("20240301_02.AVI"),
                                                file("20240305_10.AVI")));
            names.push_back("20240301_01.AVI");
            names.push_back("20240301_02.AVI");
            // The rotation takes ours, the older first, and nothing else.
            rollOvers(22);
            EXPECT_FALSE(exists("20240301_01.AVI"));
            EXPECT_TRUE(exists("20240301_02.AVI"));
            rollOvers(1);
            EXPECT_FALSE(exists("20240301_02.AVI"));
            rollOvers(2);
            foreign.expectUntouched();
            EXPECT_EQ(folder().size(), ForeignEntries::names().size() + 24);
            destroyForm();
            continue;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder(), names);
        destroyForm();
    }
}

TEST_F(RetentionTest, TwentyFiveStartsWithinOneHourKeepTheHourBeingRecorded)
{
    TMainForm& f = create();
    for (int i = 0; i < 25; ++i) {
        click(f.BtStart);
        advance(1min);
        click(f.BtStop);
    }
    // 25 entries of one name: each Start past the 24th drops an earlier one and keeps the file.
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_TRUE(exists("20240305_10.AVI"));
    click(f.BtStart);
    EXPECT_TRUE(exists("20240305_10.AVI"));
    rollOvers(23); // the hour's file leaves the rotation only when its last entry does
    EXPECT_TRUE(exists("20240305_10.AVI"));
    rollOvers(1);
    EXPECT_FALSE(exists("20240305_10.AVI"));
    EXPECT_EQ(folder().size(), 24u);
    EXPECT_TRUE(recording());
}

TEST_F(RetentionTest, TwentyFiveStartsWithinOneHourKeepEveryFrame)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 10:30:00");
    f.MaxFiles->SetValue(24);
    for (int i = 0; i < 26; ++i) {
        click(f.BtStart);
        advance(1000ms); // two frames at the form's 500 ms
        click(f.BtStop);
    }
    EXPECT_EQ(readableFrames(video() + "20240305_10.AVI"), 52);
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

// Every sync of a file, and whether the rotation's oldest file was still there at that moment.
struct SyncOrder
{
    static inline std::string oldest;
    static inline std::vector<std::pair<ino_t, bool>> seen;
    static int sync(int fd, avicap::SyncKind kind)
    {
        struct stat info
        {
        };
        (void)::fstat(fd, &info);
        if (kind == avicap::SyncKind::Data)
            seen.emplace_back(info.st_ino, fs::exists(oldest));
        return kind == avicap::SyncKind::Data ? ::fdatasync(fd) : ::fsync(fd);
    }
};

// The oldest file goes only after the file Stop has just completed is on the disk: a power cut
// never leaves the one deleted and the other not there. The worker is held as a slow disk would
// hold it, so a deletion that did not wait for the sync would be seen.
TEST_F(RetentionTest, TheOldestFileGoesOnlyAfterTheCompletedFileIsSynced)
{
    for (int i = 0; i < 23; ++i)
        put(hourOf(i));
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 10:30:00");
    f.MaxFiles->SetValue(24);
    f.EdCap->SetText("60000");
    dialogs.answer(vcl::mrNo);
    click(f.BtStart);
    const std::string completed = file("20240305_10.AVI");
    ASSERT_TRUE(exists("20240305_10.AVI"));
    SyncOrder::oldest = file(hourOf(0));
    SyncOrder::seen.clear();
    avicap::setSyncFunctionForTests(&SyncOrder::sync);
    {
        testing_support::WorkerGate gate;
        win::Clock::advance(31min + 1s); // the roll-over at 11:01:01
        EXPECT_EQ(f.EdFile->Text(), file("20240305_11.AVI"));
        EXPECT_TRUE(fs::exists(SyncOrder::oldest)); // not while the sync waits
    }
    EXPECT_FALSE(exists(hourOf(0)));
    avicap::setSyncFunctionForTests(nullptr);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(completed.c_str(), &info), 0);
    int syncsOfCompleted = 0;
    for (const auto& [inode, oldestThere] : SyncOrder::seen)
        if (inode == info.st_ino) {
            ++syncsOfCompleted;
            EXPECT_TRUE(oldestThere);
        }
    EXPECT_GE(syncsOfCompleted, 1);
    EXPECT_TRUE(recording());
}

TEST_F(RetentionTest, AnEntryThatIsNoLongerOurFileIsLeftAlone)
{
    TMainForm& f = create();
    click(f.BtStart);
    rollOvers(1);
    click(f.BtStop);
    // The user replaces the oldest hour by a link to a file of theirs, and the next by a folder.
    places.root().write("mine.avi", "mine");
    fs::remove(video() + "20240305_10.AVI");
    fs::create_symlink(places.root() / "mine.avi", video() + "20240305_10.AVI");
    fs::remove(video() + "20240305_11.AVI");
    fs::create_directory(video() + "20240305_11.AVI");
    places.root().write("video/20240305_11.AVI/inside", "kept");
    click(f.BtStart);
    rollOvers(22); // 24 entries
    rollOvers(2);  // both entries leave the rotation; their entries are not ours any more
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(fs::is_symlink(video() + "20240305_10.AVI"));
    EXPECT_EQ(places.root().read("mine.avi"), "mine");
    EXPECT_EQ(places.root().read("video/20240305_11.AVI/inside"), "kept");
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_TRUE(recording());
    EXPECT_EQ(f.RecordedFiles()[0], file("20240305_12.AVI"));
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
}

TEST_F(RetentionTest, TheTimersAreOffWhileTheQuestionIsUp)
{
    put("20240301_01.AVI");
    TMainForm& f = create();
    bool timersOff = false;
    dialogs.answerWith([&](const vcl::ModalRequest&) {
        timersOff = !f.Timer1->Enabled() && !f.Timer2->Enabled();
        return vcl::mrNo;
    });
    click(f.BtStart);
    EXPECT_TRUE(timersOff);
}

TEST_F(RetentionTest, NoOrEscapePutsTheFilesAheadOfTheCurrentHour)
{
    for (int answer : {vcl::mrNo, vcl::mrCancel /* the box closed otherwise */}) {
        SCOPED_TRACE(answer);
        dialogs.clear();
        for (const char* name : {"20240303_01.AVI", "20240301_09.AVI", "20240302_00.AVI"})
            put(name);
        TMainForm& f = create();
        dialogs.answer(answer);
        click(f.BtStart);
        EXPECT_THAT(questions(), ElementsAre(kQuestion));
        // In the order of the directory search: by upper-cased name.
        EXPECT_THAT(recorded(), ElementsAre(file("20240301_09.AVI"), file("20240302_00.AVI"),
                                            file("20240303_01.AVI"), file("20240305_10.AVI")));
        EXPECT_EQ(folder().size(), 4u);
        destroyForm();
        fs::remove_all(video());
        fs::create_directory(video());
    }
}

TEST_F(RetentionTest, KeptFilesGoFirstOnceTheListExceedsMaxFiles)
{
    for (const char* name : {"20240301_01.AVI", "20240301_02.AVI", "20240301_03.AVI"})
        put(name);
    TMainForm& f = create();
    dialogs.answer(vcl::mrNo);
    click(f.BtStart); // 4 entries
    rollOvers(20);    // 24 entries: nothing deleted yet
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_TRUE(exists("20240301_01.AVI"));
    rollOvers(1); // the 25th entry: the first kept file goes
    EXPECT_FALSE(exists("20240301_01.AVI"));
    EXPECT_TRUE(exists("20240301_02.AVI"));
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    rollOvers(2);
    EXPECT_FALSE(exists("20240301_03.AVI"));
    EXPECT_TRUE(exists("20240305_10.AVI"));
    rollOvers(1); // then the hours of this run, oldest first
    EXPECT_FALSE(exists("20240305_10.AVI"));
    EXPECT_TRUE(exists("20240305_11.AVI"));
    EXPECT_EQ(folder().size(), 24u);
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_TRUE(recording());
}

TEST_F(RetentionTest, ThirtyKeptFilesWithMaxFiles24)
{
    for (int i = 0; i < 30; ++i)
        put(hourOf(i));
    TMainForm& f = create();
    dialogs.answer(vcl::mrNo);
    click(f.BtStart);
    EXPECT_FALSE(exists(hourOf(0)));
    EXPECT_TRUE(exists(hourOf(1)));
    EXPECT_EQ(f.RecordedFiles().Count(), 30);
    EXPECT_EQ(f.RecordedFiles()[0], file(hourOf(1)));
    EXPECT_TRUE(recording());
    rollOvers(1); // the list keeps its length
    EXPECT_EQ(f.RecordedFiles().Count(), 30);
    EXPECT_FALSE(exists(hourOf(1)));
}

TEST_F(RetentionTest, YesWithAReadOnlyFileShowsOneErrorAndDeletesTheOthers)
{
    put("20240301_01.AVI");
    put("20240301_02.AVI");
    put("20240301_03.AVI");
    makeReadOnly(video() + "20240301_02.AVI");
    TMainForm& f = create();
    dialogs.answer(vcl::mrYes);
    click(f.BtStart);
    EXPECT_THAT(errorDialogs(), ElementsAre("File access denied"));
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].buttons, vcl::mbOK);
    EXPECT_EQ(dialogs.shown()[1].icon, vcl::TMsgDlgType::mtError);
    EXPECT_THAT(folder(), ElementsAre("20240301_02.AVI", "20240305_10.AVI"));
    EXPECT_THAT(recorded(), ElementsAre(file("20240305_10.AVI")));
    EXPECT_TRUE(recording());
}

TEST_F(RetentionTest, ASecondStartAsksNothingEvenWithNewFiles)
{
    TMainForm& f = create();
    click(f.BtStart);
    click(f.BtStop);
    put("20240301_01.AVI");
    click(f.BtStart);
    rollOvers(1);
    EXPECT_THAT(dialogs.shown(), IsEmpty());
    EXPECT_EQ(f.RecordedFiles().Count(), 3);
    EXPECT_TRUE(exists("20240301_01.AVI"));
}

TEST_F(RetentionTest, TwentyFourEntriesKeepEverythingTwentyFiveDeleteTheFirst)
{
    TMainForm& f = create();
    click(f.BtStart);
    rollOvers(23);
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_EQ(folder().size(), 24u);
    rollOvers(1);
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_FALSE(exists("20240305_10.AVI"));
    EXPECT_EQ(f.RecordedFiles()[0], file("20240305_11.AVI"));
    EXPECT_EQ(folder().size(), 24u);
}

TEST_F(RetentionTest, AFileRemovedByHandCountsAsDeletedAndRecordingGoesOn)
{
    TMainForm& f = create();
    click(f.BtStart);
    rollOvers(23);
    fs::remove(video() + "20240305_10.AVI");
    rollOvers(1);
    vcl::Application->ProcessMessages();
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_EQ(f.RecordedFiles()[0], file("20240305_11.AVI"));
    EXPECT_TRUE(recording());
    rollOvers(1);
    EXPECT_FALSE(exists("20240305_11.AVI"));
}

TEST_F(RetentionTest, StopAndStartWithinOneHourNeverStopTheRotation)
{
    TMainForm& f = create();
    click(f.BtStart);
    advance(5min);
    click(f.BtStop);
    click(f.BtStart); // the same name a second time
    EXPECT_THAT(recorded(), ElementsAre(file("20240305_10.AVI"), file("20240305_10.AVI")));
    rollOvers(22);
    EXPECT_TRUE(exists("20240305_10.AVI"));
    rollOvers(1); // the first entry goes; the second keeps the file in the rotation
    EXPECT_TRUE(exists("20240305_10.AVI"));
    EXPECT_EQ(f.RecordedFiles()[0], file("20240305_10.AVI"));
    rollOvers(1); // now it is the file's last entry, and the file goes
    vcl::Application->ProcessMessages();
    EXPECT_FALSE(exists("20240305_10.AVI"));
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_TRUE(recording());
    EXPECT_EQ(f.RecordedFiles()[0], file("20240305_11.AVI"));
    rollOvers(1);
    EXPECT_FALSE(exists("20240305_11.AVI"));
    EXPECT_EQ(folder().size(), 24u);
}

TEST_F(RetentionTest, AFileThatWillNotGoIsReportedOnceAfterStartAndLeftWhereItIs)
{
    TMainForm& f = create();
    click(f.BtStart);
    rollOvers(23);
    makeReadOnly(video() + "20240305_10.AVI");
    rollOvers(1);
    // Start went on: the new hour records, and the box waits until Start is over.
    EXPECT_TRUE(recording());
    EXPECT_EQ(f.EdFile->Text(), file("20240306_10.AVI"));
    EXPECT_THAT(errorBoxes(), IsEmpty());
    vcl::Application->ProcessMessages();
    EXPECT_THAT(errorBoxes(), ElementsAre("File access denied."));
    EXPECT_TRUE(exists("20240305_10.AVI"));
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_EQ(f.RecordedFiles()[0], file("20240305_11.AVI"));
    // The next roll-over goes on with the next entry, and says nothing more.
    rollOvers(1);
    vcl::Application->ProcessMessages();
    EXPECT_EQ(errorBoxes().size(), 1u);
    EXPECT_FALSE(exists("20240305_11.AVI"));
    EXPECT_TRUE(recording());
}

TEST_F(RetentionTest, MaxFilesIsReadAtEveryRotation)
{
    TMainForm& f = create();
    f.MaxFiles->SetValue(30);
    click(f.BtStart);
    rollOvers(29);
    EXPECT_EQ(folder().size(), 30u);
    f.MaxFiles->SetValue(24); // lowered while recording: one file goes per Start from now on
    EXPECT_EQ(folder().size(), 30u);
    rollOvers(1);
    EXPECT_EQ(f.RecordedFiles().Count(), 30);
    EXPECT_EQ(folder().size(), 30u);
    EXPECT_FALSE(exists("20240305_10.AVI"));
    f.MaxFiles->SetValue(40); // raised: the list grows again
    rollOvers(2);
    EXPECT_EQ(f.RecordedFiles().Count(), 32);
    EXPECT_TRUE(exists("20240305_11.AVI"));
}

TEST_F(RetentionTest, AWeekOfRecordingKeepsTheNewest24HourlyFiles)
{
    put("20240301_00.AVI");
    put("before.avi");
    TMainForm& f = create("2024-03-04 23:30:00");
    dialogs.answer(vcl::mrNo);
    click(f.BtStart);
    int stops = 0;
    for (int hour = 0; hour < 7 * 24; ++hour) {
        rollOvers(1);
        stops += recording() ? 0 : 1;
    }
    vcl::Application->ProcessMessages();
    EXPECT_EQ(stops, 0);
    EXPECT_THAT(errorBoxes(), IsEmpty());
    // 23:30 on 4 March plus 168 roll-overs: the newest file is of 23:00 on 11 March.
    std::vector<std::string> expected;
    for (int h = 0; h < 24; ++h) {
        char name[32];
        std::snprintf(name, sizeof name, "20240311_%02d.AVI", h);
        expected.push_back(name);
    }
    expected.push_back("before.avi"); // not ours: a week of rotation leaves it alone
    EXPECT_THAT(folder(), ElementsAreArray(expected));
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
}

} // namespace
