// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/Videocap.h"

#include "platform/vcl/CheckedArithmetic.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs a capture window as a child of a visual control, by messages sent to it. Opening creates
// the window, stores the control in it, hooks its procedure, registers the handlers, connects the
// driver and applies the file and preview settings; closing undoes this in reverse spirit.
// Settings live in fields, so they can be given while closed and take effect at the next opening.
// Driver status and capabilities are cached, and the preview and size queries read the cache, so
// RefreshStatus must follow whatever changes them. Single-frame recording runs BeginFrameCapture,
// CaptureFrame for each picture, then EndFrameCapture.
constexpr int CapWindowId = 5001;
constexpr std::uint32_t MinMicroSecPerFrame = 33333; // what FrameRate 30 gives
constexpr std::uint32_t MinIndexSize = 1800;
constexpr std::uint32_t MaxIndexSize = 324000;
constexpr std::uint16_t MaxPreviewRate = 30;
constexpr int DescriptionSize = 80;

struct Description
{
    std::string name;
    std::string version;
};

// The description of driver index, if one is installed there.
bool DescribeDriver(int index, Description& description)
{
    // The index is narrowed to 16 bits below: without this test 65536 would wrap to 0 and describe
    // the first driver.
    if (index < 0 || index > 0xFFFF)
        return false;
    char name[DescriptionSize] = {};
    char version[DescriptionSize] = {};
    if (!capGetDriverDescriptionA(static_cast<WORD>(index), name, DescriptionSize, version,
                                  DescriptionSize))
        return false;
    // strnlen stops at the array's end, so a text that fills all 80 characters without a
    // terminator is still read within bounds.
    description.name.assign(name, strnlen(name, DescriptionSize));
    description.version.assign(version, strnlen(version, DescriptionSize));
    return true;
}

// round(1 / value × scale), a half to the even neighbour.
std::int64_t RoundedReciprocal(double value, double scale)
{
    // A rate of 15 with scale 1000 gives 67 (milliseconds), and 30 with scale 1000000 gives 33333
    // (microseconds). A value of zero would divide to infinity, so FrameRate and SetFrameRate turn
    // it away before calling.
    return vcl::Round(1.0 / value * scale);
}

// Window messages carry integers, so the window procedure and the callbacks, whose signatures
// differ, are all passed as an LPARAM through this one cast.
template <typename Callback> LPARAM CallbackParam(Callback callback)
{
    return reinterpret_cast<LPARAM>(callback);
}

} // namespace

// Stops at the first index without a driver, or after ten. The entries therefore follow the driver
// indexes without holes: the third one added describes driver 2.
std::unique_ptr<vcl::TStringList> ListCaptureDrivers()
{
    auto list = std::make_unique<vcl::TStringList>();
    list->SetCapacity(10);
    Description description;
    for (int index = 0; index < 10 && DescribeDriver(index, description); ++index)
        list->Add(description.name + " " + description.version);
    return list;
}

TVideoCap::TVideoCap(vcl::TComponent* AOwner)
    : vcl::TCustomControl(AOwner), FCapAudioFormat(std::make_unique<TAudioFormat>()),
      FBanner(new vcl::BannerOverlay(widget()))
{
    SetBounds(Left(), Top(), 100, 100);
    SetColor(vcl::clBlack);
}

// The window is closed first, because handlers may still be called while the driver disconnects
// and they need the fields that are released afterwards.
TVideoCap::~TVideoCap()
{
    // A destructor is noexcept by default, so an exception leaving this block would end the
    // program.
    try {
        CloseCapWindow();
    } catch (...) {
        // A handler that throws while the driver lets go has nobody left to tell.
    }
    ReleaseDriverInfo();
    FCapAudioFormat.reset();
}

// Asking for the state already held does nothing. Opening can throw, when there is no window, no
// connection or no buffer file.
void TVideoCap::SetDriverOpen(bool Value)
{
    if (Value == DriverOpen())
        return;
    if (Value)
        OpenCapWindow();
    else
        CloseCapWindow();
}

