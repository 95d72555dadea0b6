// The loadout: slots 1 and 3 locked below their slot level and never committed, each slot keeps
// its last unlocked selection (a locked entry chosen later does not replace it), the perk needs
// its evolution too, and the state hands over to the room; a lobby error that ends the room is
// acted on once, after which back only pops.
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"

#include "game/menus/MenuSweep.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

using namespace mpscreens;

namespace {

class CLoadoutLobby : public CLobbySkin
{
public:
    void IsHandleEventBack(bool) override { ++backs; }
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int backs = 0;
    int leaves = 0;
};

class LoadoutTest : public MpScreensFixture
{
protected:
    void SetUp() override
    {
        MpScreensFixture::SetUp();
        // Weapon tables: entries open at ranks 0, 5, 0; tables 1 and 3 open their slot at 10.
        for (int k = 0; k < 4; ++k) {
            CComponentMPUnlockTableWeapons table;
            table.m_slotLevel = k == 1 || k == 3 ? 10 : 0;
            for (int i = 0; i < 3; ++i) {
                CContainerWeapon w;
                w.m_id = 100 + 10 * k + i;
                w.m_unlockLevel = i == 1 ? 5 : 0;
                table.m_entries.push_back(w);
            }
            mp->LoadUnlockTableData(&table, k);
        }
        CComponentMPUnlockTablePerks perks;
        CContainerPerk open, evolved;
        open.m_id = 3;
        evolved.m_id = 9;
        evolved.m_requirement = 1;  // needs one evolution
        perks.m_entries = {open, evolved};
        mp->LoadUnlockTableData(&perks, 4);
        CComponentMPUnlockTableItems items;
        CContainerItem a, b;
        a.m_id = 2506;
        b.m_id = 2511;
        items.m_entries = {a, b};
        mp->LoadUnlockTableData(&items, 5);
        mp->SetItemPowerType(2511, 6);  // the health pack's weapon
        mp->m_rankLevel = 3;
        for (auto& sweep : sweeps)
            sweep.reset(new CMenuSweep());
    }
    GS_Loadout* PushLoadout()
    {
        auto* loadout = new GS_Loadout();
        for (int k = 0; k < GS_Loadout::SLOTS; ++k)
            loadout->m_sweeps[k] = sweeps[k].get();
        loadout->Setup();
        EXPECT_TRUE(app->PushState(loadout));
        return loadout;
    }
    std::unique_ptr<CMenuSweep> sweeps[GS_Loadout::SLOTS];
};

TEST_F(LoadoutTest, LastUnlockedChoicesAreCommitted)
{
    GS_Loadout* loadout = PushLoadout();
    EXPECT_TRUE(loadout->isKindOf(52));
    EXPECT_FALSE(sweeps[0]->m_lockedSlot);
    EXPECT_TRUE(sweeps[1]->m_lockedSlot);
    EXPECT_FALSE(sweeps[2]->m_lockedSlot);
    EXPECT_TRUE(sweeps[3]->m_lockedSlot);

    sweeps[0]->SetSelected(2);
    sweeps[2]->SetSelected(1);  // opens at rank 5, and no open entry was seen before: nothing
    sweeps[5]->SetSelected(1);
    Frame();
    sweeps[0]->SetSelected(1);  // locked: the 2 taken before stays
    sweeps[4]->SetSelected(1);  // needs an evolution: the 0 taken before stays
    Frame();
    const int expected[GS_Loadout::SLOTS] = {2, 0, -1, 0, 0, 1};
    for (int k = 0; k < GS_Loadout::SLOTS; ++k)
        EXPECT_EQ(expected[k], loadout->m_choices[k]) << "slot " << k;

    loadout->OnEvent(vqGameState::EngineString("ChangeState: Lobby"));
    Frame();
    EXPECT_EQ(102, mp->m_loadoutSelections[0]);
    EXPECT_EQ(-1, mp->m_loadoutSelections[1]) << "locked slot";
    EXPECT_EQ(-1, mp->m_loadoutSelections[2]) << "never an unlocked choice: the reset value stays";
    EXPECT_EQ(-1, mp->m_loadoutSelections[3]) << "locked slot";
    EXPECT_EQ(3, mp->m_perkChoice);
    EXPECT_EQ(2511, mp->m_equipment);
    EXPECT_EQ(6, mp->m_loadoutPower) << "the item brings its power into the match";
    EXPECT_NE(nullptr, dynamic_cast<GS_OnlineHostGame*>(app->CurrentState()));
    EXPECT_EQ(1, app->GetStateCount()) << "replaced by the room";
}

TEST_F(LoadoutTest, RowIdsOnlyForRowsOfTheTables)
{
    struct SRowCase
    {
        int slot, index, id;
    };
    static const SRowCase cases[] = {{0, 0, 100}, {3, 2, 132}, {4, 1, 9}, {5, 0, 2506},
                                     {0, 3, -1}, {0, -1, -1}, {6, 0, -1}, {-1, 0, -1}};
    for (const SRowCase& c : cases)
        EXPECT_EQ(c.id, GS_Loadout::RowId(*mp, c.slot, c.index)) << c.slot << " " << c.index;
}

TEST_F(LoadoutTest, RoomErrorActedOnOnce)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the manager stays offline
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CLoadoutLobby* lobby = new CLoadoutLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_Loadout* loadout = PushLoadout();
    Frame();
    EXPECT_FALSE(loadout->m_leftRoom);
    lobby->m_errorCode = 16398;
    Frame();
    Frame();
    EXPECT_EQ(1, lobby->backs) << "once";
    EXPECT_TRUE(loadout->m_leftRoom);
    loadout->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_EQ(0, lobby->leaves) << "the room was already left";
    EXPECT_EQ(0, app->GetStateCount());

    lobby->m_errorCode = CLobbySkin::ERROR_NONE;
    loadout = PushLoadout();
    loadout->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_EQ(1, lobby->leaves) << "still in the room: it is left";
}

} // namespace
