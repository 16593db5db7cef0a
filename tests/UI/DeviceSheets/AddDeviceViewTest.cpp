/*
 * Drives the add/edit device sheet through its widgets, found by object name or button title,
 * against a DeviceStore built from a list file path and a credential store. The tests cover
 * saving: to a real keyring and then a reopened store, to a list file that cannot be written, and
 * into a device removed meanwhile. Connection tests run against a refusing port and local fixture
 * scripts. Other tests check whether a test result scrolls into view, what each key does given the
 * focus, focus returning to the test button, and protocol switching with stream path presets.
 * openSheet keeps the dialog alive after it closes so its result and visibility stay checkable.
 * LogProbe captures the log lines carrying a given tag.
 */
#include "support/LogProbe.h"
#include "Devices/DeviceStore.h"
#include "Devices/KeychainCredentialStore.h"
#include "SheetHelpers.h"
#include "UI/DeviceSheets/AddDeviceView.h"
#include "support/UiFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using uitest::part;
using uitest::type;

// Looks the secret up in the desktop keyring with the secret-tool command by its server and user
// attributes; only stdout is read, so a failed, timed-out (20 s) or empty lookup all give an empty
// string.
QString keyringSecret(const QString& service, const QString& user)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", user});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Gives empty bytes when the file cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sheet that stays inspectable after it closes.
std::unique_ptr<AddDeviceView> openSheet(DeviceStore* store, const std::optional<CameraDevice>& editing = std::nullopt)
{
    auto sheet = std::make_unique<AddDeviceView>(store, editing, nullptr);
    // With delete-on-close off, accept and reject only hide the dialog, and the unique_ptr stays
    // its only owner.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->show();
    return sheet;
}

void clickSave(const AddDeviceView& sheet)
{
    QPushButton* save = part<QPushButton>(&sheet, "saveButton");
    // An ASSERT in a void helper returns only from the helper; the failure is recorded and the
    // calling test goes on.
    ASSERT_TRUE(save && save->isEnabled());
    save->click();
}

