/*
 * Runs one settings write against a full disk and checks that the file keeps its old bytes while
 * the write is refused, then that the write lands once space returns.
 */
#include "support/FullDiskRetry.h"

#include "support/LogProbe.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vtltest {

void expectSettingsWriteLandsWhenSpaceIsBack(SmallDisk& disk, const QString& file, const QString& category,
                                             const std::function<void()>& write, const QString& recovered,
                                             const QByteArray& landed)
{
    const QByteArray before = readFile(file);
    disk.fill();
    // The probe is made after fill() and before write(), so it collects only what this write logs.
    uitest::LogProbe log(category);
    write();
    const QString refused = QStringLiteral("设置未能保存（%1）：无法写入文件，原文件保持不变").arg(file);
    EXPECT_TRUE(waitUntil([&] { return log.contains(refused); }));  // a write may follow a keyring's answer
    EXPECT_EQ(readFile(file), before);
    disk.release();
    ASSERT_TRUE(waitUntil([&] { return log.contains(recovered); }, std::chrono::seconds(30)));
    EXPECT_EQ(readFile(file), landed);
    EXPECT_EQ(log.messages().count(recovered), 1);
}

}  // namespace vtltest
