#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace Http {
struct Answer;
}

// Fetches AI events' snapshot pictures once per address (the address carries the
// session token, so a new token is a new address), decodes them scaled down to the
// largest size the screens draw and keeps them for the process's life. A failed
// address is never fetched again, and one being fetched is not asked for again until
// that fetch has ended. Only an address's path is logged, never its query. GUI thread only.
class ThumbLoader : public QObject {
    Q_OBJECT

public:
    // The largest picture any screen draws (the event dialog's snapshot box at 2x).
    static constexpr QSize kLargestDrawn{720, 405};
    static constexpr qint64 kMaxBodyBytes = 16LL * 1024 * 1024;
    // For the whole fetch: a peer that drips its answer does not hold it longer.
    static constexpr std::chrono::milliseconds kDeadline{60'000};

    static ThumbLoader& shared();
    // Decodes a picture straight to at most kLargestDrawn (a 1920x1080 picture is 8 MB
    // decoded); a null image when the bytes are no picture.
    static QImage decodeForDrawing(const QByteArray& body);

    explicit ThumbLoader(QObject* parent = nullptr);
    explicit ThumbLoader(std::chrono::milliseconds deadline, QObject* parent = nullptr);

    // The picture held for an address's text, if any. Never touches the network.
    std::optional<QImage> cached(const QString& key) const;
    // Starts a fetch unless the address is loaded or failed; returns at once.
    void load(const QUrl& address);
    bool hasFailed(const QString& key) const { return m_failed.contains(key); }

signals:
    void imageLoaded(const QString& key);
    void failedChanged(const QString& key);

private:
    void finish(const QString& key, const QString& path, Http::Answer answer);
    void fail(const QString& key, const QString& message);

    std::chrono::milliseconds m_deadline;
    QHash<QString, QImage> m_images;
    QSet<QString> m_failed;
    QSet<QString> m_fetching;
};
