// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/RegFileFormat.h"

#include "platform/win/AsciiText.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace win {

namespace {

// Turns registry text into RegKey lists and back. RegFileFormat::read() cuts the text into lines
// and hands them to a Parser, which chooses a current key at a bracket line and adds the value
// lines below to that key; lines it cannot read are counted, and sections of other roots are
// collected as text. write() goes the other way and puts that collected text after the keys.
// Reader and writer helpers mirror each other (readQuoted() and quoted(), readHexBytes() and
// hexBytes(), readData() and writeData()), so a change to one form needs its counterpart changed
// too.
constexpr std::string_view rootName = "HKEY_CURRENT_USER";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// Drops "\r" as well as blanks, because read() splits at "\n" alone and a line of a CRLF file
// still ends in "\r".
std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Gives -1 for anything that is no hex digit, so callers test the sign before they use the result;
// "f" is raised to "F" and gives 5 + 10 = 15.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = asciiUpper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithText(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && sameAsciiText(s.substr(0, prefix.size()), prefix);
}

// Reads a "..." string with \\ and \" escapes from the front of s; s is left after the quote.
std::optional<std::string> readQuoted(std::string_view& s)
{
    if (s.empty() || s.front() != '"')
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return text;
        }
        // Only these two escapes are undone; a backslash before any other character stays in the
        // text as it is.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"'))
            ++i;
        text += s[i];
    }
    // No closing quote: s has not been moved, and the text gathered so far is dropped.
    return std::nullopt;
}

// Puts a backslash before each backslash and quote, which readQuoted() takes away again: C:\a
// becomes "C:\\a".
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Reads pairs of hex digits separated by commas, with blanks allowed around the commas: "01, ff"
// gives 1 and 255. Empty text is an empty vector and not a failure, so "hex:" alone is a value
// without data. A comma after the last byte is accepted; a byte of one or three digits is not.
std::optional<std::vector<BYTE>> readHexBytes(std::string_view s)
{
    std::vector<BYTE> bytes;
    s = trimLeft(trimRight(s));
    while (!s.empty()) {
        if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0)
            return std::nullopt;
        bytes.push_back(static_cast<BYTE>(hexDigit(s[0]) * 16 + hexDigit(s[1])));
        s = trimLeft(s.substr(2));
        if (s.empty())
            break;
        if (s.front() != ',')
            return std::nullopt;
        s = trimLeft(s.substr(1));
    }
    return bytes;
}

// The data after "=": the value's type and bytes, or nullopt when it cannot be read (a deletion
// "-" included).
std::optional<RegValue> readData(std::string_view s)
{
    RegValue value;
    s = trimLeft(s);
    if (!s.empty() && s.front() == '"') {
        auto text = readQuoted(s);
        // Only blanks may follow the closing quote; other text there makes the whole value
        // unreadable.
        if (!text || !trimRight(s).empty())
            return std::nullopt;
        value.type = REG_SZ;
        value.data.assign(text->begin(), text->end());
        // The quoted form leaves out the terminating NUL that REG_SZ data carries, so "ab" becomes
        // the three bytes 61 62 00. writeData() takes it off again.
        value.data.push_back(0);
        return value;
    }
    if (startsWithText(s, "dword:")) {
        const auto digits = trimRight(s.substr(6));
        // Eight hex digits fill a 32-bit number, and a ninth would push the first one out. Fewer
        // are accepted: "dword:10" is 16.
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        DWORD number = 0;
        for (const char c : digits) {
            if (hexDigit(c) < 0)
                return std::nullopt;
            number = number * 16 + static_cast<DWORD>(hexDigit(c));
        }
        value.type = REG_DWORD;
        // The bytes are stored lowest first whatever the host's byte order: dword:00000102 gives
        // 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<BYTE>(number >> (8 * i)));
        return value;
    }
    if (startsWithText(s, "hex:")) {
        value.type = REG_BINARY;
        s.remove_prefix(4);
    } else if (startsWithText(s, "hex(")) {
        // The position counts the four characters of "hex(", so 4 means no type digits and more
        // than 12 means over eight of them. In "hex(7):" it is 5, which leaves the one digit 7.
        const auto close = s.find("):");
        if (close == std::string_view::npos || close == 4 || close > 12)
            return std::nullopt;
        DWORD type = 0;
        for (const char c : s.substr(4, close - 4)) {
            if (hexDigit(c) < 0)
                return std::nullopt;
            type = type * 16 + static_cast<DWORD>(hexDigit(c));
        }
        value.type = type;
        s.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = readHexBytes(s);
    if (!bytes)
        return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

std::string hexBytes(const std::vector<BYTE>& data)
{
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : ",%02x", data[i]);
        out += digits;
    }
    return out;
}

