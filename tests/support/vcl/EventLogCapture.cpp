// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/EventLogCapture.h"

#include <QString>

#include <mutex>

namespace testing_support {

namespace {

// Collects the program's own log lines while an instance lives and hands other messages to the
// handler that was there before. Qt takes a plain function as handler, so it reaches the instance
// through this pointer, which allows one capture at a time.
EventLogCapture* active = nullptr;
std::mutex linesMutex; // the I/O worker logs too

} // namespace

EventLogCapture::EventLogCapture()
{
    active = this;
    m_previous = qInstallMessageHandler(&EventLogCapture::handler);
}

EventLogCapture::~EventLogCapture()
{
    // The old handler returns before the pointer is cleared, the reverse of the constructor's
    // order.
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

std::vector<std::string> EventLogCapture::containing(const std::string& text) const
{
    std::vector<std::string> found;
    for (const std::string& line : m_lines)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

void EventLogCapture::handler(QtMsgType type, const QMessageLogContext& context,
                              const QString& text)
{
    const std::string category = context.category != nullptr ? context.category : "";
    // Only the program's own categories; Qt's own warnings go on as before.
    if (active == nullptr || category.rfind("lapsecam.", 0) != 0) {
        if (active != nullptr && active->m_previous != nullptr)
            active->m_previous(type, context, text);
        return;
    }
    const std::lock_guard lock(linesMutex);
    // Stored as category, colon and text, so containing() can search for either part.
    active->m_lines.push_back(category + ": " + text.toStdString());
}

} // namespace testing_support
