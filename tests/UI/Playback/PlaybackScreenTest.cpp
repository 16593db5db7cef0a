#include "RecordingFixtures.h"

#include "Devices/DeviceStore.h"
#include "Playback/ClipLengthProbe.h"
#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Media/PlayerPictureView.h"
#include "UI/Media/RefreshWithNextPicture.h"
#include "UI/Media/ScrubBar.h"
#include "UI/Playback/ClipListPanel.h"
#include "UI/Playback/DayTimeline.h"
#include "UI/Playback/DayTimelinePanel.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackHeader.h"
#include "UI/Playback/PlaybackView.h"
#include "UI/Playback/TransportBar.h"
#include "UI/Playback/VideoSurface.h"
#include "PointerEvents.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace rectest;
using namespace std::chrono_literals;

namespace {

QDateTime local(int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(2024, 1, d), QTime(h, mi, s), Qt::LocalTime);
}

QString nameFor(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".mp4");
}

// A recordings folder in a temporary folder under the home folder (so trash works),
// filled with copies of one short encoded clip named by their starts.
class PlaybackScreenTest : public ::testing::Test {
protected:
    PlaybackScreenTest()
        : m_root(QDir::homePath() + QStringLiteral("/recordings-XXXXXX"))
    {
    }

    QString add(const QString& camera, const QDateTime& start, double seconds = 2.0)
    {
        const QString path = m_root.path() + u'/' + camera + u'/' + nameFor(start);
        EXPECT_TRUE(placeClip(path, {seconds, false}));
        return path;
    }

    RecordingLibrary& library(RecordingLibrary::LengthProbe probe = probeClipLength)
    {
        if (!m_library)
            m_library = std::make_unique<RecordingLibrary>(m_root.path(), std::move(probe));
        return *m_library;
    }

    PlaybackView& view(const std::optional<PlaybackSeekRequest>& request = std::nullopt)
    {
        if (!m_view) {
            m_view = std::make_unique<PlaybackView>(m_store.get(), &library(), request);
            m_view->resize(1100, 700);
        }
        return *m_view;
    }

    PlaybackController& controller() { return *view().controller(); }
    PlaybackViewModel& playback() { return *view().playback(); }

    QString currentName()
    {
        return playback().current() ? QFileInfo(playback().current()->id).fileName() : QString();
    }

    QTemporaryDir m_root;
    QTemporaryDir m_storeDir;
    std::unique_ptr<DeviceStore> m_store{uitest::makeStore(m_storeDir)};
    std::unique_ptr<RecordingLibrary> m_library;
    std::unique_ptr<PlaybackView> m_view;
};

TEST_F(PlaybackScreenTest, FirstAppearancePicksTheBusiestCameraAndPlaysItsNewestClip)
{
    for (int i = 0; i < 3; ++i)
        add("A", local(5, 8, i));
    for (int i = 0; i < 5; ++i)
        add("B", local(i < 2 ? 4 : 5, 9, i));
    for (int i = 0; i < 5; ++i)
        add("C", local(5, 10, i));
    view().show();
    EXPECT_EQ(controller().selectedCamera(), "B");
    EXPECT_EQ(controller().selectedDay().date(), QDate(2024, 1, 5));
    EXPECT_EQ(currentName(), nameFor(local(5, 9, 4)));
    EXPECT_EQ(controller().selectedClipID(), playback().current()->id);
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying(); }));

    // Texts of the header and the list.
    QComboBox* picker = view().header()->cameraPicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(1), QStringLiteral("B（5）"));
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_TRUE(view().header()->dayMenuButton()->isVisibleTo(&view()));
    EXPECT_EQ(view().header()->dayMenuButton()->menu()->actions().size(), 2);
    EXPECT_EQ(view().header()->dayMenuButton()->menu()->actions().first()->text(), "2024-01-05");
    EXPECT_EQ(view().header()->countLabel()->text(), QStringLiteral("13 段"));
    EXPECT_TRUE(view().header()->removedCameraLabel()->isVisibleTo(&view()));  // no device named B
    EXPECT_FALSE(view().header()->emptyLabel()->isVisibleTo(&view()));
    EXPECT_TRUE(view().header()->rescanButton()->toolTip().startsWith(QStringLiteral("重新扫描录像目录（上次耗时 0.")));
    EXPECT_EQ(view().clipList()->countLabel()->text(), QStringLiteral("3 段"));
    EXPECT_EQ(view().clipList()->list()->currentRow(), 2);
    EXPECT_TRUE(view().videoSurface()->showsPicture());
    EXPECT_EQ(view().videoSurface()->caption()->text(), QStringLiteral("B · 01-05 09:04:00"));
}

