#include "Core/AppPaths.h"
#include "Devices/DeviceStore.h"
#include "Onvif/CapabilityStore.h"

#include "FakeCredentialStore.h"
#include "support/LogWatch.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString kDevice = QStringLiteral("设备");

QJsonObject record(const QString& id, const QString& name, const QString& rtsp)
{
    return QJsonObject{{"id", id},        {"name", name},      {"protocolType", "onvif"}, {"rtspURL", rtsp},
                       {"onvifURL", ""}, {"subStreamURL", ""}, {"username", "admin"},     {"createdAt", 700000000.0}};
}

// The data folder on a small disk that is then filled to the last byte.
class FullDisk : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        previousDataDir = AppPaths::dataDir();
        AppPaths::setDataDirForTesting(disk.path());
    }
    void TearDown() override { AppPaths::setDataDirForTesting(previousDataDir); }

    std::unique_ptr<DeviceStore> open(int retryMs = 60000)
    {
        DeviceStore::Dependencies deps;
        deps.fileURL = AppPaths::filePath(QStringLiteral("devices.json"));
        deps.credentials = keyring;
        deps.retryMs = retryMs;
        auto store = std::make_unique<DeviceStore>(deps);
        EXPECT_TRUE(vtltest::waitUntil([&] { return !store->isLoadingCredentials(); }));
        return store;
    }
    QString path(const char* name) const { return disk.path() + u'/' + QLatin1String(name); }

    vtltest::SmallDisk disk;
    QString previousDataDir;
    std::shared_ptr<FakeCredentialStore> keyring = std::make_shared<FakeCredentialStore>();
};

TEST_F(FullDisk, SavesFailLoudlyAndLeaveEveryFileAsItWas)
{
    const QString first = QStringLiteral("11111111-1111-1111-1111-111111111111");
    const QString second = QStringLiteral("22222222-2222-2222-2222-222222222222");
    keyring->entries.insert(first, QStringLiteral("pw-1"));
    keyring->entries.insert(second, QStringLiteral("pw-2"));
    vtltest::writeFile(path("devices.json"), QJsonDocument(QJsonArray{record(first, "门口", "rtsp://10.0.0.1/s"),
                                                             record(second, "后院", "rtsp://10.0.0.2/s")})
                                        .toJson(QJsonDocument::Compact));
    OnvifCapabilities probed;
    probed.services = {{"http://www.onvif.org/ver10/events/wsdl", "http://10.0.0.1/ev", "2"}};
    probed.probedAt = 700000000.0;
    vtltest::writeFile(path("capabilities.json"),
              QJsonDocument(QJsonObject{{"version", CapabilityStore::kFileVersion},
                                        {"items", QJsonObject{{first, probed.toJson()}, {second, probed.toJson()}}}})
                  .toJson(QJsonDocument::Compact));
    const QByteArray listBefore = vtltest::readFile(path("devices.json"));
    const QByteArray cacheBefore = vtltest::readFile(path("capabilities.json"));

    {
        auto store = open();
        CapabilityStore cache;
        ASSERT_EQ(store->devices().size(), 2);
        ASSERT_EQ(cache.capabilities().size(), 2);
        disk.fill();
        LogCenter::shared().clear();

        CameraDevice added;
        added.rtspURL = QStringLiteral("rtsp://10.0.0.3/s");
        EXPECT_FALSE(store->add(added));
        EXPECT_FALSE(store->remove(QUuid::fromString(first)));
        cache.removeEntry(QUuid::fromString(first));
        cache.save();

        EXPECT_EQ(vtltest::readFile(path("devices.json")), listBefore);
        EXPECT_EQ(vtltest::readFile(path("capabilities.json")), cacheBefore);
        logwatch::settle();
        EXPECT_EQ(logwatch::lines(kDevice).filter(QStringLiteral("[error] 设备清单保存失败：")).size(), 2);
        EXPECT_EQ(logwatch::lines(QStringLiteral("能力")).filter(QStringLiteral("[error] 能力缓存保存失败：")).size(), 1);
    }

    // The next start, with space again, shows every camera with its password.
    disk.release();
    auto restarted = open();
    ASSERT_EQ(restarted->devices().size(), 2);
    EXPECT_EQ(restarted->devices()[0].password, QStringLiteral("pw-1"));
    EXPECT_EQ(restarted->devices()[1].password, QStringLiteral("pw-2"));
    EXPECT_EQ(CapabilityStore().capabilities().size(), 2);
}

