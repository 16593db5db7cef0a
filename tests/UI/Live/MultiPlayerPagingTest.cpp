// Layout choice and paging of the live grid, as plain rules.
#include "UI/Live/GridLayoutChoice.h"

#include <gtest/gtest.h>

namespace {

using L = GridLayout;

TEST(MultiPlayerPaging, FirstLayoutFollowsTheDeviceCount)
{
    const std::vector<std::pair<int, L>> cases{{0, L::Single}, {1, L::Single}, {2, L::Quad},
                                               {4, L::Quad},   {5, L::Hex},    {40, L::Hex}};
    for (const auto& [devices, layout] : cases)
        EXPECT_EQ(initialGridLayout(devices), layout) << devices << " devices";
    EXPECT_EQ(gridLayoutFromCells(4), L::Quad);
    EXPECT_FALSE(gridLayoutFromCells(2).has_value());
    EXPECT_FALSE(gridLayoutFromCells(0).has_value());
}

TEST(MultiPlayerPaging, PagesVisibleDevicesAndRows)
{
    struct Case {
        int devices;
        L layout;
        int page;
        int pages;
        int start, end;
        int rows;
    };
    const std::vector<Case> cases{
        {0, L::Quad, 0, 1, 0, 0, 0},     // empty list: one empty page
        {5, L::Hex, 0, 1, 0, 5, 2},      // 3 + 2 tiles
        {7, L::Quad, 1, 2, 4, 7, 2},     // second page: 3 tiles in two rows
        {7, L::Quad, 9, 2, 4, 7, 2},     // a page beyond the end is clamped
        {7, L::Quad, -3, 2, 0, 4, 2},
        {1, L::Quad, 0, 1, 0, 1, 1},     // one tile, half width, full height
        {12, L::Hex, 1, 2, 6, 12, 2},
        {3, L::Single, 2, 3, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.devices << " devices, layout " << int(c.layout) << ", page " << c.page);
        EXPECT_EQ(GridPaging::pageCount(c.devices, c.layout), c.pages);
        const auto range = GridPaging::visible(c.page, c.devices, c.layout);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(GridPaging::rows(range.size(), c.layout), c.rows);
    }
}

TEST(MultiPlayerPaging, DeviceCountChangesAndPageButtons)
{
    struct Case {
        const char* what;
        int page, oldDevices, newDevices;
        L layout;
        int expected;
    };
    const std::vector<Case> cases{
        {"added on page 1 of 2: last page", 0, 5, 6, L::Quad, 1},
        {"added to a full last page: new page", 0, 8, 9, L::Quad, 2},
        {"removed, page gone: last remaining", 2, 9, 8, L::Quad, 1},
        {"removed, page kept", 1, 8, 7, L::Quad, 1},
        {"all removed", 3, 13, 0, L::Quad, 0},
        {"first device", 0, 0, 1, L::Single, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridPaging::afterDeviceCountChange(c.page, c.oldDevices, c.newDevices, c.layout), c.expected)
            << c.what;

    // Previous and next never leave the range, also from an out-of-range page.
    EXPECT_EQ(GridPaging::previous(0, 7, L::Quad), 0);
    EXPECT_EQ(GridPaging::next(1, 7, L::Quad), 1);
    EXPECT_EQ(GridPaging::next(0, 7, L::Quad), 1);
    EXPECT_EQ(GridPaging::previous(9, 7, L::Quad), 0);
    EXPECT_EQ(GridPaging::next(9, 7, L::Single), 6);
}

TEST(MultiPlayerPaging, LayoutSwitchKeepsTheRequestedPageClamped)
{
    // single on page 5 of 7, then hex (2 pages): page 2; back to single: still page 2 of 7.
    int page = 4;
    page = GridPaging::effectivePage(page, 7, L::Hex);
    EXPECT_EQ(page, 1);
    page = GridPaging::effectivePage(page, 7, L::Single);
    EXPECT_EQ(page, 1);
}

}  // namespace
