// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Overlay was asked of a driver that has none.

#include "platform/vcl/Exception.h"

class ENoOverlayException : public vcl::Exception
{
public:
    ENoOverlayException() : vcl::Exception("Driver has no overlay mode") {}
};
