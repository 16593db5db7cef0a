#include "Devices/DeviceStore.h"

#include "FakeCredentialStore.h"
#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "Core/GuardedFileRead.h"
#include "Devices/KeychainCredentialStore.h"
#include "Log/Redaction.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString kDevice = QStringLiteral("设备");

QJsonObject record(const QString& id, const QString& rtsp, const QString& onvif = {}, const QString& sub = {})
{
    return QJsonObject{{"id", id},       {"name", "cam"},          {"protocolType", "rtsp"},
                       {"rtspURL", rtsp}, {"onvifURL", onvif},      {"subStreamURL", sub},
                       {"username", ""},  {"createdAt", 700000000.0}};
}

QStringList filesMatching(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files);
}

class RegistryFixture : public testing::Test {
protected:
    QTemporaryDir dir;
    QString listPath() const { return dir.path() + QStringLiteral("/devices.json"); }
    std::shared_ptr<FakeCredentialStore> fake = std::make_shared<FakeCredentialStore>();

    std::unique_ptr<DeviceStore> open(std::shared_ptr<CredentialStore> credentials = nullptr)
    {
        DeviceStore::Dependencies deps;
        deps.fileURL = listPath();
        deps.credentials = credentials ? credentials : fake;
        auto store = std::make_unique<DeviceStore>(deps);
        EXPECT_TRUE(vtltest::waitUntil([&] { return !store->isLoadingCredentials(); }));
        return store;
    }

    void writeList(const QJsonArray& records) { vtltest::writeFile(listPath(), QJsonDocument(records).toJson()); }
};

// ---- Real keyring (Secret Service of the test session) ----

QStringList keyringEntries(const QString& service)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"search", "--all", "server", service});
    tool.waitForFinished(20000);
    QStringList users;
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QStringLiteral("attribute.user = ")))
            users << line.mid(17).trimmed();
    }
    users.sort();
    return users;
}

TEST_F(RegistryFixture, MigrationMovesSecretsIntoTheKeyring)
{
    const QString service = QStringLiteral("Vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString stored = QStringLiteral("11111111-1111-1111-1111-111111111111");
    const QString embedded = QStringLiteral("22222222-2222-2222-2222-222222222222");
    const QString plain = QStringLiteral("33333333-3333-3333-3333-333333333333");
    QJsonObject old = record(stored, "rtsp://10.0.0.1/live");
    old.insert("password", "Stored-Secret-1");
    writeList({old, record(embedded, "rtsp://admin:Embedded-Secret-2@10.0.0.2:554/s1", "http://10.0.0.2/onvif"),
               record(plain, "rtsp://10.0.0.3/live")});

    auto keychain = std::make_shared<KeychainCredentialStore>(service);
    {
        auto store = open(keychain);
        ASSERT_EQ(store->devices().size(), 3);
        EXPECT_EQ(store->devices()[0].password, QStringLiteral("Stored-Secret-1"));
        EXPECT_EQ(store->devices()[1].username, QStringLiteral("admin"));
        EXPECT_EQ(store->devices()[1].password, QStringLiteral("Embedded-Secret-2"));
        EXPECT_EQ(store->devices()[1].rtspURL, QStringLiteral("rtsp://10.0.0.2:554/s1"));

        // The file loses its secrets once the keyring has confirmed them.
        ASSERT_TRUE(vtltest::waitUntil([&] {
            const QByteArray bytes = vtltest::readFile(listPath());
            return !bytes.contains("Secret") && !bytes.contains("password");
        }, std::chrono::seconds(30))) << vtltest::readFile(listPath()).constData();
        EXPECT_EQ(keyringEntries(service), (QStringList{stored.toUpper(), embedded.toUpper()}));

        const QStringList backups = filesMatching(dir.path(), QStringLiteral("devices.json.bak-*"));
        ASSERT_EQ(backups.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^devices\\.json\\.bak-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$"))
                        .match(backups[0]).hasMatch()) << backups[0].toStdString();
        const QByteArray backup = vtltest::readFile(dir.path() + u'/' + backups[0]);
        EXPECT_FALSE(backup.contains("Secret")) << backup.constData();
        EXPECT_TRUE(backup.contains("rtsp://admin:***@10.0.0.2:554/s1")) << backup.constData();
        EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.0.0.2")));
        EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[info] 清洗前已备份设备清单 → ") + backups[0]));
    }

    // A fresh load takes the passwords back from the keyring and migrates nothing more.
    auto reloaded = open(keychain);
    ASSERT_EQ(reloaded->devices().size(), 3);
    EXPECT_EQ(reloaded->devices()[0].password, QStringLiteral("Stored-Secret-1"));
    EXPECT_EQ(reloaded->devices()[1].password, QStringLiteral("Embedded-Secret-2"));
    EXPECT_EQ(reloaded->devices()[2].password, QString());
    EXPECT_EQ(filesMatching(dir.path(), QStringLiteral("devices.json.bak-*")).size(), 1);

    ASSERT_TRUE(reloaded->remove(QUuid::fromString(stored)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return keyringEntries(service) == QStringList{embedded.toUpper()}; },
                                   std::chrono::seconds(30)));
    CameraDevice edited = reloaded->devices()[0];
    edited.password.clear();
    ASSERT_TRUE(reloaded->update(edited));
    EXPECT_TRUE(vtltest::waitUntil([&] { return keyringEntries(service).isEmpty(); }, std::chrono::seconds(30)));
}

