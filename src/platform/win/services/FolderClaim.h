// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A recording folder claimed by one running process: an exclusive flock(2) on the folder's own
// descriptor. Nothing is written into the folder, and the kernel drops the claim when its holder
// ends, kill -9 and crashes included, so no stale claim is ever left behind. flock belongs to
// the open descriptor, so two claims on one folder conflict within one process too.

#include "platform/win/Result.h"
#include "platform/win/UniqueFd.h"

#include <cerrno>
#include <string>
#include <sys/types.h>

namespace win {

class FolderClaim
{
public:
    FolderClaim() = default; // holds nothing
    // Tries once, never waits.
    explicit FolderClaim(const std::string& folder);
    ~FolderClaim();
    FolderClaim(FolderClaim&& other) noexcept;
    FolderClaim& operator=(FolderClaim&& other) noexcept;
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    // Success while this object holds the folder. Otherwise the failing call and its errno:
    // EWOULDBLOCK when another holder has the folder (heldByAnother()), the errno of open, fstat
    // or flock when the folder cannot be opened or its file system takes no such lock.
    const Result& result() const { return m_result; }
    bool holds() const { return m_result.ok(); }
    bool heldByAnother() const { return m_result.errorNumber() == EWOULDBLOCK; }
    const std::string& folder() const { return m_folder; }
    // Held by another: its process id from /proc/locks, 0 when it cannot be told.
    pid_t holderPid() const { return m_holderPid; }
    // Held by another: its program name (/proc/PID/comm), "" when unknown.
    const std::string& holderName() const { return m_holderName; }

    // True when this claim holds the directory that folder names (by identity, not by name).
    bool covers(const std::string& folder) const;

private:
    static Result nothingClaimed() { return Result::failure("No folder is claimed"); }
    void release();

    std::string m_folder;
    UniqueFd m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    Result m_result = nothingClaimed();
    pid_t m_holderPid = 0;
    std::string m_holderName;
};

} // namespace win
