// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Application.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/Form.h"
#include "platform/win/RegistryHive.h"
#include "platform/win/Window.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace vcl {

// Owns the forms and carries the program from the first window to the destruction of the last.
// Initialize installs the sinks for exceptions and notices, adoptForm takes over each created
// form, and Run shows the main form, runs the Qt loop and destroys the forms. Dispatch turns an
// exception from the code it runs into an error box. Notices wait in a queue that a zero timer
// empties, so their boxes open from the event loop and not inside the call that reported them.
TApplication* const Application = &TApplication::instance();

TApplication& TApplication::instance()
{
    static TApplication application;
    return application;
}

void TApplication::Initialize()
{
    m_terminated = false;
    win::setExceptionSink([this](const std::exception_ptr& error) { ShowException(error); });
    win::RegistryHive::setNoticeSink([this](const std::string& message) { queueNotice(message); });
}

void TApplication::queueNotice(const std::string& message)
{
    // Only the notice that finds the queue empty starts a timer; those that follow before it fires
    // are shown in the same batch.
    m_notices.push_back(message);
    // While the main form is being shown (its settings restored), Run shows them afterwards.
    if (m_notices.size() == 1 && !m_showingMainForm)
        QTimer::singleShot(0, [this] { showNotices(); });
}

void TApplication::showNotices()
{
    std::vector<std::string> notices;
    // Emptied before the first box opens, so a notice arriving while a box is up starts a timer of
    // its own and the loop below never walks a changing vector.
    notices.swap(m_notices);
    for (const std::string& message : notices)
        Dispatch([&] { MessageBoxWithTitle(m_title, message, TMsgDlgType::mtWarning, mbOK); });
}

void TApplication::SetTitle(const std::string& title)
{
    m_title = title;
    QApplication::setApplicationName(QString::fromStdString(title));
}

void TApplication::adoptForm(std::unique_ptr<TForm> form)
{
    TForm* raw = form.get();
    m_forms.push_back(std::move(form));
    if (m_mainForm == nullptr)
        m_mainForm = raw;
    // Runs last, so that the form is already owned, and known as the main form if it is the first,
    // when its creation code executes.
    raw->AfterConstruction();
}

void TApplication::Run()
{
    if (m_mainForm != nullptr && !m_terminated) {
        m_showingMainForm = true;
        Dispatch([this] { m_mainForm->Show(); });
        // Reached even when Show throws, because Dispatch lets no exception out.
        m_showingMainForm = false;
        if (!m_notices.empty())
            QTimer::singleShot(0, [this] { showNotices(); });
        // Terminate may have been called while the form was being shown. QCoreApplication::exit
        // has no effect before exec starts, so the flag must keep the loop from being entered.
        if (!m_terminated)
            QApplication::exec();
    }
    DestroyForms();
}

void TApplication::Terminate()
{
    m_terminated = true;
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Minimize()
{
    if (m_mainForm != nullptr)
        m_mainForm->widget()->showMinimized();
}

bool TApplication::Minimized() const
{
    return m_mainForm != nullptr && m_mainForm->widget()->isMinimized();
}

// Rethrows the error to learn its type. "Disk full" gains a full stop since "l" sorts after ".";
// "Done!" stays as it is since "!" sorts before it. The unsigned comparison makes the bytes of
// non-ASCII UTF-8 characters count as after "." too.
std::string TApplication::ExceptionText(const std::exception_ptr& error)
{
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    // The platform's rule: a full stop unless the text already ends in "." or a byte before it.
    if (!message.empty() &&
        static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

void TApplication::ShowException(const std::exception_ptr& error)
{
    MessageBoxWithTitle(m_title, ExceptionText(error), TMsgDlgType::mtError, mbOK);
}

void TApplication::Dispatch(const std::function<void()>& fn) noexcept
{
    try {
        fn();
    } catch (...) {
        // Showing the box can throw as well, and an exception leaving a noexcept function would
        // end the program.
        try {
            ShowException(std::current_exception());
        } catch (...) {
        }
    }
}

void TApplication::DestroyForms()
{
    // Each form gets this call while all the forms still exist; only then does the destruction
    // start.
    for (auto& form : m_forms)
        form->BeforeDestruction();
    // Destroys the newest form first, an order that clearing the vector would not guarantee.
    while (!m_forms.empty())
        m_forms.pop_back();
    m_mainForm = nullptr;
}

} // namespace vcl
