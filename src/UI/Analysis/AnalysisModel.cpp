/*
 * Drives the analysis screen. It follows the gateway login, loads the camera list and the brief
 * for the picked Beijing day and camera set, keeps today's timeline current with a single-shot
 * poll timer, may regenerate the brief automatically, and runs searches. Each asynchronous answer
 * is checked against a generation that changes on every entry to and exit from content, and most
 * also against a serial and the selection they were asked for. Late answers are therefore dropped,
 * and busy flags follow only the newest request. Daily counters go to the settings file through
 * DayCounter, with unsaved counts kept in memory until a write succeeds.
 */
#include "UI/Analysis/AnalysisModel.h"

#include "Analysis/AnalysisRefresh.h"
#include "Analysis/DayCounter.h"
#include "Log/LogCenter.h"
#include "Log/SettingsGuard.h"
#include "Log/SettingsSave.h"

#include <QCoreApplication>

#include <cmath>
#include <utility>

// Settings keys: the day's count of manual regenerations, the day's count of automatic briefs, and
// the automatic-brief switch.
const QString AnalysisModel::kRegenKey = QStringLiteral("analysis.regenToday");
const QString AnalysisModel::kAutoBriefCountKey = QStringLiteral("analysis.autoBriefToday");
const QString AnalysisModel::kAutoBriefKey = QStringLiteral("analysis.autoBrief");

namespace {

const QString kCategory = QStringLiteral("分析");

void warn(const QString& message)
{
    LogCenter::shared().warn(kCategory, message);
}

}  // namespace

// Missing dependencies fall back to the shared gateway, the shared health monitor and the current
// UTC clock. Each write guard gets its retry callback and the retry delay.
AnalysisModel::AnalysisModel(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_gateway(deps.gateway ? deps.gateway : &GatewayClient::shared())
    , m_settingsFile(std::move(deps.settingsFile))
    , m_now(deps.now ? std::move(deps.now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_timeScale(deps.timeScale)
    , m_counterWrite(kCategory, QStringLiteral("分析次数已重新写入设置文件"), [this] { writeCounters(); },
                     deps.settingsRetryMs)
    , m_autoBriefWrite(kCategory, QStringLiteral("自动简报开关已重新写入设置文件"), [this] { writeAutoBrief(); },
                       deps.settingsRetryMs)
{
    // Both dates start at today's Beijing date, so polling is active from the start.
    m_pickedDate = m_today = beijingToday();
    if (const std::unique_ptr<QSettings> settings = openSettings())
        m_autoBrief = settings->value(kAutoBriefKey, false).toBool();
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    // The single-shot timer fires once per arming. When the login has ended it leaves content;
    // otherwise it notes a day change and polls, and the poll re-arms the timer.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        if (!m_inContent)
            return;
        if (!m_gateway->isLoggedIn())
            return leaveContent();
        noticeNewDay();
        tick(false);
    });
    connect(m_gateway, &GatewayClient::sessionChanged, this, &AnalysisModel::sessionChanged);
    // The degraded bar's retry or the next health check finding the gateway well again.
    BackendHealthMonitor* health = deps.health ? deps.health : &BackendHealthMonitor::shared();
    m_healthTrouble = health->status().isTrouble();
    connect(health, &BackendHealthMonitor::statusChanged, this, [this, health] {
        const BackendHealthMonitor::Status& status = health->status();
        // exchange yields the previous trouble flag, so a reload happens only on the change from
        // trouble to Healthy, not on every healthy report.
        if (std::exchange(m_healthTrouble, status.isTrouble()) && status.kind == BackendHealthMonitor::Status::Kind::Healthy)
            reloadMissing();
    });
    // Called once here, so a gateway that is already logged in enters content at construction.
    sessionChanged();
}

AnalysisModel::~AnalysisModel() = default;

QDateTime AnalysisModel::now() const
{
    return m_now();
}

std::unique_ptr<QSettings> AnalysisModel::openSettings() const
{
    return SettingsGuard::open(m_settingsFile, kCategory);
}

// A count the file has not taken (a full disk) still counts while its day lasts.
DayCounter::Reading AnalysisModel::readCounter(QSettings& settings, const QString& key, const QDateTime& at) const
{
    // If the file says 3 for today and an unsaved count of 4 is held for today, the reading is 4;
    // an unsaved count for another day is ignored.
    DayCounter::Reading reading = DayCounter::read(settings, key, at);
    const auto unsaved = m_unsavedCounters.constFind(key);
    if (unsaved != m_unsavedCounters.cend() && unsaved->day == reading.day)
        reading.count = unsaved->count;
    return reading;
}

void AnalysisModel::countUp(const QString& key, const DayCounter::Reading& reading)
{
    // The raised count is held in memory before the write, so a failed write still counts for the
    // rest of the day.
    m_unsavedCounters.insert(key, {reading.day, reading.count + 1});
    writeCounters();
}

// A write that failed is tried again at the next count and by the retry timer.
void AnalysisModel::writeCounters()
{
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings)
        return;  // the settings file could not be set aside: said in the log
    // All pending keys are written together and kept until a save succeeds, so the next attempt
    // writes them again.
    for (auto it = m_unsavedCounters.cbegin(); it != m_unsavedCounters.cend(); ++it)
        DayCounter::write(*settings, it.key(), it->day, it->count);
    const bool written = saveSettings(*settings, kCategory);
    if (written)
        m_unsavedCounters.clear();
    m_counterWrite.record(written);
}

