// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/NetworkCameraDialog.h"

#include "platform/avicap/settings/NetworkCameraStore.h"
#include "platform/win/services/EventLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace avicap {

// Builds the form that edits one network camera and runs its connection test. The fields hold the
// edited values: camera() assembles a NetworkCamera from them, both for the test and for the check
// in accept(). toggleTest() keeps that camera in m_tested and starts m_tester, which calls
// showResult() when the test ends without being cancelled. Accepting and rejecting both end in
// done(), which cancels a running test before the dialog closes.
NetworkCameraDialog::NetworkCameraDialog(const NetworkCamera& camera,
                                         std::vector<NetworkCamera> others, QWidget* parent)
    : QDialog(parent), m_others(std::move(others)), m_name(new QLineEdit(this)),
      m_url(new QLineEdit(this)), m_user(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_transport(new QComboBox(this)), m_snapshot(new QCheckBox(this)),
      m_selfSigned(new QCheckBox(this)), m_test(new QPushButton("&Test", this)),
      m_result(new QLabel(this)),
      m_tester([this](const Expected<NetworkCameraProbe>& result) { showResult(result); })
{
    setObjectName("NetworkCameraDialog");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Network Camera");
    m_name->setObjectName("name");
    m_url->setObjectName("url");
    m_user->setObjectName("user");
    m_password->setObjectName("password");
    m_transport->setObjectName("transport");
    m_snapshot->setObjectName("snapshot");
    m_selfSigned->setObjectName("selfSigned");
    m_test->setObjectName("test");
    m_result->setObjectName("testResult");

    m_name->setMaxLength(NetworkCameraStore::NameLimit);
    m_url->setPlaceholderText("rtsp://192.168.1.20:554/stream2");
    m_url->setMinimumWidth(m_url->fontMetrics().averageCharWidth() * 48);
    m_password->setEchoMode(QLineEdit::Password);
    // The item's data carries the enum value, and camera() reads that data back, so the order and
    // the wording of the items can change freely.
    m_transport->addItem("TCP", static_cast<int>(NetworkCamera::Transport::Tcp));
    m_transport->addItem("UDP (falls back to TCP)",
                         static_cast<int>(NetworkCamera::Transport::Udp));
    m_snapshot->setText("A snapshot URL: one JPEG picture per request");
    m_selfSigned->setText("Accept a self-signed certificate");
    // Enter confirms the dialog, also once Test has had the focus.
    m_test->setAutoDefault(false);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Credentials written inside the URL are moved to their own fields first, so such a password
    // shows up masked and not in the plain URL field.
    const NetworkCamera shown = NetworkCameraStore::withCredentialsBeside(camera);
    m_name->setText(QString::fromStdString(shown.name));
    m_url->setText(QString::fromStdString(shown.url));
    m_user->setText(QString::fromStdString(shown.user));
    m_password->setText(QString::fromStdString(shown.password));
    m_transport->setCurrentIndex(m_transport->findData(static_cast<int>(shown.transport)));
    m_snapshot->setChecked(shown.snapshot);
    m_selfSigned->setChecked(shown.acceptSelfSigned);
    // The fields were filled before textChanged was connected, so the options must be matched to
    // the initial URL once by hand.
    updateOptions();
    connect(m_url, &QLineEdit::textChanged, this, [this] { updateOptions(); });
    connect(m_test, &QPushButton::clicked, this, [this] { toggleTest(); });

    auto* form = new QFormLayout;
    form->addRow("&Name:", m_name);
    form->addRow("&URL:", m_url);
    form->addRow("U&ser:", m_user);
    form->addRow("&Password:", m_password);
    form->addRow("RTSP t&ransport:", m_transport);
    form->addRow(QString(), m_snapshot);
    form->addRow(QString(), m_selfSigned);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addWidget(m_result, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The call is virtual, so OK runs the check in this class's accept() although the pointer
    // names QDialog's.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addWidget(buttons);
}

// The name and the URL are trimmed, while user and password are taken exactly as typed, since a
// space may belong to them. An option that updateOptions() has disabled is still read as it
// stands.
NetworkCamera NetworkCameraDialog::camera() const
{
    NetworkCamera camera;
    camera.name = m_name->text().trimmed().toStdString();
    camera.url = m_url->text().trimmed().toStdString();
    camera.user = m_user->text().toStdString();
    camera.password = m_password->text().toStdString();
    camera.transport = static_cast<NetworkCamera::Transport>(m_transport->currentData().toInt());
    camera.snapshot = m_snapshot->isChecked();
    camera.acceptSelfSigned = m_selfSigned->isChecked();
    return NetworkCameraStore::withCredentialsBeside(camera);
}

void NetworkCameraDialog::updateOptions()
{
    const QString scheme = m_url->text().trimmed().section(':', 0, 0).toLower();
    m_transport->setEnabled(scheme.isEmpty() || scheme.startsWith("rtsp"));
    m_snapshot->setEnabled(scheme.isEmpty() || scheme.startsWith("http"));
    m_selfSigned->setEnabled(scheme.isEmpty() || scheme == "https" || scheme == "rtsps");
}

// One button both starts and cancels: whether a test is running decides which.
void NetworkCameraDialog::toggleTest()
{
    if (m_tester.running()) {
        // A cancelled test never reaches showResult(), so the button and the label are reset here.
        m_tester.cancel();
        m_test->setText("&Test");
        m_result->setText("Test cancelled.");
        return;
    }
    // Kept as a copy because the fields can be edited while the test runs; showResult() needs the
    // URL and password that were really used.
    m_tested = camera();
    // The name does not matter to a test; the URL must be one.
    if (const std::string wrong = NetworkCameraStore::urlProblem(m_tested); !wrong.empty()) {
        m_result->setText(QString::fromStdString(wrong));
        return;
    }
    m_result->setText("Connecting…");
    m_test->setText("Cancel &Test");
    m_tester.start(m_tested);
}

void NetworkCameraDialog::showResult(const Expected<NetworkCameraProbe>& result)
{
    m_test->setText("&Test");
    const std::string text = networkCameraTestText(m_tested, result);
    m_result->setText(QString::fromStdString(text));
    qCInfo(lcCamera, "Test of the network camera %s: %s", shownUrl(m_tested).c_str(), text.c_str());
}

// With a problem found, the base accept() is not called, so the dialog stays open and the reason
// appears in the label the test also uses.
void NetworkCameraDialog::accept()
{
    if (const std::string wrong = NetworkCameraStore::problem(camera(), m_others); !wrong.empty()) {
        m_result->setText(QString::fromStdString(wrong));
        return;
    }
    QDialog::accept();
}

// QDialog's accept() and reject() both lead here. The cancel may hold the GUI thread for up to
// NetworkCameraTest::CancelWait.
void NetworkCameraDialog::done(int result)
{
    // A test still connecting is of no use once the dialog has gone.
    m_tester.cancel();
    QDialog::done(result);
}

} // namespace avicap
