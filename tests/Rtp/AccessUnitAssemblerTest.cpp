#include "Rtp/AccessUnitAssembler.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AccessUnitAssembler, GroupsSlicesByTimestampAndClosesOnMarker)
{
    AccessUnitAssembler assembler;
    // Two slices of one picture without marker: held until the next timestamp.
    auto r = assembler.add(Bytes{0x65, 1}, 100, false);
    EXPECT_FALSE(r.previous || r.current);
    r = assembler.add(Bytes{0x65, 2}, 100, false);
    EXPECT_FALSE(r.previous || r.current);
    r = assembler.add(Bytes{}, 100, false);  // ignored
    EXPECT_FALSE(r.previous || r.current);

    // The next picture's first slice closes the first; its marker closes itself.
    r = assembler.add(Bytes{0x41, 3}, 200, true);
    ASSERT_TRUE(r.previous);
    EXPECT_EQ(r.previous->timestamp, 100u);
    EXPECT_EQ(r.previous->unitCount, 2u);
    EXPECT_EQ(r.previous->data, (Bytes{0, 0, 0, 1, 0x65, 1, 0, 0, 0, 1, 0x65, 2}));
    ASSERT_TRUE(r.current);
    EXPECT_EQ(r.current->timestamp, 200u);
    EXPECT_EQ(r.current->data, (Bytes{0, 0, 0, 1, 0x41, 3}));

    EXPECT_FALSE(assembler.takePending());
    assembler.add(Bytes{0x41, 4}, 300, false);
    const auto pending = assembler.takePending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->timestamp, 300u);
    EXPECT_FALSE(assembler.takePending());
}

TEST(AccessUnitAssembler, OversizedAccessUnitIsDroppedWholeAndTheNextIsIntact)
{
    AccessUnitAssembler assembler;
    const Bytes slice(4 * 1024 * 1024, 0x11);
    const std::size_t slices = AccessUnitAssembler::kMaxAccessUnitSize / slice.size() + 1;
    for (std::size_t i = 0; i < slices; ++i) {
        const auto r = assembler.add(slice, 100, false);
        EXPECT_FALSE(r.previous || r.current);
    }
    EXPECT_FALSE(assembler.add(slice, 100, true).current);
    EXPECT_EQ(assembler.oversizedDrops(), 1u);

    const auto r = assembler.add(Bytes{0x41}, 200, true);
    EXPECT_FALSE(r.previous);
    ASSERT_TRUE(r.current);
    EXPECT_EQ(r.current->data, (Bytes{0, 0, 0, 1, 0x41}));
}

}  // namespace
