// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/EventLog.h"

#include "platform/win/services/InstanceName.h"

#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

// Defines the log categories and sets how a line looks. installEventLogFormat() picks a message
// pattern, with syslog priorities for the journal or a time stamp for other outputs, and then puts
// dropQtNoise() in front of the handler installed so far. Messages pass through that filter first,
// and what it does not drop goes on to the handler beneath.
Q_LOGGING_CATEGORY(lcRecording, "lapsecam.recording")
Q_LOGGING_CATEGORY(lcCamera, "lapsecam.camera")
Q_LOGGING_CATEGORY(lcSettings, "lapsecam.settings")

namespace win {

namespace {

// The handler below the noise filter: Qt's default one, or whatever was installed before.
QtMessageHandler& handlerBeneath()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void dropQtNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (IsQtNoise(message))
        return;
    if (QtMessageHandler beneath = handlerBeneath())
        beneath(type, context, message);
}

void installNoiseFilter()
{
    const QtMessageHandler previous = qInstallMessageHandler(dropQtNoise);
    // On a second call the previous handler is dropQtNoise() itself; storing it as the one beneath
    // would make it call itself without end.
    if (previous != dropQtNoise)
        handlerBeneath() = previous;
}

} // namespace

bool IsJournalStream(const QByteArray& journalStream, int fd)
{
    // "8:1234" gives two parts, which must equal the descriptor's st_dev 8 and st_ino 1234. An
    // unset variable gives no second part, and a part that is not a number clears its flag, so
    // both answer false.
    const QList<QByteArray> parts = journalStream.split(':');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat info
    {
    };
    return deviceOk && inodeOk && ::fstat(fd, &info) == 0 &&
           static_cast<qulonglong>(info.st_dev) == device &&
           static_cast<qulonglong>(info.st_ino) == inode;
}

bool IsQtNoise(const QString& message)
{
    // The offscreen platform of --headless says this whenever a window's size limits are set.
    return message == QLatin1String("This plugin does not support propagateSizeHints()");
}

void installEventLogFormat()
{
    const std::string& instance = instanceName();
    const QString named =
        instance.empty() ? QString() : "[" + QString::fromStdString(instance) + "] ";
    if (IsJournalStream(qgetenv("JOURNAL_STREAM"), STDERR_FILENO))
        qSetMessagePattern("%{if-debug}<7>%{endif}%{if-info}<6>%{endif}%{if-warning}<4>%{endif}"
                           "%{if-critical}<3>%{endif}%{if-fatal}<2>%{endif}" +
                           named + "%{category}: %{message}");
    else
        qSetMessagePattern("%{time yyyy-MM-dd hh:mm:ss t} " + named + "%{category}: %{message}");
    installNoiseFilter();
}

} // namespace win