TEST_F(PlaybackScreenTest, NoRecordingsSelectsNothing)
{
    view().show();
    EXPECT_FALSE(controller().selectedCamera());
    EXPECT_FALSE(controller().selectedClipID());
    EXPECT_FALSE(playback().current());
    EXPECT_EQ(view().header()->cameraPicker()->itemText(0), QStringLiteral("无录像"));
    EXPECT_FALSE(view().header()->dayPicker()->isEnabled());
    EXPECT_TRUE(view().clipList()->showsEmptyState());
    EXPECT_EQ(view().clipList()->emptyTitle()->text(), QStringLiteral("录像目录为空"));
    EXPECT_TRUE(view().clipList()->emptyHint()->isVisibleTo(&view()));
    EXPECT_EQ(view().videoSurface()->emptyText()->text(), QStringLiteral("没有可回放的片段"));
    EXPECT_EQ(view().transportBar()->readout()->text(), QStringLiteral("0:00 / --:--"));
    EXPECT_FALSE(view().transportBar()->playButton()->isEnabled());
    EXPECT_FALSE(view().clipScrubber()->isEnabled());
    EXPECT_EQ(view().dayTimeline()->chipText()->text(), QStringLiteral("--:--:--"));
    // A disabled button ignores its key.
    pointer::key(view().clipList()->list(), Qt::Key_Space);
    EXPECT_FALSE(playback().isPlaying());
}

TEST_F(PlaybackScreenTest, LaterAppearanceFollowsANewNewestDayOrReloadsPaused)
{
    add("Cam", local(4, 8, 0));
    add("Cam", local(5, 8, 0));
    view().show();
    EXPECT_EQ(controller().selectedDay().date(), QDate(2024, 1, 5));
    view().hide();
    EXPECT_FALSE(playback().current());
    add("Cam", local(6, 8, 0));
    view().show();
    EXPECT_EQ(controller().selectedDay().date(), QDate(2024, 1, 6));
    EXPECT_EQ(currentName(), nameFor(local(6, 8, 0)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying(); }));

    // On an older day the screen stays there and loads that day's newest clip paused.
    controller().setSelectedDay(local(4, 0, 0));
    view().hide();
    add("Cam", local(7, 8, 0));
    view().show();
    EXPECT_EQ(controller().selectedDay().date(), QDate(2024, 1, 4));
    EXPECT_EQ(currentName(), nameFor(local(4, 8, 0)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().ready(); }));
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(playback().isPlaying());
}

TEST_F(PlaybackScreenTest, AutomaticAdvanceStopsAfterTheLastClip)
{
    add("Cam", local(5, 8, 0));
    add("Cam", local(5, 8, 1));
    view().show();
    controller().setSelectedClipID(library().clips().first().id);
    ASSERT_EQ(currentName(), nameFor(local(5, 8, 0)));
    playback().setRate(8);
    ASSERT_TRUE(vtltest::waitUntil([&] { return currentName() == nameFor(local(5, 8, 1)); }, std::chrono::seconds(30)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying(); }));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !playback().isPlaying() && playback().position() > 1.5; },
                                   std::chrono::seconds(30)));
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 1)));
    EXPECT_EQ(playback().rate(), 8.0f);  // kept for the next clip

    controller().setAutoAdvance(false);
    controller().setSelectedClipID(library().clips().first().id);
    controller().handlePlaybackEnded();
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
}

