// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/SecretText.h"

#include <cctype>

namespace avicap {

std::string percentEncoded(const std::string& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets) {
        if (secret.empty())
            continue;
        for (const std::string& form : {secret, percentEncoded(secret)})
            for (std::size_t at = text.find(form); at != std::string::npos;
                 at = text.find(form, at + 3))
                text.replace(at, form.size(), "***");
    }
    // scheme://user:password@host -> scheme://user@host
    for (std::size_t scheme = text.find("://"); scheme != std::string::npos;
         scheme = text.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        std::size_t end = text.find_first_of("/?# \t\r\n\"'<>", start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t at = text.rfind('@', end);
        if (at == std::string::npos || at < start)
            continue;
        const std::size_t colon = text.find(':', start);
        if (colon != std::string::npos && colon < at)
            text.erase(colon, at - colon);
    }
    return text;
}

} // namespace avicap