void TVideoCap::SetDriverIndex(int Value)
{
    // The same number is the same driver unless the list has moved under it (a camera plugged
    // in, or a network camera added, before it): another driver named there is another choice.
    if (Value == FDriverIndex) {
        Description description;
        if (Value < 0 || FDriverName.empty() || !DescribeDriver(Value, description) ||
            description.name == FDriverName)
            return;
    }
    CloseCapWindow();
    ReleaseDriverInfo();
    if (Value >= 0) {
        Description description;
        if (DescribeDriver(Value, description))
            FDriverName = description.name;
        else
            Value = -1;
    }
    if (Value == -1)
        FDriverName.clear();
    FDriverIndex = Value;
}

// Takes the first driver among indexes 0 to 9 whose name matches exactly, without the version that
// ListCaptureDrivers appends. With no match the selection is cleared, which also closes an open
// window.
void TVideoCap::SetDriverName(const std::string& Value)
{
    if (Value == FDriverName)
        return;
    // Unlike ListCaptureDrivers, a gap does not end the search.
    Description description;
    for (int index = 0; index < 10; ++index) {
        if (DescribeDriver(index, description) && description.name == Value) {
            // Stored here because SetDriverIndex returns early, without touching the name, when
            // this index is already selected.
            FDriverName = Value;
            SetDriverIndex(index);
            return;
        }
    }
    FDriverName.clear();
    SetDriverIndex(-1);
}

// Returns true at once if the window exists; otherwise it either completes or throws, and never
// returns false. The order of the steps matters, as noted at each.
bool TVideoCap::OpenCapWindow()
{
    if (FCapWindow != nullptr)
        return true;
    // There is no window yet, so this asks the driver nothing and only tells the OnStatus handler.
    RefreshStatus(true);

    FCapWindow = capCreateCaptureWindowA(Name().c_str(), WS_CHILD | WS_VISIBLE, 0, 0, Width(),
                                         Height(), Handle(), CapWindowId);
    if (FCapWindow == nullptr) {
        RefreshStatus(true);
        throw ENoCapWindowException();
    }
    // The static callbacks find their control through this value, so it is stored before any of
    // them is registered. It uses the capture window's own user data because GWL_USERDATA is
    // needed for the previous window procedure.
    SendMessageA(FCapWindow, WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(this));

    // The previous procedure is stored before ours takes over, so that no message finds the
    // slot empty.
    const LONG_PTR previous = GetWindowLongPtrA(FCapWindow, GWL_WNDPROC);
    SetWindowLongPtrA(FCapWindow, GWL_USERDATA, previous);
    SetWindowLongPtrA(FCapWindow, GWL_WNDPROC, CallbackParam(&TVideoCap::CapWindowProc));

    // Handlers assigned while the window was closed are registered here, before connecting, so
    // that messages sent during the connection can reach them.
    if (FOnStatusCallback)
        SetCallback(WM_CAP_SET_CALLBACK_STATUSA, true, CallbackParam(&StatusCallbackProc));
    if (FOnFrameCallback)
        SetCallback(WM_CAP_SET_CALLBACK_FRAME, true, CallbackParam(&FrameCallbackProc));
    if (FOnError)
        SetCallback(WM_CAP_SET_CALLBACK_ERRORA, true, CallbackParam(&ErrorCallbackProc));
    if (FOnVideoStream)
        SetCallback(WM_CAP_SET_CALLBACK_VIDEOSTREAM, true, CallbackParam(&VideoStreamCallbackProc));
    if (FOnAudioStream)
        SetCallback(WM_CAP_SET_CALLBACK_WAVESTREAM, true, CallbackParam(&AudioStreamCallbackProc));

    // wParam carries 16 bits: -1 (no driver) and other indexes past them fail without asking.
    const bool connected =
        FDriverIndex >= 0 && FDriverIndex <= 0xFFFF &&
        SendMessageA(FCapWindow, WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(FDriverIndex), 0) != 0;
    // The half-made window is removed before throwing; otherwise the next call would find it and
    // return true without a driver.
    if (!connected) {
        CloseCapWindow();
        RefreshStatus(true);
        throw ENotConnectException();
    }

    ApplyCaptureFile(true);
    SendMessageA(FCapWindow, WM_CAP_SET_SCALE, FPreviewScaleToWindow ? 1 : 0, 0);
    // The message takes the interval between pictures in milliseconds, not a rate: 30 a second is
    // sent as 33.
    SendMessageA(FCapWindow, WM_CAP_SET_PREVIEWRATE,
                 static_cast<WPARAM>(RoundedReciprocal(FPreviewRate, 1000.0)), 0);
    // Must come before FitCapWindow, which takes the picture size from the status read here.
    RefreshStatus(true);
    FitCapWindow();
    return true;
}

