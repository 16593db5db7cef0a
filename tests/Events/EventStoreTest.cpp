#include "EventTestKit.h"

#include "Core/AppPaths.h"
#include "Core/GuardedFileRead.h"
#include "Core/TextTrim.h"
#include "support/PlantedFile.h"
#include "support/SmallDisk.h"
#include "Events/EventHistoryJson.h"
#include "Events/EventStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using eventtest::LogProbe;

const QUuid kFront("11111111-2222-3333-4444-555555555555");
const QUuid kBack("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const QString kMotion = "tns1:RuleEngine/CellMotionDetector/Motion";
const QString kPeople = "tns1:RuleEngine/PeopleDetector/People";
const QString kSmart = "tns1:RuleEngine/SmartDetector/Vehicle";
const QDateTime kTime(QDate(2024, 3, 3), QTime(7, 5, 9), Qt::UTC);

// A store on its own file and settings, with a clock the test turns.
struct Bench {
    QTemporaryDir dir;
    double now = 1000;
    int sounds = 0;
    std::unique_ptr<EventStore> store;

    explicit Bench(int saveDelayMs = EventStore::kSaveDelayMs) { open(saveDelayMs); }

    void open(int saveDelayMs = EventStore::kSaveDelayMs)
    {
        store.reset();
        EventStore::Options options;
        options.filePath = dir.filePath("events.json");
        options.settingsFile = dir.filePath("settings.ini");
        options.clock = [this] { return now; };
        options.playSound = [this] { ++sounds; };
        options.saveDelayMs = saveDelayMs;
        store = std::make_unique<EventStore>(options);
    }

    std::optional<CameraEvent> offer(const QString& topic, bool active, bool initialized = false,
                                     const QUuid& device = kFront, QMap<QString, QString> details = {})
    {
        return store->ingest(device, device == kFront ? "前门" : "后院", topic, active, initialized, kTime, details);
    }

    QString file() const { return dir.filePath("events.json"); }
    QSettings settings() const { return QSettings(dir.filePath("settings.ini"), QSettings::IniFormat); }
};

TEST(EventStore, SettingsDefaultsAreWrittenOnFirstUseAndFollowEveryAssignment)
{
    Bench bench;
    EXPECT_FALSE(bench.store->muted());
    EXPECT_TRUE(bench.store->soundEnabled());
    EXPECT_EQ(bench.settings().value("EventAlertMuted"), QVariant(false));
    EXPECT_EQ(bench.settings().value("EventAlertSound"), QVariant(true));
    bench.store->setMuted(true);
    bench.store->setSoundEnabled(false);
    EXPECT_EQ(bench.settings().value("EventAlertMuted").toBool(), true);
    EXPECT_EQ(bench.settings().value("EventAlertSound").toBool(), false);
    bench.open();
    EXPECT_TRUE(bench.store->muted());
    EXPECT_FALSE(bench.store->soundEnabled());
}

TEST(EventStore, AMinutePulseIsRepeatedWhetherItArrivesJustEarlyOrLate)
{
    const struct {
        double gap;
        bool recorded;
    } cases[] = {{59.0, false}, {59.98, true}, {60.0, true}, {60.5, true}};
    for (const auto& c : cases) {
        Bench bench;
        ASSERT_TRUE(bench.offer(kMotion, true));
        bench.now += c.gap;
        EXPECT_EQ(bench.offer(kMotion, true).has_value(), c.recorded) << c.gap;
    }
    // Five pulses a minute apart as a pull loop delivers them, a few milliseconds either side.
    Bench bench;
    int recorded = bench.offer(kMotion, true) ? 1 : 0;
    for (const double gap : {59.997, 60.004, 59.993, 60.002}) {
        bench.now += gap;
        recorded += bench.offer(kMotion, true) ? 1 : 0;
    }
    EXPECT_EQ(recorded, 5);
}

TEST(EventStore, SeedingChangesAndTheRepeatOfAnActiveCondition)
{
    Bench bench;
    LogProbe log;
    // Initial state true, then a change report true: recorded (nothing recorded before).
    EXPECT_FALSE(bench.offer(kMotion, true, true));
    EXPECT_TRUE(bench.offer(kMotion, true));
    // Still active every 10 s: again only once 60 s have passed since the last record.
    for (int i = 0; i < 5; ++i) {
        bench.now += 10;
        EXPECT_FALSE(bench.offer(kMotion, true)) << i;
    }
    bench.now += 10;
    EXPECT_TRUE(bench.offer(kMotion, true));
    // Ended: recorded once however far apart the reports are.
    EXPECT_TRUE(bench.offer(kMotion, false));
    bench.now += 300;
    EXPECT_FALSE(bench.offer(kMotion, false));
    // Seeded false then a false change: nothing.
    EXPECT_FALSE(bench.offer(kPeople, false, true));
    EXPECT_FALSE(bench.offer(kPeople, false));
    // true, false, true within a second on a new key: three events.
    const QString tamper = "tns1:RuleEngine/TamperDetector/Tamper";
    EXPECT_TRUE(bench.offer(tamper, true));
    EXPECT_TRUE(bench.offer(tamper, false));
    EXPECT_TRUE(bench.offer(tamper, true));
    ASSERT_EQ(bench.store->events().size(), 6);
    const CameraEvent& newest = bench.store->events().front();
    EXPECT_EQ(newest.topic, tamper);
    EXPECT_EQ(newest.kind, CameraEventKind::Tamper);
    EXPECT_EQ(newest.deviceName, "前门");
    EXPECT_EQ(newest.timestamp, kTime);
    EXPECT_FALSE(newest.acknowledged);
    EXPECT_EQ(log.messages().first(), "前门 初始状态播种 " + kMotion + "=true（不计入事件）");
    EXPECT_TRUE(log.contains("前门  画面移动 触发  [" + kMotion + "]"));
    EXPECT_TRUE(log.contains("前门  画面移动 结束  [" + kMotion + "]"));
}

TEST(EventStore, LogWritesDetailsSortedAfterTwoSpaces)
{
    Bench bench;
    LogProbe log;
    bench.offer(kSmart, true, false, kFront, {{"b", "2"}, {"a", "1"}});
    EXPECT_TRUE(log.contains("前门  智能事件 触发  a=1 b=2  [" + kSmart + "]"));
}

TEST(EventStore, KeepsTheNewestThousand)
{
    Bench bench;
    for (int i = 0; i < EventStore::kHistoryLimit + 1; ++i)
        ASSERT_TRUE(bench.offer(QString("topic/%1").arg(i), false));
    ASSERT_EQ(bench.store->events().size(), EventStore::kHistoryLimit);
    EXPECT_EQ(bench.store->events().front().topic, "topic/1000");
    EXPECT_EQ(bench.store->events().back().topic, "topic/1");
}

TEST(EventStore, AlertsByKindWithCooldownPerCameraAndMute)
{
    Bench bench;
    LogProbe log;
    QList<QString> shown;
    QObject::connect(bench.store.get(), &EventStore::alertEventChanged, [&] {
        if (bench.store->alertEvent())
            shown << bench.store->alertEvent()->topic;
    });
    bench.offer(kSmart, true);                   // smart never alerts
    bench.offer(kMotion, false);                 // ended never alerts
    bench.offer(kMotion, true);                  // alert, cool-down starts
    bench.now += 5;
    bench.offer(kPeople, true);                  // same camera, 5 s later: cool-down line
    bench.offer(kPeople, true, false, kBack);    // other camera: its own alert
    EXPECT_EQ(shown, (QList<QString>{kMotion, kPeople}));
    EXPECT_EQ(bench.store->alertEvent()->deviceID, kBack);
    EXPECT_EQ(bench.sounds, 2);
    EXPECT_TRUE(log.contains("前门 告警冷却中，本次不弹横幅"));

    bench.now += 14.9;  // 19.9 s after the first alert
    bench.offer("x/Intrusion", true);
    EXPECT_EQ(shown.size(), 2);
    bench.now += 0.1;
    bench.offer("y/Intrusion", true);
    EXPECT_EQ(shown.size(), 3);

    // Muted: recorded, no alert, and no cool-down started.
    bench.store->setMuted(true);
    bench.offer("z/Tamper", true, false, kBack);
    EXPECT_EQ(shown.size(), 3);
    bench.store->setMuted(false);
    bench.now += 20;
    bench.store->setSoundEnabled(false);
    bench.offer("w/Tamper", true, false, kBack);
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(bench.sounds, 3);
}

TEST(EventStore, ClearKeepsTheCooldownAndPurgeEndsIt)
{
    Bench bench;
    LogProbe log;
    bench.offer(kMotion, true);
    bench.store->setAlertEvent(std::nullopt);
    bench.store->clear();
    EXPECT_TRUE(bench.store->events().isEmpty());
    EXPECT_TRUE(log.contains("已清空 1 条事件记录"));
    // The topic state is gone (a new true is a change) but the cool-down holds.
    EXPECT_TRUE(bench.offer(kMotion, true));
    EXPECT_FALSE(bench.store->alertEvent());
    bench.store->purge(kFront);
    EXPECT_TRUE(bench.store->events().isEmpty());
    EXPECT_TRUE(bench.offer(kMotion, true));
    EXPECT_TRUE(bench.store->alertEvent());
}

TEST(EventStore, ReadMarks)
{
    Bench bench;
    LogProbe log;
    bench.store->markAllRead();
    for (int i = 0; i < 3; ++i)
        bench.offer(QString("t/%1").arg(i), false);
    bench.store->markRead(bench.store->events()[1]);
    EXPECT_TRUE(bench.store->events()[1].acknowledged);
    bench.store->markAllRead();
    EXPECT_EQ(log.messages().filter("已标记"), QStringList{"已标记 2 条为已读"});
    for (const CameraEvent& event : bench.store->events())
        EXPECT_TRUE(event.acknowledged);
}

TEST(EventStore, BurstIsWrittenOnceOneSecondAfterItsFirstChangeAndReloads)
{
    Bench bench;
    QElapsedTimer clock;
    clock.start();
    bench.offer(kMotion, true);
    bench.offer(kPeople, true);
    bench.store->markAllRead();
    EXPECT_FALSE(QFile::exists(bench.file()));
    ASSERT_TRUE(vtltest::waitUntil([&] { return QFile::exists(bench.file()); }));
    EXPECT_GE(clock.elapsed(), 1000);
    const QDateTime written = QFileInfo(bench.file()).lastModified();
    vtltest::spinFor(1200ms);
    // The writer's thread is done with the write only after the file has landed; a second
    // write still waiting would land meanwhile and change the file.
    EXPECT_TRUE(vtltest::waitUntil([&] { return !bench.store->savePending(); }));
    EXPECT_EQ(QFileInfo(bench.file()).lastModified(), written);

    const QList<CameraEvent> before = bench.store->events();
    LogProbe log;
    bench.open();
    EXPECT_EQ(bench.store->events(), before);
    EXPECT_TRUE(log.contains("载入历史事件 2 条（未读 0）"));
}

TEST(EventStore, ClearOfAnEmptyHistoryWritesTheEmptyArray)
{
    Bench bench(50);
    LogProbe log;
    bench.store->clear();
    ASSERT_TRUE(vtltest::waitUntil([&] { return QFile::exists(bench.file()); }));
    EXPECT_EQ(vtltest::readFile(bench.file()), "[]");
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(EventStore, UnreadableHistoryIsSetAsideNotOverwritten)
{
    Bench bench(50);
    bench.store.reset();
    vtltest::writeFile(bench.file(), "[{\"id\": \"cut off");
    LogProbe log;
    bench.open(50);
    EXPECT_TRUE(bench.store->events().isEmpty());
    const QStringList aside = QDir(bench.dir.path()).entryList({"events.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(log.contains("事件历史内容无法解析，已另存为 " + aside.first() + "，以空历史启动"));
    EXPECT_EQ(vtltest::readFile(bench.dir.filePath(aside.first())), "[{\"id\": \"cut off");
    bench.offer(kMotion, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return QFile::exists(bench.file()); }));
}

// Whatever sits at the history's path, a link to a good history too, is never followed:
// set aside as it was with one line, the history starts empty, and a later save writes a
// regular file in its place.
TEST(EventStore, PlantedHistoryFilesAreSetAsideAsTheyWere)
{
    QByteArray history;
    {
        Bench other;
        other.offer(kMotion, true);
        history = EventHistoryJson::encode(other.store->events());
    }
    QList<vtltest::PlantedFile> plantedFiles = vtltest::plantedFiles(16LL * 1024 * 1024);
    plantedFiles.append({vtltest::PlantedFile::Kind::LinkToFile, 0, history});
    for (const vtltest::PlantedFile& planted : std::as_const(plantedFiles)) {
        SCOPED_TRACE(planted.name());
        Bench bench(50);
        bench.store.reset();
        planted.plant(bench.file());
        LogProbe log;
        {
            const vtltest::HangWatchdog watchdog(QStringLiteral("events.json: ") + planted.name());
            bench.open(50);
        }
        EXPECT_TRUE(bench.store->events().isEmpty());
        const QStringList aside = vtltest::filesSetAside(bench.file());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(planted.isAt(aside.first()));
        const QStringList lines = log.messages();
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("事件历史")));
        EXPECT_TRUE(lines.first().endsWith("，已另存为 " + QFileInfo(aside.first()).fileName() + "，以空历史启动"))
            << lines.first().toStdString();
        if (planted.isLink())
            EXPECT_EQ(lines.first(), "事件历史是符号链接，已另存为 " + QFileInfo(aside.first()).fileName() + "，以空历史启动");
        bench.offer(kMotion, true);
        ASSERT_TRUE(vtltest::waitUntil(
            [&] { return readFileGuarded(bench.file(), 1 << 20, FileLinks::Refuse).isRead(); }));
        EXPECT_TRUE(planted.isAt(aside.first()));
    }
}

