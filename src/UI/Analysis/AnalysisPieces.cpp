/*
 * Builds the small widgets and strings the analysis panes share: plain-text labels, labels wrapped
 * to a fixed width, link-style flat buttons, tooltips and captions that show outside text
 * literally, a padded scrolling column, a spinner row, and a helper that empties a layout. Each
 * builder creates its widget under the given parent, so Qt's parent ownership deletes it along
 * with the pane.
 */
#include "UI/Analysis/AnalysisPieces.h"

#include "UI/Common/BusySpinner.h"
#include "UI/Common/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace AnalysisPieces {

QColor secondary() { return QColor(0x6e, 0x6e, 0x73); }
QColor accent() { return QColor(0x00, 0x7a, 0xff); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor red() { return QColor(0xff, 0x3b, 0x30); }

QLabel* text(const QString& value, int pointSize, QWidget* parent, const QColor& colour, bool bold)
{
    auto* label = new QLabel(value, parent);
    // Forcing plain text means a value such as "<b>x</b>" is shown with its tags instead of being
    // rendered as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    // A default-constructed QColor is invalid, so leaving out the colour keeps the label's
    // inherited palette.
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

QLabel* wrappedText(const QString& value, int pointSize, int width, QWidget* parent, const QColor& colour)
{
    QLabel* label = text(value, pointSize, parent, colour);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    // Word wrap and the fixed width must both be set before heightForWidth is asked, because the
    // height is measured for exactly that width.
    label->setFixedHeight(label->heightForWidth(width));
    return label;
}

QString literalCaption(const QString& value)
{
    QString caption = value;
    // Doubling each ampersand stops Qt from treating it as a mnemonic marker, so "A&B" becomes
    // "A&&B" and is shown as "A&B".
    return caption.replace(u'&', QStringLiteral("&&"));
}

QWidget* linkButton(const QString& value, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(value, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    if (!symbol.isEmpty())
        button->setIcon(SymbolIcon::tinted(symbol, 12, accent()));
    QFont font = button->font();
    font.setPointSize(11);
    button->setFont(font);
    // When the button is disabled its text turns to the secondary colour, so it no longer reads as
    // a live link.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(accent().name(), secondary().name()));
    return button;
}

QString plainTip(const QString& value)
{
    // Escaping turns "<" into "&lt;" so markup shows literally, the paragraph wrapper makes Qt
    // read the tip as rich text, and pre-wrap keeps runs of spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(value.toHtmlEscaped());
}

QScrollArea* scrollColumn(QWidget* parent, int spacing, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    // A resizable widget lets the content column stretch to the scroll area's width instead of
    // keeping its size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    return scroll;
}

QWidget* busyRow(const QString& value, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new BusySpinner(14, widget));
    row->addWidget(text(value, 12, widget, secondary()));
    row->addStretch();
    return widget;
}

void clear(QLayout* layout)
{
    // Taking item 0 until it returns null empties the layout from the front, whatever its length.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater only frees the widget once the event loop runs, so it is hidden first to
            // disappear at once.
            widget->hide();
            widget->deleteLater();
        }
        // A nested layout is its own layout item, so it is emptied first and then freed by the
        // delete below.
        if (QLayout* child = item->layout())
            clear(child);
        delete item;
    }
}

}  // namespace AnalysisPieces
