// SPDX-License-Identifier: GPL-2.0-or-later
// The network cameras' dialogs: a camera added, edited and removed is saved as it was
// confirmed; a name or URL that cannot be a camera keeps the dialog open with the reason; "Test"
// runs off the GUI thread, can be cancelled, and never shows the password.

#include "platform/avicap/dialogs/NetworkCameraDialog.h"
#include "platform/avicap/dialogs/NetworkCamerasDialog.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/avicap/settings/NetworkCameraStore.h"
#include "platform/vcl/Dialogs.h"
#include "support/avicap/base/Succeeded.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/ScriptedDialogs.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace avicap {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing_support::ScriptedDialogs;
using testing_support::succeeded;

void setText(QWidget* dialog, const char* name, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(text);
}

void click(QWidget* dialog, const char* name)
{
    auto* button = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

QString resultText(QWidget* dialog)
{
    return dialog->findChild<QLabel*>("testResult")->text();
}

// Confirms the camera dialog as its OK button does: what accept() refuses stays open.
int confirm(const vcl::ModalRequest& request)
{
    auto* dialog = qobject_cast<QDialog*>(request.dialog);
    dialog->accept();
    return dialog->result() == QDialog::Accepted ? vcl::mrOk : vcl::mrCancel;
}

// Runs the event loop until the test's result is shown, for up to 20 s.
bool waitForResult(QWidget* dialog, const QString& before)
{
    QElapsedTimer clock;
    clock.start();
    while (resultText(dialog) == before && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return resultText(dialog) != before;
}

class NetworkCamerasDialogTest : public testing::Test
{
protected:
    // Opens the list, presses button, answers the camera dialog with camera.
    std::string pressAndFill(const char* button, const std::function<void(QWidget*)>& fill)
    {
        dialogs.answerWith([=, this](const vcl::ModalRequest& list) {
            listShown = list.dialog->findChild<QListWidget*>("cameras")->count();
            click(list.dialog, button);
            return vcl::mrCancel;
        });
        dialogs.answerWith([=](const vcl::ModalRequest& camera) {
            fill(camera.dialog);
            return confirm(camera);
        });
        NetworkCamerasDialog dialog(NetworkCameraStore::load(), {}, {"HD Webcam C270"});
        return dialog.run();
    }

    testing_support::ScopedPlaces places;
    ScriptedDialogs dialogs;
    int listShown = -1;
};

TEST_F(NetworkCamerasDialogTest, ACameraAddedIsSavedWithItsCredentialsBesideTheUrl)
{
    const std::string added = pressAndFill("add", [](QWidget* camera) {
        setText(camera, "name", "Yard");
        setText(camera, "url", "rtsp://admin:hunter2@192.168.1.20/stream2");
        camera->findChild<QCheckBox*>("selfSigned")->setChecked(true);
    });
    EXPECT_EQ(added, "Yard");
    const std::vector<NetworkCamera> stored = NetworkCameraStore::load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].url, "rtsp://192.168.1.20/stream2");
    EXPECT_EQ(stored[0].user, "admin");
    EXPECT_EQ(stored[0].password, "hunter2");
    EXPECT_TRUE(stored[0].acceptSelfSigned);
}

TEST_F(NetworkCamerasDialogTest, TheListShowsNoPassword)
{
    NetworkCamera camera;
    camera.name = "Yard";
    camera.url = "rtsp://cam/live";
    camera.user = "admin";
    camera.password = "hunter2";
    dialogs.answerWith([](const vcl::ModalRequest& list) {
        const auto* cameras = list.dialog->findChild<QListWidget*>("cameras");
        EXPECT_EQ(cameras->count(), 1);
        EXPECT_THAT(cameras->item(0)->text().toStdString(), HasSubstr("Yard"));
        EXPECT_THAT(cameras->item(0)->text().toStdString(), Not(HasSubstr("hunter2")));
        return vcl::mrCancel;
    });
    NetworkCamerasDialog dialog({camera}, {});
    EXPECT_THAT(dialog.run(), IsEmpty());
}

