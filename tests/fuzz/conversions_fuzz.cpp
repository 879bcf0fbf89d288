// SPDX-License-Identifier: GPL-2.0-or-later
// Text to number as typed into the window or read from the settings: any text either converts
// or fails with EConvertError, and what converts reads back from its own text unchanged.
#include "FuzzSupport.h"

#include "platform/vcl/Conversions.h"
#include "platform/vcl/Exception.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using fuzzing::check;

void integers(const std::string& text)
{
    int value = 0;
    const bool ok = vcl::TryStrToInt(text, value);
    check(vcl::StrToIntDef(text, 17) == (ok ? value : 17));
    try {
        check(vcl::StrToInt(text) == value && ok);
    } catch (const vcl::EConvertError&) {
        check(!ok);
    }
    if (ok) {
        int again = 0;
        check(vcl::TryStrToInt(vcl::IntToStr(value), again) && again == value);
    }
}

void floats(const std::string& text)
{
    double value = 0;
    const bool ok = vcl::TryStrToFloat(text, value);
    try {
        const double thrown = vcl::StrToFloat(text);
        check(ok && (thrown == value || (std::isnan(thrown) && std::isnan(value))));
    } catch (const vcl::EConvertError&) {
        check(!ok);
    }
    if (ok)
        check(std::isfinite(value));
}

void floatText(double value)
{
    if (!std::isfinite(value))
        return;
    double again = 0;
    check(vcl::TryStrToFloat(vcl::FloatToStr(value), again) && again == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    integers(text);
    floats(text);
    if (size >= sizeof(double)) {
        double bits = 0;
        std::memcpy(&bits, data, sizeof bits);
        floatText(bits);
    }
    double parsed = 0;
    if (vcl::TryStrToFloat(text, parsed))
        floatText(parsed);
    return 0;
}
