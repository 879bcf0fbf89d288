// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/SourceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace avicap {

namespace {

// Shows an editor for each picture control the driver reports and sends every change to the driver
// at once. The constructor remembers the starting input and controls; makeControl() builds the
// editors and connects them to apply(), which records in m_changed what the driver accepted. OK
// leaves the driver as it is, while any other ending makes done() call revert(), which puts back
// what was changed. The stamp box is not sent to the driver; stamp() reports its state.
QString controlName(std::uint32_t id)
{
    return QString("control_%1").arg(id, 0, 16);
}

} // namespace

// The starting state is read before anything else, as revert() depends on it. Each editor is given
// its value before its signal is connected, so building the dialog writes nothing to the driver.
SourceDialog::SourceDialog(CaptureDriver& driver, bool stamp, QWidget* parent)
    : QDialog(parent), m_driver(driver), m_initial(driver.controls()),
      m_initialInput(driver.input()),
      m_stamp(new QCheckBox("Burn the &date and time into recorded frames", this)),
      m_error(new QLabel(this))
{
    setObjectName("SourceDialog");
    // A dialog of fixed content: a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Video Source");
    auto* layout = new QVBoxLayout(this);

    const std::vector<VideoInput> inputs = driver.inputs();
    if (!inputs.empty()) {
        auto* inputBox = new QComboBox(this);
        inputBox->setObjectName("input");
        for (const VideoInput& input : inputs)
            inputBox->addItem(QString::fromStdString(input.name), input.index);
        // findData() gives -1 for an input that is not listed; the first one is shown then.
        inputBox->setCurrentIndex(std::max(inputBox->findData(m_initialInput), 0));
        inputBox->setEnabled(inputs.size() > 1);
        connect(inputBox, &QComboBox::currentIndexChanged, this, [this, inputBox] {
            // Only an accepted switch is noted, so revert() leaves the input alone when it never
            // changed.
            if (const Result set = m_driver.setInput(inputBox->currentData().toInt())) {
                m_inputChanged = true;
                showError({});
            } else {
                showError(set.error());
            }
        });
        auto* inputForm = new QFormLayout;
        inputForm->addRow("&Input:", inputBox);
        layout->addLayout(inputForm);
    }

    auto* picture = new QGroupBox("Picture", this);
    auto* pictureForm = new QFormLayout(picture);
    if (m_initial.empty())
        pictureForm->addRow(new QLabel("This driver has no picture controls.", picture));
    for (const PictureControl& control : m_initial) {
        QWidget* editor = makeControl(control);
        // A check box carries the control's name as its own text, so the label column stays empty.
        if (control.kind == PictureControl::Kind::Boolean)
            pictureForm->addRow(QString(), editor);
        else
            pictureForm->addRow(QString::fromStdString(control.name) + ":", editor);
    }
    layout->addWidget(picture);

    m_stamp->setObjectName("stamp");
    m_stamp->setChecked(stamp);
    layout->addWidget(m_stamp);

    m_error->setObjectName("error");
    m_error->setWordWrap(true);
    m_error->setStyleSheet("color: #b00000");
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults = buttons->addButton("&Defaults", QDialogButtonBox::ResetRole);
    defaults->setObjectName("defaults");
    defaults->setEnabled(!m_initial.empty());
    // Changing an editor emits its signal, and that is what sends the default through apply(). An
    // editor already showing its default emits nothing, so nothing is sent for it.
    connect(defaults, &QPushButton::clicked, this, [this] {
        for (const PictureControl& control : m_initial) {
            QWidget* editor = m_editors[control.id];
            if (auto* slider = qobject_cast<QSlider*>(editor))
                slider->setValue(control.defaultValue);
            else if (auto* check = qobject_cast<QCheckBox*>(editor))
                check->setChecked(control.defaultValue != 0);
            else if (auto* combo = qobject_cast<QComboBox*>(editor))
                combo->setCurrentIndex(std::max(combo->findData(control.defaultValue), 0));
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The layout sets the dialog's size, so it grows and shrinks as the error line appears and
    // goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Boolean and Menu return from inside the switch; Integer leaves it and gets the slider built
// below, with a label showing the number.
QWidget* SourceDialog::makeControl(const PictureControl& control)
{
    const std::uint32_t id = control.id;
    switch (control.kind) {
    case PictureControl::Kind::Boolean: {
        auto* check = new QCheckBox(QString::fromStdString(control.name), this);
        check->setObjectName(controlName(id));
        check->setChecked(control.value != 0);
        m_editors[id] = check;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { apply(id, on ? 1 : 0); });
        return check;
    }
    case PictureControl::Kind::Menu: {
        auto* combo = new QComboBox(this);
        combo->setObjectName(controlName(id));
        for (const auto& [value, label] : control.menu)
            combo->addItem(QString::fromStdString(label), value);
        combo->setCurrentIndex(std::max(combo->findData(control.value), 0));
        m_editors[id] = combo;
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, id, combo] { apply(id, combo->currentData().toInt()); });
        return combo;
    }
    case PictureControl::Kind::Integer:
        break;
    }
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(controlName(id));
    slider->setRange(control.minimum, control.maximum);
    slider->setSingleStep(std::max(control.step, 1));
    // A tenth of the range, but at least one step: 0 to 255 with step 1 gives 25, while 0 to 5
    // gives 5 / 10 = 0 and so 1.
    slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
    slider->setValue(control.value);
    slider->setMinimumWidth(180);
    // The slider is registered, not the row returned, because Defaults looks for a QSlider.
    m_editors[id] = slider;
    auto* value = new QLabel(QString::number(control.value), row);
    // Reserves room for the bound of larger magnitude, so the slider keeps its width while the
    // number changes. With -100 to 100 the magnitudes tie and the minimum is measured, which
    // includes the minus sign.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(
        QString::number(std::abs(control.maximum) > std::abs(control.minimum) ? control.maximum
                                                                              : control.minimum)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLayout->addWidget(slider, 1);
    rowLayout->addWidget(value);
    connect(slider, &QSlider::valueChanged, this, [this, id, value](int v) {
        value->setText(QString::number(v));
        apply(id, v);
    });
    return row;
}

void SourceDialog::apply(std::uint32_t id, int value)
{
    if (const Result set = m_driver.setControl(id, value)) {
        m_changed[id] = value;
        showError({});
    } else {
        // An empty message would hide the error line, so a refusal without a reason gets a text of
        // its own.
        showError(set.error().empty() ? "The driver did not take the value" : set.error());
    }
}

void SourceDialog::showError(const std::string& error)
{
    m_error->setText(QString::fromStdString(error));
    m_error->setVisible(!error.empty());
}

bool SourceDialog::stamp() const
{
    return m_stamp->isChecked();
}

// The input goes back first, since the starting values were read while it was selected. Controls
// that never took a change are not written. Failures are ignored, and clearing the records makes a
// second call do nothing.
void SourceDialog::revert()
{
    if (m_inputChanged)
        (void)m_driver.setInput(m_initialInput);
    for (const PictureControl& control : m_initial)
        if (m_changed.count(control.id) != 0)
            (void)m_driver.setControl(control.id, control.value);
    m_changed.clear();
    m_inputChanged = false;
}

// Cancel, Escape and the close box all arrive here as a rejection, so this one check covers them.
void SourceDialog::done(int result)
{
    if (result != QDialog::Accepted)
        revert();
    QDialog::done(result);
}

} // namespace avicap