// The keyring is read before the migration: its password wins over one still embedded
// in an address, and its entry is left as it was.
TEST_F(RegistryFixture, KeyringPasswordWinsOverAnEmbeddedOne)
{
    const QString service = QStringLiteral("Vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString inKeyring = QStringLiteral("55555555-5555-5555-5555-555555555555");
    const QString onlyEmbedded = QStringLiteral("66666666-6666-6666-6666-666666666666");
    auto keychain = std::make_shared<KeychainCredentialStore>(service);
    std::optional<CredentialStore::Outcome> seeded;
    keychain->write(inKeyring.toUpper(), QStringLiteral("Keyring-Secret-1"),
                    [&](CredentialStore::Outcome outcome) { seeded = outcome; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return seeded.has_value(); }, std::chrono::seconds(30)));
    ASSERT_EQ(*seeded, CredentialStore::Outcome::Ok);
    writeList({record(inKeyring, "rtsp://admin:Embedded-Secret-1@10.0.0.5/s1"),
               record(onlyEmbedded, "rtsp://admin:Embedded-Secret-2@10.0.0.6/s1")});

    LogCenter::shared().clear();
    auto store = open(keychain);
    ASSERT_EQ(store->devices().size(), 2);
    EXPECT_EQ(store->devices()[0].password, QStringLiteral("Keyring-Secret-1"));
    EXPECT_EQ(store->devices()[0].rtspURL, QStringLiteral("rtsp://10.0.0.5/s1"));
    EXPECT_EQ(store->devices()[0].username, QStringLiteral("admin"));
    EXPECT_EQ(store->devices()[1].password, QStringLiteral("Embedded-Secret-2"));
    EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[warn] 已清洗 2 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.0.0.5, 10.0.0.6")));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !vtltest::readFile(listPath()).contains("Secret"); }, std::chrono::seconds(30)))
        << vtltest::readFile(listPath()).constData();

    // A fresh load reads both back from the keyring: the first entry was not overwritten.
    auto reloaded = open(keychain);
    ASSERT_EQ(reloaded->devices().size(), 2);
    EXPECT_EQ(reloaded->devices()[0].password, QStringLiteral("Keyring-Secret-1"));
    EXPECT_EQ(reloaded->devices()[1].password, QStringLiteral("Embedded-Secret-2"));
    EXPECT_EQ(filesMatching(dir.path(), QStringLiteral("devices.json.bak-*")).size(), 1);
}

// ---- Migration rules ----

struct MigrationCase {
    const char* label;
    QJsonObject input;
    const char* username;
    const char* password;
    const char* rtsp;
    const char* onvif;
    const char* warning;  // "" = no migration
};

void PrintTo(const MigrationCase& c, std::ostream* os)
{
    *os << c.label;
}

class MigrationTest : public RegistryFixture, public testing::WithParamInterface<MigrationCase> {};

