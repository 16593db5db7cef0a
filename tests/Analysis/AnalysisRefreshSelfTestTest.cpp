/*
 * Runs the analysis-refresh self test against a settings file in a temporary folder and checks its
 * report lines: one per check, all passing, then a summary line. The scratch counter key must be
 * gone afterwards. A counter left over from an earlier run, well-formed or not, must change no
 * line.
 */
#include "Analysis/AnalysisRefreshSelfTest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gathers every line the self test reports through its callback, in order.
QStringList runOnce(QSettings& settings)
{
    QStringList lines;
    AnalysisRefreshSelfTest::run([&lines](const QString& line) { lines << line; }, settings);
    return lines;
}

TEST(AnalysisRefreshSelfTest, AllChecksPassInOrder)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const QStringList lines = runOnce(settings);
    ASSERT_EQ(lines.size(), AnalysisRefreshSelfTest::kCheckCount + 1);
    for (int i = 0; i < AnalysisRefreshSelfTest::kCheckCount; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("✅ "))) << lines[i].toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("✅ 日界起 = 北京 10-12 00:00（= 10-11T16:00Z）"));
    EXPECT_EQ(lines[7], QStringLiteral("✅ dayBounds(dayKey:) 与 dayBounds(Date) 一致"));
    EXPECT_EQ(lines[25], QStringLiteral("✅ 计数键清理干净"));
    EXPECT_EQ(lines.last(), QStringLiteral("自检结束：通过 26 / 失败 0"));
    EXPECT_FALSE(settings.contains(QStringLiteral("selftest.dayCounter")));
}

TEST(AnalysisRefreshSelfTest, LeftoverCounterChangesNothing)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const QStringList clean = runOnce(settings);
    // Each value is written before the run, which must produce the same lines as a clean run and
    // remove the key again.
    for (const char* leftover : {"2026-10-12|49", "2026-10-13|7", "junk", "|||"}) {
        settings.setValue(QStringLiteral("selftest.dayCounter"), QString::fromUtf8(leftover));
        EXPECT_EQ(runOnce(settings), clean) << leftover;
        EXPECT_FALSE(settings.contains(QStringLiteral("selftest.dayCounter")));
    }
}

}  // namespace
