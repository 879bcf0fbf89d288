// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/InstanceName.h"

#include <utility>

namespace win {

namespace {

// Keeps one process-wide string in a function-local static, built at its first use, so even
// callers during static initialisation find it constructed.
std::string& name()
{
    static std::string instance;
    return instance;
}

} // namespace

void setInstanceName(std::string instance)
{
    name() = std::move(instance);
}

const std::string& instanceName()
{
    return name();
}

} // namespace win
