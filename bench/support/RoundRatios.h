#pragma once

// Rounds of a measured side and its reference taken in turn, in the same run: each
// round's ratio is printed as it comes, and the median of the rounds at the end, so one
// busy moment of the machine shows as one odd round instead of moving the result.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// CPU seconds of the calling thread for one call of `pass`, repeated for at least
// `atLeast` seconds: a side of a round for work that runs on one thread.
template <typename Pass>
double threadSecondsPerPass(Pass&& pass, double atLeast = 0.2)
{
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    const double start = now();
    int passes = 0;
    double elapsed = 0;
    do {
        pass();
        ++passes;
        elapsed = now() - start;
    } while (elapsed < atLeast);
    return elapsed / passes;
}

class RoundRatios {
public:
    // `unit` names what both figures are in, e.g. "ms CPU/frame".
    RoundRatios(std::string name, std::string reference, std::string unit)
        : m_name(std::move(name)), m_reference(std::move(reference)), m_unit(std::move(unit))
    {
    }

    void add(double measured, double reference)
    {
        const double ratio = reference > 0 ? measured / reference : 0;
        m_rounds.push_back({measured, reference, ratio});
        std::printf("round %zu: %s %.3f %s, %s %.3f %s, ratio %.2f\n", m_rounds.size(), m_name.c_str(), measured,
                    m_unit.c_str(), m_reference.c_str(), reference, m_unit.c_str(), ratio);
        std::fflush(stdout);
    }

    std::size_t size() const { return m_rounds.size(); }
    double medianRatio() const { return median(&Round::ratio); }
    double medianMeasured() const { return median(&Round::measured); }
    double medianReference() const { return median(&Round::reference); }

    // "median ratio <name> / <reference> = x (n rounds)"
    void printMedian() const
    {
        std::printf("median ratio %s / %s = %.2f (%zu rounds; %.3f against %.3f %s)\n", m_name.c_str(),
                    m_reference.c_str(), medianRatio(), m_rounds.size(), medianMeasured(), medianReference(),
                    m_unit.c_str());
        std::fflush(stdout);
    }

private:
    struct Round {
        double measured;
        double reference;
        double ratio;
    };

    double median(double Round::*field) const
    {
        if (m_rounds.empty())
            return 0;
        std::vector<double> values;
        for (const Round& round : m_rounds)
            values.push_back(round.*field);
        std::sort(values.begin(), values.end());
        const std::size_t mid = values.size() / 2;
        return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    }

    std::string m_name;
    std::string m_reference;
    std::string m_unit;
    std::vector<Round> m_rounds;
};
