// Wall time of a full three-channel discovery over a private /24 of fake cameras, beside
// the least time its waits allow: the multicast sends (2 x 0.35 s) and listening (3 s),
// then the unicast listening (1.5 s), which the port scan of answering hosts overlaps.
// Runs inside a network namespace of its own (root needed); nothing leaves it.
#include "Core/AppPaths.h"
#include "Devices/DeviceStore.h"

#include "FakeCredentialStore.h"
#include "NetLab.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <net/if.h>

namespace {

constexpr double kLowerBound = 2 * 0.35 + 3.0 + 1.5;

void BM_FullDiscovery(benchmark::State& state)
{
    if (!NetLab::isolate()) {
        state.SkipWithError("needs a network namespace of its own (run as root)");
        return;
    }
    NetLab lab;
    const QStringList hosts{"10", "20", "30", "40"};
    if (!lab.up(hosts)) {
        state.SkipWithError(lab.error().toStdString().c_str());
        return;
    }
    for (int i = 0; i < hosts.size(); ++i) {
        const QString ip = QStringLiteral("10.77.0.") + hosts[i];
        QStringList args{"--ports", i % 2 ? "554" : "554,2020"};
        if (i % 2 == 0)
            args << "--xaddr" << QStringLiteral("http://%1:2020/onvif/service").arg(ip);
        if (!lab.camera(i, ip, args)) {
            state.SkipWithError("fake camera did not start");
            return;
        }
    }
    QTemporaryDir dir;
    DeviceStore::Dependencies deps;
    deps.fileURL = dir.path() + QStringLiteral("/devices.json");
    deps.credentials = std::make_shared<FakeCredentialStore>();
    deps.interfaceFilter = [](const DiscoveryInterfaces::Interface& i) {
        return i.name == QLatin1String(NetLab::kStationInterface) && (i.flags & IFF_UP);
    };
    DeviceStore store(deps);

    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store.autoDiscover(false);
        vtltest::waitUntil([&] { return !store.isScanning(); }, std::chrono::seconds(120));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (store.discovered().size() != hosts.size())
            state.SkipWithError("not every fake camera was found");
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["lower_bound_s"] = kLowerBound;
    state.counters["ratio_to_bound"] = mean / kLowerBound;
}
BENCHMARK(BM_FullDiscovery)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    AppPaths::setDataDirForTesting(data.path());  // the log goes nowhere near the user's folder
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
