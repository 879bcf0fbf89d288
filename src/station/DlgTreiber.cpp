// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/DlgTreiber.h"

#include "capture/Videocap.h"
#include "capture/vfw.h"

#include "platform/vcl/DesignFont.h"
#include "platform/vcl/TabOrder.h"

// Lays out the driver dialog and keeps its selection meaningful while the network cameras are
// edited. The constructor creates the controls and leaves the driver list empty; NetworkBtnClick
// fills it again after the camera dialog closes. There a row's position is taken as the driver's
// number, so the rows must follow the driver numbers.
TDlgEinstell::TDlgEinstell(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetName("DlgEinstell");
    widget()->setFont(vcl::DesignFont()); // the owner's font (ParentFont)
    SetCaption("Captrue Driver");
    SetColor(vcl::clBtnFace);
    SetPosition(vcl::TPosition::poScreenCenter);
    SetClientWidth(309);
    SetClientHeight(108);
    SetBorderStyle(vcl::TFormBorderStyle::bsDialog);

    Bevel1 = new vcl::TBevel(this); // owned by the dialog, as every control below
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(8, 8, 297, 49);
    Bevel1->SetShape(vcl::TBevelShape::bsFrame);

    OKBtn = new vcl::TButton(this);
    OKBtn->SetName("OKBtn");
    OKBtn->SetParent(this);
    OKBtn->SetBounds(55, 68, 75, 25);
    OKBtn->SetCaption("OK");
    OKBtn->SetDefault(true);
    // The modal result closes the dialog with mrOk, so neither this button nor Cancel needs a
    // click handler.
    OKBtn->SetModalResult(vcl::mrOk);
    OKBtn->SetTabOrder(0);

    CancelBtn = new vcl::TButton(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(this);
    CancelBtn->SetBounds(159, 68, 75, 25);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(vcl::mrCancel);
    CancelBtn->SetTabOrder(1);

    ComboBox1 = new vcl::TComboBox(this);
    ComboBox1->SetName("ComboBox1");
    ComboBox1->SetParent(this);
    ComboBox1->SetBounds(24, 16, 265, 21);
    // A list to pick from, without free text.
    ComboBox1->SetStyle(vcl::TComboBoxStyle::csDropDownList);
    ComboBox1->SetItemHeight(13);
    ComboBox1->SetTabOrder(2);

    // Beside Cancel, where the design has room: the design's controls stay as they are.
    NetworkBtn = new vcl::TButton(this);
    NetworkBtn->SetName("NetworkBtn");
    NetworkBtn->SetParent(this);
    NetworkBtn->SetBounds(240, 68, 61, 25);
    NetworkBtn->SetCaption("Network...");
    NetworkBtn->SetTabOrder(3);
    NetworkBtn->SetAccelerator('N');
    NetworkBtn->SetHint("Add, edit, test or remove network cameras (Alt+N)");
    // Capturing this is sound because the dialog owns the button, which does not outlive it.
    NetworkBtn->OnClick = [this](vcl::TObject* Sender) { NetworkBtnClick(Sender); };

    // Comes after the last SetTabOrder, when the four numbers 0 to 3 are set.
    vcl::ApplyTabOrder(*this, *this);
}

void TDlgEinstell::NetworkBtnClick(vcl::TObject* Sender)
{
    (void)Sender;
    // The index is -1 when nothing is selected, and before is then empty.
    const int previous = ComboBox1->ItemIndex();
    const std::string before =
        previous >= 0 && previous < ComboBox1->Items().Count() ? ComboBox1->Items()[previous] : "";
    char name[80] = "";
    const bool changed = capNetworkCamerasDialogA(Handle(), name, sizeof name) != FALSE;
    // Replacing the rows can put another driver at the old index, so the selection is carried over
    // by its text.
    ComboBox1->SetItems(*ListCaptureDrivers());
    int selected = ComboBox1->Items().IndexOf(before);
    if (changed)
        for (int index = 0; index < ComboBox1->Items().Count(); ++index) {
            char driver[80] = "";
            // The version is not needed, hence the null buffer. There is no break: of several
            // drivers with the returned name the last is selected.
            if (capGetDriverDescriptionA(static_cast<WORD>(index), driver, sizeof driver, nullptr,
                                         0) &&
                std::string(driver) == name)
                selected = index;
        }
    // Still -1 when the earlier driver is gone and no name matched, which leaves nothing selected.
    ComboBox1->SetItemIndex(selected);
}
