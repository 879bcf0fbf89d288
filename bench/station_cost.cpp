// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program at work, by hand: the main window on the real test pattern at a chosen size,
// shown and recording at a chosen interval in real time, as the program runs it. Prints the frames
// written, the CPU time of the whole process (every thread) per written frame, and how long the
// event loop was kept from running at worst (with --probe: a 2 ms timer measures it, at a cost of
// its own, so CPU figures are taken without it). bench/e2e_cost.sh
// runs it beside ffmpeg and GStreamer; under Xvfb (QT_QPA_PLATFORM=xcb) the preview is painted,
// on the offscreen platform it is not.
//
// Usage: station_cost WIDTH HEIGHT INTERVAL_MS SECONDS [--no-recording] [--probe] [--folder DIR]
//        [--join FILE]  (FILE, a recording of another format, is copied in as this hour's file
//                        first, so Start converts it while recording)
//        [--roll-over S] (the hourly roll-over every S seconds: the hour's file is moved aside
//                        first, so Stop completes it and Start makes a new one, as at hh:01:01)
//        [--reopen S]   (Stop and Start every S seconds within the hour: the file is completed
//                        and taken up again)
//        [--no-preview] (the window shown with its preview off: the preview's own share is the
//                        difference to a run with it on)
//        [--bare-encode] (the yardstick: the same window and driver, not recording; a timer at
//                        the interval encodes the test pattern's newest frame with TurboJPEG, as
//                        the bare benchmark does, and the encode's own CPU time is printed)
//        [--yuyv-camera FILE] (a YUYV camera instead of the test pattern: the suite's fake V4L2
//                        device behind the real V4L2 driver, sent the raw YUYV frames of FILE in
//                        turn, one each interval; the fake's own CPU time is printed apart)
//        [--dump-pattern FILE N] (writes N frames of the test pattern as the recording would
//                        take them, one each interval, as raw BGR24 rows, and ends: the same
//                        picture for the peers of bench/e2e_cost.sh)
//        [--url URL]    (a network camera instead of the test pattern, recorded at its own
//                        size; the run starts once it sends pictures. bench/network_cost.sh)
//        [--no-stamp]   (the driver's stored settings without the date-and-time stamp; point
//                        HOME at a folder of the run's)
//        [--long-hour N] (the hour's file made first with N frames of the test pattern in the
//                        recording's format and dropped from the page cache, as after a power
//                        cut: Start takes it up)
//        [--dd fsync|direct] (another process writes 1 GiB files into the folder in a loop with
//                        dd, conv=fsync or oflag=direct)
// The Start click is timed on the GUI thread and counts as a stall of the loop with --probe.

#include "platform/avicap/avi/OpenDmlFile.h"
#include "platform/avicap/base/Frame.h"
#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/drivers/v4l2/V4l2Driver.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/UniqueFd.h"
#include "platform/win/services/IoWorker.h"
#include "station/mainwnd.h"
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string hourFile()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d_%H.AVI", &local);
    return name;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The test pattern's frames one interval apart, as the recording takes them.
int dumpPattern(int width, int height, int interval, const char* path, int count)
{
    avicap::TestPatternDriver pattern;
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    const auto start = std::chrono::system_clock::now();
    avicap::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixelFormat = AV_PIX_FMT_BGR24;
    frame.data.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    for (int i = 0; i < count; ++i) {
        const std::chrono::milliseconds at{static_cast<long long>(i) * interval};
        frame.sequence = static_cast<std::uint64_t>(at.count()) *
                         avicap::TestPatternDriver::FramesPerSecond / 1000;
        frame.captured = start + at;
        pattern.draw(frame);
        if (std::fwrite(frame.data.data(), 1, frame.data.size(), out) != frame.data.size()) {
            std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(errno));
            std::fclose(out);
            return 2;
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}

// An hour's file of frames copies of the test pattern's, encoded as the recording encodes them,
// then dropped from the page cache.
bool makeLongHour(const std::string& path, avicap::TestPatternDriver& pattern, int width,
                  int height, int interval, unsigned frames)
{
    avicap::FramePipelineSettings settings;
    settings.width = width;
    settings.height = height;
    auto pipeline = avicap::FramePipeline::create(settings);
    const auto newest = pattern.newestFrame();
    if (!pipeline || !newest)
        return false;
    const auto chunk = (*pipeline)->encode(**newest);
    if (!chunk)
        return false;
    const std::vector<std::uint8_t> bytes(chunk->data, chunk->data + chunk->size);
    avicap::OpenDmlFile::Options options;
    options.microSecPerFrame = static_cast<std::uint32_t>(interval) * 1000;
    options.maxFrames = frames + 3600000 / static_cast<unsigned>(std::max(interval, 1));
    auto file = avicap::OpenDmlFile::create(
        win::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), path,
        (*pipeline)->streamFormat(), options);
    if (!file)
        return false;
    for (unsigned i = 0; i < frames; ++i)
        if (!(*file)->appendFrame(bytes.data(), bytes.size(), true))
            return false;
    if (!(*file)->finish() || !(*file)->sync())
        return false;
    const int fd = (*file)->descriptor();
    return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
}

