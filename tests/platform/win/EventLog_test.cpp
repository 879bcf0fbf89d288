// SPDX-License-Identifier: GPL-2.0-or-later
// The event log's lines: the local time, the category and the text.
#include "platform/win/EventLog.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Formats one warning with the installed message pattern, under the recording category's name, and
// matches the complete line, so that nothing may stand before the time or after the text.
TEST(EventLogTest, ALineCarriesTheTimeTheCategoryAndTheText)
{
    win::installEventLogFormat();
    const QMessageLogContext context(nullptr, 0, nullptr, lcRecording().categoryName());
    const QString line =
        qFormatLogMessage(QtWarningMsg, context, "Not recording into /v/20240305_07.AVI: full");
    // The pattern applies to the whole process, so the default is put back before the check and
    // later messages are not affected.
    qSetMessagePattern(QString());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                   "lapsecam\\.recording: Not recording into "
                                   "/v/20240305_07\\.AVI: full$")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

} // namespace
