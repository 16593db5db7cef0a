// Cameras that depart from the common case: a strict subscription manager, a clock far
// from ours, a subscription slot still held by a run that was killed.
#include "EventTestKit.h"

#include "Onvif/CameraClock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using eventtest::LogProbe;
using eventtest::requestsOf;
using eventtest::Rig;
using Phase = EventMonitor::SubscriptionState::Phase;

const QString kEventsWSDL = "http://www.onvif.org/ver10/events/wsdl/";
const QString kManager = "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/";

// Collects the SOAP action of each request the fake recorded for op, in the order the fake
// recorded them.
QStringList actionsOf(const OnvifFakeCamera& fake, const QString& op)
{
    return eventtest::requestFields(fake, op, &OnvifFakeCamera::Request::action);
}

// The fake runs strict with one subscription slot, so it refuses Renew in the events-service form.
// The monitor must then switch to the base notification form, keep pulling on the same
// subscription and never report it interrupted.
TEST(EventInterop, StrictSubscriptionManagerGetsTheBaseNotificationFormAndKeepsItsSubscription)
{
    OnvifFakeCamera fake;
    // The hold scale matches the Rig's scale, so the camera's hold times and the monitor's renewal
    // age shrink by the same factor.
    ASSERT_TRUE(fake.start({"--strict-wsn", "--max-subscriptions", "1", "--hold-scale", "0.01"}))
        << fake.output().toStdString();
    Rig rig(0.01);  // renewal after 2.4 s
    LogProbe log;
    const CameraDevice device = rig.startWatched(fake.deviceURL(), "侧门");
    // Two renewals taken, and pulls went on after the second.
    ASSERT_TRUE(vtltest::waitUntil(
        [&] {
            const auto renewals = requestsOf(fake, "Renew");
            const auto pulls = requestsOf(fake, "PullMessages");
            // The first Renew is the refused one, so a third Renew means two accepted renewals. A
            // pull recorded after renewals[2] shows pulling went on past the second of them.
            // renewals[2] is read only once the size check has passed.
            return renewals.size() >= 3 && pulls.back().time > renewals[2].time;
        },
        60s))
        << log.messages().join('\n').toStdString();
    // A motion delivered after the renewals shows the kept subscription still carries
    // notifications. received counts the events recorded for the device.
    fake.command("queue motion true");
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 1; }, 30s));
    rig.monitor->stop(device.id);
    // stop sends Unsubscribe on its own schedule, so the test waits until the fake has it before
    // reading the request lists.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(fake, "Unsubscribe").isEmpty(); }, 30s));

    // Refused once in the events-service form, then only the form the camera took.
    const QStringList renewals = actionsOf(fake, "Renew");
    ASSERT_GE(renewals.size(), 3);
    EXPECT_EQ(renewals.mid(0, 3), QStringList({kEventsWSDL + "Renew", kManager + "RenewRequest",
                                               kManager + "RenewRequest"}));
    const auto renewBodies = requestsOf(fake, "Renew");
    // The second Renew is the first in the manager form, and its body must ask for a
    // TerminationTime of PT600S.
    EXPECT_TRUE(renewBodies[1].body.contains(
        "<wsnt:Renew><wsnt:TerminationTime>PT600S</wsnt:TerminationTime></wsnt:Renew>"));
    // Unsubscribe goes out once, and only in the form the camera accepted for Renew.
    EXPECT_EQ(actionsOf(fake, "Unsubscribe"), QStringList{kManager + "UnsubscribeRequest"});
    EXPECT_TRUE(requestsOf(fake, "Unsubscribe").front().body.contains("<wsnt:Unsubscribe/>"));
    // A single CreatePullPointSubscription shows that the refusal led to no new subscription. The
    // empty filter on the interruption warning shows the same in the log.
    EXPECT_EQ(requestsOf(fake, "CreatePullPointSubscription").size(), 1);
    EXPECT_TRUE(log.messages().filter("事件订阅中断").isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_EQ(rig.store->events().size(), 1);
}

