// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TMainForm: the recording station's window. The live picture beside a column of settings and a
// row of buttons; Start and Stop, the frame and hour timers, and the retention of hourly files.

// Control.h needs QWidget complete.
#include <QWidget>

#include "capture/Videocap.h"
#include "fileutil/FlyingOp.h"
#include "platform/rx/FormStorage.h"
#include "platform/rx/RxSpinEdit.h"
#include "platform/vcl/Bevel.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/PopupMenu.h"
#include "platform/vcl/TStringList.h"
#include "platform/vcl/Timer.h"
#include "station/FileDoneCommand.h"
#include "station/FileHour.h"
#include "station/RunFile.h"
#include "station/RunFolderClaim.h"
#include "station/RunReport.h"
#include "station/RunSchedule.h"
#include "station/ScheduleStore.h"
#include "station/StationState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The local date and time as FormCreate and each Start last read it.
struct TDecodedTime
{
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
};

// Program-wide values of this module.
extern std::int32_t DefaultDevice; // the capture driver opened at start, from CAPTURE.INI
extern std::optional<std::int32_t> CommandLineDevice; // --device: used in place of CAPTURE.INI's
// --on-file-done: used in place of the settings' command
extern std::optional<std::string> CommandLineOnFileDone;
extern std::int32_t CapturedFrames; // frames written since the last Stop
extern TDecodedTime DecodedTime;

// CAPTURE.INI in the Windows directory, or else beside the program file.
std::string CaptureIniPath();
// Sets DefaultDevice from CommandLineDevice when set, else from CAPTURE.INI; EConvertError when
// the value is not an integer.
void ReadDefaultDevice();
// Where DefaultDevice came from, for messages: "--device on the command line" or
// "DefaultDeviceNumber in <CAPTURE.INI's path>".
std::string DefaultDeviceOrigin();
// Reads the local clock into DecodedTime.
void DecodeCurrentTime();
// folder + YYYYMMDD_HH.AVI of DecodedTime; nothing is put between the folder and the name.
std::string HourlyFileName(const std::string& folder);

class TMainForm : public vcl::TForm
{
public:
    explicit TMainForm(vcl::TComponent* AOwner);
    ~TMainForm() override;

    // The components of the design, owned by the form.
    vcl::TPanel* Panel1;
    vcl::TBitBtn* BTCompress;
    vcl::TButton* BtDriver;
    vcl::TButton* Btformat;
    vcl::TButton* BtSource;
    vcl::TButton* BtStart;
    vcl::TButton* BtStop;
    vcl::TPanel* Panel3;
    vcl::TLabel* Label1;
    vcl::TEdit* EdCap;
    vcl::TLabel* Label3;
    vcl::TLabel* Label4;
    rx::TRxSpinEdit* MaxFiles;
    vcl::TLabel* Label6;
    vcl::TLabel* Label2;
    vcl::TEdit* EdFile;
    vcl::TLabel* Label7;
    vcl::TEdit* EdFolder;
    vcl::TButton* BtFolder; // the folder picker, in free space beside "Folder:"
    vcl::TBevel* Bevel1;
    vcl::TLabel* Label5;
    TVideoCap* VideoCap1;
    vcl::TTimer* Timer1;
    vcl::TTimer* Timer2;
    rx::TFormStorage* Main;
    TFlyingOp* Op;

    void FormCreate(vcl::TObject* Sender);
    void FormResize(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void BtStartClick(vcl::TObject* Sender);
    void BtStopClick(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
    void Timer2Timer(vcl::TObject* Sender);
    void Video1DblClick(vcl::TObject* Sender);
    void BtDriverClick(vcl::TObject* Sender);
    void BtFormatClick(vcl::TObject* Sender);
    void BtSourceClick(vcl::TObject* Sender);
    void BTCompressClick(vcl::TObject* Sender);
    void BtFolderClick(vcl::TObject* Sender);
    // The window's menu (right click, or its shortcut): the recording schedule's dialog.
    void ScheduleClick(vcl::TObject* Sender);

    // Told when a Start raised and left the window stopped, with the error's text: nothing
    // starts that run again by itself.
    std::function<void(const std::string& Reason)> OnStartRefused;

    // The rotation, oldest first; read-only outside the form.
    const vcl::TStringList& RecordedFiles() const { return *FRecordedFiles; }
    bool FirstStart() const { return FFirstStart; }
    // What lapsecam status and the service manager are told.
    StationState StationSnapshot() const;
    // The recording schedule as the settings have it, and the run's side of it.
    const StoredSchedule& StoredRecordingSchedule() const { return FStoredSchedule; }
    const RunSchedule& Schedule() const { return *FRunSchedule; }
    // The command run for every completed file.
    FileDoneCommand& FileDone() { return *FFileDone; }
    // The window's own menu, also offered on a right click.
    vcl::TPopupMenu* PopupMenu1;

private:
    void CreateComponents();
    // Start's steps, in BtStartClick's care.
    void StartRecording(vcl::TObject* Sender);
    // What a desktop program offers besides the design: tooltips, accelerators, the folder
    // picker and the About box on F1. Nothing of the design moves.
    void AddDesktopConveniences();
    // Start's steps 5 and 6.
    void FirstStartCheck();
    void RotateRecordedFiles();
    // The folder's claim goes once the window is stopped after the running handler.
    void DropClaimWhenStopped();

    // Opens VideoCap1's driver; a failure is logged before it is raised.
    void OpenDriver();
    // A roll-over with no capture window tries the driver again, so that an unattended run
    // records once its camera can be opened; a failure leaves things as they were.
    void ReopenDriver();
    // The hour tick's Stop and Start; the frame timer keeps its pace through it. logged: the
    // roll-over's own line; a change of the schedule has its own.
    void RollOver(vcl::TObject* Sender, bool logged = true);
    // The schedule pauses or resumes the run now: the roll-over's Stop and Start, whose Start
    // opens no file while paused.
    void ScheduleChange(vcl::TObject* Sender);
    // FormCreate's first step: the schedule and the on-file-done command of the settings (and
    // the command line). What cannot be used is said in a box and the log, and not applied.
    void ReadRecordingSettings();
    // The schedule is to be followed from now on; a run pauses or resumes at once.
    void ApplySchedule(const StoredSchedule& stored);

    std::unique_ptr<vcl::TStringList> FRecordedFiles;
    bool FFirstStart = false;
    // Unattended use: a run that cannot write says so, tries again by itself and keeps room on
    // the disk. The folder is claimed from Start until the window is stopped.
    RunFolderClaim FFolderClaim;
    std::unique_ptr<RunReport> FReport;
    std::unique_ptr<RunFile> FRunFile;
    StoredSchedule FStoredSchedule;
    std::unique_ptr<RunSchedule> FRunSchedule;
    std::unique_ptr<FileDoneCommand> FFileDone;
    FileHour FFileHour;         // the hour the last Start named its file for
    bool FNotOpenShown = false; // "Driver not Open" was shown since the user's Start
    bool FRollingOver = false;
    bool FStarting = false;                                 // within BtStartClick
    std::string FStopReason = "Start has not been pressed"; // why the window is stopped
    std::int64_t FRunStartBootMs = 0;                       // the user's Start, boot clock
};

extern TMainForm* MainForm;
