#pragma once

// Console reporter that also prints, after the run, the ratio of two benchmarks'
// times measured in the same run: "ratio <name> / <reference> = x".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void addRatio(std::string name, std::string reference) { m_pairs.emplace_back(std::move(name), std::move(reference)); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, reference] : m_pairs) {
            const auto a = m_times.find(name);
            const auto b = m_times.find(reference);
            if (a == m_times.end() || b == m_times.end() || b->second <= 0)
                continue;
            std::printf("ratio %s / %s = %.2f\n", name.c_str(), reference.c_str(), a->second / b->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_times;
};

// Runs the registered benchmarks as the command line picks them, then prints the ratio
// of each (measured, reference) pair.
inline void runBenchmarksWithRatios(int* argc, char** argv,
                                    std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    for (const auto& [name, reference] : pairs)
        reporter.addRatio(name, reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
