#include "UI/Common/PlaceholderView.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel* centredHeading(const QString& text, double scale, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    QFont font = heading->font();
    // Scales the size the label inherits from its parent, so 1.4 is 40 percent larger than the
    // surrounding text.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    return heading;
}

QLabel* centredNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setAlignment(Qt::AlignCenter);
    // A disabled label draws in the palette's disabled text colour, which gives the dimmed look.
    note->setEnabled(false);
    return note;
}

PlaceholderView::PlaceholderView(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = centredHeading(title, 1.4, this);
    auto* note = centredNote(QStringLiteral("此页面暂未开放"), this);
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch();
}
