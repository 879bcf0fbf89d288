// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace win {

namespace {

// Takes, hands over and probes an flock() lock on a file. The constructor opens the file, tries
// the lock and then writes its holder line; on a failure it records the result, and the local
// descriptor closes on return. Only full success moves the descriptor into m_fd, which keeps the
// lock for as long as it stays open. Lock calls go through flockRetried(), which repeats those a
// signal interrupted.
int flockRetried(int fd, int operation)
{
    int result = 0;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

std::string firstLine(int fd)
{
    std::array<char, 512> buffer{};
    // Reads at most 512 bytes. An empty or unreadable file gives "", and text without a line break
    // is taken whole.
    const ssize_t length = ::pread(fd, buffer.data(), buffer.size(), 0);
    if (length <= 0)
        return {};
    std::string text(buffer.data(), static_cast<std::size_t>(length));
    return text.substr(0, text.find('\n'));
}

} // namespace

FileLock::FileLock(const std::string& path, const std::string& holder)
{
    // O_NOFOLLOW: a link planted under the name is never written through.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        m_result = errnoFailure("open " + path, errno);
        return;
    }
    if (flockRetried(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        m_result = errnoFailure("flock " + path, errno);
        if (heldByAnother())
            m_otherHolder = firstLine(fd.get());
        return;
    }
    const std::string line = holder + "\n";
    // Emptied only under the lock, since until then the line may belong to a running holder.
    // Without this, a shorter line would leave the tail of the old one.
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
        m_result = errnoFailure("write " + path, errno);
        return;
    }
    m_fd = std::move(fd);
    m_result = Result::success();
}

FileLock::FileLock(FileLock&& other) noexcept
{
    *this = std::move(other);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        m_fd = std::move(other.m_fd);
        m_result = std::exchange(other.m_result, nothingLocked());
        m_otherHolder = std::move(other.m_otherHolder);
    }
    return *this;
}

bool FileLock::isHeld(const std::string& path)
{
    // No O_CREAT, so that a look does not make the file.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    // A shared lock for a moment: it fails only against the holder's exclusive one.
    if (flockRetried(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    flockRetried(fd.get(), LOCK_UN);
    return false;
}

} // namespace win