// A camera decides how long a name, topic or detail is; the list and banner draw only
// the first kMaxRecordTextChars of each, whether it arrives now or from the saved history.
TEST(EventStore, TextsFromCamerasAndTheFileAreCut)
{
    Bench bench(20);
    const QString huge(100000, u'长');
    const QString hugeTopic = kMotion + huge;
    const std::optional<CameraEvent> event =
        bench.store->ingest(kFront, huge, hugeTopic, true, false, kTime, {{huge, huge}, {"Rule", "门口"}});
    ASSERT_TRUE(event);
    const QString cut = huge.left(kMaxRecordTextChars);
    EXPECT_EQ(event->deviceName, cut);
    EXPECT_EQ(event->topic, hugeTopic.left(kMaxRecordTextChars));
    EXPECT_EQ(event->details, (QMap<QString, QString>{{cut, cut}, {"Rule", "门口"}}));
    EXPECT_EQ(bench.store->events().first(), *event);

    // A history written by hand with the uncut texts loads cut.
    bench.store.reset();
    CameraEvent written = *event;
    written.deviceName = huge;
    written.details = {{"Rule", huge}};
    vtltest::writeFile(bench.file(), EventHistoryJson::encode({written}));
    bench.open(20);
    ASSERT_EQ(bench.store->events().size(), 1);
    EXPECT_EQ(bench.store->events().first().deviceName, cut);
    EXPECT_EQ(bench.store->events().first().details, (QMap<QString, QString>{{"Rule", cut}}));
}