// dd writing 1 GiB files into folder in a loop, in a process group of its own.
pid_t startDiskWriter(const std::string& folder, const std::string& how)
{
    const std::string flag = how == "direct" ? "oflag=direct" : "conv=fsync";
    const std::string loop = "while :; do dd if=/dev/zero of='" + folder +
                             "contention' bs=4M count=256 " + flag + " status=none; rm -f '" +
                             folder + "contention'; done";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s WIDTH HEIGHT INTERVAL_MS SECONDS [--no-recording] "
                     "[--probe] [--folder DIR] [--join FILE] [--roll-over S] [--reopen S] "
                     "[--no-preview] [--bare-encode] [--yuyv-camera FILE] "
                     "[--dump-pattern FILE N]\n",
                     argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int interval = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    bool record = true;
    bool probing = false;
    bool bareEncode = false;
    bool preview = true;
    QTemporaryDir temporary;
    std::string folder = temporary.path().toStdString();
    std::string join;
    std::string yuyvFile;
    double rollOver = 0;
    bool newFile = true;
    std::string url;
    bool stamp = true;
    unsigned longHour = 0;
    std::string diskWriter;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-recording") == 0)
            record = false;
        else if (std::strcmp(argv[i], "--probe") == 0)
            probing = true;
        else if (std::strcmp(argv[i], "--no-preview") == 0)
            preview = false;
        else if (std::strcmp(argv[i], "--bare-encode") == 0) {
            bareEncode = true;
            record = false;
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = QDir(argv[++i]).absolutePath().toStdString();
        else if (std::strcmp(argv[i], "--yuyv-camera") == 0 && i + 1 < argc)
            yuyvFile = argv[++i];
        else if (std::strcmp(argv[i], "--dump-pattern") == 0 && i + 2 < argc)
            return dumpPattern(width, height, interval, argv[i + 1], std::atoi(argv[i + 2]));
        else if (std::strcmp(argv[i], "--url") == 0 && i + 1 < argc)
            url = argv[++i];
        else if (std::strcmp(argv[i], "--no-stamp") == 0)
            stamp = false;
        else if (std::strcmp(argv[i], "--join") == 0 && i + 1 < argc)
            join = argv[++i];
        else if (std::strcmp(argv[i], "--roll-over") == 0 && i + 1 < argc)
            rollOver = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--long-hour") == 0 && i + 1 < argc)
            longHour = static_cast<unsigned>(std::atol(argv[++i]));
        else if (std::strcmp(argv[i], "--dd") == 0 && i + 1 < argc)
            diskWriter = argv[++i];
        else if (std::strcmp(argv[i], "--reopen") == 0 && i + 1 < argc) {
            rollOver = std::atof(argv[++i]);
            newFile = false;
        }
    }
    folder += "/";
    QDir().mkpath(QString::fromStdString(folder));
    if (!join.empty()) {
        const QString target = QString::fromStdString(folder + hourFile());
        QFile::remove(target);
        if (!QFile::copy(QString::fromStdString(join), target)) {
            std::fprintf(stderr, "cannot copy %s\n", join.c_str());
            return 2;
        }
    }

    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    vcl::ModalSeam::setAnswerer([](const vcl::ModalRequest& request) {
        std::fprintf(stderr, "box: %s: %s\n", request.title.c_str(), request.text.c_str());
        // The files found in the folder at the first Start are kept: one may be the old file.
        if (request.text.find("Would you like to delete them?") != std::string::npos)
            return vcl::mrNo;
        return request.defaultResult;
    });
    auto pattern = std::make_shared<avicap::TestPatternDriver>();
    avicap::VideoFormat format = pattern->format();
    format.width = width;
    format.height = height;
    if (const avicap::Result set = pattern->setFormat(format); !set) {
        std::fprintf(stderr, "%s\n", set.error().c_str());
        return 2;
    }
    std::shared_ptr<avicap::CaptureDriver> camera;
    if (!url.empty()) {
        avicap::NetworkCamera network;
        network.name = "Bench camera";
        network.url = url;
        camera = avicap::makeNetworkDriver(network);
    }
    // The YUYV camera: its frames read from the file in turn, as a camera would send them.
    std::shared_ptr<testing_support::FakeV4l2Device> yuyvCamera;
    win::UniqueFd cameraFrames(-1);
    std::vector<std::uint8_t> cameraPicture;
    off_t cameraOffset = 0;
    double cameraCpu = 0;
    unsigned cameraSent = 0;
    QTimer cameraTimer;
    if (!yuyvFile.empty()) {
        cameraFrames.reset(::open(yuyvFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!cameraFrames) {
            std::fprintf(stderr, "cannot read %s: %s\n", yuyvFile.c_str(), std::strerror(errno));
            return 2;
        }
        cameraPicture.resize(static_cast<std::size_t>(width) * 2 *
                             static_cast<std::size_t>(height));
        yuyvCamera = testing_support::FakeV4l2Device::yuyvCamera();
        yuyvCamera->formats = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{width, height}}, {{1, 30}}}};
        const std::string node = "/dev/video0";
        auto driver = std::make_shared<avicap::V4l2Driver>(
            node, avicap::DriverDescription{yuyvCamera->card, "uvcvideo"},
            testing_support::FakeV4l2Device::factory({{node, yuyvCamera}}));
        avicap::VideoFormat yuyv;
        yuyv.fourcc = V4L2_PIX_FMT_YUYV;
        yuyv.width = width;
        yuyv.height = height;
        if (const avicap::Result set = driver->setFormat(yuyv); !set) {
            std::fprintf(stderr, "%s\n", set.error().c_str());
            return 2;
        }
        camera = driver;
        cameraTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&cameraTimer, &QTimer::timeout, [&] {
            const double before = threadCpuSeconds();
            const auto size = static_cast<ssize_t>(cameraPicture.size());
            ssize_t got = ::pread(cameraFrames.get(), cameraPicture.data(), cameraPicture.size(),
                                  cameraOffset);
            if (got < size) { // the file's end: from its first frame again
                cameraOffset = 0;
                got = ::pread(cameraFrames.get(), cameraPicture.data(), cameraPicture.size(), 0);
            }
            if (got == size && yuyvCamera->sendFrame(cameraPicture))
                ++cameraSent;
            cameraOffset += size;
            cameraCpu += threadCpuSeconds() - before;
        });
        cameraTimer.start(interval);
    }
    if (!stamp) {
        const std::shared_ptr<avicap::CaptureDriver> driver = camera ? camera : pattern;
        avicap::DriverSettings settings =
            avicap::DriverSettingsStore::load(driver->describe(), driver->controls());
        settings.stamp = false;
        if (const avicap::Result saved =
                avicap::DriverSettingsStore::save(driver->describe(), settings);
            !saved) {
            std::fprintf(stderr, "%s\n", saved.error().c_str());
            return 2;
        }
    }
    if (camera)
        avicap::DriverList::instance().installForTest({camera});
    else
        avicap::DriverList::instance().installForTest({pattern});

    TMainForm* form = vcl::Application->CreateForm<TMainForm>();
    // As --headless does: nothing painted where nobody can see it.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        form->widget()->setUpdatesEnabled(false);
    form->Show();
    if (!preview)
        form->VideoCap1->SetVideoPreview(false);
    form->EdFolder->SetText(folder);
    form->EdCap->SetText(std::to_string(interval));
    // Settle: the window shown, the first frames painted.
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(500);
    // A network camera first answers, and says its size, a moment after it is connected.
    for (int waited = 0; camera && !camera->newestFrame() && waited < 20000; waited += 100)
        runFor(100);
    if (longHour > 0 &&
        !makeLongHour(folder + hourFile(), *pattern, width, height, interval, longHour)) {
        std::fprintf(stderr, "cannot make the hour's file of %u frames\n", longHour);
        return 2;
    }
    const pid_t writer = diskWriter.empty() ? 0 : startDiskWriter(folder, diskWriter);
    if (writer != 0)
        runFor(3000); // the other writer under way

    // The probe: a timer every 2 ms; a late tick is the time the loop was kept from it.
    constexpr int ProbeMs = 2;
    std::vector<double> stalls;
    QElapsedTimer probeClock;
    qint64 lastTick = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        if (lastTick != 0)
            stalls.push_back(std::max(0.0, (now - lastTick) / 1e6 - ProbeMs));
        lastTick = now;
    });

    // The roll-over as Timer2 does it; its time on the GUI thread is measured around the call.
    std::vector<double> rollOvers;
    QTimer roller;
    QObject::connect(&roller, &QTimer::timeout, [&] {
        if (newFile) {
            const QString now = QString::fromStdString(form->EdFile->Text());
            QFile::rename(now, now + "." + QString::number(rollOvers.size()));
        }
        QElapsedTimer took;
        took.start();
        form->Timer2Timer(form);
        rollOvers.push_back(took.nsecsElapsed() / 1e6);
    });

    // The yardstick: the encode alone, at the program's rate, beside the program's own idling.
    avicap::TurboJpeg jpeg;
    std::vector<std::uint8_t> encoded;
    unsigned encodes = 0;
    double encodeCpu = 0;
    std::string encodeError;
    QTimer encoder;
    encoder.setTimerType(Qt::PreciseTimer); // as the program's own timers
    QObject::connect(&encoder, &QTimer::timeout, [&] {
        const auto frame = pattern->newestFrame();
        if (!frame) {
            encodeError = frame.error();
            return;
        }
        const std::shared_ptr<const avicap::Frame>& picture = *frame;
        const double before = threadCpuSeconds();
        const avicap::Result done = jpeg.compress(picture->data.data(), picture->width,
                                                  picture->height, picture->width * 3, 85, encoded);
        encodeCpu += threadCpuSeconds() - before;
        if (!done)
            encodeError = done.error();
        else
            ++encodes;
    });

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    probeClock.start();
    if (probing)
        probe.start(ProbeMs);
    double startClick = 0;
    if (record) {
        QElapsedTimer click;
        click.start();
        form->BtStartClick(form);
        startClick = click.nsecsElapsed() / 1e6;
        if (probing)
            stalls.push_back(startClick);
    }
    if (bareEncode)
        encoder.start(interval);
    if (record && rollOver > 0)
        roller.start(static_cast<int>(rollOver * 1000));
    runFor(static_cast<int>(seconds * 1000));
    probe.stop();
    roller.stop();
    encoder.stop();
    cameraTimer.stop();
    const unsigned frames = bareEncode ? encodes : CapturedFrames;
    if (record)
        form->BtStopClick(form);
    win::IoWorker::instance().drain();
    if (writer != 0) {
        ::kill(-writer, SIGTERM);
        ::waitpid(writer, nullptr, 0);
        ::unlink((folder + "contention").c_str());
    }
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = wall.elapsed() / 1000.0;
    vcl::Application->DestroyForms();

    std::sort(stalls.begin(), stalls.end());
    const double longest = stalls.empty() ? 0 : stalls.back();
    const double p99 = stalls.empty() ? 0 : stalls[stalls.size() * 99 / 100];
    std::printf("size %dx%d interval %d ms, %.1f s on %s: frames %u, cpu %.3f s (%.2f %% of a "
                "core), cpu per frame %.3f ms, longest stall %.1f ms, p99 stall %.2f ms\n",
                width, height, interval, elapsed, qPrintable(QGuiApplication::platformName()),
                frames, cpu, 100.0 * cpu / elapsed, frames ? 1000.0 * cpu / frames : 0.0, longest,
                p99);
    if (bareEncode) {
        if (!encodeError.empty())
            std::printf("encode failed: %s\n", encodeError.c_str());
        std::printf("bare encode: %u frames, encode cpu per frame %.3f ms\n", encodes,
                    encodes ? 1000.0 * encodeCpu / encodes : 0.0);
    }
    if (record)
        std::printf("start click %.1f ms\n", startClick);
    if (yuyvCamera)
        std::printf("camera: %u frames sent, its own cpu per frame %.3f ms\n", cameraSent,
                    cameraSent ? 1000.0 * cameraCpu / cameraSent : 0.0);
    std::sort(rollOvers.begin(), rollOvers.end());
    if (!rollOvers.empty())
        std::printf("roll-overs %zu, longest %.1f ms, median %.1f ms\n", rollOvers.size(),
                    rollOvers.back(), rollOvers[rollOvers.size() / 2]);
    return 0;
}
