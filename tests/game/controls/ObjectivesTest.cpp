// The objectives page: status icons, the scroll range and the drawing order and spacing.

#include "WidgetsTestSupport.h"

#include "game/controls/CObjectivesDisplay.h"

using namespace controlstest;
using ObjectivesFixture = WidgetsFixture;

TEST(Objectives, StatusIcons)
{
    struct SIcon { int state, frame; };
    static const SIcon Icons[] = {{2, 51}, {3, 52}, {4, 53}, {5, 54}, {6, 55}, {7, 56},
                                  {8, 57}, {9, 50}, {0, 49}, {1, 49}, {10, 49}, {-3, 49}};
    for (const SIcon& i : Icons)
        EXPECT_EQ(i.frame, CObjectivesDisplay::StatusFrame(i.state)) << i.state;
}

TEST_F(ObjectivesFixture, ObjectivesScrollAndDrawTheLastObjectiveFirst)
{
    std::vector<ov::tools::SStringTableEntry> level;
    for (int i = 0; i < 10; ++i)
        level.push_back({"STR_O" + std::to_string(i), "objective text " + std::to_string(i)});
    level[9].text = std::string(3000, 'w') + " " + std::string(3000, 'v');  // long: no overflow
    SetLevelTexts(level);
    CObjectivesDisplay::SLevelData empty;
    // Nothing but the headers and one empty block: fits a tall panel.
    CObjectivesDisplay none(vantry::core::rect<short>(0, 0, 600, 500), empty);
    EXPECT_EQ(0, none.GetMinScroll());
    none.SetScrollPosY(10);
    EXPECT_EQ(0, none.GetScroll());

    CObjectivesDisplay::SLevelData data;
    data.panelTextId = 9;
    for (int i = 0; i < 6; ++i)
        data.objectives.push_back({2 + i, {i}});
    CObjectivesDisplay page(vantry::core::rect<short>(0, 0, 600, 300), data);
    EXPECT_LT(page.GetMinScroll(), -6 * (95 + 17) + 300 - 1);
    page.SetScrollPosY(-100000);
    EXPECT_EQ(page.GetMinScroll(), page.GetScroll());
    page.SetScrollPosY(0);
    page.Draw(255);
    // Each objective takes at least 95 pixels plus the 17-pixel gap.
    const std::vector<int>& ys = page.GetDrawnObjectiveYs();
    ASSERT_GE(ys.size(), 2u);
    EXPECT_EQ(95 + 17, ys[1] - ys[0]);
    // The last objective of the level's list is drawn first, at the top.
    const std::vector<int>& drawn = page.GetDrawnObjectives();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(5, drawn[0]);
    EXPECT_EQ(4, drawn[1]);
}

// A blank text of the level's own table stays blank: the main table, whose ids number other
// texts, is not read in its place.
TEST_F(ObjectivesFixture, ABlankLevelTextIsNotReadFromTheMainTable)
{
    SetLevelTexts({{"STR_A", "a"}, {"STR_B", "b"}, {"STR_C", "c"}, {"STR_BLANK", ""}});
    CObjectivesDisplay::SLevelData data;
    data.objectives.push_back({2, {3}});  // main table: "M3"
    auto glyphs = [&] {
        CObjectivesDisplay page(vantry::core::rect<short>(0, 0, 600, 500), data);
        m_output.Draws.clear();
        page.Draw(255);
        return m_output.Draws.size();
    };
    const size_t withMainText = glyphs();
    std::vector<ov::tools::SStringTableEntry> main;
    for (int i = 0; i < 80; ++i)
        main.push_back({"STR_M" + std::to_string(i), i == 3 ? "" : "M" + std::to_string(i)});
    std::unique_ptr<CStrings> blankMain = MakeStrings(main);
    m_app->m_mainStrings = blankMain.get();
    m_app->m_currentStrings = blankMain.get();
    EXPECT_EQ(glyphs(), withMainText);
    m_app->m_mainStrings = m_app->m_currentStrings = m_main.get();
}
