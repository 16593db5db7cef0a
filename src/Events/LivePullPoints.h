#pragma once

#include <QHash>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <optional>

// The pull point each camera holds for us, kept in a file beside the event history: a run
// that was killed never unsubscribed them, and a camera with one or two slots refuses new
// subscriptions until they lapse. The next start gives them back first. The file is read
// at construction (an unusable one is set aside) and written whole on a worker after every
// change. GUI thread only.
class LivePullPoints {
public:
    static constexpr const char* kFileName = "event-subscriptions.json";

    explicit LivePullPoints(QString path);
    ~LivePullPoints();

    std::optional<QUrl> address(const QUuid& deviceID) const;
    void remember(const QUuid& deviceID, const QUrl& address);
    // Forgets the device's pull point when it is this one.
    void forget(const QUuid& deviceID, const QUrl& address);

    // Blocks until every write has landed.
    void waitForWrites();

private:
    void load();
    void save();

    QString m_path;
    QHash<QUuid, QUrl> m_addresses;
    bool m_locked = false;  // an unusable file that could not be moved aside stays as it is
    QThreadPool m_writer;  // one thread, so writes land in the order they were made
};
