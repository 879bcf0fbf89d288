// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/CaptureWindow.h"

#include "platform/avicap/base/Result.h"
#include "platform/avicap/dialogs/DriverDialogs.h"
#include "platform/avicap/preview/PreviewWidget.h"
#include "platform/avicap/window/RecordingSource.h"
#include "platform/avicap/window/SingleFrameSession.h"
#include "platform/win/Window.h"
#include "platform/win/services/EventLog.h"
#include "platform/win/services/IoWorker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace avicap {

using win::IoWorker;

namespace {

using Table = std::unordered_map<HWND, std::shared_ptr<CaptureWindow>>;

// Told by number, so that a full disk is known whatever the text says.
bool outOfSpace(const Result& failed)
{
    // A used-up quota counts as a full disk. Opening and writing a single-frame capture both
    // choose ErrorDiskFull by this.
    return failed.errorNumber() == ENOSPC || failed.errorNumber() == EDQUOT;
}

Table& table()
{
    // The windows' files may still have work on the worker: it is made first, so it goes last.
    (void)IoWorker::instance();
    static Table windows;
    return windows;
}

MessageObserver& observer()
{
    // Empty until setObserver fills it, so windowProc tests it before each call.
    static MessageObserver slot;
    return slot;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Copies at most size bytes of record to where lParam points, as the caller's buffer allows.
template <typename Record> void copyOut(const Record& record, WPARAM size, LPARAM target)
{
    // A size below the record's cuts it: 8 bytes of a StatusRecord are just the image width and
    // height. A larger size leaves the rest of the caller's buffer untouched. The target must not
    // be null; the handlers check that first.
    std::memcpy(reinterpret_cast<void*>(target), &record,
                std::min<std::size_t>(size, sizeof record));
}

CaptureParmsRecord defaultParms()
{
    // Fields not set below stay zero, so audio capture and the time limit are off.
    CaptureParmsRecord parms{};
    parms.dwRequestMicroSecPerFrame = CaptureWindow::DefaultMicroSecPerFrame;
    parms.wPercentDropForError = 10;
    parms.dwIndexSize = CaptureWindow::DefaultIndexSize;
    parms.wNumVideoRequested = 4;
    parms.vKeyAbort = 27; // Escape
    parms.fAbortLeftMouse = TRUE;
    parms.fAbortRightMouse = TRUE;
    parms.wStepCaptureAverageFrames = 3;
    return parms;
}

} // namespace

// ---- the table and the procedure

CaptureWindow::CaptureWindow(PreviewWidget* widget)
    : m_widget(widget),
      m_preview([this] { previewTimeout(); },
                [this](const std::shared_ptr<const Frame>& frame) { show(frame); },
                [this](const std::string& error) { previewFailed(error); }),
      m_parms(defaultParms())
{
}

CaptureWindow::~CaptureWindow() = default;

// Builds the widget, the CaptureWindow around it and the window handle, then enters the object in
// the table. The table's shared pointer is what keeps the object alive until destroy() erases it.
HWND CaptureWindow::create(const std::string& title, DWORD style, int x, int y, int width,
                           int height, HWND parent, int id)
{
    QWidget* parentWidget = nullptr;
    if (parent != nullptr) {
        parentWidget = win::widgetOf(parent);
        if (parentWidget == nullptr)
            return nullptr; // not a window, or one with nothing to show it in
    }
    // Owned by the window, which deletes it when it is destroyed; a parent deleted first takes
    // it (and so the window) along.
    auto* widget = new PreviewWidget(parentWidget);
    widget->setWindowTitle(QString::fromStdString(title));
    // Negative sizes become 0.
    widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));

    auto window = std::shared_ptr<CaptureWindow>(new CaptureWindow(widget));
    window->m_window = win::createWindow(&CaptureWindow::windowProc, parent, widget, id, true);
    // The widget's hooks hold weak pointers, so they don't prolong the object's life. The
    // m_destroyed test covers the time when destroy() has run but a caller up the stack still
    // holds a reference.
    widget->setConversionFailed(
        [weak = std::weak_ptr<CaptureWindow>(window)](const std::string& error) {
            if (const auto self = weak.lock(); self && !self->m_destroyed)
                self->m_preview.failed(error);
        });
    // Shown again (restored, uncovered, shown at last): the preview need not wait for its next
    // look to come back.
    widget->setPainting([weak = std::weak_ptr<CaptureWindow>(window)] {
        if (const auto self = weak.lock(); self && !self->m_destroyed)
            self->m_preview.wake();
    });
    // Until this entry exists, windowProc finds no object for the handle and passes its messages
    // to DefWindowProcA.
    table().emplace(window->m_window, window);
    if (style & WS_VISIBLE)
        widget->show();
    return window->m_window;
}

