#pragma once

#include "Analysis/AIEvent.h"
#include "Analysis/JsonFields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The records the gateway's AI features answer with. Every key is optional; a value of
// the wrong JSON kind fails the whole record (see JsonFields).

struct EventListPage {
    QList<AIEvent> items;
    qint64 total = 0;
    static Decoded<EventListPage> decode(const QJsonObject& object, QStringList path = {});
};

struct Brief {
    QStringList people;
    QStringList activity;
    QStringList anomaly;
    QStringList pattern;
    bool isEmpty() const { return people.isEmpty() && activity.isEmpty() && anomaly.isEmpty() && pattern.isEmpty(); }
    static Decoded<Brief> decode(const QJsonObject& object, QStringList path = {});
};

struct ReportScope {
    QString date;
    QString dateLabel;
    std::optional<QList<qint64>> cameraIDs;  // absent is distinct from empty
    QStringList cameraNames;
    qint64 eventCount = 0;
    static Decoded<ReportScope> decode(const QJsonObject& object, QStringList path = {});
};

struct ReportUsage {
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 totalTokens = 0;
    qint64 cacheHitTokens = 0;
    qint64 reasoningTokens = 0;
    static Decoded<ReportUsage> decode(const QJsonObject& object, QStringList path = {});
};

struct ReportCost {
    double estimatedYuan = 0.0;
    bool peak = false;
    static Decoded<ReportCost> decode(const QJsonObject& object, QStringList path = {});
};

// The daily report. timelineOnly is never decoded: the analysis screen sets it on the
// report it builds from the event list when the gateway has no brief.
struct AIReport {
    QString headline;
    Brief brief;
    QString error;
    QString raw;
    ReportScope scope;
    QList<AIEvent> events;
    bool cached = false;
    QString generatedAt;  // shown as received, never read as a time
    QString model;
    ReportUsage usage;
    ReportCost cost;
    bool timelineOnly = false;
    static Decoded<AIReport> decode(const QJsonObject& object, QStringList path = {});
};

struct ParsedQuery {
    QString raw;
    QStringList keywords;
    QStringList concepts;
    QList<qint64> cameraIDs;
    QStringList cameraNames;
    QString timeLabel;
    bool hadTime = false;
    bool hadCamera = false;
    static Decoded<ParsedQuery> decode(const QJsonObject& object, QStringList path = {});
};

struct SearchOutcome {
    qint64 count = 0;
    QList<AIEvent> events;
    bool fallback = false;
    QString summary;
    std::optional<ParsedQuery> parsed;
    std::optional<QList<qint64>> keywordHits;
    static Decoded<SearchOutcome> decode(const QJsonObject& object, QStringList path = {});
};