TEST_F(PlaybackScreenTest, TrashConfirmationMovesTheCurrentClipOrChangesNothing)
{
    add("Cam", local(5, 8, 0));
    const QString newest = add("Cam", local(5, 9, 0));
    view().show();
    ASSERT_EQ(currentName(), nameFor(local(5, 9, 0)));

    view().transportBar()->trashButton()->click();
    QMessageBox* box = view().trashConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("片段会进废纸篓（可恢复），源文件不会被直接删除。\nCam / ") + nameFor(local(5, 9, 0)));
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QStringLiteral("取消"))
            b->click();
    }
    EXPECT_FALSE(controller().pendingTrash());
    EXPECT_TRUE(QFile::exists(newest));
    EXPECT_EQ(currentName(), nameFor(local(5, 9, 0)));

    view().transportBar()->trashButton()->click();
    box = view().trashConfirmation();
    ASSERT_TRUE(box);
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QStringLiteral("移入废纸篓"))
            b->click();
    }
    EXPECT_FALSE(QFile::exists(newest));
    EXPECT_FALSE(controller().pendingTrash());
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().ready(); }));
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(playback().isPlaying());
}

TEST_F(PlaybackScreenTest, SeekRequestsResolveCameraDayAndGap)
{
    add("Front", local(5, 8, 0));
    add("Front Door", local(5, 8, 0), 4.0);
    add("Front Door", local(3, 8, 0));
    m_store->add(uitest::makeDevice(QStringLiteral("Front Door")));
    view(PlaybackSeekRequest{QStringLiteral("Front Door"), local(5, 8, 0, 3)});
    EXPECT_EQ(view().appliedRequest()->camera, "Front Door");  // taken up at once
    view().show();
    EXPECT_EQ(controller().selectedCamera(), "Front Door");
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
    EXPECT_NEAR(playback().position(), 3.0, 0.01);
    EXPECT_FALSE(controller().notice());
    EXPECT_FALSE(view().header()->removedCameraLabel()->isVisibleTo(&view()));
    controller().setSelectedCamera(QStringLiteral("Front"));  // a device named Front Door does not count
    EXPECT_TRUE(view().header()->removedCameraLabel()->isVisibleTo(&view()));

    // A day without clips: the newest day, and the gap joined by one space.
    view().setSeekRequest(PlaybackSeekRequest{QStringLiteral("Door"), local(4, 8, 0, 0)});
    ASSERT_TRUE(controller().notice());
    EXPECT_EQ(*controller().notice(),
              QStringLiteral("2024-01-04 当天没有「Front Door」的录像，已切到 2024-01-05。 "
                             "事发时刻没有录像，已跳到最近的片段（相差约 1440 分钟）。"));
    EXPECT_EQ(controller().selectedDay().date(), QDate(2024, 1, 5));
    EXPECT_TRUE(view().noticeBar()->isVisibleTo(&view()));
    view().noticeBar()->closeButton()->click();
    EXPECT_FALSE(view().noticeBar()->isVisibleTo(&view()));

    // No folder: the notice, and nothing else changes.
    const auto before = controller().selectedClipID();
    view().setSeekRequest(PlaybackSeekRequest{QStringLiteral("Garage"), local(5, 8, 0)});
    EXPECT_EQ(*controller().notice(),
              QStringLiteral("「Garage」没有录像记录 —— 它可能未纳入录制服务，左侧可切换其它摄像头回看。"));
    EXPECT_EQ(controller().selectedClipID(), before);
}

TEST_F(PlaybackScreenTest, MomentInsideAClipOfUnknownLengthIsNotAGap)
{
    add("Cam", local(5, 8, 0));
    // The probe reports a five-minute clip; nothing has probed it before the seek.
    library([](const QString&) { return std::optional<double>(300.0); });
    view(PlaybackSeekRequest{QStringLiteral("Cam"), local(5, 8, 3, 20)});
    view().show();
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
    EXPECT_FALSE(controller().notice());
    EXPECT_EQ(playback().current()->duration, 300.0);
    EXPECT_EQ(playback().position(), 200.0);  // the located offset, before the player answers
}

