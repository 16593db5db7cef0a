#include "RecordingFixtures.h"
#include "../../Backend/GatewayFake.h"

#include "Backend/GatewayClient.h"
#include "Core/TextTrim.h"
#include "Playback/ClipLengthProbe.h"
#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "Playback/TranscriptStore.h"
#include "UI/Media/ScrubBar.h"
#include "UI/Media/ThumbLoader.h"
#include "UI/EventDetail/EventDetailDialog.h"
#include "UI/EventDetail/EventRecordingLookup.h"
#include "UI/EventDetail/EventTextPane.h"
#include "UI/EventDetail/EventVideoPane.h"
#include "support/GuiWatchdog.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

using namespace rectest;

namespace {

QDateTime local(int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(2024, 1, d), QTime(h, mi, s), Qt::LocalTime);
}

AIEvent makeEvent(qint64 id, const QString& camera, const std::optional<QDateTime>& moment)
{
    AIEvent e;
    e.id = id;
    e.cameraName = camera;
    e.timestamp = moment;
    e.description = QStringLiteral("事件 %1").arg(id);
    return e;
}

// Waits until no button of the window is held down (a click shown as a press animation).
void settle(QWidget* window)
{
    const auto buttons = window->findChildren<QAbstractButton*>();
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
    }));
}

// Presses a key as the user would, and lets any press animation run out.
void press(QWidget* window, Qt::Key key)
{
    QTest::keyClick(window, key);
    settle(window);
}

// With VTL_SHOT_DIR set, writes a picture of the widget there for a look.
void shoot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VTL_SHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(widget->grab().save(dir + u'/' + name + QStringLiteral(".png")));
    }
}

// The lookup's answer, waited for while the event loop turns.
EventRecording lookUp(RecordingLibrary& library, const AIEvent* event)
{
    std::optional<EventRecording> answer;
    QObject context;
    lookUpEventRecording(library, event, &context, [&answer](const EventRecording& found) { answer = found; });
    EXPECT_TRUE(vtltest::waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(EventRecording{});
}

// A recordings folder of short encoded clips named by their starts, a transcripts
// folder, and dialogs made over them without the network.
class EventDetailTest : public ::testing::Test {
protected:
    void add(const QString& camera, const QDateTime& start, double seconds = 2.0)
    {
        const QString path = m_recordings.path() + u'/' + camera + u'/' +
                             start.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".mp4");
        ASSERT_TRUE(placeClip(path, {seconds, false}));
    }

    RecordingLibrary& library()
    {
        if (!m_library)
            m_library = std::make_unique<RecordingLibrary>(m_recordings.path(), m_probe);
        return *m_library;
    }

    // Twelve events of one clip of that length, the third shown, in the active window.
    std::unique_ptr<EventDetailDialog> activeDialogOfTwelve(double clipSeconds)
    {
        add(QStringLiteral("玄关"), local(5, 8, 0), clipSeconds);
        QList<AIEvent> events;
        for (int i = 0; i < 12; ++i)
            events << makeEvent(i, QStringLiteral("玄关"), local(5, 8, 0, 3));
        auto d = dialog(events, 2);
        d->show();
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d.get()))
            return nullptr;
        return d;
    }

    std::unique_ptr<EventDetailDialog> dialog(const QList<AIEvent>& events, int index,
                                              EventDetailDialog::OpenInPlayback handOver = {},
                                              GatewayClient* gateway = nullptr)
    {
        EventDetailParts parts;
        if (gateway) {
            parts.frameURL = [gateway](const QString& path) { return gateway->frameURL(path); };
            parts.signedIn = [gateway] { return gateway->isLoggedIn(); };
        }
        parts.transcriptRoot = m_transcripts.path();
        parts.thumbs = &m_thumbs;
        if (!gateway) parts.frameURL = [](const QString& path) -> std::optional<QUrl> {
            if (path.isEmpty())
                return std::nullopt;
            return QUrl(QStringLiteral("http://127.0.0.1:9/frame") + path);
        };
        auto made = std::make_unique<EventDetailDialog>(events, index, &library(), std::move(handOver), nullptr,
                                                        std::move(parts));
        made->resize(1000, 640);
        return made;
    }

    QTemporaryDir m_recordings;
    QTemporaryDir m_transcripts;
    RecordingLibrary::LengthProbe m_probe = probeClipLength;
    ThumbLoader m_thumbs;
    std::unique_ptr<RecordingLibrary> m_library;
};

