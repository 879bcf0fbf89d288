// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file a run records into, kept open: opened at Start, tried again at every frame tick until
// it opens (its folder made again, a new folder claimed), and opened again when the capture
// service finds it lost.

#include <functional>
#include <optional>
#include <string>

class QObject;
class RunFolderClaim;
class RunReport;
class TVideoCap;

class RunFile
{
public:
    // recording tells whether the window is still in the Recording state; context carries
    // what is done after the running handler.
    RunFile(TVideoCap& capture, RunFolderClaim& claim, RunReport& report, QObject* context,
            std::function<bool()> recording);

    // Start: opens the capture control's file, made in folder (the folder text of this Start).
    void Begin(const std::string& folder);
    // Stop: the file is completed, when there is a capture window to complete it. Whether a
    // file was open and the capture service completed it.
    bool End();
    bool IsOpen() const { return m_open; }

    // A frame tick: opens the file when it is not open and captures a frame into it, opening
    // it again once when the frame found it lost. Whether the frame reached the file; nothing
    // when another running program holds its folder (the banner and the log say so).
    std::optional<bool> CaptureFrame(const std::string& file);

    // The capture service found the open file lost (its folder or name gone, its disk failed).
    void Lost();

private:
    // Opens file when it is not open; false when another running program holds its folder.
    bool Open(const std::string& file);
    void ReopenLost();

    TVideoCap& m_capture;
    RunFolderClaim& m_claim;
    RunReport& m_report;
    QObject* m_context;
    std::function<bool()> m_recording;
    std::string m_folder;      // the folder text of the last Start
    bool m_open = false;       // the last Start's file is open for recording
    bool m_requesting = false; // a frame tick is asking the capture service
};