// A write that failed is tried again at the next flip and by the retry timer, each time
// with the switch as it is then.
void AnalysisModel::writeAutoBrief()
{
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings)
        return;  // the settings file could not be set aside: said in the log
    settings->setValue(kAutoBriefKey, m_autoBrief);
    m_autoBriefWrite.record(saveSettings(*settings, kCategory));
}

QString AnalysisModel::pickedDayKey() const
{
    return m_pickedDate.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate AnalysisModel::beijingToday() const
{
    return now().toTimeZone(AnalysisRefresh::cst()).date();
}

bool AnalysisModel::pollingActive() const
{
    // Only today's Beijing date is polled; a past picked day, or yesterday after midnight, is left
    // as loaded.
    return m_pickedDate == beijingToday();
}

bool AnalysisModel::reportShowsSelection() const
{
    // The brief counts as the shown one only when it was stored for the same day key and the same
    // camera set.
    return m_report && m_reportSelection == currentSelection();
}

// Beijing midnight ends the day the screen followed: the bar has to say that its checks
// stopped, and the automatic brief's note spoke of that day's updates.
void AnalysisModel::noticeNewDay()
{
    const QDate today = beijingToday();
    if (today == m_today)
        return;
    // The note is cleared only when the screen was following the day that just ended.
    if (m_pickedDate == m_today)
        m_autoBriefNote.reset();
    m_today = today;
    emit changed();
}

AnalysisModel::Selection AnalysisModel::currentSelection() const
{
    return {pickedDayKey(), m_selected};
}

// An empty selection sends no filter, meaning all cameras.
std::optional<QList<qint64>> AnalysisModel::cameraFilter(const QSet<qint64>& cameras) const
{
    if (cameras.isEmpty())
        return std::nullopt;
    return QList<qint64>(cameras.begin(), cameras.end());
}

qint64 AnalysisModel::newCount() const
{
    // Counts the events on screen that are missing from the id set the last full brief covered.
    return AnalysisRefresh::newCount(m_report ? m_report->events : QList<AIEvent>{}, m_briefIDs);
}

QString AnalysisModel::cameraFilterText() const
{
    if (m_selected.isEmpty())
        return QStringLiteral("全部设备");
    if (m_selected.size() == 1) {
        // A single selected id shows that camera's name when the list has it; otherwise it falls
        // through to the count text.
        const qint64 id = *m_selected.begin();
        for (const GatewayWire::GatewayCamera& camera : m_cameras) {
            if (camera.id == id)
                return camera.name;
        }
    }
    return QStringLiteral("已选 %1 台").arg(m_selected.size());
}

QString AnalysisModel::trimBlanks(const QString& text)
{
    // Tabs and every Unicode space separator (the ideographic space included), not line breaks.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// ---- login gate and the content's start-up chain ----

void AnalysisModel::sessionChanged()
{
    // While the login is being restored, only the view refreshes; entering or leaving waits for a
    // later change.
    if (m_gateway->isRestoring())
        return emit changed();
    if (m_gateway->isLoggedIn() && !m_inContent)
        enterContent();
    else if (!m_gateway->isLoggedIn() && m_inContent)
        leaveContent();
    emit changed();
}

void AnalysisModel::enterContent()
{
    m_inContent = true;
    // The new generation makes the callbacks of any earlier content session stop at their alive or
    // sameLogin check.
    const quint64 generation = ++m_generation;
    forgetLogin();
    if (const std::unique_ptr<QSettings> settings = openSettings()) {
        // Counts are capped at INT_MAX before narrowing to int.
        m_regenCount = static_cast<int>(std::min<qint64>(readCounter(*settings, kRegenKey, now()).count, INT_MAX));
        m_autoBriefCount =
            static_cast<int>(std::min<qint64>(readCounter(*settings, kAutoBriefCountKey, now()).count, INT_MAX));
    }
    // alive is false once content was left or entered again since this call.
    const auto alive = [this, generation] { return m_inContent && m_generation == generation; };
    const auto afterReport = [this, alive] {
        if (!alive())
            return;
        // The example prompts are filled only when none exist, so a repeated entry keeps them.
        if (m_prompts.isEmpty())
            m_prompts = {QStringLiteral("玄关都有谁出现过"), QStringLiteral("今天书房有人吗"),
                         QStringLiteral("有没有人拿快递")};
        emit changed();
        armPoll();
    };
    // Chain: cameras first if none are loaded, then the brief if none exists, then prompts and the
    // poll timer. Every step gives up when the login changed.
    const auto afterCameras = [this, alive, afterReport] {
        if (!alive())
            return;
        if (!m_report)
            startLoad(false, afterReport);
        else
            afterReport();
    };
    if (m_cameras.isEmpty())
        loadCameras(afterCameras);
    else
        afterCameras();
}

void AnalysisModel::leaveContent()
{
    m_inContent = false;
    // The bump makes every pending answer return at its sameLogin check without calling finish.
    ++m_generation;
    m_pollTimer.stop();
    // Answers still on their way belong to the ended login and are dropped, so nothing waits on them.
    m_reportBusy = false;
    m_pollBusy = false;
    m_searchBusy = false;
    emit changed();
}

void AnalysisModel::forgetLogin()
{
    // What was fetched or failed under another token says nothing about this one.
    m_reportError.reset();
    m_pollError.reset();
    m_searchError.reset();
    m_autoBriefNote.reset();
    m_briefIDs.clear();
    m_probeSeenID.reset();
    m_lastCheckedAt.reset();
    // setReport runs only when a brief exists, which avoids a needless timelineChanged.
    if (m_report)
        setReport(std::nullopt, {});
    if (m_outcome) {
        m_outcome.reset();
        emit searchResultsChanged();
    }
}

bool AnalysisModel::sameLogin(quint64 generation) const
{
    return m_inContent && generation == m_generation;
}

void AnalysisModel::reloadMissing()
{
    if (!m_inContent)
        return;
    // Cameras are loaded again only when the last load failed and left the list empty.
    if (m_cameras.isEmpty() && m_cameraLoadError)
        loadCameras([] {});
    if (m_reportBusy)
        return;
    // The shown day's own brief when the screen lacks it (none, a bare timeline, another
    // day's brief kept through a failure, or a failed load); else only its newest events.
    if (!reportShowsSelection() || m_report->timelineOnly || m_reportError)
        loadReport(false);
    else
        tick(true);
}

void AnalysisModel::loadCameras(std::function<void()> next)
{
    // The error is cleared before fetching, and next runs after success or failure alike; a
    // failure keeps the previous list.
    m_cameraLoadError.reset();
    emit changed();
    m_gateway->fetchCameras(this, [this, next = std::move(next)](GatewayResult<GatewayClient::CameraList> result) {
        if (result.ok()) {
            // An answer without a data field gives an empty list.
            m_cameras = result.value().data.value_or(QList<GatewayWire::GatewayCamera>{});
        } else {
            m_cameraLoadError = errorText(result.error());
            warn(QStringLiteral("读设备清单失败：") + *m_cameraLoadError);
        }
        emit changed();
        next();
    });
}

void AnalysisModel::logout()
{
    m_gateway->logout();
    // The brief and the search results are cleared at once, without waiting for the session
    // change.
    setReport(std::nullopt, {});
    m_outcome.reset();
    emit searchResultsChanged();
    emit changed();
}

// ---- selection ----

void AnalysisModel::setTab(Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit changed();
}

void AnalysisModel::setPickedDate(const QDate& date)
{
    // Invalid or unchanged dates cause no reload.
    if (!date.isValid() || date == m_pickedDate)
        return;
    m_pickedDate = date;
    reloadSelection();
}

void AnalysisModel::setCameraSelected(qint64 id, bool selected)
{
    if (selected == m_selected.contains(id))
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    reloadSelection();
}

void AnalysisModel::selectAllCameras()
{
    QSet<qint64> all;
    // Selecting all means every listed id; if that equals the current set nothing reloads.
    for (const GatewayWire::GatewayCamera& camera : m_cameras)
        all.insert(camera.id);
    if (all == m_selected)
        return;
    m_selected = all;
    reloadSelection();
}

void AnalysisModel::clearCameraSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    reloadSelection();
}

void AnalysisModel::reloadSelection()
{
    // Poll state tied to the old selection is cleared. The previous brief stays on screen until
    // the new answer replaces it.
    m_probeSeenID.reset();
    m_lastCheckedAt.reset();
    m_pollError.reset();
    m_autoBriefNote.reset();
    emit changed();
    loadReport(false);
}

// ---- brief ----

void AnalysisModel::loadReport(bool refresh)
{
    startLoad(refresh, {});
}

void AnalysisModel::startLoad(bool refresh, std::function<void()> next)
{
    // refresh is a manual regeneration, which is subject to the daily cap and counted.
    if (refresh) {
        // Without a settings file the program may write (said in the log), nothing is counted.
        const std::unique_ptr<QSettings> settings = openSettings();
        // Without settings a default Reading is used, and nothing is counted below.
        const DayCounter::Reading reading = settings ? readCounter(*settings, kRegenKey, now()) : DayCounter::Reading{};
        // At the cap the error is shown and next still runs, so a start-up chain goes on to arm
        // the poll.
        if (reading.count >= kRegenerateCap) {
            m_reportError = QStringLiteral("今日「重新生成」已用满 %1 次上限，明天自动归零。").arg(kRegenerateCap) +
                            QStringLiteral("已生成的简报仍可正常查看（点一次即命中缓存，秒回）。");
            emit changed();
            if (next)
                next();
            return;
        }
        // Counted before sending: a failing gateway cannot give regenerations back.
        if (settings)
            countUp(kRegenKey, reading);
        // The count shown goes up even when no settings file could be opened.
        m_regenCount = static_cast<int>(reading.count + 1);
    }
    // Only the newest load's finish clears the busy flag; an older load's finish leaves it set.
    const quint64 serial = ++m_reportSerial;
    const Selection selection = currentSelection();
    m_reportBusy = true;
    m_reportError.reset();
    emit changed();
    // Answers for another day or selection than the one shown are dropped; the busy flag
    // follows the newest load.
    const quint64 generation = m_generation;
    // finish always emits changed and runs next, even for a dropped answer of the same login.
    const auto finish = [this, serial, next] {
        if (serial == m_reportSerial)
            m_reportBusy = false;
        emit changed();
        if (next)
            next();
    };
    m_gateway->fetchReport(cameraFilter(selection.cameras), selection.day, refresh, this,
                           [this, selection, serial, generation, finish](GatewayResult<AIReport> result) {
                               // A failure is logged even when it ended the login (a 401).
                               if (!result.ok())
                                   warn(QStringLiteral("简报失败：") + errorText(result.error()));
                               // A changed login returns without finish, because leaveContent
                               // already cleared the busy flag and the chain's alive check would
                               // stop anyway.
                               if (!sameLogin(generation))
                                   return;
                               // An answer for a selection no longer shown is dropped, but finish
                               // still runs so the busy flag and the chain move on.
                               if (selection != currentSelection())
                                   return finish();
                               if (result.ok()) {
                                   AIReport report = std::move(result.value());
                                   // The brief's event ids become the base that newCount measures
                                   // new events against.
                                   m_briefIDs.clear();
                                   for (const AIEvent& event : report.events)
                                       m_briefIDs.insert(event.id);
                                   m_pollError.reset();
                                   m_autoBriefNote.reset();
                                   setReport(std::move(report), selection);
                                   return finish();
                               }
                               m_reportError = errorText(result.error());
                               emit changed();
                               // After a failed brief the day's plain event list is tried;
                               // reportError stays set.
                               fillTimelineOnly(selection, generation, finish);
                           });
}

void AnalysisModel::fillTimelineOnly(const Selection& selection, quint64 generation, std::function<void()> finish)
{
    // Any real brief already held, even one for another selection, stays; only the error is added.
    if (m_report && !m_report->timelineOnly)
        return finish();  // a real brief is never replaced by a bare timeline
    m_gateway->fetchEvents(cameraFilter(selection.cameras), selection.day, this,
                           [this, selection, generation, finish](GatewayResult<QList<AIEvent>> result) {
                               std::optional<QString> failure;
                               if (!result.ok()) {
                                   failure = QStringLiteral("简报与事件列表都取不到：") + errorText(result.error());
                                   warn(*failure);  // also when it ended the login (a 401)
                               }
                               if (!sameLogin(generation))
                                   return;
                               if (selection != currentSelection())
                                   return finish();
                               if (result.ok()) {
                                   AIReport report;
                                   report.events = result.value();
                                   report.timelineOnly = true;
                                   m_briefIDs.clear();
                                   m_pollError.reset();
                                   LogCenter::shared().info(
                                       kCategory, QStringLiteral("简报不可用，仅时间轴：%1 条（最新 %2）")
                                                      .arg(report.events.size())
                                                      .arg(AnalysisRefresh::newestText(report.events)));
                                   setReport(std::move(report), selection);
                               } else {
                                   // The timeline failure goes to the poll error, next to the
                                   // brief's own error.
                                   m_pollError = std::move(failure);
                               }
                               finish();
                           });
}

void AnalysisModel::setReport(std::optional<AIReport> report, const Selection& selection)
{
    m_report = std::move(report);
    m_reportSelection = selection;
    // The version changes on every replacement, including a replacement with nothing.
    ++m_reportVersion;
    emit timelineChanged();
    emit changed();
}

// ---- timeline auto-update ----

void AnalysisModel::armPoll()
{
    if (!m_inContent)
        return;
    // With kPollSeconds of 30 and a timeScale of 0.1 the timer waits 3000 ms.
    m_pollTimer.start(std::chrono::milliseconds(static_cast<qint64>(kPollSeconds * 1000 * m_timeScale)));
}

void AnalysisModel::tick(bool force)
{
    // Nothing on screen to bring up to date: the brief and its list are fetched again.
    if (force && m_inContent && !m_report && !m_reportBusy)
        return loadReport(false);
    // Skipped when logged out, when unforced on a day other than today, or while another poll or
    // load runs. An unforced skip re-arms to keep the loop going; a forced one does not.
    if (!m_gateway->isLoggedIn() || !(force || pollingActive()) || m_pollBusy || m_reportBusy) {
        if (!force)
            armPoll();
        return;
    }
    m_pollBusy = true;
    const quint64 serial = ++m_pollSerial;
    const quint64 generation = m_generation;
    const Selection selection = currentSelection();
    emit changed();
    // The timer is re-armed only for the same login and when no arming is already pending, so the
    // loop never runs twice at once.
    const auto finish = [this, serial, generation, force] {
        if (serial == m_pollSerial)
            m_pollBusy = false;
        emit changed();
        // The loop's next check comes 30 s after this one ended.
        if (m_inContent && m_generation == generation && !m_pollTimer.isActive())
            armPoll();
        Q_UNUSED(force);
    };
    // The error is logged in every case but shown only while the selection it was asked for is
    // still shown.
    const auto fail = [this, selection, generation, finish](const GatewayError& error) {
        // Logged even when the failure ended the login (a 401).
        const QString text = errorText(error);
        warn(QStringLiteral("时间轴自动更新失败：") + text);
        if (!sameLogin(generation))
            return;
        if (selection == currentSelection())
            m_pollError = text;
        finish();
    };
    // A cheap probe of the newest event id comes first; the full list is fetched only when that id
    // changed or the check is forced.
    m_gateway->probeNewestEventID(
        selection.day, this,
        [this, force, selection, generation, finish, fail](GatewayResult<std::optional<qint64>> probe) {
            if (!probe.ok())
                return fail(probe.error());
            if (!sameLogin(generation))
                return;
            if (selection != currentSelection())
                return finish();
            m_pollError.reset();
            // The check time counts even when no list is fetched.
            m_lastCheckedAt = now();
            const std::optional<qint64> newest = probe.value();
            // With 120 already seen and 120 probed, an unforced check stops here; a probe of 121
            // fetches the list.
            if (!force && newest == m_probeSeenID)
                return finish();
            m_gateway->fetchEvents(cameraFilter(selection.cameras), selection.day, this,
                                   [this, newest, selection, generation, finish, fail](GatewayResult<QList<AIEvent>> list) {
                                       if (!list.ok())
                                           return fail(list.error());
                                       if (!sameLogin(generation))
                                           return;
                                       if (selection != currentSelection())
                                           return finish();
                                       // Only a list that arrived makes the probed id "seen": after a
                                       // failed fetch the next check fetches again.
                                       m_probeSeenID = newest;
                                       applyTimeline(list.value());
                                       finish();
                                   });
        });
}

void AnalysisModel::applyTimeline(const QList<AIEvent>& events)
{
    // Another day's brief kept on screen through a failure never takes this day's events.
    if (!reportShowsSelection())
        return;
    // An unchanged set of ids emits nothing and triggers no automatic brief.
    if (AnalysisRefresh::sameIDs(m_report->events, events))
        return;
    const qsizetype before = m_report->events.size();
    // Only the events are replaced; the brief text and its id set stay, so newCount grows with
    // each new event.
    m_report->events = events;
    LogCenter::shared().info(kCategory, QStringLiteral("时间轴已更新：%1 → %2 条（最新 %3）")
                                            .arg(before)
                                            .arg(events.size())
                                            .arg(AnalysisRefresh::newestText(events)));
    emit timelineChanged();
    maybeAutoBrief();
    emit changed();
}

void AnalysisModel::maybeAutoBrief()
{
    if (!m_autoBrief)
        return;
    const qint64 fresh = newCount();
    if (fresh < 1)
        return;
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings)
        return;  // the settings file could not be set aside: said in the log
    // At the daily cap only the note changes; no brief is started.
    if (readCounter(*settings, kAutoBriefCountKey, now()).count >= kAutoBriefCap) {
        m_autoBriefNote = QStringLiteral("今日自动更新已达 %1 次上限，明天归零；需要的话手动点「更新简报」").arg(kAutoBriefCap);
        return;
    }
    const QDateTime at = now();
    if (m_lastAutoBriefAt) {
        const double elapsed = static_cast<double>(m_lastAutoBriefAt->msecsTo(at)) / 1000.0;
        // With a spacing of 300 s and 100.4 s elapsed, the wait shown is ceil(199.6) = 200 s.
        if (elapsed < kAutoBriefSpacingSeconds) {
            const qint64 wait = static_cast<qint64>(std::ceil(kAutoBriefSpacingSeconds - elapsed));
            m_autoBriefNote = QStringLiteral("新增 %1 条，但距上次自动更新不足 %2 分钟，%3 秒后再试")
                                  .arg(fresh)
                                  .arg(kAutoBriefSpacingSeconds / 60)
                                  .arg(wait);
            return;
        }
    }
    // Time and count are recorded before the load starts, so a failing load still uses the spacing
    // and one of the day's runs.
    m_lastAutoBriefAt = at;
    const DayCounter::Reading reading = readCounter(*settings, kAutoBriefCountKey, at);
    countUp(kAutoBriefCountKey, reading);
    m_autoBriefCount = static_cast<int>(reading.count + 1);
    m_autoBriefNote =
        QStringLiteral("检测到 %1 条新事件，已自动重算简报（今日第 %2 次）").arg(fresh).arg(m_autoBriefCount);
    // Queued so the load starts after the current poll has returned through its finish, and only
    // under the same login.
    QMetaObject::invokeMethod(this, [this, generation = m_generation] {
        if (sameLogin(generation))
            loadReport(false);
    }, Qt::QueuedConnection);
}

