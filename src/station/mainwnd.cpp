// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/mainwnd.h"

#include "station/AboutBox.h"
#include "station/DlgTreiber.h"
#include "station/FileDoneSettings.h"
#include "station/OwnRecordings.h"
#include "station/Profile.h"
#include "station/ProfileDevice.h"
#include "station/RotationErase.h"
#include "station/ScheduleDialog.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/CheckedArithmetic.h"
#include "platform/vcl/Conversions.h"
#include "platform/vcl/DesignFont.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/FileErase.h"
#include "platform/vcl/SelectDirectory.h"
#include "platform/vcl/StringUtils.h"
#include "platform/vcl/TIniFile.h"
#include "platform/vcl/TabOrder.h"
#include "platform/win/Clock.h"
#include "platform/win/FilePath.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Places.h"
#include "platform/win/services/EventLog.h"

#include <QDir>

#include <sys/stat.h>
#include <utility>

std::int32_t DefaultDevice = 0;
std::optional<std::int32_t> CommandLineDevice;
std::optional<std::string> CommandLineOnFileDone;
std::int32_t CapturedFrames = 0;
TDecodedTime DecodedTime;
TMainForm* MainForm = nullptr;

namespace {

// The design's folder "C:\VIDEO\" is the user's VIDEO folder here, or the profile's below it.
std::string DefaultFolder()
{
    return Profile::Current().DefaultFolder();
}

// A frame interval of 0 would never fire: frames come as fast as the capture control's shortest
// frame period (33333 us) allows.
constexpr unsigned FastestFrameMs = 33;

// The same file by name, or by identity when both exist.
bool SameFile(const std::string& path, const struct stat* info, const std::string& other)
{
    if (path == other)
        return true;
    struct stat otherInfo
    {
    };
    return info != nullptr && ::stat(other.c_str(), &otherInfo) == 0 &&
           otherInfo.st_dev == info->st_dev && otherInfo.st_ino == info->st_ino;
}

} // namespace

std::string CaptureIniPath()
{
    char windowsDirectory[260] = "";
    GetWindowsDirectoryA(windowsDirectory, sizeof windowsDirectory);
    std::string path = std::string(windowsDirectory) + "/CAPTURE.INI";
    if (!FileExists(path))
        path = win::Places::programFolder() + "CAPTURE.INI";
    return path;
}

void ReadDefaultDevice()
{
    if (CommandLineDevice) {
        DefaultDevice = *CommandLineDevice;
        return;
    }
    if (const std::optional<std::int32_t> stored = StoredProfileDevice()) {
        DefaultDevice = *stored;
        return;
    }
    std::string value;
    {
        const vcl::TIniFile ini(CaptureIniPath());
        value = ini.ReadString("Settings", "DefaultDeviceNumber", "0");
    }
    DefaultDevice = vcl::StrToInt(value);
}

std::string DefaultDeviceOrigin()
{
    if (CommandLineDevice)
        return "--device on the command line";
    if (StoredProfileDevice())
        return ProfileDeviceOrigin();
    return "DefaultDeviceNumber in " + CaptureIniPath();
}

void DecodeCurrentTime()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    DecodedTime =
        TDecodedTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::string HourlyFileName(const std::string& folder)
{
    return folder + vcl::Format("%d%.2d%.2d_%.2d.AVI", DecodedTime.Year, DecodedTime.Month,
                                DecodedTime.Day, DecodedTime.Hour);
}

TMainForm::TMainForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetName("MainForm");
    // The font first: the labels take their size from it.
    widget()->setFont(vcl::DesignFont());
    SetCaption(Profile::Current().Caption("Video Capture"));
    SetBounds(278, 150, 535, 335);
    SetMinSize(535, 335);
    SetBorderStyle(vcl::TFormBorderStyle::bsSizeable);
    SetSystemMenuOnly(true);
    SetColor(vcl::clBtnFace);

    CreateComponents();
    AddDesktopConveniences();
    vcl::ApplyTabOrder(*this, *this);

    OnCreate = [this](vcl::TObject* Sender) { FormCreate(Sender); };
    OnResize = [this](vcl::TObject* Sender) { FormResize(Sender); };
    OnClose = [this](vcl::TObject* Sender, vcl::TCloseAction& Action) {
        FormClose(Sender, Action);
    };
    // Last: the store takes over the form's show, close-query and destroy events.
    Main->Loaded();
}

TMainForm::~TMainForm()
{
    // The banner goes with the capture control; the commands still running are waited for when
    // FFileDone goes, after the capture window has completed the file it held.
    FFileDone->DropBanner();
    // The components go while the form's members they may reach still exist.
    BeforeDestruction();
    DestroyComponents();
}

