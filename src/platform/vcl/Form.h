// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A form: a top-level window with a caption, client area, border, position and the events of
// its life (create, show, close query, close, resize, destroy). ShowModal runs it modally,
// through the dialog seam.

#include "platform/vcl/WinControl.h"

#include <functional>
#include <string>

class QEvent;

namespace vcl {

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum class TPosition { poDesigned, poScreenCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class FormWidget;

class TForm : public TWinControl
{
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Runs OnCreate; the application calls it once the form is constructed.
    virtual void AfterConstruction();
    // Runs OnDestroy once; called before the form is destroyed.
    void BeforeDestruction();

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);

    // Outer size: the frame the window system reports, the client size where there is none.
    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int value);
    void SetClientHeight(int value);
    int frameExtraWidth() const;
    int frameExtraHeight() const;

    void SetMinSize(int width, int height); // outer size
    QSize MinOuterSize() const { return QSize(m_minWidth, m_minHeight); }
    // Whether a designed or restored place is moved onto the screen at the first show (on by
    // default; off where the screen is nobody's, so that a stored place stays as it was).
    bool KeepOnScreen() const { return m_keepOnScreen; }
    void SetKeepOnScreen(bool value) { m_keepOnScreen = value; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    // Title bar with the close button only: no minimise or maximise box.
    void SetSystemMenuOnly(bool value);
    bool SystemMenuOnly() const { return m_systemMenuOnly; }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition position) { m_position = position; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    void Show();
    void Close();
    bool Showing() const;
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TNotifyEvent OnResize;
    TNotifyEvent OnDestroy;
    // F1 (the platform's help key) anywhere in the form.
    TNotifyEvent OnHelp;

    // Called by the widget.
    void handleCloseRequest(bool& accept);
    void handleResize();
    void handleFrameKnown();
    // Follows the window's moves, resizes and state changes (the widget's own and those seen by
    // whatever else watches it) to tell whether its frame is the window manager's current one.
    void noteWindowEvent(const QEvent& event);
    // False from leaving the maximized state until the window system configures the window in
    // its normal state: window managers announce the state before they frame the window anew,
    // and until then Qt reports the maximized frame.
    bool frameCurrent() const { return !m_frameOutdated; }

protected:
    void WMSize(int width, int height) override;
    virtual bool CloseQuery();
    virtual void DoShow();
    virtual void DoClose(TCloseAction& action);
    virtual void Resize();

private:
    void placeForShow();
    void applyWindowFlags();

    std::string m_caption;
    TFormBorderStyle m_borderStyle = TFormBorderStyle::bsSizeable;
    bool m_systemMenuOnly = false;
    bool m_keepOnScreen = true;
    TPosition m_position = TPosition::poDesigned;
    bool m_shownOnce = false;
    bool m_destroyed = false;
    bool m_modal = false;
    int m_modalResult = mrNone;
    int m_minWidth = 0;
    int m_minHeight = 0;
    // The outer size the form was shown with, kept until the window manager's frame is known.
    int m_shownWidth = 0;
    int m_shownHeight = 0;
    bool m_frameFitted = false;
    bool m_frameOutdated = false;
};

} // namespace vcl
