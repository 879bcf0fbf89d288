// SPDX-License-Identifier: GPL-2.0-or-later
// Soak run, by hand: a simulated week of recording on the real test pattern at one frame a
// minute, with the hourly roll-overs and the retention of 24 files, in simulated time. Prints the
// peak resident memory after the first hour and at the end, the files left and the frames they
// hold. Usage: soak_week [folder]   (a fresh temporary folder by default)

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Clock.h"
#include "station/mainwnd.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace {

// VmHWM of /proc/self/status, in KiB.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

win::Clock::time_point utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    const std::string folder =
        (argc > 1 ? QDir(argv[1]).absolutePath() : temporary.path()).toStdString() + "/";
    QDir().mkpath(QString::fromStdString(folder));

    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    int boxes = 0;
    vcl::ModalSeam::setAnswerer([&](const vcl::ModalRequest& request) {
        ++boxes;
        std::fprintf(stderr, "box: %s: %s\n", request.title.c_str(), request.text.c_str());
        return request.defaultResult;
    });
    avicap::DriverList::instance().installForTest({std::make_shared<avicap::TestPatternDriver>()});
    win::Clock::simulate(utc(2024, 3, 4, 0, 0, 30));

    TMainForm* form = vcl::Application->CreateForm<TMainForm>();
    form->EdFolder->SetText(folder);
    form->EdCap->SetText("60000");
    form->MaxFiles->SetValue(24);
    form->BtStartClick(form);

    using namespace std::chrono;
    long afterFirstHour = 0;
    const int minutes = 7 * 24 * 60;
    for (int minute = 1; minute <= minutes; ++minute) {
        win::Clock::advance(std::chrono::minutes(1));
        QCoreApplication::processEvents();
        if (minute == 60)
            afterFirstHour = peakResidentKiB();
    }
    const long atEnd = peakResidentKiB();
    const bool recording = !form->BtStart->Enabled();
    form->BtStopClick(form);
    vcl::Application->DestroyForms();

    const QStringList files =
        QDir(QString::fromStdString(folder)).entryList({"*.AVI"}, QDir::Files, QDir::Name);
    std::printf("simulated minutes: %d, hourly files left: %lld (first %s, last %s)\n", minutes,
                static_cast<long long>(files.size()),
                files.isEmpty() ? "-" : files.first().toStdString().c_str(),
                files.isEmpty() ? "-" : files.last().toStdString().c_str());
    std::printf("still recording at the end: %s, message boxes: %d\n", recording ? "yes" : "no",
                boxes);
    std::printf("peak RSS after the first hour: %ld KiB, at the end: %ld KiB (%+.1f %%)\n",
                afterFirstHour, atEnd, 100.0 * (atEnd - afterFirstHour) / afterFirstHour);
    return recording && files.size() == 24 && boxes == 0 ? 0 : 1;
}
