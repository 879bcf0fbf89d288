// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/SettingsMerge.h"

#include "platform/win/RegistryHive.h"
#include "platform/win/services/EventLog.h"

namespace win {

namespace {

// Decides value by value which settings a save writes and which stay as the file now holds them.
// read() takes two snapshots by name, the file's values and the texts a save would write, and
// merge() compares both with the present state without changing them. Once the chosen names are
// written, saved() refreshes their snapshots for the next round, and report() logs the conflicts.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

std::optional<RegValue> SettingsMerge::inFile(const std::string& name) const
{
    return RegistryHive::currentUser().value(m_keyPath, name);
}

void SettingsMerge::read(const std::string& keyPath, const Values& ours)
{
    m_keyPath = keyPath;
    // Names from an earlier read() must not linger, or merge() would compare them with readings
    // taken under another key.
    m_fileAtRead.clear();
    m_oursAtRead.clear();
    for (const auto& [name, text] : ours) {
        m_fileAtRead[name] = inFile(name);
        m_oursAtRead[name] = text;
    }
    m_read = true;
}

SettingsMerge::Outcome SettingsMerge::merge(const Values& ours) const
{
    Outcome outcome;
    const bool whole = m_read && RegistryHive::currentUser().problem().empty();
    for (const auto& [name, text] : ours) {
        const auto readFile = m_fileAtRead.find(name);
        const auto readOurs = m_oursAtRead.find(name);
        if (!whole || readFile == m_fileAtRead.end() || readOurs == m_oursAtRead.end()) {
            outcome.write.push_back(name);
            continue;
        }
        const bool changedElsewhere = inFile(name) != readFile->second;
        // Compares our text with our own earlier text, not with the file. If the file went from 5
        // to 7 and ours stayed 5, the name is kept; if ours became 6, it is overruled and written.
        const bool changedHere = text != readOurs->second;
        if (changedElsewhere && !changedHere) {
            outcome.kept.push_back(name);
            continue;
        }
        if (changedElsewhere)
            outcome.overruled.push_back(name);
        outcome.write.push_back(name);
    }
    return outcome;
}

void SettingsMerge::saved(const Values& ours, const Outcome& outcome)
{
    if (!m_read)
        return;
    // What was kept keeps its old reading: the next save again leaves it as the file has it.
    for (const auto& [name, text] : ours)
        for (const std::string& written : outcome.write)
            if (written == name) {
                // Read back from the hive, so this has to run after the write. Before it, the old
                // value would be recorded and the program's own change would later look like
                // someone else's.
                m_fileAtRead[name] = inFile(name);
                m_oursAtRead[name] = text;
            }
}

void SettingsMerge::report(const Outcome& outcome, const std::string& what) const
{
    if (outcome.kept.empty() && outcome.overruled.empty())
        return;
    std::string line = what + " in " + RegistryHive::currentUser().fileName() +
                       " were changed by another program since they were read:";
    if (!outcome.kept.empty())
        line += " kept " + joined(outcome.kept) + " as the file has them";
    if (!outcome.overruled.empty())
        line += std::string(outcome.kept.empty() ? "" : ";") + " saved " +
                joined(outcome.overruled) + " as changed in this program";
    qCInfo(lcSettings).noquote() << line.c_str();
}

} // namespace win
