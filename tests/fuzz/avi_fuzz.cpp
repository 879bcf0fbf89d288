// SPDX-License-Identifier: GPL-2.0-or-later
// A file in the recordings folder taken up for appending, as after a crash or a power cut: the
// scanner either leaves the file as it was or resumes it, and a resumed file takes a frame,
// resumes again with that frame counted and takes the next one (or refuses it, losing nothing).
// The reader of the frames' times reads the file first, changing nothing.
#include "FuzzSupport.h"

#include "platform/avicap/avi/OpenDmlFile.h"
#include "platform/avicap/avi/RecordedFrames.h"
#include "platform/win/UniqueFd.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using avicap::OpenDmlFile;
using fuzzing::check;
using win::UniqueFd;

// Small segments, so that a few frames reach the next RIFF segment; the seeds use the same.
constexpr std::uint64_t SegmentBytes = 8192;

std::vector<std::uint8_t> contents(int fd)
{
    struct stat info
    {
    };
    check(::fstat(fd, &info) == 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    check(::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return bytes;
}

std::unique_ptr<OpenDmlFile> resumed(int fd)
{
    UniqueFd copy(::dup(fd));
    auto file = OpenDmlFile::resume(copy, "fuzz.avi", SegmentBytes);
    check(file.ok() && *file != nullptr);
    return std::move(*file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UniqueFd memory(::memfd_create("fuzz.avi", MFD_CLOEXEC));
    check(static_cast<bool>(memory));
    check(size == 0 || ::pwrite(memory.get(), data, size, 0) == static_cast<ssize_t>(size));

    // The export's reader of frames and their times reads any file without harm, and only reads.
    check(avicap::RecordedFrames::read(memory.get()).ok());
    check(contents(memory.get()) == std::vector<std::uint8_t>(data, data + size));

    UniqueFd fd(::dup(memory.get()));
    auto outcome = OpenDmlFile::resume(fd, "fuzz.avi", SegmentBytes);
    const bool failed = !outcome;
    std::unique_ptr<OpenDmlFile> file = std::move(outcome).valueOr(nullptr);
    if (!file) {
        // Not ours: the descriptor comes back and the file is as it was.
        check(static_cast<bool>(fd));
        if (!failed)
            check(contents(memory.get()) == std::vector<std::uint8_t>(data, data + size));
        return 0;
    }

    const std::uint32_t frames = file->frames();
    const std::vector<std::uint8_t> frame(1 + size % 3001, 0xA5);
    const avicap::FrameTime time{static_cast<std::int64_t>(size) * 1000, 3600};
    if (!file->appendFrame(frame.data(), frame.size(), true, time).ok()) {
        // A crafted header may leave the index no room: the frame is refused, nothing lost.
        check(file->frames() == frames);
        file.reset();
        check(resumed(memory.get())->frames() == frames);
        return 0;
    }
    check(file->frames() == frames + 1);
    if (size % 2 == 0)
        check(file->finish().ok());
    file.reset();

    file = resumed(memory.get());
    check(file->frames() == frames + 1);
    const bool taken = file->appendFrame(frame.data(), frame.size(), true).ok();
    file.reset();
    check(resumed(memory.get())->frames() == frames + (taken ? 2 : 1));
    return 0;
}