TEST_F(EventDetailTest, LookupResolvesFolderClipOffsetAndNotice)
{
    add(QStringLiteral("客厅"), local(5, 8, 0));
    add(QStringLiteral("大客厅"), local(5, 9, 0));
    add(QStringLiteral("前门"), local(3, 8, 0));
    add(QStringLiteral("书房"), local(5, 10, 0));
    // Only the study's clip can be measured (five minutes); the others stay without a
    // length, as a file the probe cannot read would.
    QStringList probed;
    m_probe = [&probed](const QString& path) -> std::optional<double> {
        probed << QFileInfo(path).dir().dirName();
        if (path.contains(QStringLiteral("/书房/")))
            return 300.0;
        return std::nullopt;
    };
    library().rescan();

    struct Case {
        const char* name;
        QString camera;
        std::optional<QDateTime> moment;
        QString folder;  // "" when no clip is expected
        double offset;
        QString notice;
    };
    const QString gap = QStringLiteral("事发时刻落在未录制的空档里，已跳到最近的一段（相差约 %1）。");
    const QList<Case> cases{
        {"inside, exact folder wins", QStringLiteral("客厅"), local(5, 8, 0, 10), QStringLiteral("客厅"), 10, {}},
        {"one second lead", QStringLiteral("客厅"), local(5, 7, 59, 59), QStringLiteral("客厅"), 0, {}},
        {"beyond the lead the nearest start, a short gap silently", QStringLiteral("客厅"),
         local(5, 7, 59, 58).addMSecs(500), QStringLiteral("客厅"), 0, {}},
        {"gap over two seconds is told", QStringLiteral("客厅"), local(5, 7, 59, 57).addMSecs(-100),
         QStringLiteral("客厅"), 0, gap.arg(QStringLiteral("3 秒"))},
        {"unknown length holds 15 s", QStringLiteral("客厅"), local(5, 8, 0, 15), QStringLiteral("客厅"), 15, {}},
        {"gap in seconds", QStringLiteral("客厅"), local(5, 8, 0, 20), QStringLiteral("客厅"), 0,
         gap.arg(QStringLiteral("20 秒"))},
        {"first containing folder in name order", QStringLiteral("客"), local(5, 9, 0), QStringLiteral("大客厅"), 0, {}},
        {"name holds the folder, newest other day", QStringLiteral("前门摄像头"), local(5, 8, 0), QStringLiteral("前门"),
         0, gap.arg(QStringLiteral("2880 分钟"))},
        {"no folder", QStringLiteral("车库"), local(5, 8, 0), {}, 0,
         QStringLiteral("「车库」没有录像目录 —— 它可能未纳入录制服务。")},
        {"empty name matches nothing", QString(), local(5, 8, 0), {}, 0,
         QStringLiteral("「」没有录像目录 —— 它可能未纳入录制服务。")},
        {"no timestamp", QStringLiteral("客厅"), std::nullopt, {}, 0, QStringLiteral("这条事件没有时间戳，无法定位录像。")},
        {"unmeasured clip is probed before locating", QStringLiteral("书房"), local(5, 10, 3, 20), QStringLiteral("书房"),
         200, {}},
        {"probed length ends the clip", QStringLiteral("书房"), local(5, 10, 5, 10), QStringLiteral("书房"), 0,
         gap.arg(QStringLiteral("5 分钟"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AIEvent event = makeEvent(1, c.camera, c.moment);
        const EventRecording found = lookUp(library(), &event);
        EXPECT_EQ(found.clip ? found.clip->camera : QString(), c.folder);
        EXPECT_NEAR(found.offset, c.offset, 0.001);
        EXPECT_EQ(found.notice.value_or(QString()), c.notice);
    }
    const EventRecording none = lookUp(library(), nullptr);
    EXPECT_FALSE(none.clip);
    EXPECT_FALSE(none.notice);
    // The study's clip was measured once and its length kept for the next lookup.
    EXPECT_EQ(probed.count(QStringLiteral("书房")), 1);
}

TEST_F(EventDetailTest, OpensClampedPlaysStepsAndEveryCloseStopsThePlayer)
{
    add(QStringLiteral("玄关"), local(5, 8, 29, 40));
    const QList<AIEvent> events{makeEvent(1, QStringLiteral("车库"), local(5, 8, 0)),
                                makeEvent(2, QStringLiteral("玄关"), std::nullopt),
                                makeEvent(3, QStringLiteral("玄关摄像头"), local(5, 8, 29, 41))};

    for (const int index : {-2, 7}) {
        auto d = dialog(events, index);
        EXPECT_EQ(d->index(), index < 0 ? 0 : 2);
    }

    auto d = dialog(events, 7);
    EXPECT_FALSE(d->playback()->current());  // nothing before the first appearance
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // The clip is found once its length has been probed on a worker.
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->current().has_value(); }));
    EXPECT_EQ(d->playback()->current()->camera, QStringLiteral("玄关"));
    EXPECT_FALSE(d->notice());
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->isPlaying() && d->playback()->position() > 1.0; }));
    EXPECT_TRUE(d->videoPane()->showsPicture());
    EXPECT_EQ(d->videoPane()->badge()->text(), QStringLiteral("玄关 · 01-05 08:29:40"));
    shoot(d.get(), QStringLiteral("event-detail-playing"));
    EXPECT_EQ(d->cameraChip()->text(), QStringLiteral("玄关摄像头"));
    EXPECT_EQ(d->positionText()->text(), QStringLiteral("3 / 3"));
    EXPECT_TRUE(d->previousButton()->isEnabled());
    EXPECT_FALSE(d->nextButton()->isEnabled());
    EXPECT_FALSE(d->handOverButton()->isVisibleTo(d.get()));  // no hand-over handler

    // Up arrow: the event without a time stops the player and says why.
    press(d.get(), Qt::Key_Up);
    EXPECT_EQ(d->index(), 1);
    EXPECT_FALSE(d->playback()->current());
    EXPECT_EQ(d->notice().value_or(QString()), QStringLiteral("这条事件没有时间戳，无法定位录像。"));
    EXPECT_EQ(d->videoPane()->placeholderText()->text(), QStringLiteral("这条事件没有时间戳，无法定位录像。"));
    EXPECT_FALSE(d->videoPane()->playButton()->isEnabled());
    EXPECT_FALSE(d->videoPane()->scrubber()->isEnabled());
    EXPECT_EQ(d->videoPane()->timeLabel()->text(), QStringLiteral("0:00 / --:--"));
    press(d.get(), Qt::Key_Up);
    press(d.get(), Qt::Key_Up);  // the first event: the button is disabled
    EXPECT_EQ(d->index(), 0);
    EXPECT_EQ(d->positionText()->text(), QStringLiteral("1 / 3"));
    EXPECT_EQ(d->notice().value_or(QString()), QStringLiteral("「车库」没有录像目录 —— 它可能未纳入录制服务。"));

    // Down twice: back to the recording, which loads and plays again.
    press(d.get(), Qt::Key_Down);
    press(d.get(), Qt::Key_Down);
    EXPECT_EQ(d->index(), 2);
    // The lookup may measure the clip again before it answers.
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->current().has_value(); }));
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->isPlaying(); }));

    // Escape closes and stops.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->playback()->current());
    EXPECT_FALSE(d->playback()->isPlaying());

    // The close button too.
    auto again = dialog(events, 2);
    again->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return again->playback()->isPlaying(); }));
    again->closeButton()->click();
    EXPECT_FALSE(again->isVisible());
    EXPECT_FALSE(again->playback()->current());
}

