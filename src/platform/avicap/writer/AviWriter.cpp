// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/writer/AviWriter.h"

#include "platform/avicap/avi/CaptureFileOpen.h"
#include "platform/avicap/avi/DiskSync.h"
#include "platform/avicap/avi/OpenDmlScanner.h"
#include "platform/avicap/avi/RecordingKeptAside.h"
#include "platform/avicap/avi/RecordingReader.h"
#include "platform/avicap/picture/LibavLog.h"
#include "platform/win/Clock.h"
#include "platform/win/FilePath.h"
#include "platform/win/FolderSync.h"
#include "platform/win/WinTypes.h"
#include "platform/win/services/EventLog.h"
#include "platform/win/services/IoWorker.h"

#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

namespace avicap {

using win::IoWorker;

namespace {

constexpr auto SyncInterval = std::chrono::seconds(1);

Result syncFolder(const std::string& folder)
{
    return win::syncFolder(folder, [](int fd, const std::string& what) {
        return syncToDisk(fd, SyncKind::Folder, what);
    });
}

// A file cut off while its header was being written, before any frame could follow it: the start
// of a RIFF AVI header, shorter than the largest header written, with no movi list in it.
bool tornHeader(int fd, std::uint64_t size)
{
    constexpr std::uint64_t LargestHeader = std::uint64_t(2) << 20;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(size, LargestHeader)));
    if (size > LargestHeader || size < 4 ||
        ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return false;
    static constexpr char movi[] = {'m', 'o', 'v', 'i'};
    if (std::search(bytes.begin(), bytes.end(), std::begin(movi), std::end(movi)) != bytes.end())
        return false;
    if (size < 24)
        return true;
    if (std::memcmp(bytes.data() + 8, "AVI LIST", 8) != 0 ||
        std::memcmp(bytes.data() + 20, "hdrl", 4) != 0)
        return false;
    const std::uint64_t hdrlSize = std::uint64_t(bytes[16]) | std::uint64_t(bytes[17]) << 8 |
                                   std::uint64_t(bytes[18]) << 16 | std::uint64_t(bytes[19]) << 24;
    return 20 + hdrlSize > size;
}

// Room may come back for a descriptor that failed for want of it; a disk that failed or went
// does not come back to it. 0: no system call failed (a full index, say).
bool roomMayComeBack(int error)
{
    return error == 0 || error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// Files whose conversion or repair a closed writer left to the worker to complete; GUI thread
// only. A repaired one is known to be ours, of format, with frames once it is done.
struct Completing
{
    std::string path;
    std::optional<AviStreamFormat> format;
    std::uint32_t frames = 0;
};
std::map<std::uint64_t, Completing>& completing()
{
    static std::map<std::uint64_t, Completing> files;
    return files;
}

const Completing* completingOf(const std::string& path)
{
    const Completing* last = nullptr;
    for (const auto& [id, file] : completing())
        if (file.path == path)
            last = &file;
    return last;
}

} // namespace

struct AviWriter::Link
{
    AviWriter* writer;
};

// A conversion of an old recording, or the repair of one of the same format: what the worker
// gets, and what it hands back.
struct AviWriter::Joined
{
    std::string path;
    bool takeUp = false;      // file is examined, to be repaired and gone on with as it is
    win::UniqueFd unexamined; // or this, to be examined first: a file of format
    AviStreamFormat format;
    std::unique_ptr<OpenDmlFile> old; // examined, of another format: repaired before the join
    std::unique_ptr<RecordingReader> reader;
    std::unique_ptr<FrameEncoder> encoder;
    OpenDmlFile::Options options;
    int width = 0;
    int height = 0;
    std::weak_ptr<Link> link;
    std::uint64_t generation = 0;

