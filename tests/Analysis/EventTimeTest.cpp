/*
 * Checks EventTime::parse, which turns a server time text into a UTC QDateTime in three steps. The
 * steps are ISO with fractional seconds and a zone, then ISO with whole seconds and a zone, then a
 * form with a space for "T" or no zone, read as UTC. Text matching none of them gives no value,
 * and concurrent calls must agree.
 */
#include "Analysis/EventTime.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

namespace {

const QDateTime kInstant(QDate(2026, 10, 12), QTime(7, 16, 21), Qt::UTC);

TEST(EventTimeParse, TheThreeSteps)
{
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Offsets are accepted only in the zoned forms, so a space with an offset, or a fraction
    // without a zone, gives nothing. Leading blanks, trailing junk and impossible dates or hours
    // also fail.
    const Case cases[] = {
        {"2026-10-12T07:16:21Z", kInstant},                                // step 2
        {"2026-10-12T07:16:21.250Z", kInstant.addMSecs(250)},              // step 1
        {"2026-10-12 07:16:21Z", kInstant},                                // step 3: space for "T"
        {"2026-10-12T07:16:21", kInstant},                                 // step 3: no zone is UTC
        {"2026-10-12 07:16:21", kInstant},                                 // step 3: both
        {"2026-10-12T15:16:21+08:00", kInstant},                           // offsets give the same instant
        {"2026-10-11T23:16:21-08:00", kInstant},
        {"2026-10-12T15:16:21.5+08:00", kInstant.addMSecs(500)},
        {"2026-10-12 15:16:21+08:00", std::nullopt},                       // space and offset: none
        {"2026-10-12T07:16:21.250", std::nullopt},                         // fraction without zone
        {"2026-10-12", std::nullopt},                                      // date alone
        {"07:16:21", std::nullopt},
        {"", std::nullopt},
        {"昨天傍晚", std::nullopt},
        {"2026-13-12T07:16:21Z", std::nullopt},
        {"2026-02-30T07:16:21Z", std::nullopt},
        {"2026-10-12T24:00:00Z", std::nullopt},
        {"2026-10-12T07:16:21ZZ", std::nullopt},
        {" 2026-10-12T07:16:21Z", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> parsed = EventTime::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed && c.expected) {
            EXPECT_EQ(*parsed, *c.expected) << c.text;
            // Every result is stated in UTC, not just equal to the same instant.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
        }
    }
}

// Four threads parse the step-3 form 2000 times each; if parse kept state shared between calls, it
// would show here as a wrong result.
TEST(EventTimeParse, ConcurrentCallsAgree)
{
    std::atomic<int> wrong{0};
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([&wrong] {
            for (int i = 0; i < 2000; ++i) {
                if (EventTime::parse(u"2026-10-12 07:16:21") != kInstant)
                    ++wrong;
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        // Each thread is waited on before it is deleted, because destroying a QThread that is
        // still running is not allowed.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
