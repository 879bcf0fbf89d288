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
#include <memory>

// Exports the recorded frames of a time range as one video and returns the process exit code.
// RunExportCommand checks the request, readRecordings turns the hourly files into sources and
// runs, and a selection is made from the runs. writeFrames then opens the source files again and
// feeds the chosen frames to the video. The video grows under a temporary name and gets its real
// name only once it is finished and synced. A selected frame names its file by index into the
// sources vector, so that vector must keep its order. Cancelling works through g_cancelled, which
// is polled between frames.
Q_LOGGING_CATEGORY(lcExport, "lapsecam.export")

using avicap::Expected;
using avicap::Result;

namespace {

// Zero until a signal arrives, then that signal's number, used both as the stop flag in
// writeFrames and for the exit code. volatile sig_atomic_t is what a handler may write while the
// main code reads it.
volatile std::sig_atomic_t g_cancelled = 0;

extern "C" void cancelExport(int signalNumber)
{
    // A handler may not log or allocate, so the clean-up is left to RunExportCommand after
    // writeFrames has stopped.
    g_cancelled = signalNumber;
}

void catchCancel()
{
    // The empty braces zero the structure, so sa_flags is 0 and the handler stays installed after
    // the first signal: a second Ctrl+C just sets the flag again.
    struct sigaction action
    {
    };
    action.sa_handler = cancelExport;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored at the start (nohup) stays ignored, as for the window.
        struct sigaction before
        {
        };
        // With a null new action, sigaction only reports the present one and changes nothing.
        if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        (void)::sigaction(signalNumber, &action, nullptr);
    }
    // A file size limit is a failed write, told as such.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Beside recording, never in its way: a lower CPU priority (nice 10) and the lowest I/O priority
// of the best-effort class, both of which a user may set for a process of its own.
void yieldToRecording()
{
    (void)::setpriority(PRIO_PROCESS, 0, 10);
#ifdef SYS_ioprio_set
    // The value passed is (2 << 13) | 7 = 16391, the class in the high bits and the level below.
    // On Linux both priorities belong to the calling thread and are inherited by threads it starts
    // later, so this has to run before the video is opened.
    constexpr int WhoProcess = 1, ClassBestEffort = 2, ClassShift = 13, Lowest = 7;
    (void)::syscall(SYS_ioprio_set, WhoProcess, 0, (ClassBestEffort << ClassShift) | Lowest);
#endif
}

std::string localText(std::int64_t utcMicros)
{
    // Whole seconds are enough for the log. A time that localtime_r cannot convert is shown as
    // "?".
    const std::time_t seconds = static_cast<std::time_t>(utcMicros / 1000000);
    std::tm local{};
    char text[32] = "?";
    if (::localtime_r(&seconds, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::int64_t microsOf(std::chrono::system_clock::time_point t)
{
    // Range limits, frame times and file times are all compared as microseconds since the epoch,
    // in 64 bits.
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::string folderOf(const std::string& path)
{
    // "/home/u/a.mp4" gives "/home/u", "/a.mp4" gives "/" and a bare "a.mp4" gives ".", so the
    // result can be used as a folder in each case.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string realFolder(const std::string& folder)
{
    // Given a null buffer, realpath allocates the result, which has to be released with free after
    // it is copied. An empty string stands for a path that cannot be resolved, and callers must
    // test for it.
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
    // 8 date digits, "_", 2 hour digits and ".AVI" make 15 characters. The length is tested first,
    // so the indexing that follows stays within the name.
    if (name.size() != 15 || name[8] != '_' || name.compare(11, 4, ".AVI") != 0)
        return std::nullopt;
    // Only digits may reach std::stoi below, which would throw on other text.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10})
        if (name[static_cast<std::size_t>(i)] < '0' || name[static_cast<std::size_t>(i)] > '9')
            return std::nullopt;
    std::tm local{};
    // tm counts years from 1900 and months from 0: "20270301_09.AVI" gives year 127, month 2, day
    // 1, hour 9.
    local.tm_year = std::stoi(name.substr(0, 4)) - 1900;
    local.tm_mon = std::stoi(name.substr(4, 2)) - 1;
    local.tm_mday = std::stoi(name.substr(6, 2));
    local.tm_hour = std::stoi(name.substr(9, 2));
    // With -1, mktime works out itself whether summer time holds at that local hour.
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
    // A folder that cannot be opened gives an empty list, which ends as "No frame was recorded" in
    // RunExportCommand.
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto hour = hourOfName(name);
        if (!hour)
            continue;
        // The hour's start, from seconds to microseconds, the unit of from and to.
        const std::int64_t start = std::int64_t(*hour) * 1000000;
        constexpr std::int64_t Hour = std::int64_t(3600) * 1000000;
        // For a range from 12:00 to 13:00 the start must lie after 09:00 and before 15:00, so the
        // files of hours 10 to 14 are taken. This only narrows the files to open; RunsInRange then
        // goes by the frame times.
        if (start + 3 * Hour > from && start - 2 * Hour < to)
            files.push_back(folder + name);
    }
    ::closedir(dir);
    // readdir gives no useful order. Date and hour have a fixed width, so sorting by name puts the
    // files in the order of their hours.
    std::sort(files.begin(), files.end());
    return files;
}

// Gives a finished file its final name without ever replacing a file that is already there.
Result renameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
    constexpr unsigned NoReplace = 1; // RENAME_NOREPLACE
    // The kernel tests the name and renames in one step, so a file that appeared at that name
    // after CheckExportOutput is kept and the export fails instead.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), NoReplace) == 0)
        return Result::success();
    // EINVAL comes from a file system that does not know the flag and ENOSYS from a kernel without
    // the call; only these two go on to the link below. Other errors, such as EEXIST, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return avicap::errnoFailure("Cannot name the export " + to, errno);
#endif
    // link also fails when the name exists, so the promise holds here too. The old name goes only
    // after the new one is made, so the file is never without a name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return avicap::errnoFailure("Cannot name the export " + to, errno);
    (void)::unlink(from.c_str());
    return Result::success();
}

Result syncPath(const std::string& path, int flags)
{
    // The flags let this serve a file as well as a folder (O_DIRECTORY). A descriptor opened for
    // reading is enough for fsync on Linux.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return avicap::errnoFailure("Cannot sync " + path, errno);
    const int rc = ::fsync(fd);
    // Saved at once, because close may overwrite errno before the message is built.
    const int error = errno;
    ::close(fd);
    return rc == 0 ? Result::success() : avicap::errnoFailure("Cannot sync " + path, error);
}

// An hourly file of the range: what the log tells about it, kept once its frames' runs are
// known; the file is read again, one at a time, when its frames are written.
struct Source
{
    std::string path;
    bool used = false; // frames of it are in the selection
    // Empty for an undamaged file.
    std::string damage;
    // The frames that can be read, and how many of them carry a time of their own; when timed is
    // smaller, the other times were filled in.
    std::size_t frames = 0, timed = 0;
    // Only chooses the wording of the message about a file without frame times.
    bool ours = false;
    std::int64_t periodMicros = 0, modifiedMicros = 0;
    std::int64_t lastMicros = 0; // the last frame's time
    // More than one entry means that the UTC offset changed within the file.
    std::vector<std::int32_t> utcOffsets;
    bool motionJpeg = false;
    int width = 0, height = 0;
    std::string codec;
};

} // namespace

// Tests the output name before any recording is read, so a long export does not fail at its end
// for a reason known at the start. The name is guarded once more by renameNoReplace, as it may be
// taken in the meantime.
Result CheckExportOutput(const ExportRequest& request, const std::string& folder)
{
    const std::string outputFolder = folderOf(request.output);
    struct stat info
    {
    };
    if (::stat(outputFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Result::failure("The folder of " + request.output + " does not exist");
    // lstat does not follow links, so even a symbolic link that points nowhere counts as an
    // existing name.
    if (::lstat(request.output.c_str(), &info) == 0)
        return Result::failure(request.output +
                               " exists already: remove it or choose another name");
    // Resolved paths are compared, so a symbolic link or ".." cannot hide that the output lies in
    // the recording folder.
    const std::string recordings = realFolder(folder);
    const std::string real = realFolder(outputFolder);
    // The added "/" makes the prefix end at a folder name: with recordings in "/rec", "/rec/out"
    // is refused but "/rec2" is not. If either folder cannot be resolved, this test is passed
    // over.
    if (!recordings.empty() && !real.empty() &&
        (real == recordings || real.rfind(recordings + "/", 0) == 0))
        return Result::failure(request.output + " is inside the recording folder " + folder +
                               ": choose a place outside it (the recording's disk reserve would "
                               "delete recordings to make room for the export)");
    return Result::success();
}

namespace {

// The hourly files that may hold frames of the range, and the runs of their frames in it.
void readRecordings(const std::string& folder, std::int64_t from, std::int64_t to,
                    std::vector<Source>& sources, std::vector<ExportRun>& runs)
{
    for (const std::string& path : hourlyFiles(folder, from, to)) {
        // A file that cannot be opened gets no entry in sources, so it uses up no index, and the
        // export goes on with the others.
        auto opened = ExportRecording::open(path);
        if (!opened) {
            qCWarning(lcExport, "%s; it is left out", opened.error().c_str());
            continue;
        }
        const ExportRecording& r = **opened;
        // Frames without a time get one from the frame period and the file's last change, so that
        // they too can be tested against the range.
        const std::vector<std::int64_t> times =
            CompleteFrameTimes(r.times(), r.periodMicros(), r.modifiedMicros());
        // sources.size() is the index this file will have once it is pushed below. The runs carry
        // it, so a source must be added for each file that gets this far, even when no frame of it
        // is in the range.
        const std::vector<ExportRun> found =
            RunsInRange(static_cast<std::uint32_t>(sources.size()), times, from, to);
        runs.insert(runs.end(), found.begin(), found.end());
        Source s;
        s.path = path;
        s.damage = r.damage();
        s.frames = r.frames();
        // Counted from the times as recorded, not from the completed ones, which would hide how
        // many were missing.
        s.timed = static_cast<std::size_t>(std::count_if(
            r.times().begin(), r.times().end(), [](const auto& t) { return t.has_value(); }));
        s.ours = r.ours();
        s.periodMicros = r.periodMicros();
        s.modifiedMicros = r.modifiedMicros();
        s.lastMicros = times.empty() ? 0 : times.back();
        s.utcOffsets = r.utcOffsets();
        s.motionJpeg = r.motionJpeg();
        s.width = r.width();
        s.height = r.height();
        s.codec = r.codecName();
        sources.push_back(std::move(s));
    }
}

// One line for each thing about the files of the range a user should know: damage, frames
// placed without their times, an hour recorded twice.
void tellAboutSources(const std::vector<Source>& sources, const ExportSelection& selection)
{
    for (const Source& s : sources) {
        // The search takes in neighbouring hours as well; files that gave no frame to the
        // selection are not worth a message.
        if (!s.used)
            continue;
        if (!s.damage.empty())
            qCWarning(lcExport,
                      "%s is damaged (%s): the %zu frames that can be read, up to %s, are "
                      "exported",
                      s.path.c_str(), s.damage.c_str(), s.frames, localText(s.lastMicros).c_str());
        // Either no frame has its own time, or only some have; a file with all its times gets
        // neither message.
        if (s.timed == 0)
            qCInfo(lcExport,
                   "%s keeps no frame times (%s): its frames are placed by their order, %lld ms "
                   "apart, the last at its last change, %s",
                   s.path.c_str(),
                   s.ours ? "recorded before frames kept them" : "another program's file",
                   static_cast<long long>(s.periodMicros / 1000),
                   localText(s.modifiedMicros).c_str());
        else if (s.timed < s.frames)
            qCInfo(lcExport,
                   "%s keeps the times of %zu of its %zu frames: the others are placed by their "
                   "order beside them",
                   s.path.c_str(), s.timed, s.frames);
        // Offsets are in seconds: 7200 is shown as +02:00 and 3600 as +01:00. Division gives the
        // hours and the remainder the minutes, where abs keeps the sign from appearing a second
        // time.
        const std::vector<std::int32_t>& offsets = s.utcOffsets;
        if (offsets.size() > 1)
            qCInfo(lcExport,
                   "%s holds its hour twice, at UTC%+.2d:%.2d and at UTC%+.2d:%.2d (summer time "
                   "ended): its frames come in the order of their times",
                   s.path.c_str(), offsets.front() / 3600, std::abs(offsets.front()) % 3600 / 60,
                   offsets.back() / 3600, std::abs(offsets.back()) % 3600 / 60);
    }
    if (selection.recordedTwice)
        qCInfo(lcExport,
               "The clock went back: %s to %s was recorded twice; the frames come in the order "
               "they were recorded, each run whole",
               localText(selection.recordedTwice->first).c_str(),
               localText(selection.recordedTwice->second).c_str());
}

// Copying takes Motion JPEG frames of one size; anything else is for the MP4, which encodes.
Result copyable(const std::vector<Source>& sources, const Source& first, const std::string& output)
{
    // Only files that give frames to the selection count; one of another size that merely lies
    // near the range does not stop the copy. first is the file of the first selected frame, whose
    // size the video is opened with.
    for (const Source& s : sources) {
        if (s.used && (!s.motionJpeg || s.width != first.width || s.height != first.height))
            return Result::failure(
                "Cannot copy the frames of " + s.path + " (" + s.codec + ", " +
                std::to_string(s.width) + "x" + std::to_string(s.height) + ") into " + output +
                ", which takes Motion JPEG frames of one size (" + std::to_string(first.width) +
                "x" + std::to_string(first.height) +
                "): export to .mp4 instead, which encodes them anew");
    }
    return Result::success();
}

struct Written
{
    // A frame that cannot be read is only counted, while a failed write goes into result and stops
    // the loop. A cancelled export leaves result a success, so the caller must look at g_cancelled
    // as well.
    Result result = Result::success(); // a failed write ends the export
    std::size_t unreadable = 0;        // frames left out
    std::string firstUnreadable;
};

// Each frame of the selection into the video, until done, a write fails or a signal comes. One
// file is open at a time: the one whose frames come now.
Written writeFrames(const ExportSelection& selection, const std::vector<Source>& sources,
                    ExportVideo& video, bool copy)
{
    Written done;
    // The progress is told whether stderr is a terminal.
    ExportProgress progress(selection.frames.size(), ::isatty(STDERR_FILENO) == 1);
    std::unique_ptr<ExportRecording> recording;
    std::uint32_t open = 0;
    // Counts each frame left out but keeps only the first reason, so a damaged file leads to one
    // message and not to thousands.
    auto leaveOut = [&](const std::string& why) {
        if (done.unreadable++ == 0)
            done.firstUnreadable = why;
    };
    for (const SelectedFrame& f : selection.frames) {
        // Polled once per frame, so a signal takes effect after the frame in hand is written.
        if (g_cancelled != 0)
            break;
        // Frames of one file normally follow each other, so it stays open between them. The null
        // test matters too: open starts at 0, which is also the index of the first file.
        if (!recording || open != f.file) {
            // The old file is closed before the next is opened, which keeps one recording open at
            // a time.
            recording.reset();
            auto opened = ExportRecording::open(sources[f.file].path);
            if (!opened) {
                // recording is null after a failed open, so the next frame of the same file tries
                // again, and each of its frames is counted as left out.
                leaveOut(opened.error());
                continue;
            }
            recording = std::move(*opened);
            open = f.file;
        }
        // Reading and writing are kept apart: read decides whether this frame is skipped,
        // done.result whether the export ends. Copying passes the stored bytes on as they are;
        // otherwise the frame is decoded and encoded anew.
        Result read = Result::success();
        if (copy) {
            const auto bytes = recording->bytes(f.position);
            read = bytes.result();
            if (bytes)
                done.result = video.addBytes(*bytes);
        } else {
            const auto picture = recording->picture(f.position);
            read = picture.result();
            if (picture)
                done.result = video.addPicture(*picture);
        }
        if (!read)
            leaveOut(read.error());
        // Checked after each frame, since nothing more can be added usefully once a write has
        // failed, for instance on a full disk.
        if (!done.result)
            break;
        progress.frameDone();
    }
    return done;
}

// The export's own errors before anything is read: printed as the command line's are.
int refuse(const std::string& why)
{
    // Exit code 2 is the one a faulty command line gives too; failures after the checks return
    // EXIT_FAILURE.
    std::fprintf(stderr, "lapsecam export: %s\n", why.c_str());
    return 2;
}

} // namespace

int RunExportCommand(const std::vector<std::string>& arguments,
                     const ExportFolderOfSettings& settingsFolder)
{
    // Help goes to stdout with a success code, an error to stderr with code 2, and in both cases
    // nothing else is touched.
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
    // The settings of the chosen profile are asked only when the command line names no folder.
    if (folder.empty()) {
        const Expected<std::string> stored = settingsFolder(request.profile);
        if (!stored)
            return refuse(stored.error());
        folder = *stored;
    }
    struct stat folderInfo
    {
    };
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return refuse("the recording folder " + folder + " does not exist");
    if (Result output = CheckExportOutput(request, folder); !output)
        return refuse(output.error());
    // From here on there may be work to undo, so signals are caught first. The priorities are
    // lowered before the reading and encoding start.
    catchCancel();
    yieldToRecording();
    avicap::routeLibavLog(); // x264 and the readers say only what goes wrong

    const std::int64_t from = microsOf(request.from);
    const std::int64_t to = microsOf(request.to);
    std::vector<Source> sources;
    std::vector<ExportRun> runs;
    readRecordings(folder, from, to, sources, runs);
    std::uint32_t every = request.every;
    // 0 means that no step was given. It then follows from the wanted length, the frames in the
    // range and the frame rate, or is 1, which takes every frame.
    if (every == 0) {
        std::size_t inRange = 0;
        for (const ExportRun& run : runs)
            inRange += run.count;
        every = request.length ? EveryForLength(inRange, *request.length, request.fps) : 1;
    }
    // The runs are moved into the selection and must not be used after this; the counts needed
    // later are kept in the selection.
    const ExportSelection selection = SelectFromRuns(std::move(runs), every);
    if (selection.frames.empty()) {
        qCCritical(lcExport, "No frame was recorded from %s to %s in %s: nothing is exported",
                   request.fromText.c_str(), request.toText.c_str(), folder.c_str());
        return EXIT_FAILURE;
    }
    // Marks the files that really give frames. tellAboutSources, copyable and the count in the log
    // depend on it, so it has to come before them.
    for (const SelectedFrame& f : selection.frames)
        sources[f.file].used = true;
    tellAboutSources(sources, selection);
    // Safe to call front() because an empty selection has returned above. This file's size becomes
    // the size of the video.
    const Source& first = sources[selection.frames.front().file];
    const bool copy = ExportVideo::copies(request.kind);
    if (Result copies = copy ? copyable(sources, first, request.output) : Result::success();
        !copies) {
        qCCritical(lcExport, "%s", copies.error().c_str());
        return EXIT_FAILURE;
    }

    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    const std::string name = request.output.substr(request.output.rfind('/') + 1);
    // "/home/u/out.mp4" in process 4242 becomes "/home/u/.out.mp4.4242.partial". It lies in the
    // output's own folder because neither rename nor link can cross file systems, and the process
    // number keeps two exports apart.
    const std::string temporary =
        folderOf(request.output) + "/." + name + "." + std::to_string(::getpid()) + ".partial";
    // The common way out after a failure: removes the temporary file, tells why and gives the exit
    // code. Once the video is open, callers reset it first.
    auto giveUp = [&](const std::string& why) {
        (void)::unlink(temporary.c_str());
        qCCritical(lcExport, "%s: nothing is exported, %s is not made", why.c_str(),
                   request.output.c_str());
        return EXIT_FAILURE;
    };
    auto opened =
        ExportVideo::open(temporary, request.kind, request.fps, first.width, first.height);
    if (!opened)
        return giveUp(opened.error());
    std::unique_ptr<ExportVideo> video = std::move(*opened);
    qCInfo(lcExport,
           "Exporting %zu frames of %s to %s (every %u of %zu in the range, from %zu files) at %d "
           "frames a second: %s",
           selection.frames.size(), folder.c_str(), request.output.c_str(), selection.every,
           selection.inRange,
           static_cast<std::size_t>(std::count_if(sources.begin(), sources.end(),
                                                  [](const Source& s) { return s.used; })),
           request.fps, video->encoderName().c_str());

    const Written written = writeFrames(selection, sources, *video, copy);
    // Looked at before the signal, so a failed write is reported as such even when a signal came
    // as well.
    if (!written.result) {
        video.reset(); // closed before its name goes
        return giveUp(written.result.error());
    }
    if (g_cancelled != 0) {
        // Copied once, so the message and the exit code name the same signal even if another
        // arrives now.
        const int signalNumber = g_cancelled;
        video.reset();
        (void)::unlink(temporary.c_str());
        qCWarning(lcExport, "SIG%s received: the export is cancelled, %s is not made",
                  sigabbrev_np(signalNumber), request.output.c_str());
        // The shell's convention for a process ended by a signal: SIGINT (2) gives 130, SIGTERM
        // (15) gives 143.
        return 128 + signalNumber;
    }
    if (written.unreadable > 0)
        qCWarning(lcExport, "%zu frames cannot be read and are left out (the first: %s)",
                  written.unreadable, written.firstUnreadable.c_str());
    // Frames were selected but none could be read; an empty video is not worth a name.
    if (video->written() == 0) {
        video.reset();
        return giveUp("No frame in the range can be read");
    }
    // Read before finish and reset, as the video object is gone when the last message needs the
    // count.
    const std::int64_t frames = video->written();
    // finish completes the file and can fail like any write, so its result is kept while the
    // object is closed, and only then judged.
    const Result finished = video->finish();
    video.reset();
    if (!finished)
        return giveUp(finished.error());
    // The contents reach the disk before the file gets its real name, so a power cut does not
    // leave a half-written video under that name. The folder is synced after the renaming, to make
    // the name itself last; a failure there is ignored because the export is already in place.
    if (Result synced = syncPath(temporary, O_RDONLY); !synced)
        return giveUp(synced.error());
    if (Result named = renameNoReplace(temporary, request.output); !named)
        return giveUp(named.error());
    (void)syncPath(folderOf(request.output), O_RDONLY | O_DIRECTORY);
    // The playing time is frames over rate: 750 frames at 25 a second are 30.0 s. The cast keeps
    // the division from dropping the fraction.
    qCInfo(lcExport, "Exported %lld frames to %s: %.1f s at %d frames a second",
           static_cast<long long>(frames), request.output.c_str(),
           static_cast<double>(frames) / request.fps, request.fps);
    return EXIT_SUCCESS;
}
