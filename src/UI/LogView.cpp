/*
 * A SheetDialog with the log title and a 760×480 minimum size.
 */
#include "UI/LogView.h"

LogView::LogView(QWidget* window)
    : SheetDialog(QStringLiteral("日志"), window)
{
    setMinimumSize(760, 480);
}
