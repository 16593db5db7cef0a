#include "App/DataFilesReader.h"
#include "Core/AppPaths.h"
#include "Core/CameraDevice.h"
#include "Events/EventHistoryJson.h"
#include "Onvif/CapabilityCacheFile.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <memory>

using namespace std::chrono_literals;

namespace {

CameraDevice camera(const QString& name)
{
    CameraDevice device;
    device.name = name;
    device.rtspURL = QStringLiteral("rtsp://10.0.0.9/live");
    return device;
}

// A data folder of its own for each test.
struct DataFolder {
    QTemporaryDir dir;
    DataFolder() { AppPaths::setDataDirForTesting(dir.path()); }
    ~DataFolder() { AppPaths::setDataDirForTesting({}); }
};

}  // namespace

// While a read is held up (a slow disk, a huge list) the GUI thread goes on handling
// events; the contents arrive on it once the read ends.
TEST(DataFilesReader, TheEventLoopRunsWhileAReadIsHeldUp)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The held read lets itself go after a while: a start that waits for it, or a test that
    // ends early while the reader's end waits for the read, fails instead of hanging.
    DataFilesReader reader([released](bool withSharedStores) {
        released.wait_for(60s);
        DataFilesReader::Contents contents;
        contents.devices.devices = {camera(QStringLiteral("门口"))};
        if (withSharedStores)
            contents.events = EventHistoryRead::of(QStringLiteral("/nonexistent/events.json"));
        return contents;
    });
    std::optional<DataFilesReader::Contents> arrived;
    QThread* arrivedOn = nullptr;
    reader.start(true, [&](DataFilesReader::Contents contents) {
        arrivedOn = QThread::currentThread();
        arrived = std::move(contents);
    });

    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return timerRan; }, 60s));
    EXPECT_FALSE(arrived.has_value());

    release.set_value();
    ASSERT_TRUE(vtltest::waitUntil([&] { return arrived.has_value(); }, 60s));
    EXPECT_EQ(arrivedOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(arrived->devices.devices.size(), 1);
    EXPECT_EQ(arrived->devices.devices.first().name, QStringLiteral("门口"));
    EXPECT_TRUE(arrived->events.has_value());
    EXPECT_FALSE(arrived->capabilities.has_value());
}

// A reader that goes while its read runs waits for the read, and its answer is never
// delivered to the caller that asked through it.
TEST(DataFilesReader, AReaderGoneBeforeItsAnswerDeliversNothing)
{
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto reader = std::make_unique<DataFilesReader>([&started, released](bool) {
        started.set_value();
        released.wait_for(60s);  // bounded, as above
        return DataFilesReader::Contents{};
    });
    bool delivered = false;
    reader->start(false, [&](DataFilesReader::Contents) { delivered = true; });
    const bool began = started.get_future().wait_for(60s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(began) << "the read never started";
    reader.reset();  // the read has ended when this returns; its answer, if posted, is queued
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(delivered);
}

// The real reader takes the three files of the data folder; the capability cache and the
// event history only when asked for with the shared stores.
TEST(DataFilesReader, ReadsTheDataFolder)
{
    DataFolder folder;
    QJsonArray list;
    list.append(camera(QStringLiteral("客厅")).toJson());
    list.append(camera(QStringLiteral("车库")).toJson());
    vtltest::writeFile(AppPaths::filePath(QStringLiteral("devices.json")), QJsonDocument(list).toJson());
    OnvifCapabilities record;
    record.probedAt = 1000;
    const QUuid cached = QUuid::createUuid();
    vtltest::writeFile(AppPaths::filePath(QStringLiteral("capabilities.json")),
                       CapabilityCacheFile::encode(CapabilityStore::kFileVersion, {{cached, record}}));
    CameraEvent event;
    event.deviceName = QStringLiteral("客厅");
    event.topic = QStringLiteral("tns1:VideoSource/MotionAlarm");
    event.timestamp = QDateTime(QDate(2024, 3, 3), QTime(7, 5), Qt::UTC);
    vtltest::writeFile(AppPaths::filePath(QStringLiteral("events.json")), EventHistoryJson::encode({event}));

    const DataFilesReader::Contents all = DataFilesReader::readFiles(true);
    ASSERT_EQ(all.devices.devices.size(), 2);
    EXPECT_EQ(all.devices.devices.at(1).name, QStringLiteral("车库"));
    EXPECT_FALSE(all.devices.fileLocked);
    ASSERT_TRUE(all.capabilities.has_value());
    EXPECT_EQ(all.capabilities->items.keys(), QList<QUuid>{cached});
    ASSERT_TRUE(all.events.has_value());
    EXPECT_EQ(all.events->events, QList<CameraEvent>{event});
    EXPECT_EQ(all.events->file.path(), AppPaths::filePath(QStringLiteral("events.json")));

    const DataFilesReader::Contents devicesOnly = DataFilesReader::readFiles(false);
    EXPECT_EQ(devicesOnly.devices.devices.size(), 2);
    EXPECT_FALSE(devicesOnly.capabilities.has_value());
    EXPECT_FALSE(devicesOnly.events.has_value());
}