void TMainForm::CreateComponents()
{
    auto button = [](auto* control, vcl::TWinControl* parent, int left, int width,
                     const char* caption, int tabOrder) {
        control->SetParent(parent);
        control->SetBounds(left, 11, width, 25);
        control->SetCaption(caption);
        control->SetTabOrder(tabOrder);
        return control;
    };
    auto label = [](vcl::TLabel* control, vcl::TWinControl* parent, int left, int top,
                    const char* caption) {
        control->SetParent(parent);
        control->SetBounds(left, top, 0, 0);
        control->SetCaption(caption);
        return control;
    };
    auto edit = [](vcl::TEdit* control, vcl::TWinControl* parent, int left, int top, int width,
                   const std::string& text, int tabOrder) {
        control->SetParent(parent);
        control->SetBounds(left, top, width, 21);
        control->SetText(text);
        control->SetTabOrder(tabOrder);
        return control;
    };

    Panel1 = new vcl::TPanel(this); // owned by the form, as every component below
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 262, 527, 46);
    Panel1->SetTabOrder(0);
    Panel1->SetAlign(vcl::TAlign::alBottom);

    BTCompress = button(new vcl::TBitBtn(this), Panel1, 8, 99, "Compression...", 4);
    BTCompress->SetName("BTCompress");
    BtDriver = button(new vcl::TButton(this), Panel1, 113, 69, "Driver...", 3);
    BtDriver->SetName("BtDriver");
    Btformat = button(new vcl::TButton(this), Panel1, 188, 69, "Format...", 1);
    Btformat->SetName("Btformat");
    BtSource = button(new vcl::TButton(this), Panel1, 263, 69, "Source...", 5);
    BtSource->SetName("BtSource");
    BtStart = button(new vcl::TButton(this), Panel1, 359, 76, "Start", 0);
    BtStart->SetName("BtStart");
    BtStop = button(new vcl::TButton(this), Panel1, 438, 76, "Stop", 2);
    BtStop->SetName("BtStop");
    BtStop->SetEnabled(false);

    Panel3 = new vcl::TPanel(this);
    Panel3->SetName("Panel3");
    Panel3->SetParent(this);
    Panel3->SetBounds(0, 0, 527, 262);
    Panel3->SetTabOrder(1);
    Panel3->SetAlign(vcl::TAlign::alClient);

    Label1 = label(new vcl::TLabel(this), Panel3, 13, 11, "Capture Frame every");
    Label1->SetName("Label1");
    EdCap = edit(new vcl::TEdit(this), Panel3, 13, 27, 49, "500", 2);
    EdCap->SetName("EdCap");
    Label3 = label(new vcl::TLabel(this), Panel3, 69, 31, "ms");
    Label3->SetName("Label3");
    Label4 = label(new vcl::TLabel(this), Panel3, 13, 52, "Files to keep");
    Label4->SetName("Label4");

    MaxFiles = new rx::TRxSpinEdit(this);
    MaxFiles->SetName("MaxFiles");
    MaxFiles->SetParent(Panel3);
    MaxFiles->SetBounds(13, 68, 51, 21);
    MaxFiles->SetMinValue(24);
    MaxFiles->SetMaxValue(744);
    MaxFiles->SetValue(120);
    MaxFiles->SetTabOrder(4);

    Label6 = label(new vcl::TLabel(this), Panel3, 69, 71, "hours");
    Label6->SetName("Label6");
    Label2 = label(new vcl::TLabel(this), Panel3, 13, 93, "File Name:");
    Label2->SetName("Label2");
    EdFile = edit(new vcl::TEdit(this), Panel3, 13, 109, 167, "Video.avi", 1);
    EdFile->SetName("EdFile");
    Label7 = label(new vcl::TLabel(this), Panel3, 13, 133, "Folder:");
    Label7->SetName("Label7");
    EdFolder = edit(new vcl::TEdit(this), Panel3, 13, 149, 167, DefaultFolder(), 3);
    EdFolder->SetName("EdFolder");

    Bevel1 = new vcl::TBevel(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(Panel3);
    Bevel1->SetBounds(13, 175, 167, 25);
    Bevel1->SetShape(vcl::TBevelShape::bsBox);
    Bevel1->SetStyle(vcl::TBevelStyle::bsLowered);
    Label5 = label(new vcl::TLabel(this), Panel3, 18, 181, "Captured frames: 0");
    Label5->SetName("Label5");

    VideoCap1 = new TVideoCap(this);
    VideoCap1->SetName("VideoCap1");
    VideoCap1->SetParent(Panel3);
    VideoCap1->SetBounds(194, 10, 320, 240);
    VideoCap1->SetColor(vcl::clBlack);
    VideoCap1->SetDriverOpen(false);
    VideoCap1->SetDriverIndex(-1);
    VideoCap1->SetVideoOverlay(false);
    VideoCap1->SetVideoPreview(false);
    VideoCap1->SetPreviewScaleToWindow(false);
    VideoCap1->SetPreviewScaleProportional(true);
    VideoCap1->SetPreviewRate(20);
    VideoCap1->SetMicroSecPerFrame(1000000);
    VideoCap1->SetFrameRate(1);
    VideoCap1->SetCapAudio(false);
    VideoCap1->SetVideoFileName("Video.avi");
    VideoCap1->SetSingleImageFile("Capture.bmp");
    VideoCap1->SetCapTimeLimit(0);
    VideoCap1->SetCapIndexSize(324000);
    VideoCap1->SetCapToFile(true);
    VideoCap1->SetBufferFileSize(0);
    VideoCap1->OnDblClick = [this](vcl::TObject* Sender) { Video1DblClick(Sender); };
    FReport = std::make_unique<RunReport>(*VideoCap1);
    FRunFile = std::make_unique<RunFile>(*VideoCap1, FFolderClaim, *FReport, widget(),
                                         [this] { return !BtStart->Enabled(); });
    FRunSchedule = std::make_unique<RunSchedule>(*VideoCap1, [this] {
        if (!BtStart->Enabled() && !FRollingOver && !FStarting)
            ScheduleChange(this);
    });
    FFileDone = std::make_unique<FileDoneCommand>([this](const std::string& text) {
        VideoCap1->SetBannerText(FileDoneCommand::BannerSource, text);
    });
    FReport->SetShipping([this](const std::string& path) { return FFileDone->Busy(path); });
    // The service's reasons are what the banner and the log say when frames do not reach a file.
    VideoCap1->SetOnError([this](vcl::TObject*, int id, const std::string& text) {
        FReport->CaptureError(id, text);
        if (id == IDS_CAP_FILE_LOST)
            FRunFile->Lost();
    });
    VideoCap1->SetOnStatusCallback([this](vcl::TObject*, int id, const std::string& text) {
        FReport->CaptureStatus(id, text);
    });

    Timer1 = new vcl::TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this](vcl::TObject* Sender) { Timer1Timer(Sender); };
    Timer2 = new vcl::TTimer(this);
    Timer2->SetName("Timer2");
    Timer2->SetEnabled(false);
    Timer2->SetInterval(3600000);
    Timer2->OnTimer = [this](vcl::TObject* Sender) { Timer2Timer(Sender); };

    Main = new rx::TFormStorage(this);
    Main->SetName("Main");
    Main->SetUseRegistry(true);
    // A registry key path: its separator stays a backslash.
    Main->SetIniSection("SOFTWARE\\Tavrel\\Vistrona");
    for (const char* stored : {"EdFolder.Text", "EdFile.Text", "EdCap.Text", "MaxFiles.Value"})
        Main->StoredProps().Add(stored);
    Main->SetOptions(rx::fpState | rx::fpPosition);

    Op = new TFlyingOp(this);
    Op->SetName("Op");
    Op->SetRecurseDirectory(false);
    Op->SetCreateDirectory(false);
    Op->SetNoConfirmation(false);

    BTCompress->OnClick = [this](vcl::TObject* Sender) { BTCompressClick(Sender); };
    BtDriver->OnClick = [this](vcl::TObject* Sender) { BtDriverClick(Sender); };
    Btformat->OnClick = [this](vcl::TObject* Sender) { BtFormatClick(Sender); };
    BtSource->OnClick = [this](vcl::TObject* Sender) { BtSourceClick(Sender); };
    BtStart->OnClick = [this](vcl::TObject* Sender) { BtStartClick(Sender); };
    BtStop->OnClick = [this](vcl::TObject* Sender) { BtStopClick(Sender); };
}