TEST_F(PlaybackScreenTest, StripDragIntoTheNextClipLoadsItPausedAndLeavesNoFlag)
{
    add("Cam", local(5, 8, 0), 4.0);
    add("Cam", local(5, 9, 0), 4.0);
    add("Cam", local(5, 10, 0), 4.0);
    view().show();
    controller().setSelectedClipID(library().clips().first().id);
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying(); }));
    playback().toggle();
    ASSERT_FALSE(playback().isPlaying());  // paused at the press

    controller().scrubToMoment(local(5, 8, 0, 2), false);
    EXPECT_TRUE(controller().timelineDragging());
    EXPECT_TRUE(playback().isScrubbing());
    controller().setTimelineReadout(local(5, 9, 0, 1));
    EXPECT_EQ(controller().readoutText(), QStringLiteral("定位 09:00:01"));
    controller().scrubToMoment(local(5, 9, 0, 1), false);
    EXPECT_EQ(currentName(), nameFor(local(5, 9, 0)));
    EXPECT_EQ(controller().selectedClipID(), playback().current()->id);
    controller().scrubToMoment(local(5, 9, 0, 1), true);
    EXPECT_FALSE(controller().timelineDragging());
    EXPECT_FALSE(playback().isScrubbing());
    EXPECT_FALSE(controller().skipNextSelectionLoad());
    EXPECT_FALSE(controller().suppressAutoPlay());
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().ready(); }));
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_NEAR(playback().position(), 1.0, 0.01);

    // A later selection loads and plays as usual.
    controller().setSelectedClipID(library().clips().last().id);
    EXPECT_EQ(currentName(), nameFor(local(5, 10, 0)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying(); }));

    // A click while playing resumes at the release.
    controller().scrubToMoment(local(5, 10, 0, 1), false);
    controller().scrubToMoment(local(5, 10, 0, 1), true);
    EXPECT_TRUE(playback().isPlaying());
}

TEST_F(PlaybackScreenTest, RowTextsEmptyMarkLengthAndPercent)
{
    add("Cam", local(5, 8, 0), 4.0);
    ASSERT_TRUE(placeBytes(m_root.path() + "/Cam/" + nameFor(local(5, 9, 0)), 1023));
    ASSERT_TRUE(placeBytes(m_root.path() + "/Cam/" + nameFor(local(5, 10, 0)), 1024));
    library([](const QString& path) {
        return path.endsWith(u"080000.mp4") ? std::optional<double>(4530.0) : std::nullopt;
    });
    view().show();
    ClipListPanel* list = view().clipList();
    ASSERT_TRUE(vtltest::waitUntil([&] { return list->rowTexts(0).details.startsWith(u"75:30"); }));
    EXPECT_TRUE(list->rowTexts(1).emptyMark);
    EXPECT_FALSE(list->rowTexts(2).emptyMark);
    EXPECT_EQ(view().header()->emptyLabel()->text(), QStringLiteral("1 个空段"));

    controller().setSelectedClipID(library().clips().first().id);
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().ready(); }));
    playback().toggle();
    playback().seek(playback().duration() * 0.999);
    EXPECT_EQ(list->rowTexts(0).percent, QStringLiteral("99%"));
    EXPECT_EQ(list->rowTexts(0).symbol, QStringLiteral("video.circle"));
    EXPECT_EQ(view().transportBar()->readout()->text(), QStringLiteral("0:03 / 0:04"));

    // Rates from the menu, kept while paused.
    QMenu* rates = view().transportBar()->rateButton()->menu();
    QStringList texts;
    for (QAction* action : rates->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"0.5×", "1.0×", "1.5×", "2.0×", "4.0×", "8.0×"}));
    rates->actions().at(3)->trigger();
    EXPECT_EQ(view().transportBar()->rateButton()->text(), QStringLiteral("2.0×"));
    EXPECT_FALSE(playback().isPlaying());
}

// Counts the paints of watched widgets and the window's paint passes (each pass is one
// put of the window's pixels to the screen).
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        else if (event->type() == QEvent::UpdateRequest)
            ++passes;
        return false;
    }
    std::map<QObject*, int> paints;
    int passes = 0;
};

