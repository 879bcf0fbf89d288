// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry: the command line, the application object, the main window and the message loop.
// Signals and the loss of the display end the program as closing its window does.
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Clock.h"
#include "platform/win/Places.h"
#include "platform/win/services/EventLog.h"
#include "platform/win/services/InstanceName.h"
#include "platform/win/services/IoWorker.h"
#include "platform/win/services/ServiceNotify.h"
#include "platform/win/services/TerminationSignals.h"
#include "station/CommandLine.h"
#include "station/DesktopIdentity.h"
#include "station/NoDisplayGuard.h"
#include "station/Profile.h"
#include "station/StartupReport.h"
#include "station/StatusCommand.h"
#include "station/StatusReporter.h"
#include "station/mainwnd.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Where the program is, for an exit() that Qt calls when the display breaks.
enum class Stage {
    Starting, // no form yet
    Running,  // from the main form's creation until the message loop has ended
    Ending,   // the forms being destroyed, then the application object
    Ended,    // main has returned: the exit is the program's own
};
Stage g_stage = Stage::Starting;
// A display that can go away (X11, Wayland): with any other platform an exit is someone else's.
bool g_displayCanGo = false;

void closeMainForm()
{
    vcl::Application->Dispatch([] {
        if (MainForm != nullptr)
            MainForm->Close();
    });
}

// Set once a signal asked the program to end.
bool g_endRequested = false;

// Tells the service manager that the program is ending.
StatusReporter* g_statusReporter = nullptr;

// Ends the program as a click on the window's close box does. A box or dialog open now would hold
// that up, with maybe nobody there to answer it: each gets the answer of its own close box first,
// and the main form is closed once the handler that opened it has gone on.
void endAsIfClosed()
{
    g_endRequested = true;
    if (g_statusReporter != nullptr)
        g_statusReporter->Ending();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        // On the clock seam, as every timer of the program.
        static win::ClockTimer again([] {
            again.stop();
            endAsIfClosed();
        });
        again.start(std::chrono::milliseconds(50));
        return;
    }
    closeMainForm();
}

// Nobody can answer a box on a machine without a display: it goes to the log and gets the
// answer of its close box (No, OK or Cancel), which never deletes anything.
void answerBoxesInTheLog()
{
    vcl::ModalSeam::setAnswerer([](const vcl::ModalRequest& request) {
        if (request.kind == vcl::ModalRequest::Kind::MessageBox)
            qCWarning(lcRecording).noquote()
                << "Message box answered by its close box:" << request.title.c_str() << "-"
                << request.text.c_str();
        else
            qCWarning(lcRecording).noquote()
                << "Dialog closed unanswered:" << request.title.c_str();
        return request.escapeResult;
    });
}

