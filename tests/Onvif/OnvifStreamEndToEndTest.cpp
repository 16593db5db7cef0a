// From the fake camera's profile list to live RTP from GStreamer's RTSP server.
#include "OnvifFakeCamera.h"

#include "Onvif/OnvifClient.h"
#include "Rtsp/RTSPClient.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(OnvifStreamEndToEnd, SubStreamProfileResolvesToAPlayableAddress)
{
    vtltest::FixtureProcess rtspServer;
    ASSERT_TRUE(rtspServer.start("/usr/bin/python3", {vtltest::fixturePath("rtsp_server.py"), "--width", "640",
                                                      "--height", "360", "--kbps", "500"}))
        << rtspServer.output().toStdString();
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--user", "admin", "--password", "pw", "--rtsp-uri",
                              "rtsp://" + rtspServer.readyInfo() + "/h264"}))
        << camera.output().toStdString();

    // These credentials match the ones the fake camera was started with.
    auto onvif = OnvifClient::create(camera.deviceURL(), "admin", "pw", OnvifCapabilities::fresh());
    const auto profiles = awaitResult<QList<OnvifClient::Profile>>([&](auto done) { onvif->getProfiles(done); });
    ASSERT_TRUE(profiles && profiles->ok());
    // Of the camera's profiles, the fake camera's "Profile_2" is expected to be chosen as the sub
    // stream.
    const auto sub = OnvifClient::pickSubStreamProfile(profiles->value());
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->token, "Profile_2");
    // The URI is requested for the chosen token with TCP as transport.
    const auto uri = awaitResult<OnvifClient::StreamURI>([&](auto done) { onvif->getStreamURI(sub->token, "TCP", done); });
    ASSERT_TRUE(uri && uri->ok());

    auto rtsp = RTSPClient::create(uri->value().uri);
    rtsp->setTimeouts({5s, 20s});
    const auto error = rtsp->connect();
    ASSERT_FALSE(error) << error->errorDescription().toStdString();
    EXPECT_EQ(rtsp->videoCodec().toStdString(), "H264");
    // More than ten video packets within 30 s shows media is flowing, not just that the session
    // was set up.
    EXPECT_TRUE(vtltest::waitUntil([&] { return rtsp->videoPacketCount() > 10; }, 30s));
    // Ends the RTSP session while both fixture processes are still running.
    rtsp->teardown();
}

}  // namespace
