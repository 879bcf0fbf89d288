// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/DiskReserve.h"

#include "station/OwnRecordings.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/FileErase.h"
#include "platform/win/Clock.h"
#include "platform/win/FilePath.h"
#include "platform/win/LastError.h"
#include "platform/win/services/EventLog.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Decides at a frame tick whether the recording's disk has room, and deletes one older recording
// when it has not. Keep measures through the replaceable Probe, compares the free space with
// Reserve, and leaves the choice of file to DeleteOldest. The largest file size, the shortage
// flags and the set of files that could not be deleted carry over from tick to tick, so StartRun
// has to come before a new run. The probe is shared by the whole program, not held per object.
win::Expected<TDiskSpace> MeasureWithStatvfs(const std::string& folder)
{
    struct statvfs disk
    {
    };
    if (::statvfs(folder.c_str(), &disk) != 0)
        return win::errnoFailure("statvfs " + folder, errno);
    // Both counts are in units of f_frsize. f_bavail leaves out the blocks kept for root, and the
    // casts come first so that the product is formed in 64 bits.
    return TDiskSpace{static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize,
                      static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize};
}

DiskReserve::TSpaceProbe& Probe()
{
    static DiskReserve::TSpaceProbe probe = MeasureWithStatvfs;
    return probe;
}

std::string Mebibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

} // namespace

void DiskReserve::SetSpaceProbe(TSpaceProbe probe)
{
    // Calling an empty std::function would throw in Keep, so the default goes in instead.
    Probe() = probe ? std::move(probe) : TSpaceProbe(MeasureWithStatvfs);
}

std::uint64_t DiskReserve::Reserve(std::uint64_t total, std::uint64_t largestFile)
{
    // On a 1 GiB disk the floor is 5 %, about 51 MiB; on 100 GiB it is 256 MiB, and a largest file
    // of 1 GiB raises the reserve to 2 GiB.
    const std::uint64_t floor = std::min(FloorBytes, total / 20);
    // Past half the range doubling would wrap round to a small reserve, so it stays at the
    // maximum.
    return std::max(largestFile > UINT64_MAX / 2 ? UINT64_MAX : 2 * largestFile, floor);
}

// Clearing m_measured makes the first Keep measure at once, and clearing m_undeletable gives files
// that failed in the last run another try.
void DiskReserve::StartRun()
{
    m_largest = 0;
    m_shortReported = false;
    m_measured = false;
    m_short = false;
    m_undeletable.clear();
}

DiskReserve::TOutcome DiskReserve::Keep(vcl::TStringList& rotation, const std::string& recording,
                                        bool outOfSpace)
{
    // Measured once a second, not at every frame of a short interval; at every tick again while
    // the disk is short or full, so that a deletion a tick is not held back. A clock set back
    // counts as a second gone by.
    const win::Clock::time_point now = win::Clock::now();
    if (!outOfSpace && !m_short && m_measured && now >= m_measuredAt &&
        now - m_measuredAt < MeasureInterval)
        return TOutcome::Enough;
    m_measured = true;
    m_measuredAt = now;
    struct stat info
    {
    };
    // The maximum is kept, so a new file that is still small does not lower the reserve. A
    // recording that cannot be examined leaves it unchanged.
    if (::stat(recording.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        m_largest = std::max(m_largest, static_cast<std::uint64_t>(info.st_size));

    const std::string folder = win::folderOf(recording);
    const win::Expected<TDiskSpace> space = Probe()(folder);
    const bool measured = space.ok();
    // When the measurement fails, short_ stays false, and only a write that failed for lack of
    // space leads to a deletion.
    const std::uint64_t reserve = measured ? Reserve(space->Total, m_largest) : 0;
    const bool short_ = measured && space->Available < reserve;
    m_short = short_ || outOfSpace;
    if (!short_ && !outOfSpace) {
        m_shortReported = false;
        return TOutcome::Enough;
    }
    const std::string state =
        measured ? Mebibytes(space->Available) + " free, the reserve is " + Mebibytes(reserve)
                 : "free space unknown (" + space.error() + ")";
    const std::string why = outOfSpace ? "the disk was full, " + state : state;
    if (DeleteOldest(rotation, recording, why)) {
        // Room is not measured again here: m_short is still set, so the next tick measures and
        // deletes another file if needed. Clearing the flag lets a later shortage be reported.
        m_shortReported = false;
        return TOutcome::Deleted;
    }
    if (!m_shortReported) {
        m_shortReported = true;
        qCWarning(lcRecording,
                  "Low on disk space in %s: %s; none of this program's recordings is "
                  "left to delete",
                  folder.c_str(), state.c_str());
    }
    return TOutcome::NothingLeft;
}

bool DiskReserve::DeleteOldest(vcl::TStringList& rotation, const std::string& recording,
                               const std::string& why)
{
    // The first pass spares files still being shipped, the second takes them too. Without a
    // callback the first pass has already considered them all.
    return DeleteOldest(rotation, recording, why, false) ||
           (m_shipping && DeleteOldest(rotation, recording, why, true));
}

bool DiskReserve::DeleteOldest(vcl::TStringList& rotation, const std::string& recording,
                               const std::string& why, bool shippingToo)
{
    const std::string folder = win::folderOf(recording);
    // The front of the list counts as the oldest, so rotation must be in order of age. i moves on
    // only past entries that stay, because Delete shifts the next one into its place.
    for (int i = 0; i < rotation.Count();) {
        const std::string path = rotation[i];
        // Only our own files of this folder: the user's files and the one being written stay.
        if (path == recording || !IsOwnRecording(folder, path) || m_undeletable.count(path) != 0 ||
            (!shippingToo && m_shipping && m_shipping(path))) {
            ++i;
            continue;
        }
        try {
            vcl::Erase(path);
        } catch (const vcl::EInOutError& e) {
            if (e.ErrorCode() == static_cast<int>(ERROR_FILE_NOT_FOUND)) {
                rotation.Delete(i); // gone already: not a deletion of ours
                continue;
            }
            // The entry stays in the rotation, but the file is not tried again in this run, so the
            // warning does not return at every tick.
            m_undeletable.insert(path);
            qCWarning(lcRecording, "Cannot delete %s to make room: %s", path.c_str(),
                      e.Message().c_str());
            ++i;
            continue;
        }
        rotation.Delete(i);
        qCInfo(lcRecording, "Deleted %s to make room for the recording (%s)%s", path.c_str(),
               why.c_str(), shippingToo ? ", although its on-file-done command has not ended" : "");
        return true;
    }
    return false;
}
