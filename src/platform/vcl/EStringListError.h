// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A string list used outside its bounds: "List index out of bounds (%d)" and the like.

#include "platform/vcl/Exception.h"

namespace vcl {

class EStringListError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace vcl
