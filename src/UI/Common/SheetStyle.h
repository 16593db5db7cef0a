#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Small text styles shared by the device sheets.
namespace SheetStyle {

enum class Size { Caption, Caption2, Title2 };

inline const QColor kGreen{0x28, 0xa7, 0x45};
inline const QColor kRed{0xd7, 0x3a, 0x31};
inline const QColor kOrange{0xe6, 0x7e, 0x22};
inline const QColor kBlue{0x1e, 0x6f, 0xd9};
inline const QColor kPurple{0x8e, 0x44, 0xad};

// A plain-text label in the given size; wrapping unless `oneLine`.
QLabel* text(const QString& content, Size size, QWidget* parent, bool oneLine = false);
// A caption in the secondary (dimmed) colour.
QLabel* secondary(const QString& content, Size size, QWidget* parent);
void setColor(QWidget* widget, const QColor& color);
void setSize(QWidget* widget, Size size);

}  // namespace SheetStyle
