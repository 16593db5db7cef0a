/*
 * Builds small Qt panels for event views: a tinted chip label, a red error box, a titled bullet
 * section and a clickable event row with a thumbnail. Each text label is set to plain text.
 * Rounded backgrounds are painted by fillRounded at low opacity. The event row asks the
 * ThumbLoader for its picture on a non-spontaneous show. When the loader signals that same URL,
 * the row redraws its thumbnail; until then it shows a grey symbol.
 */
#include "UI/Media/EventPanels.h"

#include "UI/Common/SymbolIcon.h"
#include "UI/Media/ThumbLoader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Makes a plain-text label and optionally scales its font's point size; a scale of 0.85 on a
// 12-point font gives 10.2 points, and 1.0 leaves the font untouched.
QLabel* plain(const QString& text, QWidget* parent, double scale = 1.0)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // outside text: never read as rich text
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    return label;
}

// Formats a colour for a style sheet at the given opacity, writing alpha as the 0–255 integer, so
// 0.15 becomes 38.
QString rgba(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Fills the widget's whole rect as a 6-pixel-radius rounded rectangle in the colour at the given
// alpha; used from paintEvent overrides.
void fillRounded(QWidget* widget, const QColor& color, double alpha)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(alpha);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), 6, 6);
    painter.fillPath(path, fill);
}

// Fixed 16:9 thumbnail box; refreshThumb scales cached images to cover it.
constexpr QSize kThumbSize{96, 54};

// A brief line's bullet: a dot where a middle dot would sit on its text's first line, drawn
// large enough to see (the glyph itself is a pixel or two at this size).
class BulletDot : public QWidget {
public:
    BulletDot(const QColor& tint, const QLabel* text, QWidget* parent)
        : QWidget(parent)
        , m_tint(tint)
    {
        setObjectName(QStringLiteral("bullet"));
        const QFontMetricsF metrics(text->font());
        // The diameter is 30% of the line height, rounded, but never under 4; a 16-pixel line
        // gives round(4.8) = 5.
        m_diameter = std::max(4.0, std::round(metrics.height() * 0.3));
        // The first line's baseline as the text is laid out: a fallback font for Chinese
        // sets it lower than the label font's own ascent.
        QTextLayout layout(text->text(), text->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const qreal baseline = line.isValid() ? line.ascent() : metrics.ascent();
        // A middle dot's bounding-rect centre lies above the baseline, so its y is negative and
        // m_centreY lands that far above the first line's baseline.
        m_centreY = baseline + metrics.boundingRect(QChar(0x00B7)).center().y();
        // Just tall enough to hold the dot at m_centreY plus half a diameter and one pixel; with
        // diameter 5 the width is 7.
        setFixedSize(int(std::ceil(m_diameter)) + 2, int(std::ceil(m_centreY + m_diameter / 2)) + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawEllipse(QPointF(width() / 2.0, m_centreY), m_diameter / 2, m_diameter / 2);
    }

private:
    QColor m_tint;
    qreal m_diameter = 4;
    qreal m_centreY = 0;
};

}  // namespace

MetaChip::MetaChip(const QString& text, const QColor& tint, QWidget* parent)
    : QLabel(text, parent)
    , m_tint(tint)
{
    setTextFormat(Qt::PlainText);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    setFont(small);
    // Cleared so that setTint's equality check cannot skip the first call, which ensures the style
    // sheet is applied.
    m_tint = QColor();
    setTint(tint);
}

void MetaChip::setTint(const QColor& tint)
{
    // The same colour again skips re-setting the style sheet.
    if (tint == m_tint)
        return;
    m_tint = tint;
    setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 6px;")
                      .arg(tint.name(), rgba(tint, 0.15)));
}

