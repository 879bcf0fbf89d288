// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TIniFile.h"

#include "platform/vcl/Conversions.h"
#include "platform/win/PrivateProfile.h"

#include <vector>

namespace vcl {

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const
{
    // A result that fills the buffer may have been cut: read again with room to spare.
    for (DWORD size = 2048;; size *= 2) {
        std::vector<char> buffer(size);
        const DWORD length =
            GetPrivateProfileStringA(Section.c_str(), Ident.c_str(), Default.c_str(), buffer.data(),
                                     size, m_fileName.c_str());
        if (length + 1 < size || size >= (1u << 26))
            return std::string(buffer.data(), length);
    }
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

} // namespace vcl
