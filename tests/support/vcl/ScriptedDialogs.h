// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Answers every message box and modal dialog from a script, and keeps what each one showed.

#include "platform/vcl/Dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

class ScriptedDialogs
{
public:
    // Unscripted requests are answered with their Escape result.
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void answer(int result)
    {
        m_script.push_back([result](const vcl::ModalRequest&) { return result; });
    }
    void answerWith(std::function<int(const vcl::ModalRequest&)> action)
    {
        m_script.push_back(std::move(action));
    }

    const std::vector<vcl::ModalRequest>& shown() const { return m_shown; }
    std::vector<std::string> texts() const;
    std::vector<std::string> textsTitled(const std::string& title) const;
    void clear() { m_shown.clear(); }

private:
    std::deque<std::function<int(const vcl::ModalRequest&)>> m_script;
    std::vector<vcl::ModalRequest> m_shown;
};

} // namespace testing_support
