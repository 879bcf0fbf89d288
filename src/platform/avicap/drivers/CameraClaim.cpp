// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/CameraClaim.h"

#include "platform/win/Places.h"
#include "platform/win/services/InstanceName.h"
#include "platform/win/services/PrivateFolder.h"

#include <QCryptographicHash>

#include <unistd.h>

namespace avicap {

// Claims a camera by locking a file named after its key, all in the constructor, which throws
// nothing of its own and leaves the outcome to be asked for. The folder has to be there before the
// file can be locked in it, so a failure there ends the attempt with no lock tried.
CameraClaim::CameraClaim(const std::string& key)
{
    if (const win::Result made = win::makePrivateFolder(folder()); !made) {
        m_problem = made.error();
        return;
    }
    // A key (a URL) may hold anything a file name cannot, and be long.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    std::string holder = "lapsecam, process " + std::to_string(::getpid());
    if (!win::instanceName().empty())
        holder += ", profile " + win::instanceName();
    m_lock = win::FileLock(folder() + hash.toStdString() + ".lock", holder);
    if (!m_lock.holds())
        m_problem = m_lock.result().error();
}

std::string CameraClaim::problem() const
{
    // A refusal stores the lock's error too, so the other holder is asked for first and named when
    // it left a text.
    if (heldByAnother())
        return m_lock.otherHolder().empty() ? std::string("another running program")
                                            : m_lock.otherHolder();
    return m_problem;
}

std::string CameraClaim::folder()
{
    return win::Places::runtimeDirectory() + "lapsecam/cameras/";
}

} // namespace avicap
