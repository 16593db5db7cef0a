/*
 * Tests for the event banner card. They check its title and time text, its icon symbol and its
 * border colour. They also check that a very long camera name keeps the card within its maximum
 * width with both buttons still reachable, and that every event symbol name renders visible
 * pixels. Each banner is built by a helper that counts how often its open and dismiss callbacks
 * fire.
 */
#include "Events/EventModels.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventBannerView.h"
#include "UI/Events/EventLook.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

CameraEvent intrusion(const QString& name)
{
    CameraEvent event;
    event.deviceName = name;
    event.kind = CameraEventKind::Intrusion;
    event.topic = "tns1:RuleEngine/FieldDetector/Intrusion";
    event.active = true;
    // The date is built in the current year, and the expected time text carries only month, day
    // and time.
    event.timestamp = QDateTime(QDate(QDate::currentDate().year(), 3, 3), QTime(7, 5, 9));
    return event;
}

struct Calls {
    int opened = 0;
    int dismissed = 0;
};

std::unique_ptr<EventBannerView> banner(const CameraEvent& event, Calls& calls)
{
    // The callbacks capture `calls` by reference, so each test's Calls must outlive the view.
    auto view = std::make_unique<EventBannerView>(event, [&calls] { ++calls.opened; }, [&calls] { ++calls.dismissed; });
    // Sizing to the hint before showing is what lets the width checks below test the hint itself.
    view->resize(view->sizeHint());
    view->show();
    return view;
}

TEST(EventBannerView, IntrusionExample)
{
    Calls calls;
    const auto view = banner(intrusion("前门"), calls);
    EXPECT_EQ(EventBannerView::titleText(view->event()), "前门 · 区域入侵");
    EXPECT_EQ(view->titleLabel()->text(), "前门 · 区域入侵");
    EXPECT_EQ(EventBannerView::timeText(view->event()), "03-03 07:05:09");
    EXPECT_EQ(view->findChild<QLabel*>("bannerTime")->text(), "03-03 07:05:09");
    EXPECT_EQ(view->symbolLabel()->property("symbol").toString(), "exclamationmark.shield");
    EXPECT_EQ(view->symbolLabel()->property("color").value<QColor>(), EventLook::kindColor(CameraEventKind::People));
    // The expected border is the Intrusion colour at half opacity.
    QColor border = EventLook::kindColor(CameraEventKind::Intrusion);
    border.setAlphaF(0.5);
    EXPECT_EQ(view->borderColor(), border);
    EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);
}

TEST(EventBannerView, EmptyNameStartsWithTheSeparator)
{
    Calls calls;
    const auto view = banner(intrusion(""), calls);
    EXPECT_EQ(view->titleLabel()->text(), " · 区域入侵");
}

TEST(EventBannerView, LongNameKeepsTheCardNarrowWithBothButtonsInside)
{
    Calls calls;
    // The name is repeated twelve times to force elision, and it contains "<b>" to prove the title
    // is shown as plain text rather than markup.
    const auto view = banner(intrusion(QString("非常长的摄像头名称<b>").repeated(12)), calls);
    EXPECT_LE(view->sizeHint().width(), EventBannerView::kMaxWidth);
    EXPECT_LE(view->width(), EventBannerView::kMaxWidth);
    // Events are processed so the layout places the buttons before their geometry is read.
    QApplication::processEvents();
    for (QWidget* button : {static_cast<QWidget*>(view->openButton()), static_cast<QWidget*>(view->dismissButton())}) {
        EXPECT_TRUE(view->rect().contains(button->geometry())) << button->objectName().toStdString();
        EXPECT_GT(button->width(), 0);
    }
    EXPECT_TRUE(view->titleLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(view->titleLabel()->text().contains("<b>"));
    view->openButton()->click();
    EXPECT_EQ(calls.opened, 1);
    EXPECT_EQ(calls.dismissed, 0);
    view->dismissButton()->click();
    EXPECT_EQ(calls.opened, 1);
    EXPECT_EQ(calls.dismissed, 1);
}

TEST(EventScreens, EverySymbolDrawsSomething)
{
    // For each symbol name, the icon must be non-null and a 16-pixel red tint must contain at
    // least one pixel with non-zero alpha; the scan stops at the first such pixel.
    for (const QString& name : EventLook::symbolNames()) {
        const QIcon icon = SymbolIcon::icon(name);
        EXPECT_FALSE(icon.isNull()) << name.toStdString();
        const QImage image = SymbolIcon::tinted(name, 16, Qt::red).toImage();
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y) {
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        }
        EXPECT_TRUE(painted) << name.toStdString();
    }
}

}  // namespace
