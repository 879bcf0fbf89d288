// SPDX-License-Identifier: GPL-2.0-or-later
// Taking up a damaged recording of the hour: every frame a player could read before is still there
// afterwards, whether the file is gone on with past the damage or, when that cannot be done
// safely, kept aside under a name of its own while the hour goes on in a new file.
#include "platform/avicap/writer/AviWriter.h"

#include "platform/win/Clock.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/OpenDmlIndex.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/SimulatedClock.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>

using namespace avicap;
using testing::HasSubstr;
using testing_support::bgrFrame;
using testing_support::EventLogCapture;
using testing_support::PipelineWriter;
using testing_support::readOpenDmlIndex;
using testing_support::readPackets;
using testing_support::TempFolder;
using win::IoWorker;

namespace {

using Packets = std::vector<std::vector<std::uint8_t>>;

constexpr int RecordedFrames = 39;
constexpr std::uint32_t IndexEntries = 16; // three ix00 chunks for 39 frames

AviWriterSettings settingsFor(EncoderKind kind)
{
    AviWriterSettings settings;
    settings.encoder.kind = kind;
    settings.width = 160;
    settings.height = 120;
    settings.microSecPerFrame = 500000;
    settings.indexEntries = IndexEntries;
    return settings;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A recording of 39 frames, made once for each encoder; its layout as the test needs it.
struct Original
{
    std::string bytes;
    Packets frames;
    std::vector<std::uint64_t> frameHeaders; // offsets of the frames' chunk headers
    std::vector<std::uint64_t> indexChunks;  // offsets of the ix00 chunks
    std::uint64_t superIndex = 0;            // of the indx chunk
    std::vector<std::uint64_t> structure;    // every byte that is not a frame's data
};

const Original& original(EncoderKind kind)
{
    static std::map<EncoderKind, Original> made;
    if (auto found = made.find(kind); found != made.end())
        return found->second;
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    const AviWriterSettings settings = settingsFor(kind);
    {
        PipelineWriter writer;
        EXPECT_TRUE(writer.open(path, settings));
        for (int i = 0; i < RecordedFrames; ++i)
            EXPECT_TRUE(writer.writeFrame(bgrFrame(settings.width, settings.height, i)));
        EXPECT_TRUE(writer.close());
        IoWorker::instance().drain();
    }
    Original o;
    o.bytes = fileBytes(path);
    o.frames = readPackets(path);
    o.frameHeaders = readOpenDmlIndex(path).indexedOffsets;
    for (auto at = o.bytes.find("ix00"); at != std::string::npos; at = o.bytes.find("ix00", at + 1))
        o.indexChunks.push_back(at);
    o.superIndex = o.bytes.find("indx");
    const std::uint64_t movi = o.bytes.find("movi");
    for (std::uint64_t at = 0; at < movi + 4; ++at)
        o.structure.push_back(at);
    for (std::uint64_t header : o.frameHeaders)
        for (int i = 0; i < 8; ++i)
            o.structure.push_back(header + i);
    for (std::uint64_t chunk : o.indexChunks)
        for (std::uint64_t i = 0; i < 8 + 24 + 8 * IndexEntries; ++i)
            o.structure.push_back(chunk + i);
    EXPECT_EQ(o.frames.size(), std::size_t(RecordedFrames));
    EXPECT_EQ(o.frameHeaders.size(), std::size_t(RecordedFrames));
    EXPECT_EQ(o.indexChunks.size(), 3u);
    return made[kind] = std::move(o);
}

// True when every frame of `wanted` appears in `in`, in the same order.
bool inOrder(const Packets& wanted, const Packets& in)
{
    std::size_t at = 0;
    for (const auto& frame : wanted) {
        while (at < in.size() && in[at] != frame)
            ++at;
        if (at == in.size())
            return false;
        ++at;
    }
    return true;
}

// The frames of the original that a player reads in a file.
Packets ourFramesIn(const Packets& read, const Packets& recorded)
{
    Packets ours;
    for (const auto& packet : read)
        if (std::find(recorded.begin(), recorded.end(), packet) != recorded.end())
            ours.push_back(packet);
    return ours;
}

enum class Outcome {
    TakenUp,   // recorded on into, past the damage
    KeptAside, // renamed, untouched; the hour goes on in a new file
    Either,
};

struct Damage
{
    std::string name;
    EncoderKind kind;
    Outcome expected;
    std::function<void(std::string& bytes, const Original& o)> apply;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

// One byte changed, where `where` says.
Damage changedByte(std::string name, EncoderKind kind, Outcome expected,
                   std::function<std::uint64_t(const Original&)> where, std::uint8_t mask = 0xFF)
{
    return {std::move(name), kind, expected, [where, mask](std::string& bytes, const Original& o) {
                const std::uint64_t at = where(o);
                ASSERT_LT(at, bytes.size());
                bytes[at] = static_cast<char>(bytes[at] ^ mask);
            }};
}

std::string kindName(EncoderKind kind)
{
    return kind == EncoderKind::MotionJpeg ? "Jpeg" : "Raw";
}

std::vector<Damage> damages()
{
    std::vector<Damage> list;
    for (EncoderKind kind : {EncoderKind::MotionJpeg, EncoderKind::Uncompressed}) {
        const std::string k = kindName(kind);
        // Every byte of the first chunk headers of the movi list, of a frame's in the middle and
        // of the second index chunk's.
        for (int i = 0; i < 8; ++i) {
            const std::string byte = std::to_string(i);
            list.push_back(changedByte(k + "FirstIndexHeaderByte" + byte, kind, Outcome::TakenUp,
                                       [i](const Original& o) { return o.indexChunks[0] + i; }));
            list.push_back(changedByte(k + "FirstFrameHeaderByte" + byte, kind, Outcome::TakenUp,
                                       [i](const Original& o) { return o.frameHeaders[0] + i; }));
            list.push_back(changedByte(k + "MiddleFrameHeaderByte" + byte, kind, Outcome::TakenUp,
                                       [i](const Original& o) { return o.frameHeaders[20] + i; }));
            list.push_back(changedByte(k + "SecondIndexHeaderByte" + byte, kind, Outcome::TakenUp,
                                       [i](const Original& o) { return o.indexChunks[1] + i; }));
            // The size of a frame only a little off, so that it still ends within the file.
            if (i == 4)
                list.push_back(changedByte(
                    k + "MiddleFrameSizeSlightlyOff", kind, Outcome::TakenUp,
                    [](const Original& o) { return o.frameHeaders[20] + 4; }, 0x02));
        }
        list.push_back({k + "FirstIndexHeaderTwoBytes", kind, Outcome::TakenUp,
                        [](std::string& bytes, const Original& o) {
                            bytes[o.indexChunks[0] + 1] ^= 0x20;
                            bytes[o.indexChunks[0] + 5] ^= 0x40;
                        }});
        list.push_back({k + "LastFrameHeaderAndTheIndexEntryOfTheFrameAfter", kind, Outcome::Either,
                        [](std::string& bytes, const Original& o) {
                            bytes[o.frameHeaders[RecordedFrames - 1]] ^= 0xFF;
                            bytes[o.frameHeaders[RecordedFrames - 2] + 2] ^= 0xFF;
                        }});
        // The index chunks themselves: their own header fields and entries, and the super index.
        for (int i = 0; i < 24; ++i)
            list.push_back(
                changedByte(k + "FirstIndexFieldByte" + std::to_string(i), kind, Outcome::TakenUp,
                            [i](const Original& o) { return o.indexChunks[0] + 8 + i; }));
        for (int entry : {0, 5, 15})
            for (int field : {0, 4})
                list.push_back(changedByte(
                    k + "IndexEntry" + std::to_string(entry) + (field == 0 ? "Offset" : "Size"),
                    kind, Outcome::TakenUp, [entry, field](const Original& o) {
                        return o.indexChunks[0] + 32 + 8 * entry + field;
                    }));
        for (int field : {0, 8, 12})
            list.push_back(changedByte(
                k + "SuperIndexEntryField" + std::to_string(field), kind, Outcome::TakenUp,
                [field](const Original& o) { return o.superIndex + 8 + 24 + 16 + field; }));
        list.push_back(changedByte(
            k + "SuperIndexCount", kind, Outcome::TakenUp,
            [](const Original& o) { return o.superIndex + 8 + 4; }, 0x10));
        // Random bytes anywhere, and random bytes of the headers and the index; the seeds fixed.
        std::mt19937 random(kind == EncoderKind::MotionJpeg ? 20270301 : 20270302);
        for (int n = 0; n < 80; ++n) {
            const double where = std::uniform_real_distribution<double>(0, 1)(random);
            const auto mask = static_cast<std::uint8_t>(1 + random() % 255);
            list.push_back(changedByte(
                k + "RandomInTheStructure" + std::to_string(n), kind, Outcome::Either,
                [where](const Original& o) {
                    return o
                        .structure[static_cast<std::size_t>(where * double(o.structure.size()))];
                },
                mask));
        }
        for (int n = 0; n < 30; ++n) {
            const double where = std::uniform_real_distribution<double>(0, 1)(random);
            const auto mask = static_cast<std::uint8_t>(1 + random() % 255);
            list.push_back(changedByte(
                k + "Random" + std::to_string(n), kind, Outcome::Either,
                [where](const Original& o) {
                    return static_cast<std::uint64_t>(where * double(o.bytes.size()));
                },
                mask));
        }
    }
    return list;
}

class DamagedRecording : public testing::TestWithParam<Damage>
{
};

} // namespace

TEST_P(DamagedRecording, LosesNoFrameAPlayerCouldRead)
{
    const Damage& d = GetParam();
    const Original& o = original(d.kind);
    ASSERT_FALSE(o.bytes.empty());
    std::string damaged = o.bytes;
    d.apply(damaged, o);
    ASSERT_NE(damaged, o.bytes);
    TempFolder folder;
    const std::string path = folder / "20270301_09.AVI";
    writeBytes(path, damaged);
    const Packets readableBefore = ourFramesIn(readPackets(path), o.frames);

    const AviWriterSettings settings = settingsFor(d.kind);
    PipelineWriter writer;
    const Result opened = writer.open(path, settings);
    ASSERT_TRUE(opened) << opened.error();
    IoWorker::instance().drain();
    const std::uint32_t kept = writer.frameCount();
    Packets added;
    for (int i = 0; i < 2; ++i) {
        const Result written =
            writer.writeFrame(bgrFrame(settings.width, settings.height, 100 + i));
        ASSERT_TRUE(written) << written.error();
    }
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();

    const std::vector<std::string> names = namesIn(folder.path());
    const Packets after = readPackets(path);
    const auto index = readOpenDmlIndex(path);
    EXPECT_EQ(index.error, "");
    if (names.size() == 1) {
        EXPECT_NE(d.expected, Outcome::KeptAside);
        EXPECT_TRUE(inOrder(readableBefore, after))
            << readableBefore.size() << " of our frames were readable, " << after.size()
            << " frames are now";
        EXPECT_GE(kept, readableBefore.size());
        EXPECT_EQ(after.size(), kept + 2u);
        EXPECT_EQ(index.indexedFrames, kept + 2u);
    } else {
        EXPECT_NE(d.expected, Outcome::TakenUp) << "kept aside: " << testing::PrintToString(names);
        ASSERT_EQ(names.size(), 2u);
        const std::string aside = folder / (names[0] == "20270301_09.AVI" ? names[1] : names[0]);
        EXPECT_EQ(fileBytes(aside), damaged) << aside;
        EXPECT_EQ(kept, 0u);
        EXPECT_EQ(after.size(), 2u);
        EXPECT_EQ(index.indexedFrames, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedRecording, testing::ValuesIn(damages()),
                         [](const auto& info) { return info.param.name; });

namespace {

struct Unusable
{
    const char* name;
    // Puts something into path that cannot be taken up; the frames of ours it holds.
    std::function<void(const std::string& path)> make;
    int framesOfOurs; // -1: not a recording of ours
};

void PrintTo(const Unusable& c, std::ostream* os)
{
    *os << c.name;
}

void recorded(const std::string& path, std::function<void(std::string&)> damage)
{
    std::string bytes = original(EncoderKind::MotionJpeg).bytes;
    damage(bytes);
    writeBytes(path, bytes);
}

class UnusableFile : public testing::TestWithParam<Unusable>
{
};

} // namespace

TEST_P(UnusableFile, IsKeptAsideWholeAndTheHourRecordedIntoANewFile)
{
    const Unusable& c = GetParam();
    testing_support::SimulatedClock clock("2027-03-01 09:14:22");
    TempFolder folder;
    const std::string path = folder / "20270301_09.AVI";
    c.make(path);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string held = before.st_size < (64 << 20) ? fileBytes(path) : std::string();

    EventLogCapture log;
    std::vector<std::string> told;
    PipelineWriter writer;
    auto tell = [&](const std::string& text) { told.push_back(text); };
    writer.setListener({tell, tell, tell, tell});
    const Result opened = writer.open(path, settingsFor(EncoderKind::MotionJpeg));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(writer.frameCount(), 0u);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, i)));
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();

    // The very file, untouched, under a name that is no hourly recording's.
    const std::string aside = folder / "20270301_09.kept-20270301-091422.AVI";
    struct stat kept
    {
    };
    ASSERT_EQ(::stat(aside.c_str(), &kept), 0) << testing::PrintToString(namesIn(folder.path()));
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_EQ(kept.st_size, before.st_size);
    if (!held.empty()) {
        EXPECT_EQ(fileBytes(aside), held);
    }
    EXPECT_EQ(namesIn(folder.path()).size(), 2u);
    EXPECT_EQ(readPackets(path).size(), 2u);
    EXPECT_EQ(readOpenDmlIndex(path).indexedFrames, 2u);

    const auto lines = log.containing("Kept " + path + " aside as " + aside);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_THAT(lines[0], HasSubstr("it holds something this program cannot add frames to"));
    if (c.framesOfOurs >= 0)
        EXPECT_THAT(lines[0], HasSubstr("the " + std::to_string(c.framesOfOurs) +
                                        " frames found in it stay there"));
    else
        EXPECT_THAT(lines[0], HasSubstr("no frames this program can read are in it"));
    // Nothing kept frames from the file: no banner over the picture.
    EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableFile,
    testing::Values(
        // What some file systems leave of a file after a power cut.
        Unusable{"ZeroFilled",
                 [](const std::string& path) { writeBytes(path, std::string(400000, '\0')); }, -1},
        Unusable{"FiftyGigabytesSparse",
                 [](const std::string& path) {
                     const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
                     ASSERT_GE(fd, 0);
                     ASSERT_EQ(::ftruncate(fd, off_t(50) << 30), 0);
                     ::close(fd);
                 },
                 -1},
        Unusable{"NotAnAvi",
                 [](const std::string& path) { writeBytes(path, "shopping list: milk\n"); }, -1},
        Unusable{
            "DamagedRiffHeader",
            [](const std::string& path) { recorded(path, [](std::string& b) { b[1] ^= 0x01; }); },
            RecordedFrames},
        Unusable{
            "DamagedHeaderListSize",
            [](const std::string& path) { recorded(path, [](std::string& b) { b[19] ^= 0x40; }); },
            RecordedFrames},
        Unusable{"DamagedMoviListHeader",
                 [](const std::string& path) {
                     recorded(path, [](std::string& b) { b[b.find("movi") - 8] ^= 0x20; });
                 },
                 RecordedFrames},
        Unusable{"DamagedMoviTag",
                 [](const std::string& path) {
                     recorded(path, [](std::string& b) { b[b.find("movi") + 3] ^= 0x20; });
                 },
                 RecordedFrames},
        // Ours and whole, of a codec nothing here reads: no conversion, no take-up.
        Unusable{"OursOfACodecNothingReads",
                 [](const std::string& path) {
                     recorded(path, [](std::string& b) {
                         for (auto at = b.find("MJPG"); at != std::string::npos && at < 2048;
                              at = b.find("MJPG", at))
                             b.replace(at, 4, "XQZW");
                     });
                 },
                 RecordedFrames},
        // The last frame, which no index lists yet, damaged where the file was cut off.
        Unusable{"DamagedFrameNoIndexKnows",
                 [](const std::string& path) {
                     const Original& o = original(EncoderKind::MotionJpeg);
                     std::string b = o.bytes.substr(0, o.bytes.find("idx1"));
                     b += std::string("0xdc\x10\0\0\0", 8) + std::string(16, 'x');
                     writeBytes(path, b);
                 },
                 RecordedFrames}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TakeUp, AKeptNameAlreadyTakenIsNeverWrittenOver)
{
    testing_support::SimulatedClock clock("2027-03-01 09:14:22");
    TempFolder folder;
    const std::string path = folder.write("20270301_09.AVI", std::string(1000, '\0'));
    folder.write("20270301_09.kept-20270301-091422.AVI", "kept before");
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg)));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(folder.read("20270301_09.kept-20270301-091422.AVI"), "kept before");
    EXPECT_EQ(folder.read("20270301_09.kept-20270301-091422-2.AVI"), std::string(1000, '\0'));
}

