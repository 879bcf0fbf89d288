// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Conversions.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Feeds tables of sample values to the functions that convert, trim and format text and compares
// the exact results. A row pairs an input with its expected outcome; in the two reading tables an
// absent value means the text must be refused, and the parameterised test branches on that. The
// rows also carry the limits of the number ranges and of the output forms, so a changed boundary
// shows up as one failed row. The remaining tests pin error messages and the way from number to
// text and back.
struct IntCase
{
    std::string text;
    std::optional<int> value; // nullopt: not an integer
};

// GoogleTest finds this overload by the argument's namespace and prints the text when a row fails.
// It has to stay in the same namespace as the struct, or the report falls back to raw bytes.
void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << "'" << c.text << "'";
}

class StrToIntTest : public testing::TestWithParam<IntCase>
{
};

TEST_P(StrToIntTest, ReadsIntegersOrRaisesTheConversionError)
{
    const IntCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(vcl::StrToInt(c.text), *c.value);
        // The fallback 99 is no row's expected value, so a result of 99 can only mean that the
        // text was refused.
        EXPECT_EQ(vcl::StrToIntDef(c.text, 99), *c.value);
        return;
    }
    try {
        vcl::StrToInt(c.text);
        // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving
        // the test, so the fallback check below still runs.
        ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const vcl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid integer value");
    }
    EXPECT_EQ(vcl::StrToIntDef(c.text, 99), 99);
}

// Hexadecimal text may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal 2147483648 is one
// past the largest int and is refused. $100000000 needs a 33rd bit. A blank is accepted in front
// but not behind, and a tab not even in front.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    testing::Values(IntCase{" 1", 1}, IntCase{"+7", 7}, IntCase{"-5", -5}, IntCase{"$1F", 31},
                    IntCase{"0x1f", 31}, IntCase{"0X1F", 31}, IntCase{"-$10", -16},
                    IntCase{"007", 7}, IntCase{"0", 0}, IntCase{"2147483647", 2147483647},
                    IntCase{"-2147483648", std::numeric_limits<int>::min()},
                    IntCase{"$FFFFFFFF", -1}, IntCase{"1a", std::nullopt},
                    IntCase{"", std::nullopt}, IntCase{" ", std::nullopt},
                    IntCase{"1 ", std::nullopt}, IntCase{"2147483648", std::nullopt},
                    IntCase{"-2147483649", std::nullopt}, IntCase{"$100000000", std::nullopt},
                    IntCase{"0x", std::nullopt}, IntCase{"$", std::nullopt},
                    IntCase{"+-1", std::nullopt}, IntCase{"1.0", std::nullopt},
                    IntCase{"\t1", std::nullopt}));

