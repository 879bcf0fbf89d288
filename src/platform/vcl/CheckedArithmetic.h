// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The compiler's guarded arithmetic of the original program, as functions: a result that does
// not fit its type raises ERangeError or EIntOverflow instead of wrapping, and floating-point
// faults raise EZeroDivide / EInvalidOp instead of giving infinities or NaN.

#include "platform/vcl/Exception.h"

#include <concepts>
#include <cstdint>
#include <utility>

namespace vcl {

// To the nearest whole number, a half to the even neighbour. EInvalidOp for NaN, infinities and
// values beyond 64 bits, as the floating-point unit reported them.
std::int64_t Round(double X);

int checkedAdd(int a, int b); // EIntOverflow
int checkedMul(int a, int b); // EIntOverflow

// x / 0 raises EZeroDivide, 0 / 0 (and NaN / 0) EInvalidOp.
double checkedDivide(double dividend, double divisor);

// A value assigned to a narrower integer type: ERangeError when it does not fit.
template <std::integral To, std::integral From> To rangeChecked(From value)
{
    if (!std::in_range<To>(value))
        throw ERangeError();
    return static_cast<To>(value);
}

} // namespace vcl
