// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A combo box. As a drop-down list (csDropDownList) the user can only pick one of its items; as
// a drop-down (csDropDown) the text can be typed as well.

// Control.h needs QWidget complete.
#include <QWidget>

#include "platform/vcl/TStringList.h"
#include "platform/vcl/WinControl.h"

#include <string>

class QComboBox;

namespace vcl {

enum class TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TWinControl
{
public:
    explicit TComboBox(TComponent* AOwner);

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle value);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int value) { m_itemHeight = value; }

    // The items; setting them copies the given list and leaves no item selected.
    const TStringList& Items() const { return m_items; }
    void SetItems(const TStringList& items);

    // -1 when no item is selected; setting -1 or an index without an item clears the selection.
    int ItemIndex() const;
    void SetItemIndex(int value);
    std::string Text() const;

    // Runs when the user picks another item.
    TNotifyEvent OnChange;

private:
    QComboBox* comboBox() const;

    TComboBoxStyle m_style = TComboBoxStyle::csDropDown;
    int m_itemHeight = 13;
    TStringList m_items;
};

} // namespace vcl
