// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture window's wire: message numbers and the records they carry, as the service reads
// and fills them, at the values and layouts the platform published. The binding above gives them
// the program's names.

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace avicap {

// Every capture message, named once: X(service name, binding name, published number).
#define AVICAP_CAPTURE_MESSAGES(X)                                                                 \
    X(SetCallbackError, WM_CAP_SET_CALLBACK_ERRORA, 0x402)                                         \
    X(SetCallbackStatus, WM_CAP_SET_CALLBACK_STATUSA, 0x403)                                       \
    X(SetCallbackFrame, WM_CAP_SET_CALLBACK_FRAME, 0x405)                                          \
    X(SetCallbackVideoStream, WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0x406)                              \
    X(SetCallbackWaveStream, WM_CAP_SET_CALLBACK_WAVESTREAM, 0x407)                                \
    X(GetUserData, WM_CAP_GET_USER_DATA, 0x408)                                                    \
    X(SetUserData, WM_CAP_SET_USER_DATA, 0x409)                                                    \
    X(DriverConnect, WM_CAP_DRIVER_CONNECT, 0x40A)                                                 \
    X(DriverDisconnect, WM_CAP_DRIVER_DISCONNECT, 0x40B)                                           \
    X(DriverGetCaps, WM_CAP_DRIVER_GET_CAPS, 0x40E)                                                \
    X(FileSetCaptureFile, WM_CAP_FILE_SET_CAPTURE_FILEA, 0x414)                                    \
    X(FileAllocate, WM_CAP_FILE_ALLOCATE, 0x416)                                                   \
    X(DlgVideoFormat, WM_CAP_DLG_VIDEOFORMAT, 0x429)                                               \
    X(DlgVideoSource, WM_CAP_DLG_VIDEOSOURCE, 0x42A)                                               \
    X(DlgVideoCompression, WM_CAP_DLG_VIDEOCOMPRESSION, 0x42E)                                     \
    X(SetPreview, WM_CAP_SET_PREVIEW, 0x432)                                                       \
    X(SetOverlay, WM_CAP_SET_OVERLAY, 0x433)                                                       \
    X(SetPreviewRate, WM_CAP_SET_PREVIEWRATE, 0x434)                                               \
    X(SetScale, WM_CAP_SET_SCALE, 0x435)                                                           \
    X(GetStatus, WM_CAP_GET_STATUS, 0x436)                                                         \
    X(GrabFrame, WM_CAP_GRAB_FRAME, 0x43C)                                                         \
    X(SetSequenceSetup, WM_CAP_SET_SEQUENCE_SETUP, 0x440)                                          \
    X(GetSequenceSetup, WM_CAP_GET_SEQUENCE_SETUP, 0x441)                                          \
    X(Stop, WM_CAP_STOP, 0x444)                                                                    \
    X(SingleFrameOpen, WM_CAP_SINGLE_FRAME_OPEN, 0x446)                                            \
    X(SingleFrameClose, WM_CAP_SINGLE_FRAME_CLOSE, 0x447)                                          \
    X(SingleFrame, WM_CAP_SINGLE_FRAME, 0x448)

namespace msg {
constexpr UINT Start = WM_USER;
#define AVICAP_MESSAGE_NUMBER(name, binding, number) constexpr UINT name = number;
AVICAP_CAPTURE_MESSAGES(AVICAP_MESSAGE_NUMBER)
#undef AVICAP_MESSAGE_NUMBER

// A number given twice would answer two messages with one handler.
constexpr bool ascendingAboveStart()
{
    UINT previous = Start;
#define AVICAP_MESSAGE_ASCENDS(name, binding, number)                                              \
    if (name <= previous)                                                                          \
        return false;                                                                              \
    previous = name;
    AVICAP_CAPTURE_MESSAGES(AVICAP_MESSAGE_ASCENDS)
#undef AVICAP_MESSAGE_ASCENDS
    return true;
}
static_assert(Start == 0x400 && ascendingAboveStart());
} // namespace msg

// Every field is 32 bits wide, handles included, which gives the records their published sizes.
struct DriverCapsRecord
{
    UINT wDeviceIndex;
    BOOL fHasOverlay;
    BOOL fHasDlgVideoSource;
    BOOL fHasDlgVideoFormat;
    BOOL fHasDlgVideoDisplay;
    BOOL fCaptureInitialized;
    BOOL fDriverSuppliesPalettes;
    DWORD hVideoIn;
    DWORD hVideoOut;
    DWORD hVideoExtIn;
    DWORD hVideoExtOut;
};
static_assert(sizeof(DriverCapsRecord) == 44);
static_assert(offsetof(DriverCapsRecord, fHasOverlay) == 4);
static_assert(offsetof(DriverCapsRecord, fHasDlgVideoSource) == 8);
static_assert(offsetof(DriverCapsRecord, fHasDlgVideoFormat) == 12);

struct StatusRecord
{
    UINT uiImageWidth;
    UINT uiImageHeight;
    BOOL fLiveWindow;
    BOOL fOverlayWindow;
    BOOL fScale;
    LONG ptScrollX;
    LONG ptScrollY;
    BOOL fUsingDefaultPalette;
    BOOL fAudioHardware;
    BOOL fCapFileExists;
    DWORD dwCurrentVideoFrame;
    DWORD dwCurrentVideoFramesDropped;
    DWORD dwCurrentWaveSamples;
    DWORD dwCurrentTimeElapsedMS;
    DWORD hPalCurrent;
    BOOL fCapturingNow;
    DWORD dwReturn;
    UINT wNumVideoAllocated;
    UINT wNumAudioAllocated;
};
static_assert(sizeof(StatusRecord) == 76);
static_assert(offsetof(StatusRecord, uiImageWidth) == 0);
static_assert(offsetof(StatusRecord, uiImageHeight) == 4);
static_assert(offsetof(StatusRecord, fLiveWindow) == 8);
static_assert(offsetof(StatusRecord, fOverlayWindow) == 12);

struct CaptureParmsRecord
{
    DWORD dwRequestMicroSecPerFrame;
    BOOL fMakeUserHitOKToCapture;
    UINT wPercentDropForError;
    BOOL fYield;
    DWORD dwIndexSize;
    UINT wChunkGranularity;
    BOOL fUsingDOSMemory;
    UINT wNumVideoRequested;
    BOOL fCaptureAudio;
    UINT wNumAudioRequested;
    UINT vKeyAbort;
    BOOL fAbortLeftMouse;
    BOOL fAbortRightMouse;
    BOOL fLimitEnabled;
    UINT wTimeLimit;
    BOOL fMCIControl;
    BOOL fStepMCIDevice;
    DWORD dwMCIStartTime;
    DWORD dwMCIStopTime;
    BOOL fStepCaptureAt2x;
    UINT wStepCaptureAverageFrames;
    DWORD dwAudioBufferSize;
    BOOL fDisableWriteCache;
    UINT AVStreamMaster;
};
static_assert(sizeof(CaptureParmsRecord) == 96);
static_assert(offsetof(CaptureParmsRecord, dwRequestMicroSecPerFrame) == 0);
static_assert(offsetof(CaptureParmsRecord, fYield) == 12);
static_assert(offsetof(CaptureParmsRecord, dwIndexSize) == 16);
static_assert(offsetof(CaptureParmsRecord, fCaptureAudio) == 32);
static_assert(offsetof(CaptureParmsRecord, vKeyAbort) == 40);
static_assert(offsetof(CaptureParmsRecord, fLimitEnabled) == 52);
static_assert(offsetof(CaptureParmsRecord, fMCIControl) == 60);

// The frame header handed to the frame and video-stream callbacks.
struct VideoHeaderRecord
{
    BYTE* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured; // milliseconds since the driver was connected
    std::uintptr_t dwUser;
    DWORD dwFlags;
    std::uintptr_t dwReserved[4];
};
constexpr DWORD VHDR_DONE = 0x00000001;
constexpr DWORD VHDR_KEYFRAME = 0x00000008;

using StatusCallback = LRESULT (*)(HWND window, int id, const char* text);
using ErrorCallback = LRESULT (*)(HWND window, int id, const char* text);
using VideoCallback = LRESULT (*)(HWND window, VideoHeaderRecord* header);
using WaveCallback = LRESULT (*)(HWND window, void* header);

// Error and status numbers passed with the texts.
namespace code {
constexpr int StatusEnd = 0; // clears a status text
constexpr int StatusConnected = 1;
constexpr int StatusCaptureOpened = 2;
constexpr int StatusCaptureClosed = 3;
constexpr int StatusDeviceBack = 4;
constexpr int StatusConverting = 5; // an old recording is converted before new frames follow
constexpr int StatusConverted = 6;  // its conversion is over
constexpr int ErrorNoDriver = 401;
constexpr int ErrorDriverConnect = 402;
constexpr int ErrorFileName = 403;
constexpr int ErrorFileOpen = 404;
constexpr int ErrorFileWrite = 405;
constexpr int ErrorFileAllocate = 406;
constexpr int ErrorNoFrame = 407;
constexpr int ErrorIndexFull = 408;
constexpr int ErrorNotOpen = 409;
constexpr int ErrorDevice = 410;
constexpr int ErrorSettings = 411;
constexpr int ErrorFormat = 412;
constexpr int ErrorDiskFull = 413; // a file could not be written for want of room (or quota)
// The open file is lost: its folder or its name went, or its disk failed. Frames reach the path
// again once a single-frame capture is opened on it anew.
constexpr int ErrorFileLost = 414;
} // namespace code

} // namespace avicap
