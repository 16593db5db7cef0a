/*
 * Tests CapabilityStore, which probes ONVIF cameras through ensure() with a completion callback,
 * keeps one record per device id in capabilities.json, and reloads that file when a store is
 * constructed. Probes run against an OnvifFakeCamera, and results are checked three ways: the
 * record passed to the callback, the cache file's text, and the lines logged under one category.
 * Each test opens a vtltest::TempDataDir before creating any store, so AppPaths resolves the cache
 * to a private location. Other cases write the cache file by hand or plant unusual files there,
 * then construct a store and check what it loads, sets aside, logs and writes back on save().
 */
#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "OnvifFakeCamera.h"

#include "Core/AppPaths.h"
#include "Core/GuardedFileRead.h"
#include "Onvif/CapabilityStore.h"
#include "Core/ReferenceTime.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Every store line matched below is logged under this category.
const QString kCategory = QStringLiteral("能力");

// The default password matches the "--password pw" the fake camera is started with; passing
// "wrong" gives the refused probe case.
CameraDevice onvifDevice(const QString& name, const QString& url, const QString& password = "pw")
{
    CameraDevice device;
    device.name = name;
    device.protocolType = CameraDevice::ProtocolType::Onvif;
    device.onvifURL = url;
    device.username = "admin";
    device.password = password;
    return device;
}

// called tells "answered with no record" apart from "not answered yet", since record is nullopt in
// both.
struct Ensured {
    bool called = false;
    std::optional<OnvifCapabilities> record;
};

// The result lives in a shared_ptr captured by the callback, so it outlives this call, and the
// test can poll it while the probe runs.
std::shared_ptr<Ensured> ensure(CapabilityStore& store, const CameraDevice& device, bool force)
{
    auto result = std::make_shared<Ensured>();
    store.ensure(device, force, nullptr, [result](std::optional<OnvifCapabilities> record) {
        result->called = true;
        result->record = std::move(record);
    });
    return result;
}

// Waits up to 60 s for the callback; on timeout it returns false, so ASSERT_TRUE stops the test
// before an unset record is read.
bool finished(const std::shared_ptr<Ensured>& result)
{
    return vtltest::waitUntil([&] { return result->called; }, 60s);
}

