// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Conversions.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vcl {

namespace {

// Converts between text and numbers by scanning the text itself, so that the process locale has no
// say in what is accepted. The Try functions do the parsing and write their output only on
// success; StrToInt and StrToFloat turn a failure into EConvertError, StrToIntDef into the
// default. FloatToStr takes the shortest digits that read back exactly and lays them out in fixed
// or scientific notation.
int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// strtod with "." whatever LC_NUMERIC the application set.
double parseCLocale(const std::string& text, bool& outOfRange)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod_l never clears errno, so an old ERANGE would otherwise look like a failure of this
    // call.
    errno = 0;
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    // ERANGE is also set on underflow. Only overflow gives infinity, so "1e400" is out of range
    // while "1e-400" is accepted as a value at or near zero.
    outOfRange = errno == ERANGE && std::isinf(value);
    return value;
}

} // namespace

bool TryStrToInt(const std::string& S, int& Value)
{
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) {
        negative = S[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < S.size() && S[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A lone sign or prefix, such as "-" or "$", has no digits and fails.
    if (i == S.size())
        return false;

    // The limit applies to the digits without their sign: -2147483648 passes, 2147483648 fails.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < S.size(); ++i) {
        const int digit = digitValue(S[i], hex);
        if (digit < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Checking after each digit keeps magnitude within 32 bits before the next step, so the
        // 64-bit product cannot overflow however long the text is.
        if (magnitude > limit)
            return false;
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation wraps, so -2147483648 needs no signed overflow, and "-$FFFFFFFF" gives 1.
    if (negative)
        bits = 0u - bits;
    Value = static_cast<std::int32_t>(bits);
    return true;
}

int StrToInt(const std::string& S)
{
    int value = 0;
    if (!TryStrToInt(S, value))
        throw EConvertError(Format("'%s' is not a valid integer value", S.c_str()));
    return value;
}

int StrToIntDef(const std::string& S, int Default)
{
    int value = 0;
    return TryStrToInt(S, value) ? value : Default;
}

std::string IntToStr(std::int64_t Value)
{
    return std::to_string(Value);
}

bool TryStrToFloat(const std::string& S, double& Value)
{
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    // Only characters checked here are copied, so other forms that strtod knows, such as "inf",
    // "nan" or hexadecimal, never reach it.
    std::string number;
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        number += S[i++];
    int digits = 0;
    for (; i < S.size() && isDigit(S[i]); ++i, ++digits)
        number += S[i];
    if (i < S.size() && S[i] == DecimalSeparator) {
        number += '.';
        for (++i; i < S.size() && isDigit(S[i]); ++i, ++digits)
            number += S[i];
    }
    // Digits on either side of the separator are enough: ".5" and "5." pass, "." fails.
    if (digits == 0)
        return false;
    if (i < S.size() && (S[i] == 'e' || S[i] == 'E')) {
        number += 'e';
        ++i;
        if (i < S.size() && (S[i] == '+' || S[i] == '-'))
            number += S[i++];
        int exponentDigits = 0;
        for (; i < S.size() && isDigit(S[i]); ++i, ++exponentDigits)
            number += S[i];
        // An exponent mark needs digits after it: "1e" and "1e+" fail.
        if (exponentDigits == 0)
            return false;
    }
    while (i < S.size() && S[i] == ' ')
        ++i;
    if (i != S.size())
        return false;

    bool outOfRange = false;
    const double value = parseCLocale(number, outOfRange);
    if (outOfRange)
        return false;
    Value = value;
    return true;
}

double StrToFloat(const std::string& S)
{
    double value = 0;
    if (!TryStrToFloat(S, value))
        throw EConvertError(Format("'%s' is not a valid floating point value", S.c_str()));
    return value;
}

std::string FloatToStr(double Value)
{
    constexpr int precision = 18;
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    if (Value == 0)
        return "0";

    // The shortest digits that read back as Value, as d.ddde[+-]x.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    // Sign and point are dropped here: -125 arrives as "-1.25e+02" and leaves the digits "125"
    // with exponent 2.
    std::string digits;
    for (const char c : text.substr(0, e))
        if (isDigit(c))
            digits += c;
    const int exponent = std::atoi(text.c_str() + e + 1);
    const std::string sign = Value < 0 ? "-" : "";

    // The exponent is one less than the number of digits before the point, so 1e17 is still
    // written out while 1e18 gives "1E18". At the small end 0.00001 stays fixed and 0.000001 gives
    // "1E-6".
    if (exponent >= precision || exponent < -5) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += DecimalSeparator + digits.substr(1);
        return sign + mantissa + "E" + std::to_string(exponent);
    }
    // 0.0025 has digits "25" and exponent -3, so two zeros go between the point and the digits.
    if (exponent < 0)
        return sign + "0" + DecimalSeparator +
               std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    // For 120 the digits are "12" and whole is 3, so one zero is appended. For 100.5 the digits
    // "1005" are split after the third.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + DecimalSeparator + digits.substr(whole);
}

} // namespace vcl
