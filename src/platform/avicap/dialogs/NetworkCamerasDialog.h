// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The network cameras of the settings: a list to add a camera to, and to edit, test or remove
// one. Each change is saved at once; the driver list takes it up when it is next looked at.

#include "platform/avicap/drivers/network/NetworkCamera.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace avicap {

class NetworkCamerasDialog : public QDialog
{
public:
    // Object names for tests: the dialog "NetworkCamerasDialog", its list "cameras", its buttons
    // "add", "edit", "remove". unlisted: the names the driver list has no place for; local:
    // the names of the other drivers listed, which a camera must not take either.
    NetworkCamerasDialog(std::vector<NetworkCamera> cameras, std::vector<std::string> unlisted,
                         std::vector<std::string> local = {}, QWidget* parent = nullptr);

    // Runs the dialog modally (through the dialog seam); the name of the camera added or edited
    // last, empty when none was.
    std::string run();

    const std::vector<NetworkCamera>& cameras() const { return m_cameras; }

private:
    void add();
    void edit();
    void remove();
    // Runs the camera dialog; true when it was confirmed and the list saved with its camera.
    bool editAt(std::size_t at, NetworkCamera camera, bool adding);
    bool save(const std::vector<NetworkCamera>& cameras);
    void fill(int selected);

    std::vector<NetworkCamera> m_cameras;
    std::vector<std::string> m_unlisted;
    std::vector<std::string> m_local;
    std::string m_changed;
    QListWidget* m_list;
    QPushButton* m_edit;
    QPushButton* m_remove;
};

} // namespace avicap
