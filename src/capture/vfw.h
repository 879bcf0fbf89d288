// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture-window binding: message numbers, record layouts, callback types and the two
// functions of the capture-window service, under the names the program was written with. The
// numbers and layouts are the service's, pinned to the published values where they are defined
// (CaptureProtocol.h).

#include "platform/avicap/window/CaptureProtocol.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

constexpr UINT WM_CAP_START = avicap::msg::Start;
#define VFW_CAPTURE_MESSAGE(name, binding, number) constexpr UINT binding = avicap::msg::name;
AVICAP_CAPTURE_MESSAGES(VFW_CAPTURE_MESSAGE)
#undef VFW_CAPTURE_MESSAGE

// Status numbers of the service's own: an old recording in the capture file is converted to the
// new format before the new frames follow it, and the end of it.
constexpr int IDS_CAP_CONVERTING = avicap::code::StatusConverting;
constexpr int IDS_CAP_CONVERTED = avicap::code::StatusConverted;
constexpr int IDS_CAP_FILE_CLOSED = avicap::code::StatusCaptureClosed;
// The error number of a file that could not be opened or written for want of room.
constexpr int IDS_CAP_NODISKSPACE = avicap::code::ErrorDiskFull;
// The service's own: the open file is lost (its folder or name gone, its disk failed); frames
// reach its name again only when single-frame capture is opened anew.
constexpr int IDS_CAP_FILE_LOST = avicap::code::ErrorFileLost;

// The records are the service's own layouts, under the names the program uses.
using CAPDRIVERCAPS = avicap::DriverCapsRecord;
using CAPSTATUS = avicap::StatusRecord;
using CAPTUREPARMS = avicap::CaptureParmsRecord;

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

using CAPSTATUSCALLBACK = avicap::StatusCallback;
using CAPERRORCALLBACK = avicap::ErrorCallback;
using CAPVIDEOCALLBACK = avicap::VideoCallback;
using CAPWAVECALLBACK = LRESULT (*)(HWND window, PWaveHdr header);

// The capture window, or 0.
HWND capCreateCaptureWindowA(const char* title, DWORD style, int x, int y, int width, int height,
                             HWND parent, int id);
// Name and version of driver 0 to 9 into the buffers; FALSE when there is none at index.
BOOL capGetDriverDescriptionA(WORD index, char* name, int nameSize, char* version, int versionSize);

// The service's network cameras, which the original binding did not have.
// A camera for this run only, from its URL: its driver index; -1 with the reason in error when
// it has none.
int capAddNetworkCameraA(const char* url, char* error, int errorSize);
// The URL of the network camera at index as it may be shown (no password); FALSE when the
// driver there is no network camera.
BOOL capGetNetworkCameraUrlA(WORD index, char* url, int urlSize);
// The service's dialog of network cameras over parent. TRUE when a camera was added or edited,
// its name then in name.
BOOL capNetworkCamerasDialogA(HWND parent, char* name, int nameSize);
