// SPDX-License-Identifier: GPL-2.0-or-later
// A Start refused for good (it raised and the window is stopped, so nothing starts the run again)
// is told to OnStartRefused, which ends an unattended program; a failure the run retries by
// itself is not.
#include "support/station/StationTest.h"

#include "platform/vcl/Application.h"
#include "platform/win/services/FolderClaim.h"
#include "support/avicap/writer/ChildProcess.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <functional>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::ChildProcess;
using testing_support::StationTest;

namespace {

class StartRefusedTest;

struct StartCase
{
    const char* name;
    std::function<void(StartRefusedTest&, TMainForm&)> before; // before Start is clicked
    std::function<void(StartRefusedTest&, TMainForm&)> after;  // while the run goes on
    const char* refusal; // part of the one reason told, or nullptr when none is told
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartRefusedTest : public StationTest, public ::testing::WithParamInterface<StartCase>
{
public:
    // For the cases' steps.
    using StationTest::advance;
    using StationTest::driver;
    using StationTest::installDrivers;
    using StationTest::places;

    // Another running program that holds the recording folder.
    void holdTheFolder()
    {
        m_holder = std::make_unique<ChildProcess>([folder = video()](int report, int command) {
            const win::FolderClaim claim(folder);
            ChildProcess::report(report, claim.holds() ? 'c' : 'x');
            ChildProcess::receive(command);
            return 0;
        });
        ASSERT_EQ(m_holder->waitForReport('c'), "c");
    }

private:
    std::unique_ptr<ChildProcess> m_holder;
};

TEST_P(StartRefusedTest, IsToldOnlyWhenNothingStartsTheRunAgain)
{
    const StartCase& c = GetParam();
    TMainForm& f = createForm("2024-03-05 07:59:00");
    std::vector<std::string> told;
    f.OnStartRefused = [&](const std::string& reason) { told.push_back(reason); };
    c.before(*this, f);
    click(f.BtStart);
    if (c.after)
        c.after(*this, f);
    vcl::Application->ProcessMessages();
    if (c.refusal == nullptr) {
        EXPECT_THAT(told, IsEmpty());
        EXPECT_FALSE(f.BtStart->Enabled());
        return;
    }
    EXPECT_THAT(told, ElementsAre(HasSubstr(c.refusal)));
    EXPECT_TRUE(f.BtStart->Enabled());
    EXPECT_THAT(errorBoxes(), ElementsAre(HasSubstr(c.refusal)));
}

const auto nothing = [](StartRefusedTest&, TMainForm&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefusedTest,
    ::testing::Values(
        StartCase{"FolderClaimedByAnotherCopy",
                  [](StartRefusedTest& t, TMainForm&) { t.holdTheFolder(); }, nullptr,
                  "is being recorded into by another running program"},
        StartCase{"IntervalNotANumber",
                  [](StartRefusedTest&, TMainForm& f) { f.EdCap->SetText("often"); }, nullptr,
                  "'often' is not a valid integer value"},
        StartCase{"RollOverStartFails", nothing,
                  [](StartRefusedTest& t, TMainForm& f) {
                      f.EdCap->SetText("fast");
                      t.advance(2min + 2s); // past 08:01:01
                  },
                  "'fast' is not a valid integer value"},
        // Each of these goes to the banner and the log, and the run tries again by itself.
        StartCase{"NoCamera", [](StartRefusedTest& t, TMainForm&) { t.installDrivers({}); },
                  [](StartRefusedTest& t, TMainForm&) { t.advance(3min); }, nullptr},
        StartCase{"FolderCannotBeMade",
                  [](StartRefusedTest& t, TMainForm& f) {
                      std::ofstream(t.places.root() / "disk") << "a file";
                      f.EdFolder->SetText(t.places.root() / "disk/lapse/");
                  },
                  [](StartRefusedTest& t, TMainForm&) { t.advance(3min); }, nullptr},
        StartCase{"FileCannotBeOpened",
                  [](StartRefusedTest& t, TMainForm&) {
                      t.driver().respond(WM_CAP_SINGLE_FRAME_OPEN, 0);
                  },
                  [](StartRefusedTest& t, TMainForm&) { t.advance(3min); }, nullptr},
        StartCase{"RollOver", nothing, [](StartRefusedTest& t, TMainForm&) { t.advance(3min); },
                  nullptr}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

} // namespace
