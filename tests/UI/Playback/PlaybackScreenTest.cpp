#include "RecordingFixtures.h"

#include "Devices/DeviceStore.h"
#include "Playback/ClipLengthProbe.h"
#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Media/PlayerPictureView.h"
#include "UI/Media/RefreshWithNextPicture.h"
#include "UI/Media/ScrubBar.h"
#include "UI/Media/PlayerPictureView.h"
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
#include "PlaybackScreenFixture.h"

#include <QRegularExpression>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>

using namespace rectest;
using namespace playbacktest;
using namespace std::chrono_literals;

namespace {

class PlaybackScreenTest : public PlaybackScreenFixture {};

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
    // How long the scan took is the machine's affair; the tip names it in seconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^重新扫描录像目录（上次耗时 \\d+\\.\\d\\ds）$"))
                    .match(view().header()->rescanButton()->toolTip())
                    .hasMatch())
        << view().header()->rescanButton()->toolTip().toStdString();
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
    // At eight times the speed the second clip plays for a quarter of a second: a busy
    // machine may take in its start and its end in one wait, so its start is caught as it comes.
    bool secondPlayed = false;
    QObject watch;
    QObject::connect(&playback(), &PlaybackViewModel::isPlayingChanged, &watch, [&](bool playing) {
        secondPlayed |= playing && currentName() == nameFor(local(5, 8, 1));
    });
    playback().setRate(8);
    ASSERT_TRUE(vtltest::waitUntil([&] { return currentName() == nameFor(local(5, 8, 1)); }, std::chrono::seconds(30)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return secondPlayed; }));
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
    EXPECT_EQ(box->text(), QStringLiteral("移入废纸篓？\n\n片段会进废纸篓（可恢复），源文件不会被直接删除。\nCam / ") +
                               nameFor(local(5, 9, 0)));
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

// The question stands in the dialog itself (a window manager may hide the title), and
// neither Return nor Esc moves anything: only a press of the destructive button does.
TEST_F(PlaybackScreenTest, TrashConfirmationAsksInItsTextAndKeysKeepTheClip)
{
    const QString newest = add("<b>Cam &amp; Co", local(5, 9, 0));
    view().show();
    ASSERT_EQ(currentName(), nameFor(local(5, 9, 0)));
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        view().transportBar()->trashButton()->click();
        QMessageBox* box = view().trashConfirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text().section(u'\n', 0, 0), QStringLiteral("移入废纸篓？"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text().section(u'\n', -1), QStringLiteral("<b>Cam &amp; Co / ") + nameFor(local(5, 9, 0)));
        EXPECT_EQ(box->defaultButton() ? box->defaultButton()->text() : QString(), QStringLiteral("取消"));
        for (QAbstractButton* b : box->buttons()) {
            auto* button = qobject_cast<QPushButton*>(b);
            if (b->text() == QStringLiteral("移入废纸篓")) {
                EXPECT_FALSE(button->isDefault() || button->autoDefault());
            }
        }
        pointer::key(box->focusWidget() ? box->focusWidget() : box, key);
        EXPECT_FALSE(view().trashConfirmation());
        EXPECT_FALSE(controller().pendingTrash());
        EXPECT_TRUE(QFile::exists(newest));
        EXPECT_EQ(currentName(), nameFor(local(5, 9, 0)));
    }
}

