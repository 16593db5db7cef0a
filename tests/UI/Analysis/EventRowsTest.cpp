// The event rows' snapshot thumbnails over the gateway fake: pictures painted in the
// snapshot box, one request per address whatever is repainted or scrolled, only rows
// on screen asking, and the session token kept out of the log.
#include "../../Backend/GatewayFake.h"
#include "UI/Analysis/EventRowLook.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Media/ThumbLoader.h"
#include "support/LogProbe.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

using backendtest::GatewayFake;

namespace {

// Every picture the rows have asked for so far has reached the fake: the rows ask after
// their paint, in a queued call, and each fetch the loader started has its answer.
bool allAsked(const ThumbLoader& loader)
{
    return vtltest::runQueuedCalls() &&
           vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(loader) == 0; });
}

AIEvent snapshotEvent(qint64 id, const QString& snapshotPath)
{
    AIEvent e;
    e.id = id;
    e.cameraName = QStringLiteral("门口");
    e.description = QStringLiteral("有人经过");
    e.snapshotPath = snapshotPath;
    return e;
}

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 70 && c.blue() < 70;
}

// Records the regions the viewport is asked to paint.
class PaintLog : public QObject {
public:
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST(EventRows, ThumbnailsAskedOncePerAddressForRowsOnScreen)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    const QString red = QString::fromLatin1(vtltest::ffmpegPicture(QStringLiteral("color=c=red:s=320x180")).toHex());
    ASSERT_FALSE(red.isEmpty());
    const QJsonArray picture{QJsonObject{{"body_hex", red}, {"content_type", "image/jpeg"}}};
    // The first picture comes late, into a list that has long finished laying itself out.
    const QJsonArray latePicture{QJsonObject{{"body_hex", red}, {"content_type", "image/jpeg"}, {"delay", 0.5}}};
    QJsonObject routes{{"GET /snap/a.jpg", latePicture},
                       {"GET /snap/missing.jpg", QJsonArray{QJsonObject{{"status", 404}, {"body", "no"}}}}};
    // Rows 0-4 fill the screen; 5-7 have no snapshot; 8-47 are far below.
    QList<AIEvent> events{snapshotEvent(1, "/snap/a.jpg"), snapshotEvent(2, "/snap/missing.jpg"), snapshotEvent(3, {}),
                          snapshotEvent(4, "/down/r.jpg"), snapshotEvent(5, "/snap/a.jpg")};
    for (int i = 5; i < 8; ++i)
        events << snapshotEvent(i + 1, {});
    for (int i = 0; i < 40; ++i) {
        const QString path = QStringLiteral("/snap/far-%1.jpg").arg(i);
        routes.insert(QStringLiteral("GET ") + path, picture);
        events << snapshotEvent(100 + i, path);
    }
    fake.setRoutes(routes);