TEST_P(MigrationTest, SplitsCredentialsOutOfAddresses)
{
    const MigrationCase& c = GetParam();
    writeList({c.input});
    LogCenter::shared().clear();
    auto store = open();
    ASSERT_EQ(store->devices().size(), 1);
    const CameraDevice& d = store->devices()[0];
    EXPECT_EQ(d.username, QString::fromUtf8(c.username));
    EXPECT_EQ(d.password, QString::fromUtf8(c.password));
    EXPECT_EQ(d.rtspURL, QString::fromUtf8(c.rtsp));
    EXPECT_EQ(d.onvifURL, QString::fromUtf8(c.onvif));
    logwatch::settle();
    const QStringList warnings = logwatch::lines(kDevice).filter(QStringLiteral("[warn] 已清洗"));
    if (*c.warning) {
        EXPECT_EQ(warnings, QStringList{QString::fromUtf8(c.warning)});
        const QStringList backups = filesMatching(dir.path(), QStringLiteral("devices.json.bak-*"));
        ASSERT_EQ(backups.size(), 1);
        // Whatever credentials the backup's addresses still carry have a masked password.
        const QByteArray backup = vtltest::readFile(dir.path() + u'/' + backups[0]);
        for (const QJsonValue& device : QJsonDocument::fromJson(backup).array()) {
            for (const char* key : {"rtspURL", "onvifURL", "subStreamURL"}) {
                const QString password = Redaction::split(device.toObject().value(QLatin1String(key)).toString()).password;
                EXPECT_TRUE(password.isEmpty() || password == QStringLiteral("***")) << backup.constData();
            }
        }
        // An address the move left alone is backed up as it was.
        if (d.onvifURL == c.input.value(QLatin1String("onvifURL")).toString()) {
            const QJsonArray backedUp = QJsonDocument::fromJson(backup).array();
            ASSERT_EQ(backedUp.size(), 1);
            EXPECT_EQ(backedUp.at(0).toObject().value(QLatin1String("onvifURL")).toString(), d.onvifURL);
        }
    } else {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(filesMatching(dir.path(), QStringLiteral("devices.json.bak-*")).isEmpty());
    }
}

QJsonObject with(QJsonObject object, const char* key, const char* value)
{
    object.insert(QLatin1String(key), QString::fromUtf8(value));
    return object;
}

const QString kId = QStringLiteral("44444444-4444-4444-4444-444444444444");

INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationTest,
    testing::Values(
        MigrationCase{"embedded", record(kId, "rtsp://u:p@10.1.1.5/s"), "u", "p", "rtsp://10.1.1.5/s", "",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        MigrationCase{"user kept", with(record(kId, "rtsp://u:p@10.1.1.5/s"), "username", "keep"), "keep", "p",
                      "rtsp://10.1.1.5/s", "", "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        MigrationCase{"user only", record(kId, "rtsp://u@10.1.1.5/s"), "u", "", "rtsp://10.1.1.5/s", "",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        MigrationCase{"rtsp wins", record(kId, "rtsp://a:1@10.1.1.5/s", "http://b:2@10.1.1.5/onvif"), "a", "1",
                      "rtsp://10.1.1.5/s", "http://10.1.1.5/onvif",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        MigrationCase{"onvif only", record(kId, "", "http://b:2@10.1.1.6/onvif"), "b", "2", "",
                      "http://10.1.1.6/onvif", "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.6"},
        MigrationCase{"spaces", record(kId, " \trtsp://10.1.1.7/s "), "", "", "rtsp://10.1.1.7/s", "",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.7"},
        MigrationCase{"slash in password", record(kId, "rtsp://admin:pa/ss@10.1.1.5:554/s"), "admin", "pa/ss",
                      "rtsp://10.1.1.5:554/s", "", "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        MigrationCase{"at and slash in password", record(kId, "rtsp://admin:x@y/z@10.1.1.5/s"), "admin", "x@y/z",
                      "rtsp://10.1.1.5/s", "", "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        // A "?" or "#" before any "/" is in the password: the camera is the host after the "@".
        MigrationCase{"query mark in password", record(kId, "rtsp://admin:2024?x@10.1.1.5:554/s"), "admin", "2024?x",
                      "rtsp://10.1.1.5:554/s", "", "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        MigrationCase{"hash in password",
                      record(kId, "rtsp://admin:1234#abcd@10.1.1.5:554/s", "http://admin:1234#abcd@10.1.1.5/onvif"),
                      "admin", "1234#abcd", "rtsp://10.1.1.5:554/s", "http://10.1.1.5/onvif",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        // An "@" after an undotted host and its port is in the path: the address stays.
        MigrationCase{"at in query", record(kId, "rtsp://nvr:554/Streaming/Channels/101?auth=a@b"), "", "",
                      "rtsp://nvr:554/Streaming/Channels/101?auth=a@b", "", ""},
        MigrationCase{"at in path", record(kId, "rtsp://localhost:8554/live@x"), "", "", "rtsp://localhost:8554/live@x",
                      "", ""},
        MigrationCase{"beside one that moves",
                      record(kId, "rtsp://u:p@10.1.1.5/s", "http://nvr:8080/onvif/device_service?auth=a@b"), "u", "p",
                      "rtsp://10.1.1.5/s", "http://nvr:8080/onvif/device_service?auth=a@b",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        // Host "admin", port 12 as the client reads it: it stays, and so does its backup.
        MigrationCase{"port like password beside one that moves",
                      record(kId, "rtsp://u:p@10.1.1.5/s", "http://admin:12/34@10.1.1.5/onvif"), "u", "p",
                      "rtsp://10.1.1.5/s", "http://admin:12/34@10.1.1.5/onvif",
                      "[warn] 已清洗 1 台设备地址中内嵌的明文凭据（迁移至独立字段）：10.1.1.5"},
        // Rewritten, it would send the client to another host ("y", user "cam"): it stays.
        MigrationCase{"client reads it otherwise", record(kId, "rtsp://u:p/q@cam:x/live@y"), "", "",
                      "rtsp://u:p/q@cam:x/live@y", "", ""},
        MigrationCase{"stored password only", with(record(kId, "rtsp://10.1.1.8/s"), "password", "pw"), "", "pw",
                      "rtsp://10.1.1.8/s", "", ""},
        MigrationCase{"clean", record(kId, "rtsp://10.1.1.9/s"), "", "", "rtsp://10.1.1.9/s", "", ""}),
    [](const testing::TestParamInfo<MigrationCase>& info) {
        return QString::fromUtf8(info.param.label).replace(u' ', u'_').toStdString();
    });

// ---- File handling ----

TEST_F(RegistryFixture, MissingAndEmptyListsWriteNothing)
{
    {
        auto store = open();
        EXPECT_TRUE(store->devices().isEmpty());
        EXPECT_FALSE(QFile::exists(listPath()));
    }
    vtltest::writeFile(listPath(), "[]");
    const QDateTime before = QFileInfo(listPath()).lastModified();
    auto store = open();
    EXPECT_TRUE(store->devices().isEmpty());
    vtltest::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(vtltest::readFile(listPath()), QByteArray("[]"));
    EXPECT_EQ(QFileInfo(listPath()).lastModified(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"devices.json"});
}

TEST_F(RegistryFixture, CorruptListIsSetAsideNeverOverwritten)
{
    for (const QByteArray& bytes : {QByteArray("[{\"id\":"), QByteArray("{\"not\":\"a list\"}"), QByteArray("[1,2]")}) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        vtltest::writeFile(listPath(), bytes);
        LogCenter::shared().clear();
        auto store = open();
        EXPECT_TRUE(store->devices().isEmpty());
        const QStringList aside = filesMatching(dir.path(), QStringLiteral("devices.json.corrupt-*"));
        ASSERT_EQ(aside.size(), 1) << bytes.constData();
        EXPECT_EQ(vtltest::readFile(dir.path() + u'/' + aside[0]), bytes);
        EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[error] 设备清单内容无法解析，已另存为 %1，以空清单启动")
                                                   .arg(aside[0])));

        CameraDevice added;
        added.rtspURL = QStringLiteral("rtsp://10.0.0.9/live");
        EXPECT_TRUE(store->add(added));
        EXPECT_EQ(vtltest::readFile(dir.path() + u'/' + aside[0]), bytes);
        EXPECT_TRUE(vtltest::readFile(listPath()).contains("rtsp://10.0.0.9/live"));
    }
}

// Whatever sits at the list's path, the store neither hangs on it nor overwrites it: it
// is set aside as it was, with one line naming the copy, and the next change is saved.
// A link, even to a good list, is never followed.
TEST_F(RegistryFixture, PlantedListsAreSetAsideAsTheyWere)
{
    const QByteArray list =
        QJsonDocument(QJsonArray{record(QUuid::createUuid().toString(QUuid::WithoutBraces), "rtsp://10.0.0.7/live")})
            .toJson();
    QList<vtltest::PlantedFile> plantedFiles = vtltest::plantedFiles(64LL * 1024 * 1024);
    plantedFiles.append({vtltest::PlantedFile::Kind::LinkToFile, 0, list});
    for (const vtltest::PlantedFile& planted : std::as_const(plantedFiles)) {
        SCOPED_TRACE(planted.name());
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        planted.plant(listPath());
        logwatch::settle();
        LogCenter::shared().clear();
        std::unique_ptr<DeviceStore> store;
        {
            const vtltest::HangWatchdog watchdog(QStringLiteral("devices.json: ") + planted.name());
            store = open();
        }
        EXPECT_TRUE(store->devices().isEmpty());
        const QStringList aside = vtltest::filesSetAside(listPath());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(planted.isAt(aside.first()));
        logwatch::settle();
        const QStringList lines = logwatch::lines(kDevice);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[error] 设备清单")));
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral("，已另存为 %1，以空清单启动").arg(QFileInfo(aside.first()).fileName())))
            << lines.first().toStdString();
        if (planted.isLink()) {
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[error] 设备清单是符号链接"))) << lines.first().toStdString();
        }

        CameraDevice added;
        added.rtspURL = QStringLiteral("rtsp://10.0.0.9/live");
        EXPECT_TRUE(store->add(added));
        EXPECT_TRUE(planted.isAt(aside.first()));
        const GuardedFileRead saved = readFileGuarded(listPath(), 1 << 20, FileLinks::Refuse);
        ASSERT_TRUE(saved.isRead()) << saved.reason.toStdString();
        EXPECT_TRUE(saved.bytes.contains("rtsp://10.0.0.9/live"));
    }
}

