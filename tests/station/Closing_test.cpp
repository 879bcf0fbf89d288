// SPDX-License-Identifier: GPL-2.0-or-later
// Closing the window while recording: the capture service completes the hour's file as the
// capture window goes with the window.
#include "support/station/StationTest.h"

#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using testing_support::StationTest;

namespace {

class ClosingTest : public StationTest
{
};

TEST_F(ClosingTest, ClosingWhileRecordingLeavesACompleteFile)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    EXPECT_EQ(f.Caption(), "Test Pattern");
    f.Show();
    click(f.BtStart);
    advance(2600ms);
    ASSERT_EQ(f.Label5->Caption(), "Captured Frames: 5");
    f.Close();
    destroyForm();

    const std::string file = video() + "20240305_07.AVI";
    const std::string bytes = testing_support::readFile(file);
    // The indexes are written only when the file is completed.
    EXPECT_NE(bytes.find("idx1"), std::string::npos);
    EXPECT_EQ(readableFrames(file), 5);
    EXPECT_TRUE(errorBoxes().empty());
}

TEST_F(ClosingTest, StopCompletesTheFileAndAStartInTheSameHourAddsToIt)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    advance(1500ms);
    click(f.BtStop);
    const std::string file = video() + "20240305_07.AVI";
    EXPECT_EQ(readableFrames(file), 3);
    click(f.BtStart);
    advance(1000ms);
    click(f.BtStop);
    EXPECT_EQ(readableFrames(file), 5);
    EXPECT_TRUE(errorBoxes().empty());
}

} // namespace
