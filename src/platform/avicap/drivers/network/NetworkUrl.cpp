// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkUrl.h"

#include "platform/avicap/picture/SecretText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace avicap {

namespace {

// Splits a camera URL into scheme, credentials, host, port and the rest, and joins the pieces
// again in two forms. parse fills the fields, and the other methods only read them. User and
// password are held decoded and are encoded anew on output, while host, port text and rest stay as
// written. forLibav carries the password; shown leaves m_password out and sends the rest through
// maskedQuery. parse puts shown into some of its error texts, so the credentials have to be split
// off the host before the first of those.
int defaultPort(const std::string& scheme)
{
    if (scheme == "rtsp")
        return 554;
    if (scheme == "rtsps")
        return 322;
    if (scheme == "http")
        return 80;
    return 443;
}

std::string lower(std::string text)
{
    // tolower takes only unsigned char values and EOF, so a byte above 0x7F in a signed char has
    // to be converted first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Gives 0 to 15, or -1 for anything that is no hex digit; percentDecoded needs the -1 to tell an
// escape from plain text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is an escape only with two hex digits behind it: "p%40ss" becomes "p@ss", while
        // "50%" and "%zz" stay as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Query keys whose values cameras take as credentials (snapshot.cgi?user=admin&pwd=...).
bool secretKey(const std::string& key)
{
    static constexpr std::array<const char*, 8> keys = {"pwd",   "pass", "passwd", "password",
                                                        "token", "auth", "key",    "secret"};
    const std::string k = lower(key);
    return std::any_of(keys.begin(), keys.end(), [&](const char* s) { return k == s; });
}

// Replaces the values of secret keys and copies the rest unchanged: "/snap?user=a&pwd=b#x" gives
// "/snap?user=a&pwd=***#x".
std::string maskedQuery(const std::string& rest)
{
    const std::size_t query = rest.find('?');
    if (query == std::string::npos)
        return rest;
    const std::size_t fragment = rest.find('#', query);
    const std::size_t end = fragment == std::string::npos ? rest.size() : fragment;
    std::string out = rest.substr(0, query + 1);
    std::size_t start = query + 1;
    while (start <= end) {
        std::size_t next = rest.find('&', start);
        if (next == std::string::npos || next > end)
            next = end;
        const std::string pair = rest.substr(start, next - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && secretKey(pair.substr(0, equals)))
            out += pair.substr(0, equals + 1) + "***";
        else
            out += pair;
        if (next < end)
            out += '&';
        // next is at most end, so after the last pair start is end + 1 and the loop stops.
        start = next + 1;
    }
    return out + rest.substr(end);
}

} // namespace

Expected<NetworkUrl> NetworkUrl::parse(const std::string& url, const std::string& user,
                                       const std::string& password)
{
    NetworkUrl parsed;
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos)
        return Result::failure("The camera's address is no URL: it begins with rtsp://, "
                               "rtsps://, http:// or https://");
    parsed.m_scheme = lower(url.substr(0, colon));
    if (parsed.m_scheme != "rtsp" && parsed.m_scheme != "rtsps" && parsed.m_scheme != "http" &&
        parsed.m_scheme != "https")
        return Result::failure("A network camera's URL begins with rtsp://, rtsps://, http:// or "
                               "https://, not " +
                               parsed.m_scheme + "://");
    const std::size_t authorityStart = colon + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    parsed.m_rest = url.substr(authorityEnd);
    // The last '@': a password may hold one, percent-encoded or not.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // The first ':' splits, and before decoding: "admin:a:b" is user "admin" with password
        // "a:b", and a "%3A" in the user name does not split it.
        const std::size_t split = userInfo.find(':');
        parsed.m_user = percentDecoded(userInfo.substr(0, split));
        if (split != std::string::npos)
            parsed.m_password = percentDecoded(userInfo.substr(split + 1));
    }
    // The two are replaced as a pair: a user given without a password also drops the password in
    // the URL.
    if (!user.empty() || !password.empty()) {
        parsed.m_user = user;
        parsed.m_password = password;
    }
    // An IPv6 address has colons of its own, so in "[::1]:8554" only a ':' right behind the ']'
    // starts the port.
    std::size_t portColon = std::string::npos;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return Result::failure("The camera's URL " + parsed.shown() +
                                   " has an IPv6 address without its ']'");
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            portColon = close + 1;
        else if (close + 1 != authority.size())
            return Result::failure("The camera's URL has text after its IPv6 address");
    } else {
        portColon = authority.rfind(':');
    }
    // Without a port portColon is npos, and substr then takes the whole authority.
    parsed.m_host = authority.substr(0, portColon);
    parsed.m_port = defaultPort(parsed.m_scheme);
    if (portColon != std::string::npos) {
        parsed.m_portText = authority.substr(portColon + 1);
        int port = 0;
        const char* begin = parsed.m_portText.data();
        const char* end = begin + parsed.m_portText.size();
        // last != end refuses "554x", and the error code refuses a number too large for an int. A
        // negative number parses, so the range check has to follow.
        const auto [last, error] = std::from_chars(begin, end, port);
        if (parsed.m_portText.empty() || error != std::errc() || last != end || port <= 0 ||
            port > 65535)
            return Result::failure("The camera's URL " + parsed.shown() + " has no valid port");
        parsed.m_port = port;
    }
    if (parsed.m_host.empty() || parsed.m_host == "[]")
        return Result::failure("The camera's URL " + parsed.shown() + " names no host");
    return parsed;
}

std::string NetworkUrl::hostPort() const
{
    return m_host + ":" + std::to_string(m_port);
}

std::string NetworkUrl::forLibav() const
{
    std::string url = m_scheme + "://";
    if (!m_user.empty() || !m_password.empty()) {
        url += percentEncoded(m_user);
        if (!m_password.empty())
            url += ":" + percentEncoded(m_password);
        url += "@";
    }
    url += m_host;
    // Written only when the URL had a port; the default in m_port is not added here, unlike in
    // hostPort.
    if (!m_portText.empty())
        url += ":" + m_portText;
    return url + m_rest;
}

std::string NetworkUrl::shown() const
{
    std::string url = m_scheme + "://";
    if (!m_user.empty())
        url += percentEncoded(m_user) + "@";
    url += m_host;
    if (!m_portText.empty())
        url += ":" + m_portText;
    return url + maskedQuery(m_rest);
}

} // namespace avicap
