// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/CheckedArithmetic.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace {

// Pins down rounding, integer and division helpers at the edges of their ranges, where a result
// just fits or just fails. Rounding pairs run through one parameterized test, while the other
// tests call the helpers directly and tell failures apart by exception type.
struct RoundCase
{
    double value;
    std::int64_t rounded;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundCase; without it a failing case is printed as raw bytes.
void PrintTo(const RoundCase& c, std::ostream* os)
{
    *os << c.value;
}

class RoundTest : public testing::TestWithParam<RoundCase>
{
};

TEST_P(RoundTest, RoundsToNearestAndTiesToEven)
{
    EXPECT_EQ(vcl::Round(GetParam().value), GetParam().rounded);
}

// Ties go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2. 4503599627370497 is 2^52 +
// 1, where adding 0.5 before truncating would itself round up to the even ...498.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundTest,
    testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{12.5, 12},
                    RoundCase{-0.5, 0}, RoundCase{62.5, 62}, RoundCase{-1.5, -2},
                    RoundCase{-2.5, -2}, RoundCase{100.5, 100}, RoundCase{2.4999999999999996, 2},
                    RoundCase{2.6, 3}, RoundCase{-2.6, -3}, RoundCase{744, 744},
                    RoundCase{4503599627370497.0, 4503599627370497}, // beyond the fraction bits
                    RoundCase{-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()}));

TEST(RoundTest, NonNumbersAndHugeValuesAreInvalidOperations)
{
    EXPECT_THROW(vcl::Round(std::nan("")), vcl::EInvalidOp);
    EXPECT_THROW(vcl::Round(std::numeric_limits<double>::infinity()), vcl::EInvalidOp);
    // 2^63 is one more than the largest int64, whereas -2^63 above still fits.
    EXPECT_THROW(vcl::Round(9223372036854775808.0), vcl::EInvalidOp);
    EXPECT_THROW(vcl::Round(-1e300), vcl::EInvalidOp);
}

TEST(CheckedIntegerTest, OverflowRaisesIntegerOverflow)
{
    EXPECT_EQ(vcl::checkedMul(3600, 1000), 3600000);
    // The product is exactly -2^31, the lowest int; the same factors with a positive sign give
    // 2^31, one too many.
    EXPECT_EQ(vcl::checkedMul(-65536, 32768), std::numeric_limits<int>::min());
    EXPECT_THROW(vcl::checkedMul(65536, 32768), vcl::EIntOverflow);
    EXPECT_THROW(vcl::checkedAdd(std::numeric_limits<int>::max(), 1), vcl::EIntOverflow);
    try {
        vcl::checkedMul(100000, 100000);
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "Integer overflow");
    }
}

TEST(CheckedIntegerTest, NarrowingOutsideTheTargetRaisesRangeError)
{
    EXPECT_EQ(vcl::rangeChecked<std::uint16_t>(65535), 65535);
    EXPECT_EQ(vcl::rangeChecked<int>(std::int64_t{-2147483648LL}), std::numeric_limits<int>::min());
    EXPECT_THROW(vcl::rangeChecked<std::uint16_t>(65536), vcl::ERangeError);
    EXPECT_THROW(vcl::rangeChecked<std::uint16_t>(-1), vcl::ERangeError);
    EXPECT_THROW(vcl::rangeChecked<int>(std::int64_t{1} << 31), vcl::ERangeError);
    // A plain conversion would wrap -1 to 4294967295.
    EXPECT_THROW(vcl::rangeChecked<std::uint32_t>(-1), vcl::ERangeError);
}

TEST(CheckedDivideTest, DivisionByZeroRaises)
{
    EXPECT_DOUBLE_EQ(vcl::checkedDivide(1000.0, 8.0), 125.0);
    EXPECT_THROW(vcl::checkedDivide(1.0, 0.0), vcl::EZeroDivide);
    // Negative zero compares equal to zero, so it counts as a zero divisor too.
    EXPECT_THROW(vcl::checkedDivide(-1.0, -0.0), vcl::EZeroDivide);
    // Zero over zero has no quotient, so the dividend decides which exception is raised.
    EXPECT_THROW(vcl::checkedDivide(0.0, 0.0), vcl::EInvalidOp);
    try {
        vcl::checkedDivide(5.0, 0.0);
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "Floating point division by zero");
    }
}

} // namespace
