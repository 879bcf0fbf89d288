// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Owns a POSIX file descriptor. A file written through one is closed with close(), which says
// whether the close failed (some file systems report the last write errors only there); the
// destructor closes what is still open for descriptors where that cannot lose anything.

#include "platform/win/Result.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace win {

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // A close that failed says so with its errno; the descriptor is gone either way (Linux frees
    // it even then, so a close is never tried twice).
    Result close()
    {
        if (m_fd < 0 || ::close(release()) == 0)
            return Result::success();
        return errnoFailure("close", errno);
    }

private:
    int m_fd = -1;
};

} // namespace win