void AnalysisModel::setAutoBriefEnabled(bool enabled)
{
    if (enabled == m_autoBrief)
        return;
    m_autoBrief = enabled;
    // Saved at once; after a failed save the guard retries with whatever the switch holds at that
    // moment.
    writeAutoBrief();
    m_autoBriefNote = enabled ? QStringLiteral("已开启：有新事件时自动重算简报（最短间隔 %1 分钟，每日最多 %2 次）")
                                    .arg(kAutoBriefSpacingSeconds / 60)
                                    .arg(kAutoBriefCap)
                              : QStringLiteral("已关闭自动更新简报");
    emit changed();
}

// ---- search ----

void AnalysisModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

void AnalysisModel::useExamplePrompt(const QString& prompt)
{
    setQuery(prompt);
    runSearch();
}

void AnalysisModel::runSearch()
{
    // A query of blanks alone starts nothing; the trimmed text is what gets sent.
    const QString text = trimBlanks(m_query);
    if (text.isEmpty())
        return;
    const quint64 serial = ++m_searchSerial;
    m_searchBusy = true;
    m_searchError.reset();
    emit changed();
    const quint64 generation = m_generation;
    m_gateway->search(text, this, [this, serial, generation](GatewayResult<SearchOutcome> result) {
        // Logged even when the failure ended the login (a 401).
        if (!result.ok())
            warn(QStringLiteral("检索失败：") + errorText(result.error()));
        // Only the newest question's answer of this login may stand under the field.
        if (serial != m_searchSerial || !sameLogin(generation))
            return;
        // Only the newest search of this login clears the busy flag and sets the outcome or error.
        m_searchBusy = false;
        if (result.ok()) {
            m_outcome = std::move(result.value());
            emit searchResultsChanged();
        } else {
            m_searchError = errorText(result.error());
        }
        emit changed();
    });
}

void AnalysisModel::openEvent(const QList<AIEvent>& events, int index)
{
    const int last = static_cast<int>(events.size()) - 1;
    // The index is clamped into the list's range, so 7 on a 3-event list opens 2; an empty list
    // sends 0.
    emit eventOpened(events, events.isEmpty() ? 0 : std::clamp(index, 0, last));
}