    std::unique_ptr<OpenDmlFile> file;
    std::string error;
    Result syncError = Result::success();
};

AviWriter::AviWriter()
    : m_syncTimer(std::make_unique<win::ClockTimer>([this] {
          m_syncTimer->stop(); // once
          if (m_unsynced)
              scheduleSync();
      })),
      m_link(std::make_shared<Link>(Link{this})), m_heldTimer(std::make_unique<QTimer>())
{
    routeLibavLog();
    m_heldTimer->setSingleShot(true);
    QObject::connect(m_heldTimer.get(), &QTimer::timeout, [this] { appendHeld(); });
}

AviWriter::~AviWriter()
{
    (void)close();
}

std::uint32_t AviWriter::frameCount() const
{
    return (m_file ? m_file->frames() : m_keptFrames) + static_cast<std::uint32_t>(m_held.size());
}

std::string AviWriter::lostFrom(int fd, const Place& place)
{
    // A folder that cannot be looked at for another reason (a disk that fails) is left to the
    // writes, which tell it.
    struct stat folder
    {
    };
    if (::stat(place.folder.c_str(), &folder) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "its folder " + ExtractFilePath(place.path) + " is gone";
    } else if (place.folderKnown &&
               (folder.st_dev != place.folderDevice || folder.st_ino != place.folderInode)) {
        // rm -rf and a new folder, or umount -l: the name leads elsewhere now.
        return "its folder " + ExtractFilePath(place.path) +
               " was removed or its file system detached; the folder by that name is another one";
    }
    struct stat file
    {
    };
    struct stat named
    {
    };
    const bool unlinked = ::fstat(fd, &file) == 0 && file.st_nlink == 0;
    if (unlinked || ::lstat(place.path.c_str(), &named) != 0 || named.st_dev != place.device ||
        named.st_ino != place.inode)
        return "it was deleted or replaced";
    return {};
}

Result AviWriter::open(const std::string& path, const AviStreamFormat& format,
                       const AviWriterSettings& settings)
{
    (void)close();
    if (path.empty())
        return Result::failure("No capture file name is set");
    ++m_generation;
    m_keptFrames = 0;
    m_settings = settings;
    m_path = path;
    m_syncError = Result::success();
    m_gone.clear();
    m_broken = false;
    m_joinError.clear();
    m_format = format;
    // A file a closed writer left to the worker to complete: one of this format is taken up
    // behind that on the worker; anything else is waited for (a conversion's outcome decides).
    std::optional<std::uint32_t> pendingFrames;
    if (const Completing* pending = completingOf(path);
        pending && pending->format && *pending->format == m_format)
        pendingFrames = pending->frames;
    else
        while (completingOf(path) != nullptr)
            IoWorker::instance().drain();

    auto opened = openCaptureFile(path);
    if (!opened)
        return opened.result();
    win::UniqueFd fd = std::move(opened).value();
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        return errnoFailure("Cannot open " + path, errno);
    if (!S_ISREG(info.st_mode))
        return Result::failure("Cannot record into " + path + ": it is not a regular file");
    // Where the file is, so that the syncs can tell when it is no longer there.
    m_place = Place{path, win::folderOf(path), false, 0, 0, info.st_dev, info.st_ino};
    struct stat folder
    {
    };
    if (::stat(m_place.folder.c_str(), &folder) == 0) {
        m_place.folderKnown = true;
        m_place.folderDevice = folder.st_dev;
        m_place.folderInode = folder.st_ino;
    }

    OpenDmlFile::Options options;
    options.microSecPerFrame = settings.microSecPerFrame;
    options.playbackRate = settings.playbackRate;
    options.segmentBytes = settings.segmentBytes;
    options.maxFrames = settings.maxFrames;
    options.indexEntries = settings.indexEntries;
    Result taken = Result::success();
    bool created = info.st_size == 0;
    if (pendingFrames) {
        created = false;
        taken = startTakeUp(nullptr, options, std::move(fd), *pendingFrames);
    } else if (created)
        taken = createFile(std::move(fd), path, options);
    else
        taken =
            openExisting(std::move(fd), static_cast<std::uint64_t>(info.st_size), options, created);
    if (!taken) {
        m_file.reset();
        return taken;
    }
    m_lastSync = win::Clock::now();
    m_unsynced = false;
    if (m_file) {
        tookFile();
        // The header goes to the disk on the worker, as the frames do.
        startSync();
    }
    if (created)
        syncFolderLater(win::folderOf(path));
    return Result::success();
}

// A new file in the encoder's format, the writer's file from now on.
Result AviWriter::createFile(win::UniqueFd fd, const std::string& path,
                             const OpenDmlFile::Options& options)
{
    auto file = OpenDmlFile::create(std::move(fd), path, m_format, options);
    if (!file)
        return file.result();
    m_file = std::move(*file);
    return Result::success();
}

Result AviWriter::openExisting(win::UniqueFd fd, std::uint64_t size,
                               const OpenDmlFile::Options& options, bool& created)
{
    // A file of ours in this format is examined on the worker too: the walk reads every chunk's
    // header, which in a long hour no longer in the page cache takes seconds. Here only its
    // header and its last index chunk are read, for the frames it holds; those taken meanwhile
    // are held and follow.
    if (const auto glance = OpenDmlScanner::glance(fd.get(), size);
        glance && glance->format == m_format)
        return startTakeUp(nullptr, options, std::move(fd), glance->frames);
    // Only read here: the repair truncates, which waits for the write-back of the pages it cuts
    // (a file just completed is being synced on the worker), so it runs on the worker.
    OpenDmlFile::Refusal refusal;
    auto examined = OpenDmlFile::examine(fd, m_path, options.segmentBytes, &refusal);
    if (!examined)
        return examined.result();
    std::unique_ptr<OpenDmlFile> old = std::move(*examined);
    if (old && old->format() == m_format) {
        const std::uint32_t frames = old->frames();
        if (!old->damage().empty())
            qCWarning(lcRecording).noquote()
                << "The recording in" << m_path.c_str() << "is damaged:" << old->damage().c_str()
                << "- its" << frames << "frames are kept and the new ones follow them";
        return startTakeUp(std::move(old), options, win::UniqueFd(), frames);
    }
    if (!old && tornHeader(fd.get(), size)) {
        // Nothing was recorded yet: the file starts afresh.
        if (::ftruncate(fd.get(), 0) != 0)
            return errnoFailure("Cannot open " + m_path, errno);
        created = true; // its folder entry may not have reached the disk before the crash
        return createFile(std::move(fd), m_path, options);
    }
    if (old || !refusal.ours) {
        // Another format, or another maker's AVI: its frames are converted. The old file stays
        // untouched (apart from the repair of a torn end) until the joined one replaces it.
        auto reader = RecordingReader::open(m_path);
        if (reader) {
            fd.reset();
            return startJoin(options, std::move(old), std::move(*reader));
        }
        refusal.reason = reader.error();
        if (old) {
            // Ours, of another format that cannot be read back: kept aside as it is.
            refusal.ours = true;
            refusal.frames = old->frames();
            fd = win::UniqueFd(::fcntl(old->descriptor(), F_DUPFD_CLOEXEC, 0));
            old.reset();
        }
    }
    return keepAside(std::move(fd), refusal, options, created);
}

// What cannot be taken up is never cut: it moves aside whole, and the hour goes on in a new file.
Result AviWriter::keepAside(win::UniqueFd fd, const OpenDmlFile::Refusal& refusal,
                            const OpenDmlFile::Options& options, bool& created)
{
    auto fresh = keptAside(std::move(fd), refusal, m_path, m_format, options);
    if (!fresh)
        return fresh.result();
    created = true; // and the rename is in the folder too
    m_file = std::move(*fresh);
    return Result::success();
}

// The file moved aside, a new one made in its place; on the GUI thread or on the worker.
Expected<std::unique_ptr<OpenDmlFile>>
AviWriter::keptAside(win::UniqueFd fd, const OpenDmlFile::Refusal& refusal, const std::string& path,
                     const AviStreamFormat& format, const OpenDmlFile::Options& options)
{
    const std::string why =
        "it holds something this program cannot add frames to (" + refusal.reason + ")";
    auto aside = keepRecordingAside(fd.get(), path);
    if (!aside)
        return Result::failure("Cannot record into " + path + ": " + why + "; " + aside.error());
    fd.reset();
    const std::string kept =
        refusal.ours ? "the " + std::to_string(refusal.frames) + " frames found in it stay there"
                     : "no frames this program can read are in it";
    const std::string message = "Kept " + path + " aside as " + *aside + ": " + why + "; " + kept +
                                ". The hour goes on in a new file";
    // Only logged: nothing keeps frames from the file, so nothing is shown over the picture.
    qCWarning(lcRecording).noquote() << message.c_str();
    win::UniqueFd fresh(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fresh)
        return errnoFailure("Cannot open " + path, errno);
    return OpenDmlFile::create(std::move(fresh), path, format, options);
}

Result AviWriter::startTakeUp(std::unique_ptr<OpenDmlFile> file,
                              const OpenDmlFile::Options& options, win::UniqueFd unexamined,
                              std::uint32_t frames)
{
    auto job = std::make_shared<Joined>();
    job->takeUp = true;
    job->path = m_path;
    job->options = options;
    job->link = m_link;
    job->generation = m_generation;
    job->format = m_format;
    job->unexamined = std::move(unexamined);
    m_keptFrames = frames;
    job->file = std::move(file);
    m_joining = true;
    m_takingUp = true;
    m_join = job;
    IoWorker::instance().run([job] {
        takeUp(*job);
        IoWorker::instance().post([job] {
            const auto link = job->link.lock();
            if (link && link->writer->m_generation == job->generation)
                link->writer->joinDone(*job);
        });
    });
    return Result::success();
}

// On the worker: the repair of an examined file, its frame period, and its sync.
void AviWriter::takeUp(Joined& job)
{
    if (!job.file) {
        // Examined here: the GUI thread only glanced at it (or it was completed on the worker
        // just before).
        OpenDmlFile::Refusal refusal;
        auto examined =
            OpenDmlFile::examine(job.unexamined, job.path, job.options.segmentBytes, &refusal);
        if (!examined) {
            job.error = examined.error();
            return;
        }
        if (!*examined && refusal.ours) {
            auto fresh =
                keptAside(std::move(job.unexamined), refusal, job.path, job.format, job.options);
            if (!fresh) {
                job.error = fresh.error();
                return;
            }
            job.file = std::move(*fresh);
            // The new file and the rename reach the disk before any frame counts on them.
            Result synced = job.file->sync();
            if (synced)
                synced = syncFolder(win::folderOf(job.path));
            if (!synced) {
                qCWarning(lcRecording) << synced.error().c_str();
                job.syncError = synced;
            }
            return;
        }
        if (!*examined || (*examined)->format() != job.format) {
            job.error = "Cannot record into " + job.path + ": it is no longer the recording it was";
            return;
        }
        job.file = std::move(*examined);
        if (!job.file->damage().empty())
            qCWarning(lcRecording).noquote()
                << "The recording in" << job.path.c_str()
                << "is damaged:" << job.file->damage().c_str() << "- its" << job.file->frames()
                << "frames are kept and the new ones follow them";
    }
    Result r = job.file->repair();
    if (r)
        r = job.file->setMicroSecPerFrame(job.options.microSecPerFrame, job.options.playbackRate);
    if (!r) {
        job.error = r.error();
        job.file.reset();
        return;
    }
    // A failed sync, as any other, fails the next frame; the file goes on.
    if (Result synced = job.file->sync(); !synced) {
        qCWarning(lcRecording) << synced.error().c_str();
        job.syncError = synced;
    }
}

Result AviWriter::startJoin(const OpenDmlFile::Options& options, std::unique_ptr<OpenDmlFile> old,
                            std::unique_ptr<RecordingReader> reader)
{
    auto job = std::make_shared<Joined>();
    job->old = std::move(old);
    job->reader = std::move(reader);
    // An encoder of its own: the new frames' encoder starts afresh (an H.264 stream with a key
    // frame) while the old frames are encoded on the worker.
    auto encoder = FrameEncoder::create(m_settings.encoder, m_settings.width, m_settings.height);
    if (!encoder)
        return encoder.result();
    job->encoder = std::move(*encoder);
    job->path = m_path;
    job->options = options;
    job->width = m_settings.width;
    job->height = m_settings.height;
    job->link = m_link;
    job->generation = m_generation;
    m_joining = true;
    m_join = job;
    qCInfo(lcRecording) << "Converting the recording in" << m_path.c_str()
                        << "to the new format; new frames are held until it is done";
    if (m_listener.status)
        m_listener.status("Converting the recording in " + m_path + " to the new format");
    IoWorker::instance().run([job] {
        join(*job);
        IoWorker::instance().post([job] {
            const auto link = job->link.lock();
            if (link && link->writer->m_generation == job->generation)
                link->writer->joinDone(*job);
        });
    });
    return Result::success();
}

// On the worker.
void AviWriter::join(Joined& job)
{
    const std::string folder = win::folderOf(job.path);
    const std::string temporary = folder + "." + ExtractFileName(job.path) + ".joining";
    auto fail = [&](const std::string& why) {
        job.error = "Cannot convert the recording in " + job.path + " to the new format: " + why;
    };
    if (temporary.size() >= static_cast<std::size_t>(MAX_PATH))
        return fail("its name is too long");
    if (job.old) {
        // A torn end of our own file of another format is cut off first; the reader opened
        // before the repair reads it anew.
        const Result repaired = job.old->repair();
        job.old.reset();
        if (!repaired)
            return fail(repaired.error());
        auto reader = RecordingReader::open(job.path);
        if (!reader)
            return fail(reader.error());
        job.reader = std::move(*reader);
    }
    // A name left by a crash during an earlier join is made anew; O_EXCL keeps it our own file.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return fail(errnoMessage("Cannot remove " + temporary, errno));
    win::UniqueFd fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd)
        return fail(errnoMessage("Cannot open " + temporary, errno));
    struct stat original
    {
    };
    if (::stat(job.path.c_str(), &original) == 0)
        (void)::fchmod(fd.get(), original.st_mode & 07777);

