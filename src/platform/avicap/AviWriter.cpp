/*
 * Records frames into an AVI file, adding to a recording already there where it can. Opening
 * prepares an encoder and then starts a new file, resumes one of the same format, or converts an
 * older one into a fresh file that takes its place. Each frame is passed through or encoded,
 * appended, and synced to the disk about once a second, either at once or from a timer. A failed
 * sync on the timer is kept and reported by the next write or the close. Nothing is locked, so
 * calls belong on the thread whose Qt event loop runs the timer.
 */
#include "platform/avicap/AviWriter.h"

#include "platform/avicap/Frame.h"
#include "platform/avicap/MotionJpegEncoder.h"
#include "platform/avicap/RecordingReader.h"
#include "platform/win/Clock.h"

#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace avicap {

namespace {

// Bounds how much of a recording a power loss can take: about the last second.
constexpr auto SyncInterval = std::chrono::seconds(1);

// "a.avi" gives ".", "/a.avi" gives "/" and "/x/a.avi" gives "/x".
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new or renamed file is only safe from power loss once its folder's entry is on the disk.
Result syncFolder(const std::string& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0)
        return Result::failure(errnoMessage("Cannot sync the folder " + folder, errno));
    return Result::success();
}

// A file cut off while its header was being written, before any frame could follow it.
bool tornHeader(int fd, std::uint64_t size)
{
    std::uint8_t head[24];
    // Too short for the fields below, so the first four bytes decide: ten bytes starting with RIFF
    // count as torn, while a file of two bytes does not.
    if (size < sizeof head)
        return size >= 4 && ::pread(fd, head, 4, 0) == 4 && std::memcmp(head, "RIFF", 4) == 0;
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI LIST", 8) != 0 ||
        std::memcmp(head + 20, "hdrl", 4) != 0)
        return false;
    // The size is stored with its lowest byte first. It counts from byte 20, so a list of 300
    // bytes needs a file of at least 320, and one of 200 bytes was cut off.
    const std::uint64_t hdrlSize = std::uint64_t(head[16]) | std::uint64_t(head[17]) << 8 |
                                   std::uint64_t(head[18]) << 16 | std::uint64_t(head[19]) << 24;
    return 20 + hdrlSize > size;
}

} // namespace

AviWriter::AviWriter() : m_syncTimer(std::make_unique<QTimer>())
{
    m_syncTimer->setSingleShot(true);
    // The timer belongs to this object and goes with it, so the captured pointer cannot outlive
    // the writer.
    QObject::connect(m_syncTimer.get(), &QTimer::timeout, [this] { syncDeferred(); });
}

AviWriter::~AviWriter()
{
    (void)close();
}

std::uint32_t AviWriter::frameCount() const
{
    return m_file ? m_file->frames() : 0;
}

// Any recording still open is closed first and its result dropped; a caller who needs that result
// calls close() beforehand.
Result AviWriter::open(const std::string& path, const AviWriterSettings& settings)
{
    (void)close();
    if (path.empty())
        return Result::failure("No capture file name is set");
    if (path.size() >= MaxPath)
        return Result::failure("Cannot open " + path.substr(0, 40) + "...: the name is " +
                               std::to_string(path.size()) + " bytes long, the limit is " +
                               std::to_string(MaxPath - 1));
    m_settings = settings;
    m_path = path;
    m_syncError.clear();
    // The encoder comes before the file, because its stream format goes into a new file's header
    // and decides whether an existing file can be continued.
    if (Result made =
            FrameEncoder::create(settings.encoder, settings.width, settings.height, m_encoder);
        !made)
        return made;

    // There is no O_TRUNC: an existing recording must survive being opened. Reading is needed as
    // well, to inspect and resume it.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd)
        return Result::failure(errnoMessage("Cannot open " + path, errno));
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        return Result::failure(errnoMessage("Cannot open " + path, errno));
    if (!S_ISREG(info.st_mode))
        return Result::failure("Cannot record into " + path + ": it is not a regular file");

    OpenDmlFile::Options options;
    options.microSecPerFrame = settings.microSecPerFrame;
    options.playbackRate = settings.playbackRate;
    options.segmentBytes = settings.segmentBytes;
    options.maxFrames = settings.maxFrames;
    Result opened = Result::success();
    // The size alone decides, so an empty file that was already there is treated like a new one.
    if (info.st_size == 0) {
        opened =
            OpenDmlFile::create(std::move(fd), path, m_encoder->streamFormat(), options, m_file);
        if (opened)
            opened = syncFolder(folderOf(path));
    } else {
        opened = openExisting(std::move(fd), static_cast<std::uint64_t>(info.st_size), options);
    }
    // m_file may already be set when a later step fails, for instance the folder sync at the end
    // of join(). It is cleared because a set m_file is what tells the other methods that a
    // recording is open.
    if (!opened) {
        m_file.reset();
        m_encoder.reset();
        return opened;
    }
    // The interval counts from here, so a frame written within the first second is synced by the
    // timer.
    m_lastSync = std::chrono::steady_clock::now();
    m_unsynced = false;
    return Result::success();
}

