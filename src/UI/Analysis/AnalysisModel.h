#pragma once

#include "Analysis/AnalysisRecords.h"
#include "Analysis/DayCounter.h"
#include "Backend/BackendHealthMonitor.h"
#include "Backend/GatewayClient.h"
#include "Log/WriteRetry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// The analysis screen's state and operations, without widgets: the login gate, the day
// and camera selection, the daily brief with its regenerate cap, the timeline's 30 s
// auto-update with the automatic brief, and the search. GUI thread only; widgets observe
// changed() and read the getters.
class AnalysisModel : public QObject {
    Q_OBJECT

public:
    enum class Tab { Read, Search };

    static constexpr int kRegenerateCap = 50;
    static constexpr int kAutoBriefCap = 30;
    static constexpr int kAutoBriefSpacingSeconds = 300;
    static constexpr int kPollSeconds = 30;
    static const QString kRegenKey;
    static const QString kAutoBriefCountKey;
    static const QString kAutoBriefKey;

    struct Dependencies {
        GatewayClient* gateway = nullptr;              // null = GatewayClient::shared()
        BackendHealthMonitor* health = nullptr;        // null = BackendHealthMonitor::shared()
        QString settingsFile;                          // empty = the application's settings
        std::function<QDateTime()> now;                // null = the system clock
        double timeScale = 1.0;                        // scales the 30 s loop (tests)
        int settingsRetryMs = WriteRetry::kDefaultIntervalMs;  // a failed settings write is tried again
    };

    explicit AnalysisModel(Dependencies deps, QObject* parent = nullptr);
    ~AnalysisModel() override;

    GatewayClient& gateway() const { return *m_gateway; }

    Tab tab() const { return m_tab; }
    QDate pickedDate() const { return m_pickedDate; }
    QString pickedDayKey() const;
    const QSet<qint64>& selectedCameraIDs() const { return m_selected; }
    const QList<GatewayWire::GatewayCamera>& gatewayCameras() const { return m_cameras; }
    const std::optional<QString>& cameraLoadError() const { return m_cameraLoadError; }
    QString cameraFilterText() const;
    const std::optional<AIReport>& report() const { return m_report; }
    // Counts every replacement of the report (not the timeline updates inside it).
    quint64 reportVersion() const { return m_reportVersion; }
    bool reportBusy() const { return m_reportBusy; }
    const std::optional<QString>& reportError() const { return m_reportError; }
    int regenCountToday() const { return m_regenCount; }
    int regenRemaining() const { return std::max(0, kRegenerateCap - m_regenCount); }
    const QSet<qint64>& briefIDs() const { return m_briefIDs; }
    qint64 newCount() const;
    const std::optional<qint64>& probeSeenID() const { return m_probeSeenID; }
    const std::optional<QDateTime>& lastCheckedAt() const { return m_lastCheckedAt; }
    const std::optional<QString>& pollError() const { return m_pollError; }
    bool pollBusy() const { return m_pollBusy; }
    bool pollingActive() const;
    bool autoBriefEnabled() const { return m_autoBrief; }
    int autoBriefCountToday() const { return m_autoBriefCount; }
    const std::optional<QString>& autoBriefNote() const { return m_autoBriefNote; }
    QString query() const { return m_query; }
    const std::optional<SearchOutcome>& outcome() const { return m_outcome; }
    bool searchBusy() const { return m_searchBusy; }
    const std::optional<QString>& searchError() const { return m_searchError; }
    const QStringList& examplePrompts() const { return m_prompts; }
    bool inContent() const { return m_inContent; }

    void setTab(Tab tab);
    void setPickedDate(const QDate& date);
    void setCameraSelected(qint64 id, bool selected);
    void selectAllCameras();
    void clearCameraSelection();
    void setQuery(const QString& query);
    void setAutoBriefEnabled(bool enabled);

    void logout();
    // After the gateway has come back (its health check healthy after trouble): fetches
    // what the screen lacks (the camera list, the brief with its list) or else checks the
    // timeline at once.
    void reloadMissing();
    void loadReport(bool refresh);
    void tick(bool force);
    void runSearch();
    void useExamplePrompt(const QString& prompt);
    // Asks for the event detail of the list at index (limited to the list).
    void openEvent(const QList<AIEvent>& events, int index);

    // The search text without tabs and Unicode space separators at either end.
    static QString trimBlanks(const QString& text);

signals:
    void changed();                // any state the screen shows
    void timelineChanged();        // the report's event list
    void searchResultsChanged();   // the outcome's event list
    void eventOpened(const QList<AIEvent>& events, int index);

private:
    struct Selection {
        QString day;
        QSet<qint64> cameras;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    QDateTime now() const;
    QDate beijingToday() const;
    // A report is held and was made for the day and cameras now picked.
    bool reportShowsSelection() const;
    void noticeNewDay();
    std::unique_ptr<QSettings> openSettings() const;
    DayCounter::Reading readCounter(QSettings& settings, const QString& key, const QDateTime& at) const;
    void countUp(const QString& key, const DayCounter::Reading& reading);
    void writeCounters();
    void writeAutoBrief();
    Selection currentSelection() const;
    std::optional<QList<qint64>> cameraFilter(const QSet<qint64>& cameras) const;
    void sessionChanged();
    void enterContent();
    void leaveContent();
    void forgetLogin();
    bool sameLogin(quint64 generation) const;
    void loadCameras(std::function<void()> next);
    void startLoad(bool refresh, std::function<void()> next);
    void fillTimelineOnly(const Selection& selection, quint64 generation, std::function<void()> finish);
    void reloadSelection();
    void armPoll();
    void applyTimeline(const QList<AIEvent>& events);
    void maybeAutoBrief();
    void setReport(std::optional<AIReport> report, const Selection& selection);
    static QString errorText(const GatewayError& error) { return error.description(); }

    GatewayClient* m_gateway;
    QString m_settingsFile;
    std::function<QDateTime()> m_now;
    double m_timeScale;
    QTimer m_pollTimer;
    QDate m_today;  // the Beijing day the loop last saw
    bool m_healthTrouble = false;
    quint64 m_generation = 0;  // the content's life: leaving it ends its chain and loop
    bool m_inContent = false;
    quint64 m_reportSerial = 0;
    quint64 m_pollSerial = 0;
    quint64 m_searchSerial = 0;

    Tab m_tab = Tab::Read;
    QDate m_pickedDate;
    QSet<qint64> m_selected;
    QList<GatewayWire::GatewayCamera> m_cameras;
    std::optional<QString> m_cameraLoadError;
    std::optional<AIReport> m_report;
    Selection m_reportSelection;  // the day and cameras the report was made for
    quint64 m_reportVersion = 0;
    bool m_reportBusy = false;
    std::optional<QString> m_reportError;
    QString m_query;
    std::optional<SearchOutcome> m_outcome;
    bool m_searchBusy = false;
    std::optional<QString> m_searchError;
    QStringList m_prompts;
    int m_regenCount = 0;
    QSet<qint64> m_briefIDs;
    std::optional<qint64> m_probeSeenID;
    std::optional<QDateTime> m_lastCheckedAt;
    std::optional<QString> m_pollError;
    bool m_pollBusy = false;
    bool m_autoBrief = false;
    int m_autoBriefCount = 0;
    std::optional<QDateTime> m_lastAutoBriefAt;
    std::optional<QString> m_autoBriefNote;
    QHash<QString, DayCounter::Reading> m_unsavedCounters;  // by key: counts the settings file has not taken yet
    WriteRetry m_counterWrite;
    WriteRetry m_autoBriefWrite;
};