    auto made =
        OpenDmlFile::create(std::move(fd), temporary, job.encoder->streamFormat(), job.options);
    Result r = made.result();
    std::unique_ptr<OpenDmlFile> joined = std::move(made).valueOr(nullptr);
    std::vector<std::uint8_t> picture;
    EncodedPicture encoded;
    auto told = win::Clock::elapsedNow();
    int toldPercent = 0;
    bool got = true;
    while (r && got) {
        const Expected<bool> read = job.reader->next(picture, job.width, job.height);
        r = read.result();
        got = read.valueOr(false);
        if (r && got)
            r = job.encoder->encode(picture.data(), job.width * 3, encoded);
        if (r && got)
            r = joined->appendFrame(encoded.data.data(), encoded.data.size(), encoded.keyFrame);
        const auto now = win::Clock::elapsedNow();
        const int percent = static_cast<int>(job.reader->progress() * 100);
        if (r && got && now - told >= SyncInterval && percent != toldPercent) {
            told = now;
            toldPercent = percent;
            IoWorker::instance().post([link = job.link, generation = job.generation, percent] {
                const auto alive = link.lock();
                if (alive && alive->writer->m_generation == generation)
                    alive->writer->joinProgress(percent);
            });
        }
    }
    job.reader.reset();
    if (r)
        r = joined->sync();
    if (r && ::rename(temporary.c_str(), job.path.c_str()) != 0)
        r = errnoFailure("Cannot replace " + job.path, errno);
    if (!r) {
        joined.reset();
        ::unlink(temporary.c_str());
        return fail(r.error());
    }
    joined->setPath(job.path);
    if (Result synced = syncFolder(folder); !synced)
        return fail(synced.error()); // renamed all the same: the file holds the joined recording
    job.file = std::move(joined);
}

