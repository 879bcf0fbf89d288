// SPDX-License-Identifier: GPL-2.0-or-later
// `lapsecam export` on hourly files made by the writer: the frames in the range, in time order,
// across hours and gaps and old files without times, read back by ffprobe and libavformat; a
// range with no frame, a damaged hour, a full disk and a cancelled export leave no output.
#include "export/ExportCommand.h"

#include "platform/avicap/avi/OpenDmlFile.h"
#include "platform/avicap/encode/FrameEncoder.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/LocalZone.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace avicap;
using testing_support::LocalZone;
using testing_support::TempFolder;

namespace {

constexpr int Width = 160, Height = 120;
// Times are counted in microseconds, so this is one second; the recordings below have a frame
// every half of it.
constexpr std::int64_t S = 1000000;
// 2027-03-01 09:00:00 UTC.
constexpr std::int64_t NineOClock = 1803891600LL * S;

// A flat grey picture whose level names the frame: its luma tells it from the others.
std::vector<std::uint8_t> jpegOfLevel(int level)
{
    // Made once and kept for all calls. Tests compare exported packets byte for byte with what
    // this function returns, so the same level must give the same bytes when a file is written and
    // when it is checked.
    static auto encoder = FrameEncoder::create(EncoderChoice{}, Width, Height);
    std::vector<std::uint8_t> bgr(Width * Height * 3, static_cast<std::uint8_t>(level));
    EncodedPicture out;
    EXPECT_TRUE((*encoder)->encode(bgr.data(), Width * 3, out));
    return out.data;
}

int levelOf(int frame)
{
    // Levels lie between 20 and 219. Neighbouring frames differ by 7, or by 193 where the
    // remainder wraps: frame 28 has 216 and frame 29 has 23. A level comes back after 200 frames,
    // so the pictures in a test's range must not be further apart than that to stay distinct.
    return 20 + (frame * 7) % 200;
}

// The luma of a grey picture of level in H.264's video range, as the MP4 holds it.
int videoLuma(int level)
{
    // Maps 0..255 onto 16..235; adding 127 before the division rounds to the nearest value. Level
    // 20 gives 16 + 4507 / 255 = 33.
    return 16 + (level * 219 + 127) / 255;
}

// One frame to be written by record(). The picture follows from the number through levelOf(), so a
// test can tell from the exported picture which frame it got.
struct Recorded
{
    int frame = 0;        // its number, which gives its picture
    std::int64_t utc = 0; // its time
    // False writes the frame without a time, as in files of the earlier layout; utc and offset are
    // then ignored.
    bool timed = true;
    std::int32_t offset = 0; // of the local zone from UTC then
};

// Writes a recording with the program's own writer. An existing file is replaced, which lets a
// test put its own hour in place of one from SetUp. A failed ASSERT here leaves this function but
// not the test that called it.
void record(const std::string& path, const std::vector<Recorded>& frames)
{
    // Needed just for the stream format. The pictures come from the encoder in jpegOfLevel(), so
    // both must be created with the same choice and size, or the header would not fit the frames.
    const auto encoder = FrameEncoder::create(EncoderChoice{}, Width, Height);
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    OpenDmlFile::Options options;
    options.microSecPerFrame = 500000;
    auto file = OpenDmlFile::create(std::move(fd), path, (*encoder)->streamFormat(), options);
    ASSERT_TRUE(file) << file.error();
    for (const Recorded& r : frames) {
        const auto bytes = jpegOfLevel(levelOf(r.frame));
        // Every frame is marked as a key frame, as a JPEG picture needs no other to be decoded.
        const Result appended = (*file)->appendFrame(
            bytes.data(), bytes.size(), true,
            r.timed ? std::optional<FrameTime>(FrameTime{r.utc, r.offset}) : std::nullopt);
        ASSERT_TRUE(appended) << appended.error();
    }
    ASSERT_TRUE((*file)->finish());
}

// Gives n frames half a second apart, with numbers that count on from firstFrame. run(10, start,
// 4) is frames 10 to 13, the last at start + 1.5 s.
std::vector<Recorded> run(int firstFrame, std::int64_t start, int n, bool timed = true)
{
    std::vector<Recorded> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back({firstFrame + i, start + i * 500000, timed});
    return frames;
}

// Runs the command inside the test process and returns its exit status: 0 for success, 1 for a
// failed export, 2 for refused arguments. Reading the settings fails on purpose, so a test has to
// name its folder with --folder.
int exportWith(std::vector<std::string> arguments)
{
    return RunExportCommand(arguments, [](const std::optional<std::string>&) {
        return Expected<std::string>(Result::failure("no settings in this test"));
    });
}

// The mean luma of every frame of a video, decoded by libavcodec.
std::vector<int> lumas(const std::string& path)
{
    // Stays empty when the file cannot be opened, so callers check the size before they look at
    // the values.
    std::vector<int> levels;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return levels;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    // Also sets codec to the decoder that fits the stream.
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may give no frame yet or several, so this takes whatever the decoder has ready.
    // It runs after each packet and once more after the flush.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            long sum = 0;
            // A row in memory can be longer than the picture is wide. Rows are therefore found by
            // linesize, and the padding stays out of the sum.
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x)
                    sum += frame->data[0][y * frame->linesize[0] + x];
            levels.push_back(static_cast<int>(sum / (frame->width * frame->height)));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream)
            avcodec_send_packet(decoder, packet);
        // av_read_frame hands over a reference with each packet, also for other streams, and it
        // must be given back before the next read.
        av_packet_unref(packet);
        drain();
    }
    // A null packet tells the decoder that the input has ended. Without it the frames it still
    // holds back would be missing from the count.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return levels;
}

