/*
 * Checks BackendDegradedBar for each health status: the static colour, the title label's text, and
 * whether a detail label exists; when it does, it must be plain text with the status message as
 * tooltip. Clicking retry must call the given callback once, and with VTL_SHOT_DIR set each case
 * with a detail is saved as a picture.
 */
#include "UI/MainWindow/BackendDegradedBar.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using Status = BackendHealthMonitor::Status;

namespace {

TEST(BackendDegradedBar, TextsColoursAndRetry)
{
    struct Case {
        Status status;
        QString title;
        QColor colour;
        bool detail;
    };
    // The two degraded cases differ only in the message, and the empty one expects no detail
    // label.
    const Case cases[] = {
        {Status::unreachable("网关没在监听（确认容器/进程已启动）"), "无法连接后端服务，数据可能不是最新的", QColor(0xff, 0x3b, 0x30), true},
        {Status::degraded("连接池耗尽"), "后端存储已降级：当前显示的是内存数据，不是真实记录", QColor(0xff, 0x95, 0x00), true},
        {Status::degraded(""), "后端存储已降级：当前显示的是内存数据，不是真实记录", QColor(0xff, 0x95, 0x00), false},
        {Status::healthy(), "", QColor(0x34, 0xc7, 0x59), false},
        {Status::unknown(), "", QColor(0x34, 0xc7, 0x59), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Each case builds its own bar and counter, so one click must give exactly one call.
        int retries = 0;
        BackendDegradedBar bar(c.status, [&] { ++retries; });
        EXPECT_EQ(BackendDegradedBar::colour(c.status), c.colour);
        EXPECT_EQ(bar.findChild<QLabel*>("degradedTitle")->text(), c.title);
        auto* detail = bar.findChild<QLabel*>("degradedDetail");
        EXPECT_EQ(detail != nullptr, c.detail);
        if (detail) {
            EXPECT_EQ(detail->textFormat(), Qt::PlainText);
            EXPECT_EQ(detail->toolTip(), c.status.message);
        }
        if (qEnvironmentVariableIsSet("VTL_SHOT_DIR") && c.detail) {
            bar.resize(720, bar.sizeHint().height());
            bar.show();
            bar.grab().save(qEnvironmentVariable("VTL_SHOT_DIR") + QStringLiteral("/degraded-bar-%1.png").arg(int(c.status.kind)));
        }
        bar.findChild<QPushButton*>("degradedRetry")->click();
        EXPECT_EQ(retries, 1);
    }
}

}  // namespace
