// SPDX-License-Identifier: GPL-2.0-or-later
// Preview rate, frame period, frame rate and index size: their limits and rounding.
#include "VideoCapFixture.h"

#include <gmock/gmock.h>

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// A row pairs the written rate with the rate kept and the wParam expected in
// WM_CAP_SET_PREVIEWRATE. The period is 1000 divided by the kept rate, rounded to nearest with
// halves to even: 1000/6 = 166.67 gives 167, while 1000/16 = 62.5 gives 62.
struct PreviewRateCase
{
    std::uint16_t written;
    std::uint16_t stored;
    WPARAM periodMs;
};

void PrintTo(const PreviewRateCase& c, std::ostream* os)
{
    *os << "rate " << c.written;
}

class PreviewRate : public VideoCapTest, public ::testing::WithParamInterface<PreviewRateCase>
{
};

// The period is derived from the clamped rate, not the written one, so 0 sends 1000 ms instead of
// dividing by zero, and 45 sends 33 ms like 30.
TEST_P(PreviewRate, IsClampedAndSentAsARoundedPeriod)
{
    const auto c = GetParam();
    // Writing the value already stored sends nothing, and a new control starts at 30. Moving to 2
    // first makes the row for 30 a real change too.
    cap->SetPreviewRate(2); // none of the rows
    cap->SetDriverOpen(true);
    // Opening sends a preview rate of its own, which would spoil the count of one below.
    log.clear();
    cap->SetPreviewRate(c.written);
    EXPECT_EQ(cap->PreviewRate(), c.stored);
    // Has to stop the test on failure, because the next line reads the first entry.
    ASSERT_EQ(countOf(WM_CAP_SET_PREVIEWRATE), 1);
    EXPECT_EQ(logOf(WM_CAP_SET_PREVIEWRATE)[0].wParam, c.periodMs);

    // The same period goes out at the next opening.
    cap->SetDriverOpen(false);
    log.clear();
    cap->SetDriverOpen(true);
    EXPECT_EQ(logOf(WM_CAP_SET_PREVIEWRATE).at(0).wParam, c.periodMs);
}

INSTANTIATE_TEST_SUITE_P(Rates, PreviewRate,
                         ::testing::Values(PreviewRateCase{0, 1, 1000}, PreviewRateCase{1, 1, 1000},
                                           PreviewRateCase{6, 6, 167}, PreviewRateCase{7, 7, 143},
                                           PreviewRateCase{15, 15, 67}, PreviewRateCase{16, 16, 62},
                                           PreviewRateCase{20, 20, 50}, PreviewRateCase{25, 25, 40},
                                           PreviewRateCase{30, 30, 33}, PreviewRateCase{45, 30, 33},
                                           PreviewRateCase{65535, 30, 33}));

// A closed control has no driver to tell, so the setter keeps the value and the next opening sends
// it.
TEST_F(VideoCapTest, PreviewRateWhileClosedIsOnlyStored)
{
    cap->SetPreviewRate(20);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cap->PreviewRate(), 20);
}

// The setter compares the raw argument with the stored rate before it clamps. 45 differs from 30,
// so it passes the comparison, is clamped to 30 and goes out although the stored rate does not
// change.
TEST_F(VideoCapTest, PreviewRateEqualityTestsTheValueBeforeClamping)
{
    cap->SetDriverOpen(true);
    log.clear();
    cap->SetPreviewRate(30); // the stored value: nothing
    EXPECT_EQ(countOf(WM_CAP_SET_PREVIEWRATE), 0);
    cap->SetPreviewRate(45); // clamps to the stored 30, but is sent again
    EXPECT_EQ(countOf(WM_CAP_SET_PREVIEWRATE), 1);
}

struct PeriodCase
{
    std::uint32_t written;
    std::uint32_t stored;
};

void PrintTo(const PeriodCase& c, std::ostream* os)
{
    *os << c.written << " us";
}

class MicroSecPerFrame : public VideoCapTest, public ::testing::WithParamInterface<PeriodCase>
{
};

