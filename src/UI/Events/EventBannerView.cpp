/*
 * Draws one event notification card: the event kind's tinted symbol, a bold title of device name
 * and kind cut to the card's width, the time below it, and open and dismiss buttons that call the
 * callbacks given at construction. The card paints its own translucent rounded fill and
 * kind-coloured border on a transparent widget background, under a drop shadow. sizeHint() asks
 * for the room the full title needs, capped at kMaxWidth, and each resize elides the title again.
 */
#include "UI/Events/EventBannerView.h"

#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventLook.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using EventLook::Style;

constexpr int kSymbolSize = 20;
// This is the least width the title is elided to, so a squeezed card still shows a little text and
// the ellipsis.
constexpr int kTitleRoomFloor = 40;

}  // namespace

EventBannerView::EventBannerView(const CameraEvent& event, std::function<void()> onOpen,
                                 std::function<void()> onDismiss, QWidget* parent)
    : QFrame(parent)
    , m_event(event)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_open(new QPushButton(QStringLiteral("查看"), this))
    , m_dismiss(new QPushButton(this))
{
    setObjectName(QStringLiteral("eventBanner"));
    setMaximumWidth(kMaxWidth);
    // With a transparent background, the corners outside the rounded path show what lies beneath;
    // paintEvent draws the whole visible card.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);

    const QString symbol = cameraEventKindSymbolName(event.kind);
    m_symbol->setObjectName(QStringLiteral("kindSymbol"));
    m_symbol->setPixmap(SymbolIcon::tinted(symbol, kSymbolSize, EventLook::kindColor(event.kind)));
    m_symbol->setProperty("symbol", symbol);
    m_symbol->setProperty("color", EventLook::kindColor(event.kind));
    row->addWidget(m_symbol);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    m_title->setObjectName(QStringLiteral("bannerTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = EventLook::font(Style::Callout, font());
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setToolTip(titleText(event));
    m_title->setMinimumWidth(kTitleRoomFloor);
    // The Ignored horizontal policy keeps the title's full text from widening the card; its width
    // comes from sizeHint() and the stretch of the text column.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* time = new QLabel(timeText(event), this);
    time->setObjectName(QStringLiteral("bannerTime"));
    time->setTextFormat(Qt::PlainText);
    time->setFont(EventLook::font(Style::Caption, font()));
    QPalette dim = time->palette();
    dim.setColor(QPalette::WindowText, EventLook::secondary());
    time->setPalette(dim);
    text->addWidget(m_title);
    text->addWidget(time);
    row->addLayout(text, 1);
    row->addSpacing(8);

    m_open->setObjectName(QStringLiteral("openButton"));
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_dismiss->setIcon(SymbolIcon::icon(QStringLiteral("xmark")));
    m_dismiss->setProperty("symbol", QStringLiteral("xmark"));
    m_dismiss->setFlat(true);
    row->addWidget(m_open);
    row->addWidget(m_dismiss);
    // Each callback moves into its lambda and lives as long as that connection.
    connect(m_open, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] { onOpen(); });
    connect(m_dismiss, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] { onDismiss(); });

    auto* shadow = new QGraphicsDropShadowEffect(this);
    // The shadow is black at 0.33 opacity, an alpha of 84.
    shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.33 * 255)));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    // Eliding once here gives the title text even before the first resize.
    elideTitle();
}

QString EventBannerView::titleText(const CameraEvent& event)
{
    return event.deviceName + QStringLiteral(" · ") + cameraEventKindLabel(event.kind);
}

QString EventBannerView::timeText(const CameraEvent& event)
{
    return EventLook::stampText(event.timestamp);
}

QColor EventBannerView::borderColor() const
{
    QColor color = EventLook::kindColor(m_event.kind);
    color.setAlphaF(0.5);
    return color;
}

QSize EventBannerView::sizeHint() const
{
    // The whole title when it fits; the card never asks for more than its maximum.
    const QMargins margins = layout()->contentsMargins();
    // The fixed part mirrors the constructor's layout: 12+12 margins, the 20-pixel symbol, three
    // 10-pixel spacings between widgets and the 8-pixel spacer; with 60- and 30-pixel buttons it
    // is 12+12+20+10+10+8+60+10+30=172.
    const int fixed = margins.left() + margins.right() + kSymbolSize + 10 + 10 + 8 + m_open->sizeHint().width() + 10
                    + m_dismiss->sizeHint().width();
    const int title = m_title->fontMetrics().horizontalAdvance(titleText(m_event)) + 2;
    const int timeWidth = QFontMetrics(EventLook::font(Style::Caption, font())).horizontalAdvance(timeText(m_event));
    // The text column needs the wider of title and time; however long the title, the width stops
    // at kMaxWidth.
    const int width = std::min(kMaxWidth, fixed + std::max(title, timeWidth));
    return {width, QFrame::sizeHint().height()};
}

void EventBannerView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elideTitle();
}

void EventBannerView::elideTitle()
{
    // Before layout the label may be only a few pixels wide; the floor keeps at least
    // kTitleRoomFloor pixels of title.
    const int room = std::max(kTitleRoomFloor, m_title->width());
    m_title->setText(m_title->fontMetrics().elidedText(titleText(m_event), Qt::ElideRight, room));
}

void EventBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels inside the widget, so its edge
    // is not clipped.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.94);  // the translucent material
    painter.fillPath(path, material);
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
}