TEST_F(EventDetailTest, TransportKeysClampTogglePlayAndOfferSixSpeeds)
{
    auto d = activeDialogOfTwelve(12.0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->positionText()->text(), QStringLiteral("3 / 12"));
    EventVideoPane* pane = d->videoPane();
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->isPlaying(); }));

    // Space pauses, so the position only moves by the keys from here on.
    press(d.get(), Qt::Key_Space);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !d->playback()->isPlaying(); }));
    EXPECT_EQ(pane->playButton()->property("symbol").toString(), QStringLiteral("play.circle.fill"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->duration() > 11; }));
    EXPECT_TRUE(pane->scrubber()->isEnabled());
    press(d.get(), Qt::Key_Left);  // three seconds in: back ten clamps at the start
    EXPECT_DOUBLE_EQ(d->playback()->position(), 0.0);
    press(d.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(d->playback()->position(), 10.0);
    press(d.get(), Qt::Key_Right);  // forward ten clamps at the end
    EXPECT_DOUBLE_EQ(d->playback()->position(), d->playback()->duration());
    press(d.get(), Qt::Key_Left);
    press(d.get(), Qt::Key_Space);
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->isPlaying(); }));

    EXPECT_EQ(pane->rateButton()->text(), QStringLiteral("1.00×"));
    QStringList speeds;
    const QList<QAction*> actions = pane->rateButton()->menu()->actions();
    for (const QAction* action : actions)
        speeds << action->text();
    EXPECT_EQ(speeds, (QStringList{QStringLiteral("0.25×"), QStringLiteral("0.50×"), QStringLiteral("1.00×"),
                                   QStringLiteral("1.50×"), QStringLiteral("2.00×"), QStringLiteral("4.00×")}));
    actions.last()->trigger();
    EXPECT_FLOAT_EQ(d->playback()->rate(), 4.0f);
    ASSERT_TRUE(vtltest::waitUntil([&] { return pane->rateButton()->text() == QStringLiteral("4.00×"); }));
}

