// The live tile on its own: failure boxes, the one fall-back to the main stream, and
// ONVIF lookups that answer late.
#include "support/LogProbe.h"
#include "MonitorCellFixtures.h"
#include "UI/Live/MonitorCell.h"
#include "UI/Live/StreamOverlay.h"
#include "UI/Live/TilePictureView.h"
#include "Player/PlayerViewModel.h"
#include "Video/FrameSlot.h"

#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace std::chrono_literals;
using Kind = PlayerViewModel::PlaybackState::Kind;

const QString kCategory = QStringLiteral("监控");
constexpr double kRealTime = 1.0;  // a scaled frame watchdog would restart a stream a busy machine delays

struct Tile {
    explicit Tile(const CameraDevice& device, bool withEdit = true, double timeScale = 0.01)
        : cell(device, true, true, [this] { ++opened; }, withEdit ? std::function<void()>([this] { ++edited; }) : nullptr,
               LiveEnvironment::scaled(timeScale))
    {
        cell.resize(320, 240);
    }
    int opened = 0;
    int edited = 0;
    MonitorCell cell;
};

TEST(MonitorCellView, EmptyRtspAddressShowsTheFailureBoxAndLogsNothing)
{
    uitest::LogProbe log(kCategory);
    Tile tile(livetest::rtspCamera("车库", ""));
    tile.cell.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return tile.cell.player()->state().kind == Kind::failed; }));
    EXPECT_EQ(tile.cell.player()->state().message, "未配置 RTSP 地址");
    EXPECT_EQ(tile.cell.overlay()->failureText(), "未配置 RTSP 地址");
    ASSERT_NE(tile.cell.overlay()->editButton(), nullptr);
    EXPECT_EQ(tile.cell.overlay()->editButton()->text(), "编辑");
    tile.cell.overlay()->editButton()->click();
    EXPECT_EQ(tile.edited, 1);
    EXPECT_EQ(tile.opened, 0) << "a button press is not a click on the tile";
    EXPECT_FALSE(tile.cell.fellBackToMain()) << "no distinct sub-stream";
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();

    Tile bare(livetest::rtspCamera("车库", ""), false);
    bare.cell.show();
    EXPECT_EQ(bare.cell.overlay()->editButton(), nullptr);
}

TEST(MonitorCellView, UnusableSubStreamFallsBackOnceToTheMainStream)
{
    uitest::LogProbe log(kCategory);
    const vtltest::RefusingTcpPort refusing;
    CameraDevice device = livetest::rtspCamera("车库", QStringLiteral("rtsp://127.0.0.1:%1/h264").arg(refusing.port()));
    device.subStreamURL = "192.168.1.10/live";
    Tile tile(device);
    tile.cell.show();

    // The main stream goes to a closed port: the player retries (scaled) and fails for good.
    ASSERT_TRUE(vtltest::waitUntil([&] {
        const auto& state = tile.cell.player()->state();
        return tile.cell.fellBackToMain() && state.kind == Kind::failed && state.message != "RTSP 地址无效";
    }, 30s)) << tile.cell.player()->state().message.toStdString();
    vtltest::spinFor(200ms);
    EXPECT_FALSE(tile.cell.wantsSubStream());
    const QStringList lines = log.messages();
    EXPECT_EQ(lines.filter("回退主码流"), QStringList{"车库 子码流不可用（RTSP 地址无效），回退主码流"});
    EXPECT_EQ(lines.filter("拉流（主码流）").size(), 1);
    EXPECT_EQ(tile.cell.overlay()->failureText(), tile.cell.player()->state().message)
        << "the main stream's failure stays on screen";

    // Retry clears the tile's own text and starts the main stream again, still without a second fall-back.
    tile.cell.overlay()->retryButton()->click();
    EXPECT_EQ(tile.cell.player()->state().kind, Kind::connecting);
    EXPECT_EQ(tile.cell.overlay()->failureText(), "");
    EXPECT_EQ(log.messages().filter("回退主码流").size(), 1);
}