void AviWriter::joinProgress(int percent)
{
    if (m_listener.status)
        m_listener.status("Converting the recording in " + m_path +
                          " to the new format: " + std::to_string(percent) + " %");
}

void AviWriter::joinDone(Joined& job)
{
    m_joining = false;
    m_takingUp = false;
    m_join.reset();
    m_keptFrames = 0;
    if (job.takeUp && job.file) {
        m_file = std::move(job.file);
        tookFile();
        m_lastSync = win::Clock::now();
        m_unsynced = false;
        if (!job.syncError)
            m_syncError = job.syncError;
        appendHeld();
        return;
    }
    if (!job.file) {
        const std::size_t lost = m_held.size();
        m_held.clear();
        m_heldBytes = 0;
        m_joinError = job.error;
        if (lost != 0)
            m_joinError += "; the " + std::to_string(lost) + " frames taken meanwhile are lost";
        qCWarning(lcRecording) << m_joinError.c_str();
        if (m_listener.done && !job.takeUp)
            m_listener.done(m_joinError);
        if (m_listener.error)
            m_listener.error(m_joinError);
        return;
    }
    m_file = std::move(job.file);
    tookFile();
    qCInfo(lcRecording) << "The recording in" << m_path.c_str()
                        << "is converted:" << m_file->frames() << "frames; the" << m_held.size()
                        << "frames held follow them";
    if (m_listener.done)
        m_listener.done("The recording in " + m_path +
                        " is converted: " + std::to_string(m_file->frames()) + " frames");
    appendHeld();
}

