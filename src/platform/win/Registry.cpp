// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Registry.h"

#include "platform/win/RegistryHive.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

// Puts the Reg* calls on top of RegistryHive::currentUser(). A handle is a number that KeyTable
// maps to a full path and the access asked for at opening; it holds nothing of the hive, so a key
// can disappear while a handle to it is open. The opening calls build the path through
// findSubKey() and joinPath() and add a row, the value calls look the row up and check its access
// bits before they go to the hive, and RegCloseKey() removes the row.
struct OpenKey
{
    std::string path;
    REGSAM access = 0;
};

// Handles name rows of this table; HKEY_CURRENT_USER is always open.
class KeyTable
{
public:
    static KeyTable& instance()
    {
        static KeyTable table;
        return table;
    }

    // Returns a copy, so the result stays usable when the table changes afterwards.
    std::optional<OpenKey> find(HKEY key) const
    {
        if (key == HKEY_CURRENT_USER)
            return OpenKey{"", KEY_ALL_ACCESS};
        const auto found = m_keys.find(reinterpret_cast<std::uintptr_t>(key));
        if (found == m_keys.end())
            return std::nullopt;
        return found->second;
    }

    // Numbers only go up, 0x1004 first and then 0x1008, so a closed handle's number does not come
    // to mean another key. The result is a token, not an address to read from.
    HKEY add(OpenKey key)
    {
        m_next += 4;
        m_keys.emplace(m_next, std::move(key));
        return reinterpret_cast<HKEY>(m_next);
    }

    bool remove(HKEY key) { return m_keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1; }

private:
    std::map<std::uintptr_t, OpenKey> m_keys;
    std::uintptr_t m_next = 0x1000;
};

// The full path of subKey below base, or an error for a path the registry does not take.
LSTATUS joinPath(const std::string& base, const char* subKey, std::string& path)
{
    std::string sub = subKey != nullptr ? subKey : "";
    if (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    if (sub.empty()) {
        path = base;
        return ERROR_SUCCESS;
    }
    if (sub.front() == '\\' || !win::RegFileFormat::isValidKeyPath(sub))
        return ERROR_BAD_PATHNAME;
    // The root's path is empty, and joining to it with a backslash would give an empty first
    // component.
    path = base.empty() ? sub : base + '\\' + sub;
    return ERROR_SUCCESS;
}

// The open key and the full path of subKey below it; result is cleared first, as the opening
// calls do before they check anything else.
LSTATUS findSubKey(HKEY key, const char* subKey, PHKEY result, OpenKey& base, std::string& path)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const auto found = KeyTable::instance().find(key);
    if (!found)
        return ERROR_INVALID_HANDLE;
    base = *found;
    return joinPath(base.path, subKey, path);
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM desired, PHKEY result)
{
    OpenKey base;
    std::string path;
    if (const LSTATUS error = findSubKey(key, subKey, result, base, path))
        return error;
    // The path is base's own when subKey is null or empty, so this also makes a second,
    // independent handle to the same key.
    if (!win::RegistryHive::currentUser().keyExists(path))
        return ERROR_FILE_NOT_FOUND;
    *result = KeyTable::instance().add(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*keyClass*/,
                        DWORD /*options*/, REGSAM desired, const void* /*securityAttributes*/,
                        PHKEY result, DWORD* disposition)
{
    OpenKey base;
    std::string path;
    if (const LSTATUS error = findSubKey(key, subKey, result, base, path))
        return error;
    auto& hive = win::RegistryHive::currentUser();
    // The right to create is asked for only when the key is missing; an existing key opens through
    // a base handle without it.
    if (!hive.keyExists(path) && (base.access & KEY_CREATE_SUB_KEY) == 0)
        return ERROR_ACCESS_DENIED;
    bool created = false;
    if (const DWORD error = hive.createKey(path, &created))
        return static_cast<LSTATUS>(error);
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = KeyTable::instance().add(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

// With data null and dataSize given, this reports the size only. A buffer that is too small gets
// no bytes, but type and the needed size are still set: five bytes of data against a *dataSize of
// 4 give ERROR_MORE_DATA and 5.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type,
                         BYTE* data, DWORD* dataSize)
{
    const auto open = KeyTable::instance().find(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    auto& hive = win::RegistryHive::currentUser();
    const auto value = hive.value(open->path, valueName != nullptr ? valueName : "");
    // The hive gives no value both for a missing name and for a missing key, so a second question
    // tells them apart. The root counts as existing even when it has no values.
    if (!value)
        return hive.keyExists(open->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (type != nullptr)
        *type = value->type;
    const auto size = static_cast<DWORD>(value->data.size());
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    // Empty data is skipped because its pointer may be null, which memcpy does not allow even for
    // a length of 0.
    if (data != nullptr && size > 0)
        std::memcpy(data, value->data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// Stores the bytes exactly as given and adds no terminator to strings. A null data with a size of
// 0 is a valid, empty value.
LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD dataSize)
{
    const auto open = KeyTable::instance().find(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    win::RegValue value;
    value.name = valueName != nullptr ? valueName : "";
    value.type = type;
    if (dataSize != 0)
        value.data.assign(data, data + dataSize);
    return static_cast<LSTATUS>(
        win::RegistryHive::currentUser().setValue(open->path, std::move(value)));
}

LSTATUS RegDeleteValueA(HKEY key, const char* valueName)
{
    const auto open = KeyTable::instance().find(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    return static_cast<LSTATUS>(win::RegistryHive::currentUser().deleteValue(
        open->path, valueName != nullptr ? valueName : ""));
}

LSTATUS RegCloseKey(HKEY key)
{
    // The predefined key has no row, so closing it succeeds and changes nothing. Closing another
    // handle twice gives ERROR_INVALID_HANDLE the second time.
    if (key == HKEY_CURRENT_USER || KeyTable::instance().remove(key))
        return ERROR_SUCCESS;
    return ERROR_INVALID_HANDLE;
}