// Qt's X11 and Wayland back ends call exit(1) when the connection to the display breaks. Ends the
// program then as closing its window would: the recording completed with its index, the settings
// saved, the disk jobs done. Qt's own exit handlers would talk to a display that is no longer
// there, so the process ends here.
void endOnDisplayLoss()
{
    if (!g_displayCanGo)
        return;
    switch (g_stage) {
    case Stage::Starting:
    case Stage::Ended:
        return;
    case Stage::Running:
        g_stage = Stage::Ending;
        qCWarning(lcRecording) << "The display went away: ending as if the window were closed";
        // A box's own loop would meet the broken connection and call exit again.
        answerBoxesInTheLog();
        closeMainForm();
        vcl::Application->DestroyForms();
        MainForm = nullptr;
        win::IoWorker::instance().drain();
        qCInfo(lcRecording) << "Ended after the loss of the display";
        break;
    case Stage::Ending:
        // The window has been closed, its forms are going or gone: what is left is the disk's.
        win::IoWorker::instance().drain();
        qCInfo(lcRecording) << "The display went away while the program was ending";
        break;
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

// exit() destroys the calling thread's thread_local objects before it runs any exit handler or
// static destructor. So this one's destructor ends the program while all of Qt is still there:
// an atexit hook would come after the destructors of whatever Qt set up lazily since it was
// registered (a dialog's first window, say), and the widgets it destroys would meet them gone.
struct DisplayLossEnding
{
    DisplayLossEnding() = default;
    DisplayLossEnding(const DisplayLossEnding&) = delete;
    DisplayLossEnding& operator=(const DisplayLossEnding&) = delete;
    ~DisplayLossEnding() { endOnDisplayLoss(); }
};

// Called on the GUI thread, the one that calls exit when the display breaks.
void armEndOnDisplayLoss()
{
    const QString platform = QGuiApplication::platformName();
    g_displayCanGo = platform.startsWith("xcb") || platform.startsWith("wayland");
    thread_local DisplayLossEnding ending;
    g_stage = Stage::Running;
}

// Declared before the application object, so that it goes after it: from then on an exit is
// main's own return.
struct EndedOnReturn
{
    EndedOnReturn() = default;
    EndedOnReturn(const EndedOnReturn&) = delete;
    EndedOnReturn& operator=(const EndedOnReturn&) = delete;
    ~EndedOnReturn() { g_stage = Stage::Ended; }
};

// Start pressed by --start. Its first-Start question (the only box of Start that offers No) is
// answered No, which deletes nothing; any other box is left to whoever answers boxes.
void pressStart()
{
    const vcl::ModalSeam::Answerer previous = vcl::ModalSeam::answerer();
    vcl::ModalSeam::setAnswerer([previous](const vcl::ModalRequest& request) {
        if (request.kind == vcl::ModalRequest::Kind::MessageBox &&
            (request.buttons & vcl::mbNo) != 0) {
            qCInfo(lcRecording).noquote() << "--start answers No:" << request.text.c_str();
            return static_cast<int>(vcl::mrNo);
        }
        return previous ? previous(request) : vcl::ModalSeam::RunDialog;
    });
    vcl::Application->Dispatch([] {
        if (MainForm != nullptr)
            MainForm->BtStart->Click();
    });
    if (previous)
        vcl::ModalSeam::setAnswerer(previous);
    else
        vcl::ModalSeam::clearAnswerer();
}

// A Start refused for good with nobody to press it again: the status that tells a service
// manager the program failed (systemd's Restart=on-failure starts it again later).
constexpr int StartRefusedExit = 1;
int g_exitStatus = EXIT_SUCCESS;

void endWhenStartIsRefused()
{
    MainForm->OnStartRefused = [](const std::string& reason) {
        if (std::exchange(g_exitStatus, StartRefusedExit) != EXIT_SUCCESS)
            return;
        // Once the handler is over and its error has gone to the log.
        QTimer::singleShot(0, [reason] {
            qCCritical(lcRecording,
                       "Ending with status %d: nobody can press Start again without a display, "
                       "and it was refused: %s",
                       StartRefusedExit, reason.c_str());
            closeMainForm();
        });
    };
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine options = ParseCommandLine(arguments);
    switch (options.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(options.text.c_str(), stdout);
        return EXIT_SUCCESS;
    case CommandLine::Action::Error:
        std::fputs(options.text.c_str(), stderr);
        return CommandLineErrorExit;
    case CommandLine::Action::Status:
    case CommandLine::Action::Run:
        break;
    }
    if (!options.profile.empty()) {
        Profile::SetCurrent(Profile(options.profile));
        // Before anything reads the registry.
        win::Places::setRegistryFile(Profile::Current().SettingsFile());
        win::setInstanceName(options.profile);
    }
    if (options.action == CommandLine::Action::Status)
        return RunStatusCommand(Profile::Current());
    if (options.headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const EndedOnReturn endedOnReturn;
    // First, so that what Qt says while its platform starts gets the time and priority too.
    win::installEventLogFormat();
    // Out of the environment before anything could start a program of its own.
    win::ServiceNotify serviceManager = win::ServiceNotify::fromEnvironment();
    NoDisplayGuard noDisplay; // until Qt's platform has started
    QApplication app(argc, argv);
    noDisplay.done();
    qCInfo(lcRecording).noquote() << StartupReport().c_str();
    InstallDesktopIdentity();
    auto terminationSignals = win::TerminationSignals::install([](int signalNumber) {
        qCInfo(lcRecording).noquote()
            << QStringLiteral("SIG%1").arg(QString::fromLatin1(sigabbrev_np(signalNumber)))
            << "received: ending as if the window were closed";
        endAsIfClosed();
    });
    if (!terminationSignals)
        qCWarning(lcRecording) << "Signals end the program at once:"
                               << terminationSignals.error().c_str();

    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    if (options.headless)
        answerBoxesInTheLog();
    CommandLineDevice = options.device;
    CommandLineOnFileDone = options.onFileDone;
    armEndOnDisplayLoss(); // a box of the form's creation may be open when the display goes
    MainForm = vcl::Application->CreateForm<TMainForm>();
    // A signal came while a box of the form's creation was open: Run destroys the forms without
    // a loop.
    if (g_endRequested) {
        g_stage = Stage::Ending;
        vcl::Application->Terminate();
    }
    if (options.headless) {
        endWhenStartIsRefused();
        MainForm->VideoCap1->SetVideoPreview(false); // nothing to look at
        // Nobody sees the window: its controls keep their values, but nothing is painted.
        MainForm->widget()->setUpdatesEnabled(false);
        // Nor is the offscreen screen anybody's: the stored placement stays as the desktop left it.
        MainForm->SetKeepOnScreen(false);
    }
    if (options.start)
        QTimer::singleShot(0, &app, [] { pressStart(); });
    StatusReporter status(Profile::Current(), std::move(serviceManager), [] {
        return MainForm != nullptr ? MainForm->StationSnapshot() : StationState();
    });
    status.Begin();
    g_statusReporter = &status;

    // Run destroys the forms once the loop has ended.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&status] {
        g_stage = Stage::Ending;
        status.Ending();
    });
    vcl::Application->Run();
    status.Ending();
    g_statusReporter = nullptr;
    g_stage = Stage::Ending; // also when the loop never ran
    MainForm = nullptr;
    return g_exitStatus;
}
