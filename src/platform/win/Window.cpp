// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Window.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <unordered_map>
#include <vector>

namespace {

// Provides a small set of Win32 window calls on top of Qt widgets. Windows are entries in one
// process-wide table, and the functions that look a handle up there answer 0, null or FALSE when
// it is unknown or destroyed. createWindow() hangs an InputFilter on the widget, which turns mouse
// and resize events into messages for the entry's current procedure, guarded by dispatchGuarded().
// A procedure may destroy windows while it runs, so entry pointers are not used across a message.
struct WindowEntry
{
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HWND parent = nullptr;
    QPointer<QWidget> widget;
    bool ownsWidget = false;
    bool destroying = false;
    QObject* inputFilter = nullptr;
    int lastWidth = -1;
    int lastHeight = -1;
};

std::uintptr_t toKey(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

class WindowTable
{
public:
    static WindowTable& instance()
    {
        static WindowTable table;
        return table;
    }
    // The pointer survives additions, since an unordered_map does not move its elements, but not
    // the removal of this window. Sending a message may cause that removal, so the handle has to
    // be looked up again afterwards.
    WindowEntry* find(HWND window)
    {
        auto it = m_entries.find(toKey(window));
        return it == m_entries.end() ? nullptr : &it->second;
    }
    HWND add(WindowEntry entry)
    {
        HWND window = reinterpret_cast<HWND>(m_nextHandle);
        // Handles count up as 0x10000, 0x10004, 0x10008, and remove() does not give a number back.
        m_nextHandle += 4;
        m_entries.emplace(toKey(window), std::move(entry));
        return window;
    }
    void remove(HWND window) { m_entries.erase(toKey(window)); }
    // Returns a copy of the handles, in no particular order, so that DestroyWindow() can remove
    // entries while walking it. Only direct children are listed; deeper ones follow through the
    // recursion there.
    std::vector<HWND> childrenOf(HWND parent) const
    {
        std::vector<HWND> children;
        for (const auto& [key, entry] : m_entries)
            if (entry.parent == parent)
                children.push_back(reinterpret_cast<HWND>(key));
        return children;
    }

private:
    std::unordered_map<std::uintptr_t, WindowEntry> m_entries;
    std::uintptr_t m_nextHandle = 0x10000;
};

std::function<void(const std::exception_ptr&)>& exceptionSink()
{
    static std::function<void(const std::exception_ptr&)> sink;
    return sink;
}

WPARAM mouseKeys(const QMouseEvent* event)
{
    WPARAM keys = 0;
    // Qt's buttons() is the state after the event, so a press already includes its own button and
    // a release no longer does. Left held with Shift gives MK_LBUTTON | MK_SHIFT, 1 | 4 = 5.
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

UINT mouseMessage(QEvent::Type type, Qt::MouseButton button)
{
    // Win32 spaces the messages of the three buttons three apart: WM_LBUTTONDOWN 0x0201 plus 3 is
    // WM_RBUTTONDOWN 0x0204, plus 6 is WM_MBUTTONDOWN 0x0207. Other buttons also get 6 here, and
    // the check below turns them into 0, which the filter takes as no message.
    const int offset = button == Qt::LeftButton ? 0 : button == Qt::RightButton ? 3 : 6;
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton)
        return 0;
    switch (type) {
    case QEvent::MouseButtonPress:
        return WM_LBUTTONDOWN + offset;
    case QEvent::MouseButtonRelease:
        return WM_LBUTTONUP + offset;
    case QEvent::MouseButtonDblClick:
        return WM_LBUTTONDBLCLK + offset;
    default:
        return 0;
    }
}

// Turns a widget's Qt input into the window's messages, so that a replaced window procedure sees
// them exactly as the program expects.
class InputFilter : public QObject
{
public:
    InputFilter(HWND window, QObject* parent) : QObject(parent), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const UINT message = event->type() == QEvent::MouseMove
                                     ? WM_MOUSEMOVE
                                     : mouseMessage(event->type(), mouse->button());
            if (message == 0)
                return false;
            const QPoint at = mouse->position().toPoint();
            const WPARAM keys = mouseKeys(mouse);
            // A copy on the stack, because the procedure may bring down the widget, and this
            // filter with it, before the call returns.
            const HWND window = m_window;
            win::dispatchGuarded(
                [&] { SendMessageA(window, message, keys, MAKELPARAM(at.x(), at.y())); });
            return true;
        }
        case QEvent::Resize: {
            // A top-level window reports its size itself, once it has taken the new bounds.
            if (static_cast<QWidget*>(watched)->isWindow())
                return false;
            auto* resize = static_cast<QResizeEvent*>(event);
            const HWND window = m_window;
            const QSize size = resize->size();
            win::dispatchGuarded(
                [&] { win::sendSizeIfChanged(window, size.width(), size.height()); });
            // Not consumed, unlike the mouse events above, so that the widget still handles its
            // own new size.
            return false;
        }
        default:
            return false;
        }
    }

private:
    HWND m_window;
};

} // namespace

