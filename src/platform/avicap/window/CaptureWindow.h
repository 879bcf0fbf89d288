// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One capture window: its procedure answers every capture message, handing each to the part
// that does the work (the connection to a driver, the preview loop, the driver's dialogs, the
// capture file, the single-frame session, the program's callbacks). The windows are kept in a
// table by handle.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/preview/PreviewLoop.h"
#include "platform/avicap/preview/PreviewWidget.h"
#include "platform/avicap/window/CaptureCallbacks.h"
#include "platform/avicap/window/CaptureFile.h"
#include "platform/avicap/window/CaptureProtocol.h"
#include "platform/avicap/window/CaptureService.h"
#include "platform/avicap/window/DriverConnection.h"
#include "platform/avicap/window/SingleFrameSession.h"

#include <QPointer>
#include <QSize>

#include <memory>
#include <string>

namespace avicap {

class CaptureWindow : public std::enable_shared_from_this<CaptureWindow>
{
public:
    // Frames of one file when the capture parameters leave the index size at 0.
    static constexpr DWORD DefaultIndexSize = 34952;
    static constexpr DWORD DefaultMicroSecPerFrame = 66667;

    static HWND create(const std::string& title, DWORD style, int x, int y, int width, int height,
                       HWND parent, int id);
    static std::shared_ptr<CaptureWindow> find(HWND window);
    static void setObserver(MessageObserver observer);

    ~CaptureWindow();
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    void reportStatus(int id, const std::string& text);
    void reportError(int id, const std::string& text);

    HWND handle() const { return m_window; }
    PreviewWidget* previewWidget() const { return m_widget.data(); }

private:
    explicit CaptureWindow(PreviewWidget* widget);

    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT fail(int id, const std::string& text);
    bool requireDriver(const char* what);

    LRESULT connectDriver(WPARAM wParam, LPARAM lParam);
    void releaseDriver();
    void saveSettings();
    bool heldElsewhere(const std::shared_ptr<CaptureDriver>& driver) const;

    LRESULT getCaps(WPARAM size, LPARAM record);
    LRESULT getStatus(WPARAM size, LPARAM record);
    LRESULT setCaptureFile(LPARAM name);
    LRESULT allocateFile(LPARAM bytes);
    LRESULT formatDialog();
    LRESULT sourceDialog();
    LRESULT compressionDialog();
    bool stillConnected(const std::shared_ptr<CaptureDriver>& driver) const;
    LRESULT setPreview(bool on);
    LRESULT setPreviewRate(WPARAM ms);
    LRESULT grabFrame();

    LRESULT openSingleFrame();
    LRESULT captureSingleFrame();
    LRESULT closeSingleFrame();
    LRESULT stop();
    // Completes an open single-frame file; fails with the reason it could not be completed.
    Result completeRecording();

    void previewTimeout();
    void previewTick();
    void previewFailed(const std::string& error);
    // Paints a frame the preview took and hands it to the frame callback.
    void show(const std::shared_ptr<const Frame>& frame);
    void onDriverError(const std::string& error);
    // A driver that learns its size from its first picture (a network camera) or changes it:
    // the window the program sized to the old frame size takes the new one.
    void followFrameSize();
    void destroy();
    QWidget* dialogParent() const;

    HWND m_window = nullptr;
    QPointer<PreviewWidget> m_widget;
    QSize m_frameSize; // the driver's frame size when last looked at
    bool m_destroyed = false;

    CaptureCallbacks m_callbacks;
    LPARAM m_userData = 0;

    DriverConnection m_connection;

    PreviewLoop m_preview;
    bool m_scale = false;

    CaptureFile m_captureFile;
    CaptureParmsRecord m_parms{};
    std::unique_ptr<SingleFrameSession> m_recording; // while a single-frame file is open
};

} // namespace avicap
