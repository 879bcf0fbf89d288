// SPDX-License-Identifier: GPL-2.0-or-later
// The disk reserve when the free space cannot be measured: a failed write still makes room, and
// the log says why the space is unknown.
#include "station/DiskReserve.h"

#include "support/vcl/EventLogCapture.h"
#include "support/vcl/SimulatedClock.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

using testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::TempFolder;

namespace {

TEST(DiskReserveTest, AnUnmeasuredDiskDeletesOnlyAfterAFullDiskAndTellsTheProbesCause)
{
    TempFolder folder;
    const std::string oldest = folder / "20240305_06.AVI";
    const std::string recording = folder / "20240305_07.AVI";
    folder.write("20240305_06.AVI", "an earlier hour");
    folder.write("20240305_07.AVI", "this hour");
    vcl::TStringList rotation;
    rotation.Add(oldest);
    rotation.Add(recording);
    DiskReserve::SetSpaceProbe([](const std::string& at) -> win::Expected<TDiskSpace> {
        return win::errnoFailure("statvfs " + at, EIO);
    });
    EventLogCapture log;
    DiskReserve reserve;
    reserve.StartRun();

    EXPECT_EQ(reserve.Keep(rotation, recording, false), DiskReserve::TOutcome::Enough);
    EXPECT_TRUE(std::filesystem::exists(oldest));
    EXPECT_EQ(reserve.Keep(rotation, recording, true), DiskReserve::TOutcome::Deleted);
    EXPECT_FALSE(std::filesystem::exists(oldest));
    ASSERT_EQ(rotation.Count(), 1);
    EXPECT_EQ(rotation[0], recording);
    EXPECT_THAT(log.containing("the disk was full, free space unknown (statvfs " + folder.path()),
                SizeIs(1));
    EXPECT_THAT(log.containing(std::strerror(EIO)), SizeIs(1));
    DiskReserve::SetSpaceProbe(nullptr);
}

TEST(DiskReserveTest, AFileStillBeingShippedGoesOnlyWhenNothingElseCan)
{
    TempFolder folder;
    const std::string shipping = folder / "20240305_05.AVI";
    const std::string next = folder / "20240305_06.AVI";
    const std::string recording = folder / "20240305_07.AVI";
    vcl::TStringList rotation;
    for (const std::string& path : {shipping, next, recording}) {
        folder.write(path.substr(path.rfind('/') + 1), "an hour");
        rotation.Add(path);
    }
    DiskReserve::SetSpaceProbe([](const std::string&) -> win::Expected<TDiskSpace> {
        return TDiskSpace{1ull << 30, 0};
    });
    EventLogCapture log;
    DiskReserve reserve;
    reserve.StartRun();
    reserve.SetShipping([&](const std::string& path) { return path == shipping; });

    EXPECT_EQ(reserve.Keep(rotation, recording, true), DiskReserve::TOutcome::Deleted);
    EXPECT_TRUE(std::filesystem::exists(shipping));
    EXPECT_FALSE(std::filesystem::exists(next));
    // The recording comes first: with nothing else left, the file being shipped goes too.
    EXPECT_EQ(reserve.Keep(rotation, recording, true), DiskReserve::TOutcome::Deleted);
    EXPECT_FALSE(std::filesystem::exists(shipping));
    EXPECT_THAT(log.containing("although its on-file-done command has not ended"), SizeIs(1));
    EXPECT_EQ(reserve.Keep(rotation, recording, true), DiskReserve::TOutcome::NothingLeft);
    EXPECT_TRUE(std::filesystem::exists(recording));
    DiskReserve::SetSpaceProbe(nullptr);
}

// At 40 ms a frame the disk is not asked 25 times a second: once a second while there is room,
// at every tick while there is not, so each tick still frees one file.
TEST(DiskReserveTest, TheSpaceIsMeasuredOnceASecondWhileThereIsRoomAndAtEveryTickWhenShort)
{
    testing_support::SimulatedClock clock("2024-03-05 07:30:00");
    TempFolder folder;
    const std::string recording = folder / "20240305_07.AVI";
    folder.write("20240305_07.AVI", "this hour");
    vcl::TStringList rotation;
    for (const char* hour : {"20240305_03.AVI", "20240305_04.AVI", "20240305_05.AVI"}) {
        folder.write(hour, "an earlier hour");
        rotation.Add(folder / hour);
    }
    rotation.Add(recording);
    int measured = 0;
    std::uint64_t available = 1ull << 30;
    DiskReserve::SetSpaceProbe([&](const std::string&) -> win::Expected<TDiskSpace> {
        ++measured;
        return TDiskSpace{2ull << 30, available};
    });
    DiskReserve reserve;
    reserve.StartRun();
    for (int tick = 0; tick < 75; ++tick) { // three seconds
        EXPECT_EQ(reserve.Keep(rotation, recording, false), DiskReserve::TOutcome::Enough);
        clock.advance(std::chrono::milliseconds(40));
    }
    EXPECT_EQ(measured, 3);

    available = 1ull << 20; // short from now on
    clock.advance(std::chrono::seconds(1));
    measured = 0;
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(reserve.Keep(rotation, recording, false), DiskReserve::TOutcome::Deleted);
        clock.advance(std::chrono::milliseconds(40));
    }
    EXPECT_EQ(reserve.Keep(rotation, recording, false), DiskReserve::TOutcome::NothingLeft);
    EXPECT_EQ(measured, 4);
    ASSERT_EQ(rotation.Count(), 1);

    // A full disk is measured at once, whatever the last measure said.
    available = 1ull << 30;
    clock.advance(std::chrono::seconds(1));
    (void)reserve.Keep(rotation, recording, false);
    measured = 0;
    (void)reserve.Keep(rotation, recording, true);
    EXPECT_EQ(measured, 1);
    DiskReserve::SetSpaceProbe(nullptr);
}

} // namespace
