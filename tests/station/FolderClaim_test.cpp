// SPDX-License-Identifier: GPL-2.0-or-later
// Two running copies of the program and one folder: the second Start fails and touches nothing,
// until the first copy is gone, kill -9 included.
#include "support/station/StationTest.h"

#include "platform/vcl/Application.h"
#include "platform/win/services/FolderClaim.h"
#include "support/avicap/writer/ChildProcess.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing_support::ChildProcess;
using testing_support::EventLogCapture;
using testing_support::StationTest;
namespace fs = std::filesystem;

namespace {

// Another running program that holds the folder, as a second lapsecam does while it records.
std::unique_ptr<ChildProcess> holderOf(const std::string& folder)
{
    auto child = std::make_unique<ChildProcess>([folder](int report, int command) {
        const win::FolderClaim claim(folder);
        ChildProcess::report(report, claim.holds() ? 'c' : 'x');
        ChildProcess::receive(command); // holds it until told or killed
        return 0;
    });
    EXPECT_EQ(child->waitForReport('c'), "c");
    return child;
}

class FolderClaimTest : public StationTest
{
protected:
    bool recording() { return !form().BtStart->Enabled() && form().Timer1->Enabled(); }

    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(video()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FolderClaimTest, AStartIntoAFolderAnotherCopyRecordsIntoFailsAndTouchesNothing)
{
    places.root().write("video/20240305_06.AVI", "the other copy's hour");
    places.root().write("video/holiday.mp4", "mine");
    auto other = holderOf(video());

    TMainForm& f = createForm("2024-03-05 07:45:10");
    dialogs.answer(vcl::mrYes); // were the question asked, Yes would delete the other's file
    click(f.BtStart);
    vcl::Application->ProcessMessages();

    ASSERT_EQ(errorBoxes().size(), 1u);
    const std::string box = errorBoxes()[0];
    EXPECT_THAT(box, HasSubstr("The folder " + video() + " is being recorded into"));
    EXPECT_THAT(box, HasSubstr("process " + std::to_string(other->pid())));
    EXPECT_EQ(dialogs.shown().size(), 1u); // no question
    EXPECT_TRUE(f.BtStart->Enabled());
    EXPECT_FALSE(f.BtStop->Enabled());
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_FALSE(f.Timer2->Enabled());
    EXPECT_EQ(f.RecordedFiles().Count(), 0);
    EXPECT_TRUE(f.FirstStart());
    EXPECT_THAT(captureFiles(), IsEmpty());
    EXPECT_THAT(folderEntries(), ElementsAre("20240305_06.AVI", "holiday.mp4"));
    EXPECT_EQ(places.root().read("video/20240305_06.AVI"), "the other copy's hour");

    // The other copy is killed: the kernel has dropped its claim, and Start goes on as usual.
    other->kill(SIGKILL);
    other->wait();
    dialogs.clear();
    dialogs.answer(vcl::mrNo);
    click(f.BtStart);
    EXPECT_TRUE(recording());
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_THAT(dialogs.textsTitled("Warning"), testing::SizeIs(1));
    EXPECT_EQ(f.RecordedFiles().Count(), 2);
}

TEST_F(FolderClaimTest, ASecondCopyOnAnotherFolderRecords)
{
    places.root().mkdir("camera2");
    auto other = holderOf(places.root() / "camera2/");
    TMainForm& f = createForm();
    click(f.BtStart);
    EXPECT_TRUE(recording());
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(FolderClaimTest, RecordingHoldsTheFolderAcrossRollOversAndStopGivesItUp)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    vcl::Application->ProcessMessages();
    {
        const win::FolderClaim second(video());
        EXPECT_TRUE(second.heldByAnother());
        EXPECT_EQ(second.holderPid(), ::getpid());
    }
    advance(16min); // the roll-over at 08:01:01: Stop and Start in one go
    vcl::Application->ProcessMessages();
    ASSERT_EQ(f.EdFile->Text(), video() + "20240305_08.AVI");
    EXPECT_TRUE(recording());
    EXPECT_TRUE(win::FolderClaim(video()).heldByAnother());

    click(f.BtStop);
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(win::FolderClaim(video()).holds());
}

TEST_F(FolderClaimTest, AFolderThatAppearsAfterStartIsClaimedBeforeItIsWrittenInto)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string folder = places.root() / "usb/lapse/";
    f.EdFolder->SetText(folder);
    click(f.BtStart);
    advance(1s);
    ASSERT_TRUE(recording());