// Keys pressed faster than a button's press animation each count: five presses of the
// right arrow jump 50 s, each from where the one before asked to go, as on the playback
// screen; the arrows up and down step as many events.
TEST_F(EventDetailTest, QuickKeyPressesEachCount)
{
    auto d = activeDialogOfTwelve(70.0);
    ASSERT_TRUE(d);
    PlaybackViewModel* playback = d->playback();
    ASSERT_TRUE(vtltest::waitUntil([&] { return playback->isPlaying() && playback->duration() > 69; }));
    press(d.get(), Qt::Key_Space);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !playback->isPlaying(); }));
    playback->seek(5);

    const auto quickly = [&](Qt::Key key) {
        // Back to back, without the event loop turning between them.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(d.get(), key);
        settle(d.get());
    };
    quickly(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(playback->position(), 55.0);
    quickly(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(playback->position(), 5.0);
    EXPECT_FALSE(playback->isPlaying());

    quickly(Qt::Key_Down);
    EXPECT_EQ(d->positionText()->text(), QStringLiteral("8 / 12"));
    quickly(Qt::Key_Up);
    EXPECT_EQ(d->positionText()->text(), QStringLiteral("3 / 12"));
}

TEST_F(EventDetailTest, HandOverPassesTheEventsOwnCameraNameAndCloses)
{
    add(QStringLiteral("玄关"), local(5, 8, 29, 40));
    QString camera;
    QDateTime moment;
    auto d = dialog({makeEvent(3, QStringLiteral("玄关摄像头"), local(5, 8, 29, 41))}, 0,
                    [&](const QString& c, const QDateTime& m) {
                        camera = c;
                        moment = m;
                    });
    d->show();
    EXPECT_FALSE(d->previousButton()->isVisibleTo(d.get()));  // one event: no navigation
    ASSERT_TRUE(d->handOverButton()->isVisibleTo(d.get()));
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->isPlaying(); }));
    d->handOverButton()->click();
    EXPECT_EQ(camera, QStringLiteral("玄关摄像头"));
    EXPECT_EQ(moment, local(5, 8, 29, 41));
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->playback()->isPlaying());
}