TEST_F(RegistryFixture, ChangesAreSavedAndFailuresReported)
{
    auto store = open();
    CameraDevice first;
    first.name = QStringLiteral("门口");
    first.password = QStringLiteral("pw-1");
    CameraDevice second = first;
    second.id = QUuid::createUuid();
    ASSERT_TRUE(store->add(first));
    ASSERT_TRUE(store->add(second));
    ASSERT_TRUE(store->add(first));  // the same identifier twice

    CameraDevice unknown;
    const QByteArray saved = vtltest::readFile(listPath());
    EXPECT_FALSE(store->update(unknown));
    EXPECT_EQ(vtltest::readFile(listPath()), saved);

    EXPECT_TRUE(store->remove(first.id));
    ASSERT_EQ(store->devices().size(), 1);
    EXPECT_EQ(store->devices()[0].id, second.id);
    EXPECT_FALSE(vtltest::readFile(listPath()).contains("pw-1"));
    EXPECT_TRUE(vtltest::waitUntil([&] {
        return fake->entries.keys() == QStringList{second.id.toString(QUuid::WithoutBraces).toUpper()};
    }));

    // A list file whose folder cannot exist: the caller and the log learn of it.
    DeviceStore::Dependencies deps;
    vtltest::writeFile(dir.path() + QStringLiteral("/blocker"), "x");
    deps.fileURL = dir.path() + QStringLiteral("/blocker/devices.json");
    deps.credentials = fake;
    DeviceStore broken(deps);
    LogCenter::shared().clear();
    EXPECT_FALSE(broken.add(first));
    EXPECT_EQ(broken.devices().size(), 1);
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(kDevice).filter(QStringLiteral("[error] 设备清单保存失败：")).size(), 1);
}

