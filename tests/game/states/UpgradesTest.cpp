// The upgrades screen over a table the test keeps: icons in two rows of six, the key focus
// moving the selection onto locked icons with buy recomputed each time (a locked upgrade is
// never bought), a purchase through the confirm box, an empty table, and the way on to the
// next level's loading with the upgrades written.
#include "LevelFlowFixture.h"

#include "game/controls/CButtonSpr.h"
#include "game/controls/CMenuButtons.h"
#include "game/level/CLevelsManager.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_QPX.h"
#include "game/states/GS_Upgrades.h"
#include "game/states/StateKinds.h"

#include <memory>

using namespace levelflowtest;

namespace {

// Eight upgrades: 2 is locked, 3 costs more than the player has, the rest can be bought.
struct STable : IUpgradeTable
{
    int GetUpgradesCount() const override { return count; }
    bool IsUpgradeLocked(int i) const override { return i == 2; }
    // The range is tested before owned[i] is read, so -1 or an index past the count is refused
    // without touching the array. The lock is left out: CanUpgrade(2) is true, and a caller has to
    // ask IsUpgradeLocked as well.
    bool CanUpgrade(int i) const override { return i >= 0 && i < count && i != 3 && owned[i] == 0; }
    bool BuyUpgrade(int i) override
    {
        if (IsUpgradeLocked(i) || !CanUpgrade(i))
            return false;
        owned[i] = 1;
        bought.push_back(i);
        return true;
    }
    int GetUpgradeFrameIndex(int i) const override { return 20 + i; }
    int GetUpgradeType(int i) const override { return i; }
    // In this table an upgrade's type equals its index, so the type is used directly on the array,
    // within its eight entries.
    int GetUpgradeLevelOwned(int type) const override { return type >= 0 && type < 8 ? owned[type] : 0; }
    int GetUpgradeCost(int) const override { return 100; }
    const char* GetUpgradeDescription(int) const override { return "upgrade_text"; }
    void EndOfLevelSave() override { ++saves; }
    // A test may lower this before it opens the screen; the array keeps its eight entries.
    int count = 8;
    int owned[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<int> bought;
    int saves = 0;
};

struct SUpgradesFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        IUpgradeTable::Install(&table);
        // These statics outlive a screen, so they are put back before each test; otherwise a touch
        // or flag left by one test would reach the next.
        GS_Upgrades::s_flag = -1;
        GS_Upgrades::s_touchPressed = false;
        GS_Confirm::s_touch = SButtonNavTouch();
    }
    void TearDown() override
    {
        // The base goes first, so the table is still installed while it runs. The table is a
        // member of the fixture, so the pointer to it has to be withdrawn before the fixture is
        // destroyed.
        SLevelFlowFixture::TearDown();
        IUpgradeTable::Install(nullptr);
    }
    GS_Upgrades* Open()
    {
        GS_Upgrades* screen = new GS_Upgrades();
        app->PushState(screen);
        Frame();
        return screen;
    }
    void Key(int key, bool pressed) { GlobalEventManager::Singleton->raiseSync(EvGamePad(key, pressed, false)); }
    STable table;
};

} // namespace

TEST(UpgradesLayout, SixIconsInTheFirstRowAndTheRestInTheSecond)
{
    // 1024 x 600, icons 80 x 80: x0 = 152 + 20, gap = (1024 - 344 - 480) / 5 = 40.
    struct SIcon { int index; int x; int y; };
    // Columns are 80 + 40 = 120 apart: icon 5 is at 172 + 5 * 120 = 772. Icon 6 starts the second
    // row at 172, 120 lower. There is no third row: icon 12 stays in the second as its seventh
    // column, 172 + 6 * 120 = 892.
    const SIcon Icons[] = {{0, 172, 60}, {1, 292, 60}, {5, 772, 60}, {6, 172, 180},
                           {11, 772, 180}, {12, 892, 180}, {13, 1012, 180}};
    for (const SIcon& i : Icons) {
        int x = 0;
        int y = 0;
        GS_Upgrades::IconPosition(i.index, 80, 80, x, y);
        EXPECT_EQ(i.x, x) << i.index;
        EXPECT_EQ(i.y, y) << i.index;
    }
}