// With one slot, a Create sent while the killed run still holds /onvif/pullpoint/1 would be
// refused. The new run must therefore Unsubscribe that path first.
TEST(EventInterop, PullPointOfAKilledRunIsGivenBackBeforeTheNextSubscription)
{
    OnvifFakeCamera fake;
    ASSERT_TRUE(fake.start({"--max-subscriptions", "1", "--hold-scale", "0.02"})) << fake.output().toStdString();
    Rig rig(0.02);
    const CameraDevice device = rig.startWatched(fake.deviceURL(), "车库");
    ASSERT_TRUE(rig.waitForPhase(device.id, Phase::Active));
    // Killed: the monitor ends without giving its pull point back; the camera's one slot stays taken.
    rig.monitor.reset();
    // The new monitor is built on the same store and capabilities with the same scale. The log
    // check below shows that it finds the pull point left by the destroyed one.
    rig.monitor = std::make_unique<EventMonitor>(*rig.store, *rig.capabilities, 0.02);
    // The probe starts just before start, so its second message is the give-back notice checked
    // below.
    LogProbe log;
    rig.monitor->start(device);
    ASSERT_TRUE(rig.waitForPhase(device.id, Phase::Active)) << log.messages().join('\n').toStdString();
    fake.command("queue motion true");
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 1; }, 30s));
    rig.monitor->stop(device.id);

    QStringList seen;
    // Only Create and Unsubscribe are kept, with their paths, in the order the fake received them.
    for (const auto& r : fake.requests()) {
        if (r.op == "CreatePullPointSubscription" || r.op == "Unsubscribe")
            seen << r.op + ' ' + r.path;
    }
    EXPECT_EQ(seen.mid(0, 3), QStringList({"CreatePullPointSubscription /onvif/events_service",
                                           "Unsubscribe /onvif/pullpoint/1",
                                           "CreatePullPointSubscription /onvif/events_service"}));
    // The give-back notice names the host and the left path, with a full-width colon.
    EXPECT_EQ(log.messages().mid(1, 1), QStringList{"车库 退订上次运行留下的订阅 → 127.0.0.1：/onvif/pullpoint/1"});
    EXPECT_TRUE(log.messages().filter("事件订阅中断").isEmpty()) << log.messages().join('\n').toStdString();
}

// A damaged record of left pull points is logged once when the monitor is built, and subscribing
// still reaches Active.
TEST(EventInterop, UnreadableRecordOfLeftPullPointsIsReportedAndSubscribingGoesOn)
{
    OnvifFakeCamera fake;
    ASSERT_TRUE(fake.start({"--hold-scale", "0.02"}));
    Rig rig(0.02);
    // The Rig's own monitor is ended first, so each monitor built in the loop is the only one and
    // reads the file written just before it.
    rig.monitor.reset();
    const QString file = rig.data.path() + "/" + LivePullPoints::kFileName;
    // One record is cut off mid-JSON. The other parses as JSON, yet must still be reported as
    // damaged.
    for (const QByteArray& broken : {QByteArray("{\"8f0c"), QByteArray("[1, 2]")}) {
        QFile out(file);
        // Truncate keeps the first case's bytes from trailing after the shorter second one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(broken);
        out.close();
        LogProbe log;
        rig.monitor = std::make_unique<EventMonitor>(*rig.store, *rig.capabilities, 0.02);
        // The constructor alone reports the damage, exactly once, before any device is started.
        EXPECT_EQ(log.messages().filter("遗留订阅记录已损坏").size(), 1) << broken.toStdString();
        const CameraDevice device = rig.startWatched(fake.deviceURL(), "车库");
        ASSERT_TRUE(rig.waitForPhase(device.id, Phase::Active));
        rig.monitor->stop(device.id);
        // Each pass ends with no monitor, so the next pass's constructor is again the one that
        // reads the file.
        rig.monitor.reset();
    }
}

// The events written to events.json, newest first, once there are `count` of them.
QList<QJsonObject> writtenEvents(const Rig& rig, qsizetype count)
{
    // Each poll reopens the file, because the store writes it on its own schedule.
    QList<QJsonObject> events;
    vtltest::waitUntil(
        [&] {
            QFile file(rig.store->filePath());
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // The list is emptied on each pass, so an earlier read does not add to it. After a
            // timeout the last read is returned, which is why callers check its size.
            events.clear();
            // Unparsable text yields an empty array, which only keeps the wait going.
            for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
                events << v.toObject();
            return events.size() >= count;
        },
        30s);
    return events;
}