TEST(AddDeviceSheet, AddedDeviceComesBackAfterARestartWithItsPasswordOnlyInTheKeyring)
{
    QTemporaryDir dir;
    // A fresh keyring service name per run keeps entries apart from any others; the entry is
    // removed at the end.
    const QString service = QStringLiteral("Vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString listPath = dir.filePath(QStringLiteral("devices.json"));
    // Each call builds a new store on the same list file and service, so a second call stands for
    // a restart.
    auto open = [&] {
        DeviceStore::Dependencies deps;
        deps.fileURL = listPath;
        deps.credentials = std::make_shared<KeychainCredentialStore>(service);
        return std::make_unique<DeviceStore>(deps);
    };
    const QString secret = QStringLiteral("Front-Door-Secret-7");
    QString key;
    {
        // The store and sheet of this block are destroyed before the store is reopened.
        auto store = open();
        uitest::LogProbe log(QStringLiteral("设备"));
        auto sheet = openSheet(store.get());
        EXPECT_EQ(part<QLabel>(sheet.get(), "title")->text(), QStringLiteral("添加设备"));
        // Save stays disabled until an address has been typed.
        EXPECT_FALSE(part<QPushButton>(sheet.get(), "saveButton")->isEnabled()) << "no address yet";
        type(sheet.get(), "name", QStringLiteral("前门"));
        type(sheet.get(), "username", QStringLiteral("admin"));
        type(sheet.get(), "password", secret);
        type(sheet.get(), "rtspURL", QStringLiteral("rtsp://10.0.0.9:554/stream1"));
        EXPECT_TRUE(part<QWidget>(sheet.get(), "credentialWarning")->isHidden());
        clickSave(*sheet);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        EXPECT_TRUE(log.contains(QStringLiteral("已添加设备 前门")));
        ASSERT_EQ(store->devices().size(), 1);
        // The keyring key is the device id without braces in upper case; the write completes
        // asynchronously, so secret-tool is polled until it returns the password.
        key = store->devices()[0].id.toString(QUuid::WithoutBraces).toUpper();
        ASSERT_TRUE(vtltest::waitUntil([&] { return keyringSecret(service, key) == secret; }, std::chrono::seconds(30)));
    }

    auto store = open();
    // Credentials load asynchronously after the store opens, so the password is read only once
    // loading ends.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isLoadingCredentials(); }, std::chrono::seconds(30)));
    ASSERT_EQ(store->devices().size(), 1);
    const CameraDevice& device = store->devices()[0];
    EXPECT_EQ(device.name, QStringLiteral("前门"));
    EXPECT_EQ(device.username, QStringLiteral("admin"));
    EXPECT_EQ(device.password, secret);
    EXPECT_EQ(device.rtspURL, QStringLiteral("rtsp://10.0.0.9:554/stream1"));
    // The list on disk must hold neither the password nor a field named password.
    const QByteArray file = readAll(listPath);
    EXPECT_FALSE(file.contains(secret.toUtf8())) << file.constData();
    EXPECT_FALSE(file.contains("password")) << file.constData();

    bool removed = false;
    // Cleanup removes the keyring entry and waits for its callback.
    KeychainCredentialStore(service).remove(key, [&](CredentialStore::Outcome) { removed = true; });
    vtltest::waitUntil([&] { return removed; });
}

TEST(AddDeviceSheet, FailedSaveKeepsTheSheetOpenAndNeverAddsTwice)
{
    DeviceStore::Dependencies deps;
    // A path under /proc cannot be created, so every write of the list file fails.
    deps.fileURL = QStringLiteral("/proc/vistrel-unwritable/devices.json");
    deps.credentials = std::make_shared<uitest::MemoryCredentialStore>();
    DeviceStore store(deps);
    uitest::LogProbe log(QStringLiteral("设备"));
    auto sheet = openSheet(&store);
    type(sheet.get(), "rtspURL", QStringLiteral("rtsp://10.0.0.9/stream1"));

    // Both attempts keep the sheet open with the error shown and one device in the store. The log
    // must show no success and exactly one failure line for the address, so the second click
    // neither adds the device again nor logs again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        clickSave(*sheet);
        EXPECT_TRUE(sheet->isVisible());
        QLabel* error = part<QLabel>(sheet.get(), "saveError");
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(error->text().contains(QStringLiteral("保存失败"))) << error->text().toStdString();
        EXPECT_EQ(store.devices().size(), 1);
    }
    const QStringList lines = log.messages();
    EXPECT_FALSE(lines.filter(QStringLiteral("已添加设备")).size()) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("添加设备 rtsp://10.0.0.9/stream1 失败")).size(), 1);
}

TEST(AddDeviceSheet, EditingSavesInPlaceOrReportsADeviceDeletedMeanwhile)
{
    QTemporaryDir dir;
    // makeStore and makeDevice come from the shared UI fixtures.
    std::unique_ptr<DeviceStore> store(uitest::makeStore(dir));
    const CameraDevice kept = uitest::makeDevice(QStringLiteral("客厅"));
    const CameraDevice gone = uitest::makeDevice(QStringLiteral("阳台"));
    store->add(kept);
    store->add(gone);
    uitest::LogProbe log(QStringLiteral("设备"));

    // An edit sheet shows the edit title and fills the password from the device.
    auto edit = openSheet(store.get(), kept);
    EXPECT_EQ(part<QLabel>(edit.get(), "title")->text(), QStringLiteral("编辑设备"));
    EXPECT_EQ(part<QLineEdit>(edit.get(), "password")->text(), kept.password);
    type(edit.get(), "name", QStringLiteral("客厅 2"));
    clickSave(*edit);
    EXPECT_FALSE(edit->isVisible());
    ASSERT_EQ(store->devices().size(), 2);
    // The edited device keeps its id and its place at index 0.
    EXPECT_EQ(store->devices()[0].id, kept.id);
    EXPECT_EQ(store->devices()[0].name, QStringLiteral("客厅 2"));

    // The sheet is opened before the device is removed, so its save targets an id the store no
    // longer has; it must fail without re-adding it.
    auto stale = openSheet(store.get(), gone);
    store->remove(gone.id);
    type(stale.get(), "name", QStringLiteral("阳台 2"));
    clickSave(*stale);
    EXPECT_TRUE(stale->isVisible());
    EXPECT_FALSE(part<QLabel>(stale.get(), "saveError")->isHidden());
    EXPECT_EQ(store->devices().size(), 1) << "the deleted device is not brought back";

    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("已更新设备 客厅 2")));
    EXPECT_EQ(lines.filter(QStringLiteral("更新设备 阳台 2 失败")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("已更新设备 阳台 2")));
}

