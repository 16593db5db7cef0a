// A camera that refuses a token once took ours: its clock is read again at once, and
// only a clock that moved has the refused request sent again, once.
#include "OnvifFakeCamera.h"
#include "support/LogWatch.h"

#include "Onvif/OnvifClientRequests.h"
#include "Onvif/SignedRequest.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kCategory = QStringLiteral("设备");

std::optional<SOAPClient::Result<SOAPClient::Reply>> deviceInformation(const OnvifFakeCamera& camera)
{
    return awaitResult<SOAPClient::Reply>([&](auto done) {
        SignedRequest::send(camera.deviceURL(), OnvifRequests::envelope(QStringLiteral("<tds:GetDeviceInformation/>")),
                            {QStringLiteral("admin"), QStringLiteral("pw")},
                            OnvifRequests::deviceAction("GetDeviceInformation"), 8s, std::move(done));
    });
}

QStringList seen(const OnvifFakeCamera& camera)
{
    QStringList out;
    for (const OnvifFakeCamera::Request& r : camera.requests())
        out << r.op + ' ' + r.auth;
    return out;
}

TEST(SignedRequest, RefusalIsSentAgainOnceOnlyWhenTheCameraClockMoved)
{
    const struct {
        QStringList change;  // what happens on the camera after the first request was taken
        QString error;       // of the second request; empty: taken
        QStringList after;   // what the camera saw of the second request
        QString logged;      // the clock line, if any
    } cases[] = {
        {{"clock 32400"}, "", {"GetDeviceInformation bad", "GetSystemDateAndTime none", "GetDeviceInformation ok"},
         "127.0.0.1 摄像头时钟拨快了 1 小时：请求因此被拒，已按新时间重发"},
        {{"clock 28200"}, "", {"GetDeviceInformation bad", "GetSystemDateAndTime none", "GetDeviceInformation ok"},
         "127.0.0.1 摄像头时钟拨慢了 10 分钟：请求因此被拒，已按新时间重发"},
        // Same clock: the password, not the clock; nothing is sent again.
        {{"password other"}, "SOAP Fault: Sender not Authorized",
         {"GetDeviceInformation bad", "GetSystemDateAndTime none"}, ""},
        {{"clock 32400", "password other"}, "SOAP Fault: Sender not Authorized",
         {"GetDeviceInformation bad", "GetSystemDateAndTime none", "GetDeviceInformation bad"},
         "127.0.0.1 摄像头时钟拨快了 1 小时：请求因此被拒，已按新时间重发"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.join(", ").toStdString());
        OnvifFakeCamera camera;
        ASSERT_TRUE(camera.start({"--user", "admin", "--password", "pw", "--clock-offset", "28800"}))
            << camera.output().toStdString();
        const auto first = deviceInformation(camera);
        ASSERT_TRUE(first && first->ok());
        ASSERT_EQ(seen(camera), QStringList({"GetSystemDateAndTime none", "GetDeviceInformation ok"}));
        for (const QString& line : c.change)
            ASSERT_TRUE(camera.commandInForce(line));
        logwatch::settle();
        const qsizetype logged = logwatch::lines(kCategory).size();

        const auto second = deviceInformation(camera);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->errorMessage(), c.error);
        EXPECT_EQ(seen(camera).mid(2), c.after);

        logwatch::settle();
        const QStringList lines = logwatch::lines(kCategory).mid(logged).filter("拨");
        EXPECT_EQ(lines, c.logged.isEmpty() ? QStringList() : QStringList{"[warn] " + c.logged});

        // A refusal just after the clock was read again is the password: no more readings.
        if (!c.error.isEmpty()) {
            const auto third = deviceInformation(camera);
            ASSERT_TRUE(third.has_value());
            EXPECT_EQ(seen(camera).mid(2 + c.after.size()), QStringList{"GetDeviceInformation bad"});
        }
    }
}

}  // namespace
