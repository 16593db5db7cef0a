// Applying a changed 300-event list to the timeline (rows, relayout, painting one window's
// worth of it with the snapshot thumbnails already in the loader) beside decoding that
// page from its bytes, in the same run. The thumbnails are fetched before measuring from
// a small HTTP server on loopback, through the loader as the screen does it.
#include "support/RatioReporter.h"

#include "Analysis/AnalysisRecords.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Media/ThumbLoader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvents = 300;
constexpr int kPrefetched = 24;  // more rows of each list than one window shows

QByteArray pageBytes(int first)
{
    QJsonArray items;
    for (int i = 0; i < kEvents; ++i)
        items.append(QJsonObject{{"id", first - i}, {"cameraId", i % 6}, {"cameraName", "客厅摄像头"},
                                 {"timestamp", "2026-10-12T07:16:21Z"}, {"label", "person"}, {"confidence", 0.9},
                                 {"description", "一名穿深色外套的人经过门口，停留约十秒后离开"},
                                 {"snapshotUrl", QStringLiteral("/snap/%1.jpg").arg(first - i)},
                                 {"llmSummary", "{\"summary\":\"有人经过门口\"}"}});
    return QJsonDocument(QJsonObject{{"items", items}, {"total", kEvents}}).toJson(QJsonDocument::Compact);
}

QList<AIEvent> decode(const QByteArray& bytes)
{
    return EventListPage::decode(parseJsonObject(bytes).value()).value().items;
}

QByteArray snapshotJpeg()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1280, 720);
    gradient.setColorAt(0, QColor(40, 90, 140));
    gradient.setColorAt(1, QColor(200, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// Answers every request on loopback with the same JPEG.
class SnapshotServer : public QTcpServer {
public:
    SnapshotServer() : m_body(snapshotJpeg()) { listen(QHostAddress::LocalHost, 0); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_pending[socket] += socket->readAll();
            if (!m_pending[socket].contains("\r\n\r\n"))
                return;
            m_pending.remove(socket);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

void BM_DecodePage(benchmark::State& state)
{
    const QByteArray bytes = pageBytes(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(bytes).size());
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);

// Two lists one event apart and a loader holding the snapshots a window of either shows,
// fetched once for all runs of the benchmark.
struct Timeline {
    SnapshotServer server;
    QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    EventRows::FrameURL frameURL = [this](const QString& path) -> std::optional<QUrl> {
        if (path.isEmpty())
            return std::nullopt;
        return QUrl(base + path + QStringLiteral("?token=bench"));
    };
    QList<AIEvent> a = decode(pageBytes(10000));
    QList<AIEvent> b = decode(pageBytes(10001));
    ThumbLoader loader;
    bool ready = false;

    Timeline()
    {
        int answered = 0;
        QObject::connect(&loader, &ThumbLoader::imageLoaded, [&answered] { ++answered; });
        QObject::connect(&loader, &ThumbLoader::failedChanged, [&answered] { ++answered; });
        QSet<QString> asked;
        for (const QList<AIEvent>* list : {&a, &b}) {
            for (int i = 0; i < kPrefetched; ++i) {
                const QUrl address = *frameURL(list->at(i).snapshotPath);
                if (!asked.contains(address.toString(QUrl::FullyEncoded))) {
                    asked.insert(address.toString(QUrl::FullyEncoded));
                    loader.load(address);
                }
            }
        }
        QElapsedTimer waited;
        waited.start();
        while (answered < asked.size() && waited.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QObject::disconnect(&loader, nullptr, nullptr, nullptr);
        ready = std::all_of(asked.cbegin(), asked.cend(),
                            [this](const QString& address) { return loader.cached(address).has_value(); });
    }
};

void BM_ApplyTimeline(benchmark::State& state)
{
    static Timeline timeline;
    if (!timeline.ready) {
        state.SkipWithError("the snapshots could not be fetched from loopback");
        return;
    }
    EventRows rows(timeline.frameURL);
    rows.setThumbLoader(timeline.loader);
    rows.resize(800, 600);
    QPixmap canvas(800, 600);
    bool flip = false;
    for (auto _ : state) {
        rows.setEvents(flip ? timeline.a : timeline.b);
        flip = !flip;
        rows.doItemsLayout();
        rows.render(&canvas, QPoint(), QRegion(0, 0, 800, 600));  // what a window shows of it
    }
    // The window's rows drew pictures, not placeholders.
    for (int row = 0; row < rows.events().size() && rows.visualRect(rows.model()->index(row, 0)).top() < 600; ++row) {
        if (!rows.placeholderSymbol(row).isEmpty()) {
            state.SkipWithError("a row in the window had no picture");
            return;
        }
    }
}
BENCHMARK(BM_ApplyTimeline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    runBenchmarksWithRatios(&argc, argv, {{"BM_ApplyTimeline", "BM_DecodePage"}});
    return 0;
}
