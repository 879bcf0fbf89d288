// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportCommand.h"

#include "export/ExportCommandLine.h"
#include "export/ExportProgress.h"
#include "export/ExportRecording.h"
#include "export/ExportSelection.h"
#include "export/ExportVideo.h"
#include "platform/avicap/picture/LibavLog.h"

#include <QLoggingCategory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

Q_LOGGING_CATEGORY(lcExport, "lapsecam.export")

using avicap::Expected;
using avicap::Result;

namespace {

volatile std::sig_atomic_t g_cancelled = 0;

extern "C" void cancelExport(int signalNumber)
{
    g_cancelled = signalNumber;
}

void catchCancel()
{
    struct sigaction action
    {
    };
    action.sa_handler = cancelExport;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        (void)::sigaction(signalNumber, &action, nullptr);
    // A file size limit is a failed write, told as such.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Beside recording, never in its way: the lowest CPU and the idle-ish I/O priority a user may
// set for the own process.
void yieldToRecording()
{
    (void)::setpriority(PRIO_PROCESS, 0, 10);
#ifdef SYS_ioprio_set
    constexpr int WhoProcess = 1, ClassBestEffort = 2, ClassShift = 13, Lowest = 7;
    (void)::syscall(SYS_ioprio_set, WhoProcess, 0, (ClassBestEffort << ClassShift) | Lowest);
#endif
}

std::string localText(std::int64_t utcMicros)
{
    const std::time_t seconds = static_cast<std::time_t>(utcMicros / 1000000);
    std::tm local{};
    char text[32] = "?";
    if (::localtime_r(&seconds, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::int64_t microsOf(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string realFolder(const std::string& folder)
{
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return "";
    std::string result = real;
    std::free(real);
    return result;
}

// The local hour of an hourly file's name, "20270301_09.AVI"; nothing for other names.
std::optional<std::time_t> hourOfName(const std::string& name)
{
    if (name.size() != 15 || name[8] != '_' || name.compare(11, 4, ".AVI") != 0)
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10})
        if (name[static_cast<std::size_t>(i)] < '0' || name[static_cast<std::size_t>(i)] > '9')
            return std::nullopt;
    std::tm local{};
    local.tm_year = std::stoi(name.substr(0, 4)) - 1900;
    local.tm_mon = std::stoi(name.substr(4, 2)) - 1;
    local.tm_mday = std::stoi(name.substr(6, 2));
    local.tm_hour = std::stoi(name.substr(9, 2));
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == std::time_t(-1))
        return std::nullopt;
    return t;
}

// The hourly files whose hour can hold frames of [from, to): a frame goes into the file of its
// local hour, or of the hour before within the roll-over's minute; two more hours either side
// for the summer-time change.
std::vector<std::string> hourlyFiles(const std::string& folder, std::int64_t from, std::int64_t to)
{
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto hour = hourOfName(name);
        if (!hour)
            continue;
        const std::int64_t start = std::int64_t(*hour) * 1000000;
        constexpr std::int64_t Hour = std::int64_t(3600) * 1000000;
        if (start + 3 * Hour > from && start - 2 * Hour < to)
            files.push_back(folder + name);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

Result renameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
    constexpr unsigned NoReplace = 1; // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), NoReplace) == 0)
        return Result::success();
    if (errno != EINVAL && errno != ENOSYS)
        return avicap::errnoFailure("Cannot name the export " + to, errno);
#endif
    if (::link(from.c_str(), to.c_str()) != 0)
        return avicap::errnoFailure("Cannot name the export " + to, errno);
    (void)::unlink(from.c_str());
    return Result::success();
}

Result syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return avicap::errnoFailure("Cannot sync " + path, errno);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return rc == 0 ? Result::success() : avicap::errnoFailure("Cannot sync " + path, error);
}

struct Source
{
    std::unique_ptr<ExportRecording> recording;
    bool used = false; // frames of it are in the range
};

} // namespace

Result CheckExportOutput(const ExportRequest& request, const std::string& folder)
{
    const std::string outputFolder = folderOf(request.output);
    struct stat info
    {
    };
    if (::stat(outputFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Result::failure("The folder of " + request.output + " does not exist");
    if (::lstat(request.output.c_str(), &info) == 0)
        return Result::failure(request.output +
                               " exists already: remove it or choose another name");
    const std::string recordings = realFolder(folder);
    const std::string real = realFolder(outputFolder);
    if (!recordings.empty() && !real.empty() &&
        (real == recordings || real.rfind(recordings + "/", 0) == 0))
        return Result::failure(request.output + " is inside the recording folder " + folder +
                               ": choose a place outside it (the recording's disk reserve would "
                               "delete recordings to make room for the export)");
    return Result::success();
}

int RunExportCommand(const std::vector<std::string>& arguments,
                     const ExportFolderOfSettings& settingsFolder)
{
    const ExportCommandLine line = ParseExportCommandLine(arguments);
    if (line.action == ExportCommandLine::Action::Help) {
        std::fputs(line.text.c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (line.action == ExportCommandLine::Action::Error) {
        std::fputs(line.text.c_str(), stderr);
        return 2;
    }
    const ExportRequest& request = line.request;
    std::string folder = request.folder;
    if (folder.empty()) {
        const Expected<std::string> stored = settingsFolder(request.profile);
        if (!stored) {
            std::fprintf(stderr, "lapsecam export: %s\n", stored.error().c_str());
            return 2;
        }
        folder = *stored;
    }
    struct stat folderInfo
    {
    };
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        std::fprintf(stderr, "lapsecam export: the recording folder %s does not exist\n",
                     folder.c_str());
        return 2;
    }
    if (Result output = CheckExportOutput(request, folder); !output) {
        std::fprintf(stderr, "lapsecam export: %s\n", output.error().c_str());
        return 2;
    }
    catchCancel();
    yieldToRecording();
    avicap::routeLibavLog(); // x264 and the readers say only what goes wrong

    const std::int64_t from = microsOf(request.from);
    const std::int64_t to = microsOf(request.to);
    std::vector<Source> sources;
    std::vector<TimelineFrame> timeline;
    for (const std::string& path : hourlyFiles(folder, from, to)) {
        auto opened = ExportRecording::open(path);
        if (!opened) {
            qCWarning(lcExport, "%s; it is left out", opened.error().c_str());
            continue;
        }
        ExportRecording& r = **opened;
        const std::vector<std::int64_t> times =
            CompleteFrameTimes(r.times(), r.periodMicros(), r.modifiedMicros());
        const auto file = static_cast<std::uint32_t>(sources.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            timeline.push_back({file, static_cast<std::uint32_t>(i), times[i]});
        sources.push_back({std::move(*opened), false});
    }
    ExportSelection selection = SelectExportFrames(timeline, from, to, 1);
    std::uint32_t every = request.every;
    if (every == 0)
        every =
            request.length ? EveryForLength(selection.inRange, *request.length, request.fps) : 1;
    selection = SelectExportFrames(timeline, from, to, every);
    if (selection.frames.empty()) {
        qCCritical(lcExport, "No frame was recorded from %s to %s in %s: nothing is exported",
                   request.fromText.c_str(), request.toText.c_str(), folder.c_str());
        return EXIT_FAILURE;
    }
    for (const TimelineFrame& f : selection.frames)
        sources[f.file].used = true;
    for (const Source& s : sources) {
        if (!s.used)
            continue;
        const ExportRecording& r = *s.recording;
        if (!r.damage().empty())
            qCWarning(lcExport, "%s is damaged (%s): its %zu frames that can be read are exported",
                      r.path().c_str(), r.damage().c_str(), r.frames());
        const auto timed = std::count_if(r.times().begin(), r.times().end(),
                                         [](const auto& t) { return t.has_value(); });
        if (timed == 0)
            qCInfo(lcExport,
                   "%s keeps no frame times (%s): its frames are placed by their order, %lld ms "
                   "apart, the last at its last change, %s",
                   r.path().c_str(),
                   r.ours() ? "recorded before frames kept them" : "another program's file",
                   static_cast<long long>(r.periodMicros() / 1000),
                   localText(r.modifiedMicros()).c_str());
        else if (static_cast<std::size_t>(timed) < r.frames())
            qCInfo(lcExport,
                   "%s keeps the times of %zu of its %zu frames: the others are placed "
                   "by their order beside them",
                   r.path().c_str(), static_cast<std::size_t>(timed), r.frames());
    }
    for (const Source& s : sources) {
        const std::vector<std::int32_t>& offsets = s.recording->utcOffsets();
        if (s.used && offsets.size() > 1)
            qCInfo(lcExport,
                   "%s holds its hour twice, at UTC%+.2d:%.2d and at UTC%+.2d:%.2d (summer time "
                   "ended): its frames come in the order of their times",
                   s.recording->path().c_str(), offsets.front() / 3600,
                   std::abs(offsets.front()) % 3600 / 60, offsets.back() / 3600,
                   std::abs(offsets.back()) % 3600 / 60);
    }
    if (selection.recordedTwice)
        qCInfo(lcExport,
               "The clock went back: %s to %s was recorded twice; the frames come in the order "
               "they were recorded, each run whole",
               localText(selection.recordedTwice->first).c_str(),
               localText(selection.recordedTwice->second).c_str());

    const ExportRecording& first = *sources[selection.frames.front().file].recording;
    if (ExportVideo::copies(request.kind)) {
        for (const Source& s : sources) {
            if (!s.used)
                continue;
            const ExportRecording& r = *s.recording;
            if (!r.motionJpeg() || r.width() != first.width() || r.height() != first.height()) {
                qCCritical(lcExport,
                           "Cannot copy the frames of %s (%s, %dx%d) into %s, which takes Motion "
                           "JPEG frames of one size (%dx%d): export to .mp4 instead, which "
                           "encodes them anew",
                           r.path().c_str(), r.codecName().c_str(), r.width(), r.height(),
                           request.output.c_str(), first.width(), first.height());
                return EXIT_FAILURE;
            }
        }
    }

    const std::string name = request.output.substr(request.output.rfind('/') + 1);
    const std::string temporary =
        folderOf(request.output) + "/." + name + "." + std::to_string(::getpid()) + ".partial";
    auto video =
        ExportVideo::open(temporary, request.kind, request.fps, first.width(), first.height());
    auto giveUp = [&](const std::string& why) {
        video = Expected<std::unique_ptr<ExportVideo>>(Result::failure(why));
        (void)::unlink(temporary.c_str());
        qCCritical(lcExport, "%s: nothing is exported, %s is not made", why.c_str(),
                   request.output.c_str());
        return EXIT_FAILURE;
    };
    if (!video)
        return giveUp(video.error());
    qCInfo(lcExport,
           "Exporting %zu frames of %s to %s (every %u of %zu in the range, from %zu files) "
           "at %d frames a second: %s",
           selection.frames.size(), folder.c_str(), request.output.c_str(), selection.every,
           selection.inRange,
           static_cast<std::size_t>(std::count_if(sources.begin(), sources.end(),
                                                  [](const Source& s) { return s.used; })),
           request.fps, (*video)->encoderName().c_str());

    std::size_t unreadable = 0;
    std::string firstUnreadable;
    {
        ExportProgress progress(selection.frames.size(), ::isatty(STDERR_FILENO) == 1);
        for (const TimelineFrame& f : selection.frames) {
            if (g_cancelled != 0)
                break;
            ExportRecording& r = *sources[f.file].recording;
            Result written = Result::success();
            Result read = Result::success();
            if (ExportVideo::copies(request.kind)) {
                const auto bytes = r.bytes(f.position);
                read = bytes.result();
                if (bytes)
                    written = (*video)->addBytes(*bytes);
            } else {
                const auto picture = r.picture(f.position);
                read = picture.result();
                if (picture)
                    written = (*video)->addPicture(*picture);
            }
            if (!read) {
                if (unreadable++ == 0)
                    firstUnreadable = read.error();
            }
            if (!written)
                return giveUp(written.error());
            progress.frameDone();
        }
    }
    if (g_cancelled != 0) {
        const int signalNumber = g_cancelled;
        (void)::unlink(temporary.c_str());
        qCWarning(lcExport, "SIG%s received: the export is cancelled, %s is not made",
                  sigabbrev_np(signalNumber), request.output.c_str());
        return 128 + signalNumber;
    }
    if (unreadable > 0)
        qCWarning(lcExport, "%zu frames cannot be read and are left out (the first: %s)",
                  unreadable, firstUnreadable.c_str());
    if ((*video)->written() == 0)
        return giveUp("No frame in the range can be read");
    if (Result finished = (*video)->finish(); !finished)
        return giveUp(finished.error());
    const std::int64_t written = (*video)->written();
    video = Expected<std::unique_ptr<ExportVideo>>(Result::failure("done"));
    if (Result synced = syncPath(temporary, O_RDONLY); !synced)
        return giveUp(synced.error());
    if (Result named = renameNoReplace(temporary, request.output); !named)
        return giveUp(named.error());
    (void)syncPath(folderOf(request.output), O_RDONLY | O_DIRECTORY);
    qCInfo(lcExport, "Exported %lld frames to %s: %.1f s at %d frames a second",
           static_cast<long long>(written), request.output.c_str(),
           static_cast<double>(written) / request.fps, request.fps);
    return EXIT_SUCCESS;
}