TEST_F(RegistryFixture, UnavailableKeyringKeepsPasswordsOutOfTheFile)
{
    fake->available = false;
    QJsonObject old = record(kId, "rtsp://10.0.0.1/live");
    old.insert("password", "Old-Secret");
    writeList({old});
    LogCenter::shared().clear();
    auto store = open();
    CameraDevice added;
    added.password = QStringLiteral("New-Secret");
    ASSERT_TRUE(store->add(added));
    EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[warn] 凭据存储（系统钥匙串）不可用：密码仅保存在内存中，不会写入文件")));
    EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[warn] 系统钥匙串不可用：密码仍保存在 devices.json 中（保持原位置），钥匙串可用后再移出")));
    EXPECT_EQ(store->devices()[1].password, QStringLiteral("New-Secret"));
    const QByteArray bytes = vtltest::readFile(listPath());
    EXPECT_FALSE(bytes.contains("New-Secret"));
    EXPECT_TRUE(bytes.contains("Old-Secret")) << "a password not yet in the keyring must not be lost";

    // Once the keyring answers, the next save moves the old password out of the file.
    fake->available = true;
    ASSERT_TRUE(store->update(store->devices()[0]));
    EXPECT_TRUE(vtltest::waitUntil([&] { return !vtltest::readFile(listPath()).contains("Secret"); }));
    // The new password's write is answered on its own turn, after the one that cleaned the file.
    vtltest::waitUntil([&] { return fake->entries.size() == 2; });
    EXPECT_EQ(fake->entries.size(), 2);
}

}  // namespace

