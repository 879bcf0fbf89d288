#include "platform/win/RegistryHive.h"

#include "platform/win/AsciiText.h"
#include "platform/win/LastError.h"
#include "platform/win/Places.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// A file this large is not ours; reading it would only cost memory.
constexpr off_t maxFileSize = 16 * 1024 * 1024;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closing reports the last write errors of some file systems, so it is checked.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

std::string readAll(const std::string& fileName)
{
    FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || static_cast<off_t>(text.size()) + got > maxFileSize)
            return got == 0 ? text : std::string();
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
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
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string prefix = folder.substr(0, at);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (at == std::string::npos)
            return 0;
    }
}

} // namespace

RegistryHive::RegistryHive(std::string fileName) : m_fileName(std::move(fileName)) {}

RegistryHive& RegistryHive::currentUser()
{
    static std::unique_ptr<RegistryHive> hive;
    const std::string fileName = Places::registryFile();
    if (!hive || hive->fileName() != fileName)
        hive = std::make_unique<RegistryHive>(fileName);
    return *hive;
}

RegistryHive::Stamp RegistryHive::stampOf(const std::string& fileName)
{
    struct stat info
    {
    };
    if (::stat(fileName.c_str(), &info) != 0)
        return {};
    return Stamp{true, info.st_dev, info.st_ino, info.st_size,
                 static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

void RegistryHive::reloadIfChanged()
{
    const Stamp now = stampOf(m_fileName);
    if (m_loaded && *m_loaded == now)
        return;
    m_keys.clear();
    if (now.exists && now.size <= maxFileSize)
        m_keys = RegFileFormat::parse(readAll(m_fileName));
    m_loaded = now;
}

RegKey* RegistryHive::find(std::vector<RegKey>& keys, const std::string& path)
{
    const auto found = std::find_if(
        keys.begin(), keys.end(), [&](const RegKey& key) { return sameAsciiText(key.path, path); });
    return found == keys.end() ? nullptr : &*found;
}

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

    std::vector<RegKey> keys = m_keys;
    for (std::size_t at = path.find('\\');; at = path.find('\\', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (find(keys, prefix) == nullptr)
            keys.push_back(RegKey{prefix, {}});
        if (at == std::string::npos)
            break;
    }
    if (const DWORD error = save(keys))
        return error;
    m_keys = std::move(keys);
    if (created != nullptr)
        *created = true;
    return ERROR_SUCCESS;
}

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
    reloadIfChanged();
    std::vector<RegKey> keys = m_keys;
    RegKey* key = find(keys, path);
    if (key == nullptr) {
        if (!path.empty())
            return ERROR_KEY_DELETED; // another program removed it since it was opened
        keys.insert(keys.begin(), RegKey{});
        key = &keys.front();
    }
    auto& values = key->values;
    const auto same = std::find_if(values.begin(), values.end(), [&](const RegValue& v) {
        return sameAsciiText(v.name, value.name);
    });
    if (same != values.end()) {
        same->type = value.type;
        same->data =
            std::move(value.data); // the name keeps its first spelling, as the registry does
    } else {
        values.push_back(std::move(value));
    }
    if (const DWORD error = save(keys))
        return error;
    m_keys = std::move(keys);
    return ERROR_SUCCESS;
}

DWORD RegistryHive::deleteValue(const std::string& path, const std::string& name)
{
    reloadIfChanged();
    std::vector<RegKey> keys = m_keys;
    RegKey* key = find(keys, path);
    if (key == nullptr)
        return path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    auto& values = key->values;
    const auto same = std::find_if(values.begin(), values.end(),
                                   [&](const RegValue& v) { return sameAsciiText(v.name, name); });
    if (same == values.end())
        return ERROR_FILE_NOT_FOUND;
    values.erase(same);
    if (const DWORD error = save(keys))
        return error;
    m_keys = std::move(keys);
    return ERROR_SUCCESS;
}

DWORD RegistryHive::save(const std::vector<RegKey>& keys)
{
    const auto slash = m_fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : m_fileName.substr(0, slash);
    if (slash != std::string::npos && slash > 0)
        if (const int error = makeFolders(folder))
            return errorFromErrno(error);

    std::string temporary = m_fileName + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errorFromErrno(errno);
    int error = 0;
    if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), RegFileFormat::write(keys)) ||
        ::fsync(fd.get()) != 0)
        error = errno;
    if (fd.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), m_fileName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return errorFromErrno(error);
    }
    // The rename itself lasts only once the folder is synced.
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
    m_loaded = stampOf(m_fileName);
    return ERROR_SUCCESS;
}

} // namespace win
