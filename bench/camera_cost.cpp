// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program recording a YUYV camera, by hand: the main window on the real V4L2 driver over
// the suite's fake camera, which sends the test pattern's frames (made YUYV once) at 30 frames a
// second from a thread of its own, headless, recording at a chosen interval in real time. Prints
// the CPU time of the whole process (every thread) per recorded frame, less the fake camera's
// thread (filling a buffer is what a real camera's DMA does for nothing); and that time per
// camera frame.
//
// Usage: camera_cost WIDTH HEIGHT INTERVAL_MS SECONDS [--no-recording] [--limit]
//        --no-recording: the camera streams, nothing is recorded: what the frames that are not
//                        recorded cost
//        --limit: the yardstick: not recording; a timer at the interval takes the driver's
//                 newest frame and does what the limit does (the planes taken apart, encoded by
//                 tjCompressFromYUVPlanes); the process's CPU per such frame is printed, and the
//                 limit's own

#include "platform/avicap/drivers/DriverList.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/services/IoWorker.h"
#include "station/mainwnd.h"
#include "support/avicap/drivers/v4l2/CameraRig.h"

#include "YuyvCamera.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s WIDTH HEIGHT INTERVAL_MS SECONDS [--no-recording] [--limit]\n",
                     argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int interval = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    bool record = true;
    bool limit = false;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-recording") == 0)
            record = false;
        else if (std::strcmp(argv[i], "--limit") == 0) {
            limit = true;
            record = false;
        }
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";

    auto camera = testing_support::FakeV4l2Device::yuyvCamera("Bench YUYV Camera");
    camera->formats = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{width, height}}, {{1, 30}}}};
    camera->colorspace = V4L2_COLORSPACE_SRGB; // as uvcvideo reports: Rec. 601, limited
    testing_support::CameraRig rig({{"/dev/video0", camera}});
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const avicap::Frame& frame : bench::cameraFrames(width, height))
        pictures.push_back(frame.data);

    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    vcl::ModalSeam::setAnswerer([](const vcl::ModalRequest& request) {
        std::fprintf(stderr, "box: %s: %s\n", request.title.c_str(), request.text.c_str());
        return request.defaultResult;
    });
    TMainForm* form = vcl::Application->CreateForm<TMainForm>();
    form->widget()->setUpdatesEnabled(false); // as --headless does
    form->Show();
    form->EdFolder->SetText(folder);
    form->EdCap->SetText(std::to_string(interval));

    // The camera: a frame every 33 ms into the next queued buffer, on a thread of its own as a
    // device fills its buffers apart from the program; that thread's time is kept apart.
    std::atomic<bool> streaming{true};
    std::atomic<long long> cameraNs{0};
    std::atomic<unsigned> sent{0};
    std::thread feed([&] {
        pthread_setname_np(pthread_self(), "camera");
        auto next = std::chrono::steady_clock::now();
        while (streaming) {
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
            if (camera->sendFrame(pictures[sent % pictures.size()]))
                ++sent;
            cameraNs = static_cast<long long>(threadCpuSeconds() * 1e9);
        }
    });
    auto cameraCpu = [&] { return static_cast<double>(cameraNs.load()) / 1e9; };
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(500);

    bench::YuyvLimit yardstick;
    unsigned encodes = 0;
    double limitCpu = 0;
    QTimer limitTimer;
    limitTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limitTimer, &QTimer::timeout, [&] {
        const auto frame = rig.drivers().front()->newestFrame();
        if (!frame)
            return;
        const double before = threadCpuSeconds();
        if (yardstick.encode(**frame, 85))
            ++encodes;
        limitCpu += threadCpuSeconds() - before;
    });

    const double cpuBefore = cpuSeconds();
    const double cameraBefore = cameraCpu();
    const unsigned sentBefore = sent;
    QElapsedTimer wall;
    wall.start();
    if (record)
        form->BtStartClick(form);
    if (limit)
        limitTimer.start(interval);
    runFor(static_cast<int>(seconds * 1000));
    limitTimer.stop();
    const unsigned frames = limit ? encodes : record ? CapturedFrames : 0;
    if (record)
        form->BtStopClick(form);
    win::IoWorker::instance().drain();
    const double cameraSpent = cameraCpu() - cameraBefore;
    const double cpu = cpuSeconds() - cpuBefore - cameraSpent;
    const double elapsed = wall.elapsed() / 1000.0;
    const unsigned cameraFrames = sent - sentBefore;
    streaming = false;
    feed.join();
    vcl::Application->DestroyForms();

    std::printf("size %dx%d interval %d ms, %.1f s, %s: camera frames %u, recorded %u, cpu less "
                "the camera's %.3f s (%.2f %% of a core; the camera's own %.3f s), per recorded "
                "frame %.3f ms, per camera frame %.3f ms\n",
                width, height, interval, elapsed,
                limit    ? "limit"
                : record ? "recording"
                         : "not recording",
                cameraFrames, frames, cpu, 100.0 * cpu / elapsed, cameraSpent,
                frames ? 1000.0 * cpu / frames : 0.0,
                cameraFrames ? 1000.0 * cpu / cameraFrames : 0.0);
    if (limit)
        std::printf("limit: %u frames, its own cpu per frame %.3f ms\n", encodes,
                    encodes ? 1000.0 * limitCpu / encodes : 0.0);
    return 0;
}
