#pragma once

#include <QString>

#include <array>
#include <optional>

// How many live tiles the grid shows per page, and the paging rules around it. Plain
// values: the grid view holds the state, these functions decide it.
enum class GridLayout { Single = 1, Quad = 4, Hex = 6 };

inline constexpr std::array<GridLayout, 3> kAllGridLayouts{GridLayout::Single, GridLayout::Quad, GridLayout::Hex};

int gridCells(GridLayout layout);    // 1, 4, 6
int gridColumns(GridLayout layout);  // 1, 2, 3
QString gridLayoutTitle(GridLayout layout);  // "单画面", "4画面", "6画面"
std::optional<GridLayout> gridLayoutFromCells(int cells);  // only 1, 4 and 6

// The layout chosen when the grid first appears with `devices` cameras.
GridLayout initialGridLayout(int devices);

namespace GridPaging {

// At least 1, also for an empty list.
int pageCount(int devices, GridLayout layout);
// `page` clamped into the pages that exist.
int effectivePage(int page, int devices, GridLayout layout);

struct Range {
    int start = 0;
    int end = 0;  // exclusive
    int size() const { return end - start; }
};
// The devices shown on the (clamped) page, as list positions.
Range visible(int page, int devices, GridLayout layout);

// Rows a page of `tiles` tiles uses (a short page uses fewer rows).
int rows(int tiles, GridLayout layout);

// The page after the number of devices changed: appended devices take the grid to
// the last page; otherwise the page is only clamped.
int afterDeviceCountChange(int page, int oldDevices, int newDevices, GridLayout layout);
int previous(int page, int devices, GridLayout layout);
int next(int page, int devices, GridLayout layout);

}  // namespace GridPaging
