// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Dialogs.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace vcl {

namespace {

// Shows message boxes and routes modal requests through one point where an installed answerer can
// reply instead of a real dialog. MessageDlg picks the title from the type and hands over to
// MessageBoxWithTitle, which describes the box in a ModalRequest and passes it to ModalSeam::run
// with a callback that builds and runs the QMessageBox. The answerer sits in one static slot
// shared by the ModalSeam functions, so it stays in force until it is replaced or cleared.
ModalSeam::Answerer& answererSlot()
{
    static ModalSeam::Answerer answerer;
    return answerer;
}

// What of a title bar the window manager's icon and buttons take, with some room to spare.
constexpr int TitleBarFurniture = 120;

// QMessageBox is as wide as its text wants: "Driver not Open." left the window manager room
// for "Vide...ture" of the title "Video Capture". Its own layout takes a row as wide as the title.
void leaveRoomForTheTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid layout the box keeps the width Qt gives it.
    if (grid == nullptr)
        return;
    QFont bold = box.font(); // title bars are mostly set in bold
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + TitleBarFurniture;
    // The spacer has no height and spans all columns of a new last row, so it widens the box
    // without shifting its contents. A title 90 pixels wide in bold asks for 90 + 120 = 210
    // pixels. The layout takes ownership of the item.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

std::string titleOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return "Warning";
    case TMsgDlgType::mtError:
        return "Error";
    case TMsgDlgType::mtInformation:
        return "Information";
    case TMsgDlgType::mtConfirmation:
        return "Confirm";
    case TMsgDlgType::mtCustom:
        break;
    }
    return {};
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

struct MessageButton
{
    unsigned bit;
    int result;
    const char* caption;
};

// The order matters twice: the first entry whose bit is set gives the default result, and the
// buttons are added to the box in this order. For mbOK | mbCancel (12) mbOK is met first, so mrOk
// is the default.
constexpr MessageButton kButtons[] = {
    {mbYes, mrYes, "&Yes"},          {mbNo, mrNo, "&No"},          {mbOK, mrOk, "OK"},
    {mbCancel, mrCancel, "Cancel"},  {mbAbort, mrAbort, "&Abort"}, {mbRetry, mrRetry, "&Retry"},
    {mbIgnore, mrIgnore, "&Ignore"},
};

// The first button is the default; Escape gives Cancel, else No, else OK (the platform's rule).
int defaultResultOf(TMsgDlgButtons buttons)
{
    for (const MessageButton& kind : kButtons)
        if (buttons & kind.bit)
            return kind.result;
    return mrOk;
}

int escapeResultOf(TMsgDlgButtons buttons)
{
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOk;
    // Abort, Retry and Ignore together (112) end here: Escape then means mrCancel although no
    // button carries it.
    return mrCancel;
}

} // namespace

void ModalSeam::setAnswerer(Answerer answerer)
{
    answererSlot() = std::move(answerer);
}
void ModalSeam::clearAnswerer()
{
    answererSlot() = nullptr;
}
ModalSeam::Answerer ModalSeam::answerer()
{
    return answererSlot();
}

int ModalSeam::run(const ModalRequest& request, const std::function<int()>& realRun)
{
    if (answererSlot()) {
        // A copy: the answer may replace the answerer.
        Answerer answerer = answererSlot();
        const int result = answerer(request);
        // RunDialog lets an answerer look at the request and still have the real dialog run.
        if (result != RunDialog)
            return result;
    }
    return realRun();
}

int MessageBoxWithTitle(const std::string& title, const std::string& message, TMsgDlgType type,
                        TMsgDlgButtons buttons)
{
    if (buttons == 0)
        buttons = mbOK;
    ModalRequest request;
    request.kind = ModalRequest::Kind::MessageBox;
    request.title = title;
    request.text = message;
    request.icon = type;
    request.buttons = buttons;
    request.defaultResult = defaultResultOf(buttons);
    request.escapeResult = escapeResultOf(buttons);
    return ModalSeam::run(request, [&] {
        QMessageBox box(iconOf(type), QString::fromStdString(title),
                        QString::fromStdString(message));
        // Stands when the box ends without a click on one of the added buttons.
        int result = request.escapeResult;
        QAbstractButton* escape = nullptr;
        std::vector<std::pair<QAbstractButton*, int>> added;
        for (const MessageButton& kind : kButtons) {
            if (!(buttons & kind.bit))
                continue;
            QPushButton* button =
                box.addButton(QString::fromUtf8(kind.caption), QMessageBox::AcceptRole);
            added.emplace_back(button, kind.result);
            if (kind.result == request.defaultResult)
                box.setDefaultButton(button);
            if (kind.result == request.escapeResult)
                escape = button;
        }
        // With AcceptRole on all buttons Qt cannot tell which of several is meant for Escape, so
        // it is named here.
        if (escape != nullptr)
            box.setEscapeButton(escape);
        leaveRoomForTheTitle(box);
        box.exec();
        // For custom buttons exec() does not return an mr... value, so the clicked button is
        // looked up to find its result.
        for (const auto& [button, buttonResult] : added)
            if (box.clickedButton() == button)
                result = buttonResult;
        return result;
    });
}

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext)
{
    (void)helpContext;
    return MessageBoxWithTitle(titleOf(type), message, type, buttons);
}

} // namespace vcl
