// SPDX-License-Identifier: GPL-2.0-or-later
// A full disk never stops a recording: on a small tmpfs of its own (or, where nothing can be
// mounted, on a disk whose size the test measures itself) a day of recording on accelerated
// time keeps the newest hours, deletes the oldest of the program's own files and leaves the
// user's files alone.
#include "support/station/StationTest.h"

#include "support/avicap/avi/Ffprobe.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::EventLogCapture;
using testing_support::StationTest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t DiskBytes = 4ull << 20;

class FullDiskTest : public StationTest
{
protected:
    FullDiskTest()
    {
        m_disk = places.root().mkdir("disk");
        const std::string options = "size=" + std::to_string(DiskBytes) + ",mode=0755";
        m_mounted =
            ::mount("tmpfs", m_disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (m_mounted) {
            DiskReserve::SetSpaceProbe(nullptr); // statvfs of the tmpfs
        } else {
            // No right to mount: the disk's size is what the test says, its use what is in it.
            const std::string disk = m_disk;
            DiskReserve::SetSpaceProbe([disk](const std::string&) {
                std::uint64_t used = 0;
                for (const auto& entry : fs::recursive_directory_iterator(disk))
                    if (entry.is_regular_file())
                        used += entry.file_size();
                return TDiskSpace{DiskBytes, used < DiskBytes ? DiskBytes - used : 0};
            });
        }
        m_folder = m_disk + "/lapse/";
        fs::create_directory(m_folder);
    }

    ~FullDiskTest() override
    {
        destroyForm();
        if (m_mounted)
            ::umount2(m_disk.c_str(), MNT_DETACH);
    }

    TMainForm& create(const std::string& local)
    {
        installTestPattern();
        TMainForm& f = createForm(local);
        f.EdFolder->SetText(m_folder);
        f.EdCap->SetText("60000");
        f.MaxFiles->SetValue(744); // the count alone would keep a month
        return f;
    }

    void put(const std::string& name, std::size_t bytes)
    {
        std::ofstream(m_folder + name) << std::string(bytes, 'u');
    }

    std::vector<std::string> ownFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 15 && name.substr(11) == ".AVI")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string hourName(win::Clock::time_point at)
    {
        const std::time_t t = std::chrono::system_clock::to_time_t(at);
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d_%H.AVI", &tm);
        return text;
    }

    bool recording() { return !form().BtStart->Enabled() && form().Timer1->Enabled(); }

    EventLogCapture log;
    bool m_mounted = false;
    std::string m_disk;
    std::string m_folder;
};

TEST_F(FullDiskTest, ADayOnASmallDiskNeverStopsTheRecordingAndKeepsTheNewestHours)
{
    put("notes.txt", 1000);
    put("20240101_00.avi", 2000);       // not of the form of ours
    put("20240301_00.AVI", 256u << 10); // ours, from an earlier run
    TMainForm& f = create("2024-03-05 07:30:00");
    dialogs.answer(vcl::mrNo);
    click(f.BtStart);
    for (int hour = 0; hour < 24; ++hour) {
        advance(1h);
        ASSERT_TRUE(recording()) << "hour " << hour;
        ASSERT_EQ(f.VideoCap1->BannerText(), "") << "hour " << hour;
    }
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_THAT(log.containing("Not recording"), IsEmpty());
    EXPECT_THAT(log.containing("Deleted " + m_folder + "20240301_00.AVI to make room"),
                Not(IsEmpty()));

    // The user's files are as they were.
    EXPECT_EQ(testing_support::readFile(m_folder + "notes.txt"), std::string(1000, 'u'));
    EXPECT_EQ(testing_support::readFile(m_folder + "20240101_00.avi"), std::string(2000, 'u'));
    // The newest hours, one after the other up to the current one; the oldest ones are gone.
    const std::vector<std::string> kept = ownFiles();
    ASSERT_GE(kept.size(), 3u);
    EXPECT_LT(kept.size(), 24u);
    auto at = win::Clock::now();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it, at -= 1h)
        EXPECT_EQ(*it, hourName(at));
    click(f.BtStop);
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        // One frame a minute: every hour's file holds sixty.
        EXPECT_EQ(testing_support::probeVideo(m_folder + kept[i]).readFrames, 60) << kept[i];
    EXPECT_GT(testing_support::probeVideo(m_folder + kept.back()).readFrames, 0);
}

TEST_F(FullDiskTest, AFullDiskAtStartRecordsAsSoonAsSpaceIsFreed)
{
    if (!m_mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    {
        std::ofstream filler(m_folder + "filler.bin");
        const std::string block(1 << 16, 'f');
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    TMainForm& f = create("2024-03-05 07:45:10");
    f.EdCap->SetText("500");
    click(f.BtStart);
    const std::string file = m_folder + "20240305_07.AVI";
    EXPECT_TRUE(recording());
    EXPECT_THAT(f.VideoCap1->BannerText(),
                ::testing::StartsWith("Not recording: the disk is full and none of this "
                                      "program's recordings is left to delete ("));
    EXPECT_THAT(f.VideoCap1->BannerText(), ::testing::HasSubstr("No space left on device"));
    advance(2s);
    EXPECT_THAT(log.containing("Not recording into " + file), ::testing::SizeIs(1));
    fs::remove(m_folder + "filler.bin");
    advance(1s);
    EXPECT_EQ(f.VideoCap1->BannerText(), "");
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 2");
    click(f.BtStop);
    EXPECT_EQ(testing_support::probeVideo(file).readFrames, 2);
}

} // namespace
