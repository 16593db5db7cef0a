/*
 * Checks WindowFit::boundedSize, which picks a main window's first size from the wanted and
 * minimum sizes, the screen's available area and a frame allowance. The expected values assume the
 * allowance adds 16 px across and 48 px down. The result never drops below the minimum, and an
 * invalid available size gives back the wanted size.
 */
#include "UI/Common/WindowFit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* screen;
    QSize available;
    QSize expected;
};

// The main window asks for 1280x800 and cannot be smaller than 900x600.
TEST(WindowFit, TheFirstSizeKeepsTheFrameOnTheScreenAndNeverGoesBelowTheMinimum)
{
    const QSize wanted(1280, 800), minimum(900, 600);
    const QMargins frame = WindowFit::kFrameAllowance;
    const FitCase cases[] = {
        {"1920x1080 with a panel", QSize(1920, 1053), QSize(1280, 800)},
        {"1280x720", QSize(1280, 720), QSize(1280 - 16, 720 - 48)},
        {"1366x768 with a panel", QSize(1366, 741), QSize(1280, 741 - 48)},
        {"1280x800 exactly", QSize(1280, 800), QSize(1280 - 16, 800 - 48)},
        {"800x600, below the minimum", QSize(800, 600), minimum},
        {"no screen known", QSize(), wanted},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.screen);
        const QSize size = WindowFit::boundedSize(wanted, minimum, c.available, frame);
        EXPECT_EQ(size, c.expected);
        // The fit check holds only when a screen is known and the minimum has not overridden it;
        // for example 1366x741 gives a height of 693, and 693 plus 48 is exactly 741.
        if (size != minimum && c.available.isValid()) {
            EXPECT_LE(size.width() + frame.left() + frame.right(), c.available.width());
            EXPECT_LE(size.height() + frame.top() + frame.bottom(), c.available.height());
        }
    }
}

}  // namespace
