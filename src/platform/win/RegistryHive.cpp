// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/RegistryHive.h"

#include "platform/win/AsciiText.h"
#include "platform/win/Clock.h"
#include "platform/win/FilePath.h"
#include "platform/win/FolderSync.h"
#include "platform/win/LastError.h"
#include "platform/win/Places.h"
#include "platform/win/RegularFileRead.h"
#include "platform/win/UniqueFd.h"
#include "platform/win/services/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace win {

namespace {

// Keeps an in-memory list of keys in step with one file on disk. Lookups and changes first compare
// the file's stamp with the one last loaded and reread the file when they differ. A change is a
// function over the key list: outside a batch it runs on a copy that replaces the list once saved;
// inside one it runs on the list itself and is queued, so that it can run again after a reload.
// Saving first moves aside a file that could not be read whole, then writes a temporary file,
// syncs it and renames it over the target.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: if 4 of 10 bytes go out, the next round offers
        // the 6 from offset 4.
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of nothing sets no errno, so EIO stands in; the caller builds its message from
        // errno.
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Creates the missing folders of path's folder, private to the user like the file itself.
int makeFolders(const std::string& folder)
{
    // For "/a/b/" this makes "/a", then "/a/b", then tries the whole string, which exists by then.
    // The search starts at 1 so that a leading slash is not taken for an empty folder name.
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string prefix = folder.substr(0, at);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (at == std::string::npos)
            return 0;
    }
}

// Where a chain of symbolic links ends (a path that may not exist yet); path itself when it is
// no link. A loop ends after as many hops as the kernel follows.
std::string resolvedLink(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        // A result that fills the buffer may have been cut short, so it is not followed.
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
            return current;
        std::string next(target, static_cast<std::size_t>(length));
        // A relative target counts from the folder of the link that holds it, not from the working
        // directory.
        if (next.front() != '/')
            next = folderOf(current) + next;
        current = std::move(next);
    }
    return current;
}

// A failed write in the registry's codes; every failure of a write has an errno.
DWORD codeOf(const Result& written)
{
    if (written)
        return ERROR_SUCCESS;
    return errorFromErrno(written.errorNumber() != 0 ? written.errorNumber() : EIO);
}

// One sink shared by all hives. As a static inside a function it is constructed on first use,
// whatever the order in which other statics start.
std::function<void(const std::string&)>& noticeSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

} // namespace

// Reads nothing: m_loaded starts empty, so the first lookup or change loads the file.
RegistryHive::RegistryHive(std::string fileName, std::size_t readLimit)
    : m_fileName(std::move(fileName)), m_readLimit(readLimit)
{
}

// A changed file name replaces the hive, so a reference from an earlier call is valid only while
// the name stays the same.
RegistryHive& RegistryHive::currentUser()
{
    static std::unique_ptr<RegistryHive> hive;
    const std::string fileName = Places::registryFile();
    if (!hive || hive->fileName() != fileName)
        hive = std::make_unique<RegistryHive>(fileName);
    return *hive;
}

std::function<void(const std::string&)>
RegistryHive::setNoticeSink(std::function<void(const std::string& message)> sink)
{
    return std::exchange(noticeSink(), std::move(sink));
}

// A path that lstat cannot reach gives the default stamp, which compares equal to itself, so a
// file that stays missing is not loaded again. The inode is included because a file renamed into
// place may have the same size and time as the old one.
RegistryHive::Stamp RegistryHive::stampOf(const std::string& fileName)
{
    struct stat link
    {
    };
    if (::lstat(fileName.c_str(), &link) != 0)
        return {};
    struct stat info
    {
    };
    if (::stat(fileName.c_str(), &info) != 0)
        info = link; // a dangling link or a loop: the link itself
    return Stamp{true,
                 info.st_dev,
                 info.st_ino,
                 info.st_size,
                 static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
                 static_cast<mode_t>(info.st_mode & S_IFMT),
                 S_ISLNK(link.st_mode)};
}