std::shared_ptr<CaptureWindow> CaptureWindow::find(HWND window)
{
    const auto it = table().find(window);
    return it == table().end() ? nullptr : it->second;
}

void CaptureWindow::setObserver(MessageObserver messageObserver)
{
    observer() = std::move(messageObserver);
}

LRESULT CaptureWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // This reference must last for the whole call: WM_DESTROY erases the table's own, and the
    // handlers run program callbacks that may destroy the window.
    const std::shared_ptr<CaptureWindow> self = find(window);
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);
    const LRESULT result = self->dispatch(message, wParam, lParam);
    // Told after the handler, so the result is known; messages that no handler takes are told too,
    // with result 0.
    if (observer())
        observer()(window, message, wParam, lParam, result);
    return result;
}

LRESULT CaptureWindow::dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    // destroy() sets this flag before its last error report, so messages sent from that callback
    // end here with 0.
    if (m_destroyed)
        return 0;
    if (message == msg::DriverConnect)
        return connectDriver(wParam, lParam);
    if (message == WM_DESTROY) {
        destroy();
        return 0;
    }
    return handle(message, wParam, lParam);
}

// Requests answer TRUE or FALSE, with the reason of many failures going to the error callback.
// Messages not listed get 0 and do not reach DefWindowProcA.
LRESULT CaptureWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case msg::SetCallbackError:
    case msg::SetCallbackStatus:
    case msg::SetCallbackVideoStream:
    case msg::SetCallbackWaveStream:
        return m_callbacks.set(message, lParam) ? TRUE : FALSE;
    case msg::SetCallbackFrame: {
        const bool set = m_callbacks.set(message, lParam);
        if (m_callbacks.wantsFrames())
            m_preview.wake(); // somebody takes the frames now
        return set ? TRUE : FALSE;
    }
    case msg::GetUserData:
        return m_userData;
    case msg::SetUserData:
        m_userData = lParam;
        return TRUE;
    case msg::DriverDisconnect: {
        if (!m_connection.driver())
            return FALSE;
        // Completed while the driver is still connected, because completing also resets the
        // driver's frame interval. The failure is reported after the release, so FALSE here can
        // still mean that the driver is gone.
        const Result completed = completeRecording();
        releaseDriver();
        if (!completed)
            return fail(code::ErrorFileWrite, completed.error());
        return TRUE;
    }
    case msg::DriverGetCaps:
        return getCaps(wParam, lParam);
    case msg::GetStatus:
        return getStatus(wParam, lParam);
    case msg::FileSetCaptureFile:
        return setCaptureFile(lParam);
    case msg::FileAllocate:
        return allocateFile(lParam);
    case msg::DlgVideoFormat:
        return formatDialog();
    case msg::DlgVideoSource:
        return sourceDialog();
    case msg::DlgVideoCompression:
        return compressionDialog();
    case msg::SetPreview:
        return setPreview(wParam != 0);
    case msg::SetOverlay:
        // No driver here has an overlay: nothing changes.
        return FALSE;
    case msg::SetPreviewRate:
        return setPreviewRate(wParam);
    case msg::SetScale:
        // Kept apart from the widget because getStatus reports it.
        m_scale = wParam != 0;
        if (m_widget)
            m_widget->setScale(m_scale);
        return TRUE;
    case msg::GrabFrame:
        return grabFrame();
    case msg::SetSequenceSetup:
        if (lParam == 0)
            return FALSE;
        // Only the first wParam bytes are replaced: with 4, the frame period changes and
        // everything after it keeps its value. Nothing is checked here; openSingleFrame refuses a
        // period of 0 and reads the values anew at each open, so a running recording keeps its
        // own.
        std::memcpy(&m_parms, reinterpret_cast<const void*>(lParam),
                    std::min<std::size_t>(wParam, sizeof m_parms));
        return TRUE;
    case msg::GetSequenceSetup:
        if (lParam == 0)
            return FALSE;
        copyOut(m_parms, wParam, lParam);
        return TRUE;
    case msg::Stop:
        return stop();
    case msg::SingleFrameOpen:
        return openSingleFrame();
    case msg::SingleFrame:
        return captureSingleFrame();
    case msg::SingleFrameClose:
        return closeSingleFrame();
    default:
        return 0;
    }
}