// Does nothing when already closed. The cached status is left in place, so code that reads it must
// also check that the window exists.
void TVideoCap::CloseCapWindow()
{
    if (FCapWindow == nullptr)
        return;
    // Sent while the driver is still connected: the capture file is set back to the video file and
    // a buffer file is deleted.
    ApplyCaptureFile(false);
    SendMessageA(FCapWindow, WM_CAP_DRIVER_DISCONNECT, 0, 0);
    // The original procedure is put back before the window is destroyed, so the closing messages
    // no longer pass through CapWindowProc.
    SetWindowLongPtrA(FCapWindow, GWL_WNDPROC, GetWindowLongPtrA(FCapWindow, GWL_USERDATA));
    DestroyWindow(FCapWindow);
    FCapWindow = nullptr;
}

// An empty handler is registered as 0, which removes the callback. Without a window nothing is
// sent, and OpenCapWindow registers the stored handler later.
void TVideoCap::SetCallback(UINT message, bool assigned, LPARAM callback)
{
    if (FCapWindow != nullptr)
        SendMessageA(FCapWindow, message, 0, assigned ? callback : 0);
}

// Asks the driver once and keeps the answer until ReleaseDriverInfo. A closed window is opened for
// the question and closed again, so even a plain capability query can throw and can fire OnStatus.
bool TVideoCap::QueryDriverCaps()
{
    if (FDriverCaps)
        return true;
    if (FDriverIndex == -1)
        return false;
    const bool wasOpen = DriverOpen();
    if (!wasOpen)
        OpenCapWindow();
    FDriverCaps = std::make_unique<CAPDRIVERCAPS>();
    // A refused request leaves no cached structure behind, so the next call asks again instead of
    // reading zeros as an answer.
    if (SendMessageA(FCapWindow, WM_CAP_DRIVER_GET_CAPS, sizeof(CAPDRIVERCAPS),
                     reinterpret_cast<LPARAM>(FDriverCaps.get())) == 0)
        FDriverCaps.reset();
    if (!wasOpen)
        CloseCapWindow();
    return FDriverCaps != nullptr;
}

// The result is false without a window, yet OnStatus still fires if asked, so that a handler also
// hears of failed openings. A failed request does not discard the cached structure.
bool TVideoCap::RefreshStatus(bool fireStatus)
{
    bool result = false;
    if (FCapWindow != nullptr) {
        if (!FCapStatus)
            FCapStatus = std::make_unique<CAPSTATUS>();
        result = SendMessageA(FCapWindow, WM_CAP_GET_STATUS, sizeof(CAPSTATUS),
                              reinterpret_cast<LPARAM>(FCapStatus.get())) != 0;
    }
    if (fireStatus && FOnStatus)
        FOnStatus(this);
    return result;
}

void TVideoCap::ReleaseDriverInfo()
{
    FDriverCaps.reset();
    FCapStatus.reset();
}