// The frames mpv decodes of a video (into a lossless file that ffprobe counts); -1 when it
// cannot play it.
long long mpvFrames(const std::string& path)
{
    // Must live until the decoded file has been counted, as the folder is removed with this
    // object.
    TempFolder folder;
    const std::string decoded = folder / "decoded.nut";
    // Without the user's own mpv configuration, which could change the result.
    if (!testing_support::runCommand("mpv", {"--no-config", "--msg-level=all=error",
                                             "--o=" + decoded, "--of=nut", "--ovc=ffv1", path}))
        return -1;
    return testing_support::probeVideo(decoded).readFrames;
}

double durationOf(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    // libavformat gives the duration in units of AV_TIME_BASE, a millionth of a second.
    const double seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return seconds;
}

// Lists hidden names too, so a temporary file left behind shows up. The iterator has no fixed
// order; sorting makes the lists comparable.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every test starts with the same 20 frames, numbered 0 to 19 in the order of their times: 14 in
// the file of hour 09 and 6 in that of hour 10. The output folder starts empty, which lets tests
// check exactly what an export leaves there.
class ExportCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        // Hour 09: frames 0..9 from 09:00:00, a Stop and Start, frames 10..13 from 09:20:00.
        std::vector<Recorded> nine = run(0, NineOClock, 10);
        // 1200 seconds after nine is 09:20:00. Both runs go into one file, with the gap visible in
        // the frame times alone.
        for (const Recorded& r : run(10, NineOClock + 1200 * S, 4))
            nine.push_back(r);
        record(recordings / "20270301_09.AVI", nine);
        // Hour 10: the camera lost for ten minutes after frame 15.
        std::vector<Recorded> ten = run(14, NineOClock + 3600 * S, 2);
        // 4200 seconds after nine is 10:10:00, so frames 16 to 19 end at 10:10:01.5.
        for (const Recorded& r : run(16, NineOClock + 4200 * S, 4))
            ten.push_back(r);
        record(recordings / "20270301_10.AVI", ten);
        // Nothing else in the folder is read: a file of the user's.
        record(recordings / "holiday.AVI", run(100, NineOClock, 5));
    }

    // Gives the arguments of a plain export without --every, so that every frame in the range is
    // taken.
    std::vector<std::string> range(const char* from, const char* to, const std::string& output)
    {
        return {"--folder", recordings.path(), "--from", from, "--to", to, "-o", output};
    }

    // The command reads --from and --to as local times while the recordings carry UTC. With UTC as
    // the local zone the two agree. It is declared first, so it is in force before the folders are
    // made and SetUp writes the files.
    const LocalZone zone{"UTC"};
    TempFolder recordings;
    TempFolder out;
};

} // namespace

