/*
 * Sizes labels as fixed fractions of the default application font and recolours text through the
 * widget's palette. secondary is text with the palette's disabled text colour.
 */
#include "UI/Common/SheetStyle.h"

#include <QLabel>
#include <QPalette>

namespace SheetStyle {

void setSize(QWidget* widget, Size size)
{
    QFont font = widget->font();
    // The base comes from a default QFont, not the widget's own, so sizes do not compound. A
    // pixel-sized font reports no point size, so 10 points is assumed; Caption2 then becomes 8
    // points.
    const double base = QFont().pointSizeF() > 0 ? QFont().pointSizeF() : 10.0;
    switch (size) {
    case Size::Caption: font.setPointSizeF(base * 0.9); break;
    case Size::Caption2: font.setPointSizeF(base * 0.8); break;
    case Size::Title2:
        font.setPointSizeF(base * 1.5);
        font.setBold(true);
        break;
    }
    widget->setFont(font);
}

void setColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* text(const QString& content, Size size, QWidget* parent, bool oneLine)
{
    auto* label = new QLabel(content, parent);
    // Plain text shows markup-like content exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(!oneLine);
    setSize(label, size);
    return label;
}

QLabel* secondary(const QString& content, Size size, QWidget* parent)
{
    QLabel* label = text(content, size, parent);
    setColor(label, label->palette().color(QPalette::Disabled, QPalette::WindowText));
    return label;
}

}  // namespace SheetStyle