// With useBuffer and a size set, captures go to a temporary file of that size, made on first use.
// In the other cases a temporary file, if held, is given up and captures go to the video file.
// With neither a file nor a size there is nothing to switch.
void TVideoCap::ApplyCaptureFile(bool useBuffer)
{
    if (FTempFileName.empty() && FBufferFileSize == 0)
        return;
    if (useBuffer && FBufferFileSize != 0) {
        if (FTempFileName.empty()) {
            char directory[MAX_PATH] = {};
            const DWORD length = GetTempPathA(MAX_PATH, directory);
            // A length of MAX_PATH or more means that the path did not fit and the buffer holds no
            // usable text.
            if (length == 0 || length >= MAX_PATH)
                throw EBufferFileError("GetTempPathA failed");
            char path[MAX_PATH] = {};
            if (GetTempFileNameA(directory, "cap", 0, path) == 0)
                throw EBufferFileError("GetTempFileNameA in " + std::string(directory) +
                                       " failed with error " + std::to_string(GetLastError()));
            // The name is kept, so a later change of size allocates the same file anew instead of
            // making another. A name that is not empty also marks the buffer as held.
            FTempFileName = path;
        }
        SendMessageA(FCapWindow, WM_CAP_FILE_SET_CAPTURE_FILEA, 0,
                     reinterpret_cast<LPARAM>(FTempFileName.c_str()));
        // Megabytes to bytes as a signed 32-bit product: 2048 and above overflow.
        const int bytes = vcl::checkedMul(FBufferFileSize, 1048576);
        if (SendMessageA(FCapWindow, WM_CAP_FILE_ALLOCATE, 0, bytes) == 0)
            throw EBufferFileError();
        return;
    }
    // Reached when closing, and also when the size is set to 0 while open. The capture file is
    // switched first, so that the temporary one is no longer in use when it is deleted.
    SendMessageA(FCapWindow, WM_CAP_FILE_SET_CAPTURE_FILEA, 0,
                 reinterpret_cast<LPARAM>(FVideoFileName.c_str()));
    if (!FTempFileName.empty())
        DeleteFileA(FTempFileName.c_str()); // a file that will not go is left behind
    FTempFileName.clear();
}

// With the window open the new size is allocated at once, and this can throw after the field has
// already changed.
void TVideoCap::SetBufferFileSize(std::uint16_t Value)
{
    if (Value == FBufferFileSize)
        return;
    FBufferFileSize = Value;
    if (FCapWindow != nullptr)
        ApplyCaptureFile(true);
}

// The handler is stored before the callback is registered, so the callback finds it from the first
// message on. The other handler setters below work in the same way.
void TVideoCap::SetOnStatusCallback(TCapStatusCallback Value)
{
    FOnStatusCallback = std::move(Value);
    SetCallback(WM_CAP_SET_CALLBACK_STATUSA, static_cast<bool>(FOnStatusCallback),
                CallbackParam(&StatusCallbackProc));
}

void TVideoCap::SetOnVideoStream(TVideoStream Value)
{
    FOnVideoStream = std::move(Value);
    SetCallback(WM_CAP_SET_CALLBACK_VIDEOSTREAM, static_cast<bool>(FOnVideoStream),
                CallbackParam(&VideoStreamCallbackProc));
}

void TVideoCap::SetOnFrameCallback(TVideoStream Value)
{
    FOnFrameCallback = std::move(Value);
    SetCallback(WM_CAP_SET_CALLBACK_FRAME, static_cast<bool>(FOnFrameCallback),
                CallbackParam(&FrameCallbackProc));
}

void TVideoCap::SetOnAudioStream(TAudioStream Value)
{
    FOnAudioStream = std::move(Value);
    SetCallback(WM_CAP_SET_CALLBACK_WAVESTREAM, static_cast<bool>(FOnAudioStream),
                CallbackParam(&AudioStreamCallbackProc));
}

void TVideoCap::SetOnError(TError Value)
{
    FOnError = std::move(Value);
    SetCallback(WM_CAP_SET_CALLBACK_ERRORA, static_cast<bool>(FOnError),
                CallbackParam(&ErrorCallbackProc));
}

// Mouse messages go to the parent control and stop here, so the capture window's own procedure
// does not see them. The rest goes to the procedure saved in GWL_USERDATA.
LRESULT TVideoCap::CapWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        // The capture window lies at 0, 0 of the control, so the coordinates fit it unchanged.
        SendMessageA(GetParent(window), message, wParam, lParam);
        return 1;
    default: {
        const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWL_USERDATA));
        if (previous == nullptr)
            return DefWindowProcA(window, message, wParam, lParam);
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    }
}

// Returns the control that OpenCapWindow stored in the window. The callbacks test it for null
// before use.
TVideoCap* TVideoCap::ControlOf(HWND window)
{
    return reinterpret_cast<TVideoCap*>(SendMessageA(window, WM_CAP_GET_USER_DATA, 0, 0));
}

// A null text reaches the handler as an empty string. The handler is tested again here because it
// may have been cleared since the registration.
LRESULT TVideoCap::StatusCallbackProc(HWND window, int nID, const char* text)
{
    const std::string status = text != nullptr ? text : "";
    TVideoCap* control = ControlOf(window);
    if (control != nullptr && control->FOnStatusCallback)
        control->FOnStatusCallback(control, nID, status);
    return 1;
}

