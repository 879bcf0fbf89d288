// SPDX-License-Identifier: GPL-2.0-or-later
// The REGEDIT4 registry file as any program or person may have left it: parsing never fails,
// what it read is written back so that it reads the same, and a value set through the hive
// keeps every other value of the file.
#include "FuzzSupport.h"

#include "platform/win/AsciiText.h"
#include "platform/win/RegFileFormat.h"
#include "platform/win/RegistryHive.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// The root key is left out of the text when it holds no values.
std::vector<win::RegKey> withoutEmptyRoot(std::vector<win::RegKey> keys)
{
    std::erase_if(keys, [](const win::RegKey& k) { return k.path.empty() && k.values.empty(); });
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto keys = withoutEmptyRoot(win::RegFileFormat::parse(text));
    const std::string written = win::RegFileFormat::write(keys);
    fuzzing::check(withoutEmptyRoot(win::RegFileFormat::parse(written)) == keys);

    fuzzing::InputFile file(data, size, ".reg");
    {
        win::RegistryHive hive(file.path());
        for (const win::RegKey& key : keys) {
            fuzzing::check(hive.keyExists(key.path));
            for (const win::RegValue& value : key.values)
                fuzzing::check(hive.value(key.path, value.name) == value);
        }
        win::RegValue added{"fuzz added", 4, {1, 2, 3, 4}};
        bool created = false;
        fuzzing::check(hive.createKey("Software\\fuzz", &created) == 0);
        fuzzing::check(hive.setValue("Software\\fuzz", added) == 0);
    }
    win::RegistryHive reread(file.path());
    fuzzing::check(reread.value("Software\\fuzz", "fuzz added").has_value());
    for (const win::RegKey& key : keys)
        for (const win::RegValue& value : key.values)
            if (!win::sameAsciiText(key.path, "Software\\fuzz") ||
                !win::sameAsciiText(value.name, "fuzz added"))
                fuzzing::check(reread.value(key.path, value.name) == value);
    return 0;
}