TEST_F(PlaybackScreenTest, SeekRequestsResolveCameraDayAndGap)
{
    add("Front", local(5, 8, 0));
    add("Front Door", local(5, 8, 0), 4.0);
    add("Front Door", local(3, 8, 0));
    m_store->add(uitest::makeDevice(QStringLiteral("Front Door")));
    view(PlaybackSeekRequest{QStringLiteral("Front Door"), local(5, 8, 0, 3)});
    EXPECT_EQ(view().appliedRequest()->camera, "Front Door");  // taken up at once
    const FirstPosition located(playback());
    view().show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !controller().isLocating(); }));  // the clip measured
    EXPECT_EQ(controller().selectedCamera(), "Front Door");
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
    ASSERT_TRUE(located.value);
    EXPECT_NEAR(*located.value, 3.0, 0.01);
    EXPECT_FALSE(controller().notice());
    EXPECT_FALSE(view().header()->removedCameraLabel()->isVisibleTo(&view()));
    controller().setSelectedCamera(QStringLiteral("Front"));  // a device named Front Door does not count
    EXPECT_TRUE(view().header()->removedCameraLabel()->isVisibleTo(&view()));

    // A day without clips: the newest day, and the gap joined by one space.
    view().setSeekRequest(PlaybackSeekRequest{QStringLiteral("Door"), local(4, 8, 0, 0)});
    ASSERT_TRUE(controller().notice());
    EXPECT_EQ(*controller().notice(),
              QStringLiteral("2024-01-04 当天没有「Front Door」的录像，已切到 2024-01-05。 "
                             "事发时刻没有录像，已跳到最近的片段（相差约 24 小时）。"));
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

// The library knows an empty clip holds nothing to play: a seek into it lands on the
// nearest playable clip, and the screen shows that clip, not an error.
TEST_F(PlaybackScreenTest, SeekPassesOverAnEmptyClip)
{
    add("Cam", local(5, 8, 0), 4.0);
    ASSERT_TRUE(placeBytes(m_root.path() + "/Cam/" + nameFor(local(5, 9, 0)), 500));
    view(PlaybackSeekRequest{QStringLiteral("Cam"), local(5, 9, 0, 5)});
    view().show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().current().has_value(); }));
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
    EXPECT_EQ(view().noticeBar()->textLabel()->text(), QStringLiteral("事发时刻没有录像，已跳到最近的片段（相差约 1 小时）。"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying(); }));
    EXPECT_FALSE(view().videoSurface()->errorBox()->isVisibleTo(&view()));
}

TEST_F(PlaybackScreenTest, MomentInsideAClipOfUnknownLengthIsNotAGap)
{
    add("Cam", local(5, 8, 0));
    // The probe reports a five-minute clip; nothing has probed it before the seek.
    library([](const QString&) { return std::optional<double>(300.0); });
    view(PlaybackSeekRequest{QStringLiteral("Cam"), local(5, 8, 3, 20)});
    const FirstPosition located(playback());
    view().show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().current().has_value(); }));
    EXPECT_EQ(currentName(), nameFor(local(5, 8, 0)));
    EXPECT_FALSE(controller().notice());
    EXPECT_EQ(playback().current()->duration, 300.0);
    ASSERT_TRUE(located.value);
    EXPECT_EQ(*located.value, 200.0);  // the located offset, before the player answers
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
    // The mark stands apart from the size it follows: "1 KB 空段", not "1 KB空段".
    QWidget* emptyRow = list->list()->itemWidget(list->list()->item(1));
    ASSERT_TRUE(emptyRow);
    QLabel* size = nullptr;
    QLabel* mark = nullptr;
    for (QLabel* label : emptyRow->findChildren<QLabel*>()) {
        if (label->text().endsWith(u"KB"))
            size = label;
        else if (label->text() == QStringLiteral("空段"))
            mark = label;
    }
    ASSERT_TRUE(size && mark);
    ASSERT_TRUE(vtltest::waitUntil([&] { return mark->isVisible() && mark->x() > 0; }));
    EXPECT_GE(mark->x() - (size->x() + size->width()), 3);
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

