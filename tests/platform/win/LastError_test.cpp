// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/LastError.h"

#include <gmock/gmock.h>

#include <cerrno>

namespace {

// Checks the translation of errno values into Windows error codes through a table of pairs, and
// the separate range that carries values without a counterpart.
struct ErrnoCase
{
    int errnoValue;
    DWORD code;
};

void PrintTo(const ErrnoCase& c, std::ostream* os)
{
    *os << "errno " << c.errnoValue;
}

class ErrnoMappingTest : public testing::TestWithParam<ErrnoCase>
{
};

TEST_P(ErrnoMappingTest, MapsErrnoOntoThePlatformCode)
{
    EXPECT_EQ(win::errorFromErrno(GetParam().errnoValue), GetParam().code);
}

// Several errno values share one code, such as EACCES, EPERM and EISDIR with 5, so a mapped code
// cannot be turned back into its errno.
INSTANTIATE_TEST_SUITE_P(Design, ErrnoMappingTest,
                         testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3},
                                         ErrnoCase{ENAMETOOLONG, 3}, ErrnoCase{EINVAL, 3},
                                         ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4},
                                         ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5},
                                         ErrnoCase{EISDIR, 5}, ErrnoCase{EBUSY, 32},
                                         ErrnoCase{EROFS, 19}));

TEST(ErrnoMappingTest, AnUnmappedErrnoKeepsItsNumber)
{
    // EIO is 5 as an errno; it must not turn into "access denied".
    const DWORD code = win::errorFromErrno(EIO);
    EXPECT_NE(code, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(win::isErrnoError(code));
    // An unmapped value is marked so that it can be recognised and recovered exactly.
    EXPECT_EQ(win::errnoOfError(code), EIO);
    EXPECT_FALSE(win::isErrnoError(ERROR_ACCESS_DENIED));
}

} // namespace
