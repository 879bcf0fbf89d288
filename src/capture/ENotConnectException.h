// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The selected driver would not connect to the capture window, or no driver is selected.

#include "platform/vcl/Exception.h"

class ENotConnectException : public vcl::Exception
{
public:
    ENotConnectException() : vcl::Exception("Can not connect capture driver with capture window") {}
};
