// SPDX-License-Identifier: GPL-2.0-or-later
// The driver list: the seam's drivers at their indexes, and the system's list with the test
// pattern always there after the cameras.

#include "platform/avicap/drivers/DriverList.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/FakeFrameDriver.h"

#include <gmock/gmock.h>

using testing_support::succeeded;

namespace avicap {
namespace {

class DriverListTest : public testing::Test
{
protected:
    ~DriverListTest() override { DriverList::instance().restoreSystemDrivers(); }

    // The index of the last driver before the first gap.
    static int lastListed()
    {
        int index = -1;
        while (index + 1 < MaxDrivers && DriverList::instance().driver(index + 1))
            ++index;
        return index;
    }
};

TEST_F(DriverListTest, InstalledDriversAreAtTheirIndexesOnly)
{
    auto first = std::make_shared<FakeFrameDriver>("First");
    auto second = std::make_shared<FakeFrameDriver>("Second");
    auto fourth = std::make_shared<FakeFrameDriver>("Fourth");
    DriverList::instance().installForTest({first, second, nullptr, fourth});
    DriverList& list = DriverList::instance();
    EXPECT_EQ(list.driver(0), first);
    EXPECT_EQ(list.driver(1), second);
    EXPECT_EQ(list.driver(2), nullptr);
    EXPECT_EQ(list.driver(3), fourth);
    for (int index : {-1, 4, 9, 10, 65535})
        EXPECT_EQ(list.driver(index), nullptr) << index;
    // A rescan leaves the test's drivers alone.
    list.rescan();
    EXPECT_EQ(list.driver(3), fourth);
}

TEST_F(DriverListTest, TestPatternIsListedAfterTheCameras)
{
    DriverList& list = DriverList::instance();
    list.rescan();
    const int last = lastListed();
    ASSERT_GE(last, 0);
    const DriverDescription pattern = list.driver(last)->describe();
    EXPECT_EQ(pattern.name, "Test Pattern");
    EXPECT_EQ(pattern.version, "1.0");
    for (int index = 0; index < last; ++index)
        EXPECT_NE(list.driver(index)->describe().name, "Test Pattern") << index;
    for (int index = last + 1; index < MaxDrivers; ++index)
        EXPECT_EQ(list.driver(index), nullptr) << index;
}

TEST_F(DriverListTest, RescanKeepsTheDriverObjects)
{
    DriverList& list = DriverList::instance();
    list.rescan();
    const int last = lastListed();
    const std::shared_ptr<CaptureDriver> pattern = list.driver(last);
    ASSERT_TRUE(succeeded(pattern->connect()));
    list.rescan();
    EXPECT_EQ(list.driver(last), pattern);
    EXPECT_TRUE(pattern->connected());
    pattern->disconnect();
}

TEST_F(DriverListTest, RestoringAfterTheSeamGivesTheSystemsDriversAgain)
{
    DriverList::instance().installForTest({std::make_shared<FakeFrameDriver>("Only")});
    EXPECT_EQ(DriverList::instance().driver(0)->describe().name, "Only");
    DriverList::instance().restoreSystemDrivers();
    EXPECT_EQ(DriverList::instance().driver(lastListed())->describe().name, "Test Pattern");
}

TEST_F(DriverListTest, OnlyADriverButTheTestPatternIsACamera)
{
    DriverList& list = DriverList::instance();
    list.rescan();
    const int last = lastListed();
    EXPECT_TRUE(list.driver(last)->describe().builtIn);
    // This machine's cameras, if any, are the entries before it.
    EXPECT_EQ(list.holdsCamera(), last > 0);

    list.installForTest({nullptr, list.driver(last)});
    EXPECT_FALSE(list.holdsCamera());
    list.installForTest({std::make_shared<FakeFrameDriver>("USB Camera")});
    EXPECT_TRUE(list.holdsCamera());
    list.installForTest({});
    EXPECT_FALSE(list.holdsCamera());
}

} // namespace
} // namespace avicap
