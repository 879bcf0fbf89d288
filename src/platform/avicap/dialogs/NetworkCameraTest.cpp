// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/NetworkCameraTest.h"

#include "platform/avicap/picture/SecretText.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace avicap {

NetworkCameraTest::NetworkCameraTest(Done done, QObject* parent)
    : QObject(parent), m_done(std::move(done))
{
}

NetworkCameraTest::~NetworkCameraTest()
{
    stop();
}

void NetworkCameraTest::start(const NetworkCamera& camera)
{
    stop();
    auto state = std::make_shared<State>();
    m_state = state;
    QPointer<NetworkCameraTest> self(this);
    m_thread = std::thread([this, self, state, camera] {
        Expected<NetworkCameraProbe> result =
            probeNetworkCamera(camera, std::chrono::milliseconds(Timeout), state->cancel);
        state->finished = true;
        // Queued onto the GUI thread; a test cancelled or gone meanwhile hears nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, self, state, result = std::move(result)] {
                if (self && !state->cancel)
                    finish(state, result);
            },
            Qt::QueuedConnection);
    });
}

void NetworkCameraTest::finish(const std::shared_ptr<State>& state,
                               const Expected<NetworkCameraProbe>& result)
{
    if (state != m_state)
        return;
    if (m_thread.joinable())
        m_thread.join();
    if (m_done)
        m_done(result);
}

void NetworkCameraTest::cancel()
{
    stop();
}

void NetworkCameraTest::stop()
{
    m_state->cancel = true;
    // The probe gives up as soon as it sees the flag.
    if (m_thread.joinable())
        m_thread.join();
}

std::string networkCameraTestText(const NetworkCamera& camera,
                                  const Expected<NetworkCameraProbe>& result)
{
    if (result) {
        std::string text = std::to_string(result->width) + " × " + std::to_string(result->height);
        if (!result->codec.empty())
            text += ", " + result->codec;
        return text;
    }
    const std::string reason = withoutSecrets(result.error(), {camera.password});
    return "Failed: " + reason;
}

} // namespace avicap