namespace {

// One element that is no device record costs that element only: the others load, the file
// as it was is kept beside it, and the next save writes the cameras that loaded.
TEST_F(RegistryFixture, ABadElementCostsOneCamera)
{
    const QByteArray bytes = QJsonDocument(QJsonArray{record(QStringLiteral("11111111-1111-1111-1111-111111111111"),
                                                             "rtsp://10.0.0.1/live"),
                                                      42,
                                                      record(QStringLiteral("22222222-2222-2222-2222-222222222222"),
                                                             "rtsp://10.0.0.2/live"),
                                                      QStringLiteral("not a camera")})
                                 .toJson(QJsonDocument::Compact);
    vtltest::writeFile(listPath(), bytes);
    LogCenter::shared().clear();
    auto store = open();
    ASSERT_EQ(store->devices().size(), 2);
    EXPECT_EQ(store->devices()[1].rtspURL, QStringLiteral("rtsp://10.0.0.2/live"));
    const QStringList aside = filesMatching(dir.path(), QStringLiteral("devices.json.corrupt-*"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(vtltest::readFile(dir.path() + u'/' + aside[0]), bytes);
    EXPECT_EQ(vtltest::readFile(listPath()), bytes) << "nothing is rewritten before a change";
    EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[error] 设备清单第 2、4 条记录无法解析，已跳过（其余 2 台照常载入）；原文件已另存为 ")
                                               + aside[0]));

    CameraDevice added;
    added.rtspURL = QStringLiteral("rtsp://10.0.0.3/live");
    ASSERT_TRUE(store->add(added));
    const QJsonArray saved = QJsonDocument::fromJson(vtltest::readFile(listPath())).array();
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(vtltest::readFile(dir.path() + u'/' + aside[0]), bytes);
}

// A record with a name or address far longer than any camera's never reaches the views:
// it is skipped like a broken one, and the file as it was is kept beside the list.
TEST_F(RegistryFixture, ARecordWithAnOverlongTextIsSkipped)
{
    for (const char* field : {"name", "rtspURL", "location"}) {
        SCOPED_TRACE(field);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        QJsonObject overlong = record(QStringLiteral("22222222-2222-2222-2222-222222222222"), "rtsp://10.0.0.2/live");
        overlong.insert(QLatin1String(field), QString(2 * 1024 * 1024, u'长'));
        const QByteArray bytes = QJsonDocument(QJsonArray{record(QStringLiteral("11111111-1111-1111-1111-111111111111"),
                                                                 "rtsp://10.0.0.1/live"),
                                                          overlong})
                                     .toJson(QJsonDocument::Compact);
        vtltest::writeFile(listPath(), bytes);
        LogCenter::shared().clear();
        auto store = open();
        ASSERT_EQ(store->devices().size(), 1);
        EXPECT_EQ(store->devices()[0].rtspURL, QStringLiteral("rtsp://10.0.0.1/live"));
        const QStringList aside = filesMatching(dir.path(), QStringLiteral("devices.json.corrupt-*"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(vtltest::readFile(dir.path() + u'/' + aside[0]), bytes);
        EXPECT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[error] 设备清单第 2 条记录无法解析，已跳过（其余 1 台照常载入）；原文件已另存为 ")
                                                   + aside[0]));
    }
}

// Two records with one identifier: the second gets a fresh one at load, each keeps the
// password it came with, and after a save each has its own keyring entry.
TEST_F(RegistryFixture, RepeatedIdentifiersGetTheirOwnKeyringEntries)
{
    const QString shared = QStringLiteral("55555555-5555-5555-5555-555555555555");
    QJsonObject second = record(shared, "rtsp://10.0.0.2/live");
    second.insert("name", "后门");
    second.insert("password", "Second-Secret");
    QJsonObject first = record(shared, "rtsp://10.0.0.1/live");
    first.insert("name", "前门");
    fake->entries.insert(shared, QStringLiteral("First-Secret"));
    writeList({first, second});
    LogCenter::shared().clear();
    QUuid fresh;
    {
        auto store = open();
        ASSERT_EQ(store->devices().size(), 2);
        EXPECT_EQ(store->devices()[0].id, QUuid::fromString(shared));
        fresh = store->devices()[1].id;
        EXPECT_NE(fresh, QUuid::fromString(shared));
        EXPECT_EQ(store->devices()[0].password, QStringLiteral("First-Secret"));
        EXPECT_EQ(store->devices()[1].password, QStringLiteral("Second-Secret"));
        EXPECT_TRUE(logwatch::waitFor(
            kDevice, QStringLiteral("[warn] 设备清单中 1 台设备的标识与前面的设备重复，已改用新标识（下次保存时写入）：后门")));
        ASSERT_TRUE(store->update(store->devices()[0]));
        ASSERT_TRUE(vtltest::waitUntil([&] { return fake->entries.size() == 2 && !vtltest::readFile(listPath()).contains("Secret"); }));
    }
    EXPECT_EQ(fake->entries.value(shared), QStringLiteral("First-Secret"));
    EXPECT_EQ(fake->entries.value(CameraDevice::identifierText(fresh)), QStringLiteral("Second-Secret"));
    auto reopened = open();
    ASSERT_EQ(reopened->devices().size(), 2);
    EXPECT_EQ(reopened->devices()[1].id, fresh);
    EXPECT_EQ(reopened->devices()[0].password, QStringLiteral("First-Secret"));
    EXPECT_EQ(reopened->devices()[1].password, QStringLiteral("Second-Secret"));
}

}  // namespace

namespace {

// Every file under the data folder, name -> bytes.
QMap<QString, QByteArray> filesIn(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, vtltest::readFile(dir + u'/' + name));
    return files;
}