// Uses ASSERT_TRUE and so must return void; a failed open returns from this helper only, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An absent or unreadable cache gives an empty string, so contains() checks simply fail.
QString cacheText(const CapabilityStore& store)
{
    QFile file(store.filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Has both a PTZ and an events service plus a PTZ configuration, so a store loading it counts the
// device under both PTZ and events; probedAt is the time the freshness check measures age from.
OnvifCapabilities recordWithPTZ(double probedAt)
{
    OnvifCapabilities record;
    record.services = {{"http://www.onvif.org/ver20/ptz/wsdl", "http://c/ptz", "2"},
                       {"http://www.onvif.org/ver10/events/wsdl", "http://c/ev", "2"}};
    record.ptzConfigurations = {"c"};
    record.probedAt = probedAt;
    return record;
}

TEST(CapabilityStore, ProbesLogsAndSurvivesRestart)
{
    vtltest::TempDataDir dir;
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--user", "admin", "--password", "pw"}));
    const CameraDevice device = onvifDevice("门厅", camera.deviceURL().toString());
    {
        CapabilityStore store;
        auto result = ensure(store, device, false);
        // The id is already listed as probing when ensure() returns, so the probe runs on after
        // the call and the callback comes later.
        EXPECT_TRUE(store.probing().contains(device.id));
        ASSERT_TRUE(finished(result));
        ASSERT_TRUE(result->record.has_value());
        EXPECT_EQ(result->record->error, "");
        EXPECT_FALSE(store.probing().contains(device.id));
        EXPECT_TRUE(store.isFresh(device.id));
        // The cache file keys records by the device id in uppercase, without braces.
        EXPECT_TRUE(cacheText(store).contains(device.id.toString(QUuid::WithoutBraces).toUpper()));

        logwatch::settle();
        const QStringList lines = logwatch::lines(kCategory);
        // The duration is matched as any number of milliseconds, since it varies from run to run.
        const QRegularExpression done(QStringLiteral(
            "^\\[info\\] 门厅 能力探测完成（\\d+ms）：PTZ=✅  事件=✅3主题  Profile=3$"));
        EXPECT_EQ(lines.filter(done).size(), 1) << lines.join('\n').toStdString();
        const QString port = QString::number(camera.deviceURL().port());
        EXPECT_TRUE(lines.contains(QStringLiteral("[debug]   · Device v2.60 → http://127.0.0.1:%1/onvif/device_service").arg(port)));
        EXPECT_TRUE(lines.contains(QStringLiteral("[debug]   · PTZ v2.60 → http://127.0.0.1:%1/onvif/ptz_service").arg(port)));
        EXPECT_TRUE(lines.contains(QStringLiteral("[debug]   · 事件主题 RuleEngine/CellMotionDetector/Motion")));
    }
    // Clearing the log leaves only the reopened store's load line to match.
    LogCenter::shared().clear();
    CapabilityStore reopened;
    ASSERT_EQ(reopened.capabilities().size(), 1);
    EXPECT_EQ(reopened.capabilities().value(device.id).profiles, QStringList({"Profile_1", "Profile_2", "Profile_3"}));
    EXPECT_TRUE(logwatch::waitFor(kCategory, QStringLiteral("[debug] 载入能力缓存 1 台（PTZ 1 台，事件 1 台）")));

    // A fresh entry answers without asking the camera; force asks again.
    const qsizetype before = camera.requests().size();
    auto cached = ensure(reopened, device, false);
    ASSERT_TRUE(finished(cached));
    EXPECT_EQ(cached->record, reopened.capabilities().value(device.id));
    // An unchanged request count shows that the fresh cached record was handed back without
    // contacting the camera.
    EXPECT_EQ(camera.requests().size(), before);
    auto forced = ensure(reopened, device, true);
    ASSERT_TRUE(finished(forced));
    // A forced probe sends five requests to the fake camera even though the entry is fresh.
    EXPECT_EQ(camera.requests().size(), before + 5);
}

TEST(CapabilityStore, IncompleteProbeIsStoredButNotFresh)
{
    vtltest::TempDataDir dir;
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--user", "admin", "--password", "pw"}));
    const CameraDevice device = onvifDevice("Gate", camera.deviceURL().toString(), "wrong");
    CapabilityStore store;
    auto result = ensure(store, device, false);
    ASSERT_TRUE(finished(result));
    ASSERT_TRUE(result->record.has_value());
    // The error names the step that failed, here the first service request refused for the wrong
    // password.
    EXPECT_EQ(result->record->error, "GetServices: SOAP Fault: Sender not Authorized");
    EXPECT_TRUE(store.capabilities().contains(device.id));
    // The failed record is kept, but it is not fresh, so the next non-forced ensure() probes
    // again.
    EXPECT_FALSE(store.isFresh(device.id));

    logwatch::settle();
    const QStringList lines = logwatch::lines(kCategory);
    const QRegularExpression warn(QStringLiteral(
        "^\\[warn\\] Gate 能力探测不完整（\\d+ms）：GetServices: SOAP Fault: Sender not Authorized；PTZ=❌  事件=❌$"));
    EXPECT_EQ(lines.filter(warn).size(), 1) << lines.join('\n').toStdString();
    // An incomplete probe logs no detail lines at all.
    EXPECT_TRUE(lines.filter(QStringLiteral("  · ")).isEmpty());

    auto again = ensure(store, device, false);
    ASSERT_TRUE(finished(again));
    QStringList operations = camera.operations();
    // The clock is read before the first request and once more after the first refusal.
    EXPECT_EQ(operations.removeAll("GetSystemDateAndTime"), 2);
    // Once the clock reads are removed, ten operations remain across both probes.
    EXPECT_EQ(operations.size(), 10);
}

TEST(CapabilityStore, SecondCallerDoesNotWaitForARunningProbe)
{
    vtltest::TempDataDir dir;
    OnvifFakeCamera camera;
    // Delaying GetServices by half a second keeps the first probe running while the second call
    // arrives.
    ASSERT_TRUE(camera.start({"--script", "GetServices=delay:0.5"}));
    const CameraDevice device = onvifDevice("Hall", camera.deviceURL().toString());
    CapabilityStore store;
    auto first = ensure(store, device, false);
    // Even with force set, the second caller is answered at once with no record rather than
    // starting a second probe; the single GetServices at the end confirms this.
    auto second = ensure(store, device, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return second->called; }));
    EXPECT_FALSE(first->called);
    EXPECT_FALSE(second->record.has_value());
    // Nothing is written to disk until a probe finishes.
    EXPECT_FALSE(QFile::exists(store.filePath()));
    ASSERT_TRUE(finished(first));
    EXPECT_TRUE(first->record.has_value());
    EXPECT_EQ(camera.operations().count("GetServices"), 1);
}

