// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A bevel: a box or a frame line drawn lowered or raised, behind the controls it groups.

// Control.h needs QWidget complete.
#include <QWidget>

#include "platform/vcl/Control.h"

class QFrame;

namespace vcl {

enum class TBevelShape { bsBox, bsFrame };
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl
{
public:
    explicit TBevel(TComponent* AOwner);

    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle value);

    // Behind the controls placed on the same parent.
    void SetParent(TWinControl* parent) override;

private:
    QFrame* frame() const;
    void applyShape();

    TBevelShape m_shape = TBevelShape::bsBox;
    TBevelStyle m_style = TBevelStyle::bsLowered;
};

} // namespace vcl