// A string that the quoted form carries unchanged: one terminating NUL, no other, no line break.
bool fitsQuoted(const std::vector<BYTE>& data)
{
    // The emptiness test has to come first: back() and end() - 1 below both need at least one
    // byte.
    if (data.empty() || data.back() != 0)
        return false;
    return std::none_of(data.begin(), data.end() - 1,
                        [](BYTE b) { return b == 0 || b == '\r' || b == '\n'; });
}

// Takes the quoted, dword or hex form only when readData() gets the same type and bytes back from
// it. Everything else goes out as hex(type), for example a REG_SZ without its NUL as "hex(1):" and
// a REG_DWORD that is not four bytes long as "hex(4):".
std::string writeData(const RegValue& value)
{
    if (value.type == REG_SZ && fitsQuoted(value.data))
        return quoted(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                       value.data.size() - 1));
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // The top byte is cast before its shift, since as an int a value of 0x80 or more would run
        // into the sign bit.
        const DWORD number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                             (static_cast<DWORD>(value.data[3]) << 24);
        char text[20];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        return text;
    }
    if (value.type == REG_BINARY)
        return "hex:" + hexBytes(value.data);
    char prefix[20];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    return prefix + hexBytes(value.data);
}

// Makes the lookup key for the Parser's indexes. It folds ASCII letters only, in line with the
// sameAsciiText() comparisons used elsewhere for names.
std::string upperKey(std::string_view text)
{
    std::string key(text);
    for (char& c : key)
        c = asciiUpper(c);
    return key;
}

// Has to be fed in file order, because value() adds to the key that the last section() call chose.
// After a bracket line that gave no key, m_current is npos, and the values below are counted as
// unread instead of landing in the key before it.
class Parser
{
public:
    RegDocument document;

    // False for a section that is not ours (another root, a deletion entry): the caller keeps
    // its lines as they are.
    bool section(std::string_view line)
    {
        m_current = npos;
        line = trimRight(line);
        // The last bracket closes the header, since a key name may hold one itself:
        // [HKEY_CURRENT_USER\a]b] has the path a]b.
        const auto close = line.rfind(']');
        std::string_view inside = close == std::string_view::npos || close < 1
                                      ? line.substr(1)
                                      : line.substr(1, close - 1);
        const bool closed = close != std::string_view::npos && close >= 1;
        // Only what names a root is a section of someone else's; other brackets are damage.
        const bool namesRoot =
            closed && startsWithText(inside.substr(inside.starts_with('-') ? 1 : 0), "HKEY_");
        if (!inside.empty() && inside.front() == '-') {
            if (namesRoot)
                return false; // a deletion entry: not ours to apply
            ++document.unreadLines;
            return true;
        }
        // Without a backslash the whole of inside is the root name and the path below stays empty,
        // which stands for the root key.
        const auto slash = inside.find('\\');
        if (!sameAsciiText(inside.substr(0, slash), rootName)) {
            if (namesRoot)
                return false; // another root
            ++document.unreadLines;
            return true;
        }
        const std::string_view path =
            slash == std::string_view::npos ? std::string_view() : inside.substr(slash + 1);
        if (close == std::string_view::npos || close < 1 ||
            (!path.empty() && !RegFileFormat::isValidKeyPath(path))) {
            ++document.unreadLines;
            return true;
        }
        m_current = keyAt(path);
        return true;
    }

    // lineNo moves past the lines that continue this one.
    void value(std::string_view line, std::size_t& lineNo,
               const std::vector<std::string_view>& lines)
    {
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quotedName = readQuoted(line);
            if (!quotedName) {
                ++document.unreadLines;
                return;
            }
            name = std::move(*quotedName);
        }
        line = trimLeft(line);
        if (line.empty() || line.front() != '=') {
            ++document.unreadLines;
            return;
        }
        std::string data(trimLeft(line.substr(1)));
        // Hex data may go on over lines that end in a backslash.
        if (startsWithText(data, "hex")) {
            for (;;) {
                // Trimming comes before the test, as blanks or a "\r" may stand behind the
                // backslash.
                data = std::string(trimRight(data));
                if (data.empty() || data.back() != '\\' || lineNo + 1 >= lines.size())
                    break;
                data.pop_back();
                // Advances the caller's index, so read() does not meet the joined line again.
                // "hex:01,\" followed by "  02" becomes "hex:01,02".
                data += trimLeft(lines[++lineNo]);
            }
        }
        // Tested only after the continuation lines are taken in, so that a refused value counts as
        // one unread line and its continuations are not counted on their own.
        if (m_current == npos || !RegFileFormat::isWritableName(name)) {
            ++document.unreadLines;
            return;
        }
        auto read = readData(data);
        if (!read) {
            ++document.unreadLines;
            return;
        }
        read->name = std::move(name);
        auto& values = document.keys[m_current].values;
        auto& index = m_valueIndex[m_current];
        // The size before the insertion is the index that a new value will get; for a name already
        // present try_emplace leaves the old index alone.
        const auto [same, added] = index.try_emplace(upperKey(read->name), values.size());
        if (!added) {
            // A later line overrides, as importing does; the name keeps its first spelling.
            values[same->second].type = read->type;
            values[same->second].data = std::move(read->data);
        } else {
            values.push_back(std::move(*read));
        }
    }

    void unread() { ++document.unreadLines; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t m_current = npos;
    // Upper-cased names to indexes: a large file is read in linear time.
    std::unordered_map<std::string, std::size_t> m_keyIndex;
    // Runs parallel to document.keys: entry i indexes the values of key i, so both must grow
    // together, as keyAt() does.
    std::vector<std::unordered_map<std::string, std::size_t>> m_valueIndex;

    // Walks the path one component at a time and adds what is missing. For A\B in an empty
    // document it adds A at 0 and A\B at 1, then returns 1. A repeated section finds its earlier
    // index, so its values join the same key, which keeps its first spelling.
    std::size_t keyAt(std::string_view path)
    {
        // Parents exist before their children, also when the text has no section for them.
        std::size_t from = 0;
        for (;;) {
            const auto slash = path.find('\\', from);
            const std::string_view prefix = path.substr(0, slash);
            const auto [found, added] =
                m_keyIndex.try_emplace(upperKey(prefix), document.keys.size());
            if (added) {
                document.keys.push_back(RegKey{std::string(prefix), {}});
                m_valueIndex.emplace_back();
            }
            if (slash == std::string_view::npos)
                return found->second;
            from = slash + 1;
        }
    }
};

