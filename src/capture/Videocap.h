// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TVideoCap: a control that owns one capture window in its top-left corner, connects a capture
// driver to it and offers the driver's picture, dialogs and single-frame recording.

#include "capture/EBufferFileError.h"
#include "capture/ENoCapWindowException.h"
#include "capture/ENoOverlayException.h"
#include "capture/ENotConnectException.h"
#include "capture/ENotOpen.h"
#include "capture/TAudioFormat.h"
#include "capture/vfw.h"
#include "platform/vcl/BannerOverlay.h"
#include "platform/vcl/CustomControl.h"
#include "platform/vcl/TStringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using TCapStatusProc = std::function<void(vcl::TObject* Sender)>;
using TCapStatusCallback =
    std::function<void(vcl::TObject* Sender, int nID, const std::string& status)>;
using TVideoStream = std::function<void(vcl::TObject* sender, PVIDEOHDR lpVhdr)>;
using TAudioStream = std::function<void(vcl::TObject* sender, PWaveHdr lpWHdr)>;
using TError = std::function<void(vcl::TObject* sender, int nID, const std::string& errorstr)>;

// The installed drivers, each "name version"; stops at the first gap, at most 10 entries, so an
// entry's position is its driver index. The caller owns the list.
std::unique_ptr<vcl::TStringList> ListCaptureDrivers();

class TVideoCap : public vcl::TCustomControl
{
public:
    explicit TVideoCap(vcl::TComponent* AOwner);
    ~TVideoCap() override;

    // Published properties; Color and Visible come from the base classes.
    bool DriverOpen() const { return FCapWindow != nullptr; }
    void SetDriverOpen(bool Value);
    int DriverIndex() const { return FDriverIndex; }
    void SetDriverIndex(int Value);
    const std::string& DriverName() const { return FDriverName; }
    void SetDriverName(const std::string& Value);
    bool VideoOverlay() const;
    void SetVideoOverlay(bool Value);
    bool VideoPreview() const;
    void SetVideoPreview(bool Value);
    bool PreviewScaleToWindow() const { return FPreviewScaleToWindow; }
    void SetPreviewScaleToWindow(bool Value);
    bool PreviewScaleProportional() const { return FPreviewScaleProportional; }
    void SetPreviewScaleProportional(bool Value);
    std::uint16_t PreviewRate() const { return FPreviewRate; }
    void SetPreviewRate(std::uint16_t Value);
    std::uint32_t MicroSecPerFrame() const { return FMicroSecPerFrame; }
    void SetMicroSecPerFrame(std::uint32_t Value);
    std::uint16_t FrameRate() const; // ERangeError past 65535
    void SetFrameRate(std::uint16_t Value);
    bool CapAudio() const { return FCapAudio; }
    void SetCapAudio(bool Value) { FCapAudio = Value; }
    const std::string& VideoFileName() const { return FVideoFileName; }
    void SetVideoFileName(const std::string& Value) { FVideoFileName = Value; }
    const std::string& SingleImageFile() const { return FSingleImageFile; }
    void SetSingleImageFile(const std::string& Value) { FSingleImageFile = Value; }
    std::uint16_t CapTimeLimit() const { return FCapTimeLimit; }
    void SetCapTimeLimit(std::uint16_t Value) { FCapTimeLimit = Value; }
    std::uint32_t CapIndexSize() const { return FCapIndexSize; }
    void SetCapIndexSize(std::uint32_t Value);
    bool CapToFile() const { return FCapToFile; }
    void SetCapToFile(bool Value) { FCapToFile = Value; }
    TAudioFormat* CapAudioFormat() const { return FCapAudioFormat.get(); }
    std::uint16_t BufferFileSize() const { return FBufferFileSize; }
    void SetBufferFileSize(std::uint16_t Value);

