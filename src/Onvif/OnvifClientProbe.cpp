/*
 * Runs the capability probe as a chain of callbacks: services, device information, profiles, PTZ
 * configurations and, optionally, event properties, with each step starting the next from its
 * callback. The run object owns the record being filled and stays alive only through the
 * shared_ptr that each pending callback captures; it also holds the client. Later steps route with
 * routeOr on the record built so far, so a failed GetServices sends all of them to the device
 * service. finish stamps the time, stores the record in the client and passes a copy to done.
 */
#include "Onvif/OnvifClient.h"

#include "Core/ReferenceTime.h"
#include "Onvif/OnvifClientTopics.h"

// One capability probe: up to five requests, strictly one after another. Only a failed
// service listing is recorded; the other steps leave their fields empty on failure.
struct OnvifProbeRun : std::enable_shared_from_this<OnvifProbeRun> {
    // Holding the client here keeps it alive for the whole chain, even if the caller drops it.
    std::shared_ptr<OnvifClient> client;
    bool includeEventTopics = false;
    std::function<void(OnvifCapabilities)> done;
    // fresh() stamps the start time here, but finish overwrites it with the end time.
    OnvifCapabilities record = OnvifCapabilities::fresh();

    void start()
    {
        // This is the only step that writes error. Whether it succeeds or fails, the chain
        // continues with device information.
        client->query<QList<OnvifCapabilities::Service>>(
            OnvifRequests::getServices(), client->serviceURL(), OnvifRequests::deviceAction("GetServices"),
            OnvifRequests::readServices, [run = shared_from_this()](auto answer) {
                if (answer.ok())
                    run->record.services = answer.value();
                else
                    run->record.error = QStringLiteral("GetServices: ") + answer.error().message;
                run->deviceInformation();
            });
    }

    void deviceInformation()
    {
        client->getDeviceInformation([run = shared_from_this()](auto answer) {
            if (answer.ok())
                run->record.deviceInfo = answer.value();
            run->profiles();
        });
    }

    void profiles()
    {
        // Routes from the services just listed in this run, not from the client's stored
        // capabilities, which may be empty or stale.
        client->getProfiles(client->routeOr(record.mediaServiceURL()), [run = shared_from_this()](auto answer) {
            if (answer.ok()) {
                for (const OnvifClient::Profile& profile : answer.value())
                    run->record.profiles.append(profile.token);
            }
            run->ptzConfigurations();
        });
    }

    void ptzConfigurations()
    {
        client->getPTZConfigurationTokens(client->routeOr(record.ptzServiceURL()),
                                          [run = shared_from_this()](auto answer) {
                                              if (answer.ok())
                                                  run->record.ptzConfigurations = answer.value();
                                              run->eventTopics();
                                          });
    }

    void eventTopics()
    {
        // Without topics the probe finishes here and makes no fifth request.
        if (!includeEventTopics) {
            finish();
            return;
        }
        // Uses sendRaw because the topics are taken from the raw text, not from a parsed tree.
        // Only a status of exactly 200 counts; anything else leaves eventTopics empty.
        client->sendRaw(OnvifRequests::getEventProperties(), client->routeOr(record.eventsServiceURL()),
                        OnvifRequests::eventsAction("GetEventProperties"), client->m_timeout,
                        [run = shared_from_this()](SOAPClient::Result<OnvifClient::RawAnswer> answer) {
                            if (answer.ok() && answer.value().status == 200) {
                                const QString& text = answer.value().text;
                                // Topic extraction starts right after the first "TopicSet"; with
                                // no such text the topic list stays empty.
                                const qsizetype at = text.indexOf(QLatin1String("TopicSet"));
                                if (at >= 0)
                                    run->record.eventTopics = OnvifTopics::extractTopicPaths(
                                        QStringView(text).mid(at + qsizetype(strlen("TopicSet"))));
                            }
                            run->finish();
                        });
    }

    void finish()
    {
        record.probedAt = ReferenceTime::now();
        // The record is stored before done runs, so a done callback that calls mediaURL() or
        // ptzURL() already routes with the new record.
        client->m_capabilities = record;
        done(record);
    }
};

// The client must be held by a shared_ptr (from create), because shared_from_this is taken here.
void OnvifClient::probeCapabilities(bool includeEventTopics, std::function<void(OnvifCapabilities)> done)
{
    auto run = std::make_shared<OnvifProbeRun>();
    run->client = shared_from_this();
    run->includeEventTopics = includeEventTopics;
    run->done = std::move(done);
    run->start();
}

QStringList OnvifClient::extractTopicPaths(QStringView text)
{
    return OnvifTopics::extractTopicPaths(text);
}
