// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/EventLog.h"

#include <QtGlobal>

// Defines the log categories and sets, for the whole process, the pattern Qt puts around each
// logged message.
Q_LOGGING_CATEGORY(lcRecording, "lapsecam.recording")
Q_LOGGING_CATEGORY(lcCamera, "lapsecam.camera")
Q_LOGGING_CATEGORY(lcSettings, "lapsecam.settings")

namespace win {

void installEventLogFormat()
{
    qSetMessagePattern("%{time yyyy-MM-dd hh:mm:ss} %{category}: %{message}");
}

} // namespace win