TEST_F(FullDisk, MigrationWithoutSpaceKeepsTheOldListAndWritesNoEmptyBackup)
{
    const QString id = QStringLiteral("33333333-3333-3333-3333-333333333333");
    vtltest::writeFile(path("devices.json"),
              QJsonDocument(QJsonArray{record(id, "门口", "rtsp://admin:Secret-3@10.0.0.3/s")}).toJson());
    const QByteArray before = vtltest::readFile(path("devices.json"));
    disk.fill();
    LogCenter::shared().clear();
    {
        auto store = open();
        ASSERT_EQ(store->devices().size(), 1);
        EXPECT_EQ(store->devices()[0].rtspURL, QStringLiteral("rtsp://admin:Secret-3@10.0.0.3/s")) << "not moved without a backup";
        EXPECT_EQ(vtltest::readFile(path("devices.json")), before);
        EXPECT_TRUE(QDir(disk.path()).entryList({QStringLiteral("devices.json.bak-*")}, QDir::Files).isEmpty());
        logwatch::settle();
        const QStringList lines = logwatch::lines(kDevice);
        EXPECT_EQ(lines.filter(QStringLiteral("[warn] 清洗前备份设备清单失败：")).size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("清洗前已备份")).isEmpty());
    }
    disk.release();
    auto restarted = open();
    ASSERT_EQ(restarted->devices().size(), 1);
    EXPECT_EQ(restarted->devices()[0].password, QStringLiteral("Secret-3"));
}

// Without room for the backup nothing is moved; once there is room again, within the same
// run, the backup is written, the password moves to the keyring and leaves the file.
TEST_F(FullDisk, AMigrationWithoutItsBackupWaitsAndFinishesOnceThereIsRoom)
{
    const QString id = QStringLiteral("44444444-4444-4444-4444-444444444444");
    vtltest::writeFile(path("devices.json"),
                       QJsonDocument(QJsonArray{record(id, "门口", "rtsp://admin:Secret-4@10.0.0.4/s")}).toJson());
    const QByteArray before = vtltest::readFile(path("devices.json"));
    disk.fill();
    LogCenter::shared().clear();
    auto store = open(50);
    ASSERT_EQ(store->devices().size(), 1);
    EXPECT_EQ(store->devices()[0].rtspURL, QStringLiteral("rtsp://admin:Secret-4@10.0.0.4/s")) << "nothing moved yet";
    EXPECT_TRUE(keyring->entries.isEmpty());
    EXPECT_EQ(vtltest::readFile(path("devices.json")), before);

    disk.release();
    ASSERT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.0.0.4")));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !vtltest::readFile(path("devices.json")).contains("Secret-4"); }));
    EXPECT_EQ(keyring->entries.value(id), QStringLiteral("Secret-4"));
    EXPECT_EQ(store->devices()[0].password, QStringLiteral("Secret-4"));
    const QStringList backups = QDir(disk.path()).entryList({QStringLiteral("devices.json.bak-*")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(kDevice).filter(QStringLiteral("清洗前备份设备清单失败")).size(), 1);
}

// While the move waits for room for its backup, each camera works with the credentials it
// was read with (the keyring's password where it has one) and nothing is stored anywhere
// else yet; once the move lands, its line names every camera, an ONVIF-only one too.
TEST_F(FullDisk, CamerasKeepTheirCredentialsWhileTheMoveWaits)
{
    const QString rtspOnly = QStringLiteral("55555555-5555-5555-5555-555555555555");
    const QString onvifOnly = QStringLiteral("66666666-6666-6666-6666-666666666666");
    const QString inKeyring = QStringLiteral("77777777-7777-7777-7777-777777777777");
    keyring->entries.insert(inKeyring, QStringLiteral("Keyring-7"));
    QJsonObject first = record(rtspOnly, "门口", "rtsp://cam5:Secret-5@10.0.0.5/s");
    QJsonObject second = record(onvifOnly, "后院", "");
    second.insert("onvifURL", "http://cam6:Secret-6@10.0.0.6/onvif/device_service");
    QJsonObject third = record(inKeyring, "车库", "rtsp://cam7:Secret-7@10.0.0.7/s");
    for (QJsonObject* device : {&first, &second, &third})
        device->insert("username", "");
    vtltest::writeFile(path("devices.json"), QJsonDocument(QJsonArray{first, second, third}).toJson());
    const QByteArray before = vtltest::readFile(path("devices.json"));
    disk.fill();
    LogCenter::shared().clear();
    auto store = open(50);
    ASSERT_EQ(store->devices().size(), 3);
    const QList<CameraDevice> waiting = store->devices();
    EXPECT_EQ(waiting[0].rtspURL, QStringLiteral("rtsp://cam5:Secret-5@10.0.0.5/s")) << "nothing moved yet";
    EXPECT_EQ(waiting[1].onvifURL, QStringLiteral("http://cam6:Secret-6@10.0.0.6/onvif/device_service"));
    const QStringList credentials{waiting[0].username, waiting[0].password, waiting[1].username, waiting[1].password,
                                  waiting[2].username, waiting[2].password};
    EXPECT_EQ(credentials, (QStringList{"cam5", "Secret-5", "cam6", "Secret-6", "cam7", "Keyring-7"}));
    logwatch::settle();
    EXPECT_EQ(keyring->entries.keys(), QStringList{inKeyring});
    EXPECT_EQ(vtltest::readFile(path("devices.json")), before);

    disk.release();
    ASSERT_TRUE(logwatch::waitFor(
        kDevice, QStringLiteral("[warn] 已清洗 3 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.0.0.5, 10.0.0.6, 10.0.0.7")));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !vtltest::readFile(path("devices.json")).contains("Secret-"); }));
    EXPECT_EQ(keyring->entries.value(rtspOnly), QStringLiteral("Secret-5"));
    EXPECT_EQ(keyring->entries.value(onvifOnly), QStringLiteral("Secret-6"));
    EXPECT_EQ(keyring->entries.value(inKeyring), QStringLiteral("Keyring-7"));
    EXPECT_EQ(store->devices()[1].onvifURL, QStringLiteral("http://10.0.0.6/onvif/device_service"));
    EXPECT_EQ(store->devices()[2].password, QStringLiteral("Keyring-7"));
}

