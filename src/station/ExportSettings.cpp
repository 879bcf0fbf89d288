// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/ExportSettings.h"

#include "platform/vcl/TRegistry.h"
#include "platform/win/Places.h"
#include "station/Profile.h"

#include <QFileInfo>

namespace {

// Where TMainForm's form storage keeps "EdFolder.Text": the program's key, then its section.
std::string SettingsKey()
{
    const QFileInfo program(QString::fromStdString(win::Places::programFile()));
    return "\\Software\\" + program.completeBaseName().toStdString() +
           "\\SOFTWARE\\Tavrel\\Vistrona";
}

} // namespace

win::Expected<std::string> ExportSettingsFolder(const std::optional<std::string>& name)
{
    Profile profile;
    if (name) {
        if (const std::optional<std::string> problem = Profile::NameProblem(*name))
            return win::Result::failure("--profile: " + *problem);
        profile = Profile(*name);
        // The registry reads the profile's settings file, as the window of that profile does.
        win::Places::setRegistryFile(profile.SettingsFile());
    }
    std::string folder;
    try {
        vcl::TRegistry registry;
        if (registry.OpenKeyReadOnly(SettingsKey()) && registry.ValueExists("EdFolder_Text"))
            folder = registry.ReadString("EdFolder_Text");
    } catch (...) {
        folder.clear(); // a value of another type: the default, as the window would show it
    }
    if (folder.empty())
        folder = profile.DefaultFolder();
    // The hourly names follow the folder's text directly; a folder without its "/" names files
    // beside it (docs/STATION.md), which an export of the folder would not find.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}
