// SPDX-License-Identifier: GPL-2.0-or-later
// CAPTURE.INI as anyone may have written it: every section, key and value it holds is read into
// buffers of every size without a byte written past them, always terminated, and a short buffer
// gets the front of what a long one gets.
#include "FuzzSupport.h"

#include "platform/vcl/TIniFile.h"
#include "platform/win/PrivateProfile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fuzzing::check;

constexpr DWORD Sizes[] = {1, 2, 3, 7, 64};
constexpr DWORD Whole = 1 << 16;

// Reads with a buffer of exactly size bytes, so that the sanitizer sees any byte past it.
std::string read(const char* section, const char* key, const std::string& file, DWORD size)
{
    std::vector<char> buffer(size, '\x7f');
    const DWORD got =
        GetPrivateProfileStringA(section, key, " fallback ", buffer.data(), size, file.c_str());
    check(got < size && buffer[got] == '\0');
    return std::string(buffer.data(), got);
}

std::string readAnySize(const char* section, const char* key, const std::string& file)
{
    const std::string whole = read(section, key, file, Whole);
    for (const DWORD size : Sizes) {
        const std::string part = read(section, key, file, size);
        check(whole.compare(0, part.size(), part) == 0);
    }
    return whole;
}

std::vector<std::string> names(const std::string& list)
{
    std::vector<std::string> out;
    for (std::size_t from = 0; from < list.size();) {
        const auto end = list.find('\0', from);
        out.push_back(list.substr(from, end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::InputFile file(data, size, ".ini");
    const vcl::TIniFile ini(file.path());
    int sections = 0;
    for (const std::string& section : names(readAnySize(nullptr, nullptr, file.path()))) {
        if (++sections > 8)
            break;
        int keys = 0;
        for (const std::string& key : names(readAnySize(section.c_str(), nullptr, file.path()))) {
            if (++keys > 8)
                break;
            readAnySize(section.c_str(), key.c_str(), file.path());
            (void)ini.ReadInteger(section, key, 0);
        }
    }
    check(read("no]such", "key", file.path(), Whole) == " fallback");
    return 0;
}
