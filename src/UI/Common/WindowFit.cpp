/*
 * Computes a window's first client size from the wanted size, the screen's available area less a
 * frame allowance, and the window's minimum. resizeOnScreen supplies the screen of the window
 * itself.
 */
#include "UI/Common/WindowFit.h"

#include <QScreen>
#include <QWidget>

namespace WindowFit {

QSize boundedSize(QSize wanted, QSize minimum, QSize available, QMargins frame)
{
    // With no screen area known, only the minimum applies.
    if (available.isEmpty())
        return wanted.expandedTo(minimum);
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // Example: 1200×900 wanted on 1280×800 gives room 1264×752, so 1200×752. The 1×1 floor
    // prevents an empty size.
    return wanted.boundedTo(room).expandedTo(minimum).expandedTo(QSize(1, 1));
}

void resizeOnScreen(QWidget* window, QSize wanted)
{
    const QScreen* screen = window->screen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize();
    window->resize(boundedSize(wanted, window->minimumSize(), available));
}

}  // namespace WindowFit