void AviWriter::appendHeld()
{
    // A few at a time, so the event loop goes on between them.
    constexpr std::size_t BytesPerTurn = std::size_t(4) << 20;
    std::size_t bytes = 0;
    while (m_file && !m_held.empty() && bytes < BytesPerTurn) {
        Held& frame = m_held.front();
        bytes += frame.data.size();
        if (Result written =
                m_file->appendFrame(frame.data.data(), frame.data.size(), frame.keyFrame);
            !written) {
            qCWarning(lcRecording)
                << "A frame held during the conversion is lost:" << written.error().c_str();
            if (m_listener.error)
                m_listener.error(written.error());
        }
        m_heldBytes -= frame.data.size();
        m_held.pop_front();
        m_unsynced = true;
    }
    if (!m_held.empty())
        m_heldTimer->start(0);
    else if (m_unsynced)
        scheduleSync();
}

Result AviWriter::admit()
{
    if (!m_joinError.empty())
        return Result::failure(m_joinError);
    if (!isOpen())
        return Result::failure("No capture file is open");
    if (!m_gone.empty())
        return Result::failure("Lost " + m_path + ": " + m_gone, ENOENT);
    if (!m_syncError) {
        // The frames synced may be lost on a disk that failed: the path is worth opening again.
        if (!roomMayComeBack(m_syncError.errorNumber()))
            m_broken = true;
        return std::exchange(m_syncError, Result::success());
    }
    if (frameCount() >= m_settings.maxFrames)
        return Result::failure("The capture file " + m_path + " is full: it takes " +
                               std::to_string(m_settings.maxFrames) + " frames");
    return Result::success();
}

