/*
 * Runs a fixed list of checks over the Beijing day functions, the event-list helpers and
 * DayCounter. Each check writes one ✅ or ❌ line to sink, and a pass/fail tally ends the run.
 * Fixture times are read with EventTime::parse and events are built through AIEvent::decode, so
 * both paths are exercised too. The counter checks write to the given QSettings under one key,
 * which is removed before and after them.
 */
#include "Analysis/AnalysisRefreshSelfTest.h"

#include "Analysis/AnalysisRefresh.h"
#include "Analysis/DayCounter.h"
#include "Analysis/EventTime.h"
#include "Analysis/JsonFields.h"

#include <QJsonDocument>

namespace AnalysisRefreshSelfTest {

namespace {

const QString kCounterKey = QStringLiteral("selftest.dayCounter");

// Whole seconds since 1970 of a fixture time text, 0 when it does not read.
qint64 isoZ(const QString& text)
{
    const std::optional<QDateTime> time = EventTime::parse(text);
    // A fixture text that does not read yields 0, the epoch, so a bad fixture shows up as failed
    // checks later rather than a crash.
    return time ? time->toSecsSinceEpoch() : 0;
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

AIEvent ev(qint64 id, qint64 camera)
{
    // Every fixture event has the same timestamp and differs only in id and camera, so newestText
    // gives the same result for any of them.
    const QString json = QStringLiteral(
                             R"({"id":%1,"cameraId":%2,"cameraName":"客厅","timestamp":"2026-10-12T07:16:21Z",)"
                             R"("type":"person","severity":"info","label":"person","confidence":1,)"
                             R"("description":"","snapshotUrl":"","clipUrl":"","llmSummary":""})")
                             .arg(id)
                             .arg(camera);
    const Decoded<AIEvent> event = AIEvent::decode(QJsonDocument::fromJson(json.toUtf8()).object());
    // A failed decode gives a default event with id 0, which the id checks then reject.
    return event.ok() ? event.value() : AIEvent{};
}

QList<AIEvent> events(std::initializer_list<qint64> ids, qint64 camera)
{
    QList<AIEvent> list;
    for (qint64 id : ids)
        list.append(ev(id, camera));
    return list;
}

class Checker {
public:
    explicit Checker(const std::function<void(const QString&)>& sink) : m_sink(sink) {}

    void check(bool passed, const QString& text, const QString& value = {})
    {
        if (passed) {
            ++m_passed;
            m_sink(QStringLiteral("✅ ") + text);
        } else {
            ++m_failed;
            m_sink(QStringLiteral("❌ ") + text + QLatin1Char(' ') + value);
        }
    }
    // A failure line given whole (no trailing space).
    void fail(const QString& line)
    {
        ++m_failed;
        m_sink(line);
    }
    void summary() { m_sink(QStringLiteral("自检结束：通过 %1 / 失败 %2").arg(m_passed).arg(m_failed)); }

private:
    // Holds a reference to the sink, so the Checker must not outlive the function object that run
    // was given.
    const std::function<void(const QString&)>& m_sink;
    int m_passed = 0;
    int m_failed = 0;
};

}  // namespace

void run(const std::function<void(const QString& line)>& sink, QSettings& settings)
{
    using namespace AnalysisRefresh;
    Checker c(sink);

    // In Beijing time, t0 is 15:00; t1 is 01:00 of that same Beijing day but on the previous UTC
    // day; t2 is 01:00 of the next day; ta and tb are 23:59 and 00:01 on either side of that
    // midnight.
    const QDateTime t0 = at(isoZ(QStringLiteral("2026-10-12T07:00:00Z")));
    const QDateTime t1 = at(isoZ(QStringLiteral("2026-10-11T17:00:00Z")));
    const QDateTime t2 = at(isoZ(QStringLiteral("2026-10-12T17:00:00Z")));
    const QDateTime ta = at(isoZ(QStringLiteral("2026-10-12T15:59:00Z")));
    const QDateTime tb = at(isoZ(QStringLiteral("2026-10-12T16:01:00Z")));
    const QList<AIEvent> e = events({361, 360, 359, 358}, 8);
    // f mixes cameras 8 and 9, so filtering on 8 must drop the middle event and keep ids 1 and 3
    // in order.
    const QList<AIEvent> f{ev(1, 8), ev(2, 9), ev(3, 8)};
    const DayBounds b = dayBounds(t0);

    const QString start = rfc3339(b.start);
    c.check(start == QStringLiteral("2026-10-11T16:00:00Z"), QStringLiteral("日界起 = 北京 10-12 00:00（= 10-11T16:00Z）"),
            start);
    const QString end = rfc3339(b.end);
    c.check(end == QStringLiteral("2026-10-12T16:00:00Z"),
            QStringLiteral("日界止 = 北京 10-13 00:00（= 10-12T16:00:00Z）"), end);
    const QString key0 = dayKey(t0);
    c.check(key0 == QStringLiteral("2026-10-12"), QStringLiteral("dayKey 按北京切日"), key0);
    const QString key1 = dayKey(t1);
    c.check(key1 == QStringLiteral("2026-10-12"), QStringLiteral("北京 01:00 属于新的一天（不是 UTC 的 10-11）"), key1);
    c.check(!sameDay(ta, tb), QStringLiteral("北京 23:59 与次日 00:01 不是同一天"));
    c.check(start.endsWith(QLatin1Char('Z')) && !start.contains(QLatin1Char('.')),
            QStringLiteral("rfc3339 以 Z 结尾、无小数秒"), start);
    const std::optional<QDateTime> back = EventTime::parse(start);
    c.check(back && back->toSecsSinceEpoch() == b.start.toSecsSinceEpoch(), QStringLiteral("rfc3339 可反解回同一时刻"),
            start);
    if (const std::optional<DayBounds> fromKey = dayBounds(QStringLiteral("2026-10-12")))
        c.check(rfc3339(fromKey->start) == start, QStringLiteral("dayBounds(dayKey:) 与 dayBounds(Date) 一致"));
    else
        c.fail(QStringLiteral("❌ dayBounds(dayKey:) 能解析合法日期 返回 nil"));
    c.check(!dayBounds(QStringLiteral("不是日期")), QStringLiteral("dayBounds(dayKey:) 对垃圾输入返回 nil"));

    // e holds ids 361 down to 358; a brief covering 361 and 360 leaves 359 and 358, hence 2.
    c.check(newCount(e, {361, 360}) == 2, QStringLiteral("简报含 361/360 ⇒ 新增 2 条"));
    c.check(newCount(e, {361, 360, 359, 358}) == 0, QStringLiteral("简报已含全部 ⇒ 新增 0 条"));
    c.check(newCount(e, {}) == 0, QStringLiteral("简报为空（未生成）⇒ 不把整页算成新增"));
    c.check(newCount({}, {1, 2, 3}) == 0, QStringLiteral("事件比简报还少（被清理）⇒ 不出现负数"));
    c.check(sameIDs(e, events({361, 360, 359, 358}, 8)), QStringLiteral("同 id 列表判为一致"));
    c.check(!sameIDs(e, events({362, 361, 360, 359}, 8)), QStringLiteral("多一条判为不一致"));
    c.check(maxID(e) == 361, QStringLiteral("maxID 取最大"));
    c.check(!maxID({}), QStringLiteral("空列表 maxID 为 nil"));
    c.check(newestText({}) == QStringLiteral("——"), QStringLiteral("空列表最新时间为「——」"));
    const QString newest = newestText(e);
    // Eight characters is the length of "HH:mm:ss"; the local zone varies between machines, so
    // only the shape is checked.
    c.check(newest.size() == 8, QStringLiteral("最新时间文本是时刻格式"), newest);
    c.check(filter(f, {}).size() == 3, QStringLiteral("空设备集合 = 全部"));
    const QList<AIEvent> kept = filter(f, {8});
    c.check(kept.size() == 2 && kept[0].id == 1 && kept[1].id == 3, QStringLiteral("按设备过滤只留选中设备"));

    settings.remove(kCounterKey);
    // The count is written for t0's Beijing day; t2 falls on the next day, so the read there is
    // expected to give 0.
    DayCounter::write(settings, kCounterKey, QStringLiteral("2026-10-12"), 4);
    c.check(DayCounter::read(settings, kCounterKey, t0).count == 4, QStringLiteral("同日读到 4"));
    c.check(DayCounter::read(settings, kCounterKey, t2).count == 0,
            QStringLiteral("跨天自动归零（靠日期不匹配，无需定时任务）"));
    // Read, add one, write back under the reading's day: the bump the check labels describe,
    // starting from 0 on a new day.
    const DayCounter::Reading next = DayCounter::read(settings, kCounterKey, t2);
    DayCounter::write(settings, kCounterKey, next.day, next.count + 1);
    c.check(next.count + 1 == 1, QStringLiteral("bump 从 0 开始记到 1"));
    c.check(DayCounter::read(settings, kCounterKey, t2).count == 1, QStringLiteral("bump 后同日读取为 1"));
    settings.remove(kCounterKey);
    c.check(!settings.contains(kCounterKey), QStringLiteral("计数键清理干净"));

    c.summary();
}

}  // namespace AnalysisRefreshSelfTest