TEST_F(SUpgradesFixture, KeysReachLockedIconsButBuyIsRecomputedAndALockedUpgradeIsNeverBought)
{
    GS_Upgrades* screen = Open();
    ASSERT_EQ(8u, screen->m_upgradeButtons.size());
    EXPECT_EQ(0, screen->m_selected) << "the first upgrade at entry";
    EXPECT_TRUE(screen->m_buyButton->IsEnabled());
    struct SStep { int key; int selected; bool buy; };
    // The first key leaves the selection on 0; after that keys 1 and 3 move one on and keys 0 and
    // 2 one back, and at 0 a further step back stays there. Buy is off on 2 because it is locked
    // and on 3 because CanUpgrade refuses it.
    const SStep Steps[] = {{1, 0, true}, {3, 1, true}, {1, 2, false}, {1, 3, false}, {0, 2, false}, {2, 1, true},
                           {0, 0, true}, {0, 0, true}};
    for (const SStep& s : Steps) {
        Key(s.key, true);
        Frame();
        EXPECT_EQ(s.selected, screen->m_selected) << "key " << s.key;
        EXPECT_EQ(s.buy, screen->m_buyButton->IsEnabled()) << "key " << s.key << " onto " << s.selected;
    }
    // Onto the locked icon: the confirm key finds buy disabled and nothing opens.
    Key(1, true);
    // From 0, two steps on reach 2.
    Key(1, true);
    Frame();
    ASSERT_EQ(2, screen->m_selected);
    Key(8, true);
    Key(8, false);
    Frame();
    // Two frames, as many as the purchase below needs to open its box, so a box wrongly asked for
    // would show by now.
    Frame();
    EXPECT_EQ(screen, app->CurrentState());
    // This goes round the disabled button. CanUpgrade(2) is true in this table, so the lock alone
    // has to stop the purchase.
    screen->BuyUpgrade(); // even asked directly
    EXPECT_TRUE(table.bought.empty());

    // Back to upgrade 1 and bought through the box.
    Key(0, true);
    Frame();
    Key(8, true);
    Key(8, false);
    Frame();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_CONFIRM));
    GS_Confirm* box = static_cast<GS_Confirm*>(app->CurrentState());
    // Set by hand instead of waiting for the press animation to run out; the next frame takes the
    // answer as yes, buys and closes the box.
    box->m_buttons->GetButton(GS_Confirm::BUTTON_YES)->m_pressAnimFinished = true;
    Frame();
    EXPECT_EQ(screen, app->CurrentState());
    EXPECT_EQ(std::vector<int>{1}, table.bought);
    // owned[1] is now 1, so CanUpgrade(1) turns false although the selection has not moved.
    EXPECT_FALSE(screen->m_buyButton->IsEnabled()) << "disabled after the purchase";
}

TEST_F(SUpgradesFixture, AnEmptyTableSelectsNothing)
{
    // Set before Open, because the screen makes its buttons from the count when it is opened.
    table.count = 0;
    GS_Upgrades* screen = Open();
    EXPECT_TRUE(screen->m_upgradeButtons.empty());
    EXPECT_EQ(-1, screen->m_selected);
    EXPECT_FALSE(screen->m_buyButton->IsEnabled());
    Key(1, true);
    Frame();
    EXPECT_EQ(-1, screen->m_selected);
    // With -1 selected, the purchase must end without a buy.
    screen->BuyUpgrade();
    EXPECT_TRUE(table.bought.empty());
}

