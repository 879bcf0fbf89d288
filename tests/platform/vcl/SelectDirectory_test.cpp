// SPDX-License-Identifier: GPL-2.0-or-later
// The folder picker goes through the dialog seam: opened at the folder given (or its nearest
// parent that exists), the chosen folder comes back; cancelled, nothing changes.
#include "platform/vcl/SelectDirectory.h"

#include "support/vcl/ScriptedDialogs.h"
#include "support/vcl/TempFolder.h"

#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

namespace {

class SelectDirectoryTest : public ::testing::Test
{
protected:
    testing_support::ScriptedDialogs dialogs;
    testing_support::TempFolder root;
};

TEST_F(SelectDirectoryTest, TheChosenFolderComesBack)
{
    const std::string chosen = root.mkdir("cam");
    QString opened;
    dialogs.answerWith([&](const vcl::ModalRequest& request) {
        auto* dialog = qobject_cast<QFileDialog*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        opened = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString(chosen));
        return vcl::mrOk;
    });
    std::string folder = root.path() + "/gone/deeper/"; // opens at the nearest folder there is
    ASSERT_TRUE(vcl::SelectDirectory("Recording Folder", "/", folder));
    EXPECT_EQ(folder, chosen);
    EXPECT_EQ(opened.toStdString(), root.path());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, "Recording Folder");
    EXPECT_EQ(dialogs.shown()[0].dialogName, "SelectDirectory");
}

TEST_F(SelectDirectoryTest, CancelledLeavesTheFolderAsItWas)
{
    dialogs.answer(vcl::mrCancel);
    std::string folder = root.path() + "/";
    EXPECT_FALSE(vcl::SelectDirectory("Recording Folder", "/", folder));
    EXPECT_EQ(folder, root.path() + "/");
}

} // namespace
