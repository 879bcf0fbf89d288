// SPDX-License-Identifier: GPL-2.0-or-later
// The network cameras in the registry file: what is saved is read back as it was, odd names and
// passwords included; the file is the user's alone; what cannot be a camera is refused.

#include "platform/avicap/settings/NetworkCameraStore.h"
#include "support/avicap/base/Succeeded.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/ScopedPlaces.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <tuple>

namespace avicap {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing_support::succeeded;

auto fields(const NetworkCamera& c)
{
    return std::tie(c.name, c.url, c.user, c.password, c.transport, c.snapshot, c.acceptSelfSigned);
}

NetworkCamera camera(std::string name, std::string url)
{
    NetworkCamera c;
    c.name = std::move(name);
    c.url = std::move(url);
    return c;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class NetworkCameraStoreTest : public testing::Test
{
protected:
    testing_support::ScopedPlaces places;
};

TEST_F(NetworkCameraStoreTest, CamerasComeBackAsTheyWereSavedInTheirOrder)
{
    std::vector<NetworkCamera> cameras;
    NetworkCamera yard = camera("Yard \"east\" = [1] \\ gate", "rtsp://192.168.1.20:554/stream2");
    yard.user = "admin";
    yard.password = "p\"a\\ss=w;o:r@d%20 ü";
    yard.transport = NetworkCamera::Transport::Udp;
    cameras.push_back(yard);
    NetworkCamera door = camera("Tür ☂", "https://door.local/snapshot.jpg?size=2");
    door.snapshot = true;
    door.acceptSelfSigned = true;
    cameras.push_back(door);
    cameras.push_back(camera("Plain", "http://10.0.0.7:8080/video.mjpg"));

    ASSERT_TRUE(succeeded(NetworkCameraStore::save(cameras)));
    const std::vector<NetworkCamera> loaded = NetworkCameraStore::load();
    ASSERT_EQ(loaded.size(), cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i)
        EXPECT_EQ(fields(loaded[i]), fields(cameras[i])) << i;
}

TEST_F(NetworkCameraStoreTest, TheFileAndItsFolderAreTheUsersAlone)
{
    const mode_t mask = ::umask(0);
    NetworkCamera secret = camera("Yard", "rtsp://cam/1");
    secret.password = "hunter2";
    const Result saved = NetworkCameraStore::save({secret});
    ::umask(mask);
    ASSERT_TRUE(succeeded(saved));
    EXPECT_EQ(modeOf(places.registryFile()), 0600u);
    EXPECT_EQ(modeOf(places.root() / "config/lapsecam"), 0700u);
}

TEST_F(NetworkCameraStoreTest, ARemovedCameraLeavesNoPasswordBehind)
{
    NetworkCamera first = camera("First", "rtsp://cam/1");
    first.password = "first-secret";
    NetworkCamera second = camera("Second", "rtsp://cam/2");
    second.password = "second-secret";
    ASSERT_TRUE(succeeded(NetworkCameraStore::save({first, second})));
    ASSERT_TRUE(succeeded(NetworkCameraStore::save({first})));
    EXPECT_THAT(fileText(places.registryFile()), Not(HasSubstr("second-secret")));
    EXPECT_THAT(fileText(places.registryFile()), Not(HasSubstr("Second")));
    ASSERT_EQ(NetworkCameraStore::load().size(), 1u);

    first.password.clear();
    ASSERT_TRUE(succeeded(NetworkCameraStore::save({first})));
    EXPECT_THAT(fileText(places.registryFile()), Not(HasSubstr("first-secret")));
}

TEST_F(NetworkCameraStoreTest, CredentialsInTheUrlAreKeptBesideIt)
{
    ASSERT_TRUE(succeeded(
        NetworkCameraStore::save({camera("Yard", "rtsp://admin:s%40cret@cam:554/live")})));
    const std::vector<NetworkCamera> loaded = NetworkCameraStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].url, "rtsp://cam:554/live");
    EXPECT_EQ(loaded[0].user, "admin");
    EXPECT_EQ(loaded[0].password, "s@cret");
    EXPECT_THAT(fileText(places.registryFile()), Not(HasSubstr("admin:")));
}