void TMainForm::AddDesktopConveniences()
{
    // Between the file name box and the folder box, flush with their right edges.
    BtFolder = new vcl::TButton(this);
    BtFolder->SetName("BtFolder");
    BtFolder->SetParent(Panel3);
    BtFolder->SetBounds(158, 131, 22, 17);
    BtFolder->SetCaption("...");
    BtFolder->SetTabOrder(5);
    BtFolder->OnClick = [this](vcl::TObject* Sender) { BtFolderClick(Sender); };

    const std::pair<vcl::TButton*, char> accelerators[] = {
        {BTCompress, 'C'}, {BtDriver, 'D'}, {Btformat, 'F'},
        {BtSource, 'o'},   {BtStart, 'S'},  {BtStop, 't'},
    };
    for (const auto& [button, letter] : accelerators)
        button->SetAccelerator(letter);

    const std::string interval = "Milliseconds from one recorded frame to the next";
    const std::string keep =
        "How many hourly files to keep (24 to 744): each new hour deletes the oldest beyond it";
    const std::string file = "The hour's file: the folder, the date and the hour";
    const std::string folder = "The folder the hourly files go into; keep its trailing /";
    const std::string frames = "Frames written into the hour's file since Start";
    const std::pair<vcl::TControl*, std::string> hints[] = {
        {BTCompress, "The encoder of new recordings and the rate they play at (Alt+C)"},
        {BtDriver, "Choose the camera (Alt+D)"},
        {Btformat, "The camera's frame size and pixel format (Alt+F)"},
        {BtSource, "The camera's input, its picture controls and the date stamp (Alt+O)"},
        {BtStart, "Record a frame every interval into one file per hour (Alt+S)"},
        {BtStop, "Stop recording and complete the hour's file (Alt+T)"},
        {Label1, interval},
        {EdCap, interval},
        {Label3, interval},
        {Label4, keep},
        {MaxFiles, keep},
        {Label6, keep},
        {Label2, file},
        {EdFile, file},
        {Label7, folder},
        {EdFolder, folder},
        {BtFolder, "Choose the folder the hourly files go into"},
        {Bevel1, frames},
        {Label5, frames},
        {VideoCap1, "The camera's live picture: a double click starts or stops recording. "
                    "A right click offers the recording schedule (Ctrl+H); F1 shows the "
                    "version and the licence."},
    };
    for (const auto& [control, hint] : hints)
        control->SetHint(hint);

    OnHelp = [](vcl::TObject*) { ShowAboutBox(); };

    // The window's own menu: nothing of the layout moves for it.
    PopupMenu1 = new vcl::TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    PopupMenu1->Add("Schedule...", "Ctrl+H",
                    [this](vcl::TObject* Sender) { ScheduleClick(Sender); });
    PopupMenu1->SetPopupComponent(this);
}

