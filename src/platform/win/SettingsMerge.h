// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeps a save of settings from undoing what someone else wrote in the settings file while the
// program ran (a text editor, a second copy). The store tells it what it read and what it would
// write; at a save, a value this run changed since it was read wins, a value this run left as
// it was and that the file now holds otherwise stays as the file has it, and the rest is
// written as before. One line in the event log names what the file kept.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/RegFileFormat.h"

namespace win {

class SettingsMerge
{
public:
    // Each value a save would write, by name, in the form it would be written.
    using Values = std::vector<std::pair<std::string, std::string>>;

    struct Outcome
    {
        std::vector<std::string> write;     // the names to write, in the order given
        std::vector<std::string> kept;      // left as the file has them now
        std::vector<std::string> overruled; // changed in the file, and here too: written
    };

    // When the settings were read: the key's values in the file (keyPath below
    // HKEY_CURRENT_USER), and what a save would write at this moment.
    void read(const std::string& keyPath, const Values& ours);
    bool hasRead() const { return m_read; }

    // What a save writes now, ours being what it would write without the merge. Before read(),
    // or while the file cannot be read whole (it is kept aside at the write), everything.
    Outcome merge(const Values& ours) const;
    // After the save of outcome: what it wrote becomes what was read.
    void saved(const Values& ours, const Outcome& outcome);
    // The one log line of a save that kept or overruled something; what names the settings.
    void report(const Outcome& outcome, const std::string& what) const;

private:
    std::optional<RegValue> inFile(const std::string& name) const;

    bool m_read = false;
    std::string m_keyPath;
    std::map<std::string, std::optional<RegValue>> m_fileAtRead;
    std::map<std::string, std::string> m_oursAtRead;
};

} // namespace win
