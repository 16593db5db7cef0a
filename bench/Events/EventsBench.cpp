// Saving a full event history beside writing the same bytes, and reading a 50-message
// PullMessages answer beside parsing it into the XML tree alone.
#include "support/RatioReporter.h"

#include "Core/AtomicFile.h"
#include "Events/EventHistoryJson.h"
#include "Events/EventNotification.h"
#include "Onvif/MiniXML.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QList<CameraEvent>& history()
{
    static const QList<CameraEvent> events = [] {
        QList<CameraEvent> out;
        const QUuid device = QUuid::createUuid();
        for (int i = 0; i < 1000; ++i) {
            CameraEvent event;
            event.deviceID = device;
            event.deviceName = QStringLiteral("前门摄像头");
            event.kind = CameraEventKind::Motion;
            event.topic = QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion");
            event.active = i % 2 == 0;
            event.timestamp = QDateTime::currentDateTimeUtc().addSecs(-i);
            event.details = {{QStringLiteral("IsMotion"), event.active ? QStringLiteral("true") : QStringLiteral("false")},
                             {QStringLiteral("Rule"), QStringLiteral("MyMotionDetectorRule")}};
            out.append(event);
        }
        return out;
    }();
    return events;
}

const QByteArray& pullAnswer()
{
    static const QByteArray bytes = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope "
                         "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
                         "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
                         "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
                         "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><env:Body><tev:PullMessagesResponse>"
                         "<tev:CurrentTime>2024-05-01T08:00:00Z</tev:CurrentTime>";
        for (int i = 0; i < 50; ++i) {
            xml += "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/"
                   "ConcreteSet\">tns1:RuleEngine/CellMotionDetector/Motion</wsnt:Topic><wsnt:Message>"
                   "<tt:Message UtcTime=\"2024-05-01T08:00:00.123Z\" PropertyOperation=\"Changed\"><tt:Source>"
                   "<tt:SimpleItem Name=\"VideoSourceConfigurationToken\" Value=\"VideoSourceToken\"/>"
                   "<tt:SimpleItem Name=\"Rule\" Value=\"MyMotionDetectorRule\"/></tt:Source><tt:Data>"
                   "<tt:SimpleItem Name=\"IsMotion\" Value=\"true\"/></tt:Data></tt:Message></wsnt:Message>"
                   "</wsnt:NotificationMessage>";
        }
        return xml + "</tev:PullMessagesResponse></env:Body></env:Envelope>";
    }();
    return bytes;
}

void BM_SaveHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.json"));
    for (auto _ : state) {
        if (!writeFileAtomically(path, EventHistoryJson::encode(history())))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SaveHistory)->Unit(benchmark::kMillisecond);

void BM_WriteHistoryBytes(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.json"));
    const QByteArray bytes = EventHistoryJson::encode(history());
    for (auto _ : state) {
        if (!writeFileAtomically(path, bytes))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteHistoryBytes)->Unit(benchmark::kMillisecond);

void BM_ReadPullAnswer(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<MiniXML::Element> root = MiniXML::parse(pullAnswer());
        if (!root)
            state.SkipWithError("bench answer does not parse");
        const QList<EventNotification> list = EventNotifications::parse(*root);
        if (list.size() != 50)
            state.SkipWithError("bench answer lost messages");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ReadPullAnswer)->Unit(benchmark::kMicrosecond);

void BM_ParsePullAnswerTree(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<MiniXML::Element> root = MiniXML::parse(pullAnswer());
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_ParsePullAnswerTree)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    runBenchmarksWithRatios(&argc, argv,
                            {{"BM_SaveHistory", "BM_WriteHistoryBytes"},
                             {"BM_ReadPullAnswer", "BM_ParsePullAnswerTree"}});
    return 0;
}