void TMainForm::ScheduleClick(vcl::TObject* Sender)
{
    (void)Sender;
    StoredSchedule chosen = FStoredSchedule;
    if (!RunScheduleDialog(chosen))
        return;
    ScheduleStore(Main->ProgramKey()).Write(chosen); // raises when the file cannot be written
    qCInfo(lcSettings, "Recording schedule %s", chosen.enabled ? "set" : "off");
    ApplySchedule(chosen);
}

void TMainForm::ReadRecordingSettings()
{
    const StoredSchedule stored = ScheduleStore(Main->ProgramKey()).Read();
    ApplySchedule(stored);
    if (!stored.problem.empty()) {
        const std::string text = "The recording schedule in the settings cannot be used (" +
                                 stored.problem +
                                 "). The recording is not paused by it until it is set again: "
                                 "Schedule... (a right click on the window) or the settings file.";
        qCWarning(lcSettings, "%s", text.c_str());
        vcl::MessageDlg(text, vcl::TMsgDlgType::mtError, vcl::mbOK, 0);
    }
    FileDoneSettings command = ReadFileDoneSettings(Main->ProgramKey(), CommandLineOnFileDone);
    if (const std::optional<std::string> wrong =
            FFileDone->SetCommand(command.command, command.timeout))
        command.problems.push_back(*wrong);
    for (const std::string& problem : command.problems) {
        qCWarning(lcSettings, "The on-file-done command: %s", problem.c_str());
        vcl::MessageDlg("The on-file-done command: " + problem, vcl::TMsgDlgType::mtError,
                        vcl::mbOK, 0);
    }
    if (FFileDone->Enabled())
        qCInfo(lcRecording,
               "Every completed file is given to the on-file-done command %s (at most %lld s)",
               FFileDone->Program().c_str(),
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::seconds>(FFileDone->Timeout()).count()));
}

void TMainForm::ApplySchedule(const StoredSchedule& stored)
{
    FStoredSchedule = stored;
    FRunSchedule->SetSchedule(stored.Applies() ? std::optional(stored.schedule) : std::nullopt,
                              stored.problem);
    if (BtStart->Enabled())
        return;
    const win::Clock::time_point now = win::Clock::now();
    if (FRunSchedule->ChangeDue(now))
        ScheduleChange(this);
    else
        FRunSchedule->Started(now, EdFile->Text(), false);
}

void TMainForm::BtFolderClick(vcl::TObject* Sender)
{
    (void)Sender;
    std::string folder = EdFolder->Text();
    if (!vcl::SelectDirectory("Recording Folder", DefaultFolder(), folder))
        return;
    // The hourly file name follows the folder's text directly.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    EdFolder->SetText(folder);
}

