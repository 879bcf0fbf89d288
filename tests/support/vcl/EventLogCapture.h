// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Collects the lines of the program's event log while it lives, as "category: text", instead of
// writing them to stderr.

#include <QtGlobal>

#include <string>
#include <vector>

namespace testing_support {

class EventLogCapture
{
public:
    EventLogCapture();
    ~EventLogCapture();
    EventLogCapture(const EventLogCapture&) = delete;
    EventLogCapture& operator=(const EventLogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    // The lines that contain text.
    std::vector<std::string> containing(const std::string& text) const;
    void clear() { m_lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::vector<std::string> m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace testing_support
