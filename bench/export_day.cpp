// SPDX-License-Identifier: GPL-2.0-or-later
// Recordings for the export's benchmark, by hand: the station records the real test pattern at
// 640x480, a frame every 500 ms, stamped, for a number of hours (24 by default) of simulated time
// from 2027-03-01 00:00:30 UTC, with the hourly roll-overs. Usage: export_day folder [hours]
#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Clock.h"
#include "station/mainwnd.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

// Runs the station's main window unattended on a simulated clock, so that hours of recording pass
// as fast as the frames can be encoded and written. The driver and the clock are put in place
// before the form is created, and the form is then worked through its own fields and button
// handlers. The exit code is 2 for a bad call or a refused format, 1 if the folder holds no
// recording at the end.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder [hours]\n", argv[0]);
        return 2;
    }
    // The last argument 0 keeps a platform the caller has set; TZ below is forced, and tzset makes
    // the C library take it up.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication app(argc, argv);
    const std::string folder = QDir(argv[1]).absolutePath().toStdString() + "/";
    const int hours = argc > 2 ? std::atoi(argv[2]) : 24;
    QDir().mkpath(QString::fromStdString(folder));

    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    // Nobody is there to answer a box, so each gets its default answer and leaves a line on
    // stderr.
    vcl::ModalSeam::setAnswerer([](const vcl::ModalRequest& request) {
        std::fprintf(stderr, "box: %s: %s\n", request.title.c_str(), request.text.c_str());
        return request.defaultResult;
    });
    auto pattern = std::make_shared<avicap::TestPatternDriver>();
    avicap::VideoFormat format = pattern->format();
    format.width = 640;
    format.height = 480;
    if (const avicap::Result set = pattern->setFormat(format); !set) {
        std::fprintf(stderr, "%s\n", set.error().c_str());
        return 2;
    }
    avicap::DriverList::instance().installForTest({pattern});
    std::tm start{};
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March.
    start.tm_year = 2027 - 1900;
    start.tm_mon = 2;
    start.tm_mday = 1;
    start.tm_sec = 30;
    win::Clock::simulate(std::chrono::system_clock::from_time_t(timegm(&start)));

    TMainForm* form = vcl::Application->CreateForm<TMainForm>();
    form->widget()->setUpdatesEnabled(false);
    form->VideoCap1->SetVideoPreview(false);
    form->EdFolder->SetText(folder);
    form->EdCap->SetText("500");
    // Far above the default 24 hourly files, so retention removes none of them.
    form->MaxFiles->SetValue(744);
    form->BtStartClick(form);
    // 24 hours make 86400 steps, ending at 00:00:30 the next day; timers get their turn only in
    // processEvents, hence after every simulated second.
    for (int second = 0; second < hours * 3600; ++second) {
        win::Clock::advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
    form->BtStopClick(form);
    vcl::Application->DestroyForms();
    const QStringList files =
        QDir(QString::fromStdString(folder)).entryList({"*.AVI"}, QDir::Files, QDir::Name);
    std::printf("%lld hourly files in %s\n", static_cast<long long>(files.size()), folder.c_str());
    return files.isEmpty() ? 1 : 0;
}