// ---- callbacks

void CaptureWindow::reportStatus(int id, const std::string& text)
{
    m_callbacks.status(m_window, id, text);
}

void CaptureWindow::reportError(int id, const std::string& text)
{
    m_callbacks.error(m_window, id, text);
}

// Returns FALSE so that a handler can report and leave in one statement.
LRESULT CaptureWindow::fail(int id, const std::string& text)
{
    reportError(id, text);
    return FALSE;
}

// The text reads "cannot " followed by what, so what must be a verb phrase such as "grab a frame".
bool CaptureWindow::requireDriver(const char* what)
{
    if (m_connection.driver())
        return true;
    reportError(code::ErrorNoDriver, std::string("No capture driver is connected: cannot ") + what);
    return false;
}

// ---- connecting

bool CaptureWindow::heldElsewhere(const std::shared_ptr<CaptureDriver>& driver) const
{
    // Compares the driver objects themselves. releaseDriver clears a driver's listeners without
    // asking who set them, so two windows on one driver would cut each other off.
    for (const auto& [handle, window] : table())
        if (window.get() != this && window->m_connection.driver() == driver)
            return true;
    return false;
}

// Gives up the current driver before trying the new one, even when the index is the same. A failed
// connect therefore does not bring the old driver back.
LRESULT CaptureWindow::connectDriver(WPARAM wParam, LPARAM)
{
    // Only the low 16 bits count: 0x10002 means driver 2, and -1 arrives as 65535, not as a
    // negative index.
    const int index = LOWORD(wParam);
    if (m_connection.driver()) {
        const Result completed = completeRecording();
        releaseDriver();
        // A recording that could not be completed is reported but does not stop the new
        // connection.
        if (!completed)
            reportError(code::ErrorFileWrite, completed.error());
    }
    if (const Result connected = m_connection.connect(
            index,
            [this](const std::shared_ptr<CaptureDriver>& driver) { return heldElsewhere(driver); });
        !connected)
        return fail(code::ErrorDriverConnect, connected.error());
    const std::shared_ptr<CaptureDriver>& driver = m_connection.driver();
    // Reset before the listeners are set, so that the new driver's first frame meets a preview
    // without the old state.
    m_preview.reset();
    // The window holds the driver and the driver holds these listeners; a shared pointer in them
    // would close a circle and keep both alive.
    const std::weak_ptr<CaptureWindow> weak = weak_from_this();
    driver->setFrameListener([weak] {
        if (const auto self = weak.lock())
            self->m_preview.frameArrived();
    });
    driver->setErrorListener([weak](const std::string& text) {
        // Guarded as in previewTimeout, since this path too ends in the program's callbacks.
        if (const auto self = weak.lock())
            win::dispatchGuarded([&] { self->onDriverError(text); });
    });
    // A stored setting that cannot be applied is reported, yet the connection stands.
    for (const std::string& problem : m_connection.applyStoredSettings())
        reportError(code::ErrorSettings, problem);
    reportStatus(code::StatusConnected, "Connected to " + quoted(driver->describe().name));
    return TRUE;
}

