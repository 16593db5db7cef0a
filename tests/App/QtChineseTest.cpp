#include "App/QtChinese.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

// Under an English system locale, the calendar and the standard buttons read Chinese.
TEST(QtChinese, QtsOwnWidgetsReadChineseWhateverTheSystemLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(QtChinese::apply(*QCoreApplication::instance()));

    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 15));
    EXPECT_EQ(calendar.locale().monthName(12), QStringLiteral("十二月"));
    auto* days = calendar.findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    // The header row holds the weekday names; Monday's reads 周一 in the Chinese locale.
    QStringList header;
    for (int column = 0; column < days->model()->columnCount(); ++column)
        header << days->model()->data(days->model()->index(0, column)).toString();
    EXPECT_TRUE(header.contains(QStringLiteral("周一"))) << header.join(u' ').toStdString();

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QLocale::setDefault(before);
}