Result AviWriter::openExisting(UniqueFd fd, std::uint64_t size, const OpenDmlFile::Options& options)
{
    std::unique_ptr<OpenDmlFile> old;
    // Success with old left empty means the file could not be continued as it is. The descriptor
    // is used again below in that case, so resume() must leave it open then.
    if (Result resumed = OpenDmlFile::resume(fd, m_path, options.segmentBytes, old); !resumed)
        return resumed;
    // The same format: new frames go straight after the old ones, and only the frame rate is
    // updated.
    if (old && old->format() == m_encoder->streamFormat()) {
        m_file = std::move(old);
        return m_file->setMicroSecPerFrame(options.microSecPerFrame, options.playbackRate);
    }
    if (!old && tornHeader(fd.get(), size)) {
        // Nothing was recorded yet: the file starts afresh.
        if (::ftruncate(fd.get(), 0) != 0)
            return Result::failure(errnoMessage("Cannot open " + m_path, errno));
        return OpenDmlFile::create(std::move(fd), m_path, m_encoder->streamFormat(), options,
                                   m_file);
    }
    // Another format, or another maker's file: its frames are converted. The old file stays
    // untouched (apart from the repair of a torn end) until the joined one replaces it.
    old.reset();
    // join() opens the recording again by its name, so nothing here needs to hold it any longer.
    fd.reset();
    return join(options);
}

