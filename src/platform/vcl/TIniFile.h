// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading an INI file through the platform's private-profile rules (see PrivateProfile.h).
// The file is read at each call and never written.

#include "platform/vcl/Object.h"

#include <string>

namespace vcl {

class TIniFile : public TObject
{
public:
    explicit TIniFile(std::string FileName) : m_fileName(std::move(FileName)) {}

    const std::string& FileName() const { return m_fileName; }

    // Default for a missing file, section or key; "" for a key present with an empty value.
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    // The value read as StrToInt reads it, Default when missing or no integer.
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;

private:
    std::string m_fileName;
};

} // namespace vcl
