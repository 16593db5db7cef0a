#pragma once

#include "Playback/TranscriptLine.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

// The speech-recognition service's transcripts: one JSON-lines file per Beijing day,
// <root>/<yyyy-MM-dd>.jsonl, read on demand off the GUI thread. Answers which lines of
// a camera fall near a moment and which cameras spoke. GUI thread only.
class TranscriptStore : public QObject {
    Q_OBJECT

public:
    // AppPaths::dataDir() + "/transcripts".
    static QString defaultRoot();
    // Asia/Shanghai, else the system's zone: a moment belongs to the file of its day there.
    static QTimeZone zone();
    static QString dayKey(const QDateTime& moment);

    explicit TranscriptStore(const QString& root, QObject* parent = nullptr);

    QString root() const { return m_root; }
    const QList<TranscriptLine>& lines() const { return m_lines; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    bool dayFileExists() const { return m_dayFileExists; }
    const std::optional<QDateTime>& loadedDay() const { return m_loadedDay; }

    // Reads the day file of `day` in the background and publishes it. Of loads that
    // overlap, the one started last is published; earlier ones are dropped.
    void load(const QDateTime& day);

    // Lines of a matching camera whose start lies from `before` seconds before
    // `moment` to `after` seconds after it, both ends included; start ascending.
    QList<TranscriptLine> near(const QString& camera, const QDateTime& moment, double before, double after) const;
    bool hasAnySpeech(const QString& camera) const;
    QSet<QString> camerasWithSpeech() const;
    // The names in code-point order joined with "、"; "无" without any.
    QString speechCameraListText() const;

    // Equal, or one contains the other; an empty name matches nothing.
    static bool cameraMatches(const QString& lineCamera, const QString& asked);

signals:
    void changed();  // lines, dayFileExists, errorText or loadedDay
    void loadingChanged(bool loading);

private:
    QString m_root;
    QList<TranscriptLine> m_lines;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    bool m_dayFileExists = false;
    std::optional<QDateTime> m_loadedDay;
    std::uint64_t m_loadGeneration = 0;
};