TEST(AddDeviceSheet, TestResultIsShownWhileOpenAndDroppedOnceClosed)
{
    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store(uitest::makeStore(dir));
    // A local port where connections are refused, so a test ends quickly with a failure verdict.
    const vtltest::RefusingTcpPort refusing;
    const QString closed = QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(refusing.port());

    auto open = openSheet(store.get());
    type(open.get(), "rtspURL", closed);
    QPushButton* test = part<QPushButton>(open.get(), "testButton");
    test->click();
    // While a test runs, the button is disabled and its text shows the waiting state.
    EXPECT_TRUE(open->isTesting());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(test->text(), QStringLiteral("测试中（等待画面数据）…"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !open->isTesting(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(open->testResult().has_value());
    // A failure verdict starts with 失败：, and the result label shows the same text.
    EXPECT_TRUE(open->testResult()->startsWith(QStringLiteral("失败："))) << open->testResult()->toStdString();
    EXPECT_EQ(part<QLabel>(open.get(), "testResult")->text(), *open->testResult());
    EXPECT_TRUE(test->isEnabled());
    EXPECT_TRUE(store->devices().isEmpty()) << "a test stores nothing";

    // The probe starts after the first sheet, so only the second sheet's lines are captured.
    uitest::LogProbe log(QStringLiteral("测试"));
    auto gone = openSheet(store.get());
    type(gone.get(), "rtspURL", closed);
    part<QPushButton>(gone.get(), "testButton")->click();
    // The sheet is closed while its test runs. After the connection failure is logged, a further
    // 200 ms lets any late delivery run, and the closed sheet must still have no result.
    gone->reject();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !log.messages().filter(QStringLiteral("RTSP 连接失败")).isEmpty(); },
                                   std::chrono::seconds(30)));
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(gone->testResult().has_value());
}

// Where the "测试结果" box stands, border and all, against what the form's scroll area
// shows, both in the viewport's coordinates.
struct ResultPlace {
    QRect box;
    QRect shown;
};

// Finds the group box titled 测试结果 (the last match wins) and the first scroll area; if either is
// missing it records a failure and returns empty rectangles.
ResultPlace resultPlace(const QWidget* sheet)
{
    const QGroupBox* box = nullptr;
    for (const QGroupBox* section : sheet->findChildren<QGroupBox*>()) {
        if (section->title() == QStringLiteral("测试结果"))
            box = section;
    }
    const auto* scroll = sheet->findChild<QScrollArea*>();
    if (!box || !scroll) {
        ADD_FAILURE() << "no result box or no scroll area";
        return {};
    }
    const QWidget* viewport = scroll->viewport();
    // The box's top-left is mapped into viewport coordinates and keeps its size, so containment in
    // the viewport rect means the whole box is on view.
    return {QRect(box->mapTo(viewport, QPoint(0, 0)), box->size()), viewport->rect()};
}

