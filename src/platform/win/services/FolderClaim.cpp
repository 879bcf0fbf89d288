// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/FolderClaim.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace win {

namespace {

// /proc/locks lines read "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE 0 EOF", device numbers in
// hex. Some file systems (btrfs subvolumes) report another device number through stat than the
// one the lock table shows, so a unique match of the inode alone is taken as well.
pid_t flockHolder(dev_t device, ino_t inode)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    pid_t exact = 0;
    pid_t byInode = 0;
    int inodeMatches = 0;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(words >> number >> kind))
            continue;
        if (kind == "->") // a waiter, listed below the lock it waits for
            continue;
        if (!(words >> mode >> access >> pid >> where) || kind != "FLOCK")
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long node = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3 ||
            node != static_cast<unsigned long long>(inode))
            continue;
        if (major == ::major(device) && minor == ::minor(device))
            exact = static_cast<pid_t>(pid);
        byInode = static_cast<pid_t>(pid);
        ++inodeMatches;
    }
    if (exact != 0)
        return exact;
    return inodeMatches == 1 ? byInode : 0;
}

std::string programName(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

FolderClaim::FolderClaim(const std::string& folder) : m_folder(folder)
{
    // O_RDONLY | O_DIRECTORY: a folder cannot be opened for writing, and flock needs no more.
    m_fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_fd) {
        m_result = errnoFailure("open " + folder, errno);
        return;
    }
    struct stat info
    {
    };
    if (::fstat(m_fd.get(), &info) != 0) {
        m_result = errnoFailure("fstat " + folder, errno);
        release();
        return;
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    int result = 0;
    do
        result = ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_result = Result::success();
        return;
    }
    // Held by another, or NFS without lock support, for one.
    m_result = errnoFailure("flock " + folder, errno);
    if (heldByAnother()) {
        m_holderPid = flockHolder(m_device, m_inode);
        if (m_holderPid != 0)
            m_holderName = programName(m_holderPid);
    }
    m_fd.reset();
}

FolderClaim::~FolderClaim()
{
    release();
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept
{
    *this = std::move(other);
}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept
{
    if (this != &other) {
        release();
        m_folder = std::move(other.m_folder);
        m_fd = std::move(other.m_fd);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_result = std::exchange(other.m_result, nothingClaimed());
        m_holderPid = other.m_holderPid;
        m_holderName = std::move(other.m_holderName);
    }
    return *this;
}

void FolderClaim::release()
{
    // Closing the last descriptor drops the lock.
    m_fd.reset();
    if (holds())
        m_result = nothingClaimed();
}

bool FolderClaim::covers(const std::string& folder) const
{
    struct stat info
    {
    };
    return holds() && ::stat(folder.c_str(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

} // namespace win