ErrorBox::ErrorBox(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(SymbolIcon::tintedLabel(QStringLiteral("exclamationmark.octagon.fill"), 16, Qt::red, this), 0,
                   Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_title = plain(title, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // The message is 85% size, wraps, and is mouse-selectable so it can be copied.
    m_message = plain(message, this, 0.85);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_title);
    column->addWidget(m_message);
    row->addLayout(column, 1);
}

void ErrorBox::paintEvent(QPaintEvent*)
{
    // Red fill at 10% opacity behind the icon and the texts.
    fillRounded(this, Qt::red, 0.1);
}

BriefSection::BriefSection(const QString& title, const QString& symbol, const QStringList& items, const QString& empty,
                           const QColor& tint, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->addWidget(SymbolIcon::tintedLabel(symbol, 14, tint, this));
    QLabel* titleLabel = plain(title, this);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    // With no items, the empty text is the only line and is kept in m_lines so that shownLines
    // returns it.
    if (items.isEmpty()) {
        QLabel* none = plain(empty, this, 0.85);
        none->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
        m_lines << none;
        column->addWidget(none);
        return;
    }
    for (const QString& item : items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        QLabel* text = plain(item, this);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // its first line stays beside the bullet
        // The dot is measured from this label's font so its centre matches the first line; top
        // alignment keeps it there when the text wraps.
        line->addWidget(new BulletDot(tint, text, this), 0, Qt::AlignTop);
        line->addWidget(text, 1);
        m_lines << text;
        column->addLayout(line);
    }
}

QStringList BriefSection::shownLines() const
{
    QStringList lines;
    for (const QLabel* label : m_lines)
        lines << label->text();
    return lines;
}

void BriefSection::paintEvent(QPaintEvent*)
{
    // The background is derived from the text colour at 6%, so it follows light and dark palettes.
    fillRounded(this, palette().color(QPalette::WindowText), 0.06);
}

AIEventRow::AIEventRow(const AIEvent& event, const std::optional<QUrl>& thumbURL, ThumbLoader* loader,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_event(event)
    , m_thumbURL(thumbURL)
    , m_loader(loader)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    m_thumb = new QLabel(this);
    m_thumb->setFixedSize(kThumbSize);
    m_thumb->setAlignment(Qt::AlignCenter);
    m_thumb->setStyleSheet(QStringLiteral("background: rgba(128,128,128,31); border-radius: 4px;"));
    row->addWidget(m_thumb, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel* time = plain(event.timeText(), this, 0.85);
    time->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
    QLabel* camera = plain(event.cameraName, this, 0.85);
    camera->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px; padding: 1px 5px;")
                              .arg(rgba(palette().color(QPalette::Highlight), 0.16)));
    first->addWidget(time);
    first->addWidget(camera);
    first->addStretch(1);
    column->addLayout(first);
    m_text = plain(event.displayText(), this);
    m_text->setWordWrap(true);
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 3);  // at most three lines
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_text);
    row->addLayout(column, 1);

    // Only a row with both a loader and a URL listens; the signal fires for any image, so the
    // lambda compares the fully encoded URL string with this row's.
    if (m_loader && m_thumbURL) {
        const QString key = m_thumbURL->toString(QUrl::FullyEncoded);
        connect(m_loader, &ThumbLoader::imageLoaded, this, [this, key](const QString& loaded) {
            if (loaded == key)
                refreshThumb();
        });
    }
    // Shows a cached picture at once if the loader already holds one; otherwise it shows the
    // placeholder symbol.
    refreshThumb();
}

QString AIEventRow::placeholderSymbol() const
{
    return m_thumb->property("symbol").toString();
}

void AIEventRow::refreshThumb()
{
    if (m_loader && m_thumbURL) {
        // Looked up by the same fully encoded key that the signal filter compares.
        if (const auto image = m_loader->cached(m_thumbURL->toString(QUrl::FullyEncoded))) {
            // Fill the area keeping the aspect ratio; the label clips the rest.
            m_thumb->setPixmap(QPixmap::fromImage(
                image->scaled(kThumbSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
            // An empty symbol property marks that a real picture is shown; placeholderSymbol reads
            // it.
            m_thumb->setProperty("symbol", QString());
            return;
        }
    }
    // With no loader, no URL or nothing cached yet, a grey 16-pixel symbol is shown, chosen by
    // whether the event has a snapshot path.
    const QString symbol = missingPictureSymbol(m_event);
    m_thumb->setPixmap(SymbolIcon::tinted(symbol, 16, QColor(0x6e, 0x6e, 0x6e)));
    m_thumb->setProperty("symbol", symbol);
}

QString AIEventRow::missingPictureSymbol(const AIEvent& event)
{
    return event.snapshotPath.isEmpty() ? QStringLiteral("photo.badge.exclamationmark") : QStringLiteral("photo");
}

void AIEventRow::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the application causes start a load.
    QWidget::showEvent(event);
    // The loader itself skips addresses it holds or that failed.
    if (!event->spontaneous() && m_loader && m_thumbURL)
        m_loader->load(*m_thumbURL);
}

void AIEventRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The tap runs only for a left-button release still inside the row, so pressing and then
    // dragging off the row cancels it; a null onTap is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
