// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The application object: its title, the main form, the message loop and the top-level error
// box. Every event Qt delivers to the program's code comes through Dispatch, so no exception
// ever crosses Qt's event loop.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TForm;

class TApplication
{
public:
    static TApplication& instance();

    void Initialize();
    const std::string& Title() const { return m_title; }
    void SetTitle(const std::string& title);

    // Creates a form owned by the application; the first one becomes the main form. Its
    // creation handler runs after construction, and an error there is shown while the form
    // still comes up.
    template <class T> T* CreateForm()
    {
        auto form = std::make_unique<T>(nullptr);
        T* raw = form.get();
        adoptForm(std::move(form));
        return raw;
    }
    TForm* MainForm() const { return m_mainForm; }

    // Shows the main form and runs the message loop until it has closed; then destroys the forms.
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }
    void ProcessMessages();

    void Minimize();
    bool Minimized() const;

    // The top-level handler: the message in an error box titled with the application title, a
    // full stop appended when the last byte sorts after ".".
    void ShowException(const std::exception_ptr& error);
    static std::string ExceptionText(const std::exception_ptr& error);
    void Dispatch(const std::function<void()>& fn) noexcept;

    // Destroys every form now (tests; Run does it at its end).
    void DestroyForms();

private:
    TApplication() = default;
    void adoptForm(std::unique_ptr<TForm> form);
    // Notices of the platform (a settings file kept aside) in warning boxes, once the main form
    // is up: never from inside a handler that happened to write the settings.
    void queueNotice(const std::string& message);
    void showNotices();

    std::string m_title;
    std::vector<std::unique_ptr<TForm>> m_forms;
    TForm* m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_showingMainForm = false;
    std::vector<std::string> m_notices;
};

extern TApplication* const Application;

} // namespace vcl
