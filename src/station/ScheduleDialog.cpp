// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/ScheduleDialog.h"

#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Fills the widgets from a stored schedule and turns them back into one with Chosen, which parses
// the day texts anew at each call. The widgets hold the state in between; no parsed schedule is
// kept. accept asks Chosen whether the dialog may close, and RunScheduleDialog asks it again for
// the result it gives its caller. Both refuse a choice that carries a problem.
TScheduleDialog::TScheduleDialog(const StoredSchedule& stored, QWidget* parent) : QDialog(parent)
{
    setObjectName("ScheduleDialog");
    setWindowTitle("Recording Schedule");
    auto* layout = new QVBoxLayout(this);
    Enabled = new QCheckBox("&Record only at these times of the week", this);
    Enabled->setObjectName("Enabled");
    Enabled->setChecked(stored.enabled);
    layout->addWidget(Enabled);

    auto* days = new QFormLayout;
    for (int day = 0; day < RecordingSchedule::Days; ++day) {
        QLineEdit* edit =
            new QLineEdit(QString::fromStdString(stored.days[static_cast<std::size_t>(day)]), this);
        edit->setObjectName(RecordingSchedule::DayName(day));
        edit->setPlaceholderText("not recorded");
        edit->setMinimumWidth(220);
        Days[static_cast<std::size_t>(day)] = edit;
        days->addRow(QString(RecordingSchedule::DayName(day)) + ":", edit);
    }
    layout->addLayout(days);
    auto* copy = new QPushButton("&Monday for every day", this);
    copy->setObjectName("CopyMonday");
    QObject::connect(copy, &QPushButton::clicked, this, [this] { CopyMonday(); });
    layout->addWidget(copy, 0, Qt::AlignLeft);

    auto* hint = new QLabel(
        "Spans of the local clock, such as 07:00-19:00, 22:00-06:00. A span that ends before it\n"
        "starts runs past midnight into the next day; 00:00-24:00 is the whole day. Outside the\n"
        "spans a started recording takes no frames and makes no file.",
        this);
    layout->addWidget(hint);
    Problem = new QLabel(QString::fromStdString(stored.problem), this);
    Problem->setObjectName("Problem");
    Problem->setWordWrap(true);
    Problem->setStyleSheet("color: #b00000");
    layout->addWidget(Problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so the pointer to QDialog::accept still reaches this class's check of the
    // texts.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    QObject::connect(Enabled, &QCheckBox::toggled, this, [this] { Follow(); });
    // The check box was set before its signal was connected, so the edits get their first state
    // from this call.
    Follow();
}

void TScheduleDialog::Follow()
{
    // Disabled edits keep their texts and Chosen still reads them, so switching the schedule off
    // does not lose its spans.
    for (QLineEdit* edit : Days)
        edit->setEnabled(Enabled->isChecked());
}

void TScheduleDialog::CopyMonday()
{
    // The text is copied unparsed, mistakes included; accept finds those later. Monday's own edit
    // is set to its own text, which changes nothing.
    for (QLineEdit* edit : Days)
        edit->setText(Days[0]->text());
}

StoredSchedule TScheduleDialog::Chosen() const
{
    StoredSchedule chosen;
    chosen.enabled = Enabled->isChecked();
    for (int day = 0; day < RecordingSchedule::Days; ++day) {
        const std::string text =
            Days[static_cast<std::size_t>(day)]->text().trimmed().toStdString();
        std::vector<RecordingSchedule::Span> spans;
        if (const std::optional<std::string> wrong = RecordingSchedule::ParseDay(text, spans)) {
            // The text stays as typed, so nothing the user entered is lost, but the day is not set
            // in the schedule.
            chosen.days[static_cast<std::size_t>(day)] = text;
            // The first wrong day in the week's order is the one named: with Tuesday and Friday
            // wrong, Tuesday is reported. With the check box off no problem is set, so an
            // unreadable text does not keep OK from closing.
            if (chosen.problem.empty() && chosen.enabled)
                chosen.problem = std::string(RecordingSchedule::DayName(day)) + ": " + *wrong;
            continue;
        }
        // As the schedule reads it back.
        chosen.days[static_cast<std::size_t>(day)] = RecordingSchedule::DayText(spans);
        // The spans are moved away here, so their text has to be made before.
        chosen.schedule.SetDay(day, std::move(spans));
    }
    // Looked at only when each day has parsed, so a wrong text is reported rather than the lack of
    // spans it may cause.
    if (chosen.problem.empty() && chosen.enabled && !chosen.schedule.RecordsEver())
        chosen.problem = "no day has a span: nothing would ever be recorded. Clear the check box "
                         "to record around the clock.";
    return chosen;
}

void TScheduleDialog::accept()
{
    const StoredSchedule chosen = Chosen();
    // An empty problem clears the message of an earlier try.
    Problem->setText(QString::fromStdString(chosen.problem));
    if (chosen.problem.empty())
        QDialog::accept();
}

bool RunScheduleDialog(StoredSchedule& stored)
{
    TScheduleDialog dialog(stored, QApplication::activeWindow());
    vcl::ModalRequest request;
    request.kind = vcl::ModalRequest::Kind::Dialog;
    request.title = "Recording Schedule";
    request.dialog = &dialog;
    request.dialogName = "ScheduleDialog";
    request.defaultResult = vcl::mrOk;
    request.escapeResult = vcl::mrCancel;
    const int result = vcl::ModalSeam::run(
        request, [&] { return dialog.exec() == QDialog::Accepted ? vcl::mrOk : vcl::mrCancel; });
    if (result != vcl::mrOk)
        return false;
    // An answerer's OK is taken as a click on OK: only a schedule that reads.
    StoredSchedule chosen = dialog.Chosen();
    if (!chosen.problem.empty())
        return false;
    // The one place the caller's schedule is changed: after a cancel or a refused choice it is as
    // it was.
    stored = chosen;
    return true;
}
