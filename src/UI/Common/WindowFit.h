#pragma once

#include <QMargins>
#include <QSize>

class QWidget;

// A top-level window's first size, bounded so that the window, its frame included,
// opens wholly on its screen: a small laptop screen shows all of it.
namespace WindowFit {

// The window manager's frame is only known once the window is mapped: until then this
// much is kept free for a title bar and borders.
inline constexpr QMargins kFrameAllowance{8, 40, 8, 8};

// The client size for a window that asks for `wanted`: shrunk to what fits `available`
// with `frame` around it, never below `minimum` (a screen smaller than that gets the minimum).
QSize boundedSize(QSize wanted, QSize minimum, QSize available, QMargins frame = kFrameAllowance);

// Resizes `window` to `wanted`, bounded by the available area of the screen it opens on.
void resizeOnScreen(QWidget* window, QSize wanted);

}  // namespace WindowFit