// Does not touch the recording: callers run completeRecording first. With no driver it returns at
// once, before stopping the preview.
void CaptureWindow::releaseDriver()
{
    // A reference into m_connection, so release() has to be the last step.
    const std::shared_ptr<CaptureDriver>& driver = m_connection.driver();
    if (!driver)
        return;
    m_preview.stop();
    driver->setFrameListener(nullptr);
    driver->setErrorListener(nullptr);
    m_connection.release();
}

// A failed save is only reported; the settings held in m_connection stay changed.
void CaptureWindow::saveSettings()
{
    if (const Result saved = m_connection.saveSettings(); !saved)
        reportError(code::ErrorSettings, saved.error());
}

// ---- records

LRESULT CaptureWindow::getCaps(WPARAM size, LPARAM record)
{
    if (!m_connection.driver() || record == 0)
        return FALSE;
    const DriverCaps caps = m_connection.driver()->capabilities();
    // Zeroed first, so what the service does not offer (display dialog, palettes, video handles)
    // reads as 0.
    DriverCapsRecord out{};
    out.wDeviceIndex = static_cast<UINT>(m_connection.index());
    out.fHasOverlay = FALSE; // the service draws no overlay
    out.fHasDlgVideoSource = caps.hasSourceDialog ? TRUE : FALSE;
    out.fHasDlgVideoFormat = caps.hasFormatDialog ? TRUE : FALSE;
    out.fCaptureInitialized = TRUE;
    copyOut(out, size, record);
    return TRUE;
}

LRESULT CaptureWindow::getStatus(WPARAM size, LPARAM record)
{
    if (!m_connection.driver() || record == 0)
        return FALSE;
    const VideoFormat format = m_connection.driver()->format();
    StatusRecord out{};
    // A negative size would turn into a huge unsigned number, -1 into 4294967295, so it is shown
    // as 0.
    out.uiImageWidth = static_cast<UINT>(std::max(format.width, 0));
    out.uiImageHeight = static_cast<UINT>(std::max(format.height, 0));
    out.fLiveWindow = m_preview.on() ? TRUE : FALSE;
    out.fOverlayWindow = FALSE;
    out.fScale = m_scale ? TRUE : FALSE;
    out.fCapFileExists = m_captureFile.exists() ? TRUE : FALSE;
    // Without an open recording the fields it would fill stay 0.
    if (m_recording)
        m_recording->fillStatus(out);
    out.wNumVideoAllocated = 1;
    copyOut(out, size, record);
    return TRUE;
}

// ---- the capture file

LRESULT CaptureWindow::setCaptureFile(LPARAM name)
{
    if (name == 0)
        return FALSE;
    // The bytes are copied, so the caller's buffer need only last for this call. A name too long
    // gives FALSE without a report; allocating or opening reports it later.
    return m_captureFile.setName(reinterpret_cast<const char*>(name)) ? TRUE : FALSE;
}

LRESULT CaptureWindow::allocateFile(LPARAM bytes)
{
    // Asked first to answer with the file name's error number. A refused name leaves the path
    // empty, which allocate() would report as an allocation failure.
    if (m_captureFile.refused())
        return fail(code::ErrorFileName, "Cannot allocate the capture file: its name is too long");
    if (const Result reserved = m_captureFile.allocate(bytes); !reserved)
        return fail(code::ErrorFileAllocate, reserved.error());
    return TRUE;
}

// ---- dialogs

QWidget* CaptureWindow::dialogParent() const
{
    return m_widget ? m_widget->window() : nullptr;
}