TEST_F(NetworkCamerasDialogTest, ACameraThatCannotBeKeptStaysInItsDialogWithTheReason)
{
    NetworkCamera first;
    first.name = "Yard";
    first.url = "rtsp://cam/1";
    ASSERT_TRUE(succeeded(NetworkCameraStore::save({first})));
    struct Case
    {
        const char* name;
        const char* url;
        const char* reason;
    };
    for (const Case& c : {Case{"yard", "rtsp://cam/2", "Another driver"},
                          Case{"HD Webcam C270", "rtsp://cam/2", "Another driver"},
                          Case{"Gate", "ftp://cam/2", "must begin with"},
                          Case{"", "rtsp://cam/2", "needs a name"}}) {
        std::string reason;
        const std::string added = pressAndFill("add", [&](QWidget* camera) {
            setText(camera, "name", c.name);
            setText(camera, "url", c.url);
            auto* dialog = qobject_cast<QDialog*>(camera);
            dialog->accept();
            EXPECT_TRUE(dialog->isVisible() || dialog->result() != QDialog::Accepted);
            reason = resultText(camera).toStdString();
            setText(camera, "name", "");
        });
        EXPECT_THAT(added, IsEmpty()) << c.name;
        EXPECT_THAT(reason, HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(NetworkCameraStore::load().size(), 1u) << c.name;
    }
}

TEST_F(NetworkCamerasDialogTest, EditingKeepsThePlaceAndRemovingAsksFirst)
{
    std::vector<NetworkCamera> cameras(2);
    cameras[0].name = "Yard";
    cameras[0].url = "rtsp://cam/1";
    cameras[1].name = "Gate";
    cameras[1].url = "rtsp://cam/2";
    ASSERT_TRUE(succeeded(NetworkCameraStore::save(cameras)));

    DriverSettings yard;
    yard.stamp = false;
    yard.playbackRate = 25;
    ASSERT_TRUE(succeeded(DriverSettingsStore::save({"Yard", {}, false}, yard)));
    EXPECT_EQ(pressAndFill("edit", [](QWidget* camera) { setText(camera, "name", "Front yard"); }),
              "Front yard");
    const DriverSettings renamed = DriverSettingsStore::load({"Front yard", {}, false}, {});
    EXPECT_FALSE(renamed.stamp); // the camera's own settings went with its name
    EXPECT_EQ(renamed.playbackRate, 25);
    EXPECT_EQ(listShown, 2);
    ASSERT_EQ(NetworkCameraStore::load().size(), 2u);
    EXPECT_EQ(NetworkCameraStore::load()[0].name, "Front yard");

    for (const int answer : {vcl::mrNo, vcl::mrYes}) {
        dialogs.clear();
        dialogs.answerWith([](const vcl::ModalRequest& list) {
            click(list.dialog, "remove");
            return vcl::mrCancel;
        });
        dialogs.answer(answer);
        NetworkCamerasDialog dialog(NetworkCameraStore::load(), {});
        dialog.run();
        ASSERT_EQ(dialogs.shown().size(), 2u);
        EXPECT_THAT(dialogs.shown()[1].text, HasSubstr("Remove the camera \"Front yard\"?"));
    }
    ASSERT_EQ(NetworkCameraStore::load().size(), 1u);
    EXPECT_EQ(NetworkCameraStore::load()[0].name, "Gate");
}

// A socket listening on the loopback that accepts nobody: connections wait in its backlog.
class SilentListener
{
public:
    SilentListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback socket";
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { close(); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }
    bool connectionWaiting() const
    {
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    int m_port = 0;
};

class NetworkCameraTestButton : public testing::Test
{
protected:
    NetworkCameraDialog dialog{NetworkCamera{}, {}};
};

TEST_F(NetworkCameraTestButton, AFailedTestSaysWhyWithoutThePassword)
{
    SilentListener closed;
    const int port = closed.port();
    closed.close(); // nobody listens there now
    setText(&dialog, "url", QString("rtsp://admin:hunter2@127.0.0.1:%1/live").arg(port));
    click(&dialog, "test");
    EXPECT_EQ(resultText(&dialog), "Connecting…");
    ASSERT_TRUE(waitForResult(&dialog, "Connecting…"));
    EXPECT_THAT(resultText(&dialog).toStdString(), StartsWith("Failed: "));
    EXPECT_THAT(resultText(&dialog).toStdString(), Not(HasSubstr("hunter2")));
    EXPECT_EQ(dialog.findChild<QPushButton*>("test")->text(), "&Test");
}

TEST_F(NetworkCameraTestButton, ATestOfACameraThatNeverAnswersCanBeCancelled)
{
    const SilentListener silent;
    setText(&dialog, "url", QString("http://127.0.0.1:%1/cam.mjpg").arg(silent.port()));
    click(&dialog, "test");
    // The GUI thread goes on meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (!silent.connectionWaiting() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(silent.connectionWaiting());
    EXPECT_EQ(resultText(&dialog), "Connecting…");
    click(&dialog, "test");
    EXPECT_EQ(resultText(&dialog), "Test cancelled.");
    QApplication::processEvents();
    EXPECT_EQ(resultText(&dialog), "Test cancelled.");
}

TEST_F(NetworkCameraTestButton, AUrlThatIsNoCameraIsNotTried)
{
    setText(&dialog, "url", "file:///etc/passwd");
    click(&dialog, "test");
    EXPECT_THAT(resultText(&dialog).toStdString(), HasSubstr("must begin with"));
}

} // namespace
} // namespace avicap