void TMainForm::FormCreate(vcl::TObject* Sender)
{
    (void)Sender;
    ReadRecordingSettings();
    FRecordedFiles = std::make_unique<vcl::TStringList>();
    FFirstStart = true;
    ReadDefaultDevice();
    CapturedFrames = 0;
    DecodeCurrentTime();
    EdFile->SetText(HourlyFileName(""));
    VideoCap1->SetDriverOpen(false);
    VideoCap1->SetDriverIndex(DefaultDevice);
    OpenDriver();
    VideoCap1->SetVideoOverlay(false);
    VideoCap1->SetVideoPreview(true);
    SetCaption(Profile::Current().Caption(VideoCap1->DriverName()));
}

void TMainForm::FormResize(vcl::TObject* Sender)
{
    (void)Sender;
    // The outer size as the window system has it now: the form's stored bounds may not have
    // caught up yet when the resize reaches this handler.
    VideoCap1->SetWidth(ClientWidth() + frameExtraWidth() - 215);
    VideoCap1->SetHeight(ClientHeight() + frameExtraHeight() - 95);
    vcl::Application->ProcessMessages();
}

void TMainForm::FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action)
{
    (void)Sender;
    (void)Action;
    // Only the capture is stopped: the capture service completes an open recording when the
    // capture window goes with the form.
    const bool recording = BtStop->Enabled();
    if (recording)
        qCInfo(lcRecording, "Recording stopped: the window closes");
    const std::string file = VideoCap1->VideoFileName();
    // Stopping completes the file the run had open.
    if (VideoCap1->StopCapture() && recording && FRunFile->IsOpen())
        FFileDone->FileDone(file);
    // A profile is one camera's: the one in use is its own next time.
    if (VideoCap1->DriverIndex() >= 0)
        StoreProfileDevice(VideoCap1->DriverIndex());
}

void TMainForm::BtStartClick(vcl::TObject* Sender)
{
    // The claim Start takes is held while its boxes are open (their nested loops would run a
    // drop that is due) and given up only when the Start fails and leaves the window stopped.
    FStarting = true;
    try {
        StartRecording(Sender);
    } catch (...) {
        FStarting = false;
        DropClaimWhenStopped();
        if (BtStart->Enabled()) {
            const std::string reason = vcl::TApplication::ExceptionText(std::current_exception());
            FStopReason = "Start was refused: " + reason;
            FRunStartBootMs = 0;
            if (OnStartRefused)
                OnStartRefused(reason);
        }
        throw;
    }
    FStarting = false;
}

void TMainForm::StartRecording(vcl::TObject* Sender)
{
    (void)Sender;
    DecodeCurrentTime();
    // Outside the schedule the run is on, but no file is made: the rotation counts only hours
    // that exist.
    const win::Clock::time_point now = win::Clock::now();
    const bool paused = !FRunSchedule->Records(now);
    EdFile->SetText(HourlyFileName(EdFolder->Text()));
    if (!DirectoryExists(EdFolder->Text()))
        MakeRecordingFolder(EdFolder->Text());
    // Before the list changes: a folder another copy records into fails the Start here.
    FFolderClaim.Claim(win::folderOf(EdFile->Text()));
    if (!paused)
        FRecordedFiles->Add(EdFile->Text());
    FirstStartCheck();
    if (!paused)
        RotateRecordedFiles();
    Timer2->SetInterval(static_cast<unsigned>((60 - DecodedTime.Minute) * 60000 +
                                              (60 - DecodedTime.Second) * 1000 + 1000));
    VideoCap1->SetVideoFileName(EdFile->Text());
    FFileHour = FileHour(DecodedTime.Year, DecodedTime.Month, DecodedTime.Day, DecodedTime.Hour);
    const int interval = vcl::StrToInt(EdCap->Text());
    VideoCap1->SetMicroSecPerFrame(
        vcl::rangeChecked<std::uint32_t>(vcl::checkedMul(interval, 1000)));
    if (!FRollingOver) {
        FReport->RunStarted();
        FRunStartBootMs = BootClockMs();
    }
    // A roll-over is no new box: an unattended run would gather one an hour.
    if (!FRollingOver)
        FNotOpenShown = false;
    if (FRollingOver && !paused && !VideoCap1->DriverOpen())
        ReopenDriver();
    if (!paused)
        FRunFile->Begin(EdFolder->Text());
    Timer1->SetInterval(interval == 0 ? FastestFrameMs : vcl::rangeChecked<unsigned>(interval));
    if (!FRollingOver && !paused)
        qCInfo(lcRecording, "Recording started into %s, a frame every %u ms",
               EdFile->Text().c_str(), Timer1->Interval());
    else if (!FRollingOver)
        qCInfo(lcRecording, "Recording started, a frame every %u ms within the schedule",
               Timer1->Interval());
    FRunSchedule->Started(now, EdFile->Text(), !FRollingOver);
    if (paused)
        FReport->RunEnded(); // nothing is to reach a file: a failure of before is over
    else if (!VideoCap1->DriverOpen())
        FReport->NoCamera(EdFile->Text());
    else if (!FRunFile->IsOpen())
        FReport->FrameRequestDone(*FRecordedFiles, EdFile->Text(), false);
    BtStart->SetEnabled(false);
    BtStop->SetEnabled(true);
    BtSource->SetEnabled(false);
    Btformat->SetEnabled(false);
    BtDriver->SetEnabled(false);
    BTCompress->SetEnabled(false);
    // Paused, no hour's file is open to roll over: the schedule's change opens the next.
    Timer2->SetEnabled(!paused);
    Timer1->SetEnabled(true);
}

