// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Form.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormWidget.h"
#include "platform/vcl/ScreenFit.h"
#include "platform/win/Window.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWindowStateChangeEvent>

namespace vcl {

// Drives a top-level Qt window as a form, translating between the outer size that callers set and
// the client size Qt resizes. FormWidget passes the window's close, resize, move and state events
// back to the handle... and note... methods, which update the stored bounds and run the form's
// events. The frame's size is unknown until the window manager has framed the window, so Show
// records the intended outer size and handleFrameKnown later shrinks the client once to fit it.
// ShowModal goes through ModalSeam and otherwise waits in a local event loop for a modal result.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    auto window = std::make_unique<FormWidget>(this);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    setWidget(window.release()); // the form owns its window from here
    SetColor(clBtnFace);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    Handle();
    auto* help = new QShortcut(QKeySequence::HelpContents, widget()); // owned by the window
    QObject::connect(help, &QShortcut::activated, widget(), [this] {
        if (OnHelp)
            win::dispatchGuarded([this] { OnHelp(this); });
    });
}

// Members of a derived form are already gone when this runs, so an OnDestroy handler that uses
// them needs BeforeDestruction to be called earlier. The call here covers forms for which that has
// not happened, and comes before the components are destroyed.
TForm::~TForm()
{
    BeforeDestruction();
    DestroyComponents();
}

void TForm::AfterConstruction()
{
    if (OnCreate)
        win::dispatchGuarded([this] { OnCreate(this); });
}

void TForm::BeforeDestruction()
{
    if (m_destroyed)
        return;
    // Set before the handler runs, so that a call from within OnDestroy does not run it again.
    m_destroyed = true;
    if (OnDestroy)
        win::dispatchGuarded([this] { OnDestroy(this); });
}

void TForm::SetCaption(const std::string& caption)
{
    m_caption = caption;
    widget()->setWindowTitle(QString::fromStdString(caption));
}

// A hidden window counts as having no frame, which makes its outer and client widths equal. A
// visible one with a client of 632 and a frame geometry of 640 gives 8.
int TForm::frameExtraWidth() const
{
    QWidget* w = widget();
    return w->isVisible() ? w->frameGeometry().width() - w->width() : 0;
}

int TForm::frameExtraHeight() const
{
    QWidget* w = widget();
    return w->isVisible() ? w->frameGeometry().height() - w->height() : 0;
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    storeBounds(left, top, width, height);
    QWidget* w = widget();
    // Qt's resize() takes the client size while the arguments are outer: 640 with 8 pixels of
    // frame becomes 632. The lower limit of 1 keeps a size smaller than the frame from going to
    // zero or below.
    w->resize(std::max(width - frameExtraWidth(), 1), std::max(height - frameExtraHeight(), 1));
    w->move(left, top);
    BoundsChanged();
}

int TForm::ClientWidth() const
{
    return widget()->width();
}
int TForm::ClientHeight() const
{
    return widget()->height();
}

void TForm::SetClientWidth(int value)
{
    widget()->resize(value, widget()->height());
    // Qt puts off the resize event of a hidden window until it is shown, so the bounds are brought
    // up to date here at once.
    handleResize();
}

void TForm::SetClientHeight(int value)
{
    widget()->resize(widget()->width(), value);
    handleResize();
}

void TForm::SetMinSize(int width, int height)
{
    // The outer minimum is kept because the frame may still be unknown; handleFrameKnown works out
    // the client minimum again from it.
    m_minWidth = width;
    m_minHeight = height;
    widget()->setMinimumSize(std::max(width - frameExtraWidth(), 0),
                             std::max(height - frameExtraHeight(), 0));
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    applyWindowFlags();
    if (style == TFormBorderStyle::bsDialog)
        widget()->setFixedSize(widget()->size());
}

void TForm::SetSystemMenuOnly(bool value)
{
    m_systemMenuOnly = value;
    applyWindowFlags();
}

void TForm::applyWindowFlags()
{
    QWidget* w = widget();
    const bool dialog = m_borderStyle == TFormBorderStyle::bsDialog;
    Qt::WindowFlags flags = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    // A dialog's title bar never has the minimise and maximise boxes.
    if (!dialog && !m_systemMenuOnly)
        flags |= Qt::WindowMinMaxButtonsHint;
    // setWindowFlags() hides a visible window, so its visibility is read first and restored
    // afterwards.
    const bool visible = w->isVisible();
    w->setWindowFlags(flags);
    if (visible)
        w->show();
}

TWindowState TForm::WindowState() const
{
    const Qt::WindowStates states = widget()->windowState();
    // Tested first because a window minimised from the maximised state can carry both flags; it
    // reports wsMinimized.
    if (states & Qt::WindowMinimized)
        return TWindowState::wsMinimized;
    if (states & Qt::WindowMaximized)
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    QWidget* w = widget();
    switch (state) {
    case TWindowState::wsNormal:
        w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    case TWindowState::wsMinimized:
        w->setWindowState((w->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case TWindowState::wsMaximized:
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    }
}

void TForm::placeForShow()
{
    QWidget* w = widget();
    if (m_position == TPosition::poScreenCenter) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // On a 1920 x 1080 screen at the origin the centre is (959, 539), so a 400 x 300 form
            // goes to (759, 389).
            w->move(area.center().x() - Width() / 2, area.center().y() - Height() / 2);
        }
    }
    // A designed place made for a larger screen stays within the one the window lands on.
    if (!m_keepOnScreen)
        return;
    // The place is read from the widget, since the centring above moves it without storing new
    // bounds.
    const QRect outer(w->pos(), QSize(Width(), Height()));
    const QRect fitted = FitOnScreen(outer, MinOuterSize(), AvailableAreaFor(outer));
    if (fitted != outer)
        SetBounds(fitted.left(), fitted.top(), fitted.width(), fitted.height());
}