TEST_F(ExportCommand, CopiesTheFramesOfTheRangeAcrossHoursAndGapsAsTheyAre)
{
    const std::string video = out / "day.mkv";
    // The start belongs to the range and the end does not. That gives 8 frames of the first run, 4
    // after the Stop and Start, 2 from 10:00:00 and 2 from 10:10:00.
    ASSERT_EQ(exportWith(range("2027-03-01 09:00:01", "2027-03-01 10:10:01", video)), 0);
    // 09:00:01 is frame 2; 10:10:01 leaves out frames 18 and 19 (10:10:01, 10:10:01.5).
    const auto packets = testing_support::readPackets(video);
    ASSERT_EQ(packets.size(), 16u); // frames 2 .. 17
    // Equal bytes show that the pictures were copied and not encoded again.
    EXPECT_EQ(packets.front(), jpegOfLevel(levelOf(2)));
    EXPECT_EQ(packets[8], jpegOfLevel(levelOf(10))); // the first after the Stop and Start
    EXPECT_EQ(packets.back(), jpegOfLevel(levelOf(17)));
    const auto probed = testing_support::probeVideo(video);
    EXPECT_TRUE(probed.ok) << probed.error;
    EXPECT_EQ(probed.readFrames, 16);
    // 16 frames at 30 a second last 0.533 s. The gaps between the recordings add nothing to the
    // length of the video.
    EXPECT_NEAR(durationOf(video), 16.0 / 30, 1e-3); // Matroska counts in milliseconds
    EXPECT_EQ(mpvFrames(video), 16);
    EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"day.mkv"})); // no temporary left
}

TEST_F(ExportCommand, EncodesEveryNthFrameIntoH264AtItsOwnRate)
{
    const std::string video = out / "day.mp4";
    // The count for --every runs on across runs and files. Frame 12 comes from the second run of
    // hour 09, and 15 and 18 from hour 10; a count that began anew with each file would take 14
    // and 17 there.
    ASSERT_EQ(exportWith({"--folder", recordings.path(), "--from", "2027-03-01 09:00", "--to",
                          "2027-03-01 11:00", "--every", "3", "--fps", "10", "-o", video}),
              0);
    const auto probed = testing_support::probeVideo(video);
    ASSERT_TRUE(probed.ok) << probed.error;
    EXPECT_EQ(probed.codecName, "h264");
    EXPECT_EQ(probed.readFrames, 7); // frames 0, 3, ..., 18 of 20
    // 7 frames at 10 a second.
    EXPECT_NEAR(durationOf(video), 0.7, 1e-6);
    EXPECT_EQ(mpvFrames(video), 7);
    const std::vector<int> levels = lumas(video);
    ASSERT_EQ(levels.size(), 7u);
    // Both JPEG and H.264 lose a little, hence the tolerance of 2. Frame 3 has level 41 and should
    // show a luma of 51.
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], videoLuma(levelOf(static_cast<int>(i) * 3)), 2) << "frame " << i;
}

