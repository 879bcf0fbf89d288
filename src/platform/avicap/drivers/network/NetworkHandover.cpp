// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkHandover.h"

#include <QMetaObject>

namespace avicap {

void NetworkHandover::postFrame()
{
    if (receiver == nullptr || framePosted)
        return;
    framePosted = true;
    // The receiver lives on the GUI thread: the call runs there, and not at all once the
    // receiver is gone.
    QMetaObject::invokeMethod(
        receiver,
        [this] {
            {
                const std::lock_guard<std::mutex> guard(lock);
                framePosted = false;
            }
            if (onFrame)
                onFrame();
        },
        Qt::QueuedConnection);
}

void NetworkHandover::postStatus()
{
    if (receiver == nullptr)
        return;
    QMetaObject::invokeMethod(
        receiver,
        [this] {
            if (onStatus)
                onStatus();
        },
        Qt::QueuedConnection);
}

} // namespace avicap