Result AviWriter::append(const std::uint8_t* data, std::size_t size, bool keyFrame)
{
    if (Result admitted = admit(); !admitted)
        return admitted;
    if (converting()) {
        if (m_heldBytes + size > MaxHeldBytes)
            return Result::failure("Cannot hold more frames while the recording in " + m_path +
                                   " is converted: " + std::to_string(m_heldBytes >> 20) +
                                   " MiB are held");
        m_held.push_back({std::vector<std::uint8_t>(data, data + size), keyFrame});
        m_heldBytes += size;
        return Result::success();
    }
    if (Result written = m_file->appendFrame(data, size, keyFrame); !written) {
        if (!roomMayComeBack(written.errorNumber()))
            m_broken = true;
        return written;
    }
    m_unsynced = true;
    scheduleSync();
    return Result::success();
}

void AviWriter::tookFile()
{
    const int fd = ::fcntl(m_file->descriptor(), F_DUPFD_CLOEXEC, 0);
    m_syncFd = fd >= 0 ? std::make_shared<win::UniqueFd>(fd) : nullptr;
    // A converted recording is a new file renamed over the old one: it is the one to look for.
    struct stat info
    {
    };
    if (::fstat(m_file->descriptor(), &info) == 0) {
        m_place.device = info.st_dev;
        m_place.inode = info.st_ino;
    }
}

