// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The platform gave no capture window.

#include "platform/vcl/Exception.h"

class ENoCapWindowException : public vcl::Exception
{
public:
    ENoCapWindowException() : vcl::Exception("Can not create capture window") {}
};
