// Program entry: the application object, the main window and the message loop.
#include "platform/vcl/Application.h"
#include "platform/win/EventLog.h"
#include "station/mainwnd.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    win::installEventLogFormat();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    MainForm = vcl::Application->CreateForm<TMainForm>();
    vcl::Application->Run();
    MainForm = nullptr;
    return 0;
}
