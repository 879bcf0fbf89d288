// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The disk reserve: while a run records, free space on the recording's file system is kept above
// a reserve by deleting the oldest of the program's own recordings in the rotation, one per frame
// tick at most and never the file being recorded, so that a full disk never stops a recording.

#include "platform/vcl/TStringList.h"
#include "platform/win/Clock.h"
#include "platform/win/Result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

struct TDiskSpace
{
    std::uint64_t Total = 0;     // bytes of the file system
    std::uint64_t Available = 0; // bytes this program may still write
};

class DiskReserve
{
public:
    using TSpaceProbe = std::function<win::Expected<TDiskSpace>(const std::string& folder)>;

    static constexpr std::uint64_t FloorBytes = 256ull << 20;

    // How space is measured (statvfs); tests put their own probe, an empty one restores it.
    static void SetSpaceProbe(TSpaceProbe probe);

    // Twice the largest hourly file, and at least the smaller of 256 MiB and 5 % of the disk.
    static std::uint64_t Reserve(std::uint64_t total, std::uint64_t largestFile);

    enum class TOutcome {
        Enough,      // nothing needed deleting
        Deleted,     // one own recording was deleted
        NothingLeft, // room was needed and none of ours is left to delete
    };

    // A new run: the largest hourly file is measured afresh.
    void StartRun();
    // Files still being shipped (an on-file-done command not ended) go only when nothing else
    // of ours can: the recording comes first, but not before another file that can go.
    void SetShipping(std::function<bool(const std::string& path)> shipping)
    {
        m_shipping = std::move(shipping);
    }
    // Once per frame tick. Measures the file being recorded (once a second, and at every tick
    // while room is short), then deletes the oldest own
    // recording of rotation (removing its entry) when free space is below the reserve, or when
    // outOfSpace tells that the last write failed for lack of it.
    TOutcome Keep(vcl::TStringList& rotation, const std::string& recording, bool outOfSpace);

    std::uint64_t LargestFile() const { return m_largest; }

private:
    bool DeleteOldest(vcl::TStringList& rotation, const std::string& recording,
                      const std::string& why);
    bool DeleteOldest(vcl::TStringList& rotation, const std::string& recording,
                      const std::string& why, bool shippingToo);

    static constexpr std::chrono::seconds MeasureInterval{1};

    std::uint64_t m_largest = 0;
    bool m_measured = false; // in this run
    bool m_short = false;    // at the last measure, or the disk was full
    win::Clock::time_point m_measuredAt{};
    bool m_shortReported = false;
    std::set<std::string> m_undeletable; // reported once each
    std::function<bool(const std::string&)> m_shipping;
};
