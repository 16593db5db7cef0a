/*
 * Makes a sunken horizontal line frame that separates two sections.
 */
#include "UI/Common/Divider.h"

#include <QFrame>

QFrame* horizontalDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
