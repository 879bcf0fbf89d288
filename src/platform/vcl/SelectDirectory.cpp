// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/SelectDirectory.h"

#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vcl {

namespace {

// The folder itself when it exists, else its nearest parent that does.
QString existingFolder(QString path)
{
    // For /a/b/c where only /a exists, the loop tries /a/b and then stops at /a. An empty path is
    // returned as it is.
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        // The root is its own parent; without this test a root that is no folder would loop
        // forever.
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

} // namespace

bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory)
{
    // Root matters only when Directory is empty; it sets the starting folder and does not confine
    // the user to it.
    const QString start = existingFolder(
        QDir::cleanPath(QString::fromStdString(Directory.empty() ? Root : Directory)));
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(Caption), start);
    dialog.setObjectName("SelectDirectory");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);

    ModalRequest request;
    request.kind = ModalRequest::Kind::Dialog;
    request.title = Caption;
    request.dialog = &dialog;
    request.dialogName = "SelectDirectory";
    request.defaultResult = mrOk;
    request.escapeResult = mrCancel;
    // Translates Qt's dialog code into the modal results that the request names as its defaults.
    const int result = ModalSeam::run(
        request, [&] { return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel; });
    const QStringList chosen = dialog.selectedFiles();
    // The result is tested as well as the selection, because a cancelled dialog can still report a
    // selected folder. Directory is written only after these tests.
    if (result != mrOk || chosen.isEmpty() || chosen.front().isEmpty())
        return false;
    Directory = QDir::cleanPath(chosen.front()).toStdString();
    return true;
}

} // namespace vcl
