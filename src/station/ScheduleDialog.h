// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The recording schedule's dialog, "Recording Schedule": whether the schedule is followed and,
// for each day, the spans of the clock to record. OK takes only what reads as a schedule; what
// does not is shown in the dialog, which stays open.

#include "station/ScheduleStore.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;

class TScheduleDialog : public QDialog
{
public:
    explicit TScheduleDialog(const StoredSchedule& stored, QWidget* parent = nullptr);

    // The schedule as the dialog holds it; problem says why OK does not take it ("" when it
    // does).
    StoredSchedule Chosen() const;

    QCheckBox* Enabled;
    std::array<QLineEdit*, RecordingSchedule::Days> Days{};
    QLabel* Problem;

    void accept() override;

private:
    void CopyMonday();
    void Follow();
};

// Shows the dialog (through the dialog seam) with stored; on OK, stored holds the choice.
bool RunScheduleDialog(StoredSchedule& stored);