// Encodes every frame of the old recording anew into a hidden file beside it, then renames that
// over the original. Until the rename, a failure costs only the temporary file.
Result AviWriter::join(const OpenDmlFile::Options& options)
{
    std::unique_ptr<RecordingReader> reader;
    if (Result readable = RecordingReader::open(m_path, reader); !readable)
        return Result::failure("Cannot record into " + m_path +
                               ": it holds something this program cannot add frames to (" +
                               readable.error() + ")");

    const std::string folder = folderOf(m_path);
    // "/v/a.avi" gives "/v/.a.avi.joining". It has to be in the same folder, since a rename
    // replaces a file in one step only within one file system.
    const std::string temporary = folder + "/." + baseNameOf(m_path) + ".joining";
    if (temporary.size() >= MaxPath)
        return Result::failure("Cannot convert " + m_path + ": its name is too long");
    // A name left by a crash during an earlier join is made anew; O_EXCL keeps it our own file.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return Result::failure(errnoMessage("Cannot remove " + temporary, errno));
    UniqueFd fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd)
        return Result::failure(errnoMessage("Cannot open " + temporary, errno));
    struct stat original
    {
    };
    // The replacement takes over the permissions of the original. This is a best effort: a failure
    // does not stop the conversion.
    if (::stat(m_path.c_str(), &original) == 0)
        (void)::fchmod(fd.get(), original.st_mode & 07777);

    std::unique_ptr<OpenDmlFile> joined;
    Result r =
        OpenDmlFile::create(std::move(fd), temporary, m_encoder->streamFormat(), options, joined);
    const int width = m_settings.width;
    const int height = m_settings.height;
    std::vector<std::uint8_t> picture;
    bool got = true;
    // Ends when the reader has no more frames, which clears got, or at the first error, which
    // stays in r. Pictures arrive already in the new size, three bytes a pixel.
    while (r && got) {
        r = reader->next(picture, width, height, got);
        if (r && got)
            r = m_encoder->encode(picture.data(), width * 3, m_encoded);
        if (r && got)
            r = joined->appendFrame(m_encoded.data.data(), m_encoded.data.size(),
                                    m_encoded.keyFrame);
    }
    reader.reset();
    // The data must be on the disk before the rename. Otherwise a power loss could leave the
    // recording's name on a file whose contents were never written, with the original gone.
    if (r)
        r = joined->sync();
    if (r && ::rename(temporary.c_str(), m_path.c_str()) != 0)
        r = Result::failure(errnoMessage("Cannot replace " + m_path, errno));
    if (!r) {
        joined.reset();
        ::unlink(temporary.c_str());
        return Result::failure("Cannot convert the recording in " + m_path +
                               " to the new format: " + r.error());
    }
    // The file was made under the temporary name, which no longer exists.
    joined->setPath(m_path);
    m_file = std::move(joined);
    // The encoder starts the new frames afresh (an H.264 stream with a key frame).
    if (Result made = FrameEncoder::create(m_settings.encoder, width, height, m_encoder); !made)
        return made;
    return syncFolder(folder);
}

// Finds the bytes to store for a frame. On success data points either into the frame itself or
// into m_encoded, so it holds only while the frame lives and until the next frame is encoded.
Result AviWriter::prepare(const Frame& frame, const std::uint8_t*& data, std::size_t& size,
                          bool& keyFrame)
{
    const int width = m_settings.width;
    const int height = m_settings.height;
    // The cast comes first so that the product is computed in size_t and cannot overflow an int.
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * height * 3;
    const std::uint8_t* picture = nullptr;

    if (frame.jpeg) {
        int jpegWidth = 0;
        int jpegHeight = 0;
        if (Result header =
                m_jpeg.readSize(frame.data.data(), frame.data.size(), jpegWidth, jpegHeight);
            !header)
            return header;
        // The cheapest path: a JPEG of the right size goes into the file unchanged, with no loss
        // from a second encoding. A stamp rules it out, because drawing needs the decoded picture.
        if (m_settings.encoder.kind == EncoderKind::MotionJpeg && !m_settings.stamp &&
            jpegWidth == width && jpegHeight == height) {
            data = frame.data.data();
            size = frame.data.size();
            keyFrame = true;
            return Result::success();
        }
        if (Result decoded = m_jpeg.decompress(frame.data.data(), frame.data.size(), m_decoded,
                                               jpegWidth, jpegHeight);
            !decoded)
            return decoded;
        if (jpegWidth == width && jpegHeight == height) {
            // Swapping hands the pixels over without a copy, and both buffers keep their memory
            // for the next frame.
            m_picture.swap(m_decoded);
        } else {
            m_picture.resize(pictureBytes);
            const std::uint8_t* src[4] = {m_decoded.data(), nullptr, nullptr, nullptr};
            // BGR24 keeps all three colours in one plane, so only the first entry of each array is
            // used.
            const int srcLinesize[4] = {jpegWidth * 3, 0, 0, 0};
            std::uint8_t* dst[4] = {m_picture.data(), nullptr, nullptr, nullptr};
            const int dstLinesize[4] = {width * 3, 0, 0, 0};
            if (Result scaled =
                    m_converter.convert(src, srcLinesize, AV_PIX_FMT_BGR24, jpegWidth, jpegHeight,
                                        dst, dstLinesize, AV_PIX_FMT_BGR24, width, height);
                !scaled)
                return scaled;
        }
        picture = m_picture.data();
    } else if (frame.pixelFormat == AV_PIX_FMT_BGR24 && frame.width == width &&
               frame.height == height && frame.data.size() >= pictureBytes) {
        // The frame is const, so the stamp is drawn on a copy. Without a stamp the encoder reads
        // the frame's own pixels.
        if (m_settings.stamp) {
            m_picture.assign(frame.data.begin(), frame.data.begin() + pictureBytes);
            picture = m_picture.data();
        } else {
            picture = frame.data.data();
        }
    } else {
        m_picture.resize(pictureBytes);
        if (Result converted =
                m_converter.toBgr24(frame, m_picture.data(), width * 3, width, height);
            !converted)
            return converted;
        picture = m_picture.data();
    }

    if (m_settings.stamp) {
        // A capture time of zero counts as not set, and the current time is stamped instead.
        const auto time =
            frame.captured.time_since_epoch().count() != 0 ? frame.captured : win::Clock::now();
        m_stamp.draw(m_picture.data(), width, height, width * 3, time); // picture is m_picture here
    }
    if (Result encoded = m_encoder->encode(picture, width * 3, m_encoded); !encoded)
        return encoded;
    data = m_encoded.data.data();
    size = m_encoded.data.size();
    keyFrame = m_encoded.keyFrame;
    return Result::success();
}

