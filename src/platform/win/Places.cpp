// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Places.h"

#include "platform/win/FilePath.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

// Works out a place when it is asked for: a test's override comes first, then, where they apply,
// the program's own choice, the environment and a built-in default. The overrides and the chosen
// registry file live in function-local statics, made on first use and reached without a lock, so
// they must not be set while another thread asks. Only the program file's path, once read, is
// kept.
Places::Overrides& current()
{
    static Places::Overrides places;
    return places;
}

std::optional<std::string>& chosenRegistryFile()
{
    static std::optional<std::string> file;
    return file;
}

std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Only absolute values count, as the XDG base directory rules ask.
std::optional<std::string> absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::string homeDirectory()
{
    if (auto home = absoluteEnv("HOME"))
        return *home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so found is tested too. The returned
    // string is a copy, as pw_dir points into buffer.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

std::string readProgramFile()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may be cut, so it is read again with twice the room, 4096 then 8192.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string Places::windowsDirectory()
{
    return current().windowsDirectory.value_or("/etc");
}

std::string Places::programFile()
{
    if (current().programFile)
        return *current().programFile;
    static const std::string file = readProgramFile();
    return file;
}

std::string Places::programFolder()
{
    return ExtractFilePath(programFile());
}

std::string Places::registryFile()
{
    if (current().registryFile)
        return *current().registryFile;
    if (chosenRegistryFile())
        return *chosenRegistryFile();
    return settingsFolder() + "user.reg";
}

std::string Places::settingsFolder()
{
    // Only a test's file moves this folder; one chosen with setRegistryFile does not.
    if (current().registryFile)
        return ExtractFilePath(*current().registryFile);
    const std::string config =
        absoluteEnv("XDG_CONFIG_HOME").value_or(homeDirectory() + "/.config");
    return withTrailingSlash(config) + "lapsecam/";
}

void Places::setRegistryFile(std::string path)
{
    if (path.empty())
        chosenRegistryFile().reset();
    else
        chosenRegistryFile() = std::move(path);
}

std::string Places::runtimeDirectory()
{
    if (current().runtimeDirectory)
        return withTrailingSlash(*current().runtimeDirectory);
    if (auto runtime = absoluteEnv("XDG_RUNTIME_DIR"))
        return withTrailingSlash(*runtime);
    // Under cron or su the variable is unset, but the session's folder may well be there: the
    // same folder as a program started by systemd --user then.
    const uid_t uid = getuid();
    const std::string session = "/run/user/" + std::to_string(uid);
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link of that name is refused. The mode must give
    // group and others nothing: 0700 passes, 0750 does not.
    if (::lstat(session.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
        (info.st_mode & 0077) == 0)
        return session + "/";
    return tempDirectory() + "lapsecam-" + std::to_string(uid) + "/";
}

std::string Places::tempDirectory()
{
    if (current().tempDirectory)
        return withTrailingSlash(*current().tempDirectory);
    const char* tmp = std::getenv("TMPDIR");
    // Unlike the XDG variables, a relative TMPDIR is accepted; an empty one counts as unset.
    return withTrailingSlash(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
}

void Places::setForTest(Overrides overrides)
{
    // Replaces the whole set: a member left unset goes back to its default, whatever an earlier
    // call gave it.
    current() = std::move(overrides);
}

const Places::Overrides& Places::overrides()
{
    return current();
}

} // namespace win