// The limit works only downwards: shorter periods, 0 included, become 33333, and longer ones pass
// unchanged up to the largest 32-bit value.
TEST_P(MicroSecPerFrame, HasAFloorOf33333)
{
    cap->SetMicroSecPerFrame(GetParam().written);
    EXPECT_EQ(cap->MicroSecPerFrame(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Periods, MicroSecPerFrame,
                         ::testing::Values(PeriodCase{0, 33333}, PeriodCase{33332, 33333},
                                           PeriodCase{33333, 33333}, PeriodCase{33334, 33334},
                                           PeriodCase{1000000, 1000000},
                                           PeriodCase{4294967295u, 4294967295u}));

// Serves both directions. FrameRateWritten sets the rate and expects the period, FrameRateRead
// sets the period and expects the rate.
struct RateToPeriodCase
{
    std::uint16_t rate;
    std::uint32_t period;
};

void PrintTo(const RateToPeriodCase& c, std::ostream* os)
{
    *os << c.rate << " fps, " << c.period << " us";
}

class FrameRateWritten : public VideoCapTest, public ::testing::WithParamInterface<RateToPeriodCase>
{
};

// SetFrameRate stores 1000000 / rate directly, past the floor that SetMicroSecPerFrame applies: 60
// gives 16667, which the other setter would raise to 33333.
TEST_P(FrameRateWritten, SetsTheRoundedPeriodWithoutTheFloor)
{
    cap->SetFrameRate(GetParam().rate);
    EXPECT_EQ(cap->MicroSecPerFrame(), GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateWritten,
                         ::testing::Values(RateToPeriodCase{1, 1000000},
                                           RateToPeriodCase{15, 66667}, RateToPeriodCase{30, 33333},
                                           RateToPeriodCase{60, 16667},
                                           RateToPeriodCase{64000, 16}, // 15.625
                                           RateToPeriodCase{65535, 15}));

// A rate of 0 has no period, so the setter must leave the stored one alone. 500000 lies above the
// floor and is kept exactly as written.
TEST_F(VideoCapTest, FrameRateZeroChangesNothing)
{
    cap->SetMicroSecPerFrame(500000);
    cap->SetFrameRate(0);
    EXPECT_EQ(cap->MicroSecPerFrame(), 500000u);
}

class FrameRateRead : public VideoCapTest, public ::testing::WithParamInterface<RateToPeriodCase>
{
};

// The rate is 1000000 / period. 80000 gives 12.5, which goes to the even 12, and 2000000 gives
// 0.5, which goes to 0, while 1999999 is just over a half and gives 1.
TEST_P(FrameRateRead, IsTheRoundedReciprocalHalvesToEven)
{
    cap->SetMicroSecPerFrame(GetParam().period);
    EXPECT_EQ(cap->FrameRate(), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Periods, FrameRateRead,
                         ::testing::Values(RateToPeriodCase{1, 1000000},
                                           RateToPeriodCase{15, 66667}, RateToPeriodCase{30, 33333},
                                           RateToPeriodCase{12, 80000},
                                           RateToPeriodCase{0, 2000000},
                                           RateToPeriodCase{1, 1999999},
                                           RateToPeriodCase{0, 4294967295u}));

// Only SetFrameRate can bring about periods this short, since the floor of SetMicroSecPerFrame
// keeps the rate read back at 30 or less. The getter raises an error instead of cutting the result
// to 16 bits.
TEST_F(VideoCapTest, FrameRateReadPast16BitsIsARangeError)
{
    cap->SetFrameRate(64000); // 16 µs reads back as 62500: fits
    EXPECT_EQ(cap->FrameRate(), 62500);
    cap->SetFrameRate(65535); // 15 µs reads back as 66667: does not
    EXPECT_THAT([&] { (void)cap->FrameRate(); },
                ThrowsMessage<vcl::ERangeError>(StrEq("Range check error")));
}

struct IndexCase
{
    std::uint32_t written;
    std::uint32_t stored;
};

void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << "index size " << c.written;
}

class CapIndexSize : public VideoCapTest, public ::testing::WithParamInterface<IndexCase>
{
};

// Zero is a value of its own and is kept. Other sizes are clamped, so 1 becomes 1800 and not 0.
TEST_P(CapIndexSize, IsZeroOrWithin1800To324000)
{
    // 5000 is within the limits and is the expected result of no row, so a setter that did nothing
    // would fail in each of them.
    cap->SetCapIndexSize(5000);
    cap->SetCapIndexSize(GetParam().written);
    EXPECT_EQ(cap->CapIndexSize(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CapIndexSize,
                         ::testing::Values(IndexCase{0, 0}, IndexCase{1, 1800},
                                           IndexCase{1799, 1800}, IndexCase{1800, 1800},
                                           IndexCase{100000, 100000}, IndexCase{324000, 324000},
                                           IndexCase{324001, 324000},
                                           IndexCase{4294967295u, 324000}));

} // namespace
