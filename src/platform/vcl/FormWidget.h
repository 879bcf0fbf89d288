// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Qt window of a form: hands close requests and size changes to the form.

#include <QWidget>

namespace vcl {

class TForm;

class FormWidget : public QWidget
{
public:
    explicit FormWidget(TForm* form);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm* m_form;
};

} // namespace vcl
