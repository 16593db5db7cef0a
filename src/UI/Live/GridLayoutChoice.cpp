/*
 * Implements the layout table and the paging arithmetic as plain functions of a page index, a
 * device count and a layout. A layout's enum value is its cell count, which the paging functions
 * divide by. Every function that reads a page clamps it through effectivePage first, so callers
 * may pass stale or out-of-range pages.
 */
#include "UI/Live/GridLayoutChoice.h"

#include <algorithm>

int gridCells(GridLayout layout)
{
    // Relies on the enumerators' values being the cell counts 1, 4 and 6.
    return int(layout);
}

int gridColumns(GridLayout layout)
{
    switch (layout) {
    case GridLayout::Single:
        return 1;
    case GridLayout::Quad:
        return 2;
    case GridLayout::Hex:
        return 3;
    }
    return 1;
}

QString gridLayoutTitle(GridLayout layout)
{
    switch (layout) {
    case GridLayout::Single:
        return QStringLiteral("单画面");
    case GridLayout::Quad:
        return QStringLiteral("4画面");
    case GridLayout::Hex:
        return QStringLiteral("6画面");
    }
    return {};
}

std::optional<GridLayout> gridLayoutFromCells(int cells)
{
    for (GridLayout layout : kAllGridLayouts) {
        if (gridCells(layout) == cells)
            return layout;
    }
    return std::nullopt;
}

GridLayout initialGridLayout(int devices)
{
    if (devices < 2)
        return GridLayout::Single;
    if (devices < 5)
        return GridLayout::Quad;
    return GridLayout::Hex;
}

namespace GridPaging {

int pageCount(int devices, GridLayout layout)
{
    const int cells = gridCells(layout);
    // Ceiling division, with negative counts taken as 0 and a floor of 1: 7 devices at 4 cells
    // give (7+3)/4 = 2 pages, and 0 devices give 1.
    return std::max(1, (std::max(0, devices) + cells - 1) / cells);
}

int effectivePage(int page, int devices, GridLayout layout)
{
    return std::clamp(page, 0, pageCount(devices, layout) - 1);
}

Range visible(int page, int devices, GridLayout layout)
{
    const int cells = gridCells(layout);
    const int start = effectivePage(page, devices, layout) * cells;
    // Reached only when devices is 0 or less, where the clamped page starts at 0; the range is
    // then empty.
    if (start >= devices)
        return {0, 0};
    // The last page is cut at devices: page 1 of 7 devices at 4 cells covers 4 to 7.
    return {start, std::min(devices, start + cells)};
}

int rows(int tiles, GridLayout layout)
{
    const int columns = gridColumns(layout);
    // 5 tiles in 3 columns use (5+2)/3 = 2 rows.
    return (std::max(0, tiles) + columns - 1) / columns;
}

int afterDeviceCountChange(int page, int oldDevices, int newDevices, GridLayout layout)
{
    if (newDevices > oldDevices)
        return pageCount(newDevices, layout) - 1;
    return effectivePage(page, newDevices, layout);
}

int previous(int page, int devices, GridLayout layout)
{
    return std::max(0, effectivePage(page, devices, layout) - 1);
}

int next(int page, int devices, GridLayout layout)
{
    return std::min(effectivePage(page, devices, layout) + 1, pageCount(devices, layout) - 1);
}

}  // namespace GridPaging