void TForm::Show()
{
    if (!m_shownOnce) {
        // Set before OnShow runs, so that a Show() from the handler does not place the form or
        // raise the event again.
        m_shownOnce = true;
        placeForShow();
        DoShow();
    }
    // Taken after OnShow, so a size set by the handler counts, and before the window is shown,
    // when resize events may begin to change the stored size.
    if (!m_frameFitted) {
        m_shownWidth = Width();
        m_shownHeight = Height();
    }
    widget()->show();
    handleFrameKnown();
}

void TForm::handleFrameKnown()
{
    // Until a window manager frames the window its outer size is its client size; once the
    // frame is known the client gives way to it, so that the outer size is the one designed or
    // stored, as on the original platform.
    if (m_frameFitted || !Showing() || WindowState() != TWindowState::wsNormal || !frameCurrent())
        return;
    const int frameWidth = frameExtraWidth();
    const int frameHeight = frameExtraHeight();
    // No frame yet: the form stays unfitted, and a later move, resize or show event tries again.
    if (frameWidth == 0 && frameHeight == 0)
        return;
    // Set before the resize below, whose event leads back into this method.
    m_frameFitted = true;
    QWidget* w = widget();
    if (m_borderStyle == TFormBorderStyle::bsDialog)
        return; // a dialog's client size is its design
    w->setMinimumSize(std::max(m_minWidth - frameWidth, 0), std::max(m_minHeight - frameHeight, 0));
    // A form shown at 640 with 8 pixels of frame gets a client width of 632, so its outer width is
    // 640 again.
    w->resize(std::max(m_shownWidth - frameWidth, 1), std::max(m_shownHeight - frameHeight, 1));
}

void TForm::noteWindowEvent(const QEvent& event)
{
    const Qt::WindowStates framedAnew = Qt::WindowMaximized | Qt::WindowFullScreen;
    switch (event.type()) {
    case QEvent::WindowStateChange:
        // Going from maximised to full screen, or back, leaves the flag as it is; the frame counts
        // as outdated once neither state remains.
        if ((static_cast<const QWindowStateChangeEvent&>(event).oldState() & framedAnew) &&
            !(widget()->windowState() & framedAnew))
            m_frameOutdated = true;
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Only the window system's own report comes after the new frame; a move or resize the
        // program makes itself is reported at once, with the frame Qt knew.
        if (event.spontaneous() && WindowState() == TWindowState::wsNormal)
            m_frameOutdated = false;
        break;
    default:
        break;
    }
}

void TForm::Close()
{
    widget()->close();
}

bool TForm::Showing() const
{
    return widget()->isVisible();
}

void TForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TForm::handleCloseRequest(bool& accept)
{
    if (m_modal) {
        // The close itself is refused; the result set here ends the loop in ShowModal, which then
        // hides the window. OnCloseQuery and OnClose do not run for a modal form.
        accept = false;
        SetModalResult(mrCancel);
        return;
    }
    // Refused until both handlers have agreed, so one that throws leaves the refusal in place.
    accept = false;
    if (!CloseQuery())
        return;
    TCloseAction action = TCloseAction::caHide;
    DoClose(action);
    if (action == TCloseAction::caNone)
        return;
    accept = true;
    if (Application->MainForm() == this)
        Application->Terminate();
}

void TForm::handleResize()
{
    QWidget* w = widget();
    const int width = w->width() + frameExtraWidth();
    const int height = w->height() + frameExtraHeight();
    const QPoint at = w->isVisible() ? w->frameGeometry().topLeft() : w->pos();
    storeBounds(at.x(), at.y(), width, height);
    // The stored bounds are outer sizes, but the size sent on is the client's.
    win::sendSizeIfChanged(Handle(), w->width(), w->height());
}

void TForm::WMSize(int width, int height)
{
    (void)width;
    (void)height;
    Resize();
}

void TForm::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TForm::SetModalResult(int result)
{
    // Closes nothing by itself: the loop in ShowModal sees the value after the events in hand, and
    // mrNone keeps it running.
    m_modalResult = result;
}

int TForm::ShowModal()
{
    // A result left from an earlier run would end the loop at once.
    m_modalResult = mrNone;
    ModalRequest request;
    request.kind = ModalRequest::Kind::Dialog;
    request.title = m_caption;
    request.dialog = widget();
    request.dialogName = Name();
    request.component = this;
    request.defaultResult = mrOk;
    request.escapeResult = mrCancel;
    const int result = ModalSeam::run(request, [this] {
        QWidget* w = widget();
        // Set before Show(), so that a close request made during OnShow is already treated as a
        // cancel. The modality also has to be in place before the window is visible for Qt to
        // apply it.
        m_modal = true;
        w->setWindowModality(Qt::ApplicationModal);
        Show();
        QEventLoop loop;
        // Also ends when something hides the window without setting a result, which then counts as
        // mrCancel.
        while (m_modalResult == mrNone && w->isVisible())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        m_modal = false;
        w->hide();
        w->setWindowModality(Qt::NonModal);
        return m_modalResult == mrNone ? mrCancel : m_modalResult;
    });
    // Keeps ModalResult() in step when an answerer replied and the window was never shown.
    m_modalResult = result;
    return result;
}

} // namespace vcl
