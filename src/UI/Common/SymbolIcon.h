#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

// Icons named by the symbol names the screens are designed with ("camera.circle",
// "key.slash", …): the desktop theme's counterpart, else a standard style icon.
namespace SymbolIcon {

QIcon icon(const QString& symbol);
// The symbol's shape filled with one colour.
QPixmap tinted(const QString& symbol, int pixelSize, const QColor& color);
// A label showing the symbol `pixelSize` pixels square; its "symbol" property names it.
QLabel* label(const QString& symbol, int pixelSize, QWidget* parent);

}  // namespace SymbolIcon
