// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/Profile.h"

#include "platform/win/FilePath.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Places.h"

#include <QDir>

#include <utility>

namespace {

// Checks a profile's name and derives from it the paths and captions that keep one copy's
// settings, recordings and state apart from another's. The program's entry stores the profile with
// SetCurrent, and later callers read it through Current. The path methods only build strings;
// MakeRecordingFolder is what touches the disk.
bool NameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Built unnamed on the first call, so Current() works before SetCurrent. SetCurrent assigns into
// this same object: references already handed out stay valid and show the new profile.
Profile& CurrentProfile()
{
    static Profile profile;
    return profile;
}

} // namespace

std::optional<std::string> Profile::NameProblem(const std::string& name)
{
    constexpr const char* allowed = "letters A-Z and a-z, digits, '_', '-' and '.'";
    // Tested first, because name[0] below needs a character.
    if (name.empty())
        return std::string("A profile needs a name");
    if (name.size() > MaxNameLength)
        return "The profile name is " + std::to_string(name.size()) + " bytes long; at most " +
               std::to_string(MaxNameLength) + " are allowed";
    // '/' is not among the allowed characters, so a name cannot lead into another folder when it
    // is put into a path.
    for (const char c : name)
        if (!NameCharacter(c))
            return std::string("The profile name may hold only ") + allowed;
    // Hidden files, "." and "..", and names an option parser would take for an option.
    if (name[0] == '.' || name[0] == '-')
        return std::string("The profile name may not begin with '.' or '-'");
    return std::nullopt;
}

Profile::Profile(std::string name) : m_name(std::move(name)) {}

const Profile& Profile::Current()
{
    return CurrentProfile();
}

void Profile::SetCurrent(Profile profile)
{
    CurrentProfile() = std::move(profile);
}

std::string Profile::SettingsFile() const
{
    if (!Named())
        return win::Places::registryFile();
    return win::Places::settingsFolder() + "profiles/" + m_name + ".reg";
}

std::string Profile::DefaultFolder() const
{
    // The design's folder "C:\VIDEO\" is the user's VIDEO folder here.
    const std::string video = QDir::homePath().toStdString() + "/VIDEO/";
    return Named() ? video + m_name + "/" : video;
}

std::string Profile::StateFolder()
{
    return win::Places::runtimeDirectory() + "lapsecam/";
}

std::string Profile::StatusFile() const
{
    return StateFolder() + (Named() ? m_name + ".status" : std::string("status"));
}

std::string Profile::RunLockFile() const
{
    return StateFolder() + (Named() ? m_name + ".lock" : std::string("status.lock"));
}

std::string Profile::Caption(const std::string& text) const
{
    if (!Named())
        return text;
    return text.empty() ? m_name : m_name + " - " + text;
}

bool MakeRecordingFolder(const std::string& folder)
{
    const Profile& profile = Profile::Current();
    if (profile.Named() && folder == profile.DefaultFolder()) {
        // DefaultFolder ends in '/', which is cut so that folderOf sees "VIDEO/garage" and gives
        // the folder above it, not the profile's own.
        const std::string video = win::folderOf(folder.substr(0, folder.size() - 1));
        if (!DirectoryExists(video))
            CreateDir(video);
    }
    // This result alone is returned: if VIDEO could not be made, creating the folder inside it
    // fails too.
    return CreateDir(folder);
}
