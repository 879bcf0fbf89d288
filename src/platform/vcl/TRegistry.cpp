// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TRegistry.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"

#include <cstring>

namespace vcl {

namespace {

[[noreturn]] void readError(const std::string& name)
{
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
}

[[noreturn]] void getDataError(const std::string& name)
{
    throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
}

// Splits off the leading "\" that makes a path start at the root.
std::string relativePart(const std::string& key, bool& relative)
{
    relative = key.empty() || key.front() != '\\';
    return relative ? key : key.substr(1);
}

} // namespace

TRegistry::~TRegistry()
{
    CloseKey();
}

// A relative path starts at the open key, or at the root key when none is open.
HKEY TRegistry::baseKey(bool Relative) const
{
    return (m_currentKey == nullptr || !Relative) ? m_rootKey : m_currentKey;
}

// Opens the new key before closing the current one, because a relative path is resolved against
// the current handle. On failure the current key and its path stay as they were.
bool TRegistry::openKey(const std::string& Key, bool CanCreate, REGSAM Access)
{
    bool relative = true;
    std::string path = relativePart(Key, relative);
    HKEY opened = nullptr;
    LSTATUS result = ERROR_SUCCESS;
    // An empty path names the base key itself, so there is nothing to create and it is opened even
    // when CanCreate is set.
    if (!CanCreate || path.empty())
        result = RegOpenKeyExA(baseKey(relative), path.c_str(), 0, Access, &opened);
    else
        result = RegCreateKeyExA(baseKey(relative), path.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, Access, nullptr, &opened, nullptr);
    if (result != ERROR_SUCCESS)
        return false;
    // The full path must be built before CloseKey clears m_currentPath. With "Software\A" open,
    // "B" gives "Software\A\B", while "\B" gives just "B".
    if (m_currentKey != nullptr && relative)
        path = path.empty() ? m_currentPath : m_currentPath + '\\' + path;
    CloseKey();
    m_currentKey = opened;
    m_currentPath = std::move(path);
    return true;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate)
{
    return openKey(Key, CanCreate, m_access);
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    return openKey(Key, false, KEY_READ);
}

// Resets the handle and path, so a repeated call, such as the one from the destructor, closes
// nothing twice.
void TRegistry::CloseKey()
{
    if (m_currentKey != nullptr)
        RegCloseKey(m_currentKey);
    m_currentKey = nullptr;
    m_currentPath.clear();
}

// Leaves the current key open and unchanged. A key that already exists also gives true; failure
// throws instead of returning false.
bool TRegistry::CreateKey(const std::string& Key)
{
    bool relative = true;
    const std::string path = relativePart(Key, relative);
    HKEY created = nullptr;
    if (RegCreateKeyExA(baseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        m_access, nullptr, &created, nullptr) != ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to create key %s", Key.c_str()));
    RegCloseKey(created);
    return true;
}

bool TRegistry::KeyExists(const std::string& Key)
{
    bool relative = true;
    const std::string path = relativePart(Key, relative);
    HKEY opened = nullptr;
    // A key that exists but cannot be opened for reading counts as absent here.
    if (RegOpenKeyExA(baseKey(relative), path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Asks for type and size first, then fetches the bytes into a buffer of that size. With a null
// Data it stops after the first query, which is enough for existence and type checks.
bool TRegistry::queryValue(const std::string& Name, DWORD& Type, std::vector<BYTE>* Data) const
{
    DWORD size = 0;
    if (RegQueryValueExA(m_currentKey, Name.c_str(), nullptr, &Type, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    if (Data == nullptr)
        return true;
    Data->resize(size);
    const LSTATUS result =
        RegQueryValueExA(m_currentKey, Name.c_str(), nullptr, &Type, Data->data(), &size);
    // The second query reports the size again, and the value may have shrunk in between. If it
    // grew, the query fails and the result is false.
    Data->resize(size);
    return result == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& Name) const
{
    DWORD type = 0;
    return queryValue(Name, type, nullptr);
}

TRegDataType TRegistry::GetDataType(const std::string& Name) const
{
    DWORD type = 0;
    if (!queryValue(Name, type, nullptr))
        return TRegDataType::rdUnknown;
    switch (type) {
    case REG_SZ:
        return TRegDataType::rdString;
    case REG_EXPAND_SZ:
        return TRegDataType::rdExpandString;
    case REG_DWORD:
        return TRegDataType::rdInteger;
    case REG_BINARY:
        return TRegDataType::rdBinary;
    // Other registry types share this answer with a missing value.
    default:
        return TRegDataType::rdUnknown;
    }
}

int TRegistry::GetDataSize(const std::string& Name) const
{
    DWORD type = 0;
    DWORD size = 0;
    // A missing value gives -1, which keeps it apart from an existing empty one, whose size is 0.
    if (RegQueryValueExA(m_currentKey, Name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return -1;
    return static_cast<int>(size);
}

bool TRegistry::DeleteValue(const std::string& Name)
{
    return RegDeleteValueA(m_currentKey, Name.c_str()) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& Name) const
{
    // A missing or empty value reads as "" without an exception, and this holds for an empty value
    // of another type too. ReadInteger and ReadBinaryData throw for a missing value.
    if (GetDataSize(Name) <= 0)
        return {};
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!queryValue(Name, type, &data))
        getDataError(Name);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        readError(Name);
    const auto* text = reinterpret_cast<const char*>(data.data());
    // Stored strings need not end in a zero, so the scan is bounded by the data size; anything
    // after the first zero is dropped.
    return std::string(text, strnlen(text, data.size()));
}

void TRegistry::putData(const std::string& Name, DWORD Type, const BYTE* Data, std::size_t Size)
{
    if (RegSetValueExA(m_currentKey, Name.c_str(), 0, Type, Data, static_cast<DWORD>(Size)) !=
        ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to set data for '%s'", Name.c_str()));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    // The size includes the terminating zero, so "ab" is stored as 3 bytes.
    putData(Name, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), Value.size() + 1);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value)
{
    putData(Name, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), Value.size() + 1);
}

int TRegistry::ReadInteger(const std::string& Name) const
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!queryValue(Name, type, &data))
        getDataError(Name);
    // The size check guarantees that the copy below has exactly four bytes to read.
    if (type != REG_DWORD || data.size() != sizeof(std::int32_t))
        readError(Name);
    std::int32_t value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

void TRegistry::WriteInteger(const std::string& Name, int Value)
{
    const auto bits = static_cast<std::uint32_t>(Value);
    // REG_DWORD data is stored lowest byte first, whatever the host's byte order: 258 (0x102)
    // becomes 02 01 00 00.
    const BYTE data[4] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8),
                          static_cast<BYTE>(bits >> 16), static_cast<BYTE>(bits >> 24)};
    putData(Name, REG_DWORD, data, sizeof data);
}

std::vector<BYTE> TRegistry::ReadBinaryData(const std::string& Name) const
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!queryValue(Name, type, &data))
        getDataError(Name);
    // Only the string and integer types are refused; a value of another type is returned as its
    // raw bytes, and an empty one as an empty vector.
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD)
        readError(Name);
    return data;
}

void TRegistry::WriteBinaryData(const std::string& Name, const std::vector<BYTE>& Data)
{
    putData(Name, REG_BINARY, Data.data(), Data.size());
}

} // namespace vcl
