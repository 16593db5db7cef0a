// Parsing a large GetEventProperties answer into the tree and scanning its topics,
// beside a bare streaming-parser pass over the same bytes.
#include "support/RatioReporter.h"

#include "Onvif/MiniXML.h"
#include "Onvif/OnvifClientTopics.h"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace {

// About 300 KB: a SOAP 1.2 answer whose topic set holds a few hundred topics with
// message descriptions, as large multi-analytics cameras send.
const QByteArray& eventProperties()
{
    static const QByteArray bytes = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
                         "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
                         "xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\" "
                         "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
                         "xmlns:tns1=\"http://www.onvif.org/ver10/topics\"><env:Body><tev:GetEventPropertiesResponse>"
                         "<tev:FixedTopicSet>true</tev:FixedTopicSet><wstop:TopicSet>";
        for (int group = 0; xml.size() < 300 * 1024; ++group) {
            xml += "<tns1:RuleEngine" + QByteArray::number(group) + ">";
            for (int rule = 0; rule < 8; ++rule) {
                const QByteArray name = "Detector" + QByteArray::number(rule);
                xml += "<" + name + "><Event wstop:topic=\"true\"><tt:MessageDescription IsProperty=\"true\">"
                       "<tt:Source><tt:SimpleItemDescription Name=\"VideoSourceConfigurationToken\" "
                       "Type=\"tt:ReferenceToken\"/><tt:SimpleItemDescription Name=\"Rule\" Type=\"xs:string\"/>"
                       "</tt:Source><tt:Data><tt:SimpleItemDescription Name=\"IsMotion\" Type=\"xs:boolean\"/>"
                       "</tt:Data></tt:MessageDescription></Event></" + name + ">\n";
            }
            xml += "</tns1:RuleEngine" + QByteArray::number(group) + ">";
        }
        return xml + "</wstop:TopicSet></tev:GetEventPropertiesResponse></env:Body></env:Envelope>";
    }();
    return bytes;
}

void BM_StreamReaderPass(benchmark::State& state)
{
    for (auto _ : state) {
        QXmlStreamReader reader(eventProperties());
        reader.setNamespaceProcessing(false);
        int tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            state.SkipWithError("bench document does not parse");
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * eventProperties().size());
}
BENCHMARK(BM_StreamReaderPass)->Unit(benchmark::kMillisecond);

void BM_TreeAndTopics(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<MiniXML::Element> root = MiniXML::parse(eventProperties());
        const QString text = QString::fromUtf8(eventProperties());
        const qsizetype at = text.indexOf(QLatin1String("TopicSet"));
        const QStringList topics = OnvifTopics::extractTopicPaths(QStringView(text).mid(at + 8));
        if (!root || topics.isEmpty())
            state.SkipWithError("bench document gives no tree or no topics");
        benchmark::DoNotOptimize(topics.size());
    }
    state.SetBytesProcessed(state.iterations() * eventProperties().size());
}
BENCHMARK(BM_TreeAndTopics)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    runBenchmarksWithRatios(&argc, argv, {{"BM_TreeAndTopics", "BM_StreamReaderPass"}});
    return 0;
}
