// SPDX-License-Identifier: GPL-2.0-or-later
// The first Start on a big folder, on the GUI thread: a month of hourly recordings (744 files)
// among 10,000 files of the user's, the folder listed and sorted, the recordings told apart from
// the rest and taken into the rotation (the question answered No). Beside it the parts: the
// search the lister makes (FindFirst / FindNext, which reads and sorts the folder) and the whole
// listing of TFlyingOp::BuildFileList. Run by hand:
//   build/bench/bench_first_start --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "fileutil/FlyingOp.h"
#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Clock.h"
#include "platform/win/FileSearch.h"
#include "station/mainwnd.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int HourlyFiles = 31 * 24; // March 2024
constexpr int OtherFiles = 10000;
int questions = 0; // the first Start's question, asked

// The user's files as they come: camera pictures in either case, documents with spaces, names
// in UTF-8, hidden ones.
std::string otherName(int i)
{
    char name[64];
    switch (i % 5) {
    case 0:
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        break;
    case 1:
        std::snprintf(name, sizeof name, "img_%05d.jpg", i);
        break;
    case 2:
        std::snprintf(name, sizeof name, "Report %d (final).pdf", i);
        break;
    case 3:
        std::snprintf(name, sizeof name, "\xC3\xA9t\xC3\xA9_%d.txt", i);
        break;
    default:
        std::snprintf(name, sizeof name, ".cache-%d", i);
        break;
    }
    return name;
}

// The folder, made once for the whole run.
const std::string& bigFolder()
{
    static QTemporaryDir temporary;
    static const std::string folder = [] {
        const std::string path = temporary.path().toStdString() + "/";
        auto touch = [&](const std::string& name) {
            const int fd = ::open((path + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        };
        for (int day = 1; day <= 31; ++day)
            for (int hour = 0; hour < 24; ++hour) {
                char name[32];
                std::snprintf(name, sizeof name, "202403%02d_%02d.AVI", day, hour);
                touch(name);
            }
        for (int i = 0; i < OtherFiles; ++i)
            touch(otherName(i));
        return path;
    }();
    return folder;
}

win::Clock::time_point aprilFirst()
{
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 3;
    tm.tm_mday = 1;
    tm.tm_sec = 30;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

void BM_FindFirstWholeFolder(benchmark::State& state)
{
    const std::string& folder = bigFolder();
    for (auto _ : state) {
        TSearchRec rec;
        int found = 0;
        for (int result = FindFirst(folder + "*.*", faAnyFile, rec); result == 0;
             result = FindNext(rec))
            ++found;
        FindClose(rec);
        if (found != HourlyFiles + OtherFiles + 2) // with "." and ".."
            state.SkipWithError("the search missed files");
    }
}

void BM_BuildFileList(benchmark::State& state)
{
    const std::string& folder = bigFolder();
    TFlyingOp op(nullptr);
    op.SetFileMask("*.*");
    op.SetSourceDirectory(folder);
    for (auto _ : state) {
        op.BuildFileList();
        if (op.FileList()->Count() != HourlyFiles + OtherFiles)
            state.SkipWithError("the list missed files");
    }
}

// Start pressed on a new window, the folder's recordings taken into the rotation.
void BM_FirstStart(benchmark::State& state)
{
    const std::string& folder = bigFolder();
    win::Clock::simulate(aprilFirst());
    for (auto _ : state) {
        state.PauseTiming();
        TMainForm* form = vcl::Application->CreateForm<TMainForm>();
        form->EdFolder->SetText(folder);
        form->EdCap->SetText("500");
        form->MaxFiles->SetValue(1000); // nothing deleted: every round finds the same folder
        const int asked = questions;
        state.ResumeTiming();
        form->BtStartClick(form);
        state.PauseTiming();
        const bool recording = !form->BtStart->Enabled() && questions == asked + 1;
        form->BtStopClick(form);
        vcl::Application->DestroyForms();
        ::unlink((folder + "20240401_00.AVI").c_str());
        if (!recording)
            state.SkipWithError("Start did not ask and record");
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_FindFirstWholeFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFileList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication app(argc, argv);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    vcl::ModalSeam::setAnswerer([](const vcl::ModalRequest& request) {
        if (request.text.find("Would you like to delete them?") != std::string::npos) {
            ++questions;
            return vcl::mrNo; // the recordings are kept and go into the rotation
        }
        std::fprintf(stderr, "box: %s: %s\n", request.title.c_str(), request.text.c_str());
        return request.defaultResult;
    });
    avicap::DriverList::instance().installForTest({std::make_shared<avicap::TestPatternDriver>()});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