void AviWriter::scheduleSync()
{
    if (!m_file || m_syncing)
        return; // the running sync comes back here when it is done
    const auto now = win::Clock::now();
    // A clock set back counts as a second gone by.
    if (now - m_lastSync >= SyncInterval || now < m_lastSync) {
        startSync();
        return;
    }
    // Frames come faster than once a second: the rest follow on the timer, within the second.
    if (!m_syncTimer->active())
        m_syncTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(
                               SyncInterval - (now - m_lastSync)) +
                           std::chrono::milliseconds(1));
}

void AviWriter::startSync()
{
    m_syncTimer->stop();
    m_lastSync = win::Clock::now();
    m_unsynced = false;
    if (!m_syncFd) {
        // No descriptor was left for a dup: the sync is done here.
        if (Result synced = m_file->sync(); !synced)
            m_syncError = synced;
        return;
    }
    m_syncing = true;
    // Once a second, with the sync: whether the file is still where its name says.
    auto gone = std::make_shared<std::string>();
    onWorker(
        [fd = m_syncFd, place = m_place, gone] {
            Result synced = syncToDisk(fd->get(), SyncKind::Data, "Cannot sync " + place.path);
            *gone = lostFrom(fd->get(), place);
            return synced;
        },
        [gone](AviWriter& writer, const Result& synced) { writer.syncDone(synced, *gone); });
}

void AviWriter::syncDone(const Result& synced, const std::string& gone)
{
    m_syncing = false;
    if (!synced)
        m_syncError = synced;
    if (!gone.empty() && m_gone.empty()) {
        m_gone = gone;
        const std::string text = "Lost " + m_path + ": " + gone;
        qCWarning(lcRecording, "%s", text.c_str());
        if (m_listener.lost)
            m_listener.lost(text);
        return; // nothing more of this file is worth a sync
    }
    if (m_unsynced)
        scheduleSync();
}

void AviWriter::syncFolderLater(const std::string& folder)
{
    onWorker([folder] { return syncFolder(folder); },
             [](AviWriter& writer, const Result& synced) {
                 if (!synced)
                     writer.m_syncError = synced;
             });
}

// A failure is logged on the worker, so that it is not lost even at exit, when nothing posted
// runs any more. One whose file the writer has left meanwhile (closed, or the writer gone) goes
// to the listener's error callback, which may outlive the writer.
template <typename Done> void AviWriter::onWorker(std::function<Result()> job, Done done)
{
    IoWorker::instance().run([job = std::move(job), done, link = std::weak_ptr<Link>(m_link),
                              generation = m_generation, late = m_listener.error] {
        Result result = job();
        if (!result)
            qCWarning(lcRecording) << result.error().c_str();
        IoWorker::instance().post([done, link, generation, late, result = std::move(result)] {
            const auto alive = link.lock();
            if (alive && alive->writer->m_generation == generation)
                done(*alive->writer, result);
            else if (!result && late)
                late(result.error());
        });
    });
}

