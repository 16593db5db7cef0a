#include "EventTestKit.h"

#include "Events/EventHistoryFile.h"
#include "Events/EventHistoryJson.h"
#include "Events/EventHistoryWriter.h"
#include "Events/EventStore.h"
#include "support/SmallDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

QList<CameraEvent> historyOf(int size)
{
    QList<CameraEvent> events;
    for (int i = 0; i < size; ++i) {
        CameraEvent event;
        event.deviceID = QUuid::createUuid();
        event.deviceName = QStringLiteral("前门");
        event.kind = CameraEventKind::Motion;
        event.topic = QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion");
        event.active = i % 2 == 0;
        event.timestamp = QDateTime(QDate(2024, 3, 3), QTime(7, 5, i % 60), Qt::UTC);
        events << event;
    }
    return events;
}

// A save into a real events.json that holds its first write at a gate until the test opens
// it, and notes the size of every history it was handed, in order.
struct GatedFile {
    QTemporaryDir dir;
    EventHistoryFile file{dir.filePath("events.json")};
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    QList<qsizetype> saved;

    EventHistoryWriter::Save save()
    {
        return [this](const QList<CameraEvent>& events) {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            saved << events.size();
            lock.unlock();
            file.save(events);
        };
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [this] { return entered; }));
    }
    void openGate()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    QByteArray bytes() const { return vtltest::readFile(file.path()); }
};

TEST(EventHistoryWriter, NewestHistoryLandsLastWhateverQueuesBehindAHeldWrite)
{
    GatedFile gated;
    EventHistoryWriter writer(gated.save());
    writer.write(historyOf(1));
    gated.waitUntilEntered();
    // Handed in while the first write is held: each replaces the one waiting.
    writer.write(historyOf(2));
    writer.write(historyOf(3));
    const QList<CameraEvent> newest = historyOf(4);
    writer.write(newest);
    EXPECT_TRUE(writer.busy());
    gated.openGate();
    writer.flush();
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(gated.saved, QList<qsizetype>({1, 4}));
    EXPECT_EQ(gated.bytes(), EventHistoryJson::encode(newest));
}

// The quit path: a write still running and one waiting behind it both land before flush
// returns, whenever the held write is let go.
TEST(EventHistoryWriter, FlushWaitsForTheRunningWriteAndTheOneBehindIt)
{
    GatedFile gated;
    const QList<CameraEvent> newest = historyOf(5);
    {
        EventHistoryWriter writer(gated.save());
        writer.write(historyOf(2));
        gated.waitUntilEntered();
        writer.write(newest);
        std::thread release([&] { gated.openGate(); });
        writer.flush();
        EXPECT_EQ(gated.bytes(), EventHistoryJson::encode(newest));
        release.join();
        writer.write(historyOf(7));
    }  // ending the writer lands what waits
    EXPECT_EQ(gated.saved, QList<qsizetype>({2, 5, 7}));
    EXPECT_EQ(EventHistoryJson::decode(gated.bytes())->size(), 7);
}

// The store's quit-time flush writes at once what its one-burst delay still holds back,
// and the file then holds exactly the history the store shows.
TEST(EventHistoryWriter, StoreFlushLandsTheNewestHistoryAtOnce)
{
    QTemporaryDir dir;
    EventStore::Options options;
    options.filePath = dir.filePath("events.json");
    options.settingsFile = dir.filePath("settings.ini");
    options.playSound = [] {};
    options.saveDelayMs = 3'600'000;  // never by itself within the test
    EventStore store(options);
    const QUuid device = QUuid::createUuid();
    const QDateTime at(QDate(2024, 3, 3), QTime(7, 5, 9), Qt::UTC);
    for (int i = 0; i < 40; ++i)
        store.ingest(device, QStringLiteral("前门"), QStringLiteral("t/%1").arg(i % 4), i % 8 < 4, false, at, {});
    store.markRead(store.events()[3]);
    ASSERT_TRUE(store.savePending());
    EXPECT_FALSE(QFile::exists(options.filePath));
    store.flushPendingSave();
    EXPECT_FALSE(store.savePending());
    EXPECT_EQ(vtltest::readFile(options.filePath), EventHistoryJson::encode(store.events()));
    store.clear();
    store.flushPendingSave();
    EXPECT_EQ(vtltest::readFile(options.filePath), "[]");
}

// A full disk fails the worker's write loudly and leaves the last good file whole.
TEST(EventHistoryWriter, FullDiskLeavesTheLastGoodHistory)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    EventStore::Options options;
    options.filePath = disk.path() + QStringLiteral("/events.json");
    options.settingsFile = disk.path() + QStringLiteral("/settings.ini");
    options.playSound = [] {};
    options.saveDelayMs = 3'600'000;
    EventStore store(options);
    const QUuid device = QUuid::createUuid();
    const QDateTime at(QDate(2024, 3, 3), QTime(7, 5, 9), Qt::UTC);
    store.ingest(device, QStringLiteral("前门"), QStringLiteral("t/a"), true, false, at, {});
    store.flushPendingSave();
    const QByteArray good = vtltest::readFile(options.filePath);
    ASSERT_EQ(EventHistoryJson::decode(good)->size(), 1);

    eventtest::LogProbe log;
    disk.fill();
    for (int i = 0; i < 30; ++i)
        store.ingest(device, QStringLiteral("前门"), QStringLiteral("t/%1").arg(i), true, false, at,
                     {{QStringLiteral("note"), QString(200, u'x')}});
    store.flushPendingSave();
    EXPECT_EQ(vtltest::readFile(options.filePath), good);
    EXPECT_EQ(log.messages().filter(QStringLiteral("事件历史写入失败")).size(), 1);

    disk.release();
    store.markAllRead();
    store.flushPendingSave();
    EXPECT_EQ(vtltest::readFile(options.filePath), EventHistoryJson::encode(store.events()));
    EXPECT_TRUE(log.contains(QStringLiteral("事件历史已恢复写入")));
}

}  // namespace
