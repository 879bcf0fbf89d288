// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/ComboBox.h"

#include "platform/win/Window.h"

#include <QComboBox>

namespace vcl {

// Wraps a QComboBox and keeps a copy of its items, filled in the same order so that an index means
// the same in both. OnChange hangs on the activated signal, which Qt sends for the user's choice
// only, so SetItems and SetItemIndex do not raise it.
TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner)
{
    auto widget = std::make_unique<QComboBox>();
    QObject::connect(widget.get(), &QComboBox::activated, widget.get(), [this] {
        if (OnChange)
            win::dispatchGuarded([this] { OnChange(this); });
    });
    setWidget(widget.release()); // the control owns its widget from here
    SetColor(clWindow);
    SetStyle(TComboBoxStyle::csDropDown);
}

QComboBox* TComboBox::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

void TComboBox::SetStyle(TComboBoxStyle value)
{
    m_style = value;
    comboBox()->setEditable(value == TComboBoxStyle::csDropDown);
}

void TComboBox::SetItems(const TStringList& items)
{
    m_items.Assign(items);
    QComboBox* box = comboBox();
    box->clear();
    for (int i = 0; i < m_items.Count(); ++i)
        box->addItem(QString::fromStdString(m_items[i]));
    // Qt makes the first item added to an empty box current, so the selection has to be cleared
    // after filling.
    box->setCurrentIndex(-1);
}

int TComboBox::ItemIndex() const
{
    return comboBox()->currentIndex();
}

void TComboBox::SetItemIndex(int value)
{
    // With three items, 0 to 2 select and 3 or -5 clear.
    comboBox()->setCurrentIndex(value >= 0 && value < m_items.Count() ? value : -1);
}

std::string TComboBox::Text() const
{
    return comboBox()->currentText().toStdString();
}

} // namespace vcl
