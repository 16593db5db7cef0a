#include "PlaybackScreenFixture.h"

#include "UI/Playback/ClipListPanel.h"
#include "UI/Playback/PlaybackHeader.h"
#include "UI/Playback/TransportBar.h"
#include "UI/Playback/VideoSurface.h"
#include "support/GuiWatchdog.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLabel>
#include <QListWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace playbacktest;

namespace {

// A clip-length reader that answers only when the test lets it.
class HeldProbe {
public:
    std::optional<double> read()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_wake.wait(lock, [this] { return m_released; });
        return 300.0;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }
    int entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    int m_entered = 0;
};

}  // namespace

// The file manager on the session bus: takes ShowItems and answers only when told, as a
// busy one would. Lives on the GUI thread, so a caller there that waited for the answer
// would wait in vain.
// The tests running at once share one session bus: a test that owns the file manager's
// name, or needs it free, holds this lock meanwhile.
class FileManagerNameLock {
public:
    FileManagerNameLock() : m_lock(QDir::temp().filePath(QStringLiteral("vistrel-test-file-manager-name.lock")))
    {
        m_lock.setStaleLockTime(0);  // held as long as a test needs; a dead holder still frees it
        m_lock.lock();
    }

private:
    QLockFile m_lock;
};

class SlowFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    QList<QDBusMessage> waiting;

    void answer(bool ok)
    {
        const QDBusMessage call = waiting.takeFirst();
        QDBusConnection(QStringLiteral("slow-file-manager"))
            .send(ok ? call.createReply() : call.createErrorReply(QDBusError::Failed, QStringLiteral("busy")));
    }

public slots:
    void ShowItems(const QStringList& uris, const QString&)
    {
        setDelayedReply(true);
        shown << uris;
        waiting << message();
    }
};

// What QDesktopServices would hand to the desktop: the folders opened as a fallback.
class OpenedFolders : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

namespace {

class PlaybackNeverWaitsTest : public PlaybackScreenFixture {
protected:
    PlaybackNeverWaitsTest()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
        library([this](const QString&) { return m_probe.read(); });
    }
    ~PlaybackNeverWaitsTest() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_probe.release();
        EXPECT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool())) << "a length probe is stuck";
    }

    HeldProbe m_probe;
    OpenedFolders m_opened;
};

// A seek into a clip whose length is still unknown waits for a reader that does not
// answer: the screen says it is locating, and the window keeps working meanwhile.
TEST_F(PlaybackNeverWaitsTest, SeekWaitsForAHeldLengthProbeWithoutHoldingTheWindow)
{
    const QString clip = add(QStringLiteral("Cam"), local(5, 8, 0));
    GuiWatchdog watchdog([this] { m_probe.release(); });
    PlaybackView& screen = view(PlaybackSeekRequest{QStringLiteral("Cam"), local(5, 8, 3, 20)});
    const FirstPosition located(*screen.playback());
    screen.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_probe.entered() >= 1; }));
    EXPECT_FALSE(watchdog.caughtBlock());
    EXPECT_TRUE(screen.controller()->isLocating());
    EXPECT_FALSE(screen.videoSurface()->showsPicture());
    EXPECT_EQ(screen.videoSurface()->emptyText()->text(), QStringLiteral("正在定位录像…"));
    EXPECT_EQ(screen.controller()->selectedCamera(), QStringLiteral("Cam"));
    EXPECT_EQ(screen.clipList()->list()->currentRow(), -1);

    m_probe.release();
    ASSERT_TRUE(vtltest::waitUntil([&] { return screen.playback()->current().has_value(); }));
    EXPECT_EQ(screen.playback()->current()->id, clip);
    ASSERT_TRUE(located.value);
    EXPECT_EQ(*located.value, 200.0);  // the moment's offset in the 300 s the reader told
    EXPECT_FALSE(screen.controller()->notice());
    EXPECT_FALSE(screen.controller()->isLocating());
    EXPECT_EQ(screen.clipList()->list()->currentRow(), 0);
    EXPECT_FALSE(watchdog.caughtBlock());
}