LRESULT CaptureWindow::formatDialog()
{
    if (!requireDriver("show the format dialog"))
        return FALSE;
    // A copy, not a reference into m_connection: the connection may change while the dialog runs,
    // and stillConnected needs the driver it began with.
    const std::shared_ptr<CaptureDriver> driver = m_connection.driver();
    const std::optional<VideoFormat> chosen = DriverDialogs::chooseFormat(driver, dialogParent());
    if (!chosen || !stillConnected(driver))
        return FALSE;
    // An unchanged format is not set on the driver again, but it is still saved below as the
    // user's choice.
    if (!(*chosen == driver->format()))
        if (const Result set = driver->setFormat(*chosen); !set)
            return fail(code::ErrorFormat, "Cannot set the format of " +
                                               quoted(driver->describe().name) + ": " +
                                               set.error());
    m_connection.settings().format = *chosen;
    saveSettings();
    m_preview.forgetShown();
    return TRUE;
}

LRESULT CaptureWindow::sourceDialog()
{
    if (!requireDriver("show the source dialog"))
        return FALSE;
    const std::shared_ptr<CaptureDriver> driver = m_connection.driver();
    // This refers into m_connection and is written only after stillConnected confirms that the
    // same driver is there.
    DriverSettings& settings = m_connection.settings();
    const auto chosen = DriverDialogs::chooseSource(driver, settings.stamp, dialogParent());
    if (!chosen || !stillConnected(driver))
        return FALSE;
    settings.stamp = chosen->stamp;
    // Merged by id: controls the dialog did not return keep their stored values, and so does the
    // input when none was chosen.
    for (const auto& [id, value] : chosen->controls)
        settings.controls[id] = value;
    if (chosen->input)
        settings.input = chosen->input;
    saveSettings();
    return TRUE;
}

LRESULT CaptureWindow::compressionDialog()
{
    if (!requireDriver("show the compression dialog"))
        return FALSE;
    const std::shared_ptr<CaptureDriver> driver = m_connection.driver();
    DriverSettings& settings = m_connection.settings();
    const auto chosen = DriverDialogs::chooseCompression(settings, dialogParent());
    if (!chosen || !stillConnected(driver))
        return FALSE;
    // openSingleFrame reads both values, so a recording already open goes on with its own encoder
    // and rate.
    settings.compression = chosen->encoder;
    settings.playbackRate = chosen->playbackRate;
    saveSettings();
    return TRUE;
}

bool CaptureWindow::stillConnected(const std::shared_ptr<CaptureDriver>& driver) const
{
    // A dialog runs the event loop: the window may have been destroyed or connected elsewhere.
    return !m_destroyed && m_connection.driver() == driver;
}

// ---- preview

LRESULT CaptureWindow::setPreview(bool on)
{
    if (!m_connection.driver())
        return FALSE;
    if (on) {
        m_preview.start();
        // The first look is taken at once instead of after a full period.
        previewTick();
    } else {
        m_preview.stop();
    }
    return TRUE;
}

LRESULT CaptureWindow::setPreviewRate(WPARAM ms)
{
    // Only the low 16 bits are used: 70000 ms becomes 4464 ms.
    return m_preview.setPeriod(LOWORD(ms)) ? TRUE : FALSE;
}

void CaptureWindow::previewTimeout()
{
    // Keeps the window alive while the callbacks run; they may destroy it.
    const auto self = shared_from_this();
    win::dispatchGuarded([this] { previewTick(); });
}

void CaptureWindow::previewTick()
{
    if (!m_connection.driver() || m_destroyed)
        return;
    // The second argument says whether anybody would see a frame: a frame callback, or the widget
    // while it is showing.
    m_preview.tick(*m_connection.driver(),
                   m_callbacks.wantsFrames() || (m_widget && m_widget->showing()));
}

void CaptureWindow::previewFailed(const std::string& error)
{
    reportError(code::ErrorNoFrame, "Cannot show the frame: " + error);
}

void CaptureWindow::show(const std::shared_ptr<const Frame>& frame)
{
    if (m_widget)
        m_widget->setFrame(frame);
    // Called last, since the program may destroy the window from its callback. The connection time
    // is passed along because the header counts its milliseconds from there.
    m_callbacks.frame(m_window, *frame, m_connection.connectedAt());
}

