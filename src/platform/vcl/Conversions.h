// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Number <-> text conversions of the runtime library. The decimal separator is "." whatever the
// process locale says, so stored values read the same on every machine.

#include <cstdint>
#include <string>

namespace vcl {

constexpr char DecimalSeparator = '.';

// Leading blanks, then an optional sign, then decimal digits or hexadecimal ones after "$",
// "0x" or "0X"; nothing may follow. Decimal values must fit 32 bits; hexadecimal ones may use
// all 32 bits ($FFFFFFFF is -1). Otherwise EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& S);
int StrToIntDef(const std::string& S, int Default);
bool TryStrToInt(const std::string& S, int& Value);
std::string IntToStr(std::int64_t Value);

// Blanks around, a sign, digits with at most one DecimalSeparator, an optional exponent; a value
// beyond the range of double fails. EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& S);
bool TryStrToFloat(const std::string& S, double& Value);

// General format: the fewest significant digits (at most 18) that read back as Value; fixed
// notation while there are at most 18 digits before the point and |Value| >= 0.00001, otherwise
// scientific ("1.5E-7", "1E20"). 120 gives "120", 100.5 gives "100.5".
std::string FloatToStr(double Value);

} // namespace vcl
