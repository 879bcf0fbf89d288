// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RotationErase.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/FileErase.h"
#include "platform/win/LastError.h"
#include "platform/win/Window.h"
#include "platform/win/services/EventLog.h"
#include "platform/win/services/IoWorker.h"

#include <QPointer>

#include <exception>

// Hands the deletion to the I/O worker, which logs the outcome and posts a failure back to the
// event loop. The QPointer turns null when the window is destroyed meanwhile; then no box appears
// and the log line alone remains.
void EraseRotatedFile(const std::string& oldest, double keep, QObject* window)
{
    win::IoWorker::instance().run([oldest, keep, window = QPointer<QObject>(window)]() mutable {
        try {
            vcl::Erase(oldest);
            qCInfo(lcRecording, "Deleted %s: the rotation keeps %.0f files", oldest.c_str(), keep);
        } catch (const vcl::EInOutError& e) {
            // The rotation wanted this file gone, so a missing one is worth no warning.
            if (e.ErrorCode() == static_cast<int>(ERROR_FILE_NOT_FOUND))
                return;
            qCWarning(lcRecording, "Cannot delete %s: %s", oldest.c_str(), e.Message().c_str());
            // The exception pointer keeps the failure alive after this catch block ends.
            win::IoWorker::instance().postToEventLoop([failure = std::current_exception(),
                                                       window = std::move(window)] {
                if (window)
                    win::dispatchGuarded([&failure] { vcl::Application->ShowException(failure); });
            });
        }
    });
}