// A test's result stands at the foot of the form, below what the sheet shows at first:
// it comes into view whole when it arrives, in the sheet that adds a camera and in the one
// that edits one, whether it takes one line or several, and when a re-test's verdict is
// longer or shorter than the one before.
TEST(AddDeviceSheet, TestResultComesIntoViewWhenItArrives)
{
    QTemporaryDir dir;
    DeviceStore::Dependencies deps;
    deps.fileURL = dir.filePath(QStringLiteral("devices.json"));
    deps.credentials = std::make_shared<uitest::MemoryCredentialStore>();
    deps.timeScale = 0.05;  // the wait for pictures from a silent camera
    DeviceStore store(deps);
    const vtltest::RefusingTcpPort refusing;
    // Two python3 fixture scripts: a fake ONVIF service, and an RTSP server that sends no
    // pictures. readyInfo is used as a port for the first and as host:port for the second.
    vtltest::FixtureProcess camera;
    ASSERT_TRUE(camera.start(QStringLiteral("/usr/bin/python3"), {vtltest::fixturePath(QStringLiteral("onvif_fake.py"))}))
        << camera.output().toStdString();
    vtltest::FixtureProcess silent;
    ASSERT_TRUE(silent.start(QStringLiteral("/usr/bin/python3"), {vtltest::fixturePath(QStringLiteral("rtsp_silent.py"))}))
        << silent.output().toStdString();
    const QString closedRtsp = QStringLiteral("rtsp://127.0.0.1:%1/Streaming/Channels/101").arg(refusing.port());
    const QString silentRtsp = QStringLiteral("rtsp://%1/Streaming/Channels/101").arg(silent.readyInfo());
    const QString closedOnvif = QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(refusing.port());
    const QString answering = QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(camera.readyInfo());
    struct Case {
        const char* protocol;
        const char* field;
        QStringList addresses;  // tested one after another in the same sheet
    };
    const Case cases[] = {
        // A one-line failure, then a verdict of several lines in a form that had no scroll bar.
        {"RTSP", "rtspURL", {closedRtsp, silentRtsp}},
        // A two-line failure, a one-line success, the failure again.
        {"ONVIF", "onvifURL", {closedOnvif, answering, closedOnvif}},
    };
    for (const Case& c : cases) {
        // Each protocol is tried in both an add sheet and an edit sheet, the edited device having
        // a location set.
        for (const bool editing : {false, true}) {
            SCOPED_TRACE(std::string(c.protocol) + (editing ? " edit" : " add"));
            CameraDevice kept = uitest::makeDevice(QStringLiteral("客厅"));
            kept.location = QStringLiteral("一楼");
            auto sheet = openSheet(&store, editing ? std::optional(kept) : std::nullopt);
            // The protocol button chosen by title decides which address field the test uses.
            uitest::buttonTitled(sheet.get(), QString::fromLatin1(c.protocol))->click();
            QPushButton* test = part<QPushButton>(sheet.get(), "testButton");
            for (const QString& address : c.addresses) {
                SCOPED_TRACE(address.toStdString());
                type(sheet.get(), c.field, address);
                test->click();
                ASSERT_TRUE(vtltest::waitUntil([&] { return !sheet->isTesting(); }, std::chrono::seconds(30)));
                ASSERT_TRUE(sheet->testResult().has_value());
                // What the sheet shows once everything the result set going has run.
                for (int turn = 0; turn < 3; ++turn)
                    ASSERT_TRUE(vtltest::runQueuedCalls());
                const ResultPlace place = resultPlace(sheet.get());
                EXPECT_TRUE(place.shown.contains(place.box))
                    << "box " << testing::PrintToString(place.box) << " shown " << testing::PrintToString(place.shown)
                    << " " << sheet->testResult()->toStdString();
            }
        }
    }
}

// The sheet as the user meets it: shown, its window active.
std::unique_ptr<AddDeviceView> openActiveSheet(DeviceStore* store, const std::optional<CameraDevice>& editing = std::nullopt)
{
    auto sheet = openSheet(store, editing);
    // Waiting until the window is active means key events reach the focused widget as a user's
    // would.
    sheet->activateWindow();
    EXPECT_TRUE(vtltest::waitUntil([&] { return sheet->isActiveWindow(); }));
    return sheet;
}