LRESULT TVideoCap::ErrorCallbackProc(HWND window, int nID, const char* text)
{
    const std::string errorstr = text != nullptr ? text : "";
    TVideoCap* control = ControlOf(window);
    if (control != nullptr && control->FOnError)
        control->FOnError(control, nID, errorstr);
    return 1;
}

// The handler receives the header pointer exactly as it came, not a copy of the picture.
LRESULT TVideoCap::VideoStreamCallbackProc(HWND window, PVIDEOHDR header)
{
    TVideoCap* control = ControlOf(window);
    if (control != nullptr && control->FOnVideoStream)
        control->FOnVideoStream(control, header);
    return 1;
}

LRESULT TVideoCap::FrameCallbackProc(HWND window, PVIDEOHDR header)
{
    TVideoCap* control = ControlOf(window);
    if (control != nullptr && control->FOnFrameCallback)
        control->FOnFrameCallback(control, header);
    return 1;
}

LRESULT TVideoCap::AudioStreamCallbackProc(HWND window, PWaveHdr header)
{
    TVideoCap* control = ControlOf(window);
    if (control != nullptr && control->FOnAudioStream)
        control->FOnAudioStream(control, header);
    return 1;
}

void TVideoCap::SetBannerText(const std::string& Source, const std::string& Text)
{
    FBanner->setLine(Source, Text);
}

std::string TVideoCap::BannerText() const
{
    return FBanner->shownText();
}

// Preview display and driver dialogs.

bool TVideoCap::CanOverlay()
{
    // The query comes first because it fills FDriverCaps; when it fails, the && keeps the null
    // pointer from being read.
    return QueryDriverCaps() && FDriverCaps->fHasOverlay != 0;
}

bool TVideoCap::HasFormatDialog()
{
    return QueryDriverCaps() && FDriverCaps->fHasDlgVideoFormat != 0;
}

bool TVideoCap::HasSourceDialog()
{
    return QueryDriverCaps() && FDriverCaps->fHasDlgVideoSource != 0;
}

bool TVideoCap::ShowFormatDialog()
{
    return ShowDriverDialog(WM_CAP_DLG_VIDEOFORMAT);
}

bool TVideoCap::ShowSourceDialog()
{
    return ShowDriverDialog(WM_CAP_DLG_VIDEOSOURCE);
}

bool TVideoCap::ShowCompressionDialog()
{
    return ShowDriverDialog(WM_CAP_DLG_VIDEOCOMPRESSION);
}

// Opens the window for the dialog if needed and closes it afterwards. The result is false both
// without a driver and when the message returns 0.
bool TVideoCap::ShowDriverDialog(UINT message)
{
    if (FDriverIndex == -1)
        return false;
    const bool wasOpen = DriverOpen();
    if (!wasOpen)
        OpenCapWindow();
    const bool confirmed = SendMessageA(FCapWindow, message, 0, 0) != 0;
    // The compression dialog changes no picture size: nothing to refresh or fit.
    const bool changesPicture = message != WM_CAP_DLG_VIDEOCOMPRESSION;
    // A confirmed dialog may have changed the picture size. The status is read before a
    // temporarily opened window closes, since it cannot be asked for afterwards.
    if (confirmed && changesPicture)
        RefreshStatus(true);
    if (!wasOpen)
        CloseCapWindow();
    if (confirmed && changesPicture) {
        FitCapWindow();
        Repaint();
    }
    return confirmed;
}

// A grab can end preview or overlay, so the cached status is read again after a successful one.
bool TVideoCap::GrabStill()
{
    if (FCapWindow == nullptr)
        return false;
    const bool grabbed = SendMessageA(FCapWindow, WM_CAP_GRAB_FRAME, 0, 0) != 0;
    if (grabbed)
        RefreshStatus(true);
    return grabbed;
}

std::uint16_t TVideoCap::FrameWidth() const
{
    // Zero until a status has been read. The driver reports a wider integer, hence the checked
    // narrowing to 16 bits.
    return FCapStatus ? vcl::rangeChecked<std::uint16_t>(FCapStatus->uiImageWidth) : 0;
}

std::uint16_t TVideoCap::FrameHeight() const
{
    return FCapStatus ? vcl::rangeChecked<std::uint16_t>(FCapStatus->uiImageHeight) : 0;
}

