// SPDX-License-Identifier: GPL-2.0-or-later
// The disk reserve when the free space cannot be measured: a failed write still makes room, and
// the log says why the space is unknown.
#include "station/DiskReserve.h"

#include "support/vcl/EventLogCapture.h"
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

} // namespace
