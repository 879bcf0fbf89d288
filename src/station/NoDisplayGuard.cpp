// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/NoDisplayGuard.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

// Takes over Qt's message handler while the application object is made. A fatal message ends the
// process with one line on stderr; other messages wait in m_held until done() restores the
// previous handler and replays them in order. Qt's handler is a plain function without an object,
// so this pointer leads it to the guard, and only one guard may be active at a time.
NoDisplayGuard* g_guard = nullptr;

std::string quoted(const QByteArray& value)
{
    return "\"" + value.toStdString() + "\"";
}

} // namespace

NoDisplayGuard::NoDisplayGuard()
{
    g_guard = this;
    m_active = true;
    m_previous = qInstallMessageHandler(&NoDisplayGuard::handle);
}

NoDisplayGuard::~NoDisplayGuard()
{
    done();
}

// Runs again from the destructor after an explicit call; m_active makes the second call do
// nothing.
void NoDisplayGuard::done()
{
    if (!m_active)
        return;
    m_active = false;
    qInstallMessageHandler(m_previous);
    g_guard = nullptr;
    std::vector<Held> held;
    held.swap(m_held);
    // qt_message_output goes to the installed handler, so m_previous has to be back by now: handle
    // would drop these messages, g_guard being null.
    for (const Held& message : held) {
        const QMessageLogContext context(message.file.c_str(), message.line,
                                         message.function.c_str(), message.category.c_str());
        qt_message_output(message.type, context, message.message);
    }
}

std::string NoDisplayGuard::noDisplayText()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const std::string headless = "; 'lapsecam --headless' records without one";
    // A platform of the user's choice that needs no display, and still did not start.
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return "cannot show the window (Qt's platform " + quoted(platform) + " cannot be started)" +
               headless;
    // Unset and empty variables count alike: with DISPLAY ":0" and no WAYLAND_DISPLAY, only
    // DISPLAY is named.
    std::string why;
    if (x11.isEmpty() && wayland.isEmpty())
        why = "DISPLAY and WAYLAND_DISPLAY are not set";
    else if (wayland.isEmpty())
        why = "cannot connect to DISPLAY " + quoted(x11);
    else if (x11.isEmpty())
        why = "cannot connect to WAYLAND_DISPLAY " + quoted(wayland);
    else
        why = "cannot connect to DISPLAY " + quoted(x11) + " or WAYLAND_DISPLAY " + quoted(wayland);
    return "no display to show the window on (" + why + ")" + headless;
}

void NoDisplayGuard::handle(QtMsgType type, const QMessageLogContext& context,
                            const QString& message)
{
    if (type == QtFatalMsg) {
        // Qt would abort right after this; nothing of the program has started yet.
        std::fprintf(stderr, "lapsecam: %s\n", noDisplayText().c_str());
        std::fflush(stderr);
        // _Exit runs no static destructors or atexit handlers, and need not flush streams, hence
        // the fflush before it.
        std::_Exit(NoDisplayExit);
    }
    if (g_guard == nullptr)
        return;
    // The context only lends its pointers for this call, and they may be null, which std::string
    // cannot take; so they are copied, null as "".
    g_guard->m_held.push_back({type, context.file ? context.file : "", context.line,
                               context.function ? context.function : "",
                               context.category ? context.category : "", message});
}
