// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/NetworkCamerasDialog.h"

#include "platform/avicap/dialogs/ModalDialog.h"
#include "platform/avicap/dialogs/NetworkCameraDialog.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/avicap/settings/NetworkCameraStore.h"
#include "platform/vcl/Dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace avicap {

// Lists the network cameras and lets the user add, edit or remove one. add() and edit() both go
// through editAt(), which runs a NetworkCameraDialog, changes a copy of the list and passes it to
// save(); remove() also works on a copy. m_cameras is replaced only after the store has taken the
// copy, so a failed save leaves the list as it was. Row numbers in m_list are indices into
// m_cameras, which is why fill() rebuilds the rows after each change.
NetworkCamerasDialog::NetworkCamerasDialog(std::vector<NetworkCamera> cameras,
                                           std::vector<std::string> unlisted,
                                           std::vector<std::string> local, QWidget* parent)
    : QDialog(parent), m_cameras(std::move(cameras)), m_unlisted(std::move(unlisted)),
      m_local(std::move(local)), m_list(new QListWidget(this)),
      m_edit(new QPushButton("&Edit...", this)), m_remove(new QPushButton("&Remove", this))
{
    setObjectName("NetworkCamerasDialog");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Network Cameras");
    m_list->setObjectName("cameras");
    m_list->setMinimumWidth(m_list->fontMetrics().averageCharWidth() * 60);
    auto* add = new QPushButton("&Add...", this);
    add->setObjectName("add");
    m_edit->setObjectName("edit");
    m_remove->setObjectName("remove");
    // Enter and Escape are the dialog's: none of these is pressed by them.
    for (QPushButton* button : {add, m_edit, m_remove})
        button->setAutoDefault(false);
    // The local button hides the member function of the same name, hence the explicit this.
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { edit(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { remove(); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { edit(); });
    // The row is -1 when nothing is selected, and then there is nothing to edit or remove.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_edit->setEnabled(row >= 0);
        m_remove->setEnabled(row >= 0);
    });

    auto* note = new QLabel("They are numbered after the local cameras in the driver list. "
                            "Their settings, passwords included, are readable by you alone.",
                            this);
    note->setWordWrap(true);
    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(m_edit);
    side->addWidget(m_remove);
    side->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(side);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(note);
    layout->addWidget(buttons);
    fill(m_cameras.empty() ? -1 : 0);
}

std::string NetworkCamerasDialog::run()
{
    // The result does not matter: Close is the only button, it rejects, and each change was saved
    // when it was made.
    runModalDialog(*this);
    return m_changed;
}

void NetworkCamerasDialog::fill(int selected)
{
    m_list->clear();
    for (const NetworkCamera& camera : m_cameras) {
        QString text = QString::fromStdString(camera.name + "  " + shownUrl(camera));
        if (std::find(m_unlisted.begin(), m_unlisted.end(), camera.name) != m_unlisted.end())
            text += "  (not in the driver list: no place left)";
        m_list->addItem(text);
    }
    m_list->setCurrentRow(selected);
    // Set here as well because currentRowChanged is not emitted when the row stays the same: an
    // empty list goes from -1 to -1, and the buttons would stay enabled.
    m_edit->setEnabled(selected >= 0);
    m_remove->setEnabled(selected >= 0);
}

void NetworkCamerasDialog::add()
{
    // The index is the one the new camera gets once it is appended, so editAt() can use next[at]
    // in both cases.
    editAt(m_cameras.size(), NetworkCamera{}, true);
}

void NetworkCamerasDialog::edit()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_cameras.size()))
        return;
    editAt(static_cast<std::size_t>(row), m_cameras[static_cast<std::size_t>(row)], false);
}

// The camera is taken by value: edit() passes an element of m_cameras, which save() overwrites,
// and the old name is still needed afterwards to notice a rename.
bool NetworkCamerasDialog::editAt(std::size_t at, NetworkCamera camera, bool adding)
{
    // The edited camera is left out, or keeping its name would count as a clash with itself.
    std::vector<NetworkCamera> others = m_cameras;
    if (!adding)
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(at));
    // A local camera's name would share its settings, and --device NAME would find the first.
    for (const std::string& name : m_local) {
        NetworkCamera taken;
        taken.name = name;
        others.push_back(taken);
    }
    NetworkCameraDialog dialog(camera, others, this);
    if (!runModalDialog(dialog))
        return false;
    std::vector<NetworkCamera> next = m_cameras;
    if (adding)
        next.push_back(dialog.camera());
    else
        next[at] = dialog.camera();
    if (!save(next))
        return false;
    // A renamed camera keeps its stamp, compression and playback rate, which go by its name.
    if (!adding && camera.name != next[at].name) {
        const DriverDescription before{camera.name, {}, false};
        const DriverDescription after{next[at].name, {}, false};
        // Renaming "Porch" to "Gate" loads the settings kept under "Porch" and saves them under
        // "Gate". A failure is only reported, since the camera list itself is already saved by
        // then.
        if (const Result kept =
                DriverSettingsStore::save(after, DriverSettingsStore::load(before, {}));
            !kept)
            vcl::MessageBoxWithTitle("Network Cameras", kept.error(), vcl::TMsgDlgType::mtError,
                                     vcl::mbOK);
    }
    m_changed = next[at].name;
    fill(static_cast<int>(at));
    return true;
}

void NetworkCamerasDialog::remove()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_cameras.size()))
        return;
    const std::string name = m_cameras[static_cast<std::size_t>(row)].name;
    // Closing the question without an answer of Yes keeps the camera.
    if (vcl::MessageBoxWithTitle("Network Cameras", "Remove the camera \"" + name + "\"?",
                                 vcl::TMsgDlgType::mtConfirmation,
                                 vcl::mbYes | vcl::mbNo) != vcl::mrYes)
        return;
    std::vector<NetworkCamera> next = m_cameras;
    next.erase(next.begin() + row);
    if (!save(next))
        return;
    // Keeps run() from returning the name of a camera that is no longer there.
    if (m_changed == name)
        m_changed.clear();
    // Selects the camera that moved up into the row, or the new last one: removing row 2 of three
    // gives min(2, 1) = 1. Removing the only camera gives min(0, -1) = -1, no selection.
    fill(std::min(row, static_cast<int>(m_cameras.size()) - 1));
}

// Shows the store's error itself, so callers need only stop on false.
bool NetworkCamerasDialog::save(const std::vector<NetworkCamera>& cameras)
{
    if (const Result saved = NetworkCameraStore::save(cameras); !saved) {
        vcl::MessageBoxWithTitle("Network Cameras", saved.error(), vcl::TMsgDlgType::mtError,
                                 vcl::mbOK);
        return false;
    }
    m_cameras = cameras;
    return true;
}

} // namespace avicap
