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
    // Said once the running handler is over: a settings file may be written in the middle of one.
    win::RegistryHive::setNoticeSink([this](const std::string& message) {
        QTimer::singleShot(0, [this, message] {
            Dispatch([&] {
                MessageBoxWithTitle(m_title, message, TMsgDlgType::mtWarning, mbOK);
            });
        });
    });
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
    raw->AfterConstruction();
}

void TApplication::Run()
{
    if (m_mainForm != nullptr && !m_terminated) {
        Dispatch([this] { m_mainForm->Show(); });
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

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplication::Minimize()
{
    if (m_mainForm != nullptr)
        m_mainForm->widget()->showMinimized();
}

void TApplication::Restore()
{
    if (m_mainForm != nullptr)
        m_mainForm->widget()->showNormal();
}

bool TApplication::Minimized() const
{
    return m_mainForm != nullptr && m_mainForm->widget()->isMinimized();
}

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
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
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
        try {
            ShowException(std::current_exception());
        } catch (...) {
        }
    }
}

void TApplication::DestroyForms()
{
    for (auto& form : m_forms)
        form->BeforeDestruction();
    while (!m_forms.empty())
        m_forms.pop_back();
    m_mainForm = nullptr;
}

} // namespace vcl