StationState TMainForm::StationSnapshot() const
{
    StationState state;
    state.Recording = BtStop->Enabled();
    state.Paused = state.Recording && FRunSchedule->Paused();
    state.Reason = !state.Recording ? FStopReason
                   : state.Paused   ? FRunSchedule->Shown()
                                    : FReport->Monitor().Cause();
    state.File = VideoCap1->VideoFileName();
    state.Folder = EdFolder->Text();
    state.IntervalMs = state.Recording ? Timer1->Interval() : 0;
    state.FramesThisHour = CapturedFrames;
    state.RunStartBootMs = state.Recording ? FRunStartBootMs : 0;
    const RecordingMonitor& monitor = FReport->Monitor();
    state.LastFrameBootMs = monitor.LastWrittenBootMs();
    state.LastFrameWallMs = monitor.LastWrittenWallMs();
    state.LastFailure = monitor.LastFailure();
    state.LastFailureWallMs = monitor.LastFailureWallMs();
    return state;
}

void TMainForm::DropClaimWhenStopped()
{
    FFolderClaim.DropWhenStopped(widget(), [this] { return BtStart->Enabled() && !FStarting; });
}

void TMainForm::FirstStartCheck()
{
    if (!FFirstStart)
        return;
    FFirstStart = false;
    Op->SetFileMask("*.*");
    Op->SetSourceDirectory(EdFolder->Text());
    Op->BuildFileList();
    const vcl::TStringList& found = *Op->FileList();
    // The question, Yes and No concern only our own hourly recordings; everything else in the
    // folder is the user's and stays as it is, whatever the answer.
    vcl::TStringList own;
    for (int i = 0; i < found.Count(); ++i)
        if (IsOwnRecording(EdFolder->Text(), found[i]))
            own.Add(found[i]);
    if (own.Count() < found.Count())
        qCInfo(lcRecording, "Left %d files in %s alone: not our recordings",
               found.Count() - own.Count(), EdFolder->Text().c_str());
    if (own.Count() == 0)
        return;
    if (vcl::MessageDlg("Files are exist in the target directory. Would you like to delete them?",
                        vcl::TMsgDlgType::mtWarning, vcl::mbYes | vcl::mbNo, 0) == vcl::mrYes) {
        for (int i = 0; i < own.Count(); ++i) {
            // Looked at again: the box may have stood open a long time.
            if (!IsOwnRecording(EdFolder->Text(), own[i]))
                continue;
            try {
                vcl::Erase(own[i]);
                qCInfo(lcRecording,
                       "Deleted %s: an earlier recording, the first Start's question "
                       "was answered Yes",
                       own[i].c_str());
            } catch (const vcl::EInOutError& e) {
                qCWarning(lcRecording, "Cannot delete %s: %s", own[i].c_str(), e.Message().c_str());
                vcl::MessageDlg(e.Message(), vcl::TMsgDlgType::mtError, vcl::mbOK, 0);
            }
        }
    } else {
        for (int i = 0; i < own.Count(); ++i)
            FRecordedFiles->Insert(i, own[i]);
        qCInfo(lcRecording, "Took %d earlier recordings in %s into the rotation", own.Count(),
               EdFolder->Text().c_str());
    }
}