// events.json counts seconds from 2001-01-01 UTC.
QDateTime writtenTime(const QJsonObject& event)
{
    // The stored seconds become milliseconds, rounded. For example, 60 gives 2001-01-01 00:01:00
    // UTC.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
        .addMSecs(qRound64(event.value("timestamp").toDouble() * 1000));
}

// An event time on the station's clock: between the two moments around its arrival, give
// or take how far the reading of the camera's clock may be off.
::testing::AssertionResult onStationClock(const QDateTime& time, const QDateTime& before, const QDateTime& after,
                                          const OnvifFakeCamera& fake)
{
    // The reading is looked up by the camera's device URL. An empty optional fails the check,
    // because there is then no error bound to allow.
    const std::optional<CameraClock::Reading> clock = CameraClock::reading(fake.deviceURL());
    if (!clock)
        return ::testing::AssertionFailure() << "the camera's clock was never read";
    // The bounds widen by errorMs on each side. With errorMs of 250, anything from before − 250 ms
    // to after + 250 ms passes.
    if (time >= before.addMSecs(-clock->errorMs) && time <= after.addMSecs(clock->errorMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << time.toUTC().toString(Qt::ISODateWithMs).toStdString() << " is not within "
                                         << before.toUTC().toString(Qt::ISODate).toStdString() << " .. "
                                         << after.toUTC().toString(Qt::ISODate).toStdString();
}

TEST(EventInterop, EventsOfACameraWhoseClockIsOffAreRecordedInOurs)
{
    // The camera's clock is 28800 s ahead in one pass and 3600 s behind in the other.
    for (const char* offset : {"28800", "-3600"}) {
        // Failures inside the loop are tagged with the offset being tried.
        SCOPED_TRACE(offset);
        OnvifFakeCamera fake;
        ASSERT_TRUE(fake.start({"--user", "admin", "--password", "pw", "--clock-offset", offset, "--hold-scale", "0.02"}))
            << fake.output().toStdString();
        Rig rig(0.02);
        const CameraDevice device = eventtest::onvifDevice(fake.deviceURL(), "阁楼", "admin", "pw");
        // The device carries credentials, so it is built by hand and marked as watched here rather
        // than through startWatched.
        rig.watched = device.id;
        rig.monitor->start(device);
        ASSERT_TRUE(rig.waitForPhase(device.id, Phase::Active)) << rig.details().join('\n').toStdString();
        // before and after bracket the motion's arrival at the station.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        fake.command("queue motion true");  // stamped with the camera's time
        ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 1; }, 30s));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        rig.monitor->stop(device.id);
        ASSERT_EQ(rig.store->events().size(), 1);
        // Both the time held in memory and the time written to events.json must be on the
        // station's clock.
        EXPECT_TRUE(onStationClock(rig.store->events().front().timestamp, before, after, fake));
        const QList<QJsonObject> written = writtenEvents(rig, 1);
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(onStationClock(writtenTime(written.front()), before, after, fake));
    }
}

TEST(EventInterop, EventOfAPullWaitingWhileTheCameraClockMovedIsRecordedInOurs)
{
    for (const char* offset : {"3600", "-3600"}) {
        SCOPED_TRACE(offset);
        OnvifFakeCamera fake;
        // An empty pull is held its whole 10 s, long enough to move the clock under it.
        ASSERT_TRUE(fake.start({"--user", "admin", "--password", "pw"})) << fake.output().toStdString();
        Rig rig(0.02);
        LogProbe log;
        const CameraDevice device = eventtest::onvifDevice(fake.deviceURL(), "门廊", "admin", "pw");
        rig.watched = device.id;
        rig.monitor->start(device);
        // The clock is moved only once a pull is already waiting at the camera.
        ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(fake, "PullMessages").isEmpty(); }, 30s))
            << rig.details().join('\n').toStdString();

        // The pull was taken with the old time; it is answered with the motion in the new one.
        ASSERT_TRUE(fake.commandInForce(QStringLiteral("clock ") + offset));
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(fake.commandInForce("queue motion true"));
        ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 1; }, 30s))
            << log.messages().join('\n').toStdString();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        ASSERT_EQ(rig.store->events().size(), 1);
        EXPECT_TRUE(onStationClock(rig.store->events().front().timestamp, before, after, fake));
        const QList<QJsonObject> written = writtenEvents(rig, 1);
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(onStationClock(writtenTime(written.front()), before, after, fake));
        rig.monitor->stop(device.id);
    }
}