    // Addresses as the gateway makes them: the session token as a query item; "/down/"
    // goes to a port nobody listens on.
    const vtltest::RefusingTcpPort refusing;
    const quint16 closed = refusing.port();
    const EventRows::FrameURL frameURL = [&](const QString& path) -> std::optional<QUrl> {
        if (path.isEmpty())
            return std::nullopt;
        const QUrl base = path.startsWith(QStringLiteral("/down/"))
                              ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed))
                              : fake.base();
        return QUrl(base.toString() + path + QStringLiteral("?token=secret-token"));
    };
    const auto key = [&](int row) { return frameURL(events[row].snapshotPath)->toString(QUrl::FullyEncoded); };

    const uitest::LogProbe log(QStringLiteral("缩略图"));
    ThumbLoader loader;
    QSet<QString> drawnPaths;  // of the rows drawn so far: each asks for its picture
    QScrollArea screen;
    screen.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* rows = new EventRows(
        [&](const QString& path) {
            drawnPaths.insert(path);
            return frameURL(path);
        },
        content);
    rows->setThumbLoader(loader);
    column->addWidget(rows);
    screen.setWidget(content);
    screen.resize(500, 420);
    rows->setEvents(events);
    PaintLog paints;
    rows->viewport()->installEventFilter(&paints);
    screen.show();

    ASSERT_TRUE(vtltest::waitUntil([&] {
        return loader.cached(key(0)) && loader.hasFailed(key(1)) && loader.hasFailed(key(3));
    }));
    ASSERT_GE(rows->visualRect(rows->model()->index(4, 0)).bottom(), 0);
    ASSERT_LT(rows->visualRect(rows->model()->index(4, 0)).bottom(), screen.viewport()->height());

    // The arriving picture repaints its two rows, not the whole list.
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return std::any_of(paints.regions.cbegin(), paints.regions.cend(), [&](const QRegion& r) {
            return r.contains(rows->thumbRect(0).center()) && r.contains(rows->thumbRect(4).center()) &&
                   !r.contains(rows->thumbRect(2).center());
        });
    }));
    // Only what the screen shows: a picture of the whole list would paint every row.
    const QRect onScreen(0, 0, rows->viewport()->width(), rows->visualRect(rows->model()->index(4, 0)).bottom() + 1);
    const QImage drawn = rows->viewport()->grab(onScreen).toImage();
    const qreal ratio = drawn.devicePixelRatio();
    const auto pixel = [&](int row) { return drawn.pixelColor((QPointF(rows->thumbRect(row).center()) * ratio).toPoint()); };
    EXPECT_TRUE(isRed(pixel(0))) << pixel(0).name().toStdString();
    EXPECT_TRUE(isRed(pixel(4)));
    EXPECT_FALSE(isRed(pixel(1)));
    EXPECT_EQ(rows->placeholderSymbol(0), QString());
    EXPECT_EQ(rows->placeholderSymbol(1), QStringLiteral("photo"));  // failed: the plain placeholder stays
    EXPECT_EQ(rows->placeholderSymbol(2), QStringLiteral("photo.badge.exclamationmark"));
    EXPECT_EQ(rows->placeholderSymbol(3), QStringLiteral("photo"));

    // Repaints ask nothing again; rows off screen have asked nothing at all.
    for (int i = 0; i < 3; ++i) {
        rows->viewport()->repaint();
        rows->viewport()->grab(onScreen);
    }
    ASSERT_TRUE(allAsked(loader));
    EXPECT_EQ(fake.requestsFor("/snap/a.jpg"), 1);
    EXPECT_EQ(fake.requestsFor("/snap/missing.jpg"), 1);
    EXPECT_EQ(fake.requestsFor("/snap/far-", true), 0);

    // Scrolled to the end: the rows now shown ask once each, the ones passed over never.
    QScrollBar* bar = screen.verticalScrollBar();
    bar->setValue(bar->maximum());
    // Every row drawn has its picture, so each request it sent has reached the fake: the
    // pictures are fetched side by side and the last row's may come first.
    const auto drawnRowsHavePictures = [&] {
        return std::all_of(drawnPaths.cbegin(), drawnPaths.cend(), [&](const QString& path) {
            return !path.startsWith(QStringLiteral("/snap/far-")) ||
                   loader.cached(frameURL(path)->toString(QUrl::FullyEncoded)).has_value();
        });
    };
    ASSERT_TRUE(vtltest::waitUntil([&] { return loader.cached(key(47)).has_value() && drawnRowsHavePictures(); }));
    vtltest::spinFor(std::chrono::milliseconds(100));  // the repaints the pictures bring
    ASSERT_TRUE(allAsked(loader));
    const int shown = fake.requestsFor("/snap/far-", true);
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 8);
    EXPECT_EQ(fake.requestsFor("/snap/far-0.jpg"), 0);
    for (int round = 0; round < 2; ++round) {
        bar->setValue(0);
        vtltest::spinFor(std::chrono::milliseconds(50));
        bar->setValue(bar->maximum());
        vtltest::spinFor(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(allAsked(loader));
    EXPECT_EQ(fake.requestsFor("/snap/far-", true), shown);
    EXPECT_EQ(fake.requestsFor("/snap/a.jpg"), 1);
    EXPECT_EQ(fake.requestsFor("/snap/far-39.jpg"), 1);

    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("取图失败 HTTP 404：/snap/missing.jpg"))) << lines.join('\n').toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

TEST(EventRows, TextStopsAfterThreeLines)
{
    const QFont font = QApplication::font();
    const QString line = QStringLiteral("一名穿深色外套的人从门口经过");
    const QStringList one = EventRowLook::textLines(line, 2000, font);
    EXPECT_EQ(one, QStringList{line});
    const QStringList cut = EventRowLook::textLines(line.repeated(20), 300, font);
    ASSERT_EQ(cut.size(), 3);
    EXPECT_TRUE(cut.last().endsWith(QChar(0x2026))) << cut.last().toStdString();
    EXPECT_EQ(EventRowLook::textLines(QStringLiteral("第一行\n第二行"), 2000, font).size(), 2);

    // A short text leaves the snapshot box the tallest part; three lines make the row taller.
    AIEvent event;
    event.description = line;
    const int oneLine = EventRowLook::height(event, 800, font);
    EXPECT_EQ(oneLine, 2 * EventRowLook::kPadding + EventRowLook::kThumbSize.height() + EventRowLook::kRowSpacing);
    event.description = line.repeated(20);
    EXPECT_GT(EventRowLook::height(event, 400, font), oneLine);
    EXPECT_EQ(EventRowLook::height(event, 400, font), EventRowLook::height(event, 300, font));
}

}  // namespace