// The clip that may hold the moment is measured by a reader that answers only when let:
// the pane says it is locating and the window keeps working until the answer comes.
TEST_F(EventDetailTest, LookupWaitsForAHeldProbeWithoutHoldingTheWindow)
{
    add(QStringLiteral("客厅"), local(5, 8, 0));
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    const auto entered = std::make_shared<std::atomic<int>>(0);
    m_probe = [opened, entered](const QString&) {
        ++*entered;
        opened.wait();
        return std::optional<double>(2.0);
    };
    const auto release = [&gate] {
        try {
            gate.set_value();
        } catch (const std::future_error&) {
        }
    };
    {
        GuiWatchdog watchdog(release);
        auto d = dialog({makeEvent(1, QStringLiteral("客厅"), local(5, 8, 0, 1))}, 0);
        d->show();
        ASSERT_TRUE(vtltest::waitUntil([&] { return *entered >= 1; }));
        EXPECT_FALSE(watchdog.caughtBlock());
        EXPECT_FALSE(d->playback()->current());
        EXPECT_TRUE(d->videoPane()->placeholderText()->isVisibleTo(d.get()));
        EXPECT_EQ(d->videoPane()->placeholderText()->text(), QStringLiteral("正在定位录像…"));

        release();
        ASSERT_TRUE(vtltest::waitUntil([&] { return d->playback()->current().has_value(); }));
        EXPECT_NEAR(d->playback()->position(), 1.0, 0.01);
        EXPECT_FALSE(d->notice());
        EXPECT_FALSE(watchdog.caughtBlock());
    }
    release();
    EXPECT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool())) << "a length probe is stuck";
}

TEST_F(EventDetailTest, GapNoticeShowsInTheBarUntilClosed)
{
    add(QStringLiteral("客厅"), local(5, 8, 0));
    auto d = dialog({makeEvent(1, QStringLiteral("客厅"), local(5, 8, 10))}, 0);
    d->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->notice().has_value(); }));  // once the clip is measured
    EXPECT_EQ(*d->notice(), QStringLiteral("事发时刻落在未录制的空档里，已跳到最近的一段（相差约 10 分钟）。"));
    EXPECT_TRUE(d->videoPane()->noticeBar()->isVisibleTo(d.get()));
    EXPECT_TRUE(d->videoPane()->playButton()->isEnabled());
    shoot(d.get(), QStringLiteral("event-detail-notice"));
    d->videoPane()->noticeCloseButton()->click();
    EXPECT_FALSE(d->notice());
    EXPECT_FALSE(d->videoPane()->noticeBar()->isVisibleTo(d.get()));
}