// Places the capture window at the control's top left corner: at the picture's own size without
// scaling, stretched over the control with plain scaling, or as large as fits with the proportions
// kept.
void TVideoCap::FitCapWindow()
{
    int width = 0;
    int height = 0;
    if (!FPreviewScaleToWindow) {
        width = FrameWidth();
        height = FrameHeight();
    } else if (!FPreviewScaleProportional) {
        width = Width();
        height = Height();
    } else {
        // Single-precision ratios, as the original arithmetic had them: they decide the ties.
        const float controlAspect = static_cast<float>(vcl::checkedDivide(Width(), Height()));
        const float frameAspect =
            static_cast<float>(vcl::checkedDivide(FrameWidth(), FrameHeight()));
        // A control wider in shape than the picture is limited by its height: 400x200 with a
        // 640x480 picture gives 267x200. Otherwise the width limits: 100x100 gives 100x75.
        if (controlAspect > frameAspect) {
            height = Height();
            width = vcl::rangeChecked<int>(vcl::Round(static_cast<double>(Height()) * frameAspect));
        } else {
            width = Width();
            height = vcl::rangeChecked<int>(vcl::Round(vcl::checkedDivide(Width(), frameAspect)));
        }
    }
    if (FCapWindow != nullptr)
        MoveWindow(FCapWindow, 0, 0, width, height, TRUE);
}

void TVideoCap::WMSize(int width, int height)
{
    vcl::TCustomControl::WMSize(width, height);
    // Without scaling the window keeps the picture's size, so a new control size changes nothing
    // for it.
    if (FCapWindow != nullptr && FPreviewScaleToWindow)
        FitCapWindow();
}

bool TVideoCap::VideoPreview() const
{
    // The window is tested as well because the cached status outlives it and could still say that
    // the preview runs.
    return FCapWindow != nullptr && FCapStatus && FCapStatus->fLiveWindow != 0;
}

void TVideoCap::SetVideoPreview(bool Value)
{
    if (Value == VideoPreview())
        return;
    if (Value && FCapWindow == nullptr)
        OpenCapWindow();
    // The window exists here: switching on has opened it or thrown, and switching off gets this
    // far only if VideoPreview was true.
    SendMessageA(FCapWindow, WM_CAP_SET_PREVIEW, Value ? 1 : 0, 0);
    // VideoPreview answers from the status, so it reports what the driver made of the request, not
    // the request itself.
    RefreshStatus(true);
    Invalidate();
}

bool TVideoCap::VideoOverlay() const
{
    return FCapWindow != nullptr && FCapStatus && FCapStatus->fOverlayWindow != 0;
}

void TVideoCap::SetVideoOverlay(bool Value)
{
    if (Value == VideoOverlay())
        return;
    // Tested before the window is opened for good. Without a selected driver CanOverlay is false,
    // so that case throws too.
    if (!CanOverlay())
        throw ENoOverlayException();
    if (Value) {
        if (FCapWindow == nullptr)
            OpenCapWindow();
        GrabStill();
    }
    SendMessageA(FCapWindow, WM_CAP_SET_OVERLAY, Value ? 1 : 0, 0);
    RefreshStatus(true);
    Invalidate();
}

void TVideoCap::SetPreviewRate(std::uint16_t Value)
{
    if (Value == FPreviewRate)
        return;
    // 0 becomes 1 and 60 becomes 30. The lower bound also keeps the reciprocal below from dividing
    // by zero.
    FPreviewRate = std::clamp<std::uint16_t>(Value, 1, MaxPreviewRate);
    if (FCapWindow != nullptr)
        SendMessageA(FCapWindow, WM_CAP_SET_PREVIEWRATE,
                     static_cast<WPARAM>(RoundedReciprocal(FPreviewRate, 1000.0)), 0);
}

void TVideoCap::SetPreviewScaleToWindow(bool Value)
{
    if (Value == FPreviewScaleToWindow)
        return;
    FPreviewScaleToWindow = Value;
    if (FCapWindow != nullptr) {
        SendMessageA(FCapWindow, WM_CAP_SET_SCALE, Value ? 1 : 0, 0);
        FitCapWindow();
    }
    Repaint();
}

