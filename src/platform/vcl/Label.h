// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A text label. With AutoSize (the default) it takes the size of its caption in its font, keeping
// its left and top.

// Control.h needs QWidget complete.
#include <QWidget>

#include "platform/vcl/Control.h"

#include <QFont>

#include <optional>
#include <string>

class QLabel;

namespace vcl {

class TLabel : public TControl
{
public:
    explicit TLabel(TComponent* AOwner);

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);

    // The parent's font reaches the label here, so the size follows it.
    void SetParent(TWinControl* parent) override;

private:
    QLabel* label() const;
    void adjustToCaption();

    std::string m_caption;
    bool m_autoSize = true;
    QFont m_measuredFont; // the font of the last measure
    std::optional<bool> m_tabularDigits;
};

} // namespace vcl
