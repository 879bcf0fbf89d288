// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Message boxes and modal dialogs. All of them pass through one seam, so that a test can answer
// them and see what they showed.

#include "platform/vcl/Object.h"

#include <functional>
#include <string>

class QWidget;

namespace vcl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtnBits : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
};
using TMsgDlgButtons = unsigned;

struct ModalRequest
{
    enum class Kind { MessageBox, Dialog };
    Kind kind = Kind::MessageBox;
    std::string title;
    std::string text;                         // message boxes
    TMsgDlgType icon = TMsgDlgType::mtCustom; // message boxes
    TMsgDlgButtons buttons = 0;               // message boxes
    int defaultResult = mrNone;               // what Enter gives
    int escapeResult = mrCancel;              // what Escape or the close box give
    QWidget* dialog = nullptr;                // dialogs: the dialog, to look at and change
    std::string dialogName;                   // dialogs: its object name
    TObject* component = nullptr;             // dialogs: the form or object behind it
};

class ModalSeam
{
public:
    // The answerer returns the modal result (mrYes, mrOk, ...), or RunDialog to leave the
    // request to the real dialog. With none set, the real dialog runs in a nested event loop.
    using Answerer = std::function<int(const ModalRequest&)>;
    static constexpr int RunDialog = -1;
    static void setAnswerer(Answerer answerer);
    static void clearAnswerer();
    static Answerer answerer();

    // Runs a request: the answerer if one is set, otherwise realRun().
    static int run(const ModalRequest& request, const std::function<int()>& realRun);
};

// A message box with the box's own title ("Warning", "Error", "Information", "Confirm").
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext);
// A message box with the given title.
int MessageBoxWithTitle(const std::string& title, const std::string& message, TMsgDlgType type,
                        TMsgDlgButtons buttons);

} // namespace vcl