TEST(EventStore, FailingWritesAreLoggedOncePerStreak)
{
    Bench bench(20);
    LogProbe log;
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(QDir().mkpath(bench.file() + "/blocked"));
    bench.offer(kMotion, false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !log.messages().filter("事件历史写入失败").isEmpty(); }, 30s));
    bench.offer(kPeople, false);
    bench.store->flushPendingSave();  // the second failing write has run
    EXPECT_EQ(log.messages().filter("事件历史写入失败").size(), 1);
    EXPECT_EQ(bench.store->events().size(), 2);
    ASSERT_TRUE(QDir(bench.file()).removeRecursively());
    bench.offer(kSmart, false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return QFile::exists(bench.file()); }));
    EXPECT_EQ(EventHistoryJson::decode(vtltest::readFile(bench.file()))->size(), 3);
}

// A switch written while the disk is full lands once there is room again, by the retry
// timer alone, and the log says it recovered.
TEST(EventStore, FailedSettingsWritesAreTriedAgainOnceThereIsRoom)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    QTemporaryDir dir;
    EventStore::Options options;
    options.filePath = dir.filePath("events.json");
    options.settingsFile = disk.path() + QStringLiteral("/settings.ini");
    options.playSound = [] {};
    options.settingsRetryMs = 50;
    EventStore store(options);
    const QByteArray before = vtltest::readFile(options.settingsFile);
    ASSERT_TRUE(before.contains("EventAlertMuted=false")) << before.constData();

    disk.fill();
    LogProbe log;
    store.setMuted(true);
    EXPECT_EQ(vtltest::readFile(options.settingsFile), before);
    ASSERT_TRUE(log.waitFor(QStringLiteral("设置未能保存（%1）：无法写入文件，原文件保持不变").arg(options.settingsFile)));
    disk.release();
    ASSERT_TRUE(log.waitFor(QStringLiteral("提醒开关已重新写入设置文件")));
    EXPECT_TRUE(vtltest::readFile(options.settingsFile).contains("EventAlertMuted=true"));
}