// The worker runs the jobs in order: the conversion first, then this one, which appends the
// frames held and completes the file. The writer is free at once.
Result AviWriter::closeWhileJoining()
{
    auto held = std::make_shared<std::deque<Held>>(std::move(m_held));
    const std::shared_ptr<Joined> job = std::move(m_join);
    const std::string path = m_path;
    static std::uint64_t ids = 0;
    const std::uint64_t id = ++ids;
    Completing& entry = completing()[id];
    entry.path = path;
    if (m_takingUp) {
        entry.format = job->format;
        entry.frames = m_keptFrames + static_cast<std::uint32_t>(held->size());
    }
    IoWorker::instance().run([job, held, path, id] {
        if (job->file) {
            std::size_t lost = 0;
            for (const Held& frame : *held)
                if (!job->file->appendFrame(frame.data.data(), frame.data.size(), frame.keyFrame))
                    ++lost;
            Result finished = job->file->finish();
            if (finished)
                finished = job->file->sync();
            if (!finished)
                qCWarning(lcRecording) << finished.error().c_str();
            if (lost != 0)
                qCWarning(lcRecording) << lost << "frames held during the conversion of"
                                       << path.c_str() << "could not be written";
            // A file taken up was called complete when it was closed; a conversion only now.
            if (!job->takeUp)
                qCInfo(lcRecording)
                    << path.c_str() << "is complete with" << job->file->frames() << "frames";
            job->file.reset();
        } else {
            qCWarning(lcRecording) << job->error.c_str() << "; the" << held->size()
                                   << "frames taken meanwhile are lost";
        }
        IoWorker::instance().post([id] { completing().erase(id); });
    });
    ++m_generation; // the conversion's own result is not wanted here any more
    m_joining = false;
    m_takingUp = false;
    m_keptFrames = 0;
    m_heldBytes = 0;
    m_held.clear();
    m_syncing = false;
    m_syncFd.reset();
    if (m_heldTimer)
        m_heldTimer->stop();
    if (m_syncTimer)
        m_syncTimer->stop();
    return Result::success();
}

Result AviWriter::close()
{
    if (m_syncTimer)
        m_syncTimer->stop();
    if (m_joining)
        return closeWhileJoining();
    while (m_file && !m_held.empty())
        appendHeld();
    if (m_heldTimer)
        m_heldTimer->stop();
    if (m_syncTimer)
        m_syncTimer->stop();
    m_held.clear();
    m_heldBytes = 0;
    ++m_generation; // late results of this file are only logged and told
    m_syncing = false;
    m_syncFd.reset();
    if (!m_file)
        return Result::success();
    Result finished = m_file->finish();
    // The worker syncs the complete file after the syncs handed in before, and closes it.
    std::shared_ptr<OpenDmlFile> file = std::move(m_file);
    onWorker(
        [file, place = m_place, told = !m_gone.empty()]() mutable {
            Result synced = file->sync();
            // Gone in the last moment, after the last sync looked.
            if (const std::string gone = lostFrom(file->descriptor(), place);
                !gone.empty() && !told)
                qCWarning(lcRecording, "Lost %s: %s, before it was complete", place.path.c_str(),
                          gone.c_str());
            file.reset();
            return synced;
        },
        [](AviWriter& writer, const Result& synced) {
            if (!synced && writer.m_listener.error)
                writer.m_listener.error(synced.error());
        });
    if (!m_syncError && finished)
        return std::exchange(m_syncError, Result::success());
    return finished;
}

} // namespace avicap
