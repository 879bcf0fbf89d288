// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The driver dialog: a list of the installed capture drivers to pick one from, and the button
// that adds, edits, tests and removes the network cameras among them.

#include "platform/vcl/Bevel.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Form.h"

class TDlgEinstell : public vcl::TForm
{
public:
    explicit TDlgEinstell(vcl::TComponent* AOwner);

    vcl::TButton* OKBtn;
    vcl::TButton* CancelBtn;
    vcl::TComboBox* ComboBox1;
    vcl::TBevel* Bevel1;
    vcl::TButton* NetworkBtn;

    // Opens the capture service's network cameras, then lists the drivers again: the camera
    // added or edited is selected, else the driver selected before.
    void NetworkBtnClick(vcl::TObject* Sender);
};