TEST(CapabilityStore, DevicesWithoutOnvifAddressAreSkipped)
{
    vtltest::TempDataDir dir;
    CapabilityStore store;
    // The device has an address, but as an RTSP device it is skipped without a log line, as the
    // count of three lines below shows.
    CameraDevice rtsp = onvifDevice("Rtsp", "http://10.0.0.9/onvif");
    rtsp.protocolType = CameraDevice::ProtocolType::Rtsp;
    logwatch::settle();
    LogCenter::shared().clear();
    auto none = ensure(store, rtsp, true);
    ASSERT_TRUE(finished(none));
    EXPECT_FALSE(none->record.has_value());

    // An empty address, one that does not parse, and one with no host are each rejected with one
    // debug line that starts with the address, so the empty one leaves a double space.
    for (const char* url : {"", "not a url", "http:///path"}) {
        auto skipped = ensure(store, onvifDevice("", url), false);
        ASSERT_TRUE(finished(skipped));
        EXPECT_FALSE(skipped->record.has_value());
    }
    logwatch::settle();
    const QStringList lines = logwatch::lines(kCategory);
    EXPECT_EQ(lines.size(), 3) << lines.join('\n').toStdString();  // nothing for the RTSP device
    EXPECT_TRUE(lines.contains(QStringLiteral("[debug]  无有效 ONVIF 地址，跳过能力探测")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[debug] not a url 无有效 ONVIF 地址，跳过能力探测")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[debug] http:///path 无有效 ONVIF 地址，跳过能力探测")));
    // Skipped devices never enter probing, and no cache file is written for them.
    EXPECT_TRUE(store.probing().isEmpty());
    EXPECT_FALSE(QFile::exists(store.filePath()));
}

TEST(CapabilityStore, FreshnessBoundary)
{
    vtltest::TempDataDir dir;
    CapabilityStore store;
    // The clock is fixed, and ages are in seconds counted back from it.
    const double now = 800000000;
    store.setClockForTesting([now] { return now; });
    struct {
        double age;
        QString error;
        bool fresh;
    } cases[] = {
        {604800, "", false}, {604799, "", true}, {-3600, "", true}, {10, "GetServices: SOAP HTTP 401", false},
    };
    for (const auto& c : cases) {
        const QUuid id = QUuid::createUuid();
        OnvifCapabilities record = recordWithPTZ(now - c.age);
        record.error = c.error;
        // The first store only supplies the path; each case rewrites the file and loads a new
        // store with the same fixed clock.
        writeFile(store.filePath(), QJsonDocument(QJsonObject{
            {"version", 2}, {"items", QJsonObject{{id.toString(QUuid::WithoutBraces), record.toJson()}}}}).toJson());
        CapabilityStore loaded;
        loaded.setClockForTesting([now] { return now; });
        EXPECT_EQ(loaded.isFresh(id), c.fresh) << c.age;
    }
    // An id with no record is never fresh.
    EXPECT_FALSE(store.isFresh(QUuid::createUuid()));
}

