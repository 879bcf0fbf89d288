// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A profile: one copy of the program with settings of its own, for one camera among several on
// a machine. It names where that copy keeps its settings, where it records by default and where
// it reports its state. No profile is the program as it always was: user.reg and ~/VIDEO/.

#include <optional>
#include <string>

class Profile
{
public:
    // The longest name, in bytes: room in a file name and a systemd unit's name.
    static constexpr std::size_t MaxNameLength = 64;

    // Why name cannot be a profile's (it must be safe as a file name and as a systemd unit's
    // instance), or nothing when it can.
    static std::optional<std::string> NameProblem(const std::string& name);

    Profile() = default; // no profile
    // name has passed NameProblem.
    explicit Profile(std::string name);

    // The profile of this run, set once by the program's entry; no profile until then.
    static const Profile& Current();
    static void SetCurrent(Profile profile);

    bool Named() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }

    // The registry file: user.reg, or profiles/NAME.reg beside it.
    std::string SettingsFile() const;
    // The folder recorded into until another is chosen: ~/VIDEO/ or ~/VIDEO/NAME/.
    std::string DefaultFolder() const;
    // The folder of this program's state files: <runtime directory>/lapsecam/.
    static std::string StateFolder();
    // The state file that `lapsecam status` reads: "status" or "NAME.status" in StateFolder().
    std::string StatusFile() const;
    // Held by the running copy of this profile while it runs: "status.lock" or "NAME.lock" in
    // StateFolder().
    std::string RunLockFile() const;
    // A window caption that tells the profiles apart: "garage - text" ("garage" for no text);
    // text without a profile.
    std::string Caption(const std::string& text) const;

private:
    std::string m_name;
};

// Makes a recording folder that is missing, one level only as the window always did (a folder
// on a disk not mounted is never made on the disk beneath); the profile's own default folder
// with its ~/VIDEO/ as well. False when it could not be made.
bool MakeRecordingFolder(const std::string& folder);
