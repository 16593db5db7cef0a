#pragma once

#include <QLabel>

// The screen's small plain-text labels: caption sizes as a fraction of the normal font.
namespace PlaybackLabels {

inline constexpr double kCaption = 0.85;
inline constexpr double kCaption2 = 0.75;

inline QLabel* caption(QWidget* parent, double scale = kCaption, const QString& text = {}, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace PlaybackLabels
