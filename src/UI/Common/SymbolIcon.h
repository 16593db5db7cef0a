#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// Icons named by the symbol names the screens are designed with ("camera.circle",
// "key.slash", …). The desktop's icon theme draws a symbol when it has a freedesktop
// counterpart; every symbol also has a bundled line drawing, so each one draws on any
// desktop and offscreen. Bundled drawings take the palette's text colour of the mode.
namespace SymbolIcon {

// Whether the symbol is one of ours.
bool isKnown(const QString& symbol);
// Every symbol name, sorted.
QStringList symbols();
// The freedesktop icon name used for the symbol, or "" when the theme is not asked.
QString themeName(const QString& symbol);
// The bundled drawing alone, whatever the theme offers; null for an unknown symbol.
QIcon bundled(const QString& symbol);

QIcon icon(const QString& symbol);
// The symbol's shape filled with one colour (always the bundled shape, so one colour
// means the same outline on every desktop).
QPixmap tinted(const QString& symbol, int pixelSize, const QColor& color);
// A label showing the symbol `pixelSize` pixels square; its "symbol" property names it.
QLabel* label(const QString& symbol, int pixelSize, QWidget* parent);
// The same, filled with one colour.
QLabel* tintedLabel(const QString& symbol, int pixelSize, const QColor& color, QWidget* parent);
// A flat tool button showing the symbol, with a tooltip; its "symbol" property names it.
QToolButton* toolButton(const QString& symbol, const QString& toolTip, QWidget* parent);

}  // namespace SymbolIcon