TEST(MonitorCellView, OnlyTheNewestLookupIsAppliedAndNoneAfterTheTileLeft)
{
    vtltest::FixtureProcess server;
    ASSERT_TRUE(livetest::startRtspServer(server)) << server.output().toStdString();
    OnvifFakeCamera camera;
    // The camera holds each answer to the profile query until the test lets it go, so a
    // lookup is under way for as long as the test needs.
    ASSERT_TRUE(camera.start({"--rtsp-uri", livetest::rtspAddress(server), "--script", "GetProfiles=hold"}))
        << camera.output().toStdString();
    const auto profileQueries = [&] {
        const auto requests = camera.requests();
        return std::count_if(requests.cbegin(), requests.cend(), [](const auto& r) { return r.op == QLatin1String("GetProfiles"); });
    };
    // The requests the camera got since `from` of its log whose answers the tiles have not
    // taken yet.
    const auto untaken = [&](const vtltest::HttpAnswersTaken& taken, qsizetype from) {
        return camera.requests().size() - from - taken.count();
    };
    // Every answer taken; then, after a moment for a request such an answer wrongly led to
    // on its way to the camera, once more.
    const auto allTaken = [&](const vtltest::HttpAnswersTaken& taken, qsizetype from) {
        const auto none = [&] { return untaken(taken, from) <= 0; };
        if (!vtltest::waitUntil(none, 60s))
            return false;
        vtltest::spinFor(300ms);
        return vtltest::waitUntil(none, 60s) && vtltest::runQueuedCalls();
    };

    uitest::LogProbe log(kCategory);
    {
        const vtltest::HttpAnswersTaken taken;
        const qsizetype from = camera.requests().size();
        Tile tile(livetest::onvifCamera("门口", camera.deviceURL()), true, kRealTime);
        tile.cell.show();
        ASSERT_TRUE(vtltest::waitUntil([&] { return profileQueries() >= 1; }, 60s));
        // A second start while the first lookup still waits for the camera.
        tile.cell.overlay()->retryButton()->click();
        ASSERT_TRUE(vtltest::waitUntil([&] { return profileQueries() >= 2; }, 60s));
        // The older answer is taken first, then the newer one comes.
        ASSERT_TRUE(vtltest::waitUntil([&] { return untaken(taken, from) == 2; }, 60s));
        ASSERT_TRUE(camera.commandInForce("answer"));
        ASSERT_TRUE(vtltest::waitUntil([&] { return untaken(taken, from) == 1; }, 60s));
        ASSERT_TRUE(camera.commandInForce("answer"));
        ASSERT_TRUE(vtltest::waitUntil([&] { return tile.cell.player()->hasFirstFrame(); }, 60s));
        ASSERT_TRUE(allTaken(taken, from)) << camera.operations().join(',').toStdString();
        EXPECT_EQ(log.messages().filter("ONVIF 选中 profile").size(), 1) << log.messages().join('\n').toStdString();
        EXPECT_EQ(log.messages().filter("ONVIF 选中 profile").value(0), "门口 ONVIF 选中 profile「subStream」 640x360（子码流）");
        EXPECT_EQ(log.messages().filter("已出画面").size(), 1);
        EXPECT_EQ(camera.operations().mid(from).count("GetStreamUri"), 1) << camera.operations().join(',').toStdString();
    }

    // A tile that leaves while its lookup is under way starts nothing and shows nothing.
    uitest::LogProbe later(kCategory);
    const vtltest::HttpAnswersTaken taken;
    const qsizetype from = camera.requests().size();
    const auto queriesBefore = profileQueries();
    Tile tile(livetest::onvifCamera("门口", camera.deviceURL()), true, kRealTime);
    tile.cell.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return profileQueries() > queriesBefore; }, 60s));
    tile.cell.hide();
    ASSERT_TRUE(camera.commandInForce("answer"));
    ASSERT_TRUE(allTaken(taken, from)) << camera.operations().join(',').toStdString();
    EXPECT_EQ(tile.cell.player()->state().kind, Kind::idle);
    EXPECT_FALSE(tile.cell.failureReason().has_value());
    EXPECT_EQ(later.messages(), QStringList{"门口 通过 ONVIF 动态获取流地址（子码流）…"});
    EXPECT_FALSE(camera.operations().mid(from).contains("GetStreamUri")) << camera.operations().join(',').toStdString();
}

TEST(MonitorCellView, FailedLookupIsShownAndCountsForTheFallBackOnlyWithADistinctSubStream)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--script", "GetProfiles=http500"})) << camera.output().toStdString();
    uitest::LogProbe log(kCategory);
    Tile tile(livetest::onvifCamera("门口", camera.deviceURL()));
    tile.cell.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return tile.cell.failureReason().has_value(); }, 30s));
    EXPECT_TRUE(tile.cell.failureReason()->startsWith("ONVIF 取流失败：")) << tile.cell.failureReason()->toStdString();
    EXPECT_EQ(tile.cell.player()->state().message, *tile.cell.failureReason());
    EXPECT_FALSE(tile.cell.fellBackToMain());
    EXPECT_EQ(log.messages().filter("：ONVIF 取流失败：").size(), 1);
}

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
    std::map<QObject*, int> counts;
};

