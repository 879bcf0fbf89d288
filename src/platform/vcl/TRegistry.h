// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Access to one key of the registry at a time, below RootKey (HKEY_CURRENT_USER). Paths with a
// leading "\" start at the root, others at the current key when one is open.

#include "platform/vcl/Object.h"
#include "platform/win/Registry.h"

#include <string>
#include <vector>

namespace vcl {

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject
{
public:
    TRegistry() = default;
    explicit TRegistry(REGSAM AAccess) : m_access(AAccess) {}
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return m_rootKey; }
    HKEY CurrentKey() const { return m_currentKey; }
    const std::string& CurrentPath() const { return m_currentPath; }
    REGSAM Access() const { return m_access; }
    void SetAccess(REGSAM Value) { m_access = Value; }

    // False when the key is missing (and CanCreate is false) or cannot be created.
    bool OpenKey(const std::string& Key, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    // Raises ERegistryException "Failed to create key %s".
    bool CreateKey(const std::string& Key);
    bool KeyExists(const std::string& Key);

    bool ValueExists(const std::string& Name) const;
    TRegDataType GetDataType(const std::string& Name) const;
    int GetDataSize(const std::string& Name) const; // -1 when the value is missing
    bool DeleteValue(const std::string& Name);

    // "" for a missing value; ERegistryException "Invalid data type for '%s'" for a value that is
    // no string, "Failed to get data for '%s'" when it cannot be read.
    std::string ReadString(const std::string& Name) const;
    // ERegistryException "Failed to set data for '%s'" when the value cannot be written.
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteExpandString(const std::string& Name, const std::string& Value);
    int ReadInteger(const std::string& Name) const; // the value must be a DWORD
    void WriteInteger(const std::string& Name, int Value);
    bool ReadBool(const std::string& Name) const { return ReadInteger(Name) != 0; }
    void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
    // A binary value, or one of a type that is neither string nor integer.
    std::vector<BYTE> ReadBinaryData(const std::string& Name) const;
    void WriteBinaryData(const std::string& Name, const std::vector<BYTE>& Data);

private:
    bool openKey(const std::string& Key, bool CanCreate, REGSAM Access);
    HKEY baseKey(bool Relative) const;
    bool queryValue(const std::string& Name, DWORD& Type, std::vector<BYTE>* Data) const;
    void putData(const std::string& Name, DWORD Type, const BYTE* Data, std::size_t Size);

    HKEY m_rootKey = HKEY_CURRENT_USER;
    HKEY m_currentKey = nullptr;
    std::string m_currentPath;
    REGSAM m_access = KEY_ALL_ACCESS;
};

} // namespace vcl
