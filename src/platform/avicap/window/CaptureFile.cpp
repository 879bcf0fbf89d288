// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/CaptureFile.h"

#include "platform/avicap/window/CaptureFileAllocation.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace avicap {

bool CaptureFile::setName(const char* name)
{
    const std::size_t length = ::strnlen(name, MaxPathBytes);
    if (length >= MaxPathBytes) {
        // Cutting the name would record into another file than the one asked for.
        m_path.clear();
        m_refusedLength = length;
        return false;
    }
    m_path.assign(name, length);
    m_refusedLength.reset();
    return true;
}

bool CaptureFile::exists() const
{
    struct stat info
    {
    };
    return !m_path.empty() && ::stat(m_path.c_str(), &info) == 0;
}

Result CaptureFile::usable() const
{
    if (m_refusedLength)
        return Result::failure("Cannot open the capture file: its name is " +
                               std::to_string(*m_refusedLength) + " bytes or more, the limit is " +
                               std::to_string(MaxPathBytes - 1));
    if (m_path.empty())
        return Result::failure("Cannot open the capture file: no file name was set");
    return Result::success();
}

Result CaptureFile::allocate(long long bytes) const
{
    if (bytes < 0)
        return Result::failure("Cannot allocate " + std::to_string(bytes) + " bytes for " + m_path);
    // Asked first: a file system may fill up with a reservation it cannot complete before it
    // gives up, and keep what it got.
    const std::string folder = m_path.substr(0, m_path.find_last_of('/') + 1);
    struct statvfs disk
    {
    };
    if (bytes > 0 && ::statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize <
            static_cast<unsigned long long>(bytes))
        return Result::failure(errnoMessage(
            "Cannot allocate " + std::to_string(bytes) + " bytes for " + m_path, ENOSPC));
    return preallocateCaptureFile(m_path, static_cast<std::uint64_t>(bytes));
}

} // namespace avicap
