// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The buffer file could not be made or preallocated.

#include "platform/vcl/Exception.h"

#include <string>

class EBufferFileError : public vcl::Exception
{
public:
    EBufferFileError() : vcl::Exception("Could not create tmp file") {}
    // The same failure with its cause, where the platform gave one.
    explicit EBufferFileError(const std::string& cause)
        : vcl::Exception("Could not create tmp file: " + cause)
    {
    }
};