// A key pressed and released where the focus is, as the keyboard would.
void pressKey(const AddDeviceView& sheet, Qt::Key key)
{
    // The key goes to whatever holds focus, so the outcome depends on which control that is.
    QWidget* focused = sheet.focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key);
}

// Return or Enter on a focused button presses that button; in a text field it adds the
// camera; Escape cancels wherever the focus is.
TEST(AddDeviceSheet, KeysDoWhatTheFocusedControlShows)
{
    // Testing: the test started and the sheet stayed open. PathApplied: a preset rewrote the
    // stream path. Added: a device was saved and the sheet accepted. Cancelled: the sheet was
    // rejected with nothing stored and no test running.
    enum class Outcome { Testing, PathApplied, Added, Cancelled };
    struct Case {
        const char* focus;  // a control's name, or a button's title
        Qt::Key key;
        Outcome outcome;
    };
    const Case cases[] = {
        {"testButton", Qt::Key_Return, Outcome::Testing},
        {"testButton", Qt::Key_Enter, Outcome::Testing},
        {"取消", Qt::Key_Return, Outcome::Cancelled},
        {"取消", Qt::Key_Enter, Outcome::Cancelled},
        {"海康", Qt::Key_Return, Outcome::PathApplied},
        {"rtspURL", Qt::Key_Return, Outcome::Added},
        {"name", Qt::Key_Enter, Outcome::Added},
        {"rtspURL", Qt::Key_Escape, Outcome::Cancelled},
        {"testButton", Qt::Key_Escape, Outcome::Cancelled},
    };
    const vtltest::RefusingTcpPort refusing;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + QKeySequence(c.key).toString().toStdString());
        QTemporaryDir dir;
        std::unique_ptr<DeviceStore> store(uitest::makeStore(dir));
        auto sheet = openActiveSheet(store.get());
        type(sheet.get(), "rtspURL", QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(refusing.port()));
        // The focus name is tried first as an object name, then as a button title.
        QWidget* target = sheet->findChild<QWidget*>(QLatin1String(c.focus));
        if (!target)
            target = uitest::buttonTitled(sheet.get(), QString::fromUtf8(c.focus));
        ASSERT_NE(target, nullptr);
        // TabFocusReason gives the control focus as if it had been reached from the keyboard.
        target->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(sheet->focusWidget(), target);
        pressKey(*sheet, c.key);
        switch (c.outcome) {
        case Outcome::Testing:
            ASSERT_TRUE(sheet->isTesting());
            EXPECT_TRUE(sheet->isVisible());
            // Once the verdict arrives, the sheet is still open and the test has stored nothing.
            ASSERT_TRUE(vtltest::waitUntil([&] { return sheet->testResult().has_value(); }));
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_TRUE(store->devices().isEmpty());
            break;
        case Outcome::PathApplied:
            // The preset replaces the path of the typed RTSP address.
            EXPECT_TRUE(sheet->form().rtspURL.endsWith(QStringLiteral("/Streaming/Channels/101")));
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_TRUE(store->devices().isEmpty());
            break;
        case Outcome::Added:
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(sheet->result(), QDialog::Accepted);
            EXPECT_EQ(store->devices().size(), 1);
            break;
        case Outcome::Cancelled:
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(sheet->result(), QDialog::Rejected);
            EXPECT_FALSE(sheet->isTesting());
            EXPECT_TRUE(store->devices().isEmpty());
            break;
        }
    }
}