// A recording the file system grew by a hole (or zeros that were never written) is taken up:
// what follows its frames holds nothing.
TEST(TakeUp, ZerosAfterTheLastFrameAreCutAndTheRecordingGoesOn)
{
    TempFolder folder;
    const std::string path = folder / "20270301_09.AVI";
    const Original& o = original(EncoderKind::MotionJpeg);
    writeBytes(path, o.bytes.substr(0, o.bytes.find("idx1")) + std::string(70000, '\0'));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(50) << 30), 0);
    ::close(fd);
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg)));
    IoWorker::instance().drain();
    EXPECT_EQ(writer.frameCount(), std::uint32_t(RecordedFrames));
    ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 0)));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(namesIn(folder.path()).size(), 1u);
    EXPECT_EQ(readPackets(path).size(), std::size_t(RecordedFrames + 1));
}

// One damaged frame header: the index says where the frame is, the take-up says what it mended.
TEST(TakeUp, ADamagedFrameHeaderIsWrittenAgainAndSaidSo)
{
    TempFolder folder;
    const std::string path = folder / "20270301_09.AVI";
    const Original& o = original(EncoderKind::Uncompressed);
    std::string damaged = o.bytes;
    damaged[o.frameHeaders[5] + 3] = 'x';
    writeBytes(path, damaged);
    EventLogCapture log;
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::Uncompressed)));
    IoWorker::instance().drain();
    EXPECT_EQ(writer.frameCount(), std::uint32_t(RecordedFrames));
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();
    const auto lines = log.containing("is damaged");
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_THAT(lines[0], HasSubstr("1 frame chunk headers written again"));
    EXPECT_THAT(lines[0], HasSubstr("its 39 frames are kept"));
    EXPECT_EQ(readPackets(path), o.frames); // every frame readable again
}

