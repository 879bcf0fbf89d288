// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Single-frame recording into an AVI file: each chunk a FramePipeline encoded is appended to the
// file at once (OpenDmlFile keeps the file readable at every moment). The file is synced at least
// once a second. Opening on a file that already holds a recording keeps its frames: the new ones
// follow them, in place when the format is the same, otherwise after the old frames have been
// converted into a new file that replaces the old one only when complete. The syncs and the
// conversion run on the capture service's I/O worker, so the caller never waits on the disk; frames
// taken while an old file is converted are held and follow its frames once it is done.

#include "platform/avicap/avi/OpenDmlFile.h"
#include "platform/avicap/base/Result.h"
#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/win/Clock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class QTimer;

namespace avicap {

class RecordingReader;

// The frames' settings (the conversion of an old recording encodes with them too) and the file's.
struct AviWriterSettings : FramePipelineSettings
{
    std::uint32_t microSecPerFrame = 33333; // the file's frame period (dwRequestMicroSecPerFrame)
    std::uint32_t playbackRate = 0; // frames a second the header gives players; 0: as captured
    std::uint32_t maxFrames = 1800; // frames one file takes (dwIndexSize); more fail
    std::uint64_t segmentBytes = OpenDmlFile::DefaultSegmentBytes; // smaller only in tests
    std::uint32_t indexEntries = OpenDmlFile::DefaultIndexEntries; // fewer only in tests
};

class AviWriter
{
public:
    // Frames held while an old file is converted take at most this much memory; more fail.
    static constexpr std::size_t MaxHeldBytes = std::size_t(512) << 20;

    // Told on the caller's thread, as events: the progress of a conversion, its end, failures
    // that no call returns (a conversion that failed), and the file found gone from its folder.
    struct Listener
    {
        std::function<void(const std::string&)> status;
        std::function<void(const std::string&)> error;
        std::function<void(const std::string&)> done;
        std::function<void(const std::string&)> lost;
    };

    AviWriter();
    ~AviWriter(); // completes an open file
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Opens path for recording chunks of format (completing any file open before): that of a
    // FramePipeline of the same settings, whose encoder the conversion of old frames makes again.
    // Fails with the reason: a missing folder, no permission, a file that holds something else, a
    // full disk. The capture window has refused a name too long for the platform before it gets
    // here.
    // A recording of another format in the file is converted on the I/O worker; frames written
    // meanwhile are held.
    Result open(const std::string& path, const AviStreamFormat& format,
                const AviWriterSettings& settings);

    // Whether a frame may follow now; asked before it is encoded, so that an encoder never takes
    // a frame the file refuses (an H.264 frame leans on the one before). Fails when the file holds
    // maxFrames frames, once the file is lost, and once with a sync that failed.
    Result admit();
    // Appends one encoded frame, when admitted. Fails too when the write fails (the file then
    // stays as it was, and a later frame may succeed).
    Result append(const std::uint8_t* data, std::size_t size, bool keyFrame);

    // The file is lost: its name or its folder went while it was open (the sync, once a second,
    // looks), or a write failed for another reason than a full disk (a disk pulled: the
    // descriptor is dead). Frames only reach the path again through a new open.
    bool lost() const { return !m_gone.empty() || m_broken; }
    // Why the file's frames are not where its name says: its folder or its name gone; else "".
    const std::string& gone() const { return m_gone; }

    // Writes the indexes and the final header: the file is complete. While a conversion runs,
    // the worker completes the file after it, with the frames held: closing does not wait, and
    // opening the same file again waits for that.
    Result close();

    bool isOpen() const { return m_file != nullptr || m_joining; }
    bool converting() const { return m_joining || !m_held.empty(); } // frames are held
    // The old frames are still being converted (not while a file of the same format is taken
    // up again, which holds the frames too, for a moment).
    bool joining() const { return m_joining && !m_takingUp; }
    const std::string& path() const { return m_path; }
    const AviWriterSettings& settings() const { return m_settings; }
    std::uint32_t frameCount() const; // in the file, earlier recordings' frames included

private:
    struct Link; // lets the worker's results find the writer, or find it gone
    struct Joined;
    struct Held
    {
        std::vector<std::uint8_t> data;
        bool keyFrame = true;
    };
    // The open file and its folder, as they were found when it was opened.
    struct Place
    {
        std::string path;
        std::string folder;
        bool folderKnown = false; // it could be looked at then
        dev_t folderDevice = 0;
        ino_t folderInode = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // On the worker: "" while place still holds the file open on fd, else what became of it.
    static std::string lostFrom(int fd, const Place& place);

    Result createFile(win::UniqueFd fd, const std::string& path,
                      const OpenDmlFile::Options& options);
    Result openExisting(win::UniqueFd fd, std::uint64_t size, const OpenDmlFile::Options& options,
                        bool& created);
    Result keepAside(win::UniqueFd fd, const OpenDmlFile::Refusal& refusal,
                     const OpenDmlFile::Options& options, bool& created);
    static Expected<std::unique_ptr<OpenDmlFile>>
    keptAside(win::UniqueFd fd, const OpenDmlFile::Refusal& refusal, const std::string& path,
              const AviStreamFormat& format, const OpenDmlFile::Options& options);
    Result startTakeUp(std::unique_ptr<OpenDmlFile> file, const OpenDmlFile::Options& options,
                       win::UniqueFd unexamined, std::uint32_t frames);
    static void takeUp(Joined& job);
    Result startJoin(const OpenDmlFile::Options& options, std::unique_ptr<OpenDmlFile> old,
                     std::unique_ptr<RecordingReader> reader);
    static void join(Joined& job);
    void joinProgress(int percent);
    void joinDone(Joined& job);
    void appendHeld();
    Result closeWhileJoining();
    void tookFile();
    void scheduleSync();
    void startSync();
    void syncDone(const Result& synced, const std::string& gone);
    void syncFolderLater(const std::string& folder);
    template <typename Done> void onWorker(std::function<Result()> job, Done done);

    AviWriterSettings m_settings;
    std::string m_path;
    AviStreamFormat m_format; // the chunks'
    std::unique_ptr<OpenDmlFile> m_file;
    win::Clock::time_point m_lastSync{};
    bool m_unsynced = false;
    bool m_syncing = false;                       // a sync runs on the worker
    Result m_syncError = Result::success();       // a failed sync, told with the next frame
    std::unique_ptr<win::ClockTimer> m_syncTimer; // on the clock's seam: tests advance it
    std::shared_ptr<win::UniqueFd> m_syncFd;      // a dup of the file's, for the worker
    std::shared_ptr<Link> m_link;
    Place m_place;
    std::string m_gone;             // the file's name or folder went, as a sync found
    bool m_broken = false;          // a write failed, not for want of room
    std::uint64_t m_generation = 0; // counts the files opened, so a late result finds its own

    bool m_joining = false;
    bool m_takingUp = false;        // m_joining, for a file of the same format
    std::uint32_t m_keptFrames = 0; // the frames of the file taken up, while m_takingUp
    std::shared_ptr<Joined> m_join; // while m_joining
    std::string m_joinError;        // a conversion that failed: every frame fails with it
    std::deque<Held> m_held;
    std::size_t m_heldBytes = 0;
    std::unique_ptr<QTimer> m_heldTimer; // appends the held frames a few at a time
    Listener m_listener;
};

} // namespace avicap
