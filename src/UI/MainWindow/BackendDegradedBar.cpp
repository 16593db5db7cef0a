/*
 * Builds the strip for a troubled backend from one Status: a coloured dot, a title chosen by the
 * status kind, an optional detail line and a retry button, all in the status colour. The colour is
 * fixed at construction in m_colour, and paintEvent uses it for a translucent background and a
 * bottom line, so a different status needs a new bar.
 */
#include "UI/MainWindow/BackendDegradedBar.h"

#include "UI/Common/SymbolIcon.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using Status = BackendHealthMonitor::Status;

namespace {

// A one-line label that cuts its text in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    // Keeps the full text for the tooltip and the size hint and shows a middle-elided copy fitted
    // to the current width.
    MiddleElidedLabel(QString text, QWidget* parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setToolTip(m_full);
        setMinimumWidth(40);
        // The Ignored horizontal policy lets the layout shrink the label below its text width, and
        // that is when the eliding happens.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Re-elides on every resize, always from m_full, never from the text already shown.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
        QLabel::resizeEvent(event);
    }
    // Asks for the full text's width, so the layout gives all the room it can before the text is
    // cut.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

private:
    QString m_full;
};

QWidget* dot(const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is sized in device pixels, e.g. 16×16 at ratio 2, so the 8-point dot stays sharp
    // on high-density screens.
    QPixmap pixmap(8 * parent->devicePixelRatioF(), 8 * parent->devicePixelRatioF());
    pixmap.setDevicePixelRatio(parent->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    painter.end();
    label->setPixmap(pixmap);
    label->setFixedSize(8, 8);
    return label;
}

}  // namespace

QString BackendDegradedBar::titleText(const Status& status)
{
    switch (status.kind) {
    case Status::Kind::Unreachable: return QStringLiteral("无法连接后端服务，数据可能不是最新的");
    case Status::Kind::Degraded: return QStringLiteral("后端存储已降级：当前显示的是内存数据，不是真实记录");
    case Status::Kind::Unknown:
    case Status::Kind::Healthy: break;
    }
    // Unknown and Healthy have no title, so the result is an empty string.
    return {};
}

QColor BackendDegradedBar::colour(const Status& status)
{
    switch (status.kind) {
    case Status::Kind::Unreachable: return QColor(0xff, 0x3b, 0x30);
    case Status::Kind::Degraded: return QColor(0xff, 0x95, 0x00);
    case Status::Kind::Unknown:
    case Status::Kind::Healthy: break;
    }
    return QColor(0x34, 0xc7, 0x59);
}

BackendDegradedBar::BackendDegradedBar(const Status& status, std::function<void()> onRetry, QWidget* parent)
    : QFrame(parent)
    , m_colour(colour(status))
{
    setObjectName(QStringLiteral("degradedBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    row->addWidget(dot(m_colour, this), 0, Qt::AlignVCenter);

    auto* title = new QLabel(titleText(status), this);
    title->setObjectName(QStringLiteral("degradedTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, m_colour);
    title->setPalette(titlePalette);
    row->addWidget(title);

    // The detail line appears only for a troubled status that carries a message; otherwise the
    // title stands alone.
    if (status.isTrouble() && !status.message.isEmpty()) {
        auto* detail = new MiddleElidedLabel(status.message, this);
        detail->setObjectName(QStringLiteral("degradedDetail"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(11);
        detail->setFont(mono);
        QPalette detailPalette = detail->palette();
        // The placeholder text colour makes the detail dimmer than the title.
        detailPalette.setColor(QPalette::WindowText, detailPalette.color(QPalette::PlaceholderText));
        detail->setPalette(detailPalette);
        row->addWidget(detail, 1);
    }
    row->addSpacing(8);
    row->addStretch();

    auto* retry = new QPushButton(SymbolIcon::tinted(QStringLiteral("arrow.clockwise"), 12, m_colour),
                                  QStringLiteral("重试"), this);
    retry->setObjectName(QStringLiteral("degradedRetry"));
    retry->setFlat(true);
    retry->setCursor(Qt::PointingHandCursor);
    QFont retryFont = retry->font();
    retryFont.setPointSizeF(11);
    retry->setFont(retryFont);
    // The style sheet gives the button text the status colour, e.g. #ff3b30 when unreachable.
    retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }").arg(m_colour.name()));
    row->addWidget(retry);
    // An empty onRetry makes the button do nothing, instead of calling an empty std::function,
    // which would throw.
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
}

void BackendDegradedBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QColor fill = m_colour;
    // The background uses the status colour at 14 % alpha and the 1-pixel bottom line at 35 %.
    fill.setAlphaF(0.14);
    painter.fillRect(rect(), fill);
    QColor line = m_colour;
    line.setAlphaF(0.35);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
    QFrame::paintEvent(event);
}
