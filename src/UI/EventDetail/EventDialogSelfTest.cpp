/*
 * Checks the transcript store and the LLM field parser end to end. run writes a fixture day file
 * into a new temporary folder named with a UUID and starts loading it through a TranscriptStore.
 * When loadingChanged reports that loading is done, runChecks logs a pass or fail line per check
 * and a count summary. The folder is then removed, the store scheduled for deletion and done
 * called. Every early failure also calls done, so the caller always learns the run ended.
 */
#include "UI/EventDetail/EventDialogSelfTest.h"

#include "Core/AtomicFile.h"
#include "Playback/TranscriptStore.h"
#include "UI/EventDetail/LLMFieldParser.h"

#include <QDir>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace EventDialogSelfTest {

namespace {

using Log = std::function<void(const QString&)>;

QString rfc3339(const QDateTime& moment)
{
    // Formatting in the store's zone with ISODate writes the zone offset into each start, matching
    // how the store reads the day.
    return moment.toTimeZone(TranscriptStore::zone()).toString(Qt::ISODate);
}

QByteArray fixture(const QDateTime& base)
{
    // Every start is an offset in seconds from base.
    const auto start = [&](int seconds) { return rfc3339(base.addSecs(seconds)).toUtf8(); };
    // There are four valid records: 客厅 at 0 s, +40 s and +1200 s, and 玄关 at +10 s. The two that
    // follow are an empty line and a non-JSON line. The 玄关 line comes after the +1200 s one in the
    // file, so the ascending-order check proves the store sorts the lines.
    return QByteArray(R"({"schema":"vtl.asr.v1","camera":"客厅","stream":"cam_8_main","start":")") + start(0) +
           R"(","duration_s":2.4,"speech_s":2.1,"rms_peak":880,"rms_avg":210.5,"text":"事发前的一句话","engine":"whisper.cpp/ggml-small","lang":"zh","audio":null})"
           "\n" R"({"schema":"vtl.asr.v1","camera":"客厅","stream":"cam_8_main","start":")" + start(40) +
           R"(","duration_s":3.0,"speech_s":2.8,"rms_peak":900,"rms_avg":250.0,"text":"事发后的一句话","engine":"whisper.cpp/ggml-small","lang":"zh","audio":null})"
           "\n" R"({"camera":"客厅","start":")" + start(1200) + R"(","duration_s":1.0,"text":"很久以后的一句话"})"
           "\n" R"({"camera":"玄关","start":")" + start(10) + R"(","duration_s":1.5,"text":"玄关的一句话"})"
           "\n\n这不是 json\n";
}

// The object field is an empty string and gender is 无法判断; the field checks expect both to be
// dropped.
const char* const kSummary =
    R"({"summary":"一名穿深色外套的人从玄关走过。","people":[{"gender":"无法判断","clothing":"深色外套","action":"行走"}],"object":"","risk":"medium","notable":true})";

class Checks {
public:
    explicit Checks(Log log)
        : m_log(std::move(log))
    {
    }
    void section(const QString& title) { m_log(QStringLiteral("  —— ") + title + QStringLiteral(" ——")); }
    // Each check counts as passed or failed. The detail is appended only to failures.
    void check(const QString& label, bool passed, const QString& detail = {})
    {
        (passed ? m_passed : m_failed)++;
        QString line = (passed ? QStringLiteral("  ✅ ") : QStringLiteral("  ❌ ")) + label;
        if (!passed && !detail.isEmpty())
            line += QStringLiteral(" —— ") + detail;
        m_log(line);
    }
    void summary()
    {
        m_log(QStringLiteral("  [自测/事件详情] 通过 %1 / 失败 %2").arg(m_passed).arg(m_failed));
    }

private:
    Log m_log;
    int m_passed = 0;
    int m_failed = 0;
};