// The sheet opens with the focus in its first field. Disabling the test button while it
// runs sends the focus on to 取消; it comes back when the test ends, so that the key that
// started a test starts the next one rather than closing the sheet, unless the user has
// put the focus elsewhere meanwhile.
TEST(AddDeviceSheet, FocusStartsInTheFirstFieldAndComesBackToTheTestButton)
{
    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store(uitest::makeStore(dir));
    const vtltest::RefusingTcpPort refusing;
    const QString closed = QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(refusing.port());
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edit" : "add");
        // The edited device uses RTSP, so rtspURL is the field whose address is tested.
        auto sheet = openActiveSheet(store.get(), editing ? std::optional(uitest::makeDevice(QStringLiteral("客厅"),
                                                                                             CameraDevice::ProtocolType::Rtsp))
                                                          : std::nullopt);
        EXPECT_EQ(sheet->focusWidget(), part<QLineEdit>(sheet.get(), "name"));
        type(sheet.get(), "rtspURL", closed);
        QPushButton* test = part<QPushButton>(sheet.get(), "testButton");
        test->setFocus(Qt::TabFocusReason);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            // Space presses the focused test button; the second press below lands while the button
            // is disabled and must not close the sheet.
            pressKey(*sheet, Qt::Key_Space);
            ASSERT_TRUE(sheet->isTesting());
            EXPECT_NE(sheet->focusWidget(), uitest::buttonTitled(sheet.get(), QStringLiteral("取消")));
            pressKey(*sheet, Qt::Key_Space);  // pressed again while the test runs
            EXPECT_TRUE(sheet->isVisible());
            ASSERT_TRUE(vtltest::waitUntil([&] { return !sheet->isTesting(); }));
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->focusWidget(), test);
        }

        QLineEdit* name = part<QLineEdit>(sheet.get(), "name");
        pressKey(*sheet, Qt::Key_Space);
        ASSERT_TRUE(sheet->isTesting());
        // The user moves focus during the test, and the sheet must not pull it back when the test
        // ends.
        name->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(vtltest::waitUntil([&] { return !sheet->isTesting(); }));
        EXPECT_EQ(sheet->focusWidget(), name) << "the user's choice stands";
        EXPECT_TRUE(store->devices().isEmpty()) << "a test stores nothing";
    }
}

TEST(AddDeviceSheet, ProtocolSwitchKeepsBothAddressesAndPresetsRewriteTheStreamPath)
{
    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store(uitest::makeStore(dir));
    auto sheet = openSheet(store.get());
    // The ONVIF address is typed before ONVIF is selected and still counts once it is.
    type(sheet.get(), "onvifURL", QStringLiteral("http://10.0.0.7:2020/onvif/service"));
    QPushButton* onvif = uitest::buttonTitled(sheet.get(), QStringLiteral("ONVIF"));
    QPushButton* rtsp = uitest::buttonTitled(sheet.get(), QStringLiteral("RTSP"));
    ASSERT_TRUE(onvif && rtsp);
    onvif->click();
    EXPECT_TRUE(part<QPushButton>(sheet.get(), "saveButton")->isEnabled());
    // The preset builds the RTSP address from the ONVIF host with port 554 and the 101 path; the
    // caption shows the derived address ending in 102.
    uitest::buttonTitled(sheet.get(), QStringLiteral("海康"))->click();
    EXPECT_EQ(sheet->form().rtspURL, QStringLiteral("rtsp://10.0.0.7:554/Streaming/Channels/101"));
    QLabel* derived = part<QLabel>(sheet.get(), "derivedCaption");
    EXPECT_EQ(derived->text(), QStringLiteral("将自动推导为：rtsp://10.0.0.7:554/Streaming/Channels/102"));
    // Switching protocols away and back loses neither address.
    rtsp->click();
    onvif->click();
    EXPECT_EQ(sheet->form().onvifURL, QStringLiteral("http://10.0.0.7:2020/onvif/service"));
    EXPECT_EQ(sheet->form().rtspURL, QStringLiteral("rtsp://10.0.0.7:554/Streaming/Channels/101"));
    // A non-http scheme disables save and shows the credential warning.
    type(sheet.get(), "onvifURL", QStringLiteral("ftp://10.0.0.7/onvif"));
    EXPECT_FALSE(part<QPushButton>(sheet.get(), "saveButton")->isEnabled());
    EXPECT_FALSE(part<QWidget>(sheet.get(), "credentialWarning")->isHidden());
}

}  // namespace