Result AviWriter::writeFrame(const Frame& frame)
{
    if (!m_file)
        return Result::failure("No capture file is open");
    // A failure kept by the timer is reported once and then cleared. The frame of this call is not
    // written; the next call tries again.
    if (!m_syncError.empty())
        return Result::failure(std::exchange(m_syncError, {}));
    // Checked before prepare(), so a full file costs no decoding or encoding.
    if (m_file->frames() >= m_settings.maxFrames)
        return Result::failure("The capture file " + m_path + " is full: it takes " +
                               std::to_string(m_settings.maxFrames) + " frames");
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool keyFrame = true;
    if (Result prepared = prepare(frame, data, size, keyFrame); !prepared)
        return prepared;
    if (Result written = m_file->appendFrame(data, size, keyFrame); !written)
        return written;
    m_unsynced = true;
    return syncIfDue();
}

Result AviWriter::syncIfDue()
{
    const auto now = std::chrono::steady_clock::now();
    // If the last sync was 300 ms ago, the timer below is set to 701 ms. The extra millisecond
    // makes up for the fraction lost in the conversion, so it does not fire too early. A timer
    // already running is left alone, or steady frames would keep pushing the sync back.
    if (now - m_lastSync >= SyncInterval) {
        m_syncTimer->stop();
        m_lastSync = now;
        m_unsynced = false;
        return m_file->sync();
    }
    // Frames come faster than once a second: the rest follow on the timer, within the second.
    if (!m_syncTimer->isActive())
        m_syncTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(
                               SyncInterval - (now - m_lastSync)) +
                           std::chrono::milliseconds(1));
    return Result::success();
}

void AviWriter::syncDeferred()
{
    // Nothing is left to do if the file was closed or its last frame is already synced.
    if (!m_file || !m_unsynced)
        return;
    m_lastSync = std::chrono::steady_clock::now();
    m_unsynced = false;
    // No caller is waiting for a result here, so the message is kept for writeFrame() or close().
    if (Result synced = m_file->sync(); !synced)
        m_syncError = synced.error();
}

// Can be called at any time and more than once; without an open file it succeeds. The timer is
// stopped first, so no sync is left pending for a file that is gone.
Result AviWriter::close()
{
    if (m_syncTimer)
        m_syncTimer->stop();
    if (!m_file)
        return Result::success();
    Result finished = m_file->finish();
    m_file.reset();
    m_encoder.reset();
    // An error from finishing the file takes precedence over one kept from the timer, which open()
    // clears at the next recording.
    if (!m_syncError.empty() && finished)
        return Result::failure(std::exchange(m_syncError, {}));
    return finished;
}

} // namespace avicap
