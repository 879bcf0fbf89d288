// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A recording step needs an open capture window.

#include "platform/vcl/Exception.h"

class ENotOpen : public vcl::Exception
{
public:
    ENotOpen() : vcl::Exception("Driver not Open") {}
};