// A hand-over into the middle of a clip: the time text and the scrubber go from the
// moment onwards and never show the clip's start on the way.
TEST_F(PlaybackScreenTest, HandOverIntoAClipNeverShowsItsStartOnTheWay)
{
    add("Cam", local(5, 8, 0), 8.0);
    view(PlaybackSeekRequest{QStringLiteral("Cam"), local(5, 8, 0, 4)});
    QStringList readouts;
    QList<double> progress;
    QObject::connect(view().playback(), &PlaybackViewModel::positionChanged, [&] {
        readouts << view().transportBar()->readout()->text();
        progress << view().clipScrubber()->progress();
    });
    view().show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying() && playback().position() > 4.5; }));
    ASSERT_FALSE(readouts.isEmpty());
    EXPECT_EQ(readouts.first(), QStringLiteral("0:04 / 0:08"));  // the measured length from the start
    for (const QString& text : std::as_const(readouts))
        EXPECT_FALSE(text.startsWith(QStringLiteral("0:00")) || text.startsWith(QStringLiteral("0:01")) ||
                     text.startsWith(QStringLiteral("0:02")) || text.startsWith(QStringLiteral("0:03")))
            << text.toStdString() << " in " << readouts.join(u',').toStdString();
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]) << "report " << i;
}

// A hand-over for a camera without recordings on the first appearance: the picker names
// no camera, as the list and the notice say.
TEST_F(PlaybackScreenTest, HandOverForACameraWithoutRecordingsShowsOneState)
{
    for (int i = 0; i < 5; ++i)
        add("客厅", local(5, 8, i));
    view(PlaybackSeekRequest{QStringLiteral("书房"), local(5, 8, 0)});
    view().show();
    QComboBox* picker = view().header()->cameraPicker();
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->currentText(), QString());
    EXPECT_EQ(picker->placeholderText(), QStringLiteral("选择摄像头"));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("客厅（5）"));
    EXPECT_EQ(view().clipList()->countLabel()->text(), QStringLiteral("0 段"));
    EXPECT_TRUE(view().clipList()->showsEmptyState());
    EXPECT_EQ(view().noticeBar()->textLabel()->text(),
              QStringLiteral("「书房」没有录像记录 —— 它可能未纳入录制服务，左侧可切换其它摄像头回看。"));
    EXPECT_FALSE(playback().current());

    // Picking the camera then shows it everywhere.
    controller().setSelectedCamera(QStringLiteral("客厅"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("客厅（5）"));
    EXPECT_EQ(view().clipList()->countLabel()->text(), QStringLiteral("5 段"));
}

TEST_F(PlaybackScreenTest, RemovedCameraLabelFollowsTheDeviceList)
{
    add("Garage", local(5, 8, 0));
    view().show();
    QLabel* removed = view().header()->removedCameraLabel();
    EXPECT_TRUE(removed->isVisibleTo(&view()));
    const CameraDevice garage = uitest::makeDevice(QStringLiteral("Garage"));
    ASSERT_TRUE(m_store->add(garage));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !removed->isVisibleTo(&view()); }));
    ASSERT_TRUE(m_store->remove(garage.id));
    ASSERT_TRUE(vtltest::waitUntil([&] { return removed->isVisibleTo(&view()); }));
}

// Each header status shows its symbol in the text's colour; the notice's symbol is orange.
TEST_F(PlaybackScreenTest, StatusItemsCarryTheirSymbols)
{
    add("Garage", local(5, 8, 0));
    ASSERT_TRUE(placeBytes(m_root.path() + "/Garage/" + nameFor(local(5, 9, 0)), 500));
    view(PlaybackSeekRequest{QStringLiteral("Nowhere"), local(5, 8, 0)});
    view().show();
    const auto symbolBeside = [](QLabel* text) {
        for (QLabel* label : text->parentWidget()->findChildren<QLabel*>()) {
            if (label != text)
                return label->property("symbol").toString();
        }
        return QString();
    };
    PlaybackHeader* header = view().header();
    const std::pair<QLabel*, const char*> items[] = {
        {header->removedCameraLabel(), "questionmark.circle"}, {header->newestLabel(), "clock.arrow.circlepath"},
        {header->countLabel(), "film.stack"},                  {header->bytesLabel(), "internaldrive"},
        {header->emptyLabel(), "exclamationmark.triangle"},
    };
    for (const auto& [text, symbol] : items)
        EXPECT_EQ(symbolBeside(text), QString::fromUtf8(symbol)) << symbol;

    const QImage info = view().noticeBar()->findChild<QLabel*>()->grab().toImage();
    bool orange = false;
    for (int y = 0; y < info.height(); ++y)
        for (int x = 0; x < info.width(); ++x) {
            const QColor c = info.pixelColor(x, y);
            orange |= c.alpha() > 200 && c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 60;
        }
    EXPECT_TRUE(orange);
}