    // Published events; the mouse events come from the base classes.
    const TCapStatusProc& OnStatus() const { return FOnStatus; }
    void SetOnStatus(TCapStatusProc Value) { FOnStatus = std::move(Value); }
    const TCapStatusCallback& OnStatusCallback() const { return FOnStatusCallback; }
    void SetOnStatusCallback(TCapStatusCallback Value);
    const TVideoStream& OnVideoStream() const { return FOnVideoStream; }
    void SetOnVideoStream(TVideoStream Value);
    const TVideoStream& OnFrameCallback() const { return FOnFrameCallback; }
    void SetOnFrameCallback(TVideoStream Value);
    const TAudioStream& OnAudioStream() const { return FOnAudioStream; }
    void SetOnAudioStream(TAudioStream Value);
    const TError& OnError() const { return FOnError; }
    void SetOnError(TError Value);

    // Driver capabilities; a closed driver is opened for the first query only.
    bool CanOverlay();
    bool HasFormatDialog();
    bool HasSourceDialog();

    // The driver's dialogs; a closed driver is opened for the time of the call.
    bool ShowFormatDialog();
    bool ShowSourceDialog();
    bool ShowCompressionDialog();

    bool GrabStill();
    std::uint16_t FrameWidth() const;  // ERangeError past 65535
    std::uint16_t FrameHeight() const; // ERangeError past 65535

    // Single-frame recording into VideoFileName (or the buffer file while one is held).
    bool BeginFrameCapture();
    bool CaptureFrame();    // ENotOpen
    bool EndFrameCapture(); // ENotOpen
    bool StopCapture();

    // A notice over the picture (or over the control's own area when no capture window is
    // open), one line per source; an empty text takes that source's line away.
    void SetBannerText(const std::string& Source, const std::string& Text);
    std::string BannerText() const; // the lines shown, empty when none

protected:
    void WMSize(int width, int height) override;

private:
    bool OpenCapWindow();
    void CloseCapWindow();
    bool QueryDriverCaps();
    bool RefreshStatus(bool fireStatus);
    void ReleaseDriverInfo();
    void ApplyCaptureFile(bool useBuffer);
    void FitCapWindow();
    bool ShowDriverDialog(UINT message);
    void SetCallback(UINT message, bool assigned, LPARAM callback);

    static LRESULT CapWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT StatusCallbackProc(HWND window, int nID, const char* text);
    static LRESULT ErrorCallbackProc(HWND window, int nID, const char* text);
    static LRESULT VideoStreamCallbackProc(HWND window, PVIDEOHDR header);
    static LRESULT FrameCallbackProc(HWND window, PVIDEOHDR header);
    static LRESULT AudioStreamCallbackProc(HWND window, PWaveHdr header);
    static TVideoCap* ControlOf(HWND window);

    int FDriverIndex = 0;
    std::string FDriverName;
    HWND FCapWindow = nullptr;
    std::unique_ptr<CAPDRIVERCAPS> FDriverCaps;
    std::unique_ptr<CAPSTATUS> FCapStatus;
    bool FPreviewScaleToWindow = false;
    bool FPreviewScaleProportional = false;
    std::uint16_t FPreviewRate = 30;
    std::uint32_t FMicroSecPerFrame = 66667;
    std::string FVideoFileName = "Video.avi";
    std::string FTempFileName;
    std::uint16_t FBufferFileSize = 0;
    std::string FSingleImageFile = "Capture.bmp";
    bool FCapAudio = false;
    std::uint16_t FCapTimeLimit = 0;
    std::uint32_t FCapIndexSize = 0;
    bool FCapToFile = true;
    std::unique_ptr<TAudioFormat> FCapAudioFormat;
    TCapStatusProc FOnStatus;
    TCapStatusCallback FOnStatusCallback;
    TVideoStream FOnVideoStream;
    TAudioStream FOnAudioStream;
    TVideoStream FOnFrameCallback;
    TError FOnError;
    vcl::BannerOverlay* FBanner; // owned by the control's widget
};