// A password that came in an address stays in that address while no keyring takes it: no
// new plain field appears, the backup is masked, and the log says where the password is.
// With a keyring, the file and the backup end up holding no secret at all.
TEST_F(RegistryFixture, EmbeddedPasswordStaysWhereItWasWithoutAKeyring)
{
    const QByteArray original =
        QJsonDocument(QJsonArray{record(kId, "rtsp://admin:Embedded-Secret@10.0.0.7:554/s1", "http://10.0.0.7/onvif")})
            .toJson(QJsonDocument::Compact);
    for (const bool keyringPresent : {false, true}) {
        SCOPED_TRACE(keyringPresent ? "keyring" : "no keyring");
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        fake = std::make_shared<FakeCredentialStore>();
        fake->available = keyringPresent;
        vtltest::writeFile(listPath(), original);
        LogCenter::shared().clear();
        auto store = open();
        ASSERT_EQ(store->devices().size(), 1);
        EXPECT_EQ(store->devices()[0].password, QStringLiteral("Embedded-Secret"));
        EXPECT_EQ(store->devices()[0].rtspURL, QStringLiteral("rtsp://10.0.0.7:554/s1"));
        if (keyringPresent)
            ASSERT_TRUE(vtltest::waitUntil([&] { return !vtltest::readFile(listPath()).contains("Secret"); }));
        else
            ASSERT_TRUE(logwatch::waitFor(kDevice, QStringLiteral("[warn] 系统钥匙串不可用：密码仍保存在 devices.json 中（保持原位置），钥匙串可用后再移出")));
        logwatch::settle();

        const QMap<QString, QByteArray> files = filesIn(dir.path());
        ASSERT_EQ(files.size(), 2) << files.keys().join(u' ').toStdString();
        const QByteArray list = files.value(QStringLiteral("devices.json"));
        EXPECT_FALSE(list.contains("\"password\"")) << list.constData();
        const QByteArray backup = files.last();
        EXPECT_FALSE(backup.contains("Embedded-Secret")) << backup.constData();
        const QStringList lines = logwatch::lines(kDevice);
        if (keyringPresent) {
            EXPECT_FALSE(list.contains("Embedded-Secret")) << list.constData();
            EXPECT_TRUE(list.contains("\"rtspURL\":\"rtsp://10.0.0.7:554/s1\"")) << list.constData();
            EXPECT_EQ(fake->entries.value(kId.toUpper()), QStringLiteral("Embedded-Secret"));
            EXPECT_TRUE(lines.filter(QStringLiteral("钥匙串不可用")).isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(list.contains("\"rtspURL\":\"rtsp://admin:Embedded-Secret@10.0.0.7:554/s1\"")) << list.constData();
            EXPECT_EQ(lines.filter(QStringLiteral("系统钥匙串不可用：密码仍保存在 devices.json 中")).size(), 1)
                << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines.filter(QStringLiteral("不会写入文件")).isEmpty()) << lines.join(u'\n').toStdString();
        }
    }
}

}  // namespace

namespace {

// The real keyring client with no Secret Service on the bus: the test runs itself again,
// as a child whose session bus address leads nowhere, and checks the file's bytes there.
TEST(NoSecretService, PasswordsStayInTheFileWhereTheyWereAndTheLogSaysSo)
{
    if (qEnvironmentVariable("VTL_NO_SECRET_SERVICE") != QStringLiteral("1")) {
        QTemporaryDir nowhere;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VTL_NO_SECRET_SERVICE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=NoSecretService.PasswordsStayInTheFileWhereTheyWereAndTheLogSaysSo")});
        ASSERT_TRUE(child.waitForFinished(180000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.json"));
    QJsonObject old = record(QStringLiteral("11111111-1111-1111-1111-111111111111"), "rtsp://10.0.0.1/live");
    old.insert("password", "Field-Secret");
    vtltest::writeFile(path, QJsonDocument(QJsonArray{old, record(QStringLiteral("22222222-2222-2222-2222-222222222222"),
                                                         "rtsp://admin:Embedded-Secret@10.0.0.2/live")})
                        .toJson(QJsonDocument::Compact));
    DeviceStore::Dependencies deps;
    deps.fileURL = path;
    deps.credentials = std::make_shared<KeychainCredentialStore>(QStringLiteral("Vistrel-no-service"));
    DeviceStore store(deps);
    ASSERT_TRUE(logwatch::waitFor(
        kDevice, QStringLiteral("[warn] 系统钥匙串不可用：密码仍保存在 devices.json 中（保持原位置），钥匙串可用后再移出"),
        std::chrono::seconds(60)));
    ASSERT_EQ(store.devices().size(), 2);
    EXPECT_EQ(store.devices()[0].password, QStringLiteral("Field-Secret"));
    EXPECT_EQ(store.devices()[1].password, QStringLiteral("Embedded-Secret"));
    const QJsonArray saved = QJsonDocument::fromJson(vtltest::readFile(path)).array();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toObject().value("password").toString(), QStringLiteral("Field-Secret"));
    EXPECT_FALSE(saved[1].toObject().contains("password"));
    EXPECT_EQ(saved[1].toObject().value("rtspURL").toString(), QStringLiteral("rtsp://admin:Embedded-Secret@10.0.0.2/live"));
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(kDevice).filter(QStringLiteral("不会写入文件")).isEmpty());
}

}  // namespace