// An undecodable or unusable cache is set aside whole and the log names the copy; a cache
// of another version is only replaced.
TEST(CapabilityStore, UnusableFilesStartEmptyAndAreRewritten)
{
    const QUuid id = QUuid::createUuid();
    const QJsonObject item = recordWithPTZ(1).toJson();
    const QString key = id.toString(QUuid::WithoutBraces).toUpper();
    const QString unrecognised = QStringLiteral("能力缓存格式不可识别");
    // Cases that are set aside: bytes that are not JSON, a missing version, a version given as a
    // string, an item whose profiles field is a number, an array at the top, and a version too
    // large for any integer. Version 1 is well formed but old, so it is only logged at info level.
    struct {
        QByteArray bytes;
        QString line;
        bool setAside;
    } cases[] = {
        {"{not json", unrecognised, true},
        {QJsonDocument(QJsonObject{{"items", QJsonObject{{key, item}}}}).toJson(), unrecognised, true},
        {QJsonDocument(QJsonObject{{"version", "2"}, {"items", QJsonObject{}}}).toJson(), unrecognised, true},
        {QJsonDocument(QJsonObject{{"version", 2}, {"items", QJsonObject{{key, QJsonObject{{"profiles", 1}}}}}}).toJson(),
         unrecognised, true},
        {QJsonDocument(QJsonArray{1, 2}).toJson(), unrecognised, true},
        {"{\"version\": 6.7e46, \"items\": {}}", unrecognised, true},
        {QJsonDocument(QJsonObject{{"version", 1}, {"items", QJsonObject{{key, item}}}}).toJson(),
         QStringLiteral("[info] 能力缓存版本 1 ≠ 2，将重新探测"), false},
    };
    // Each case gets its own data directory and a cleared log, so filesSetAside and waitFor see
    // only this case's file and line.
    for (const auto& c : cases) {
        vtltest::TempDataDir dir;
        logwatch::settle();
        LogCenter::shared().clear();
        const QString path = AppPaths::filePath("capabilities.json");
        writeFile(path, c.bytes);
        CapabilityStore store;
        EXPECT_TRUE(store.capabilities().isEmpty());
        const QStringList aside = vtltest::filesSetAside(path);
        if (c.setAside) {
            ASSERT_EQ(aside.size(), 1) << c.bytes.toStdString();
            // The copy set aside holds the original bytes unchanged.
            EXPECT_EQ(vtltest::readFile(aside.first()), c.bytes);
            EXPECT_TRUE(logwatch::waitFor(kCategory, QStringLiteral("[error] %1，已另存为 %2，将重新探测")
                                                         .arg(c.line, QFileInfo(aside.first()).fileName())));
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_TRUE(logwatch::waitFor(kCategory, c.line)) << c.bytes.toStdString();
        }
        // The save writes version 2 with no items, so nothing from the unusable file is carried
        // over.
        store.save();
        const QJsonObject written = QJsonDocument::fromJson(cacheText(store).toUtf8()).object();
        EXPECT_EQ(written, (QJsonObject{{"version", 2}, {"items", QJsonObject{}}}));
    }
}

// A FIFO, a link to one or to a good cache, junk, a huge file or one its owner may not
// read: never opened blocking nor followed, set aside as it was, one clear line, and the
// next save writes a fresh regular file the program can read again.
TEST(CapabilityStore, PlantedFilesAreSetAsideAndReplacedByAReadableOne)
{
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray cache = QJsonDocument(QJsonObject{{"version", CapabilityStore::kFileVersion},
                                                       {"items", QJsonObject{{key, recordWithPTZ(1).toJson()}}}})
                                 .toJson();
    QList<vtltest::PlantedFile> plantedFiles = vtltest::plantedFiles(32LL * 1024 * 1024);
    // A link to a valid cache is added, so the refusal must come from the link itself and not from
    // its content.
    plantedFiles.append({vtltest::PlantedFile::Kind::LinkToFile, 0, cache});
    for (const vtltest::PlantedFile& planted : std::as_const(plantedFiles)) {
        SCOPED_TRACE(planted.name());
        vtltest::TempDataDir dir;
        logwatch::settle();
        LogCenter::shared().clear();
        const QString path = AppPaths::filePath("capabilities.json");
        planted.plant(path);
        // Holding the store in an optional puts only its construction, where the file is read,
        // under the watchdog named after the planted file.
        std::optional<CapabilityStore> store;
        {
            const vtltest::HangWatchdog watchdog(QStringLiteral("capabilities.json: ") + planted.name());
            store.emplace();
        }
        EXPECT_TRUE(store->capabilities().isEmpty());
        const QStringList aside = vtltest::filesSetAside(path);
        // Exactly one copy is set aside, and isAt confirms it is the planted file as it was.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(planted.isAt(aside.first()));
        logwatch::settle();
        const QStringList lines = logwatch::lines(kCategory);
        // Each planted kind produces exactly one log line, and a symbolic link gets its own
        // wording.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[error] 能力缓存"))) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral("，已另存为 %1，将重新探测").arg(QFileInfo(aside.first()).fileName())))
            << lines.first().toStdString();
        if (planted.isLink())
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[error] 能力缓存是符号链接"))) << lines.first().toStdString();
        store->save();
        // A guarded read with a 1024-byte limit that refuses links succeeds, so the save left a
        // small regular file at the path rather than writing through what was planted.
        EXPECT_TRUE(readFileGuarded(path, 1024, FileLinks::Refuse).isRead());
        // The copy set aside is still intact after the save.
        EXPECT_TRUE(planted.isAt(aside.first()));
    }
}

