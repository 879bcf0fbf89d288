// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture-window binding: message numbers, record layouts, callback types and the two
// functions of the capture-window service, under the names the program was written with. The
// numbers and layouts are the service's (laid out by the documented field order with 32-bit
// fields throughout, handles included); the checks below pin them to the published values.

#include "platform/avicap/CaptureProtocol.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

constexpr UINT WM_CAP_START = avicap::msg::Start;
constexpr UINT WM_CAP_SET_CALLBACK_ERRORA = avicap::msg::SetCallbackError;
constexpr UINT WM_CAP_SET_CALLBACK_STATUSA = avicap::msg::SetCallbackStatus;
constexpr UINT WM_CAP_SET_CALLBACK_FRAME = avicap::msg::SetCallbackFrame;
constexpr UINT WM_CAP_SET_CALLBACK_VIDEOSTREAM = avicap::msg::SetCallbackVideoStream;
constexpr UINT WM_CAP_SET_CALLBACK_WAVESTREAM = avicap::msg::SetCallbackWaveStream;
constexpr UINT WM_CAP_GET_USER_DATA = avicap::msg::GetUserData;
constexpr UINT WM_CAP_SET_USER_DATA = avicap::msg::SetUserData;
constexpr UINT WM_CAP_DRIVER_CONNECT = avicap::msg::DriverConnect;
constexpr UINT WM_CAP_DRIVER_DISCONNECT = avicap::msg::DriverDisconnect;
constexpr UINT WM_CAP_DRIVER_GET_CAPS = avicap::msg::DriverGetCaps;
constexpr UINT WM_CAP_FILE_SET_CAPTURE_FILEA = avicap::msg::FileSetCaptureFile;
constexpr UINT WM_CAP_FILE_ALLOCATE = avicap::msg::FileAllocate;
constexpr UINT WM_CAP_DLG_VIDEOFORMAT = avicap::msg::DlgVideoFormat;
constexpr UINT WM_CAP_DLG_VIDEOSOURCE = avicap::msg::DlgVideoSource;
constexpr UINT WM_CAP_DLG_VIDEOCOMPRESSION = avicap::msg::DlgVideoCompression;
constexpr UINT WM_CAP_SET_PREVIEW = avicap::msg::SetPreview;
constexpr UINT WM_CAP_SET_OVERLAY = avicap::msg::SetOverlay;
constexpr UINT WM_CAP_SET_PREVIEWRATE = avicap::msg::SetPreviewRate;
constexpr UINT WM_CAP_SET_SCALE = avicap::msg::SetScale;
constexpr UINT WM_CAP_GET_STATUS = avicap::msg::GetStatus;
constexpr UINT WM_CAP_GRAB_FRAME = avicap::msg::GrabFrame;
constexpr UINT WM_CAP_SET_SEQUENCE_SETUP = avicap::msg::SetSequenceSetup;
constexpr UINT WM_CAP_GET_SEQUENCE_SETUP = avicap::msg::GetSequenceSetup;
constexpr UINT WM_CAP_STOP = avicap::msg::Stop;
constexpr UINT WM_CAP_SINGLE_FRAME_OPEN = avicap::msg::SingleFrameOpen;
constexpr UINT WM_CAP_SINGLE_FRAME_CLOSE = avicap::msg::SingleFrameClose;
constexpr UINT WM_CAP_SINGLE_FRAME = avicap::msg::SingleFrame;