// Everything is cleared first, so the early returns for a missing file leave an empty hive without
// a problem.
void RegistryHive::load()
{
    m_keys.clear();
    m_foreign.clear();
    m_problem.clear();
    m_keepAside = false;
    struct stat link
    {
    };
    if (::lstat(m_fileName.c_str(), &link) != 0) {
        if (errno == ENOENT)
            return;
        m_problem = std::string("lstat: ") + std::strerror(errno);
    } else {
        const Expected<std::string> read = readRegularFile(m_fileName, m_readLimit);
        if (!read && read.errorNumber() == ENOENT)
            return; // a link to nothing yet: written through
        if (!read) {
            m_problem = read.error();
        } else {
            // Keys that could be read are kept even when the document is incomplete: lookups
            // answer from them, and the next save carries them into the new file.
            RegDocument document = RegFileFormat::read(*read);
            m_keys = std::move(document.keys);
            m_foreign = std::move(document.foreign);
            if (document.missingHeader)
                m_problem = "not a REGEDIT4 file";
            else if (document.unreadLines != 0)
                m_problem = std::to_string(document.unreadLines) +
                            (document.unreadLines == 1 ? " line" : " lines") + " could not be read";
        }
    }
    if (!m_problem.empty()) {
        m_keepAside = true;
        qCWarning(lcSettings).noquote()
            << "settings file" << m_fileName.c_str() << "cannot be read whole:" << m_problem.c_str()
            << "- it will be kept aside before anything is written";
    }
}

void RegistryHive::reloadIfChanged()
{
    // The stamp is taken before reading. If another program writes between the two steps, the
    // older stamp will not match next time and the file is read again.
    const Stamp now = stampOf(m_fileName);
    if (m_loaded && *m_loaded == now)
        return;
    load();
    m_loaded = now;
    // An open batch stays on top of what another program wrote meanwhile.
    for (const Change& change : m_pending)
        change(m_keys);
}

const std::string& RegistryHive::problem()
{
    reloadIfChanged();
    return m_problem;
}

// The pointer goes into the vector, so adding or removing keys, or a reload, can invalidate it.
RegKey* RegistryHive::find(std::vector<RegKey>& keys, const std::string& path)
{
    const auto found = std::find_if(
        keys.begin(), keys.end(), [&](const RegKey& key) { return sameAsciiText(key.path, path); });
    return found == keys.end() ? nullptr : &*found;
}

// A change must leave the keys as they were when it returns an error, because inside a batch it
// works on m_keys directly with nothing to roll back to. It must also own what it captures, since
// a queued change runs again after its caller has returned.
DWORD RegistryHive::apply(const Change& change)
{
    reloadIfChanged();
    if (m_batchDepth > 0) {
        const DWORD error = change(m_keys);
        if (error == ERROR_SUCCESS)
            m_pending.push_back(change);
        return error;
    }
    // Working on a copy means that neither a refused change nor a failed save shows up in later
    // reads.
    std::vector<RegKey> keys = m_keys;
    if (const DWORD error = change(keys))
        return error;
    if (const Result saved = save(keys); !saved)
        return codeOf(saved);
    m_keys = std::move(keys);
    return ERROR_SUCCESS;
}

// The root exists even when the list has no entry for it.
bool RegistryHive::keyExists(const std::string& path)
{
    reloadIfChanged();
    return path.empty() || find(m_keys, path) != nullptr;
}

DWORD RegistryHive::createKey(const std::string& path, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (!path.empty() && !RegFileFormat::isValidKeyPath(path))
        return ERROR_BAD_PATHNAME;
    reloadIfChanged();
    if (path.empty() || find(m_keys, path) != nullptr)
        return ERROR_SUCCESS;

    // Noted only past the existence check, so a key that was already there is not reported as
    // created.
    if (m_outerBatch != nullptr && m_outerBatch->m_firstKey.empty())
        m_outerBatch->m_firstKey = path;
    const DWORD error = apply([path](std::vector<RegKey>& keys) {
        // For "A\B\C" the prefixes are "A", "A\B" and the full path, which puts parents before
        // children. Each is looked up afresh, since a replay may meet keys that another program
        // has added.
        for (std::size_t at = path.find('\\');; at = path.find('\\', at + 1)) {
            const std::string prefix = path.substr(0, at);
            if (find(keys, prefix) == nullptr)
                keys.push_back(RegKey{prefix, {}});
            if (at == std::string::npos)
                break;
        }
        return ERROR_SUCCESS;
    });
    if (error == ERROR_SUCCESS && created != nullptr)
        *created = true;
    return error;
}