// A later choice by the user wins over a seek still waiting for its probe.
TEST_F(PlaybackNeverWaitsTest, UsersChoiceWinsOverASeekStillLocating)
{
    add(QStringLiteral("Cam"), local(5, 8, 0));
    const QString other = add(QStringLiteral("Cam"), local(5, 9, 0));
    PlaybackView& screen = view(PlaybackSeekRequest{QStringLiteral("Cam"), local(5, 8, 0, 30)});
    screen.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_probe.entered() >= 1; }));
    screen.controller()->setSelectedClipID(other);
    EXPECT_FALSE(screen.controller()->isLocating());
    m_probe.release();
    // The held answer arrives (the first clip learns its length) and changes nothing. The
    // day's own length probes may teach the length first: the seek's answer is in once the
    // pool has finished and a call queued after every answer has run.
    ASSERT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool())) << "a length probe is stuck";
    ASSERT_TRUE(vtltest::runQueuedCalls());
    ASSERT_TRUE(library().clips().first().duration == 300.0);
    ASSERT_TRUE(screen.playback()->current());
    EXPECT_EQ(screen.playback()->current()->id, other);
    EXPECT_EQ(screen.controller()->selectedClipID(), other);
    EXPECT_LT(screen.playback()->position(), 30.0);
}

// The reveal asks the file manager without waiting for it: a slow one answers while the
// window goes on, and without one the folder opens instead.
TEST_F(PlaybackNeverWaitsTest, RevealAsksTheFileManagerWithoutWaiting)
{
    const FileManagerNameLock nameLock;
    const QString clip = add(QStringLiteral("Cam"), local(5, 8, 0));
    m_probe.release();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("slow-file-manager"));
    ASSERT_TRUE(bus.isConnected()) << "tests run with a private session bus";
    SlowFileManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    GuiWatchdog watchdog([] {});
    PlaybackView& screen = view(std::nullopt);
    screen.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return screen.playback()->current().has_value(); }));
    QToolButton* reveal = screen.transportBar()->revealButton();
    reveal->click();
    // The click came back before the file manager (on this thread) could even see it.
    EXPECT_TRUE(manager.shown.isEmpty());
    EXPECT_TRUE(m_opened.urls.isEmpty());
    ASSERT_TRUE(vtltest::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(clip).toString()});
    manager.answer(true);

    // A refusal opens the folder; answers come in order, so the first reveal's success
    // has been taken by then and opened nothing.
    reveal->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return manager.waiting.size() == 1; }));
    manager.answer(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !m_opened.urls.isEmpty(); }));
    EXPECT_EQ(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(clip).absolutePath())});

    // No file manager at all: the folder opens.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    m_opened.urls.clear();
    reveal->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !m_opened.urls.isEmpty(); }));
    EXPECT_EQ(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(clip).absolutePath())});
    EXPECT_FALSE(watchdog.caughtBlock());
    QDBusConnection::disconnectFromBus(QStringLiteral("slow-file-manager"));
}

// Without a file manager on the session bus (or without a session bus at all: the suite
// runs this case once more so) the folder opens instead; when nothing can open it either,
// the notice bar and the log say so.
TEST_F(PlaybackNeverWaitsTest, RevealWithoutAFileManagerOpensTheFolderElseSaysSo)
{
    const FileManagerNameLock nameLock;
    const QString clip = add(QStringLiteral("Cam"), local(5, 8, 0));
    m_probe.release();
    GuiWatchdog watchdog([] {});
    PlaybackView& screen = view(std::nullopt);
    screen.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return screen.playback()->current().has_value(); }));
    const QString folder = QFileInfo(clip).absolutePath();
    const uitest::LogProbe log(QStringLiteral("回放"));

    screen.transportBar()->revealButton()->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !m_opened.urls.isEmpty(); }));
    EXPECT_EQ(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_FALSE(screen.controller()->notice());

    // Nothing can open a folder here (the test platform has no desktop services).
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    screen.transportBar()->revealButton()->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return screen.controller()->notice().has_value(); }));
    EXPECT_EQ(*screen.controller()->notice(),
              QStringLiteral("无法在文件管理器中显示「%1」：没有可用的文件管理器，也打不开所在文件夹 %2")
                  .arg(QFileInfo(clip).fileName(), folder));
    EXPECT_TRUE(screen.noticeBar()->isVisibleTo(&screen));
    const QString shots = qEnvironmentVariable("VTL_PLAYBACK_SHOTS");
    if (!shots.isEmpty())
        screen.grab().save(shots + "/playback-reveal-failed.png");
    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("在文件管理器中显示失败（%1）：").arg(QFileInfo(clip).fileName())))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("；打开所在文件夹 %1 也失败").arg(folder)))
        << lines.first().toStdString();
    EXPECT_FALSE(watchdog.caughtBlock());
}

}  // namespace

#include "PlaybackNeverWaitsTest.moc"