// Fetches and shows one frame whether or not the preview is on.
LRESULT CaptureWindow::grabFrame()
{
    if (!requireDriver("grab a frame"))
        return FALSE;
    const auto newest = m_connection.driver()->newestFrame();
    if (!newest)
        return fail(code::ErrorNoFrame, "Cannot grab a frame from " +
                                            quoted(m_connection.driver()->describe().name) + ": " +
                                            newest.error());
    if (const Result shown = m_preview.show(*newest); !shown)
        return fail(code::ErrorNoFrame, "Cannot show the frame: " + shown.error());
    return TRUE;
}

// An empty text means that the device works again; any other text is the reason it was lost.
void CaptureWindow::onDriverError(const std::string& error)
{
    if (!m_connection.driver())
        return;
    // The name is taken before reporting, because the callback may disconnect the driver.
    const std::string name = quoted(m_connection.driver()->describe().name);
    if (error.empty()) {
        qCInfo(lcCamera, "Camera %s is back", name.c_str());
        reportStatus(code::StatusDeviceBack, name + " is back");
    } else {
        qCWarning(lcCamera, "Camera %s lost: %s", name.c_str(), error.c_str());
        reportError(code::ErrorDevice, name + ": " + error);
    }
}

// ---- single-frame recording

LRESULT CaptureWindow::openSingleFrame()
{
    // The checks of driver, file name and period come before the running recording is completed,
    // so a refusal by them leaves it open. Failures further down come after that and leave no
    // recording open.
    if (!requireDriver("open a single-frame capture"))
        return FALSE;
    if (const Result usable = m_captureFile.usable(); !usable)
        return fail(code::ErrorFileName, usable.error());
    const std::string& path = m_captureFile.path();
    if (m_parms.dwRequestMicroSecPerFrame == 0)
        return fail(code::ErrorFileOpen,
                    "Cannot open " + path + ": the frame period is 0 microseconds");
    // Two captures never run at once in a window. A failure to complete the old one is reported,
    // and the new one is still tried.
    if (const Result completed = completeRecording(); !completed)
        reportError(code::ErrorFileWrite, completed.error());
    // Must follow completeRecording, which sets the interval to 0. The cast cuts to whole
    // milliseconds: 66667 microseconds ask the driver for 66 ms, while the writer below gets the
    // exact period. Anything under 1000 microseconds becomes 0.
    m_connection.driver()->setFrameInterval(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(m_parms.dwRequestMicroSecPerFrame)));

    const VideoFormat format = m_connection.driver()->format();
    if (format.width <= 0 || format.height <= 0)
        return fail(code::ErrorFileOpen, "Cannot open " + path + ": " +
                                             quoted(m_connection.driver()->describe().name) +
                                             " reports no frame size");
    AviWriterSettings settings;
    settings.microSecPerFrame = m_parms.dwRequestMicroSecPerFrame;
    // An index size of 0 stands for the default, not for a file without frames.
    settings.maxFrames = m_parms.dwIndexSize != 0 ? m_parms.dwIndexSize : DefaultIndexSize;
    settings.encoder = m_connection.settings().compression;
    // A negative rate would become a huge unsigned one, so it counts as 0.
    settings.playbackRate =
        static_cast<std::uint32_t>(std::max(m_connection.settings().playbackRate, 0));
    settings.width = format.width;
    settings.height = format.height;
    settings.stamp = m_connection.settings().stamp;
    // The session's reports may come after this window is gone: a sync of a completed file.
    auto told = [self = weak_from_this()](void (CaptureWindow::*report)(int, const std::string&)) {
        // Binds one of the two report methods to a weak pointer; once the window is gone, the
        // report is dropped.
        return [self, report](int id, const std::string& text) {
            if (const auto window = self.lock())
                (window.get()->*report)(id, text);
        };
    };
    auto session = SingleFrameSession::open(path, settings, told(&CaptureWindow::reportStatus),
                                            told(&CaptureWindow::reportError));
    if (!session)
        return fail(outOfSpace(session.result()) ? code::ErrorDiskFull : code::ErrorFileOpen,
                    session.error());
    // Set only after a successful open, so after a failed one SingleFrame answers ErrorNotOpen.
    m_recording = std::move(session).value();
    logRecordingSource(path, m_connection.index(), *m_connection.driver(), settings.encoder);
    // Reported last, with m_recording in place, so the callback can already send SingleFrame.
    reportStatus(code::StatusCaptureOpened, "Capturing single frames into " + path);
    return TRUE;
}