TEST(CapabilityStore, LoadsOnlyIdentifierKeys)
{
    vtltest::TempDataDir dir;
    const QUuid id = QUuid::createUuid();
    const QJsonObject item = recordWithPTZ(5).toJson();
    writeFile(AppPaths::filePath("capabilities.json"),
              QJsonDocument(QJsonObject{{"version", 2},
                                        {"items", QJsonObject{{id.toString(QUuid::WithoutBraces).toUpper(), item},
                                                              {id.toString(QUuid::WithoutBraces).toLower(), item},
                                                              {id.toString(), item},
                                                              {"camera-1", item}}}})
                  .toJson());
    CapabilityStore store;
    // The four keys all carry the same record, but the store ends up with a single entry under id;
    // the key that is not a UUID contributes nothing.
    EXPECT_EQ(store.capabilities().keys(), QList<QUuid>{id});
    EXPECT_EQ(store.capabilities().value(id), recordWithPTZ(5));
}

// A deleted camera's entry leaves the file with it, not at some later probe of another.
TEST(CapabilityStore, RemovedEntryLeavesTheFile)
{
    vtltest::TempDataDir dir;
    const QUuid kept = QUuid::createUuid();
    const QUuid removed = QUuid::createUuid();
    const QString removedText = removed.toString(QUuid::WithoutBraces).toUpper();
    // kept is written in lowercase and still loads, alongside the uppercase removed key, so both
    // entries are present before removal.
    writeFile(AppPaths::filePath("capabilities.json"),
              QJsonDocument(QJsonObject{{"version", 2},
                                        {"items", QJsonObject{{kept.toString(QUuid::WithoutBraces), recordWithPTZ(5).toJson()},
                                                              {removedText, recordWithPTZ(6).toJson()}}}})
                  .toJson());
    {
        CapabilityStore store;
        ASSERT_EQ(store.capabilities().size(), 2);
        // removeEntry changes the in-memory map at once; the file is polled for up to 60 s until
        // the removed key is gone from it.
        store.removeEntry(removed);
        EXPECT_EQ(store.capabilities().keys(), QList<QUuid>{kept});
        ASSERT_TRUE(vtltest::waitUntil([&] { return !cacheText(store).contains(removedText); }, 60s));
    }
    LogCenter::shared().clear();
    // A store reopened from disk sees only the kept entry and logs a count of one.
    CapabilityStore reopened;
    EXPECT_EQ(reopened.capabilities().keys(), QList<QUuid>{kept});
    EXPECT_TRUE(logwatch::waitFor(kCategory, QStringLiteral("[debug] 载入能力缓存 1 台（PTZ 1 台，事件 1 台）")));
}

TEST(CapabilityStore, MissingFileLogsNothing)
{
    vtltest::TempDataDir dir;
    logwatch::settle();
    // The clear runs after settle, so any line from the store's load would be the only one
    // present.
    LogCenter::shared().clear();
    CapabilityStore store;
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(kCategory).isEmpty());
    EXPECT_TRUE(store.capabilities().isEmpty());
}

}  // namespace