void TMainForm::RotateRecordedFiles()
{
    if (FRecordedFiles->Count() <= MaxFiles->Value())
        return;
    // A file whose on-file-done command has not ended stays: the next oldest goes instead. The
    // last entry is the hour being recorded.
    int victim = 0;
    while (victim < FRecordedFiles->Count() - 1 && FFileDone->Busy(FRecordedFiles->Strings(victim)))
        ++victim;
    if (victim == FRecordedFiles->Count() - 1) {
        qCWarning(lcRecording,
                  "Kept %s: its on-file-done command has not ended, nor has that of any later "
                  "file; the rotation deletes one at a later Start",
                  FRecordedFiles->Strings(0).c_str());
        return;
    }
    const std::string oldest = FRecordedFiles->Strings(victim);
    if (victim > 0)
        qCInfo(lcRecording,
               "Kept %s: its on-file-done command has not ended; the rotation deletes %s, the "
               "next oldest, instead",
               FRecordedFiles->Strings(0).c_str(), oldest.c_str());
    // The entry goes whatever happens to its file, or every later Start would stop on it again.
    FRecordedFiles->Delete(victim);

    struct stat info
    {
    };
    const bool exists = ::lstat(oldest.c_str(), &info) == 0;
    // The same file further on (Stop and Start within one hour, or the hour being recorded now)
    // stays in the rotation through that later entry.
    for (int i = 0; i < FRecordedFiles->Count(); ++i) {
        if (SameFile(oldest, exists ? &info : nullptr, FRecordedFiles->Strings(i))) {
            qCInfo(lcRecording, "Kept %s: a later entry of the rotation names it", oldest.c_str());
            return;
        }
    }
    // A file that is gone already counts as deleted.
    if (!exists)
        return;
    if (!IsOwnRecording(win::folderOf(oldest), oldest)) {
        qCWarning(lcRecording, "Left %s alone: no longer a recording of ours (a link, a folder)",
                  oldest.c_str());
        return;
    }
    // The rotation never stops a recording: a file that will not go leaves the rotation where it
    // is.
    EraseRotatedFile(oldest, MaxFiles->Value(), widget());
}

void TMainForm::BtStopClick(vcl::TObject* Sender)
{
    (void)Sender;
    CapturedFrames = 0;
    // A roll-over leaves the frame timer counting: restarted, its next frame would come a whole
    // interval after the roll-over, and the one due in between would be in neither file.
    if (!FRollingOver)
        Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    if (!FRollingOver) {
        FReport->RunEnded();
        FStopReason = "Stop was pressed";
        FRunStartBootMs = 0;
        FRunSchedule->RunEnded();
        qCInfo(lcRecording, "Recording stopped");
    }
    const std::string file = VideoCap1->VideoFileName();
    if (FRunFile->End())
        FFileDone->FileDone(file);
    BtStart->SetEnabled(true);
    BtSource->SetEnabled(true);
    BtStop->SetEnabled(false);
    Btformat->SetEnabled(true);
    BtDriver->SetEnabled(true);
    BTCompress->SetEnabled(true);
    DropClaimWhenStopped();
}

void TMainForm::Timer1Timer(vcl::TObject* Sender)
{
    // The roll-over leaves this timer running: a loop run inside its Stop and Start (a box, a
    // nested event loop) brings no frame between two files.
    if (FRollingOver)
        return;
    // The schedule is judged by the wall clock at every frame: a clock set into or out of a
    // span is followed at once.
    const win::Clock::time_point now = win::Clock::now();
    if (FRunSchedule->ChangeDue(now))
        ScheduleChange(Sender);
    if (FRunSchedule->Paused()) {
        FRunSchedule->Refresh(now);
        return;
    }
    // The hour timer counts elapsed time. When the clock was set or stepped (NTP at boot) into
    // another hour, this frame begins that hour's file rather than join one named for another.
    if (!FFileHour.Holds(now)) {
        SYSTEMTIME clock;
        GetLocalTime(&clock);
        qCWarning(lcRecording, "The clock reads %s, outside the hour of %s: rolling over",
                  vcl::Format("%d-%.2d-%.2d %.2d:%.2d:%.2d", clock.wYear, clock.wMonth, clock.wDay,
                              clock.wHour, clock.wMinute, clock.wSecond)
                      .c_str(),
                  VideoCap1->VideoFileName().c_str());
        RollOver(Sender);
    }
    const std::string file = VideoCap1->VideoFileName();
    if (!VideoCap1->DriverOpen()) {
        FReport->NoCamera(file);
        // One box per Start, not one per tick.
        if (!std::exchange(FNotOpenShown, true))
            VideoCap1->CaptureFrame(); // ENotOpen
        return;
    }
    const std::optional<bool> written = FRunFile->CaptureFrame(file);
    if (!written)
        return;
    FReport->FrameRequestDone(*FRecordedFiles, file, *written);
    // Only a frame that reached the file is counted.
    if (!*written)
        return;
    CapturedFrames = vcl::checkedAdd(CapturedFrames, 1);
    Label5->SetCaption("Captured Frames: " + vcl::IntToStr(CapturedFrames));
}