LRESULT CaptureWindow::captureSingleFrame()
{
    // An open recording implies a connected driver, since connecting, disconnecting and destroying
    // all complete the recording before they release the driver. That is why the driver is used
    // below without a check; a new caller of releaseDriver must keep this order.
    if (!m_recording)
        return fail(code::ErrorNotOpen, "Cannot capture a frame: no single-frame capture is open");
    const auto newest = m_connection.driver()->newestFrame();
    if (!newest) {
        // The recording is told of the frame it did not get, and stays open for the next try.
        m_recording->countMissed();
        return fail(code::ErrorNoFrame, "Cannot capture a frame from " +
                                            quoted(m_connection.driver()->describe().name) + ": " +
                                            newest.error());
    }
    const std::shared_ptr<const Frame>& frame = *newest;
    // A lost file is asked about first, so it is named as such even if the error number also says
    // that the disk is full. The recording stays open after a failed write, until it is closed or
    // replaced.
    if (const Result written = m_recording->write(*frame); !written)
        return fail(m_recording->lost()   ? code::ErrorFileLost
                    : outOfSpace(written) ? code::ErrorDiskFull
                                          : code::ErrorFileWrite,
                    written.error());
    // The video-stream callback sees only frames that were written.
    m_callbacks.videoStream(m_window, *frame, m_connection.connectedAt());
    return TRUE;
}

LRESULT CaptureWindow::closeSingleFrame()
{
    // Closing with nothing open gives FALSE without a report.
    if (!m_recording)
        return FALSE;
    if (const Result completed = completeRecording(); !completed)
        return fail(code::ErrorFileWrite, completed.error());
    return TRUE;
}

LRESULT CaptureWindow::stop()
{
    // A single-frame capture is the capture that runs here: stopping completes its file.
    if (m_recording)
        return closeSingleFrame();
    // With no recording there is nothing to stop, and the answer only tells whether a driver is
    // connected.
    return m_connection.driver() ? TRUE : FALSE;
}

// Ends the recording if there is one; with none it succeeds, so callers need not check first.
Result CaptureWindow::completeRecording()
{
    if (!m_recording)
        return Result::success();
    // Takes back the interval that openSingleFrame asked of the driver.
    if (m_connection.driver())
        m_connection.driver()->setFrameInterval(std::chrono::milliseconds(0));
    // Moved out before completing, so a report that leads back into this window finds no recording
    // and cannot complete it twice. The session itself ends when this method returns, even on
    // failure.
    const std::unique_ptr<SingleFrameSession> recording = std::move(m_recording);
    return recording->complete();
}

// ---- the end

void CaptureWindow::destroy()
{
    // A second call does nothing.
    if (m_destroyed)
        return;
    // Runs while the driver is connected, as its frame interval is reset too. The result is kept
    // until the driver is released and the window marked destroyed.
    const Result completed = completeRecording();
    releaseDriver();
    // Needed as well, because releaseDriver returns without stopping the preview when no driver is
    // connected.
    m_preview.stop();
    m_destroyed = true;
    // Comes after the flag, so messages the callback sends back are answered with 0, and before
    // clear(), which would leave nobody to tell.
    if (!completed)
        reportError(code::ErrorFileWrite, completed.error());
    m_callbacks.clear();
    // The table's reference goes; the procedure still holds one until it returns.
    table().erase(m_window);
}

} // namespace avicap