// Length probes and rescans change the picker and the day menu in place: what the user
// has open stays open, with the same entries.
TEST_F(PlaybackScreenTest, ProbeResultsLeaveAnOpenMenuOrListOpen)
{
    add("Cam", local(5, 8, 0));
    add("Cam", local(4, 8, 0));
    add("Other", local(5, 9, 0));
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    struct Release {
        std::promise<void>& gate;
        ~Release()
        {
            try {
                gate.set_value();
            } catch (const std::future_error&) {
            }
            EXPECT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool())) << "a length probe is stuck";
        }
    } release{gate};
    library([opened](const QString&) {
        opened.wait();
        return std::optional<double>(60.0);
    });
    view().show();
    ASSERT_EQ(controller().selectedCamera(), "Cam");

    QMenu* days = view().header()->dayMenuButton()->menu();
    const QList<QAction*> before = days->actions();
    ASSERT_EQ(before.size(), 2);
    days->popup(view().header()->dayMenuButton()->mapToGlobal(QPoint(0, 20)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return days->isVisible(); }));
    gate.set_value();
    ASSERT_TRUE(vtltest::waitUntil([&] { return controller().dayClips().first().duration == 60.0; }));
    EXPECT_TRUE(days->isVisible());
    EXPECT_EQ(days->actions(), before);
    days->hide();

    QComboBox* picker = view().header()->cameraPicker();
    picker->showPopup();
    ASSERT_TRUE(vtltest::waitUntil([&] { return picker->view()->isVisible(); }));
    library().rescan();
    EXPECT_TRUE(picker->view()->isVisible());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Cam（2）"));
    picker->hidePopup();
}