TEST(EventStore, FlushWritesAPendingSaveAtOnce)
{
    Bench bench;
    bench.offer(kMotion, true);
    EXPECT_TRUE(bench.store->savePending());
    bench.store->flushPendingSave();
    EXPECT_EQ(vtltest::readFile(bench.file()), EventHistoryJson::encode(bench.store->events()));
    EXPECT_FALSE(bench.store->savePending());
}

// A forced exit saves from the signal watcher's thread while the GUI thread is stuck: the
// history as of its last change lands, and only what the regular save has not written.
TEST(EventStore, ForcedExitSavesTheUnsavedHistoryFromAnotherThread)
{
    Bench bench(600000);  // the regular save never comes by itself
    // Whether it saved; none when the save did not end: on a thread left to itself, so that
    // a save waiting for this (stuck) thread fails the test instead of hanging it.
    const auto saveOnAnotherThread = [&]() -> std::optional<bool> {
        auto saved = std::make_shared<std::promise<bool>>();
        std::future<bool> ended = saved->get_future();
        std::thread([store = bench.store.get(), saved] { saved->set_value(store->saveUnsavedNow()); }).detach();
        if (ended.wait_for(60s) != std::future_status::ready)
            return std::nullopt;
        return ended.get();
    };
    EXPECT_EQ(saveOnAnotherThread(), false) << "nothing changed yet";
    EXPECT_FALSE(QFile::exists(bench.file()));

    bench.offer(kMotion, true);
    bench.offer(kPeople, true);
    ASSERT_EQ(saveOnAnotherThread(), true);
    const std::optional<QList<CameraEvent>> landed = EventHistoryJson::decode(vtltest::readFile(bench.file()));
    ASSERT_TRUE(landed);
    EXPECT_EQ(*landed, bench.store->events());
    EXPECT_EQ(saveOnAnotherThread(), false) << "already written";

    bench.store->markAllRead();
    bench.store->flushPendingSave();
    const QByteArray flushed = vtltest::readFile(bench.file());
    ASSERT_TRUE(QFile::remove(bench.file()));
    EXPECT_EQ(saveOnAnotherThread(), false) << "the regular save wrote it";
    EXPECT_FALSE(QFile::exists(bench.file()));
    EXPECT_EQ(EventHistoryJson::decode(flushed)->size(), 2);
    EXPECT_TRUE(EventHistoryJson::decode(flushed)->front().acknowledged);
}

}  // namespace