// The values the program was written against.
static_assert(WM_CAP_SET_CALLBACK_ERRORA == 0x402);
static_assert(WM_CAP_SET_CALLBACK_STATUSA == 0x403);
static_assert(WM_CAP_SET_CALLBACK_FRAME == 0x405);
static_assert(WM_CAP_SET_CALLBACK_VIDEOSTREAM == 0x406);
static_assert(WM_CAP_SET_CALLBACK_WAVESTREAM == 0x407);
static_assert(WM_CAP_GET_USER_DATA == 0x408);
static_assert(WM_CAP_SET_USER_DATA == 0x409);
static_assert(WM_CAP_DRIVER_CONNECT == 0x40A);
static_assert(WM_CAP_DRIVER_DISCONNECT == 0x40B);
static_assert(WM_CAP_DRIVER_GET_CAPS == 0x40E);
static_assert(WM_CAP_FILE_SET_CAPTURE_FILEA == 0x414);
static_assert(WM_CAP_FILE_ALLOCATE == 0x416);
static_assert(WM_CAP_DLG_VIDEOFORMAT == 0x429);
static_assert(WM_CAP_DLG_VIDEOSOURCE == 0x42A);
static_assert(WM_CAP_DLG_VIDEOCOMPRESSION == 0x42E);
static_assert(WM_CAP_SET_PREVIEW == 0x432);
static_assert(WM_CAP_SET_OVERLAY == 0x433);
static_assert(WM_CAP_SET_PREVIEWRATE == 0x434);
static_assert(WM_CAP_SET_SCALE == 0x435);
static_assert(WM_CAP_GET_STATUS == 0x436);
static_assert(WM_CAP_GRAB_FRAME == 0x43C);
static_assert(WM_CAP_SET_SEQUENCE_SETUP == 0x440);
static_assert(WM_CAP_GET_SEQUENCE_SETUP == 0x441);
static_assert(WM_CAP_STOP == 0x444);
static_assert(WM_CAP_SINGLE_FRAME_OPEN == 0x446);
static_assert(WM_CAP_SINGLE_FRAME_CLOSE == 0x447);
static_assert(WM_CAP_SINGLE_FRAME == 0x448);

// Status numbers of the service's own: an old recording in the capture file is converted to the
// new format before the new frames follow it, and the end of it.
constexpr int IDS_CAP_CONVERTING = avicap::code::StatusConverting;
constexpr int IDS_CAP_CONVERTED = avicap::code::StatusConverted;
constexpr int IDS_CAP_FILE_CLOSED = avicap::code::StatusCaptureClosed;
// The error number of a file that could not be opened or written for want of room.
constexpr int IDS_CAP_NODISKSPACE = avicap::code::ErrorDiskFull;

// The records are the service's own layouts, under the names the program uses.
using CAPDRIVERCAPS = avicap::DriverCapsRecord;
static_assert(sizeof(CAPDRIVERCAPS) == 44);
static_assert(offsetof(CAPDRIVERCAPS, fHasOverlay) == 4);
static_assert(offsetof(CAPDRIVERCAPS, fHasDlgVideoSource) == 8);
static_assert(offsetof(CAPDRIVERCAPS, fHasDlgVideoFormat) == 12);

using CAPSTATUS = avicap::StatusRecord;
static_assert(sizeof(CAPSTATUS) == 76);
static_assert(offsetof(CAPSTATUS, uiImageWidth) == 0);
static_assert(offsetof(CAPSTATUS, uiImageHeight) == 4);
static_assert(offsetof(CAPSTATUS, fLiveWindow) == 8);
static_assert(offsetof(CAPSTATUS, fOverlayWindow) == 12);

using CAPTUREPARMS = avicap::CaptureParmsRecord;
static_assert(sizeof(CAPTUREPARMS) == 96);
static_assert(offsetof(CAPTUREPARMS, dwRequestMicroSecPerFrame) == 0);
static_assert(offsetof(CAPTUREPARMS, fYield) == 12);
static_assert(offsetof(CAPTUREPARMS, dwIndexSize) == 16);
static_assert(offsetof(CAPTUREPARMS, fCaptureAudio) == 32);
static_assert(offsetof(CAPTUREPARMS, vKeyAbort) == 40);
static_assert(offsetof(CAPTUREPARMS, fLimitEnabled) == 52);
static_assert(offsetof(CAPTUREPARMS, fMCIControl) == 60);

constexpr UINT VK_ESCAPE = 27;

using VIDEOHDR = avicap::VideoHeaderRecord;
using PVIDEOHDR = VIDEOHDR*;

struct WAVEHDR
{
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    std::uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};
using PWaveHdr = WAVEHDR*;

using CAPSTATUSCALLBACK = LRESULT (*)(HWND window, int nID, const char* text);
using CAPERRORCALLBACK = LRESULT (*)(HWND window, int nID, const char* text);
using CAPVIDEOCALLBACK = LRESULT (*)(HWND window, PVIDEOHDR header);
using CAPWAVECALLBACK = LRESULT (*)(HWND window, PWaveHdr header);

// The capture window, or 0.
HWND capCreateCaptureWindowA(const char* title, DWORD style, int x, int y, int width, int height,
                             HWND parent, int id);
// Name and version of driver 0 to 9 into the buffers; FALSE when there is none at index.
BOOL capGetDriverDescriptionA(WORD index, char* name, int nameSize, char* version, int versionSize);
