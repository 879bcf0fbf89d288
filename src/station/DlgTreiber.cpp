// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/DlgTreiber.h"

#include "platform/vcl/DesignFont.h"
#include "platform/vcl/TabOrder.h"

// Builds the driver picker: a fixed-size modal dialog with a frame, a drop-down list and two
// buttons. The list is left empty here and no handlers are attached; the buttons report the choice
// through their modal results, mrOk or mrCancel.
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
    // This style allows picking from the list but no typed text.
    ComboBox1->SetStyle(vcl::TComboBoxStyle::csDropDownList);
    ComboBox1->SetItemHeight(13);
    ComboBox1->SetTabOrder(2);

    // Comes last because it needs the controls and their order numbers in place: OK 0, Cancel 1
    // and the list 2, although the list is created after the buttons.
    vcl::ApplyTabOrder(*this, *this);
}
