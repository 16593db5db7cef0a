#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLayout;
class QScrollArea;
class QVBoxLayout;

// The small pieces the analysis screen's panes are made of. Outside text always stays plain.
namespace AnalysisPieces {

QColor secondary();
QColor accent();
QColor orange();
QColor red();

// A plain-text label in a text style: caption (11), caption2 (10), callout (12), headline (13 bold).
QLabel* text(const QString& text, int pointSize, QWidget* parent, const QColor& colour = {}, bool bold = false);
// A plain-text label wrapped to a fixed width and as tall as its lines need: a wrapping
// label placed with an alignment would otherwise keep the height of fewer lines.
QLabel* wrappedText(const QString& text, int pointSize, int width, QWidget* parent, const QColor& colour = {});
// A button or check box caption showing outside text as it is ("&" is no mnemonic).
QString literalCaption(const QString& text);
// A flat button that reads like a link.
QWidget* linkButton(const QString& text, const QString& symbol, QWidget* parent);
// A tooltip that shows outside text as it is, even when it looks like markup.
QString plainTip(const QString& text);
// A frameless scroll area whose content is one column with a 14-point inset and the given
// spacing; returns the column.
QScrollArea* scrollColumn(QWidget* parent, int spacing, QVBoxLayout*& column);
// A row of a small spinner beside a secondary text.
QWidget* busyRow(const QString& text, QWidget* parent);
// Deletes every item of a layout with its widgets.
void clear(QLayout* layout);

}  // namespace AnalysisPieces