TEST_F(EventDetailTest, TextPaneShowsOutsideTextPlainlyWithChipsDetailsAndTranscript)
{
    QFile day(m_transcripts.path() + QStringLiteral("/2024-06-01.jsonl"));
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    const QByteArray lines =
        R"({"camera":"客厅","start":"2024-06-01T08:28:01+08:00","text":"<b>有人吗</b>","duration_s":3})" "\n"
        R"({"camera":"客厅","start":"2024-06-01T08:35:00+08:00","text":"到了","duration_s":0})" "\n"
        R"({"camera":"客厅","start":"2024-06-01T08:35:01+08:00","text":"太晚了","duration_s":1})" "\n"
        R"({"camera":"书房","start":"2024-06-01T08:30:00+08:00","text":"别处","duration_s":1})" "\n";
    ASSERT_EQ(day.write(lines), lines.size());
    day.close();

    const QDateTime moment(QDate(2024, 6, 1), QTime(0, 30), Qt::UTC);
    AIEvent e = makeEvent(1, QStringLiteral("客厅摄像头"), moment);
    e.description = QStringLiteral("<i>门口</i> & 走廊");
    e.label = QStringLiteral("人员");
    e.severity = QStringLiteral("Critical");
    e.confidence = 0.87;
    e.llmSummary = QStringLiteral(R"({"object":"<b>一人</b>","risk":"low"})");
    AIEvent prose = makeEvent(2, QStringLiteral("卧室"), moment);
    prose.llmSummary = QStringLiteral("只是一段话");
    prose.confidence = 0.004;
    prose.snapshotPath = QStringLiteral("/snap/2.jpg");

    auto d = dialog({e, prose}, 0);
    d->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->transcripts()->dayFileExists() && !d->transcripts()->loading(); }));
    EXPECT_EQ(d->transcriptDay(), QDateTime(QDate(2024, 6, 1), QTime(0, 0), TranscriptStore::zone()));
    const QStringList shown = d->textPane()->shownTexts();
    for (const QString& expected :
         {QStringLiteral("人员"), QStringLiteral("高"), QStringLiteral("置信 87%"), QStringLiteral("<i>门口</i> & 走廊"),
          QStringLiteral("二级理解"), QStringLiteral("<b>一人</b>"), QStringLiteral("低"), QStringLiteral("<b>有人吗</b>"),
          QStringLiteral("3.0s"), QStringLiteral("0.0s"), QStringLiteral("共 2 段 · 时间窗 事发前 2 分钟 ~ 后 5 分钟")})
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("太晚了")));
    shoot(d.get(), QStringLiteral("event-detail-text"));
    EXPECT_FALSE(shown.contains(QStringLiteral("别处")));
    EXPECT_FALSE(d->textPane()->snapshot());  // no snapshot path, no box
    for (const QLabel* label : d->textPane()->findChildren<QLabel*>()) {
        const bool outside = label->text().contains(QStringLiteral("<i>")) || label->text().contains(QStringLiteral("<b>一人")) ||
                             label->text().contains(QStringLiteral("<b>有人吗"));
        if (outside && label->textFormat() != Qt::PlainText)
            ADD_FAILURE() << "outside text read as markup: " << label->text().toStdString();
    }

    // The next event: prose in the raw box, no confidence chip, the snapshot placeholder,
    // and a camera without speech that day.
    d->nextButton()->click();
    const QStringList next = d->textPane()->shownTexts();
    EXPECT_TRUE(next.contains(QStringLiteral("二级理解原文")));
    EXPECT_TRUE(next.contains(QStringLiteral("只是一段话")));
    EXPECT_FALSE(next.filter(QStringLiteral("置信")).size());
    EXPECT_TRUE(next.contains(
        QStringLiteral("「卧室」这一天没有任何语音记录 —— 该房间的麦克风可能没开，或它不在语音采集名单里。")));
    EXPECT_TRUE(next.contains(QStringLiteral("今天有语音的房间：书房、客厅")));
    ASSERT_TRUE(d->textPane()->snapshot());
    EXPECT_EQ(d->textPane()->snapshot()->property("symbol").toString(), QStringLiteral("photo"));
}