// The camera starts 8 hours ahead. It is then set one hour further while subscribed, and the
// refused pull must be sent again after the clock is read again, with no reconnect.
TEST(EventInterop, CameraClockMovedWhileSubscribedIsReadAgainAndThePullGoesOn)
{
    OnvifFakeCamera fake;
    ASSERT_TRUE(fake.start({"--user", "admin", "--password", "pw", "--clock-offset", "28800", "--hold-scale", "0.02"}))
        << fake.output().toStdString();
    ASSERT_TRUE(fake.commandInForce("state motion false"));  // a new subscription begins with it as its initial state
    Rig rig(0.02);
    // Two probes are used. One collects only the messages under this category, the other collects
    // the rest of the log.
    LogProbe deviceLog(QStringLiteral("设备"));
    LogProbe log;
    const CameraDevice device = eventtest::onvifDevice(fake.deviceURL(), "阁楼", "admin", "pw");
    rig.watched = device.id;
    rig.monitor->start(device);
    ASSERT_TRUE(rig.waitForPhase(device.id, Phase::Active)) << rig.details().join('\n').toStdString();
    // An offset of 28800 s shows in the detail as a difference of 8 hours.
    EXPECT_EQ(rig.state(device.id).detail, "订阅地址 127.0.0.1；摄像头时钟与本机相差 8 小时");
    EXPECT_EQ(deviceLog.messages().filter("摄像头时钟与本机相差 8 小时").size(), 1);

    // The camera's clock is set an hour further: the next pull is refused. The motion
    // starts just then, and must not be taken for the state a new subscription begins with.
    fake.command("clock 32400");
    const auto refused = [&] {
        int n = 0;
        for (const auto& r : fake.requests())
            n += r.op != "GetSystemDateAndTime" && r.auth != "ok";
        return n;
    };
    // The motion is set only once the first pull has been refused, so it arrives on the pull that
    // is sent again.
    ASSERT_TRUE(vtltest::waitUntil([&] { return refused() == 1; }, 30s));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    fake.command("state motion true");
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 1; }, 30s))
        << log.messages().join('\n').toStdString();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(vtltest::waitUntil(
        [&] { return rig.state(device.id).detail == "订阅地址 127.0.0.1；摄像头时钟与本机相差 9 小时"; }, 30s))
        << rig.details().join('\n').toStdString();
    // The refusal was handled within the same subscription, so no reconnect was counted.
    EXPECT_EQ(rig.state(device.id).reconnects, 0);
    ASSERT_EQ(rig.store->events().size(), 1);
    const CameraEvent& motion = rig.store->events().front();
    EXPECT_EQ(motion.kind, CameraEventKind::Motion);
    EXPECT_TRUE(motion.active);
    EXPECT_TRUE(onStationClock(motion.timestamp, before, after, fake));
    const QList<QJsonObject> written = writtenEvents(rig, 1);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(onStationClock(writtenTime(written.front()), before, after, fake));

    // The refused pull was sent once more after the clock was read again; the
    // subscription stayed.
    EXPECT_TRUE(requestsOf(fake, "Unsubscribe").isEmpty());
    EXPECT_EQ(requestsOf(fake, "CreatePullPointSubscription").size(), 1);
    // There are two clock reads: one before subscribing, and one after the refusal.
    EXPECT_EQ(requestsOf(fake, "GetSystemDateAndTime").size(), 2);
    QStringList afterRefusal;
    bool seen = false;
    // Everything from the first request with bad authentication onward is collected, in order.
    for (const auto& r : fake.requests()) {
        seen = seen || r.auth == "bad";
        if (seen)
            afterRefusal << r.op + ' ' + r.auth;
    }
    EXPECT_EQ(afterRefusal.mid(0, 3),
              QStringList({"PullMessages bad", "GetSystemDateAndTime none", "PullMessages ok"}));
    // refused() is still 1, so no request after the clock was read again was refused.
    EXPECT_EQ(refused(), 1);
    EXPECT_TRUE(log.messages().filter("事件订阅中断").isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_EQ(deviceLog.messages().filter("127.0.0.1 摄像头时钟拨快了 1 小时").size(), 1)
        << deviceLog.messages().join('\n').toStdString();
    rig.monitor->stop(device.id);
}

}  // namespace
