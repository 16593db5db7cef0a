/*
 * Checks the event panel widgets from outside by what they show and do. An AI event row picks its
 * placeholder symbol by whether the event has a snapshot path, keeps markup in the description as
 * literal plain text, and runs its action on a left press followed by a release. Brief sections,
 * chips and the error box are checked for their shown lines, tint and label settings.
 */
#include "UI/Media/EventPanels.h"
#include "UI/Media/ThumbLoader.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Only the snapshot path and description vary between events; the camera name is fixed.
AIEvent event(const QString& snapshotPath, const QString& description)
{
    AIEvent e;
    e.cameraName = QStringLiteral("客厅");
    e.snapshotPath = snapshotPath;
    e.description = description;
    return e;
}

TEST(EventPanels, RowPlaceholdersClickAndPlainText)
{
    ThumbLoader loader;
    int taps = 0;
    AIEventRow none(event({}, QStringLiteral("<b>有人</b>")), std::nullopt, &loader, [&] { ++taps; });
    none.resize(400, 80);
    none.show();
    EXPECT_EQ(none.placeholderSymbol(), QStringLiteral("photo.badge.exclamationmark"));
    EXPECT_EQ(none.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(none.textLabel()->text(), QStringLiteral("<b>有人</b>"));
    // A click in the empty space at the right runs the action.
    const QPointF right(395, 40);
    // The point (395, 40) sits 5 pixels inside the right edge of the 400x80 row, at half its
    // height. The press and then the release together count as one tap.
    QMouseEvent press(QEvent::MouseButtonPress, right, none.mapToGlobal(right), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, right, none.mapToGlobal(right), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&none, &press);
    QApplication::sendEvent(&none, &release);
    EXPECT_EQ(taps, 1);

    AIEventRow withPath(event(QStringLiteral("/snap/1.jpg"), QStringLiteral("x")), std::nullopt, &loader, [] {});
    EXPECT_EQ(withPath.placeholderSymbol(), QStringLiteral("photo"));
}

TEST(EventPanels, BriefChipAndErrorBox)
{
    // With no items, the empty text is the only line shown.
    BriefSection empty(QStringLiteral("人员"), QStringLiteral("person.2"), {}, QStringLiteral("暂无"), Qt::blue);
    EXPECT_EQ(empty.shownLines(), QStringList{QStringLiteral("暂无")});
    BriefSection items(QStringLiteral("人员"), QStringLiteral("person.2"), {QStringLiteral("a"), QStringLiteral("b")},
                       QStringLiteral("暂无"), Qt::blue);
    EXPECT_EQ(items.shownLines(), (QStringList{"a", "b"}));
    MetaChip chip(QStringLiteral("高"), Qt::red);
    EXPECT_EQ(chip.tint(), QColor(Qt::red));
    ErrorBox box(QStringLiteral("<i>出错</i>"), QStringLiteral("详情"));
    EXPECT_EQ(box.titleLabel()->textFormat(), Qt::PlainText);
    // The title stays plain text like the row's label, and the message must be selectable by
    // mouse.
    EXPECT_TRUE(box.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
