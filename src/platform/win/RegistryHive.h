// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The current user's registry as one REGEDIT4 file. Each change, or each batch of changes, is
// written to a temporary file beside the file, synced and renamed over it, so the file is always
// whole; reads reload the file when another program has replaced it. A file that is there but
// cannot be read whole (another owner, damaged, not REGEDIT4, too large, not a regular file) is
// never written over: it is kept aside under a name of its own before the next write, and the
// user is told once. A symbolic link is written through to its target and stays a link.

#include "platform/win/RegFileFormat.h"
#include "platform/win/Result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace win {

class RegistryHive
{
public:
    // Well above any real settings file (a few KiB), and checked while reading.
    static constexpr std::size_t DefaultReadLimit = 64 * 1024 * 1024;

    explicit RegistryHive(std::string fileName, std::size_t readLimit = DefaultReadLimit);

    // The hive at win::Places::registryFile(), followed when a test moves that place.
    static RegistryHive& currentUser();

    // Where the message goes that a settings file was kept aside (the application shows it in
    // a box); the log has it either way. Returns the sink it replaces.
    static std::function<void(const std::string&)>
    setNoticeSink(std::function<void(const std::string& message)> sink);

    const std::string& fileName() const { return m_fileName; }

    // Paths are below HKEY_CURRENT_USER ("" is the root) and must satisfy
    // RegFileFormat::isValidKeyPath; names are compared without regard to ASCII case. Changes
    // answer in the registry's own codes, which the registry functions hand to the program.
    bool keyExists(const std::string& path);
    // Creates the key and its missing parents. created tells whether it was new.
    DWORD createKey(const std::string& path, bool* created);
    std::optional<RegValue> value(const std::string& path, const std::string& name);
    DWORD setValue(const std::string& path, RegValue value);
    DWORD deleteValue(const std::string& path, const std::string& name);

    // Why the file as last read was not read whole; "" when it was, or when there is none.
    const std::string& problem();
    // How often the file has been written by this hive.
    std::size_t rewrites() const { return m_rewrites; }

    // Changes made while a batch is open are written once, when the outermost batch ends;
    // reads see them at once. A change another program wrote meanwhile is kept: the batch is
    // applied again onto the file as it is when it is written.
    class Batch
    {
    public:
        explicit Batch(RegistryHive& hive);
        ~Batch(); // writes what commit() did not, the error going to the log
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Success, or the failing call of the write with its errno; memory then holds the file
        // as it is.
        Result commit();
        // For the caller's message: the first key the batch created (its full path) and the
        // first value it set; "" when none.
        const std::string& firstCreatedKey() const { return m_firstKey; }
        const std::string& firstValueName() const { return m_firstValue; }

    private:
        friend class RegistryHive;
        RegistryHive& m_hive;
        bool m_done = false;
        std::string m_firstKey;
        std::string m_firstValue;
    };

private:
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        mode_t type = 0;
        bool link = false;
        bool operator==(const Stamp&) const = default;
    };
    using Change = std::function<DWORD(std::vector<RegKey>&)>;

    static Stamp stampOf(const std::string& fileName);
    void reloadIfChanged();
    void load();
    // Applies change: at once (one write), or into the open batch.
    DWORD apply(const Change& change);
    Result save(const std::vector<RegKey>& keys);
    Result keepAside();
    std::string writeTarget() const;
    static RegKey* find(std::vector<RegKey>& keys, const std::string& path);

    std::string m_fileName;
    std::size_t m_readLimit;
    std::vector<RegKey> m_keys;
    std::string m_foreign; // sections that are not ours, written back as they were
    std::string m_problem;
    bool m_keepAside = false;
    std::optional<Stamp> m_loaded;
    std::size_t m_rewrites = 0;
    int m_batchDepth = 0;
    Batch* m_outerBatch = nullptr;
    std::vector<Change> m_pending; // the open batch's changes, in order
};

} // namespace win