// While a clip plays, position reports ride on the pictures' paint passes instead of
// making passes of their own, and repaint only what changed: the chip's symbol and the
// current row's symbol stay as they are.
TEST_F(PlaybackScreenTest, PositionReportsRideOnThePicturesPaints)
{
    add("Cam", local(5, 8, 0), 30.0);
    view().show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying() && playback().position() > 0.5; }, 60s));
    const VideoDisplayView* picture = view().videoSurface()->picture();
    QWidget* rowSymbol = nullptr;
    for (QLabel* label : view().clipList()->list()->itemWidget(view().clipList()->list()->item(0))->findChildren<QLabel*>())
        rowSymbol = label->property("part").toInt() == 0 ? label : rowSymbol;
    ASSERT_TRUE(rowSymbol);

    // A busy machine may hold pictures back for long: reports still wait for them.
    view().positionRefresh()->setStallInterval(60s);

    // Ten pictures in a row.
    PaintCounter counter;
    view().installEventFilter(&counter);
    for (QWidget* child : view().findChildren<QWidget*>())
        child->installEventFilter(&counter);
    const std::uint64_t before = picture->convertedFrames();
    ASSERT_TRUE(vtltest::waitUntil([&] { return picture->convertedFrames() >= before + 10; }, 30s));
    view().removeEventFilter(&counter);
    for (QWidget* child : view().findChildren<QWidget*>())
        child->removeEventFilter(&counter);
    const std::uint64_t pictures = picture->convertedFrames() - before;
    ASSERT_TRUE(playback().isPlaying());
    // About ten reports came meanwhile; on their own they would double the passes.
    EXPECT_LE(counter.passes, int(pictures) + 2) << pictures << " pictures";
    EXPECT_EQ(counter.paints[view().dayTimeline()->chipSymbol()], 0);
    EXPECT_EQ(counter.paints[rowSymbol], 0);
    EXPECT_GE(counter.paints[view().clipScrubber()], 1);
}

}  // namespace

namespace {

// Pictures of the screen for a person to look at: run with VTL_PLAYBACK_SHOTS=<folder>
// under a display (xcb); skipped otherwise.
TEST_F(PlaybackScreenTest, ScreenshotsForReview)
{
    const QString folder = qEnvironmentVariable("VTL_PLAYBACK_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "VTL_PLAYBACK_SHOTS not set";
    {
        PlaybackView empty(m_store.get(), &library(), std::nullopt);
        empty.resize(1200, 760);
        empty.show();
        vtltest::spinFor(std::chrono::milliseconds(500));
        empty.grab().save(folder + "/playback-empty.png");
    }
    m_library.reset();
    for (int i = 0; i < 6; ++i)
        add("Front Door", local(5, 7 + 2 * i, 15), 6.0);
    add("Front Door", local(4, 9, 0), 6.0);
    ASSERT_TRUE(placeBytes(m_root.path() + "/Front Door/" + nameFor(local(5, 22, 0)), 1000));
    add("Garage", local(5, 8, 0), 6.0);
    library().probeDurations(library().clips());
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return std::none_of(library().clips().cbegin(), library().clips().cend(),
                            [&](const RecordingClip& c) { return library().isProbing(c.id); });
    }));
    view(PlaybackSeekRequest{QStringLiteral("Front Door"), local(5, 11, 15, 2)});
    view().resize(1200, 760);
    view().show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying() && playback().position() > 3.5; }));
    view().controller()->setTimelineReadout(local(5, 15, 40, 0));
    vtltest::spinFor(std::chrono::milliseconds(300));
    view().window()->grab().save(folder + "/playback-playing.png");
    view().transportBar()->trashButton()->click();
    vtltest::spinFor(std::chrono::milliseconds(500));
    if (QMessageBox* box = view().trashConfirmation())
        box->grab().save(folder + "/playback-trash.png");
    view().grab().save(folder + "/playback-trash-screen.png");
}

}  // namespace
