// SPDX-License-Identifier: GPL-2.0-or-later
// The files the writer makes, byte for byte: recordings already on disks are taken up again and
// read by players, so a change of layout must be a decision, never a side effect. Each case writes
// a fixed sequence of frames and compares the file's SHA-256 with the one it always had.
#include "platform/avicap/avi/OpenDmlFile.h"

#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace avicap;
using testing_support::TempFolder;

namespace {

AviStreamFormat h264()
{
    // Not intra only, so the key flag that append() passes differs from frame to frame.
    AviStreamFormat format;
    format.handler = makeFourcc('H', '2', '6', '4');
    format.compression = format.handler;
    format.width = 160;
    format.height = 120;
    format.extradata = {0x01, 0x64, 0x00, 0x1F, 0xFF}; // odd: strf takes a pad byte
    format.intraOnly = false;
    return format;
}

AviStreamFormat motionJpeg()
{
    AviStreamFormat format;
    format.handler = makeFourcc('M', 'J', 'P', 'G');
    format.compression = format.handler;
    format.width = 64;
    format.height = 48;
    return format;
}

// Odd and even sizes; an IDR slice every fifth frame, so a scan of H.264 finds the key frames.
std::vector<std::uint8_t> frameBytes(int i)
{
    // Frame 0 has 300 bytes, frame 1 has 337 and frame 19 has 1003.
    std::vector<std::uint8_t> bytes(300 + 37 * std::size_t(i));
    // The filler stays within 0x40 to 0xEF. With no zero byte in it, the start code written below
    // is the only one in the frame.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(0x40 + (k * 7 + std::size_t(i)) % 0xB0);
    bytes[0] = 0;
    bytes[1] = 0;
    bytes[2] = 1;
    // The low five bits are the NAL unit type: 0x65 gives 5, an IDR slice, and 0x41 gives 1,
    // another slice. The rule must agree with the key flag in append().
    bytes[3] = i % 5 == 0 ? 0x65 : 0x41;
    return bytes;
}

// A failed assertion leaves only this function; the caller's loop goes on, with the test already
// marked as failed.
void append(OpenDmlFile& file, int i)
{
    const auto bytes = frameBytes(i);
    const Result r = file.appendFrame(bytes.data(), bytes.size(), i % 5 == 0);
    ASSERT_TRUE(r) << r.error();
}

std::unique_ptr<OpenDmlFile> create(const std::string& path, const AviStreamFormat& format)
{
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // The hashes depend on these values. They are small so that few frames cross every boundary:
    // an index chunk takes three frames, and frames 0 to 9 alone hold 4665 bytes, more than a
    // segment of 4096.
    OpenDmlFile::Options options;
    options.microSecPerFrame = 250000;
    options.segmentBytes = 4096;
    options.indexEntries = 3;
    options.maxFrames = 40;
    auto made = OpenDmlFile::create(std::move(fd), path, format, options);
    // ASSERT needs a function that returns void, so a failure is noted here and null returned;
    // each caller checks for it.
    EXPECT_TRUE(made) << made.error();
    return std::move(made).valueOr(nullptr);
}

std::unique_ptr<OpenDmlFile> resume(const std::string& path)
{
    // Neither O_CREAT nor O_TRUNC: the file must exist and keep its contents.
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // The segment size is passed again and matches the one in create(), so that the segments go on
    // at the same limit.
    auto resumed = OpenDmlFile::resume(fd, path, 4096);
    EXPECT_TRUE(resumed) << resumed.error();
    return std::move(resumed).valueOr(nullptr);
}

void cutOff(const std::string& path, std::uint64_t bytes)
{
    // The subtraction is unsigned, so the file must be at least as long as the cut.
    const auto size = std::filesystem::file_size(path);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - bytes)), 0);
}

std::string sha256(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest comes out in lower case, and the expected strings must be written the same way.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

struct Case
{
    const char* name;
    // Gets a path where no file exists yet. Its writer is a local, destroyed on return and so
    // before the file is hashed.
    std::function<void(const std::string& path)> write;
    const char* sha256;
};

} // namespace

TEST(OpenDmlFileBytes, AreThoseTheWriterAlwaysMade)
{
    const Case cases[] = {
        {"no frames",
         [](const std::string& path) {
             auto file = create(path, motionJpeg());
             ASSERT_TRUE(file);
             ASSERT_TRUE(file->finish());
         },
         "d9f422ddd31339c5bd84b4619e1a77b847e90d887bdacba90d5ac29e4e8c5eb3"},
        {"H.264 across segments, rate changed, finished",
         [](const std::string& path) {
             auto file = create(path, h264());
             ASSERT_TRUE(file);
             for (int i = 0; i < 20; ++i) {
                 append(*file, i);
                 // Eleven frames are in by now and nine follow, so the new rate comes after the
                 // first segment's worth of data.
                 if (i == 10) {
                     ASSERT_TRUE(file->setMicroSecPerFrame(500000, 25));
                 }
             }
             ASSERT_TRUE(file->finish());
         },
         "715ee20fa7d5962fd2f3c44d4615d2439b717cb91777f7f52ec00b352ae8e6ca"},
        {"H.264 torn in a frame, taken up, finished",
         [](const std::string& path) {
             {
                 // The inner scope destroys the writer without finish(), which leaves the file as
                 // a kill would.
                 auto file = create(path, h264());
                 ASSERT_TRUE(file);
                 for (int i = 0; i < 14; ++i)
                     append(*file, i);
             }
             // Frame 13, the newest, has 300 + 37 * 13 = 781 bytes, so 30 bytes less tears it. It
             // is dropped on resuming and not written again: frame 14 follows frame 12.
             cutOff(path, 30);
             auto file = resume(path);
             ASSERT_TRUE(file);
             for (int i = 14; i < 20; ++i)
                 append(*file, i);
             ASSERT_TRUE(file->setMicroSecPerFrame(1000000));
             ASSERT_TRUE(file->finish());
         },
         "2759900682d47ff320b43e2e63031546c5c54a7a9f175c565f22fd5a0d443264"},
        {"Motion JPEG finished, taken up, left open",
         [](const std::string& path) {
             {
                 auto file = create(path, motionJpeg());
                 ASSERT_TRUE(file);
                 for (int i = 0; i < 4; ++i)
                     append(*file, i);
                 ASSERT_TRUE(file->finish());
             }
             // No finish() after this, so the hash pins the layout of a file still being recorded,
             // reopened after it had been closed properly.
             auto file = resume(path);
             ASSERT_TRUE(file);
             for (int i = 4; i < 8; ++i)
                 append(*file, i);
         },
         "71df8e96812bfa1a1091b9a9095f37bc5762a2083efab5d62e1e674b6f641e43"},
        {"earlier layout torn, taken up, finished",
         [](const std::string& path) {
             // The sample is copied because the cut and the appended frames change the file; the
             // one in the source tree must stay as it is.
             std::filesystem::copy_file(
                 std::string(LAPSECAM_SOURCE_DIR) +
                     "/tests/platform/avicap/avi/data/earlier-segments-closed.avi",
                 path);
             cutOff(path, 50);
             auto file = resume(path);
             ASSERT_TRUE(file);
             for (int i = 0; i < 3; ++i)
                 append(*file, i);
             ASSERT_TRUE(file->finish());
         },
         "69c1a54437e63ffb7ec14194ff963aa5963285d61824cceb43a842fd051d4274"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no case finds the file of the one before.
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        c.write(path);
        // EXPECT rather than ASSERT, so one changed layout does not hide the results of the cases
        // after it.
        EXPECT_EQ(sha256(path), c.sha256);
    }
}
