#pragma once

#include "Events/EventNotification.h"
#include "Onvif/CameraClock.h"
#include "Onvif/SOAPClient.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The pull-point side of one camera's ONVIF event service. Holds no state between
// calls: the subscription loop keeps the pull-point address and drives the requests.
// Every request carries a fresh WS-Security token, made with the camera's time, when a
// user name is set.
class EventClient {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{8000};
    static constexpr std::chrono::milliseconds kPullTimeout{20000};

    // How the camera's subscription manager takes Renew and Unsubscribe: in the events
    // service's namespace, or (strict cameras) only in WS-BaseNotification's with its
    // actions. Clients of one camera share it, so the form the camera took is kept.
    struct ManagerForm {
        bool baseNotification = false;
    };

    // One PullMessages answer: its messages, and where the camera's clock stood as it
    // answered (from its CurrentTime; none when it carries no readable one).
    struct PullAnswer {
        QList<EventNotification> notifications;
        std::optional<CameraClock::Measure> clock;
    };

    EventClient(QUrl serviceURL, QString username, QString password,
                std::shared_ptr<ManagerForm> form = std::make_shared<ManagerForm>());

    const QUrl& serviceURL() const { return m_serviceURL; }

    // The pull-point address, a URL with a host; else "订阅成功但未返回 PullPoint 地址".
    SOAPClient::Exchange createSubscription(const QString& termination, SOAPClient::Callback<QUrl> done) const;
    SOAPClient::Exchange pullMessages(const QUrl& consumer, const QString& timeout, int limit,
                                      SOAPClient::Callback<PullAnswer> done) const;
    // Renew and Unsubscribe go in the form the camera took; one refused as an unsupported
    // action is sent once more in the other form.
    SOAPClient::Exchange renew(const QUrl& consumer, const QString& termination,
                               SOAPClient::Callback<SOAPClient::Done> done) const;
    // Never fails: done (when given) runs once the camera answered, refused or was unreachable.
    SOAPClient::Exchange unsubscribe(const QUrl& consumer, std::function<void()> done = {}) const;

    // The wire texts, exactly as sent.
    static QString envelope(const QString& body);
    static QString action(QStringView operation);
    static QString createSubscriptionBody(const QString& termination);
    static QString pullMessagesBody(const QString& timeout, int limit);
    static QString renewBody(const QString& termination, bool baseNotification = false);
    static QString unsubscribeBody(bool baseNotification = false);
    // The Renew or Unsubscribe action of the events service, or of WS-BaseNotification.
    static QString managerAction(QStringView operation, bool baseNotification);

    // SubscriptionReference/Address of a CreatePullPointSubscription answer.
    static std::optional<QUrl> readPullPointAddress(const MiniXML::Element& root);
    // The CurrentTime of a PullMessages answer (the camera's time as it answered), or none.
    static std::optional<QDateTime> readCurrentTime(const MiniXML::Element& root);

    static QString missingAddressMessage();

private:
    enum class ManagerOperation { Renew, Unsubscribe };

    SOAPClient::Exchange post(const QUrl& url, const QString& action, const QString& body,
                              std::chrono::milliseconds timeout, SOAPClient::Callback<SOAPClient::Reply> done) const;
    SOAPClient::Exchange postManager(const QUrl& consumer, ManagerOperation operation, const QString& termination,
                                     bool baseNotification, SOAPClient::Callback<SOAPClient::Reply> done) const;
    SOAPClient::Exchange manage(const QUrl& consumer, ManagerOperation operation, const QString& termination,
                                SOAPClient::Callback<SOAPClient::Reply> done) const;

    QUrl m_serviceURL;
    QString m_username;
    QString m_password;
    std::shared_ptr<ManagerForm> m_form;
};