// A key as the window system delivers it: to the window, which hands it to its focus.
void keyToWindow(QWidget* window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(window->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(window->windowHandle(), &release);
}

// Space, ← and → drive the player wherever the focus is in the window (the sidebar the
// screen was opened from, the day or camera picker, the clip list), but not in a text field.
TEST_F(PlaybackScreenTest, TransportKeysFollowTheScreenNotTheFocus)
{
    add("Cam", local(5, 8, 0), 30.0);
    add("Cam", local(4, 8, 0), 30.0);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* sidebar = new QListWidget(&window);
    sidebar->addItems({QStringLiteral("多画面监控"), QStringLiteral("录像回放"), QStringLiteral("AI 事件分析")});
    sidebar->setCurrentRow(1);
    auto* search = new QLineEdit(&window);
    auto* column = new QVBoxLayout;
    column->addWidget(sidebar);
    column->addWidget(search);
    row->addLayout(column);
    auto* screen = new PlaybackView(m_store.get(), &library(), std::nullopt, &window);
    row->addWidget(screen, 1);
    window.resize(1300, 720);
    window.show();
    window.activateWindow();
    PlaybackViewModel* player = screen->playback();
    ASSERT_TRUE(vtltest::waitUntil([&] { return player->isPlaying(); }));
    keyToWindow(&window, Qt::Key_Space);  // nothing focused yet: the window itself
    ASSERT_FALSE(player->isPlaying());
    ASSERT_TRUE(vtltest::waitUntil([&] { return player->ready() && player->duration() > 29; }));
    QLabel* readout = screen->transportBar()->readout();
    QToolButton* playButton = screen->transportBar()->playButton();

    struct Case {
        const char* what;
        QWidget* focus;
    };
    const Case cases[] = {
        {"sidebar", sidebar},
        {"day picker", screen->header()->dayPicker()},
        {"camera picker", screen->header()->cameraPicker()},
        {"clip list", screen->clipList()->list()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.focus->setFocus();
        ASSERT_TRUE(vtltest::waitUntil([&] { return QApplication::focusWidget() == c.focus; }));
        const QDate day = screen->header()->dayPicker()->date();
        player->seek(0);
        keyToWindow(&window, Qt::Key_Right);
        EXPECT_EQ(readout->text(), QStringLiteral("0:10 / 0:30"));
        keyToWindow(&window, Qt::Key_Right);
        keyToWindow(&window, Qt::Key_Left);
        EXPECT_EQ(readout->text(), QStringLiteral("0:10 / 0:30"));
        keyToWindow(&window, Qt::Key_Space);
        EXPECT_EQ(playButton->property("symbol").toString(), QStringLiteral("pause.circle.fill"));
        keyToWindow(&window, Qt::Key_Space);
        EXPECT_EQ(playButton->property("symbol").toString(), QStringLiteral("play.circle.fill"));
        EXPECT_EQ(sidebar->currentRow(), 1);
        EXPECT_EQ(screen->header()->dayPicker()->date(), day);
        EXPECT_EQ(screen->header()->cameraPicker()->currentIndex(), 0);
        EXPECT_EQ(screen->clipList()->list()->currentRow(), 0);
    }

    // Typing in a text field: the keys are the field's.
    search->setFocus();
    ASSERT_TRUE(vtltest::waitUntil([&] { return QApplication::focusWidget() == search; }));
    player->seek(0);
    keyToWindow(&window, Qt::Key_Space);
    keyToWindow(&window, Qt::Key_Right);
    EXPECT_EQ(search->text(), QStringLiteral(" "));
    EXPECT_EQ(readout->text(), QStringLiteral("0:00 / 0:30"));
    EXPECT_FALSE(player->isPlaying());

    // Hidden, the screen takes no keys.
    screen->hide();
    sidebar->setFocus();
    keyToWindow(&window, Qt::Key_Down);
    keyToWindow(&window, Qt::Key_Space);
    EXPECT_EQ(sidebar->currentRow(), 2);
}

// Luminance 0…255 of a colour.
int lightness(QRgb c)
{
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// The largest difference in lightness between the widget's most common colour (its
// background) and any of its pixels (its text): readable text stands well apart.
int textContrast(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int contrast = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        contrast = std::max(contrast, std::abs(lightness(it.key()) - lightness(background)));
    return contrast;
}

// Black but for the caption the picture draws over itself.
bool allBlack(VideoDisplayView* picture)
{
    const QImage image = picture->grab().toImage();
    const QRect caption = picture->captionRect();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!caption.contains(x, y) && lightness(image.pixel(x, y)) > 8)
                return false;
    return true;
}

// The error box is as wide as its message while the surface has room, so the message reads
// on one line instead of breaking mid-phrase; on a narrow surface it wraps inside the surface.
TEST_F(PlaybackScreenTest, ErrorMessageStandsOnOneLineWhileThereIsRoom)
{
    add("Cam", local(5, 8, 0), 4.0);
    ASSERT_TRUE(placeBytes(m_root.path() + "/Cam/" + nameFor(local(5, 9, 0)), 500));
    view().resize(1200, 760);
    view().show();
    VideoSurface* surface = view().videoSurface();
    QListWidget* list = view().clipList()->list();
    pointer::click(list->viewport(), list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().errorText().has_value(); }));
    QLabel* text = surface->errorText();
    const QFontMetrics metrics = text->fontMetrics();
    ASSERT_TRUE(vtltest::waitUntil([&] { return surface->errorBox()->isVisible() && surface->width() > 600; }));
    EXPECT_GE(text->width(), metrics.horizontalAdvance(text->text()));
    EXPECT_LT(text->height(), 2 * metrics.lineSpacing()) << "the message broke onto a second line";

    surface->setMaximumWidth(180);  // narrower than the window's controls let it be
    ASSERT_TRUE(vtltest::waitUntil([&] { return surface->width() <= 180; }));
    const QRect box = surface->errorBox()->geometry();
    EXPECT_TRUE(surface->rect().contains(box));
    EXPECT_TRUE(vtltest::waitUntil([&] { return text->height() >= text->heightForWidth(text->width()); }))
        << "the wrapped message is cut";
}

