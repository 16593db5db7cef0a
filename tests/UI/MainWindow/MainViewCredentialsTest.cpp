// The main window while the device passwords are still being read from the keyring.
#include "Devices/DeviceStore.h"
#include "Devices/KeychainCredentialStore.h"
#include "Events/EventMonitor.h"
#include "UI/Live/MonitorCell.h"
#include "UI/Live/MultiPlayerView.h"
#include "UI/MainWindow/MainView.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A keyring that answers reads only when the test says so.
class HeldCredentialStore : public uitest::MemoryCredentialStore {
public:
    // Each read is queued as a closure that runs the memory store's read later; nothing answers
    // until answer(), so the device store stays in its credential-loading phase as long as the
    // test needs.
    void read(const QString& key, ReadDone done) override { m_held.push_back([this, key, done] { Memory::read(key, done); }); }
    void answer()
    {
        // std::exchange empties the queue before the replies run, so a reply that issues another
        // read is queued for the next answer() rather than run in this loop.
        for (auto& reply : std::exchange(m_held, {}))
            reply();
    }

private:
    using Memory = uitest::MemoryCredentialStore;
    std::vector<std::function<void()>> m_held;
};

class MainViewCredentialsTest : public ::testing::Test {
protected:
    // EventMonitor is shared by the whole process; stopping all subscriptions before and after
    // each test keeps one test's devices out of another's subscribedDevices().
    void SetUp() override { EventMonitor::shared().stopAll(); }
    void TearDown() override
    {
        // The view is destroyed first, so the final stopAll() clears whatever the view left
        // subscribed.
        view.reset();
        EventMonitor::shared().stopAll();
    }

    // The list file as the program leaves it: passwords are in the keyring only.
    void writeList(const QList<CameraDevice>& devices)
    {
        QJsonArray array;
        // Taken by value, so the password is cleared on a copy and the caller's list keeps it.
        for (CameraDevice device : devices) {
            device.password.clear();
            array.append(device.toJson());
        }
        QFile file(dir.filePath(QStringLiteral("devices.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(array).toJson());
    }

    // Builds the store on the list file and the given keyring and shows the window at once, so the
    // test can look at it while the passwords are still loading.
    void open(std::shared_ptr<CredentialStore> credentials)
    {
        DeviceStore::Dependencies dependencies;
        dependencies.fileURL = dir.filePath(QStringLiteral("devices.json"));
        dependencies.credentials = std::move(credentials);
        view = std::make_unique<MainView>(new DeviceStore(std::move(dependencies)));
        view->show();
    }

    QTemporaryDir dir;
    std::unique_ptr<MainView> view;
};

}  // namespace

TEST_F(MainViewCredentialsTest, StoredPasswordReachesTheFirstStreamWithoutAFalseWarning)
{
    // A fresh service name per run keeps this test's keyring entry apart from any other; the entry
    // is removed at the end.
    const QString service = QStringLiteral("Vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto keyring = std::make_shared<KeychainCredentialStore>(service);
    CameraDevice camera = uitest::makeDevice(QStringLiteral("车库"), CameraDevice::ProtocolType::Rtsp);
    camera.password = QStringLiteral("Keyring-Secret-7");
    bool written = false;
    keyring->write(CameraDevice::identifierText(camera.id), camera.password,
                   [&](CredentialStore::Outcome outcome) { written = outcome == CredentialStore::Outcome::Ok; });
    // The system keyring answers asynchronously, and the write must be done before the list file
    // and window are made.
    ASSERT_TRUE(vtltest::waitUntil([&] { return written; }, std::chrono::seconds(30)));
    writeList({camera});

    // Created before the window opens, so it collects the tile messages from the very first stream
    // start.
    const uitest::LogProbe tiles(QStringLiteral("监控"));
    open(keyring);
    ASSERT_TRUE(view->store().isLoadingCredentials()) << "the keyring answered before the window was built";
    EXPECT_EQ(view->currentScreen(), DetailScreen::Monitor);
    // While the passwords load, the grid screen is chosen but no grid widget exists yet, so no
    // stream can start without a password.
    EXPECT_EQ(qobject_cast<MultiPlayerView*>(view->detailWidget()), nullptr) << "no stream before the password";

    QPointer<MultiPlayerView> grid;
    ASSERT_TRUE(vtltest::waitUntil([&] {
        grid = qobject_cast<MultiPlayerView*>(view->detailWidget());
        return grid && grid->tiles().size() == 1;
    }, std::chrono::seconds(30)));
    // The QPointer goes null if this tile is deleted, which is how a replacement would show.
    const QPointer<MonitorCell> tile = grid->tiles().first();
    EXPECT_EQ(tile->device().password, camera.password);  // the first start already has it
    // Gives any replacing tile time to appear before the pointer and the log are checked.
    vtltest::spinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(tile) << "the first tile was replaced";
    // No collected line may contain the missing-credentials warning text.
    for (const QString& line : tiles.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("未配置账号密码"))) << line.toStdString();

    keyring->remove(CameraDevice::identifierText(camera.id), [](CredentialStore::Outcome) {});
}

TEST_F(MainViewCredentialsTest, ListChangedWhileLoadingReachesTheEventSubscriptionsOnceLoaded)
{
    auto keyring = std::make_shared<HeldCredentialStore>();
    const CameraDevice stored = uitest::makeDevice(QStringLiteral("客厅"));
    writeList({stored});
    open(keyring);
    ASSERT_TRUE(view->store().isLoadingCredentials());

    const CameraDevice added = uitest::makeDevice(QStringLiteral("阳台"));
    view->store().add(added);
    // A list change during loading must not resync the monitor with a list whose passwords are
    // only half read.
    EXPECT_TRUE(EventMonitor::shared().subscribedDevices().isEmpty()) << "synced with a half-loaded list";

    // Releases every queued read; once loading ends, the subscriptions must cover both the stored
    // and the added device.
    keyring->answer();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->store().isLoadingCredentials(); }));
    EXPECT_EQ(EventMonitor::shared().subscribedDevices(), (QSet<QUuid>{stored.id, added.id}));
}