// A day file of transcript records for the camera 客厅 at 08:30 Beijing time: one line
// of each text, their starts a second apart.
void writeTranscriptDay(const QString& root, const QStringList& texts)
{
    QByteArray day;
    for (int i = 0; i < texts.size(); ++i) {
        const QJsonObject record{{"camera", "客厅"},
                                 {"start", QStringLiteral("2024-06-01T08:30:%1+08:00").arg(i, 2, 10, QChar(u'0'))},
                                 {"text", texts.at(i)},
                                 {"duration_s", 1}};
        day += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    }
    vtltest::writeFile(root + QStringLiteral("/2024-06-01.jsonl"), day);
}

AIEvent livingRoomEvent()
{
    return makeEvent(1, QStringLiteral("客厅"), QDateTime(QDate(2024, 6, 1), QTime(0, 30), Qt::UTC));
}

// A transcript line of three million characters (a file of 9 MB) is cut where it is
// read; the pane shows the page that is left and the window keeps turning meanwhile.
TEST_F(EventDetailTest, LongTranscriptLineIsCutAndLeavesTheWindowFree)
{
    const QString speech = QStringLiteral("有人在门口说话 ") + QString(3'000'000, u'话');
    writeTranscriptDay(m_transcripts.path(), {speech});
    GuiWatchdog watchdog([] {});
    auto d = dialog({livingRoomEvent()}, 0);
    d->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->transcripts()->dayFileExists() && !d->transcripts()->loading(); },
                                   std::chrono::seconds(120)));
    ASSERT_TRUE(vtltest::waitUntil(
        [&] { return d->textPane()->shownTexts().contains(speech.left(kMaxProseTextChars)); }));
    EXPECT_TRUE(d->textPane()->shownTexts().contains(QStringLiteral("共 1 段 · 时间窗 事发前 2 分钟 ~ 后 5 分钟")));
    EXPECT_FALSE(watchdog.caughtBlock());
}

// Many long lines in the window: the pane fills over several turns of the event loop, so
// the window answers between them, and in the end shows every line.
TEST_F(EventDetailTest, ManyLongLinesFillThePaneBetweenTurnsOfTheEventLoop)
{
    QStringList texts;
    for (int i = 0; i < 12; ++i)
        texts << QStringLiteral("第%1段 ").arg(i) + QString(kMaxProseTextChars / 2, u'话');
    writeTranscriptDay(m_transcripts.path(), texts);
    const auto boxesShown = [](EventDetailDialog* dialog) {
        const QStringList shown = dialog->textPane()->shownTexts();
        return std::count_if(shown.begin(), shown.end(), [](const QString& t) { return t.startsWith(u'第'); });
    };
    auto d = dialog({livingRoomEvent()}, 0);
    std::optional<qsizetype> shownAtNextTurn;
    // Connected after the pane: runs once the pane has taken the published lines.
    QObject::connect(d->transcripts(), &TranscriptStore::changed, d.get(), [&] {
        if (!d->transcripts()->dayFileExists() || d->transcripts()->loading())
            return;
        QMetaObject::invokeMethod(
            d.get(), [&] { shownAtNextTurn = boxesShown(d.get()); }, Qt::QueuedConnection);
    });
    d->show();
    // Laying out this much text takes long on a loaded machine: the bounds only end a
    // broken run.
    ASSERT_TRUE(vtltest::waitUntil([&] { return shownAtNextTurn.has_value(); }, std::chrono::seconds(120)));
    EXPECT_LT(*shownAtNextTurn, texts.size()) << "the whole transcript was laid out in one turn";
    ASSERT_TRUE(vtltest::waitUntil([&] { return boxesShown(d.get()) == texts.size(); }, std::chrono::seconds(120)));
    const QStringList shown = d->textPane()->shownTexts();
    for (const QString& text : texts)
        EXPECT_TRUE(shown.contains(text));
    EXPECT_TRUE(shown.contains(QStringLiteral("共 12 段 · 时间窗 事发前 2 分钟 ~ 后 5 分钟")));
    shoot(d.get(), QStringLiteral("event-detail-long-transcript"));
}

