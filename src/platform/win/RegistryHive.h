#pragma once
// The current user's registry as one REGEDIT4 file. Each change is written to a temporary file
// in the same folder, synced and renamed over the old one, so the file is always whole; reads
// reload the file when another program has replaced it. What cannot be read is absent.

#include "platform/win/RegFileFormat.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace win {

class RegistryHive
{
public:
    explicit RegistryHive(std::string fileName);

    // The hive at win::Places::registryFile(), followed when a test moves that place.
    static RegistryHive& currentUser();

    const std::string& fileName() const { return m_fileName; }

    // Paths are below HKEY_CURRENT_USER ("" is the root) and must satisfy
    // RegFileFormat::isValidKeyPath; names are compared without regard to ASCII case.
    bool keyExists(const std::string& path);
    // Creates the key and its missing parents. created tells whether it was new.
    DWORD createKey(const std::string& path, bool* created);
    std::optional<RegValue> value(const std::string& path, const std::string& name);
    DWORD setValue(const std::string& path, RegValue value);
    DWORD deleteValue(const std::string& path, const std::string& name);

private:
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const std::string& fileName);
    void reloadIfChanged();
    DWORD save(const std::vector<RegKey>& keys);
    static RegKey* find(std::vector<RegKey>& keys, const std::string& path);

    std::string m_fileName;
    std::vector<RegKey> m_keys;
    std::optional<Stamp> m_loaded;
};

} // namespace win
