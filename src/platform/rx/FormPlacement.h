// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A form's placement record as the window system kept it: flags, show command, minimized and
// maximized positions and the normal (restored) outer rectangle in screen coordinates. Qt keeps
// no such record, so this follows the form's window and remembers what Qt does not.

#include "platform/win/Window.h"

#include <QObject>
#include <QRect>

#include <optional>

namespace vcl {
class TForm;
}

namespace rx {

struct PlacementPoint
{
    int x = 0;
    int y = 0;
};

struct WindowPlacement
{
    UINT flags = 0;
    UINT showCmd = SW_HIDE;
    PlacementPoint minPosition{-1, -1};
    PlacementPoint maxPosition{-1, -1};
    RECT normalPosition;
};

// WPF_RESTORETOMAXIMIZED: minimized from the maximized state.
constexpr UINT WPF_RESTORETOMAXIMIZED = 2;

// The sizing frame's width and height, SM_CXFRAME and SM_CYFRAME of a sizeable border. The
// window manager draws the real frame here; the classic values serve the placement's maximized
// position, which nothing here acts on but which is stored.
constexpr int SizingFrameWidth = 4;
constexpr int SizingFrameHeight = 4;

class FormPlacement : public QObject
{
public:
    explicit FormPlacement(vcl::TForm& form);
    ~FormPlacement() override;

    // As the window system reports it: the show command is SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or
    // SW_SHOWNORMAL from the window's state, visible or not.
    WindowPlacement get() const;
    // Takes flags and positions, and gives the window the normal rectangle as its outer
    // geometry; the show command is not acted on (the store sets the state itself).
    void set(const WindowPlacement& placement);
    void setMaxPosition(PlacementPoint position) { m_maxPosition = position; }

    // The primary screen's logical DPI, rounded, and its size in pixels.
    static int pixelsPerInch();
    static QSize screenSize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool frameKnown() const;
    bool pendingStillWanted() const;
    bool inNormalState() const;
    QRect normalOuterRect() const;
    void applyOuter(const QRect& outer);
    void track();

    vcl::TForm& m_form;
    UINT m_flags = 0;
    PlacementPoint m_minPosition{-1, -1};
    PlacementPoint m_maxPosition{-1, -1};
    // The last outer rectangle seen in the normal state.
    std::optional<QRect> m_normal;
    // An outer rectangle given before the frame was known; applied once it is.
    mutable std::optional<QRect> m_pendingOuter;
    int m_pendingTries = 0;
    bool m_applying = false;
    static constexpr int MaxPendingTries = 5;
};

} // namespace rx