// Calls the given procedure instead of the entry's current one. A replacement procedure can so
// pass a message on to the one that SetWindowLongPtrA() returned; through SendMessageA() it would
// only reach itself again.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (proc == nullptr)
        return 0;
    return proc(window, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    if (entry == nullptr || entry->proc == nullptr)
        return 0;
    // The entry may be gone when the procedure returns; nothing of it is used afterwards.
    const WNDPROC proc = entry->proc;
    return proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    // A procedure that handles WM_CLOSE and does not pass it on to here keeps its window open.
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    if (entry == nullptr)
        return 0;
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(entry->proc);
    case GWL_USERDATA:
        return entry->userData;
    case GWL_ID:
        return entry->id;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    if (entry == nullptr)
        return 0;
    LONG_PTR previous = 0;
    switch (index) {
    case GWL_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(entry->proc);
        entry->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_USERDATA:
        previous = entry->userData;
        entry->userData = value;
        break;
    case GWL_ID:
        previous = entry->id;
        entry->id = value;
        break;
    default:
        break;
    }
    return previous;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    if (entry == nullptr)
        return FALSE;
    if (QWidget* widget = entry->widget) {
        widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
        if (repaint)
            widget->update();
    }
    return TRUE;
}

BOOL DestroyWindow(HWND window)
{
    WindowTable& table = WindowTable::instance();
    WindowEntry* entry = table.find(window);
    if (entry == nullptr || entry->destroying)
        return FALSE;
    // Set before WM_DESTROY goes out, so that a procedure calling DestroyWindow() on the same
    // window gets FALSE instead of recursing.
    entry->destroying = true;
    SendMessageA(window, WM_DESTROY, 0, 0);
    // Children go after their parent's WM_DESTROY but while its entry is still in the table, so
    // GetParent() called from a child's procedure gives a handle that is still a window.
    for (HWND child : table.childrenOf(window))
        DestroyWindow(child);
    entry = table.find(window);
    if (entry == nullptr)
        return TRUE;
    QPointer<QWidget> widget = entry->widget;
    const bool owns = entry->ownsWidget;
    QObject* filter = entry->inputFilter;
    // Removed before the widget is touched, so that whatever hide() or the later deletion sets off
    // no longer finds a window. The destroyed handler from createWindow() then has nothing left to
    // do.
    table.remove(window);
    if (widget) {
        if (filter != nullptr)
            widget->removeEventFilter(filter);
        if (owns) {
            widget->hide();
            // Deferred, because this can run inside an event of that very widget, such as a click
            // whose message closes the window.
            widget->deleteLater();
        }
    }
    return TRUE;
}

HWND GetParent(HWND window)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    return entry == nullptr ? nullptr : entry->parent;
}

BOOL IsWindow(HWND window)
{
    return WindowTable::instance().find(window) != nullptr ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    if (entry == nullptr || rect == nullptr)
        return FALSE;
    *rect = RECT{};
    if (entry->widget) {
        rect->right = entry->widget->width();
        rect->bottom = entry->widget->height();
    }
    return TRUE;
}

namespace win {

HWND createWindow(WNDPROC proc, HWND parent, QWidget* widget, int id, bool ownsWidget)
{
    WindowEntry entry;
    entry.proc = proc;
    entry.parent = parent;
    entry.widget = widget;
    entry.id = id;
    entry.ownsWidget = ownsWidget;
    HWND window = WindowTable::instance().add(std::move(entry));
    if (widget != nullptr) {
        // The platform reports moves without a button held, too.
        widget->setMouseTracking(true);
        auto* filter = new InputFilter(window, widget); // owned by the widget
        widget->installEventFilter(filter);
        WindowTable::instance().find(window)->inputFilter = filter;
        QObject::connect(widget, &QObject::destroyed, [window] {
            if (WindowEntry* e = WindowTable::instance().find(window)) {
                // The widget is already being torn down. With both pointers cleared,
                // DestroyWindow() skips its widget part and only notifies the procedure, destroys
                // the children and removes the entry.
                e->widget = nullptr;
                e->inputFilter = nullptr;
                dispatchGuarded([window] { DestroyWindow(window); });
            }
        });
    }
    return window;
}

void sendSizeIfChanged(HWND window, int width, int height)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    if (entry == nullptr || (entry->lastWidth == width && entry->lastHeight == height))
        return;
    // Stored before sending, so that a procedure reporting the same size again from within WM_SIZE
    // stops at the check above. The initial -1 lets even a first size of 0 by 0 through.
    entry->lastWidth = width;
    entry->lastHeight = height;
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

QWidget* widgetOf(HWND window)
{
    WindowEntry* entry = WindowTable::instance().find(window);
    return entry == nullptr ? nullptr : entry->widget.data();
}

void dispatchGuarded(const std::function<void()>& fn) noexcept
{
    try {
        fn();
    } catch (...) {
        auto& sink = exceptionSink();
        if (sink) {
            // This function is noexcept, so an exception leaving the sink would end the process.
            // It is swallowed here, and the line on stderr is written instead.
            try {
                sink(std::current_exception());
                return;
            } catch (...) {
            }
        }
        std::fputs("lapsecam: an error was not shown: no application object\n", stderr);
    }
}

void setExceptionSink(std::function<void(const std::exception_ptr&)> sink)
{
    exceptionSink() = std::move(sink);
}

} // namespace win
