// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture window's wire: message numbers and the records they carry, as the service reads
// and fills them. The binding above gives them the program's names and pins their values.

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace avicap {

namespace msg {
constexpr UINT Start = WM_USER;
constexpr UINT SetCallbackError = Start + 2;
constexpr UINT SetCallbackStatus = Start + 3;
constexpr UINT SetCallbackFrame = Start + 5;
constexpr UINT SetCallbackVideoStream = Start + 6;
constexpr UINT SetCallbackWaveStream = Start + 7;
constexpr UINT GetUserData = Start + 8;
constexpr UINT SetUserData = Start + 9;
constexpr UINT DriverConnect = Start + 10;
constexpr UINT DriverDisconnect = Start + 11;
constexpr UINT DriverGetCaps = Start + 14;
constexpr UINT FileSetCaptureFile = Start + 20;
constexpr UINT FileAllocate = Start + 22;
constexpr UINT DlgVideoFormat = Start + 41;
constexpr UINT DlgVideoSource = Start + 42;
constexpr UINT DlgVideoCompression = Start + 46;
constexpr UINT SetPreview = Start + 50;
constexpr UINT SetOverlay = Start + 51;
constexpr UINT SetPreviewRate = Start + 52;
constexpr UINT SetScale = Start + 53;
constexpr UINT GetStatus = Start + 54;
constexpr UINT GrabFrame = Start + 60;
constexpr UINT SetSequenceSetup = Start + 64;
constexpr UINT GetSequenceSetup = Start + 65;
constexpr UINT Stop = Start + 68;
constexpr UINT SingleFrameOpen = Start + 70;
constexpr UINT SingleFrameClose = Start + 71;
constexpr UINT SingleFrame = Start + 72;
} // namespace msg

// Every field is 32 bits wide, handles included, which gives the records their published sizes.
struct DriverCapsRecord
{
    // The driver number the window connected with, not a count.
    UINT wDeviceIndex;
    BOOL fHasOverlay;
    BOOL fHasDlgVideoSource;
    BOOL fHasDlgVideoFormat;
    BOOL fHasDlgVideoDisplay;
    BOOL fCaptureInitialized;
    BOOL fDriverSuppliesPalettes;
    // A DWORD, not a pointer-sized handle: on a 64-bit platform four real handles would lengthen
    // the record and break the size check below.
    DWORD hVideoIn;
    DWORD hVideoOut;
    DWORD hVideoExtIn;
    DWORD hVideoExtOut;
};
static_assert(sizeof(DriverCapsRecord) == 44);

struct StatusRecord
{
    UINT uiImageWidth;
    UINT uiImageHeight;
    BOOL fLiveWindow;
    BOOL fOverlayWindow;
    BOOL fScale;
    // The scroll position is a point, laid out here as its two 32-bit coordinates.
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

struct CaptureParmsRecord
{
    // A period of 0 is stored as given and refused only when a recording is opened.
    DWORD dwRequestMicroSecPerFrame;
    BOOL fMakeUserHitOKToCapture;
    UINT wPercentDropForError;
    BOOL fYield;
    // Becomes the most frames one file takes; 0 selects the window's default when a recording is
    // opened.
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
static_assert(offsetof(CaptureParmsRecord, dwIndexSize) == 16);

// The frame header handed to the frame and video-stream callbacks.
struct VideoHeaderRecord
{
    // A real pointer, so this record, unlike the ones above, changes size with the platform and
    // has no size check. It points to a copy of the frame, which the callback may write into.
    BYTE* lpData;
    DWORD dwBufferLength;
    // Equal to dwBufferLength for the frames the service hands over, as the buffer is cut to the
    // frame.
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured; // milliseconds since the driver was connected
    std::uintptr_t dwUser;
    DWORD dwFlags;
    std::uintptr_t dwReserved[4];
};
// Flag bits, to be combined: a delivered frame carries both, 0x9.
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
// Errors start at 401, clear of the status numbers, so an id tells the two kinds apart.
constexpr int ErrorNoDriver = 401;
constexpr int ErrorDriverConnect = 402;
constexpr int ErrorFileName = 403;
constexpr int ErrorFileOpen = 404;
constexpr int ErrorFileWrite = 405;
constexpr int ErrorFileAllocate = 406;
// Covers a frame the driver could not give as well as one that could not be shown.
constexpr int ErrorNoFrame = 407;
constexpr int ErrorIndexFull = 408;
constexpr int ErrorNotOpen = 409;
constexpr int ErrorDevice = 410;
// Stored driver settings that could not be applied or saved; the connection stands all the same.
constexpr int ErrorSettings = 411;
constexpr int ErrorFormat = 412;
constexpr int ErrorDiskFull = 413; // a file could not be written for want of room (or quota)
} // namespace code

} // namespace avicap