// Returns a copy, which stays valid when a later call reloads the keys. A missing key and a
// missing value give the same empty answer.
std::optional<RegValue> RegistryHive::value(const std::string& path, const std::string& name)
{
    reloadIfChanged();
    RegKey* key = find(m_keys, path);
    if (key == nullptr)
        return std::nullopt;
    for (const RegValue& value : key->values)
        if (sameAsciiText(value.name, name))
            return value;
    return std::nullopt;
}

DWORD RegistryHive::setValue(const std::string& path, RegValue value)
{
    if (!RegFileFormat::isWritableName(value.name))
        return ERROR_INVALID_PARAMETER;
    if (m_outerBatch != nullptr && m_outerBatch->m_firstValue.empty())
        m_outerBatch->m_firstValue = value.name;
    return apply([path, value](std::vector<RegKey>& keys) {
        RegKey* key = find(keys, path);
        if (key == nullptr) {
            if (!path.empty())
                return ERROR_KEY_DELETED; // another program removed it since it was opened
            // The root gets an entry only when it first receives a value, and goes to the front to
            // keep parents before children.
            keys.insert(keys.begin(), RegKey{});
            key = &keys.front();
        }
        auto& values = key->values;
        const auto same = std::find_if(values.begin(), values.end(), [&](const RegValue& v) {
            return sameAsciiText(v.name, value.name);
        });
        if (same != values.end()) {
            same->type = value.type;
            same->data = value.data; // the name keeps its first spelling, as the registry does
        } else {
            values.push_back(value);
        }
        return ERROR_SUCCESS;
    });
}

DWORD RegistryHive::deleteValue(const std::string& path, const std::string& name)
{
    return apply([path, name](std::vector<RegKey>& keys) {
        RegKey* key = find(keys, path);
        // A root without an entry merely has no values, so the value is what was not found; any
        // other absent key is reported as deleted.
        if (key == nullptr)
            return path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        auto& values = key->values;
        const auto same = std::find_if(values.begin(), values.end(), [&](const RegValue& v) {
            return sameAsciiText(v.name, name);
        });
        if (same == values.end())
            return ERROR_FILE_NOT_FOUND;
        values.erase(same);
        return ERROR_SUCCESS;
    });
}