// A change saved while the disk is full is written by the retry timer once there is room,
// without another change, and the log says the list is written again.
TEST_F(FullDisk, AFailedSaveIsTriedAgainUntilItLands)
{
    auto store = open(50);
    disk.fill();
    LogCenter::shared().clear();
    CameraDevice added;
    added.rtspURL = QStringLiteral("rtsp://10.0.0.5/s");
    EXPECT_FALSE(store->add(added));
    EXPECT_FALSE(vtltest::readFile(path("devices.json")).contains("10.0.0.5"));
    disk.release();
    ASSERT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[info] 设备清单已恢复写入")));
    EXPECT_TRUE(vtltest::readFile(path("devices.json")).contains("rtsp://10.0.0.5/s"));
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(kDevice).filter(QStringLiteral("[error] 设备清单保存失败：")).size(), 1);
}

// The capability cache written while the disk is full lands once there is room, by its
// retry timer alone; one line says it failed, one that it recovered.
TEST_F(FullDisk, TheCapabilityCacheIsWrittenOnceThereIsRoom)
{
    CapabilityStore cache;
    cache.setRetryIntervalForTesting(50);
    disk.fill();
    LogCenter::shared().clear();
    cache.save();
    EXPECT_FALSE(QFile::exists(path("capabilities.json")));
    disk.release();
    ASSERT_TRUE(logwatch::waitFor(QStringLiteral("能力"), QStringLiteral("[info] 能力缓存已恢复写入")));
    EXPECT_EQ(QJsonDocument::fromJson(vtltest::readFile(path("capabilities.json"))).object(),
              (QJsonObject{{"version", CapabilityStore::kFileVersion}, {"items", QJsonObject{}}}));
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(QStringLiteral("能力")).filter(QStringLiteral("[error] 能力缓存保存失败：")).size(), 1);
}

}  // namespace