// Start into a long hour reads only the header and the last index chunk on the GUI thread: the
// walk through every chunk, the repair and the decision to keep a file aside are made on the
// worker, and the frames taken meanwhile follow what it kept.
struct OnTheWorker
{
    const char* name;
    std::function<std::string(const Original&)> make;
    bool keptAside; // the walk refuses what the glance at the index could not see
    const char* logged;
};

void PrintTo(const OnTheWorker& c, std::ostream* os)
{
    *os << c.name;
}

class TakeUpOnTheWorker : public testing::TestWithParam<OnTheWorker>
{
};

TEST_P(TakeUpOnTheWorker, TheGuiThreadOnlyGlancesAndTheFramesTakenMeanwhileFollow)
{
    const OnTheWorker& c = GetParam();
    testing_support::SimulatedClock clock("2027-03-01 09:14:22");
    const Original& o = original(EncoderKind::Uncompressed);
    TempFolder folder;
    const std::string path = folder / "20270301_09.AVI";
    const std::string bytes = c.make(o);
    writeBytes(path, bytes);
    EventLogCapture log;
    PipelineWriter writer;
    {
        testing_support::WorkerGate gate; // the worker is busy with the disk
        ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::Uncompressed)));
        EXPECT_EQ(writer.frameCount(), std::uint32_t(RecordedFrames));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 100 + i)));
        EXPECT_EQ(writer.frameCount(), std::uint32_t(RecordedFrames + 2));
        // Nothing decided yet: the file is as it was, under its name.
        EXPECT_EQ(fileBytes(path), bytes);
        EXPECT_EQ(namesIn(folder.path()).size(), 1u);
        EXPECT_TRUE(log.containing(c.logged).empty());
    }
    IoWorker::instance().drain();
    EXPECT_THAT(log.containing(c.logged), testing::SizeIs(1))
        << testing::PrintToString(log.lines());
    const std::uint32_t kept = c.keptAside ? 0 : RecordedFrames;
    EXPECT_EQ(writer.frameCount(), kept + 2);
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();
    const Packets after = readPackets(path);
    ASSERT_EQ(after.size(), kept + 2u);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + kept, o.frames.begin()));
    EXPECT_EQ(readOpenDmlIndex(path).indexedFrames, kept + 2u);
    if (c.keptAside) {
        EXPECT_EQ(folder.read("20270301_09.kept-20270301-091422.AVI"), bytes);
    } else {
        EXPECT_EQ(namesIn(folder.path()).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakeUpOnTheWorker,
    testing::Values(OnTheWorker{"DamagedFrameHeaderWrittenAgain",
                                [](const Original& o) {
                                    std::string b = o.bytes;
                                    b[o.frameHeaders[5] + 3] = 'x';
                                    return b;
                                },
                                false, "1 frame chunk headers written again"},
                    // Zeros where the file ends, as the glance sees them, with bytes behind them
                    // that only the walk reads.
                    OnTheWorker{"BytesBehindZerosAfterTheLastFrame",
                                [](const Original& o) {
                                    return o.bytes.substr(0, o.bytes.find("idx1")) +
                                           std::string(4096, '\0') + "written by someone";
                                },
                                true, "it holds 4114 bytes after its last readable frame"}),
    [](const auto& info) { return std::string(info.param.name); });