TEST(IntToStrTest, WritesPlainDecimal)
{
    EXPECT_EQ(vcl::IntToStr(120), "120");
    EXPECT_EQ(vcl::IntToStr(-5), "-5");
    // The lowest 64-bit value has no positive counterpart, so code that negates first and then
    // writes the digits would overflow here.
    EXPECT_EQ(vcl::IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

struct FloatCase
{
    std::string text;
    std::optional<double> value;
};

void PrintTo(const FloatCase& c, std::ostream* os)
{
    *os << "'" << c.text << "'";
}

class StrToFloatTest : public testing::TestWithParam<FloatCase>
{
};

TEST_P(StrToFloatTest, ReadsDecimalTextWithAPoint)
{
    const FloatCase& c = GetParam();
    // No row expects -1, so a success that leaves the variable unwritten is noticed, also for
    // 1e-400, which must store 0.
    double value = -1;
    ASSERT_EQ(vcl::TryStrToFloat(c.text, value), c.value.has_value()) << c.text;
    if (c.value)
        EXPECT_DOUBLE_EQ(value, *c.value);
    else
        EXPECT_THROW(vcl::StrToFloat(c.text), vcl::EConvertError);
}

// Unlike integers, these texts may have blanks at both ends. A number too small for a double
// becomes 0, but one too large, such as 1e400, is refused, as are the words inf and nan and
// hexadecimal text.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToFloatTest,
    testing::Values(FloatCase{"120", 120}, FloatCase{"100.5", 100.5}, FloatCase{" -2.5 ", -2.5},
                    FloatCase{"+.5", 0.5}, FloatCase{"5.", 5}, FloatCase{"1e3", 1000},
                    FloatCase{"1.5E-2", 0.015}, FloatCase{"1e-400", 0}, FloatCase{"", std::nullopt},
                    FloatCase{".", std::nullopt}, FloatCase{"1,5", std::nullopt},
                    FloatCase{"1e", std::nullopt}, FloatCase{"word", std::nullopt},
                    FloatCase{"inf", std::nullopt}, FloatCase{"nan", std::nullopt},
                    FloatCase{"0x10", std::nullopt}, FloatCase{"1e400", std::nullopt},
                    FloatCase{"1 2", std::nullopt}));

TEST(StrToFloatTest, ErrorNamesTheText)
{
    try {
        vcl::StrToFloat("abc");
        FAIL();
    } catch (const vcl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
}

struct FloatTextCase
{
    double value;
    std::string text;
};

void PrintTo(const FloatTextCase& c, std::ostream* os)
{
    *os << c.text;
}

class FloatToStrTest : public testing::TestWithParam<FloatTextCase>
{
};

TEST_P(FloatToStrTest, WritesGeneralFormat)
{
    EXPECT_EQ(vcl::FloatToStr(GetParam().value), GetParam().text);
}

// The rows sit on both sides of the switch to exponent form: 0.00001 is still written out and
// 0.000001 becomes 1E-6; 1e17 is written with all 18 digits and 1e18 becomes 1E18. Negative zero
// loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToStrTest,
    testing::Values(FloatTextCase{120, "120"}, FloatTextCase{100.5, "100.5"}, FloatTextCase{0, "0"},
                    FloatTextCase{-0.0, "0"}, FloatTextCase{-24, "-24"}, FloatTextCase{0.1, "0.1"},
                    FloatTextCase{1.0 / 3, "0.3333333333333333"}, FloatTextCase{0.00001, "0.00001"},
                    FloatTextCase{0.000001, "1E-6"}, FloatTextCase{1.5e-7, "1.5E-7"},
                    FloatTextCase{1e17, "100000000000000000"}, FloatTextCase{1e18, "1E18"},
                    FloatTextCase{1e20, "1E20"}, FloatTextCase{123456.789, "123456.789"},
                    FloatTextCase{std::numeric_limits<double>::infinity(), "INF"},
                    FloatTextCase{std::nan(""), "NAN"}));

// Compared exactly, not within a tolerance. 2.0 / 3 needs 16 digits: cut to 15 it would read back
// as a neighbouring double.
TEST(FloatToStrTest, ReadsBackAsTheSameNumber)
{
    for (const double value : {0.1, 2.0 / 3, 1e-300, 123456789.123, 744.0, 1e100})
        EXPECT_EQ(vcl::StrToFloat(vcl::FloatToStr(value)), value) << vcl::FloatToStr(value);
}

TEST(TrimTest, DropsControlCharactersAndBlanksAtBothEndsOnly)
{
    EXPECT_EQ(vcl::Trim("  C:\\VIDEO\\ \t\r\n"), "C:\\VIDEO\\");
    // The length 7 counts both control characters. They go together with the blanks next to them,
    // while the blank between a and b stays.
    EXPECT_EQ(vcl::Trim(std::string("\x01 a b \x1f", 7)), "a b");
    EXPECT_EQ(vcl::Trim("\xC3\xA9"), "\xC3\xA9"); // UTF-8 bytes are above the blank
    EXPECT_EQ(vcl::Trim("   "), "");
    EXPECT_EQ(vcl::TrimLeft("  a  "), "a  ");
    EXPECT_EQ(vcl::TrimRight("  a  "), "  a");
}

TEST(FormatTest, FormatsLikePrintf)
{
    EXPECT_EQ(vcl::Format("%d,%d,%d,%d", -1, -1, -8, -31), "-1,-1,-8,-31");
    EXPECT_EQ(vcl::Format("NormPos(%dx%d)", 1024, 768), "NormPos(1024x768)");
    // A result of 500 characters must come back whole, so the output can't be cut to a short fixed
    // buffer.
    EXPECT_EQ(vcl::Format("%s", std::string(500, 'x').c_str()).size(), 500u);
    EXPECT_EQ(vcl::Format("%s", ""), "");
}

} // namespace