TEST_F(ExportCommand, AnOldFileWithoutTimesIsPlacedByItsPositionAndItsLastChange)
{
    // Frames 50..53 written by the earlier layout, its last change at 08:30:00.
    const std::string old = recordings / "20270301_08.AVI";
    // The start of 0 has no effect, since these frames are written without times.
    record(old, run(50, 0, 4, false));
    // The two entries are the times of last access and last change. They must be set after the
    // recording is written, because writing moves the last change to now.
    const timespec times[2] = {{(NineOClock - 1800 * S) / S, 0}, {(NineOClock - 1800 * S) / S, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    const std::string video = out / "old.mkv";
    ASSERT_EQ(exportWith(range("2027-03-01 08:29:58", "2027-03-01 09:00:00.5", video)), 2)
        << "a time with a fraction is refused";
    // The last change counts as the time of the last frame, and the frames before it lie half a
    // second apart going back. That puts the first of the four at 08:29:58.5, just inside the
    // range.
    ASSERT_EQ(exportWith(range("2027-03-01 08:29:58", "2027-03-01 09:00:01", video)), 0);
    const auto packets = testing_support::readPackets(video);
    // 08:29:58.5, 08:29:59, 08:29:59.5, 08:30:00 for the old file, then 09:00:00 and 09:00:00.5.
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[0], jpegOfLevel(levelOf(50)));
    EXPECT_EQ(packets[3], jpegOfLevel(levelOf(53)));
    // Frame 1 of hour 09, at 09:00:00.5, follows the old file's frames; the end at 09:00:01 leaves
    // out frame 2.
    EXPECT_EQ(packets[5], jpegOfLevel(levelOf(1)));
}

TEST_F(ExportCommand, AClockSetBackOverAnHourGivesTwoRunsEachWholeAndOneLine)
{
    // Hour 11: frames 30..35 from 11:50:00, the clock set back to 11:49:59, frames 36..41.
    std::vector<Recorded> eleven = run(30, NineOClock + 2 * 3600 * S + 3000 * S, 6);
    // This run covers 11:49:59 to 11:50:01.5 and the one before it 11:50:00 to 11:50:02.5. Their
    // times overlap, so sorting single frames by time would mix the two; the checks below ask for
    // each run in one piece.
    for (const Recorded& r : run(36, NineOClock + 2 * 3600 * S + 2999 * S, 6))
        eleven.push_back(r);
    record(recordings / "20270301_11.AVI", eleven);
    // Set up before the export, so that the line the export logs is caught.
    testing_support::EventLogCapture log;
    const std::string video = out / "back.mkv";
    ASSERT_EQ(exportWith(range("2027-03-01 11:00", "2027-03-01 12:00", video)), 0);
    const auto packets = testing_support::readPackets(video);
    ASSERT_EQ(packets.size(), 12u);
    // The run set back starts first (11:49:59); each run as it was recorded.
    EXPECT_EQ(packets[0], jpegOfLevel(levelOf(36)));
    EXPECT_EQ(packets[5], jpegOfLevel(levelOf(41)));
    EXPECT_EQ(packets[6], jpegOfLevel(levelOf(30)));
    EXPECT_EQ(packets[11], jpegOfLevel(levelOf(35)));
    // One line for the whole overlap, not one for each frame in it.
    EXPECT_EQ(log.containing("was recorded twice").size(), 1u);
}

TEST_F(ExportCommand, TheHourSummerTimeRepeatsComesInTheOrderOfItsTimesWithOneLine)
{
    // 02:00 to 03:00 summer time, then 02:00 to 03:00 winter time: one file, one UTC order.
    std::vector<Recorded> twice = run(60, NineOClock + 5 * 3600 * S, 3);
    // Seconds ahead of UTC. With 7200 at 14:00 UTC and 3600 at 15:00 UTC, both runs read 16:00 on
    // the local clock; the order has to come from UTC.
    for (Recorded& r : twice)
        r.offset = 7200;
    // Takes each frame by value, because its offset is changed before it is added.
    for (Recorded r : run(63, NineOClock + 6 * 3600 * S, 3)) {
        r.offset = 3600;
        twice.push_back(r);
    }
    record(recordings / "20270301_14.AVI", twice);
    testing_support::EventLogCapture log;
    const std::string video = out / "twice.mkv";
    // The second run lies at 15:00 UTC although the file is named for hour 14, so the range must
    // reach to 16:00 to take in both.
    ASSERT_EQ(exportWith(range("2027-03-01 14:00", "2027-03-01 16:00", video)), 0);
    const auto packets = testing_support::readPackets(video);
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets.front(), jpegOfLevel(levelOf(60)));
    EXPECT_EQ(packets.back(), jpegOfLevel(levelOf(65)));
    EXPECT_EQ(log.containing("holds its hour twice, at UTC+02:00 and at UTC+01:00").size(), 1u);
}

TEST_F(ExportCommand, AnotherMakersFileIsReadThroughTheDemuxerPlacedByItsPeriod)
{
    // ffmpeg's own AVI of 6 Motion JPEG frames at 2 a second, its last change at 12:00:02.5.
    const std::string foreign = recordings / "20270301_12.AVI";
    // The pictures are ffmpeg's own and cannot be compared with jpegOfLevel(). The checks below
    // use the packets of this file instead.
    ASSERT_TRUE(testing_support::runCommand(
        "ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=2",
                   "-frames:v", "6", "-c:v", "mjpeg", "-y", foreign}));
    // Six frames half a second apart that end at 12:00:02.5 begin at 12:00:00.
    const std::int64_t last = NineOClock + 3 * 3600 * S + 2500000;
    // timespec wants nanoseconds: the 500000 microseconds left over become 500000000.
    const timespec times[2] = {{last / S, (last % S) * 1000}, {last / S, (last % S) * 1000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, foreign.c_str(), times, 0), 0);
    testing_support::EventLogCapture log;
    const std::string copy = out / "foreign.mkv";
    ASSERT_EQ(exportWith(range("2027-03-01 12:00", "2027-03-01 12:00:02", copy)), 0);
    const auto packets = testing_support::readPackets(copy);
    const auto original = testing_support::readPackets(foreign);
    ASSERT_EQ(packets.size(), 4u); // 12:00:00, :00.5, :01, :01.5
    EXPECT_EQ(packets.front(), original[0]);
    EXPECT_EQ(packets.back(), original[3]);
    // Counted before the second export below, which reads the same file again.
    EXPECT_EQ(log.containing("keeps no frame times (another program's file)").size(), 1u);
    // The same range once more, this time decoded and encoded instead of copied.
    const std::string encoded = out / "foreign.mp4";
    ASSERT_EQ(exportWith(range("2027-03-01 12:00", "2027-03-01 12:00:02", encoded)), 0);
    EXPECT_EQ(testing_support::probeVideo(encoded).readFrames, 4);
}

