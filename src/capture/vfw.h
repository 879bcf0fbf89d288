#pragma once
// The capture-window binding: message numbers, record layouts, callback types and the two
// functions of the capture-window service. The records are laid out by the documented field
// order with 32-bit fields throughout (handles included), which gives their published sizes.

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

constexpr UINT WM_CAP_START = WM_USER;
constexpr UINT WM_CAP_SET_CALLBACK_ERRORA = WM_CAP_START + 2;
constexpr UINT WM_CAP_SET_CALLBACK_STATUSA = WM_CAP_START + 3;
constexpr UINT WM_CAP_SET_CALLBACK_FRAME = WM_CAP_START + 5;
constexpr UINT WM_CAP_SET_CALLBACK_VIDEOSTREAM = WM_CAP_START + 6;
constexpr UINT WM_CAP_SET_CALLBACK_WAVESTREAM = WM_CAP_START + 7;
constexpr UINT WM_CAP_GET_USER_DATA = WM_CAP_START + 8;
constexpr UINT WM_CAP_SET_USER_DATA = WM_CAP_START + 9;
constexpr UINT WM_CAP_DRIVER_CONNECT = WM_CAP_START + 10;
constexpr UINT WM_CAP_DRIVER_DISCONNECT = WM_CAP_START + 11;
constexpr UINT WM_CAP_DRIVER_GET_CAPS = WM_CAP_START + 14;
constexpr UINT WM_CAP_FILE_SET_CAPTURE_FILEA = WM_CAP_START + 20;
constexpr UINT WM_CAP_FILE_ALLOCATE = WM_CAP_START + 22;
constexpr UINT WM_CAP_DLG_VIDEOFORMAT = WM_CAP_START + 41;
constexpr UINT WM_CAP_DLG_VIDEOSOURCE = WM_CAP_START + 42;
constexpr UINT WM_CAP_DLG_VIDEOCOMPRESSION = WM_CAP_START + 46;
constexpr UINT WM_CAP_SET_PREVIEW = WM_CAP_START + 50;
constexpr UINT WM_CAP_SET_OVERLAY = WM_CAP_START + 51;
constexpr UINT WM_CAP_SET_PREVIEWRATE = WM_CAP_START + 52;
constexpr UINT WM_CAP_SET_SCALE = WM_CAP_START + 53;
constexpr UINT WM_CAP_GET_STATUS = WM_CAP_START + 54;
constexpr UINT WM_CAP_GRAB_FRAME = WM_CAP_START + 60;
constexpr UINT WM_CAP_SET_SEQUENCE_SETUP = WM_CAP_START + 64;
constexpr UINT WM_CAP_GET_SEQUENCE_SETUP = WM_CAP_START + 65;
constexpr UINT WM_CAP_STOP = WM_CAP_START + 68;
constexpr UINT WM_CAP_SINGLE_FRAME_OPEN = WM_CAP_START + 70;
constexpr UINT WM_CAP_SINGLE_FRAME_CLOSE = WM_CAP_START + 71;
constexpr UINT WM_CAP_SINGLE_FRAME = WM_CAP_START + 72;

static_assert(WM_CAP_SET_CALLBACK_ERRORA == 0x402 && WM_CAP_DRIVER_CONNECT == 0x40A &&
              WM_CAP_FILE_SET_CAPTURE_FILEA == 0x414 && WM_CAP_DLG_VIDEOCOMPRESSION == 0x42E &&
              WM_CAP_GET_STATUS == 0x436 && WM_CAP_GRAB_FRAME == 0x43C && WM_CAP_STOP == 0x444 &&
              WM_CAP_SINGLE_FRAME == 0x448);

struct CAPDRIVERCAPS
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
static_assert(sizeof(CAPDRIVERCAPS) == 44);
static_assert(offsetof(CAPDRIVERCAPS, fHasOverlay) == 4);
static_assert(offsetof(CAPDRIVERCAPS, fHasDlgVideoSource) == 8);
static_assert(offsetof(CAPDRIVERCAPS, fHasDlgVideoFormat) == 12);

struct POINT32
{
    LONG x;
    LONG y;
};

struct CAPSTATUS
{
    UINT uiImageWidth;
    UINT uiImageHeight;
    BOOL fLiveWindow;
    BOOL fOverlayWindow;
    BOOL fScale;
    POINT32 ptScroll;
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
static_assert(sizeof(CAPSTATUS) == 76);
static_assert(offsetof(CAPSTATUS, uiImageHeight) == 4);
static_assert(offsetof(CAPSTATUS, fLiveWindow) == 8);
static_assert(offsetof(CAPSTATUS, fOverlayWindow) == 12);

struct CAPTUREPARMS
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
static_assert(sizeof(CAPTUREPARMS) == 96);
static_assert(offsetof(CAPTUREPARMS, fYield) == 12);
static_assert(offsetof(CAPTUREPARMS, dwIndexSize) == 16);
static_assert(offsetof(CAPTUREPARMS, fCaptureAudio) == 32);
static_assert(offsetof(CAPTUREPARMS, vKeyAbort) == 40);
static_assert(offsetof(CAPTUREPARMS, fLimitEnabled) == 52);
static_assert(offsetof(CAPTUREPARMS, fMCIControl) == 60);

constexpr UINT VK_ESCAPE = 27;

struct VIDEOHDR
{
    BYTE* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured; // milliseconds since the stream began
    std::uintptr_t dwUser;
    DWORD dwFlags;
    std::uintptr_t dwReserved[4];
};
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
