// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Qt aborts when it cannot start its platform (no display, or one that does not answer), telling
// the user to reinstall. While the application object is being made, this says in one line that
// there is no display, points to --headless, and ends the program with status 2 instead.

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// Exit code when no display can be opened: the command line asked for a window that cannot be.
constexpr int NoDisplayExit = 2;

class NoDisplayGuard
{
public:
    // Holds Qt's messages back from now on: when the platform starts after all, they are
    // passed on; when it cannot, the one line replaces them.
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;

    // The application object is up: the previous message handler is back and gets what was held.
    void done();

    // The line for the environment as it is, without the program's name.
    static std::string noDisplayText();

private:
    struct Held
    {
        QtMsgType type;
        std::string file;
        int line;
        std::string function;
        std::string category;
        QString message;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QtMessageHandler m_previous = nullptr;
    std::vector<Held> m_held;
    bool m_active = false;
};