TEST_F(ExportCommand, ALinkLeftUnderTheTemporaryNameIsNeverWrittenThrough)
{
    const std::string victim = out / "victim";
    std::ofstream(victim) << "mine";
    // The temporary file is named after the output, with a dot in front and the process number and
    // ".partial" behind. The export runs in this process, so getpid() gives the number it will
    // use.
    const std::string planted = out / (".day.mkv." + std::to_string(::getpid()) + ".partial");
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    // The name is already taken by the link, so the export must fail with 1 rather than follow it
    // and overwrite the file it points to.
    EXPECT_EQ(exportWith(range("2027-03-01 09:00", "2027-03-01 11:00", out / "day.mkv")), 1);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    EXPECT_FALSE(std::filesystem::exists(out / "day.mkv"));
}

TEST_F(ExportCommand, ARangeWithoutFramesFailsAndWritesNothing)
{
    const std::string video = out / "none.mp4";
    // No recording has a frame between 12:00 and 13:00. The status is 1, and the folder holds
    // neither an output nor a temporary file.
    EXPECT_EQ(exportWith(range("2027-03-01 12:00", "2027-03-01 13:00", video)), 1);
    EXPECT_TRUE(entries(out.path()).empty());
}

TEST_F(ExportCommand, ADamagedHourIsReadUpToItsLastGoodFrameAndTheExportGoesOn)
{
    // Hour 10 cut in the middle of its third frame, bytes of something else after it.
    const std::string ten = recordings / "20270301_10.AVI";
    // The whole file is read into memory, damaged there and written back.
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(ten));
    {
        win::UniqueFd fd(::open(ten.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::pread(fd.get(), bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }
    const std::vector<std::uint8_t> frame16 = jpegOfLevel(levelOf(16));
    // Finds the place of the third frame by its JPEG bytes, which keeps the test independent of
    // the sizes of headers in the file.
    const auto third = std::search(bytes.begin(), bytes.end(), frame16.begin(), frame16.end());
    ASSERT_NE(third, bytes.end());
    // 100 bytes of frame 16 remain, and all that came after is gone, frames 17 to 19 included. The
    // 3000 filler bytes make the file go on, so the reader meets wrong content and not merely an
    // early end.
    bytes.resize(static_cast<std::size_t>(third - bytes.begin()) + 100);
    bytes.insert(bytes.end(), 3000, 0x5A);
    {
        // O_TRUNC is needed because the damaged content may be shorter than the old; otherwise the
        // tail of the old file would stay behind it.
        win::UniqueFd fd(::open(ten.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }
    const std::string video = out / "day.mkv";
    // The damage does not fail the export: the status is still 0.
    ASSERT_EQ(exportWith(range("2027-03-01 09:00", "2027-03-01 11:00", video)), 0);
    const auto packets = testing_support::readPackets(video);
    ASSERT_EQ(packets.size(), 16u); // 14 of hour 09, 2 of hour 10
    EXPECT_EQ(packets.back(), jpegOfLevel(levelOf(15)));
}

TEST_F(ExportCommand, AFullDiskFailsWithItsCauseAndLeavesNoFile)
{
    // A file size limit stands for the full disk here (the real one: ExportOnATmpfs below).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child because it holds for a whole process and would hit the files of
    // later tests as well. _exit leaves without running destructors, so the child does not remove
    // the folders that the parent still uses.
    if (child == 0) {
        const rlimit limit{4000, 4000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(exportWith(range("2027-03-01 09:00", "2027-03-01 11:00", out / "big.mkv")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A write past the limit raises SIGXFSZ, which ends a process by default. A normal exit shows
    // that the export met the limit as an error and could clean up.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(entries(out.path()).empty());
    // The recordings are as they were.
    EXPECT_EQ(testing_support::probeVideo(recordings / "20270301_09.AVI").readFrames, 14);
}

TEST_F(ExportCommand, OnARealFullTmpfsTheCauseIsToldAndNothingIsLeft)
{
    // A mount needs rights that an ordinary user has only inside a user namespace of his own.
    // Where none can be made, the test is skipped.
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user namespace can be made here";
    const std::string program = std::string(LAPSECAM_BINARY_DIR) + "/lapsecam";
    const std::string small = out / "small";
    std::filesystem::create_directory(small);
    // The mount exists only inside the namespace, so the same shell has to list what is left there
    // before it ends. It writes the log and the list to the outer folder, off the full tmpfs. The
    // export's status is saved at once, as ls would replace it, and 77 tells a failed mount from a
    // failed export. The backslash before each dollar sign keeps the outer shell from expanding it
    // inside the double quotes.
    const std::string script = "mount -t tmpfs -o size=4k tmpfs '" + small + "' || exit 77; '" +
                               program + "' export --folder '" + recordings.path() +
                               "' --from '2027-03-01 09:00' --to '2027-03-01 11:00' -o '" + small +
                               "/day.mkv' 2>'" + out.path() + "/log'; status=\\$?; ls -A '" +
                               small + "' >'" + out.path() + "/left'; exit \\$status";
    // The program runs as a process of its own here, so the zone goes to it through its
    // environment.
    const int status = std::system(("TZ=UTC unshare -rm sh -c \"" + script + "\"").c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // ls -A also lists hidden names, so an empty list rules out a temporary file as well.
    EXPECT_EQ(std::filesystem::file_size(out / "left"), 0u) << "a file is left on the tmpfs";
    std::ifstream log(out / "log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
}

TEST_F(ExportCommand, ACancelledOrKilledExportLeavesNoFileThatLooksFinished)
{
    // Enough frames that the export is still running when the signal comes.
    std::vector<Recorded> many = run(0, NineOClock + 1800 * S, 2000);
    // Takes the place of the hour 09 from SetUp. 2000 frames at two a second run from 09:30:00 to
    // 09:46:40, inside the range exported below.
    record(recordings / "20270301_09.AVI", many);
    const std::string program = std::string(LAPSECAM_BINARY_DIR) + "/lapsecam";
    // A process can catch SIGINT and tidy up, but not SIGKILL, so the two leave different things
    // behind and are checked differently.
    for (const int signalNumber : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        const std::string video = out / "day.mp4";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child becomes the real program, as a signal must end the export and not the test. If
        // it cannot be started, the child exits with 127.
        if (child == 0) {
            ::setenv("TZ", "UTC", 1);
            ::execl(program.c_str(), program.c_str(), "export", "--folder",
                    recordings.path().c_str(), "--from", "2027-03-01 09:00", "--to",
                    "2027-03-01 11:00", "-o", video.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Once the temporary file is there.
        bool started = false;
        // Looks every 10 ms, for about 4 seconds at most. The folder was empty before, so any
        // entry in it means that the export has begun to write.
        for (int i = 0; i < 400 && !started; ++i) {
            ::usleep(10000);
            started = !entries(out.path()).empty();
        }
        ASSERT_TRUE(started);
        ::kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(std::filesystem::exists(video));
        if (signalNumber == SIGINT) {
            ASSERT_TRUE(WIFEXITED(status));
            // 128 plus the signal number, here 130, as a shell reports a command ended by a
            // signal.
            EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
            EXPECT_TRUE(entries(out.path()).empty());
        } else {
            // What remains must be hidden and end in ".partial", which is 8 characters long; the
            // size is checked first so that the position given to compare cannot fall below zero.
            for (const std::string& name : entries(out.path()))
                EXPECT_TRUE(name.front() == '.' && name.size() > 8 &&
                            name.compare(name.size() - 8, 8, ".partial") == 0)
                    << name;
            // Empties the folder again, because the wait above takes any entry as the sign that a
            // new export has started.
            for (const std::string& name : entries(out.path()))
                std::filesystem::remove(out / name);
        }
    }
}

// Recordings of the other encoders are decoded for the MP4 (H.264 from its key frame, as every
// frame leans on the one before) and refused for a copy, with the way out named.
TEST(ExportOtherEncoders, AreDecodedForTheMp4AndRefusedForACopy)
{
    const LocalZone zone("UTC");
    for (const EncoderKind kind :
         {EncoderKind::Uncompressed, EncoderKind::Lossless, EncoderKind::H264}) {
        const auto kinds = FrameEncoder::available();
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            continue; // not in this libavcodec
        SCOPED_TRACE(FrameEncoder::name(kind));
        TempFolder recordings, out;
        {
            // One encoder serves all twelve frames and lives through the loop, since an H.264
            // picture can depend on those encoded before it. The block ends before the export, so
            // encoder and file are gone by then.
            auto encoder = FrameEncoder::create(EncoderChoice{kind, 85}, Width, Height);
            ASSERT_TRUE(encoder);
            const std::string path = recordings / "20270301_09.AVI";
            win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            OpenDmlFile::Options options;
            options.microSecPerFrame = 500000;
            auto file =
                OpenDmlFile::create(std::move(fd), path, (*encoder)->streamFormat(), options);
            ASSERT_TRUE(file) << file.error();
            for (int i = 0; i < 12; ++i) {
                std::vector<std::uint8_t> bgr(Width * Height * 3,
                                              static_cast<std::uint8_t>(levelOf(i)));
                EncodedPicture encoded;
                ASSERT_TRUE((*encoder)->encode(bgr.data(), Width * 3, encoded));
                // The encoder's own key frame mark is passed on here, unlike in record(), because
                // not every H.264 frame can be decoded alone.
                ASSERT_TRUE((*file)->appendFrame(encoded.data.data(), encoded.data.size(),
                                                 encoded.keyFrame,
                                                 FrameTime{NineOClock + i * 500000, 0}));
            }
            ASSERT_TRUE((*file)->finish());
        }
        const std::string video = out / "day.mp4";
        // The range starts at frame 2, which for H.264 still needs frames 0 and 1 to be decoded
        // first. --every counts from the first frame in the range, not from the first one decoded.
        ASSERT_EQ(exportWith({"--folder", recordings.path(), "--from", "2027-03-01 09:00:01",
                              "--to", "2027-03-01 10:00", "--every", "3", "-o", video}),
                  0);
        // Frames 2, 5 and 8 and 11 of the twelve.
        const std::vector<int> levels = lumas(video);
        ASSERT_EQ(levels.size(), 4u);
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(levels[i], videoLuma(levelOf(2 + 3 * static_cast<int>(i))), 2)
                << "frame " << i;
        // Begins after the MP4 export, so the line counted below comes from the refused copy.
        testing_support::EventLogCapture log;
        EXPECT_EQ(exportWith({"--folder", recordings.path(), "--from", "2027-03-01 09:00", "--to",
                              "2027-03-01 10:00", "-o", out / "day.mkv"}),
                  1);
        EXPECT_EQ(log.containing("export to .mp4 instead").size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(out / "day.mkv"));
    }
}

TEST(ExportOutput, IsRefusedInsideTheRecordingFolderAndOverAFile)
{
    TempFolder recordings;
    TempFolder elsewhere;
    ExportRequest request;
    request.output = recordings / "day.mp4";
    EXPECT_NE(CheckExportOutput(request, recordings.path() + "/")
                  .error()
                  .find("inside the recording folder"),
              std::string::npos);
    // The folder exists, so the refusal is due to its place: folders below the recordings count as
    // inside them too.
    std::filesystem::create_directory(recordings / "sub");
    request.output = recordings / "sub/day.mp4";
    EXPECT_FALSE(CheckExportOutput(request, recordings.path() + "/"));
    request.output = elsewhere / "day.mp4";
    // The same path is accepted while no file is there and refused once the next line has made
    // one.
    EXPECT_TRUE(CheckExportOutput(request, recordings.path() + "/"));
    std::ofstream(request.output) << "mine";
    EXPECT_NE(CheckExportOutput(request, recordings.path() + "/").error().find("exists already"),
              std::string::npos);
    // A missing folder is reported as an error and not created.
    request.output = elsewhere / "missing/day.mp4";
    EXPECT_NE(CheckExportOutput(request, recordings.path() + "/").error().find("does not exist"),
              std::string::npos);
}