bool isHeader(std::string_view line)
{
    line = trimRight(line);
    return sameAsciiText(line, "REGEDIT4") ||
           sameAsciiText(line, "Windows Registry Editor Version 5.00");
}

} // namespace

bool RegFileFormat::isWritableName(std::string_view name)
{
    // The explicit length 3 is needed for the NUL to be part of the set; a plain literal would end
    // before it.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Refuses an empty path too, so callers deal with the root key before they ask. A leading,
// trailing or doubled backslash shows up as a component of length 0.
bool RegFileFormat::isValidKeyPath(std::string_view path)
{
    if (!isWritableName(path))
        return false;
    std::size_t from = 0;
    for (;;) {
        const auto slash = path.find('\\', from);
        const auto length = (slash == std::string_view::npos ? path.size() : slash) - from;
        if (length == 0)
            return false;
        if (slash == std::string_view::npos)
            return true;
        from = slash + 1;
    }
}

std::vector<RegKey> RegFileFormat::parse(std::string_view text)
{
    return read(text).keys;
}

RegDocument RegFileFormat::read(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string_view> lines;
    // A text that ends in "\n" gives no extra empty line after it, so foreign text does not gain a
    // line each time it is read and written.
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }

    Parser parser;
    bool seenContent = false;
    bool inForeign = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trimLeft(lines[i]);
        // Bracket lines are examined inside a foreign section as well, because the next header is
        // what ends it.
        if (!line.empty() && line.front() == '[') {
            inForeign = !parser.section(line);
        }
        if (inForeign) {
            // Kept byte for byte, its line end included.
            parser.document.foreign.append(lines[i]);
            parser.document.foreign += '\n';
            if (!seenContent)
                parser.document.missingHeader = true;
            seenContent = true;
            continue;
        }
        if (trimRight(line).empty())
            continue;
        // Only the first line that is not blank can be the header. When it is something else, even
        // a comment, the header counts as missing and the line is still handled below.
        if (!seenContent) {
            seenContent = true;
            if (isHeader(line))
                continue;
            parser.document.missingHeader = true;
        }
        if (line.front() == '[')
            continue; // read above
        if (line.front() == '"' || line.front() == '@')
            parser.value(line, i, lines);
        else if (line.front() != ';') // a comment carries nothing
            parser.unread();
    }
    return std::move(parser.document);
}

std::string RegFileFormat::write(const std::vector<RegKey>& keys, std::string_view foreign)
{
    std::string out = "REGEDIT4\n";
    for (const RegKey& key : keys) {
        // A root without values needs no section, but any other empty key does, since its header
        // is the only trace that it exists.
        if (key.path.empty() && key.values.empty())
            continue;
        out += "\n[";
        out += rootName;
        if (!key.path.empty())
            out += "\\" + key.path;
        out += "]\n";
        for (const RegValue& value : key.values) {
            out += value.name.empty() ? std::string("@") : quoted(value.name);
            out += '=' + writeData(value) + '\n';
        }
    }
    if (!foreign.empty()) {
        // This blank line is skipped on reading, as it comes before the foreign header, so
        // repeated writing does not pile up blank lines.
        out += '\n';
        out += foreign;
        if (out.back() != '\n')
            out += '\n';
    }
    return out;
}

} // namespace win
