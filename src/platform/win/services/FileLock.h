// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A lock file held by one running process: an exclusive flock(2) on a small file of its own,
// made with mode 0600, which holds a line that tells others who holds it. The kernel drops the
// lock when its holder ends, kill -9 included; a file left behind is taken by the next holder.

#include "platform/win/Result.h"
#include "platform/win/UniqueFd.h"

#include <cerrno>
#include <string>

namespace win {

class FileLock
{
public:
    FileLock() = default; // holds nothing
    // Tries once, never waits. Holding it, writes holder into the file.
    FileLock(const std::string& path, const std::string& holder);
    // The moved-from lock holds nothing.
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Success while held; otherwise the failing call with its errno, EWOULDBLOCK when another
    // process holds it.
    const Result& result() const { return m_result; }
    bool holds() const { return m_result.ok(); }
    bool heldByAnother() const { return m_result.errorNumber() == EWOULDBLOCK; }
    // Held by another: the line its holder wrote, "" when there is none yet.
    const std::string& otherHolder() const { return m_otherHolder; }

    // Whether some process holds the lock at path now; a missing file is held by nobody. Takes
    // no lock that could keep a holder out for longer than the look.
    static bool isHeld(const std::string& path);

private:
    static Result nothingLocked() { return Result::failure("Nothing is locked"); }

    UniqueFd m_fd;
    Result m_result = nothingLocked();
    std::string m_otherHolder;
};

} // namespace win
