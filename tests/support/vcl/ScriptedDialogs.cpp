// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/ScriptedDialogs.h"

namespace testing_support {

// Records each modal request, then uses up one queued answer, oldest first, so answers must be
// queued before the dialog they are meant for opens.
ScriptedDialogs::ScriptedDialogs()
{
    vcl::ModalSeam::setAnswerer([this](const vcl::ModalRequest& request) {
        m_shown.push_back(request);
        if (m_script.empty())
            return request.escapeResult;
        // The action leaves the queue before it runs, so a dialog opened from inside it takes the
        // next answer.
        auto action = std::move(m_script.front());
        m_script.pop_front();
        return action(request);
    });
}

ScriptedDialogs::~ScriptedDialogs()
{
    // The answerer captures this and must not outlive the object.
    vcl::ModalSeam::clearAnswerer();
}

std::vector<std::string> ScriptedDialogs::texts() const
{
    std::vector<std::string> texts;
    for (const auto& request : m_shown)
        texts.push_back(request.text);
    return texts;
}

std::vector<std::string> ScriptedDialogs::textsTitled(const std::string& title) const
{
    std::vector<std::string> texts;
    for (const auto& request : m_shown)
        if (request.title == title)
            texts.push_back(request.text);
    return texts;
}

} // namespace testing_support
