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

// The list as the system's is made, from so many local devices and network cameras.
class DriverNumberingTest : public DriverListTest
{
protected:
    void installLocal(int count)
    {
        std::vector<std::shared_ptr<CaptureDriver>> local;
        for (int i = 0; i < count; ++i)
            local.push_back(std::make_shared<FakeFrameDriver>("Local " + std::to_string(i)));
        DriverList::instance().installSourcesForTest({[local](const auto&) { return local; },
                                                      [this](const NetworkCamera& camera) {
                                                          ++made;
                                                          return std::make_shared<FakeFrameDriver>(
                                                              camera.name, "network");
                                                      }});
    }
    static std::vector<NetworkCamera> cameras(int count)
    {
        std::vector<NetworkCamera> list;
        for (int i = 0; i < count; ++i) {
            NetworkCamera camera;
            camera.name = "Net " + std::to_string(i);
            camera.url = "rtsp://cam" + std::to_string(i) + "/live";
            list.push_back(camera);
        }
        return list;
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> listed;
        for (int index = 0; index < MaxDrivers; ++index)
            listed.push_back(DriverList::instance().driver(index)
                                 ? DriverList::instance().driver(index)->describe().name
                                 : "");
        return listed;
    }
    int made = 0;
};

TEST_F(DriverNumberingTest, NetworkCamerasComeAfterTheLocalDevicesAndBeforeTheTestPattern)
{
    struct Case
    {
        int local;
        int network;
        std::vector<std::string> listed;
        std::vector<std::string> unlisted;
    };
    const std::vector<Case> cases = {
        {0, 0, {"Test Pattern"}, {}},
        {0, 2, {"Net 0", "Net 1", "Test Pattern"}, {}},
        {2, 2, {"Local 0", "Local 1", "Net 0", "Net 1", "Test Pattern"}, {}},
        {0,
         9,
         {"Net 0", "Net 1", "Net 2", "Net 3", "Net 4", "Net 5", "Net 6", "Net 7", "Net 8",
          "Test Pattern"},
         {}},
        {7,
         3,
         {"Local 0", "Local 1", "Local 2", "Local 3", "Local 4", "Local 5", "Local 6", "Net 0",
          "Net 1", "Test Pattern"},
         {"Net 2"}},
        {9,
         2,
         {"Local 0", "Local 1", "Local 2", "Local 3", "Local 4", "Local 5", "Local 6", "Local 7",
          "Local 8", "Test Pattern"},
         {"Net 0", "Net 1"}},
        {12,
         1,
         {"Local 0", "Local 1", "Local 2", "Local 3", "Local 4", "Local 5", "Local 6", "Local 7",
          "Local 8", "Test Pattern"},
         {"Net 0"}},
    };
    for (const Case& c : cases) {
        installLocal(c.local);
        DriverList& list = DriverList::instance();
        list.setNetworkCameras(cameras(c.network));
        std::vector<std::string> expected = c.listed;
        expected.resize(MaxDrivers);
        EXPECT_EQ(names(), expected) << c.local << " local, " << c.network << " network";
        EXPECT_EQ(list.unlisted(), c.unlisted) << c.local << " local, " << c.network;
        for (int index = 0; index < MaxDrivers; ++index) {
            const NetworkCamera* camera = list.networkCamera(index);
            EXPECT_EQ(camera != nullptr,
                      expected[static_cast<std::size_t>(index)].starts_with("Net "))
                << index;
        }
    }
}

TEST_F(DriverNumberingTest, ARescanKeepsANetworkDriverWhileItsCameraIsUnchanged)
{
    installLocal(1);
    DriverList& list = DriverList::instance();
    list.setNetworkCameras(cameras(2));
    const std::shared_ptr<CaptureDriver> second = list.driver(2);
    ASSERT_TRUE(second);
    list.rescan();
    EXPECT_EQ(list.driver(2), second);
    EXPECT_EQ(made, 2);

    std::vector<NetworkCamera> changed = cameras(2);
    changed[1].password = "new";
    list.setNetworkCameras(changed);
    EXPECT_NE(list.driver(2), second);
    EXPECT_EQ(list.driver(1)->describe().name, "Net 0");
    EXPECT_EQ(made, 3);
}

TEST_F(DriverNumberingTest, TheRunsCameraComesBeforeTheStoredOnesAndNeedsAPlace)
{
    installLocal(1);
    DriverList& list = DriverList::instance();
    list.setNetworkCameras(cameras(2));
    NetworkCamera run;
    run.name = "rtsp://run/live";
    run.url = "rtsp://run/live";
    EXPECT_EQ(list.addRunCamera(run), 1);
    EXPECT_EQ(list.driver(2)->describe().name, "Net 0");

    // A stored camera's URL without credentials is that camera.
    NetworkCamera stored;
    stored.url = "rtsp://cam1/live";
    EXPECT_EQ(list.addRunCamera(stored), 3);

    installLocal(9);
    list.setNetworkCameras({});
    run.url = run.name = "rtsp://other/live";
    EXPECT_EQ(list.addRunCamera(run), -1);
    EXPECT_EQ(list.driver(9)->describe().name, "Test Pattern");
}

} // namespace
} // namespace avicap
