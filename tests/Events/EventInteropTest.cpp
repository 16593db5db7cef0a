// Cameras that depart from the common case: a strict subscription manager, a clock far
// from ours, a subscription slot still held by a run that was killed.
#include "EventTestKit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using eventtest::LogProbe;
using eventtest::requestsOf;
using eventtest::Rig;
using Phase = EventMonitor::SubscriptionState::Phase;

const QString kEventsWSDL = "http://www.onvif.org/ver10/events/wsdl/";
const QString kManager = "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/";

QStringList actionsOf(const OnvifFakeCamera& fake, const QString& op)
{
    QStringList actions;
    for (const auto& r : requestsOf(fake, op))
        actions << r.action;
    return actions;
}

TEST(EventInterop, StrictSubscriptionManagerGetsTheBaseNotificationFormAndKeepsItsSubscription)
{
    OnvifFakeCamera fake;
    ASSERT_TRUE(fake.start({"--strict-wsn", "--max-subscriptions", "1", "--hold-scale", "0.01"}))
        << fake.output().toStdString();
    Rig rig(0.01);  // renewal after 2.4 s
    LogProbe log;
    const CameraDevice device = rig.startWatched(fake.deviceURL(), "侧门");
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.messages().count("侧门 事件订阅已续订") >= 2; }, 60s))
        << log.messages().join('\n').toStdString();
    fake.command("queue motion true");
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 1; }, 30s));
    rig.monitor->stop(device.id);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(fake, "Unsubscribe").isEmpty(); }, 30s));

    // Refused once in the events-service form, then only the form the camera took.
    const QStringList renewals = actionsOf(fake, "Renew");
    ASSERT_GE(renewals.size(), 3);
    EXPECT_EQ(renewals.mid(0, 3), QStringList({kEventsWSDL + "Renew", kManager + "RenewRequest",
                                               kManager + "RenewRequest"}));
    const auto renewBodies = requestsOf(fake, "Renew");
    EXPECT_TRUE(renewBodies[1].body.contains(
        "<wsnt:Renew><wsnt:TerminationTime>PT600S</wsnt:TerminationTime></wsnt:Renew>"));
    EXPECT_EQ(actionsOf(fake, "Unsubscribe"), QStringList{kManager + "UnsubscribeRequest"});
    EXPECT_TRUE(requestsOf(fake, "Unsubscribe").front().body.contains("<wsnt:Unsubscribe/>"));
    EXPECT_EQ(requestsOf(fake, "CreatePullPointSubscription").size(), 1);
    EXPECT_TRUE(log.messages().filter("事件订阅中断").isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_EQ(rig.store->events().size(), 1);
}

}  // namespace
