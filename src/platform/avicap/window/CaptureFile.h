// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file a capture window records into, as the program named it: a name too long is refused,
// never cut, and space for the recording can be reserved ahead.

#include "platform/avicap/base/Result.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <optional>
#include <string>

namespace avicap {

class CaptureFile
{
public:
    // Paths of this length or longer are refused, never cut.
    static constexpr std::size_t MaxPathBytes = MAX_PATH;

    // Takes name as the capture file; false when it is too long, which leaves no file set.
    bool setName(const char* name);

    const std::string& path() const { return m_path; }
    bool exists() const;
    // Whether the last name given was refused for its length.
    bool refused() const { return m_refusedLength.has_value(); }
    // Fails with the reason a recording cannot be opened under the name: none set, or too long.
    Result usable() const;

    // Reserves bytes for the file; fails when the disk cannot hold them, or with the system's
    // reason.
    Result allocate(long long bytes) const;

private:
    std::string m_path;
    std::optional<std::size_t> m_refusedLength;
};

} // namespace avicap