void runChecks(const TranscriptStore& store, const QString& folder, const QDateTime& base, const Log& log)
{
    // Relative to moment (+5 s), the 客厅 lines lie 5 s before, 35 s after and 1195 s after; the
    // window check expects the first two only. quiet (+600 s) is 560 s or more from every 客厅 line,
    // and the check expects nothing near it.
    const QDateTime moment = base.addSecs(5);
    const QDateTime quiet = base.addSecs(600);
    Checks c(log);
    c.section(QStringLiteral("转写读取"));
    const QList<TranscriptLine>& lines = store.lines();
    c.check(QStringLiteral("文件存在被识别"), store.dayFileExists());
    c.check(QStringLiteral("坏行/空行被跳过，解析出 4 条"), lines.size() == 4, QStringLiteral("实际 %1").arg(lines.size()));
    QStringList raws;
    bool parsed = true;
    QList<QDateTime> starts;
    for (const TranscriptLine& line : lines) {
        parsed = parsed && line.hasStart();
        raws << line.startRaw;
        starts << line.start;
    }
    c.check(QStringLiteral("时间被正确解析（非 distantPast）"), parsed, raws.join(QStringLiteral(" | ")));
    QList<QDateTime> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    c.check(QStringLiteral("按时间升序"), starts == sorted);
    c.check(QStringLiteral("device 名单 = 客厅+玄关"),
            store.camerasWithSpeech() == QSet<QString>{QStringLiteral("客厅"), QStringLiteral("玄关")},
            store.speechCameraListText());

    c.section(QStringLiteral("时间窗与设备匹配"));
    const QList<TranscriptLine> near = store.near(QStringLiteral("客厅"), moment, 120, 300);
    c.check(QStringLiteral("时间窗内命中 2 条（前 1 + 后 1）"), near.size() == 2, QStringLiteral("实际 %1").arg(near.size()));
    c.check(QStringLiteral("窗口内不含 20 分钟后的那条"), std::none_of(near.begin(), near.end(), [](const TranscriptLine& l) {
                return l.text == QStringLiteral("很久以后的一句话");
            }));
    c.check(QStringLiteral("不串台到玄关"), std::none_of(near.begin(), near.end(), [](const TranscriptLine& l) {
                return l.camera == QStringLiteral("玄关");
            }));
    c.check(QStringLiteral("玄关的语音能被玄关查到"), store.near(QStringLiteral("玄关"), moment, 120, 300).size() == 1);
    // 客厅摄像头 is expected to match the 客厅 lines, so a device name carrying a suffix still finds its
    // speech.
    c.check(QStringLiteral("设备名带后缀也能匹配（客厅摄像头）"),
            store.near(QStringLiteral("客厅摄像头"), moment, 120, 300).size() == 2);

    c.section(QStringLiteral("三种「空」必须分得开"));
    // A store made on the same folder but never loaded must report no day file. That keeps "no
    // file" apart from "no speech for this camera" and from "a quiet moment".
    const TranscriptStore unloaded(folder);
    c.check(QStringLiteral("① 这天没文件 → dayFileExists=false"), !unloaded.dayFileExists());
    c.check(QStringLiteral("② 有文件但该设备整天没说话 → hasAnySpeech=false"), !store.hasAnySpeech(QStringLiteral("书房")));
    c.check(QStringLiteral("③ 该设备有语音、但这一刻很安静 → 窗口内为空而 hasAnySpeech=true"),
            store.near(QStringLiteral("客厅"), quiet, 120, 300).isEmpty() && store.hasAnySpeech(QStringLiteral("客厅")));

    c.section(QStringLiteral("二级理解字段渲染"));
    QHash<QString, QString> rows;
    for (const LLMField& field : LLMFieldParser::parse(QString::fromUtf8(kSummary)))
        rows.insert(field.label, field.value);
    const QString people = rows.value(QStringLiteral("人员"));
    c.check(QStringLiteral("summary → 描述"), rows.value(QStringLiteral("描述")) == QStringLiteral("一名穿深色外套的人从玄关走过。"));
    c.check(QStringLiteral("people → 人员且含服装/动作"),
            people.contains(QStringLiteral("深色外套")) && people.contains(QStringLiteral("行走")));
    c.check(QStringLiteral("people 里的「无法判断」被剔除"), !people.contains(QStringLiteral("无法判断")));
    c.check(QStringLiteral("risk medium → 中"), rows.value(QStringLiteral("风险")) == QStringLiteral("中"));
    c.check(QStringLiteral("notable true → 是"), rows.value(QStringLiteral("值得关注")) == QStringLiteral("是"));
    c.check(QStringLiteral("空字符串字段 object 不显示"), !rows.contains(QStringLiteral("物品")));
    c.check(QStringLiteral("坏 JSON 返回空数组"), LLMFieldParser::parse(QStringLiteral("不是 json")).isEmpty());
    c.summary();
}

}  // namespace

void run(std::function<void(const QString& line)> log, std::function<void()> done)
{
    // done is optional, and every exit path goes through finish.
    const auto finish = [done] {
        if (done)
            done();
    };
    const QString folder = QDir::tempPath() + QStringLiteral("/vtl-asr-selftest-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder)) {
        log(QStringLiteral("  ❌ 创建临时目录失败：无法创建 ") + folder);
        return finish();
    }
    const QTimeZone zone = TranscriptStore::zone();
    const QDateTime day = QDateTime::currentDateTime().toTimeZone(zone).date().startOfDay(zone);
    // base is a fixed number of seconds past the start of the day. Even the latest fixture line
    // (30660 + 1200 = 31860 s) stays before midnight, so every line belongs to the file of day.
    const QDateTime base = day.addSecs(30660);
    QString error;
    if (!writeFileAtomically(folder + u'/' + TranscriptStore::dayKey(day) + QStringLiteral(".jsonl"), fixture(base),
                             &error)) {
        log(QStringLiteral("  ❌ 写临时转写文件失败：") + error);
        // A failed write removes the folder that was just created before reporting done.
        QDir(folder).removeRecursively();
        return finish();
    }
    auto* store = new TranscriptStore(folder);
    // The store has no parent. The handler skips the loading=true report, and after the checks it
    // deletes the store with deleteLater, because it is running inside the store's own signal.
    QObject::connect(store, &TranscriptStore::loadingChanged, store, [store, folder, base, log, finish](bool loading) {
        if (loading)
            return;
        runChecks(*store, folder, base, log);
        QDir(folder).removeRecursively();
        store->deleteLater();
        finish();
    });
    store->load(day);
}

}  // namespace EventDialogSelfTest