TEST_F(SUpgradesFixture, ContinueLoadsTheCurrentLevelAndWritesTheUpgrades)
{
    std::unique_ptr<CLevelsManager> levels(new CLevelsManager());
    CLevelsManager* previous = CLevelsManager::Singleton;
    CLevelsManager::Singleton = levels.get();
    CLevelsManager::SLevelInfo next;
    next.fileName = "next.lvc";
    levels->m_levels = {next};
    levels->SetCrtLevel(0);
    app->PushState(new CCoverState(GSK_INGAME));
    Open();
    Key(6, true);
    Key(6, false);
    Frame();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING));
    // Loading replaces the whole stack: both the upgrades screen and the in-game state under it
    // are gone.
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ("next.lvc", static_cast<GS_Loading*>(app->CurrentState())->m_levelName);
    EXPECT_EQ(1, table.saves);
    // The loading state goes while the test's levels manager is still installed and alive.
    app->ClearStateStack();
    CLevelsManager::Singleton = previous;
}

TEST_F(SUpgradesFixture, ThePromotionStateOnlySilencesTheGame)
{
    // The state must still be on top after a frame: it neither closes itself nor opens another.
    app->PushState(new GS_QPX());
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_QPX));
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_QPX));
}

TEST(UpgradesManagerTable, WithoutAnInstalledTableTheScreenReadsTheGamesUpgrades)
{
    // With nothing installed, Get falls back on the game's upgrades manager for as long as one
    // exists. The inner scope ends that manager, so the last check sees null.
    IUpgradeTable::Install(nullptr);
    {
        CUpgradesManager manager;
        CComponentUpgradesManager records;
        // Index 0 has type 11 and index 1 type 4, so a mix-up of index and type would show. The
        // frames come out as 3 + 11 = 14 and 3 + 4 = 7.
        for (int type : {11, 4}) {
            CContainerUpgrade entry;
            entry.m_type = type;
            CContainerLevel__ level;
            level.m_cost = 100;
            level.m_modifier = 25;
            level.m_frame = 3 + type;
            level.m_description = type == 11 ? "STR_UPGRADE_DAMAGE" : "STR_UPGRADE_AIM";
            entry.m_levels.push_back(level);
            records.m_upgrades.push_back(entry);
        }
        manager.SetTable(&records);
        manager.GiveUpgradePoints(150);
        IUpgradeTable* table = IUpgradeTable::Get();
        ASSERT_NE(nullptr, table) << "the game's upgrades serve the screen";
        EXPECT_EQ(2, table->GetUpgradesCount());
        EXPECT_EQ(4, table->GetUpgradeType(1));
        EXPECT_EQ(14, table->GetUpgradeFrameIndex(0));
        EXPECT_EQ(100, table->GetUpgradeCost(0));
        EXPECT_STREQ("STR_UPGRADE_AIM", table->GetUpgradeDescription(1));
        EXPECT_FALSE(table->IsUpgradeLocked(0));
        ASSERT_TRUE(table->CanUpgrade(0));
        EXPECT_TRUE(table->BuyUpgrade(0));
        // Levels owned are asked for by type, not by index, and an unknown type gives 0.
        EXPECT_EQ(1, table->GetUpgradeLevelOwned(11));
        EXPECT_EQ(0, table->GetUpgradeLevelOwned(4));
        EXPECT_EQ(0, table->GetUpgradeLevelOwned(999));
        EXPECT_FALSE(table->BuyUpgrade(1)) << "50 points left: too few";
        // Buying takes from the total (150 - 100 = 50) but not from the level's own points, which
        // stay at 150 until EndOfLevelSave clears them.
        EXPECT_EQ(150, manager.GetLevelUpgradePoints());
        table->EndOfLevelSave();
        EXPECT_EQ(0, manager.GetLevelUpgradePoints()) << "the level's points are spent or kept in the total";
        EXPECT_EQ(50, manager.GetUpgradePoints());
    }
    EXPECT_EQ(nullptr, IUpgradeTable::Get()) << "no upgrades manager, no table";
}
