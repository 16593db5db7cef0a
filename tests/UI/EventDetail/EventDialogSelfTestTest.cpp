/*
 * Runs the event-detail self-test to completion and checks its printed report: twenty passing
 * lines, no failure mark, four section headers, a section header first and the pass/fail summary
 * last.
 */
#include "UI/EventDetail/EventDialogSelfTest.h"

#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(EventDialogSelfTest, AllTwentyChecksPassInSectionsAndTheSummaryComesLast)
{
    QStringList lines;
    bool done = false;
    EventDialogSelfTest::run([&](const QString& line) { lines << line; }, [&] { done = true; });
    // run reports through callbacks, so the test waits until the done callback fires before
    // reading the collected lines.
    ASSERT_TRUE(vtltest::waitUntil([&] { return done; }));
    EXPECT_EQ(lines.filter(QStringLiteral("  ✅ ")).size(), 20) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("❌")).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("  —— ")).size(), 4);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("  [自测/事件详情] 通过 20 / 失败 0"));
    EXPECT_EQ(lines.first(), QStringLiteral("  —— 转写读取 ——"));
}

}  // namespace