std::string RegistryHive::writeTarget() const
{
    // A link is written through: the user's link stays, the file it names is replaced.
    struct stat link
    {
    };
    if (::lstat(m_fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return resolvedLink(m_fileName);
    return m_fileName;
}

Result RegistryHive::keepAside()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char suffix[64]; // room for any WORD values, so nothing is ever cut
    // The longest result is 44 bytes with its terminator: 12 for the word part, six numbers of up
    // to 5 digits, a dash and the end.
    std::snprintf(suffix, sizeof suffix, ".unreadable-%04u%02u%02u-%02u%02u%02u", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    const std::string base = m_fileName + suffix;
    std::string aside;
    // The entry itself moves: a link keeps pointing where it did, and what it names is untouched.
    for (int n = 1;; ++n) {
        aside = n == 1 ? base : base + "-" + std::to_string(n);
        // The rename itself refuses a name already taken, so an earlier kept file is not
        // overwritten; the next try adds "-2", then "-3", up to 1000.
        if (::renameat2(AT_FDCWD, m_fileName.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) ==
            0)
            break;
        int error = errno;
        if (error == EEXIST && n < 1000)
            continue;
        if (error == EINVAL || error == ENOSYS) { // a file system without RENAME_NOREPLACE
            struct stat taken
            {
            };
            if (::lstat(aside.c_str(), &taken) == 0 && n < 1000)
                continue;
            if (::rename(m_fileName.c_str(), aside.c_str()) == 0)
                break;
            error = errno;
        }
        if (error == ENOENT) { // gone meanwhile: nothing left to keep
            m_keepAside = false;
            m_problem.clear();
            return Result::success();
        }
        qCWarning(lcSettings).noquote() << "cannot keep" << m_fileName.c_str()
                                        << "aside:" << std::strerror(error) << "- nothing written";
        return errnoFailure("rename " + m_fileName + " to " + aside, error);
    }
    // Built before m_problem is cleared, as it quotes the reason.
    const std::string message = "The settings file " + m_fileName + " could not be read (" +
                                m_problem + "). It has been kept as " + aside +
                                ", and the settings are now saved in a new " + m_fileName + ".";
    qCWarning(lcSettings).noquote() << message.c_str();
    // With the flag down, later saves replace the new file normally and the notice is not
    // repeated.
    m_keepAside = false;
    m_problem.clear();
    if (noticeSink())
        noticeSink()(message);
    return Result::success();
}

Result RegistryHive::save(const std::vector<RegKey>& keys)
{
    const std::string ownFolder = folderOf(m_fileName);
    if (m_fileName.find('/') != std::string::npos)
        if (const int error = makeFolders(ownFolder))
            return errnoFailure("mkdir " + ownFolder, error);
    if (m_keepAside)
        if (Result kept = keepAside(); !kept)
            return kept;

    // Worked out only after keepAside, which may have moved the link itself; the new file then
    // goes to m_fileName and not to the link's old target.
    const std::string target = writeTarget();
    const std::string folder = folderOf(target);
    // Placed beside the target because a rename cannot cross file systems. mkostemp fills in the
    // X's in place, so the string then holds the real name.
    std::string temporary = target + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return errnoFailure("mkostemp " + temporary, errno);
    Result written = Result::success();
    if (::fchmod(fd.get(), 0600) != 0)
        written = errnoFailure("fchmod " + temporary, errno);
    else if (!writeAll(fd.get(), RegFileFormat::write(keys, m_foreign)))
        written = errnoFailure("write " + temporary, errno);
    else if (::fsync(fd.get()) != 0)
        written = errnoFailure("fsync " + temporary, errno);
    // Closing reports the last write errors of some file systems.
    if (Result closed = fd.close(); !closed && written)
        written = errnoFailure("close " + temporary, closed.errorNumber());
    // Reached only after the data is synced and closed, so the old file stays in place until a
    // complete one can take over.
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0)
        written = errnoFailure("rename " + temporary + " to " + target, errno);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself lasts only once the folder is synced; the value is written either way.
    (void)syncFolder(folder);
    // Taking the stamp of our own write keeps the next lookup from reading the same file back.
    m_loaded = stampOf(m_fileName);
    ++m_rewrites;
    return Result::success();
}

// Only the batch that raises the depth from 0 becomes the outer one; nested batches just count.
RegistryHive::Batch::Batch(RegistryHive& hive) : m_hive(hive)
{
    if (m_hive.m_batchDepth++ == 0)
        m_hive.m_outerBatch = this;
}

RegistryHive::Batch::~Batch()
{
    if (m_done)
        return;
    if (const Result committed = commit(); !committed)
        qCWarning(lcSettings).noquote() << "settings not saved in" << m_hive.m_fileName.c_str()
                                        << "-" << committed.error().c_str();
}

Result RegistryHive::Batch::commit()
{
    if (m_done)
        return Result::success();
    // Set before anything can fail, so a second commit or the destructor neither lowers the depth
    // again nor retries the write.
    m_done = true;
    --m_hive.m_batchDepth;
    if (m_hive.m_outerBatch != this)
        return Result::success(); // the outer batch writes
    m_hive.m_outerBatch = nullptr;
    if (m_hive.m_pending.empty())
        return Result::success();
    // Must come before m_pending is cleared, as a reload replays that list.
    m_hive.reloadIfChanged(); // applies the batch again onto what another program wrote
    Result saved = m_hive.save(m_hive.m_keys);
    // Cleared after a failure too; otherwise the next reload would bring back changes that were
    // reported as not saved.
    m_hive.m_pending.clear();
    if (!saved)
        m_hive.m_loaded.reset(); // memory goes back to the file as it is
    return saved;
}

} // namespace win
