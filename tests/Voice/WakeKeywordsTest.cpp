// The local keyword fall-back: its room table and the group order arm, disarm, show.
#include "Voice/WakeWordDetector.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected show-camera action; a null room gives std::nullopt, the action for a show
// word with no room named (as for 显示 alone).
std::optional<WakeAction> show(const char16_t* room)
{
    return WakeAction::showCamera(room ? std::optional<QString>(QString::fromUtf16(room)) : std::nullopt);
}

}  // namespace

// Each spoken text goes through parseCommand. The table covers arm and disarm words, an arm or
// disarm word winning over a later show word, alias spellings such as 舒服 resolving to their room,
// punctuation, and texts that match nothing and so yield std::nullopt.
TEST(WakeKeywordsTest, SpokenTextsResolveByTheTables)
{
    const struct {
        const char16_t* spoken;
        std::optional<WakeAction> expected;
    } cases[] = {
        {u"云朵朵，布防。", WakeAction::arm()},
        {u"打开防御", WakeAction::arm()},
        {u"开启防御吧", WakeAction::arm()},
        {u"回家模式", WakeAction::disarm()},
        {u"撤防", WakeAction::disarm()},
        {u"关闭防御", WakeAction::disarm()},
        {u"布防然后显示客厅", WakeAction::arm()},
        {u"撤防 显示客厅", WakeAction::disarm()},
        {u"看看书房", show(u"书房")},
        {u"我想看舒服", show(u"书房")},
        {u"显示二楼", show(u"二楼阳台")},
        {u"显示阳台和客厅", show(u"客厅")},
        {u"客厅监控", show(u"客厅")},
        {u"显示入户", show(u"玄关")},
        {u"画面车裤", show(u"车库")},
        {u"显示仓库", show(u"车库")},
        {u"显示", show(nullptr)},
        {u"看一下", show(nullptr)},
        {u"显,示客厅", show(u"客厅")},      // the comma is removed before matching
        {u"布！防", std::nullopt},           // other punctuation stays
        {u"云朵朵", std::nullopt},
        {u"客厅", std::nullopt},             // a room without a show word
        {u"你好", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString spoken = QString::fromUtf16(c.spoken);
        // Streaming the spoken text makes a failing case name itself in the output.
        EXPECT_EQ(WakeWordDetector::parseCommand(spoken), c.expected) << spoken.toStdString();
    }
}

TEST(WakeKeywordsTest, RoomTableInOrder)
{
    QStringList rooms;
    for (const auto& row : WakeWordDetector::cameraAliases())
        rooms << row.room;
    // The comparison checks the rows' order as well as their rooms.
    EXPECT_EQ(rooms, (QStringList{QStringLiteral("客厅"), QStringLiteral("书房"), QStringLiteral("玄关"),
                                  QStringLiteral("二楼阳台"), QStringLiteral("车库")}));
    // Row 2 is 玄关, which must carry six aliases.
    EXPECT_EQ(WakeWordDetector::cameraAliases()[2].aliases.size(), 6);
}
