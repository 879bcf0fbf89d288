// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/CheckedArithmetic.h"

#include <cmath>

namespace vcl {

// Each function tests for the failing case and throws before a bad result can reach the caller;
// they share no state. The integer helpers let the compiler's overflow built-ins do the arithmetic
// and the test in one step.
std::int64_t Round(double X)
{
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(X) || X >= limit || X < -limit)
        throw EInvalidOp();
    const double floor = std::floor(X);
    const double fraction = X - floor; // exact for doubles
    double rounded = floor;
    // 2.5 has the even floor 2 and stays 2; 3.5 has floor 3 and becomes 4; -2.5 has floor -3 and
    // becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        rounded = floor + 1.0;
    if (rounded >= limit)
        throw EInvalidOp();
    return static_cast<std::int64_t>(rounded);
}

int checkedAdd(int a, int b)
{
    int result = 0;
    if (__builtin_add_overflow(a, b, &result))
        throw EIntOverflow();
    return result;
}

int checkedMul(int a, int b)
{
    int result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        throw EIntOverflow();
    return result;
}

double checkedDivide(double dividend, double divisor)
{
    if (divisor == 0.0) {
        if (dividend == 0.0 || std::isnan(dividend))
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return dividend / divisor;
}

} // namespace vcl