TEST(EventTextPaneRules, SeverityChip)
{
    struct Case {
        QString severity;
        QString text;
        QColor tint;
    };
    const QColor grey(0x6e, 0x6e, 0x6e);
    for (const Case& c : QList<Case>{{QStringLiteral("HIGH"), QStringLiteral("高"), Qt::red},
                                     {QStringLiteral("Critical"), QStringLiteral("高"), Qt::red},
                                     {QStringLiteral("Warning"), QStringLiteral("中"), QColor(255, 149, 0)},
                                     {QStringLiteral("low"), QStringLiteral("低"), QColor(52, 199, 89)},
                                     {QStringLiteral(" high"), QStringLiteral(" high"), grey},
                                     {QStringLiteral("severe"), QStringLiteral("severe"), grey}}) {
        EXPECT_EQ(EventTextPane::severityText(c.severity), c.text) << c.severity.toStdString();
        EXPECT_EQ(EventTextPane::severityTint(c.severity), c.tint) << c.severity.toStdString();
    }
}

}  // namespace

namespace {

QString pngHex()
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

// Stepping after the gateway session has ended asks the gateway for no snapshot (it would
// refuse one without a token) and the box says why; the gateway fake sees every request.
TEST_F(EventDetailTest, SteppingWithoutASessionAsksForNoSnapshot)
{
    backendtest::GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /snap/1.png", QJsonArray{QJsonObject{{"body_hex", pngHex()}, {"content_type", "image/png"}}}},
                    {"GET /api/cameras", QJsonArray{backendtest::GatewayFake::ok(QJsonArray{})}}});
    auto tokens = std::make_shared<uitest::MemoryCredentialStore>();
    bool kept = false;
    tokens->write(GatewayClient::kTokenKey, QStringLiteral("kept-token"), [&](CredentialStore::Outcome) { kept = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return kept; }));
    QTemporaryDir settings;
    GatewayClient gateway({fake.base(), tokens, settings.filePath(QStringLiteral("settings.ini")), 1.0});
    ASSERT_TRUE(vtltest::waitUntil([&] { return !gateway.isRestoring() && gateway.isLoggedIn(); }));

    QList<AIEvent> events;
    for (qint64 id : {1, 2, 3}) {
        AIEvent e = makeEvent(id, QStringLiteral("玄关"), local(5, 8, int(id)));
        e.snapshotPath = QStringLiteral("/snap/%1.png").arg(id);
        events << e;
    }
    auto d = dialog(events, 0, {}, &gateway);
    d->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return d->textPane()->snapshot() && d->textPane()->snapshot()->property("symbol").toString().isEmpty(); }));
    ASSERT_GE(fake.requestsFor(QStringLiteral("/snap/1.png")), 1);
    EXPECT_EQ(fake.requests().first()["query"].toString(), QStringLiteral("token=kept-token"));

    gateway.logout();
    d->stepEvent(1);
    EXPECT_EQ(d->textPane()->snapshot()->text(), EventTextPane::kNoSessionNote);
    EXPECT_EQ(d->textPane()->snapshot()->textFormat(), Qt::PlainText);
    d->stepEvent(1);
    EXPECT_EQ(d->textPane()->snapshot()->text(), EventTextPane::kNoSessionNote);
    shoot(d.get(), QStringLiteral("event-detail-no-session"));
    // A request sent after the steps: once the fake has it, a snapshot asked for before it
    // would have been logged too.
    gateway.fetchCameras(nullptr, [](auto) {});
    ASSERT_TRUE(vtltest::waitUntil([&] { return fake.requestsFor(QStringLiteral("/api/cameras")) == 1; }));
    // Only the stepped-to events count: the first one's picture may be asked twice, and its
    // second request may still be on its way.
    EXPECT_EQ(fake.requestsFor(QStringLiteral("/snap/2.png")), 0);
    EXPECT_EQ(fake.requestsFor(QStringLiteral("/snap/3.png")), 0);
    d->close();
}
