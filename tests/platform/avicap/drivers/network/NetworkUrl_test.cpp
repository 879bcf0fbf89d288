// SPDX-License-Identifier: GPL-2.0-or-later
// A camera's URL: what FFmpeg is given, what is shown, and what is refused.
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/picture/SecretText.h"

#include <gmock/gmock.h>

namespace avicap {
namespace {

using testing::HasSubstr;

struct UrlCase
{
    const char* url;
    const char* user;
    const char* password;
    const char* forLibav;
    const char* shown;
    const char* hostPort;
};

void PrintTo(const UrlCase& c, std::ostream* out)
{
    *out << c.url;
}

class NetworkUrlForms : public testing::TestWithParam<UrlCase>
{
};

TEST_P(NetworkUrlForms, GivesFfmpegTheCredentialsAndShowsNoPassword)
{
    const UrlCase& c = GetParam();
    const auto url = NetworkUrl::parse(c.url, c.user, c.password);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->forLibav(), c.forLibav);
    EXPECT_EQ(url->shown(), c.shown);
    EXPECT_EQ(url->hostPort(), c.hostPort);
    NetworkCamera camera;
    camera.url = c.url;
    camera.user = c.user;
    camera.password = c.password;
    EXPECT_EQ(shownUrl(camera), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NetworkUrlForms,
    testing::Values(UrlCase{"rtsp://admin:pa%40ss@192.0.2.10/Streaming/Channels/101", "", "",
                            "rtsp://admin:pa%40ss@192.0.2.10/Streaming/Channels/101",
                            "rtsp://admin@192.0.2.10/Streaming/Channels/101", "192.0.2.10:554"},
                    UrlCase{"rtsp://192.0.2.10:8554/s", "ann", "p@ss:w/rd",
                            "rtsp://ann:p%40ss%3Aw%2Frd@192.0.2.10:8554/s",
                            "rtsp://ann@192.0.2.10:8554/s", "192.0.2.10:8554"},
                    // Beside the URL wins over the URL's own.
                    UrlCase{"rtsp://old:gone@cam.local/live", "ann", "new",
                            "rtsp://ann:new@cam.local/live", "rtsp://ann@cam.local/live",
                            "cam.local:554"},
                    UrlCase{"HTTP://192.0.2.10/snapshot.cgi?user=admin&pwd=secret&chn=1", "", "",
                            "http://192.0.2.10/snapshot.cgi?user=admin&pwd=secret&chn=1",
                            "http://192.0.2.10/snapshot.cgi?user=admin&pwd=***&chn=1",
                            "192.0.2.10:80"},
                    UrlCase{"https://cam.example/mjpg/video.mjpg", "", "",
                            "https://cam.example/mjpg/video.mjpg",
                            "https://cam.example/mjpg/video.mjpg", "cam.example:443"},
                    UrlCase{"rtsps://[2001:db8::1]:7441/x", "", "", "rtsps://[2001:db8::1]:7441/x",
                            "rtsps://[2001:db8::1]:7441/x", "[2001:db8::1]:7441"}));

TEST(NetworkUrl, RefusesWhatIsNoCameraUrlAndShowsNoPasswordInTheError)
{
    for (const char* bad : {"ftp://ann:secret@192.0.2.10/x", "rtsp://ann:secret@192.0.2.10:99999/",
                            "rtsp://ann:secret@/x", "ann:secret@192.0.2.10", "rtsp://[::1/x"}) {
        const auto url = NetworkUrl::parse(bad);
        ASSERT_FALSE(url.ok()) << bad;
        EXPECT_THAT(url.error(), testing::Not(HasSubstr("secret"))) << bad;
        NetworkCamera camera;
        camera.url = bad;
        EXPECT_THAT(shownUrl(camera), testing::Not(HasSubstr("secret"))) << bad;
    }
}

TEST(SecretText, LeavesOutPasswordsOfUrlsAndEverySecretGiven)
{
    EXPECT_EQ(withoutSecrets("Connection to tcp://ann:x@192.0.2.10:554?timeout=0 failed"),
              "Connection to tcp://ann@192.0.2.10:554?timeout=0 failed");
    EXPECT_EQ(withoutSecrets("user ann, password hunter2!", {"hunter2"}),
              "user ann, password ***!");
    EXPECT_EQ(withoutSecrets("auth a%3Ab", {"a:b"}), "auth ***");
    EXPECT_EQ(withoutSecrets("no url: a:b@c"), "no url: a:b@c");
}

} // namespace
} // namespace avicap
