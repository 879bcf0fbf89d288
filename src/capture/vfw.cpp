#include "capture/vfw.h"

#include "platform/avicap/CaptureProtocol.h"
#include "platform/avicap/CaptureService.h"
#include "platform/avicap/DriverList.h"

#include <algorithm>
#include <cstring>
#include <string>

// The binding and the service must agree on every number and layout.
namespace msg = avicap::msg;
static_assert(WM_CAP_SET_CALLBACK_ERRORA == msg::SetCallbackError);
static_assert(WM_CAP_SET_CALLBACK_STATUSA == msg::SetCallbackStatus);
static_assert(WM_CAP_SET_CALLBACK_FRAME == msg::SetCallbackFrame);
static_assert(WM_CAP_SET_CALLBACK_VIDEOSTREAM == msg::SetCallbackVideoStream);
static_assert(WM_CAP_SET_CALLBACK_WAVESTREAM == msg::SetCallbackWaveStream);
static_assert(WM_CAP_GET_USER_DATA == msg::GetUserData);
static_assert(WM_CAP_SET_USER_DATA == msg::SetUserData);
static_assert(WM_CAP_DRIVER_CONNECT == msg::DriverConnect);
static_assert(WM_CAP_DRIVER_DISCONNECT == msg::DriverDisconnect);
static_assert(WM_CAP_DRIVER_GET_CAPS == msg::DriverGetCaps);
static_assert(WM_CAP_FILE_SET_CAPTURE_FILEA == msg::FileSetCaptureFile);
static_assert(WM_CAP_FILE_ALLOCATE == msg::FileAllocate);
static_assert(WM_CAP_DLG_VIDEOFORMAT == msg::DlgVideoFormat);
static_assert(WM_CAP_DLG_VIDEOSOURCE == msg::DlgVideoSource);
static_assert(WM_CAP_DLG_VIDEOCOMPRESSION == msg::DlgVideoCompression);
static_assert(WM_CAP_SET_PREVIEW == msg::SetPreview);
static_assert(WM_CAP_SET_OVERLAY == msg::SetOverlay);
static_assert(WM_CAP_SET_PREVIEWRATE == msg::SetPreviewRate);
static_assert(WM_CAP_SET_SCALE == msg::SetScale);
static_assert(WM_CAP_GET_STATUS == msg::GetStatus);
static_assert(WM_CAP_GRAB_FRAME == msg::GrabFrame);
static_assert(WM_CAP_SET_SEQUENCE_SETUP == msg::SetSequenceSetup);
static_assert(WM_CAP_GET_SEQUENCE_SETUP == msg::GetSequenceSetup);
static_assert(WM_CAP_STOP == msg::Stop);
static_assert(WM_CAP_SINGLE_FRAME_OPEN == msg::SingleFrameOpen);
static_assert(WM_CAP_SINGLE_FRAME_CLOSE == msg::SingleFrameClose);
static_assert(WM_CAP_SINGLE_FRAME == msg::SingleFrame);

#define LAPSECAM_SAME_FIELD(binding, service, field)                                               \
    static_assert(offsetof(binding, field) == offsetof(service, field))

static_assert(sizeof(CAPDRIVERCAPS) == sizeof(avicap::DriverCapsRecord));
LAPSECAM_SAME_FIELD(CAPDRIVERCAPS, avicap::DriverCapsRecord, fHasOverlay);
LAPSECAM_SAME_FIELD(CAPDRIVERCAPS, avicap::DriverCapsRecord, fHasDlgVideoSource);
LAPSECAM_SAME_FIELD(CAPDRIVERCAPS, avicap::DriverCapsRecord, fHasDlgVideoFormat);
LAPSECAM_SAME_FIELD(CAPDRIVERCAPS, avicap::DriverCapsRecord, fCaptureInitialized);

static_assert(sizeof(CAPSTATUS) == sizeof(avicap::StatusRecord));
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, uiImageWidth);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, uiImageHeight);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, fLiveWindow);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, fOverlayWindow);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, fScale);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, fCapFileExists);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, dwCurrentVideoFrame);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, dwCurrentTimeElapsedMS);
LAPSECAM_SAME_FIELD(CAPSTATUS, avicap::StatusRecord, fCapturingNow);

static_assert(sizeof(CAPTUREPARMS) == sizeof(avicap::CaptureParmsRecord));
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, dwRequestMicroSecPerFrame);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, fYield);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, dwIndexSize);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, fCaptureAudio);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, vKeyAbort);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, fLimitEnabled);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, fMCIControl);
LAPSECAM_SAME_FIELD(CAPTUREPARMS, avicap::CaptureParmsRecord, AVStreamMaster);

static_assert(sizeof(VIDEOHDR) == sizeof(avicap::VideoHeaderRecord));
LAPSECAM_SAME_FIELD(VIDEOHDR, avicap::VideoHeaderRecord, dwBytesUsed);
LAPSECAM_SAME_FIELD(VIDEOHDR, avicap::VideoHeaderRecord, dwTimeCaptured);
LAPSECAM_SAME_FIELD(VIDEOHDR, avicap::VideoHeaderRecord, dwFlags);

#undef LAPSECAM_SAME_FIELD

namespace {

// Copies text into a buffer of size bytes, cut to fit and null-terminated; a cut never splits
// a UTF-8 character.
void copyText(const std::string& text, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

HWND capCreateCaptureWindowA(const char* title, DWORD style, int x, int y, int width, int height,
                             HWND parent, int id)
{
    return avicap::createCaptureWindow(title != nullptr ? title : "", style, x, y, width, height,
                                       parent, id);
}

BOOL capGetDriverDescriptionA(WORD index, char* name, int nameSize, char* version, int versionSize)
{
    if (index >= avicap::MaxDrivers)
        return FALSE;
    avicap::DriverList& drivers = avicap::DriverList::instance();
    // Every listing starts at 0: a camera plugged in since is found there.
    if (index == 0)
        drivers.rescan();
    const std::shared_ptr<avicap::CaptureDriver> driver = drivers.driver(index);
    if (!driver)
        return FALSE;
    const avicap::DriverDescription description = driver->describe();
    copyText(description.name, name, nameSize);
    copyText(description.version, version, versionSize);
    return TRUE;
}