// While pictures arrive only the picture repaints: the tile's background, its name, its
// border and the (empty) overlay are not drawn again for a picture. The picture itself
// carries the name badge and the border.
TEST(MonitorCellView, APictureRepaintsThePictureAlone)
{
    vtltest::FixtureProcess server;
    ASSERT_TRUE(livetest::startRtspServer(server)) << server.output().toStdString();
    // At real time: a scaled frame watchdog would rebuild the stream at every short stall.
    Tile tile(livetest::rtspCamera("门口", livetest::rtspAddress(server)), true, kRealTime);
    tile.cell.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return tile.cell.player()->hasFirstFrame(); }, 60s));
    vtltest::spinFor(200ms);

    // Five pictures in a row while the stream stays as it is. On a busy machine the
    // stream may stall meanwhile and the overlay rightly shows it: then count again.
    std::map<QObject*, int> paints;
    bool steady = false;
    for (int attempt = 0; attempt < 5 && !steady; ++attempt) {
        PaintCounter counter;
        tile.cell.installEventFilter(&counter);
        for (QWidget* child : tile.cell.findChildren<QWidget*>())
            child->installEventFilter(&counter);
        int changes = 0;
        const auto stateWatch =
            QObject::connect(tile.cell.player(), &PlayerViewModel::stateChanged, [&] { ++changes; });
        const auto waitWatch =
            QObject::connect(tile.cell.player(), &PlayerViewModel::waitingSecondsChanged, [&] { ++changes; });
        const std::uint64_t shown = tile.cell.display()->convertedFrames();
        ASSERT_TRUE(vtltest::waitUntil([&] { return tile.cell.display()->convertedFrames() >= shown + 5; }, 30s));
        QObject::disconnect(stateWatch);
        QObject::disconnect(waitWatch);
        tile.cell.removeEventFilter(&counter);
        for (QWidget* child : tile.cell.findChildren<QWidget*>())
            child->removeEventFilter(&counter);
        steady = changes == 0 && !tile.cell.overlay()->isVisible();
        paints = counter.counts;
    }
    ASSERT_TRUE(steady) << "the stream never played five pictures without a change of state";

    EXPECT_GE(paints[tile.cell.display()], 5);
    for (const auto& [widget, count] : paints) {
        if (widget != tile.cell.display()) {
            EXPECT_EQ(count, 0) << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }

    const QImage badge = tile.cell.display()->caption();
    ASSERT_FALSE(badge.isNull());
    EXPECT_LE(badge.deviceIndependentSize().width(), tile.cell.width() - 8);
    const QLabel* name = tile.cell.findChild<QLabel*>(QStringLiteral("tileName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "门口");
    tile.cell.setDevice(livetest::rtspCamera("后门", livetest::rtspAddress(server)));
    EXPECT_EQ(name->text(), "后门");
    EXPECT_NE(tile.cell.display()->caption(), badge);
}

// Once a (scaled) minute the tile says how many pictures it showed and how many a newer
// one replaced before they were painted; the counts add up to what the tile saw, and a
// stopped tile says nothing more.
TEST(MonitorCellView, LogsShownAndReplacedPicturesOnceAMinute)
{
    vtltest::FixtureProcess server;
    ASSERT_TRUE(livetest::startRtspServer(server)) << server.output().toStdString();
    uitest::LogProbe log(kCategory);
    Tile tile(livetest::rtspCamera("门口", livetest::rtspAddress(server)));
    tile.cell.show();
    const QRegularExpression line(QStringLiteral("^门口 近一分钟显示 (\\d+) 帧，(\\d+) 帧未及显示即被新画面替换$"));
    const auto tallies = [&] {
        QList<QRegularExpressionMatch> found;
        for (const QString& message : log.messages()) {
            if (const auto match = line.match(message); match.hasMatch())
                found << match;
        }
        return found;
    };
    ASSERT_TRUE(vtltest::waitUntil([&] { return tallies().size() >= 3; }, 60s)) << log.messages().join('\n').toStdString();
    tile.cell.hide();
    const auto logged = tallies();
    std::uint64_t shown = 0;
    std::uint64_t replaced = 0;
    for (const auto& match : logged) {
        shown += match.captured(1).toULongLong();
        replaced += match.captured(2).toULongLong();
    }
    EXPECT_GT(shown, 0u);
    EXPECT_LE(shown, tile.cell.display()->convertedFrames());
    EXPECT_LE(replaced, tile.cell.player()->displayLayer()->droppedFrames());

    vtltest::spinFor(1500ms);  // more than two periods
    EXPECT_EQ(tallies().size(), logged.size());
}

}  // namespace
