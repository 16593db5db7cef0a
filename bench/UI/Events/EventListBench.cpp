// One new event arriving in a full history with filters on: the list model's update
// and one repaint of the visible rows, beside copying the 1000-event list.
#include "support/RatioReporter.h"

#include "Events/EventStore.h"
#include "UI/Events/EventListModel.h"
#include "UI/Events/EventRowDelegate.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// arrive cycles through these three by next % 3 and appends a number to each.
const QString kTopics[] = {QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                           QStringLiteral("tns1:RuleEngine/PeopleDetector/People"),
                           QStringLiteral("tns1:RuleEngine/TamperDetector/Tamper")};

// Fixture with an event store in a temporary directory, filled to its history limit on
// construction.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<EventStore> store;
    double now = 0;
    int next = 0;
    QUuid device = QUuid::createUuid();

    Bench()
    {
        EventStore::Options options;
        options.filePath = dir.filePath(QStringLiteral("events.json"));
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        // The store's clock reads the fixture's now field instead of wall time.
        options.clock = [this] { return now; };
        options.playSound = [] {};
        // Saves are pushed an hour out so file writing stays out of the timed loop.
        options.saveDelayMs = 3600 * 1000;  // the file is not what is measured
        store = std::make_unique<EventStore>(options);
        // Relies on each arrive adding one event, which the unique topic below provides.
        while (store->events().size() < EventStore::kHistoryLimit)
            arrive();
    }

    void arrive()
    {
        // A new topic each time, so every offer is recorded.
        const QString topic = kTopics[next % 3] + QStringLiteral("/") + QString::number(next);
        // Incremented before use, so the first call passes false for next % 2 == 0 and the value
        // alternates after that.
        ++next;
        store->ingest(device, QStringLiteral("前门"), topic, next % 2 == 0, false, QDateTime::currentDateTime(),
                      {{QStringLiteral("Rule"), QStringLiteral("R1")}});
    }
};

void BM_EventArrivesFiltered(benchmark::State& state)
{
    Bench bench;
    EventListModel model(*bench.store);
    // Keeps only this device's Motion and People kinds, so the model must decide for each new
    // event whether it passes.
    model.setFilter({bench.device, {CameraEventKind::Motion, CameraEventKind::People}, true});
    QListView view;
    view.setModel(&model);
    // The delegate is parented to the view, which owns and deletes it.
    view.setItemDelegate(new EventRowDelegate(&view));
    view.resize(900, 600);
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bench.arrive();
        // Renders into an offscreen image the view's size, so each iteration pays for one full
        // repaint.
        view.render(&canvas);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_EventArrivesFiltered)->Unit(benchmark::kMicrosecond);

void BM_CopyHistory(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        QList<CameraEvent> copy = bench.store->events();
        // The copy first shares the store's data; detach forces the deep copy that is being timed.
        copy.detach();
        benchmark::DoNotOptimize(copy.constData());
    }
}
BENCHMARK(BM_CopyHistory)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // An existing platform choice is kept; otherwise offscreen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs all benchmarks and prints the filtered arrival beside copying the history as its
    // reference.
    runBenchmarksWithRatios(&argc, argv, {{"BM_EventArrivesFiltered", "BM_CopyHistory"}});
    return 0;
}
