// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A control with a window of its own: messages sent to its handle reach WndProc, and its mouse
// and size input arrives as window messages.

#include "platform/vcl/Control.h"
#include "platform/win/WinTypes.h"

namespace vcl {

class TWinControl : public TControl
{
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window, created on first use (after the parent's, so that it is a child window).
    HWND Handle();
    bool HandleAllocated() const { return m_handle != nullptr; }

    // Where child controls' widgets go.
    virtual QWidget* clientWidget() const { return widget(); }

    void SetBounds(int left, int top, int width, int height) override;

protected:
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void WMSize(int width, int height)
    {
        (void)width;
        (void)height;
    }
    void DestroyHandle();

private:
    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT mouseMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_handle = nullptr;
    bool m_clicked = false;
};

} // namespace vcl