    // Another copy gets there first once the disk is mounted: nothing of ours goes into it.
    places.root().mkdir("usb/lapse");
    auto other = holderOf(folder);
    advance(1500ms);
    EXPECT_THAT(f.VideoCap1->BannerText(),
                HasSubstr("the folder " + folder + " is being recorded into by"));
    EXPECT_TRUE(fs::is_empty(folder));

    other->kill(SIGKILL);
    other->wait();
    advance(1500ms);
    EXPECT_EQ(f.VideoCap1->BannerText(), "");
    EXPECT_TRUE(fs::exists(folder + "20240305_07.AVI"));
    EXPECT_TRUE(win::FolderClaim(folder).heldByAnother());
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(FolderClaimTest, AFailedStartHoldsNothing)
{
    TMainForm& f = createForm();
    f.EdCap->SetText("no number"); // Start fails after the claim, at the interval
    click(f.BtStart);
    vcl::Application->ProcessMessages();
    ASSERT_THAT(errorBoxes(), testing::SizeIs(1));
    EXPECT_TRUE(f.BtStart->Enabled());
    EXPECT_TRUE(win::FolderClaim(video()).holds());
}

// The first-Start question's box runs a nested loop: whatever was due then runs while it is
// open. The claim holds through it, and after it as long as the run goes on.
struct QuestionCase
{
    const char* name;
    int answer;
    const char* interval;
    bool records;
};

void PrintTo(const QuestionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClaimWhileTheQuestionIsOpenTest : public FolderClaimTest,
                                        public ::testing::WithParamInterface<QuestionCase>
{
};

TEST_P(ClaimWhileTheQuestionIsOpenTest, IsHeldFromStartsFirstStepUntilTheRunEnds)
{
    const QuestionCase& c = GetParam();
    places.root().write("video/20240305_06.AVI", "an earlier hour");
    EventLogCapture log;
    TMainForm& f = createForm("2024-03-05 07:45:10");
    f.EdCap->SetText(c.interval);
    std::optional<bool> heldDuringTheQuestion;
    dialogs.answerWith([&](const vcl::ModalRequest&) {
        vcl::Application->ProcessMessages(); // the box's own loop
        heldDuringTheQuestion = win::FolderClaim(video()).heldByAnother();
        return c.answer;
    });
    click(f.BtStart);
    vcl::Application->ProcessMessages();

    ASSERT_TRUE(heldDuringTheQuestion.has_value()) << "no question was asked";
    EXPECT_TRUE(*heldDuringTheQuestion);
    EXPECT_EQ(recording(), c.records);
    if (c.records) {
        EXPECT_TRUE(win::FolderClaim(video()).heldByAnother());
        EXPECT_THAT(log.containing("Released the folder"), IsEmpty());
        click(f.BtStop);
        vcl::Application->ProcessMessages();
    }
    // Stopped, by Stop or by the failed Start: the folder is free again.
    EXPECT_TRUE(win::FolderClaim(video()).holds());
    EXPECT_THAT(log.containing("Released the folder " + video()), SizeIs(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimWhileTheQuestionIsOpenTest,
    ::testing::Values(QuestionCase{"AnsweredNo", vcl::mrNo, "500", true},
                      QuestionCase{"AnsweredYes", vcl::mrYes, "500", true},
                      QuestionCase{"StartFailsAfterIt", vcl::mrNo, "no number", false}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

// A second copy started while the first one's question is open is refused, and the first one
// records on into the hour's file alone.
TEST_F(FolderClaimTest, ACopyStartedWhileTheQuestionIsOpenIsRefused)
{
    places.root().write("video/20240305_07.AVI", "this hour, earlier");
    TMainForm& f = createForm("2024-03-05 07:45:10");
    std::string secondCopy; // 'h': it found the folder held
    dialogs.answerWith([&](const vcl::ModalRequest&) {
        vcl::Application->ProcessMessages();
        ChildProcess other([folder = video()](int report, int) {
            const win::FolderClaim claim(folder);
            ChildProcess::report(report, claim.heldByAnother() ? 'h' : 'c');
            return 0;
        });
        secondCopy = other.waitForReports(1);
        other.wait();
        return vcl::mrNo;
    });
    click(f.BtStart);
    EXPECT_EQ(secondCopy, "h");
    EXPECT_TRUE(recording());
}

} // namespace