// Shows an effect only while scaling to the window is on, as FitCapWindow looks at this flag only
// then.
void TVideoCap::SetPreviewScaleProportional(bool Value)
{
    if (Value == FPreviewScaleProportional)
        return;
    FPreviewScaleProportional = Value;
    if (FCapWindow != nullptr)
        FitCapWindow();
    Repaint();
}

// Single-frame recording.

bool TVideoCap::BeginFrameCapture()
{
    if (FCapWindow == nullptr)
        return false;
    // The present setup is read first and sent back with changes, so that the fields not assigned
    // below keep their values.
    CAPTUREPARMS parms{};
    SendMessageA(FCapWindow, WM_CAP_GET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS),
                 reinterpret_cast<LPARAM>(&parms));
    // While a buffer file is held, the frames go there.
    if (FTempFileName.empty())
        SendMessageA(FCapWindow, WM_CAP_FILE_SET_CAPTURE_FILEA, 0,
                     reinterpret_cast<LPARAM>(FVideoFileName.c_str()));
    parms.dwRequestMicroSecPerFrame = FMicroSecPerFrame;
    parms.fYield = -1;
    // Clamped again because SetCapIndexSize lets 0 through; 0 is sent as 1800.
    parms.dwIndexSize = std::clamp(FCapIndexSize, MinIndexSize, MaxIndexSize);
    parms.fCaptureAudio = FALSE;
    parms.vKeyAbort = VK_ESCAPE;
    parms.fLimitEnabled = FALSE;
    parms.fMCIControl = FALSE;
    SendMessageA(FCapWindow, WM_CAP_SET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS),
                 reinterpret_cast<LPARAM>(&parms));
    return SendMessageA(FCapWindow, WM_CAP_SINGLE_FRAME_OPEN, 0, 0) != 0;
}

// Adds one picture to the file that BeginFrameCapture opened. Unlike that method, which returns
// false, it throws when there is no window.
bool TVideoCap::CaptureFrame()
{
    if (FCapWindow == nullptr)
        throw ENotOpen();
    return SendMessageA(FCapWindow, WM_CAP_SINGLE_FRAME, 0, 0) != 0;
}

bool TVideoCap::EndFrameCapture()
{
    if (FCapWindow == nullptr)
        throw ENotOpen();
    return SendMessageA(FCapWindow, WM_CAP_SINGLE_FRAME_CLOSE, 0, 0) != 0;
}

// Calling it without a window is allowed and returns false, where CaptureFrame and EndFrameCapture
// throw.
bool TVideoCap::StopCapture()
{
    if (FCapWindow == nullptr)
        return false;
    const bool stopped = SendMessageA(FCapWindow, WM_CAP_STOP, 0, 0) != 0;
    RefreshStatus(true);
    return stopped;
}

void TVideoCap::SetMicroSecPerFrame(std::uint32_t Value)
{
    if (Value == FMicroSecPerFrame)
        return;
    // Shorter intervals are raised to the floor, so 10000 becomes 33333; there is no upper limit.
    FMicroSecPerFrame = std::max(Value, MinMicroSecPerFrame);
}

std::uint16_t TVideoCap::FrameRate() const
{
    if (FMicroSecPerFrame == 0)
        return 0;
    // Whole frames a second only: 500000 gives 2, while one frame a minute, 60000000, rounds to 0.
    // The interval itself is the exact setting.
    return vcl::rangeChecked<std::uint16_t>(RoundedReciprocal(FMicroSecPerFrame, 1000000.0));
}

// Stores the rate as an interval, so 25 becomes 40000. Zero has no interval and is ignored,
// leaving the former value.
void TVideoCap::SetFrameRate(std::uint16_t Value)
{
    if (Value == 0)
        return;
    // Past 30 frames a second this goes below the floor of MicroSecPerFrame, on purpose.
    FMicroSecPerFrame = static_cast<std::uint32_t>(RoundedReciprocal(Value, 1000000.0));
}

void TVideoCap::SetCapIndexSize(std::uint32_t Value)
{
    // 0 is stored as it is, and other values are brought into range: 500 becomes 1800 and 400000
    // becomes 324000.
    FCapIndexSize = Value == 0 ? 0 : std::clamp(Value, MinIndexSize, MaxIndexSize);
}