// A clip that cannot be played, picked from the list while another plays: the error box
// says in Chinese what is wrong, its button is readable, and the player holds nothing of
// the clip before.
TEST_F(PlaybackScreenTest, BrokenClipShowsAReadableErrorOverAClearedPlayer)
{
    add("Cam", local(5, 8, 0), 8.0);
    // A recording cut short after its first 500 bytes.
    const QByteArray recorded = vtltest::readFile(encodedClip({8.0, false}));
    ASSERT_FALSE(recorded.isEmpty());
    vtltest::writeFile(m_root.path() + "/Cam/" + nameFor(local(5, 9, 0)), recorded.left(500));
    view().show();
    VideoSurface* surface = view().videoSurface();
    QListWidget* list = view().clipList()->list();
    pointer::click(list->viewport(), list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(currentName(), nameFor(local(5, 8, 0)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().isPlaying() && !allBlack(surface->picture()); }));

    // Over a picture: the box as it would stand over any frame.
    surface->errorBox()->show();
    surface->errorBox()->raise();
    EXPECT_GE(textContrast(surface->errorRevealButton()), 100);
    const QString shots = qEnvironmentVariable("VTL_PLAYBACK_SHOTS");
    if (!shots.isEmpty())
        surface->grab().save(shots + "/playback-error-over-picture.png");

    pointer::click(list->viewport(), list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback().errorText().has_value(); }));
    EXPECT_TRUE(surface->errorBox()->isVisibleTo(&view()));
    EXPECT_EQ(surface->errorText()->text(), QStringLiteral("无法播放：文件已损坏或不完整"));
    EXPECT_EQ(surface->caption()->text(), QStringLiteral("Cam · 01-05 09:00:00"));
    EXPECT_TRUE(surface->errorRevealButton()->isVisibleTo(&view()));
    EXPECT_GE(textContrast(surface->errorRevealButton()), 100);
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_EQ(view().transportBar()->playButton()->property("symbol").toString(), QStringLiteral("play.circle.fill"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return allBlack(surface->picture()); }));
    if (!shots.isEmpty())
        surface->grab().save(shots + "/playback-error-over-black.png");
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
// current row's symbol stay as they are, and nothing over the picture repaints with it.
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

    // Nothing over the picture is repainted with it: the picture draws the caption itself.
    EXPECT_FALSE(picture->caption().isNull());
    const QRect pictureArea(picture->mapTo(&view(), QPoint()), picture->size());
    for (const auto& [watched, paints] : counter.paints) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget == picture || widget->isAncestorOf(picture) || paints == 0)
            continue;
        EXPECT_FALSE(QRect(widget->mapTo(&view(), QPoint()), widget->size()).intersects(pictureArea))
            << widget->metaObject()->className() << " over the picture repainted " << paints << " times";
    }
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
    controller().setNotice(QStringLiteral("事发时刻没有录像，已跳到最近的片段（相差约 3 分钟）。"));
    vtltest::spinFor(std::chrono::milliseconds(300));
    view().window()->grab().save(folder + "/playback-notice.png");
    view().transportBar()->trashButton()->click();
    vtltest::spinFor(std::chrono::milliseconds(500));
    if (QMessageBox* box = view().trashConfirmation())
        box->grab().save(folder + "/playback-trash.png");
    view().grab().save(folder + "/playback-trash-screen.png");
}

}  // namespace