void TMainForm::Timer2Timer(vcl::TObject* Sender)
{
    RollOver(Sender);
}

void TMainForm::ScheduleChange(vcl::TObject* Sender)
{
    RollOver(Sender, false);
}

void TMainForm::RollOver(vcl::TObject* Sender, bool logged)
{
    FRollingOver = true;
    try {
        BtStopClick(Sender);
        BtStartClick(Sender);
    } catch (const std::exception& e) {
        FRollingOver = false;
        // Stopped, as the roll-over's Stop left it: the frame timer it kept running goes too.
        Timer1->SetEnabled(false);
        FReport->RunEnded();
        FRunSchedule->RunEnded();
        qCCritical(lcRecording, "The roll-over failed: %s", e.what());
        throw;
    } catch (...) {
        FRollingOver = false;
        Timer1->SetEnabled(false);
        FRunSchedule->RunEnded();
        throw;
    }
    FRollingOver = false;
    if (logged)
        qCInfo(lcRecording, "Rolled over to %s", EdFile->Text().c_str());
}

void TMainForm::OpenDriver()
{
    FReport->ClearCaptureError();
    try {
        VideoCap1->SetDriverOpen(true);
    } catch (const std::exception& e) {
        const std::string reason =
            FReport->CaptureErrorText().empty() ? e.what() : FReport->CaptureErrorText();
        FReport->SetCameraRefusal(VideoCap1->DriverIndex() < 0 ? std::string() : reason);
        if (VideoCap1->DriverIndex() < 0)
            qCWarning(lcCamera, "No capture driver %d is installed (%s): %s", DefaultDevice,
                      DefaultDeviceOrigin().c_str(), reason.c_str());
        else
            qCWarning(lcCamera, "Cannot open capture driver %d: %s", VideoCap1->DriverIndex(),
                      reason.c_str());
        throw;
    }
    FReport->SetCameraRefusal({});
}

void TMainForm::ReopenDriver()
{
    // As the window opened it; a driver that could not be found then is looked for again.
    if (VideoCap1->DriverIndex() < 0)
        VideoCap1->SetDriverIndex(DefaultDevice);
    FReport->ClearCaptureError();
    try {
        VideoCap1->SetDriverOpen(true);
    } catch (const std::exception& e) {
        if (VideoCap1->DriverIndex() >= 0)
            FReport->SetCameraRefusal(
                FReport->CaptureErrorText().empty() ? e.what() : FReport->CaptureErrorText());
        return; // the banner and the log say so already; tried again at the next roll-over
    }
    FReport->SetCameraRefusal({});
    VideoCap1->SetVideoOverlay(false);
    // A window that paints nothing (--headless) has no use for a picture.
    VideoCap1->SetVideoPreview(widget()->updatesEnabled());
    SetCaption(Profile::Current().Caption(VideoCap1->DriverName()));
    qCInfo(lcCamera, "Opened capture driver %d at the roll-over: %s", VideoCap1->DriverIndex(),
           VideoCap1->DriverName().c_str());
}

void TMainForm::Video1DblClick(vcl::TObject* Sender)
{
    if (BtStart->Enabled())
        BtStartClick(Sender);
    else
        BtStopClick(Sender);
}

void TMainForm::BtDriverClick(vcl::TObject* Sender)
{
    (void)Sender;
    {
        auto DlgEinstell = std::make_unique<TDlgEinstell>(this);
        std::unique_ptr<vcl::TStringList> List = ListCaptureDrivers();
        DlgEinstell->ComboBox1->SetItems(*List);
        VideoCap1->SetDriverOpen(false);
        DlgEinstell->ComboBox1->SetItemIndex(VideoCap1->DriverIndex());
        if (DlgEinstell->ShowModal() == vcl::mrOk)
            VideoCap1->SetDriverIndex(DlgEinstell->ComboBox1->ItemIndex());
        // The dialog and the list go here, before the driver is opened again.
    }
    OpenDriver();
    VideoCap1->SetVideoOverlay(false);
    VideoCap1->SetVideoPreview(true);
    SetCaption(Profile::Current().Caption(VideoCap1->DriverName()));
}

void TMainForm::BtFormatClick(vcl::TObject* Sender)
{
    (void)Sender;
    if (VideoCap1->HasFormatDialog())
        VideoCap1->ShowFormatDialog();
}

void TMainForm::BtSourceClick(vcl::TObject* Sender)
{
    (void)Sender;
    if (VideoCap1->HasSourceDialog())
        VideoCap1->ShowSourceDialog();
}

void TMainForm::BTCompressClick(vcl::TObject* Sender)
{
    (void)Sender;
    VideoCap1->ShowCompressionDialog();
}