TEST_F(NetworkCameraStoreTest, CredentialsBesideTheUrlWinOverTheUrlsOwn)
{
    NetworkCamera c = camera("Yard", "rtsp://old:older@cam/live");
    c.user = "new";
    c.password = "newer";
    const NetworkCamera moved = NetworkCameraStore::withCredentialsBeside(c);
    EXPECT_EQ(moved.url, "rtsp://cam/live");
    EXPECT_EQ(moved.user, "new");
    EXPECT_EQ(moved.password, "newer");
}

TEST_F(NetworkCameraStoreTest, AHandEditedEntryThatIsNoCameraIsLeftOutAndLogged)
{
    places.root().write("config/lapsecam/user.reg", "");
    std::ofstream(places.registryFile()) << "REGEDIT4\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\lapsecam capture "
                                            "service]\n"
                                            "\"Network cameras\"=dword:00000004\n"
                                            "\"Network camera 1 Name\"=\"Good\"\n"
                                            "\"Network camera 1 URL\"=\"rtsp://cam/1\"\n"
                                            "\"Network camera 2 Name\"=\"No URL\"\n"
                                            "\"Network camera 3 Name\"=\"good\"\n"
                                            "\"Network camera 3 URL\"=\"rtsp://cam/3\"\n"
                                            "\"Network camera 4 Name\"=\"Ftp\"\n"
                                            "\"Network camera 4 URL\"=\"ftp://cam/4\"\n";
    testing_support::EventLogCapture log;
    const std::vector<NetworkCamera> loaded = NetworkCameraStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "Good");
    EXPECT_EQ(log.containing("is left out").size(), 3u);
}

TEST_F(NetworkCameraStoreTest, AUrlThatCannotBeReadIsToldWithoutItsPassword)
{
    const std::string problem =
        NetworkCameraStore::urlProblem(camera("Yard", "rtsp://admin:hunter2@ca m/1"));
    EXPECT_THAT(problem, HasSubstr("The URL cannot be read: Invalid hostname"));
    EXPECT_THAT(problem, Not(HasSubstr("hunter2")));
    EXPECT_THAT(problem, Not(HasSubstr("admin")));
}

TEST_F(NetworkCameraStoreTest, NothingStoredIsNoCamera)
{
    EXPECT_THAT(NetworkCameraStore::load(), IsEmpty());
}

struct ProblemCase
{
    const char* name;
    const char* url;
    bool snapshot;
    const char* problem; // empty: none
};

class NetworkCameraProblem : public testing::TestWithParam<ProblemCase>
{
};

TEST_P(NetworkCameraProblem, SaysWhatKeepsACameraFromBeingKept)
{
    const ProblemCase& c = GetParam();
    NetworkCamera tried = camera(c.name, c.url);
    tried.snapshot = c.snapshot;
    const std::string problem =
        NetworkCameraStore::problem(tried, {camera("Taken", "rtsp://other/1")});
    if (std::string(c.problem).empty())
        EXPECT_THAT(problem, IsEmpty());
    else
        EXPECT_THAT(problem, HasSubstr(c.problem));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkCameraProblem,
    testing::Values(ProblemCase{"Yard", "rtsp://cam:554/live", false, ""},
                    ProblemCase{"Yard", "rtsps://cam/live", false, ""},
                    ProblemCase{"Yard", "http://cam/video.mjpg", false, ""},
                    ProblemCase{"Yard", "https://[::1]:8443/snap.jpg", true, ""},
                    ProblemCase{"", "rtsp://cam/1", false, "needs a name"},
                    ProblemCase{"taken", "rtsp://cam/1", false, "Another driver"},
                    ProblemCase{"test pattern", "rtsp://cam/1", false, "built-in"},
                    ProblemCase{"Line\nbreak", "rtsp://cam/1", false, "control character"},
                    ProblemCase{"\xC3\x28", "rtsp://cam/1", false, "UTF-8"},
                    ProblemCase{"0123456789012345678901234567890123456789012345678901234567890"
                                "1234567890123456789",
                                "rtsp://cam/1", false, "longer than 79"},
                    ProblemCase{"Yard", "", false, "needs a URL"},
                    ProblemCase{"Yard", "ftp://cam/1", false, "must begin with"},
                    ProblemCase{"Yard", "/dev/video0", false, "must begin with"},
                    ProblemCase{"Yard", "rtsp:///path", false, "no host"},
                    ProblemCase{"Yard", "rtsp://cam/1", true, "Snapshots"},
                    ProblemCase{"Yard", "rtsp://ca m/1", false, "cannot be read"}));

} // namespace
} // namespace avicap
