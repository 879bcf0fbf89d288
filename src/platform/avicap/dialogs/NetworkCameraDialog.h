// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One network camera to add or edit: its name, URL, credentials and options, and "Test", which
// connects to it as the fields stand and shows the stream's size and codec or why it failed.

#include "platform/avicap/dialogs/NetworkCameraTest.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace avicap {

class NetworkCameraDialog : public QDialog
{
public:
    // Object names for tests: the dialog "NetworkCameraDialog"; the line edits "name", "url",
    // "user", "password"; the combo box "transport"; the check boxes "snapshot", "selfSigned";
    // the button "test" and the label "testResult". others: the cameras the name must not take.
    NetworkCameraDialog(const NetworkCamera& camera, std::vector<NetworkCamera> others,
                        QWidget* parent = nullptr);

    // The camera as the fields stand, its URL's credentials moved beside it.
    NetworkCamera camera() const;

    void accept() override;
    void done(int result) override;

private:
    void toggleTest();
    void showResult(const Expected<NetworkCameraProbe>& result);
    void updateOptions();

    std::vector<NetworkCamera> m_others;
    QLineEdit* m_name;
    QLineEdit* m_url;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QComboBox* m_transport;
    QCheckBox* m_snapshot;
    QCheckBox* m_selfSigned;
    QPushButton* m_test;
    QLabel* m_result;
    NetworkCameraTest m_tester;
    NetworkCamera m_tested; // what the running test connects to
};

} // namespace avicap
