// The skin arrows: skin 6 is skipped both ways until achievement 22 is done, the ends wrap
// (the left arrow from 0 goes to the last skin without the gate), with 7 and 10 skins; back
// stores the choice as current and saved skin.
#include "engine/core/IDevice.h"
#include "engine/io/IReadFile.h"
#include "game/app/CStrings.h"
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTable.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_ConnectionLostMM.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_InviteConfirm.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_MultiplayerBTConnecting.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_SelectSkin.h"
#include "game/states/MpMenuScreens.h"
#include "online/CLobbySkin.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "platform/DeviceServices.h"
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/IoFixtures.h"
#include "tools/lanserver/lib/LanTestServer.h"
#include "tools/onlineserver/lib/WebTestServer.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace mpscreens;

namespace {

TEST(SelectSkin, ArrowsStepOverTheGatedSkin)
{
    struct SArrowCase
    {
        int count;
        bool gateOpen;
        int from;
        int direction;
        int to;
    };
    static const SArrowCase cases[] = {
        {10, false, 5, +1, 7},
        {10, false, 7, -1, 5},
        {10, true, 5, +1, 6},
        {10, true, 7, -1, 6},
        {10, false, 9, +1, 0},
        {10, false, 0, -1, 9},
        {7, false, 5, +1, 0},  // 7 is past the list: wraps
        {7, false, 0, -1, 6},  // from 0 straight to the last, gate or not
        {7, true, 6, +1, 0},
        {1, false, 0, +1, 0},
        {0, false, 3, +1, 0},
    };
    for (const SArrowCase& c : cases)
        EXPECT_EQ(c.to, GS_SelectSkin::StepSkin(c.from, c.direction, c.count, c.gateOpen))
            << c.count << " skins, gate " << c.gateOpen << ", from " << c.from << " by " << c.direction;
}

class SelectSkinTest : public MpScreensFixture
{
};

TEST_F(SelectSkinTest, ArrowEventsAndBackStoreTheSkin)
{
    CComponentSkin_Config skins;
    for (int i = 0; i < 7; ++i) {
        CContainerSkins s;
        s.m_textureName = "skin_" + std::to_string(i) + ".tga";
        skins.m_skins.push_back(s);
    }
    CLevelsManager::Singleton->LoadSkin(nullptr, nullptr, &skins);
    CGameTrophy* trophies = CGameTrophy::Singleton;  // the application's
    ASSERT_NE(nullptr, trophies);
    trophies->m_achievements[22].done = 0;
    mp->m_defaultSkin = 5;
    auto* select = new GS_SelectSkin();
    ASSERT_TRUE(app->PushState(select));
    EXPECT_EQ(5, select->m_selected);
    EXPECT_EQ("skin_5.tga", select->m_shownTexture);
    select->OnEvent(vqGameState::EngineString("RightArrowPress"));
    Frame();
    EXPECT_EQ(0, select->m_selected) << "6 is gated, 7 is past the list";
    select->OnEvent(vqGameState::EngineString("LeftArrowPress"));
    Frame();
    EXPECT_EQ(6, select->m_selected);
    EXPECT_EQ("skin_6.tga", select->m_shownTexture);
    trophies->m_achievements[22].done = 1;
    select->OnEvent(vqGameState::EngineString("LeftArrowPress"));
    select->OnEvent(vqGameState::EngineString("LeftArrowPress"));
    Frame();
    EXPECT_EQ(4, select->m_selected);
    select->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_EQ(0, app->GetStateCount());
    EXPECT_EQ(4, mp->m_skinChoice);
    EXPECT_EQ(4, mp->m_defaultSkin);
}

// The character on the skins screen is animated by the frames' own time steps: on frames slower
// than the menus' target its animation keeps real time.
TEST_F(SelectSkinTest, ThePreviewRunsByTheFramesOwnTimeSteps)
{
    CComponentMesh mesh;
    CLevelsManager::Singleton->LoadSkin(&mesh, nullptr, nullptr);
    ASSERT_NE(nullptr, CLevelsManager::Singleton->GetSkinMesh());
    auto* select = new GS_SelectSkin();
    ASSERT_TRUE(app->PushState(select));
    ASSERT_NE(nullptr, select->m_preview);
    const int before = select->m_preview->m_time;
    app->m_targetFrameTime = 33;
    app->m_frameStep = 100;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(before + 300, select->m_preview->m_time);
    app->ClearStateStack();
}

} // namespace

// The loadout: slots 1 and 3 locked below their slot level and never committed, each slot keeps
// its last unlocked selection (a locked entry chosen later does not replace it), the perk needs
// its evolution too, and the state hands over to the room; a lobby error that ends the room is
// acted on once, after which back only pops.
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

// The loadout's carousels ask the multiplayer manager what a player of a fresh profile (rank 0)
// has opened: a weapon opening at rank 5 shows its rank instead of its name, a closed slot the
// rank that opens it. Once the manager goes, the carousels fall back to everything open.
TEST_F(LoadoutTest, CarouselsShowTheManagersLocksAtRankZero)
{
    struct SStrings : IMenuStrings
    {
        int GetStringIdFromName(const char*) override { return -1; }
        const char* GetString(int id) override { return id == 1 ? "Rank %d" : id == 2 ? "Gun" : nullptr; }
    } strings;
    SetMenuStrings(&strings);
    mp->m_rankLevel = 0;
    for (int k = 0; k < 4; ++k) {
        sweeps[k]->m_category = k;
        sweeps[k]->m_lockedTextId = 1;
        sweeps[k]->m_itemTextIds = {2, 2, 2};
    }
    PushLoadout();
    Frame();
    EXPECT_EQ("Gun", sweeps[0]->BuildItemText(0));
    EXPECT_EQ("Rank 5", sweeps[0]->BuildItemText(1)) << "opens at rank 5";
    EXPECT_EQ("Rank 5", sweeps[2]->BuildItemText(1));
    EXPECT_TRUE(sweeps[1]->m_lockedSlot);
    EXPECT_EQ(10, SweepUnlocks().GetSlotRank(1)) << "the rank the closed slot's text shows";
    EXPECT_EQ(9, SweepUnlocks().GetPerkId(1));
    EXPECT_EQ(2, SweepUnlocks().GetPerkCount());
    {
        MpManager other;  // a manager without tables answers for as long as it lives
        EXPECT_EQ("Rank 0", sweeps[0]->BuildItemText(0));
    }
    MpManager::Singleton = mp;
    EXPECT_EQ("Gun", sweeps[0]->BuildItemText(1)) << "no manager answers: every entry open";
    SetMenuStrings(nullptr);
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

// The host list: rows from the transport's filled slots (name up to its last "|", players,
// mode icon; an unknown mode leaves the icon), Refresh held for 6 s while the searching mark
// blinks at 1 Hz on an injected clock, Join enabled exactly while a row is selected, a join
// that cannot connect replaced by the lost-connection screen; and the whole way on 127.0.0.1
// against the headless host: discovery, row, join, start loading, level.
namespace {

std::unique_ptr<CMenuTable> HostListTable()
{
    auto* record = new CTemplateMenuTable();
    record->columns.resize(4);
    record->id = GS_ClientWaitingRoom::TABLE;
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    return table;
}

int AddHost(Comms& comms, const char* name, std::initializer_list<std::uint8_t> details)
{
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    std::strncpy(record->name, name, 20);
    std::size_t i = 0;
    for (std::uint8_t d : details)
        record->gameDetails[i++] = d;
    return comms.AddDevice(std::move(record));
}

struct SHostListLoopback
{
    SHostListLoopback()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
        Comms::s_nextProbeHost = 1;
    }
    ~SHostListLoopback() { platform::SetIPv4Addresses(nullptr); }
};

class ClientWaitingRoomTest : public MpScreensFixture
{
protected:
    // The screen with its widgets, pushed; its discovery transport replaced by a captured one
    // holding the given hosts.
    GS_ClientWaitingRoom* PushRoom()
    {
        auto* room = new GS_ClientWaitingRoom();
        room->m_table = table.get();
        room->m_refreshButton = &refresh;
        room->m_joinButton = &join;
        room->m_searchingMark = &searching;
        refresh.SetEnabled(true);
        join.SetEnabled(true);
        EXPECT_TRUE(app->PushState(room));
        return room;
    }
    Comms* CapturedTransport()
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(mp));
        Comms* comms = c.get();
        comms->SetState(Comms::STATE_DISCOVERING);
        comms->SetConnectionType(Comms::CONNECTION_LOCAL);
        mp->AdoptComms(std::move(c));
        return comms;
    }
    SHostListLoopback loopback;
    lantest::SFakeClock clock;
    std::unique_ptr<CMenuTable> table = HostListTable();
    IMenuObject refresh{GS_ClientWaitingRoom::REFRESH_BUTTON};
    IMenuObject join{GS_ClientWaitingRoom::JOIN_BUTTON};
    IMenuObject searching{GS_ClientWaitingRoom::SEARCHING_MARK};
};

TEST_F(ClientWaitingRoomTest, RowsFromTheFilledDeviceSlots)
{
    lantest::CCapturingComms comms;
    AddHost(comms, "Alpha|1|x", {0, 2, 4, 0, 0, 0, 0});
    const int gone = AddHost(comms, "gone", {0, 1, 4, 0, 0, 0, 1});
    AddHost(comms, "NoBar", {1, 3, 8, 0, 0, 0, 4});
    AddHost(comms, "Odd", {200, 9, 2, 0, 0, 0, 9});
    comms.RemoveDevice(gone);

    // The modes' names, strings 278 to 282 of the main table.
    std::vector<ov::tools::SStringTableEntry> entries;
    for (int i = 0; i < 283; ++i)
        entries.push_back({"STR_" + std::to_string(i), "-"});
    const char* const modeNames[] = {"FREE FOR ALL", "TEAM MATCH", "CAPTURE THE FLAG", "KING", "HUNT"};
    for (int i = 0; i < 5; ++i)
        entries[std::size_t(278 + i)].text = modeNames[i];
    ov::tools::SStringTableFiles files;
    ASSERT_TRUE(ov::tools::writeStringTable(entries, files));
    CStrings strings;
    vantry::io::IReadFile* t = ov::test::memoryFile(files.texts, "texts");
    vantry::io::IReadFile* o = ov::test::memoryFile(files.offsets, "offsets");
    vantry::io::IReadFile* n = ov::test::memoryFile(files.names, "names");
    ASSERT_EQ(0, strings.Load(t, o, n));
    t->drop();
    o->drop();
    n->drop();
    CStrings* const savedCurrent = app->m_currentStrings;
    app->m_currentStrings = &strings;

    struct SRowCase
    {
        const char* name;
        const char* players;
        std::string mode;
        int icon;
    };
    const SRowCase rows[] = {
        {"Alpha|1", "2/4", modeNames[0], 235},  // mode 0 (string 278)
        {"NoBar", "3/8", modeNames[4], 237},    // mode 4 (string 282)
        {"Odd", "9/2", "", -1},                 // mode 9: no such mode, no name and no icon
    };
    GS_ClientWaitingRoom::UpdateHostList(*table, comms);
    app->m_currentStrings = savedCurrent;
    ASSERT_EQ(3, table->GetUsedRows());
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(rows[r].name);
        EXPECT_STREQ(rows[r].name, table->GetCellText(r, 0));
        EXPECT_STREQ("", table->GetCellText(r, 1)) << "no level titles in this catalogue; 200 is none";
        EXPECT_STREQ(rows[r].players, table->GetCellText(r, 2));
        EXPECT_EQ(rows[r].mode, table->GetCellText(r, 3)) << "the mode's name beside its icon";
        EXPECT_EQ(rows[r].icon, table->GetCell(r, 3)->iconFrame);
    }
}

TEST_F(ClientWaitingRoomTest, ModeIconsByModeString)
{
    const int expected[][2] = {{278, 235}, {279, 234}, {280, 236}, {281, 238}, {282, 237}, {277, -1}, {283, -1}, {-1, -1}};
    for (const auto& e : expected)
        EXPECT_EQ(e[1], GS_ClientWaitingRoom::ModeIconFrame(e[0])) << e[0];
}

TEST_F(ClientWaitingRoomTest, RefreshHeldForSixSecondsWhileTheMarkBlinks)
{
    // Frames slower than the menus' target: the mark blinks by the time the frames take.
    app->m_targetFrameTime = 33;
    app->m_frameStep = 100;
    PushRoom();
    EXPECT_FALSE(refresh.m_enabled);
    EXPECT_FALSE(join.m_enabled);
    for (int k = 1; k <= 62; ++k) {
        clock.Advance(100);
        Frame();
        SCOPED_TRACE(k);
        const bool held = k <= 60;  // enabled once more than 6000 ms have passed
        EXPECT_EQ(!held, refresh.m_enabled);
        if (k <= 61)
            EXPECT_EQ((k * 100) % 1000 < 500, searching.m_visible);
        else
            EXPECT_FALSE(searching.m_visible) << "hidden once Refresh can be pressed";
    }
    mp->MP_EndCommunication();
}

TEST_F(ClientWaitingRoomTest, JoinFollowsTheSelectionAndRefreshClearsIt)
{
    GS_ClientWaitingRoom* room = PushRoom();
    Comms* comms = CapturedTransport();
    AddHost(*comms, "host", {0, 1, 4, 0, 0, 0, 0});
    Frame();
    EXPECT_FALSE(join.m_enabled);
    table->SetSelected(0);
    Frame();
    EXPECT_TRUE(join.m_enabled);
    room->OnEvent(vqGameState::EngineString("Refresh"));
    Frame();
    EXPECT_FALSE(join.m_enabled) << "in the same frame";
    EXPECT_EQ(-1, table->GetSelected());
    EXPECT_EQ(0, comms->GetDevicesNo()) << "the list is searched again";
    room->OnEvent(vqGameState::EngineString("Join"));
    Frame();
    EXPECT_EQ(room, app->CurrentState()) << "no row: nothing happens";
}

TEST_F(ClientWaitingRoomTest, JoinConnectsOrShowsTheLoss)
{
    struct SJoinCase
    {
        const char* what;
        int state;
        bool joined;
    };
    static const SJoinCase cases[] = {
        {"discovering", Comms::STATE_DISCOVERING, true},
        {"not discovering: the connection fails", Comms::STATE_CONNECTING, false},
    };
    for (const SJoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        GS_ClientWaitingRoom* room = PushRoom();
        Comms* comms = CapturedTransport();
        AddHost(*comms, "host", {0, 1, 4, 0, 0, 0, 0});
        Frame();
        table->SetSelected(0);
        comms->SetState(c.state);
        room->OnEvent(vqGameState::EngineString("Join"));
        Frame();
        if (c.joined) {
            EXPECT_NE(nullptr, dynamic_cast<GS_ClientWaitingStart*>(app->CurrentState()));
            EXPECT_EQ(2, app->GetStateCount());
        } else {
            EXPECT_TRUE(TopIs(KIND_LOST));
            EXPECT_EQ(1, app->GetStateCount()) << "the host list is replaced";
            EXPECT_EQ(0, lostReason);
        }
        app->ClearStateStack();
        mp->MP_EndCommunication();
    }
}

TEST_F(ClientWaitingRoomTest, FromTheHostListIntoTheLevelOnLoopback)
{
    lantest::LanTestServer server;
    lantest::LanTestServer::SOptions options;
    options.level = 1;
    options.gameType = 2;
    // The server's manager was made after the fixture's: the game's manager is the screens' one
    // (the fixture's tear-down ends it through it, on a skip too).
    const bool started = server.Start(options);
    MpManager::Singleton = mp;
    if (!started)
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    GS_ClientWaitingRoom* room = PushRoom();
    ASSERT_NE(nullptr, mp->GetComms());
    mp->GetComms()->SetLogPriority(4);
    auto run = [&](auto done) {
        for (int i = 0; i < 800 && !done(); ++i) {
            server.Step();
            if (mp->GetComms())
                mp->GetComms()->update();
            Frame();
            clock.Advance(5);
        }
        return done();
    };
    ASSERT_TRUE(run([&] { return table->GetUsedRows() == 1; })) << "the host is discovered";
    EXPECT_STREQ("lan-test-server", table->GetCellText(0, 0));
    EXPECT_STREQ("1/4", table->GetCellText(0, 2));
    EXPECT_EQ(236, table->GetCell(0, 3)->iconFrame) << "mode 2";
    table->SetSelected(0);
    room->OnEvent(vqGameState::EngineString("Join"));
    Frame();
    ASSERT_NE(nullptr, dynamic_cast<GS_ClientWaitingStart*>(app->CurrentState()));
    ASSERT_TRUE(run([&] { return TopIs(GSK_LOADING); })) << "the host's start reaches the wait";
    EXPECT_EQ("mp_two.lvc", loadedFile);
    EXPECT_EQ(1, mp->m_nPlayerIdx);
    EXPECT_EQ(2, mp->m_gameDetails.gameMode);
    EXPECT_EQ(Comms::STATE_IN_GAME, mp->GetComms()->GetState());
    mp->MP_EndCommunication();
    server.Stop();
}

} // namespace

// The wait for the local host's start: only slot 0 (the host joined) is listened to; a start
// that is truncated, names a player past 9 or a level not in the list changes nothing; a good
// one loads the level with this player's id and skin; a full server is shown once; a quit from
// the host ends the communication; back goes to the host list or, over Bluetooth, two states.
namespace {

class ClientWaitingStartTest : public MpScreensFixture
{
protected:
    GS_ClientWaitingStart* Push(bool bluetooth)
    {
        auto* state = new GS_ClientWaitingStart(bluetooth);
        EXPECT_TRUE(app->PushState(state));
        return state;
    }
};

TEST_F(ClientWaitingStartTest, HostileStartMessagesChangeNothing)
{
    struct SHostileCase
    {
        const char* what;
        int device;
        int id;
        int level;
        int cut;  // bytes taken off the end
    };
    static const SHostileCase cases[] = {
        {"from another device", 1, 2, 1, 0},
        {"truncated", 0, 2, 1, 1},
        {"only the type byte", 0, 2, 1, -1},
        {"naming player 12", 0, 12, 1, 0},
        {"naming no player", 0, 255, 1, 0},
        {"a level not in the list", 0, 2, 9, 0},
    };
    for (const SHostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        Comms* comms = MakeComms(Comms::CONNECTION_LOCAL);
        GS_ClientWaitingStart* state = Push(false);
        mp->m_gameDetails.level = 0;
        mp->m_skinChoice = 3;
        const std::vector<std::uint8_t> m = Bytes(StartLoading(c.id, c.level));
        Queue(m, c.device, c.cut < 0 ? 1 : m.size() - std::size_t(c.cut));
        Frame();
        EXPECT_EQ(state, app->CurrentState());
        EXPECT_TRUE(loadedFile.empty());
        EXPECT_EQ(-1, mp->m_nPlayerIdx);
        EXPECT_EQ(0, mp->m_gameDetails.level);
        EXPECT_EQ(3, mp->m_skinChoice);
        EXPECT_EQ(Comms::STATE_CONNECTING, comms->GetState());
        app->ClearStateStack();
    }
}

TEST_F(ClientWaitingStartTest, StartFromTheHostLoadsTheLevelWithThisPlayersSkin)
{
    // The host's match decides the aim assist, whatever this player last chose in its menu.
    std::unique_ptr<CGameSettings> ownSettings(CGameSettings::Singleton ? nullptr : new CGameSettings());
    CGameSettings::Singleton->m_mpAimAssist = false;
    Comms* comms = MakeComms(Comms::CONNECTION_LOCAL);
    Push(false);
    MpStartLoading start = StartLoading(2, 1);
    start.optionA = 1;  // aim assist
    Queue(Bytes(start), 0);
    Frame();
    EXPECT_TRUE(CGameSettings::Singleton->m_mpAimAssist) << "the host's match has aim assist";
    EXPECT_TRUE(TopIs(GSK_LOADING));
    EXPECT_EQ(1, app->GetStateCount()) << "the stack is cleared before the loading";
    EXPECT_EQ("mp_two.lvc", loadedFile);
    EXPECT_EQ(2, mp->m_nPlayerIdx);
    EXPECT_EQ(7, mp->m_skinChoice) << "the skin of the slot whose id is this player's";
    EXPECT_EQ(20, mp->m_gameDetails.fragLimit);
    EXPECT_EQ(Comms::STATE_IN_GAME, comms->GetState());
}

TEST_F(ClientWaitingStartTest, ServerFullShownOnceAndQuitOnlyFromTheHost)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    GS_ClientWaitingStart* state = Push(false);
    Queue(lantest::Message(MP_MESSAGE_SERVER_FULL), 0);
    Queue(lantest::Message(MP_MESSAGE_SERVER_FULL), 0);
    Frame();
    EXPECT_TRUE(state->m_serverFullShown);
    EXPECT_EQ(state, app->CurrentState()) << "a full server keeps the wait";

    Queue(lantest::Message(MP_MESSAGE_QUIT), 1);
    Frame();
    EXPECT_FALSE(state->m_connectionLostShown) << "a quit from another device is dropped";
    ASSERT_NE(nullptr, mp->GetComms());

    Queue(lantest::Message(MP_MESSAGE_QUIT), 0);
    Frame();
    EXPECT_TRUE(state->m_connectionLostShown);
    EXPECT_EQ(nullptr, mp->GetComms()) << "the communication ends";
    EXPECT_EQ(state, app->CurrentState()) << "the player leaves with back";
}

TEST_F(ClientWaitingStartTest, LostLinkShownOnceAndBackGoesToTheRightState)
{
    struct SBackCase
    {
        bool bluetooth;
        int statesLeft;
        bool transportAgain;
    };
    static const SBackCase cases[] = {{false, 1, true}, {true, 0, false}};
    for (const SBackCase& c : cases) {
        SCOPED_TRACE(c.bluetooth ? "bluetooth" : "wi-fi");
        ASSERT_TRUE(app->PushState(new CKindState(1000)));  // the screen below (host list or pairing)
        Comms* comms = MakeComms(c.bluetooth ? Comms::CONNECTION_BT : Comms::CONNECTION_LOCAL);
        GS_ClientWaitingStart* state = Push(c.bluetooth);
        comms->SetState(Comms::STATE_IDLE);
        Frame();
        EXPECT_TRUE(state->m_connectionLostShown);
        state->OnEvent(vqGameState::EngineString("PopState"));
        Frame();
        EXPECT_EQ(c.statesLeft, app->GetStateCount());
        EXPECT_EQ(c.transportAgain, mp->GetComms() != nullptr) << "Wi-Fi searches for hosts again";
        app->ClearStateStack();
        mp->MP_EndCommunication();
    }
}

TEST_F(ClientWaitingStartTest, BluetoothAlwaysCountsAsDisconnected)
{
    // The platform's Bluetooth answers "disconnected": the wait shows the loss and reads nothing.
    MakeComms(Comms::CONNECTION_BT);
    GS_ClientWaitingStart* state = Push(true);
    Queue(Bytes(StartLoading(2, 1)), 0);
    Frame();
    EXPECT_TRUE(state->m_connectionLostShown);
    EXPECT_EQ(state, app->CurrentState());
}

} // namespace

// The lost-connection screens: reasons and their messages, the menus' screen ending the
// multiplayer and online session and going back to the main menu, the in-game screen leaving
// the room of an online match at once; the Bluetooth pairing ending on the mismatch screen;
// the invitation box copying its message bounded and keeping the game below running.
namespace {

class CLostLobby : public CLobbySkin
{
public:
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int leaves = 0;
};

class CCountingState : public CKindState
{
public:
    CCountingState() : CKindState(1000) {}
    void Update() override { ++updates; }
    int updates = 0;
};

class ConnectionLostTest : public MpScreensFixture
{
};

TEST(ConnectionLostMessages, OneMessagePerReason)
{
    const int expected[][2] = {{0, 403}, {1, 402}, {2, 401}, {3, 404}, {4, 405}, {5, 144}, {6, 867}, {7, -1}, {-1, -1}};
    for (const auto& e : expected)
        EXPECT_EQ(e[1], GS_ConnectionLostMM::MessageStringId(e[0])) << e[0];
}

TEST_F(ConnectionLostTest, ReturnToMainMenuEndsTheSession)
{
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(new CLostLobby()));
    MakeComms(Comms::CONNECTION_ONLINE);
    mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = true;
    ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
    ASSERT_TRUE(app->PushState(new CKindState(1000)));
    auto* lost = new GS_ConnectionLostMM(0);
    ASSERT_TRUE(app->PushState(lost));
    Frame();
    EXPECT_EQ(lost, app->CurrentState()) << "waits for the player";
    lost->OnEvent(vqGameState::EngineString("ReturnToMainMenu"));
    Frame();
    EXPECT_TRUE(TopIs(GSK_MENU));
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ(nullptr, mp->GetComms());
    EXPECT_FALSE(mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME]);
    EXPECT_EQ(nullptr, manager->GetLobbySkin()) << "the lobby observer is deleted";
}

TEST_F(ConnectionLostTest, InGameScreenLeavesTheRoomOnlyOnline)
{
    struct SRoomCase
    {
        int connection;
        int leaves;
    };
    static const SRoomCase cases[] = {{Comms::CONNECTION_ONLINE, 1}, {Comms::CONNECTION_LOCAL, 0}};
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();
    for (const SRoomCase& c : cases) {
        CLostLobby* lobby = new CLostLobby();
        manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        MakeComms(c.connection);
        GS_ConnectionLost lost(3);
        EXPECT_EQ(c.leaves, lobby->leaves) << c.connection;
        EXPECT_TRUE(lost.m_overlay);
        EXPECT_FALSE(GS_ConnectionLost(0).m_overlay);
    }
}

TEST_F(ConnectionLostTest, BluetoothPairingEndsOnTheMismatchScreen)
{
    for (bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
        auto* pairing = new GS_MultiplayerBTConnecting(server);
        ASSERT_TRUE(app->PushState(pairing));
        ASSERT_NE(nullptr, mp->GetComms());
        // The screen only looks for a device: neither a server nor a client runs yet.
        EXPECT_EQ(0, mp->GetComms()->GetDevicesNo());
        EXPECT_FALSE(mp->GetComms()->IsConnected());
        EXPECT_NE(Comms::STATE_IN_GAME, mp->GetComms()->GetState());
        Frame();
        EXPECT_TRUE(TopIs(GSK_MENU)) << "this platform's Bluetooth always mismatches";
        EXPECT_EQ(nullptr, mp->GetComms());
        app->ClearStateStack();
    }
}

TEST_F(ConnectionLostTest, InviteBoxCopiesBoundedAndRunsTheGameBelow)
{
    const std::string longText(3000, 'x');
    GS_InviteConfirm box(longText.c_str());
    EXPECT_EQ(std::size_t(GS_InviteConfirm::MESSAGE_SIZE - 1), std::strlen(box.m_message));
    GS_InviteConfirm empty(nullptr);
    EXPECT_STREQ("", empty.m_message);

    auto* below = new CCountingState();
    ASSERT_TRUE(app->PushState(below));
    auto* invite = new GS_InviteConfirm("Friend request sent");
    ASSERT_TRUE(app->PushState(invite));
    Frame();
    Frame();
    EXPECT_EQ(2, below->updates) << "the game underneath keeps running";
    EXPECT_EQ(invite, app->CurrentState()) << "until OK is pressed";
}

} // namespace

namespace {

TEST_F(ConnectionLostTest, MatchLossRaisesTheInGameScreenOnce)
{
    struct SLossCase
    {
        int reason;
        bool raised;
    };
    static const SLossCase cases[] = {{0, false}, {2, true}, {3, true}, {6, true}};
    for (const SLossCase& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(app->PushState(new CKindState(GSK_INGAME)));
        mp->m_connectionLostReason = c.reason;
        EXPECT_EQ(c.raised, MpMenuScreens::RaiseConnectionLostScreen());
        auto* lost = dynamic_cast<GS_ConnectionLost*>(app->CurrentState());
        EXPECT_EQ(c.raised, lost != nullptr);
        if (lost) {
            EXPECT_EQ(c.reason, lost->m_reason);
            EXPECT_TRUE(lost->m_overlay) << "drawn over the match";
            EXPECT_EQ(0, mp->m_connectionLostReason);
            mp->m_connectionLostReason = c.reason;
            EXPECT_FALSE(MpMenuScreens::RaiseConnectionLostScreen()) << "once";
            EXPECT_EQ(2, app->GetStateCount());
        }
        app->ClearStateStack();
    }
}

TEST_F(ConnectionLostTest, MatchResultsShownOnce)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    ASSERT_TRUE(app->PushState(new CKindState(GSK_INGAME)));
    EXPECT_TRUE(MpMenuScreens::ShowMatchResults());
    EXPECT_TRUE(TopIs(13));
    EXPECT_FALSE(MpMenuScreens::ShowMatchResults());
    EXPECT_EQ(2, app->GetStateCount());
}

} // namespace

// The end of a match: the winner and the won flag (draw lost by all, a tie in kills won), what
// the online upload carries, achievement 41 only for a winner who never died, the achievements
// saved at an online match's end, the buttons and countdown of online and local matches, the
// return to the room step by step, and the exits.
namespace {

class CEndRecordingLobby : public CLobbySkin
{
public:
    void IsHandleEventSetReady() override { ++readies; }
    void IsHandleEventSetPlayerParam(const char* text) override { parameters.push_back(text ? text : ""); }
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int readies = 0;
    int leaves = 0;
    std::vector<std::string> parameters;
};

class EndMultiplayerTest : public MpScreensFixture
{
protected:
    // This player is 1 (team `team`), player 2 another assigned player, 3 one never assigned.
    void Match(bool teamGame, int team, int kills, int otherKills, int unassignedKills)
    {
        mp->MP_CreatePlayers();
        mp->m_nPlayerIdx = 1;
        mp->m_teamGame = teamGame;
        mp->MP_AddPlayerDetails("me", 0, 1, team, 0, 255);
        mp->MP_AddPlayerDetails("other", 1, 2, 3 - team, 0, 255);
        mp->GetPlayer(1)->m_team = team;
        mp->GetPlayer(1)->m_kills = kills;
        mp->GetPlayer(2)->m_kills = otherKills;
        mp->GetPlayer(3)->m_kills = unassignedKills;
    }
};

TEST_F(EndMultiplayerTest, WinnerAndWonFlag)
{
    struct SWonCase
    {
        const char* what;
        bool teamGame;
        int scores[2];
        int team;
        int kills, otherKills, unassignedKills;
        int winner;
        bool won;
    };
    static const SWonCase cases[] = {
        {"team draw: lost by everyone", true, {3, 3}, 1, 9, 0, 0, 0, false},
        {"blue ahead, blue player", true, {5, 3}, 1, 0, 9, 0, 1, true},
        {"blue ahead, red player", true, {5, 3}, 2, 9, 0, 0, 1, false},
        {"red ahead, red player", true, {2, 4}, 2, 0, 0, 0, 2, true},
        {"free-for-all tie in kills: won", false, {0, 0}, 1, 5, 5, 0, 0, true},
        {"free-for-all, one more kill elsewhere", false, {0, 0}, 1, 5, 6, 0, 0, false},
        {"a player never assigned does not count", false, {0, 0}, 1, 5, 0, 9, 0, true},
    };
    for (const SWonCase& c : cases) {
        SCOPED_TRACE(c.what);
        Match(c.teamGame, c.team, c.kills, c.otherKills, c.unassignedKills);
        mp->m_teamScores[0] = c.scores[0];
        mp->m_teamScores[1] = c.scores[1];
        const int winner = GS_EndMultiplayer::Winner(*mp);
        EXPECT_EQ(c.winner, winner);
        EXPECT_EQ(c.won, GS_EndMultiplayer::LocalPlayerWon(*mp, winner));
    }
}

// The end screen gives the winning side's assigned players the team-win XP (value 25, no
// message); the other side, a player never assigned and a draw get none.
TEST_F(EndMultiplayerTest, TheWinningSideAloneGetsTheTeamWinXp)
{
    struct SCase
    {
        const char* what;
        int scores[2];
        int ownXp, otherXp;
    };
    static const SCase cases[] = {
        {"blue wins: this blue player", {5, 3}, 40, 0},
        {"red wins: the red player", {2, 4}, 0, 40},
        {"a draw: nobody", {3, 3}, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeComms(Comms::CONNECTION_LOCAL);
        CComponentMPXPGain gains;
        gains.m_xp[25 - 1] = 40;
        gains.m_xp[26 - 1] = 7;  // the finished match's XP: online matches only
        mp->LoadXPData(&gains);
        Match(true, 1, 0, 0, 0);
        mp->GetPlayer(2)->m_team = 2;
        mp->GetPlayer(3)->m_team = 1;  // on the blue side, but never assigned
        mp->m_teamScores[0] = c.scores[0];
        mp->m_teamScores[1] = c.scores[1];
        auto* end = new GS_EndMultiplayer();
        ASSERT_TRUE(app->PushState(end));
        EXPECT_EQ(c.ownXp, mp->GetPlayer(1)->m_xp);
        EXPECT_EQ(c.otherXp, mp->GetPlayer(2)->m_xp);
        EXPECT_EQ(0, mp->GetPlayer(3)->m_xp);
        app->ClearStateStack();
    }
}

TEST_F(EndMultiplayerTest, OnlineMatchUploadsAndCountsDown)
{
    struct SAchievementCase
    {
        int deaths;
        bool earned;
    };
    static const SAchievementCase cases[] = {{0, true}, {1, false}};
    for (const SAchievementCase& c : cases) {
        SCOPED_TRACE(c.deaths);
        CGameTrophy* trophies = CGameTrophy::Singleton;  // the application's
        ASSERT_NE(nullptr, trophies);
        trophies->m_achievements[41] = CGameTrophy::Achievement();
        trophies->m_achievements[41].enabled = 1;
        MakeComms(Comms::CONNECTION_ONLINE);
        Match(false, 1, 4, 2, 0);
        MpPlayer* own = mp->GetPlayer(1);
        own->m_deaths = c.deaths;
        own->m_xp = 120;
        own->m_flagCaptures = 2;
        own->m_unfreezes = 3;
        mp->m_totalXp = 1000;
        mp->m_gameDetails.gameMode = 3;
        ASSERT_NE(nullptr, CUpgradesManager::Singleton);
        const int pointsBefore = CUpgradesManager::Singleton->GetUpgradePoints();
        auto* end = new GS_EndMultiplayer();
        ASSERT_TRUE(app->PushState(end));
        EXPECT_TRUE(end->isKindOf(13));
        EXPECT_TRUE(end->m_online);
        const GS_EndMultiplayer::SUpload& u = end->m_upload;
        EXPECT_EQ(4, u.kills);
        EXPECT_EQ(c.deaths, u.deaths);
        EXPECT_EQ(120, u.points) << "the XP of this match (no XP table: no award)";
        EXPECT_EQ(1120, u.xp) << "total plus this match";
        EXPECT_EQ(1, u.won);
        EXPECT_EQ(2, u.flags);
        EXPECT_EQ(3, u.unfreezes);
        EXPECT_EQ(3, u.gameMode);
        EXPECT_EQ(c.earned, trophies->m_achievements[41].done != 0);
        std::vector<unsigned char> saved;
        ASSERT_TRUE(ReadSaveFile(SavePathOf(CGameTrophy::FILE_NAME), saved)) << "the achievements are saved";
        ASSERT_EQ(std::size_t(CGameTrophy::FILE_SIZE), saved.size());
        EXPECT_EQ(c.earned, saved[4 + 8 * 41 + 1] != 0) << "row 41 done in the save";
        EXPECT_EQ(pointsBefore, CUpgradesManager::Singleton->GetUpgradePoints()) << "the achievement gives no points";
        EXPECT_EQ(nullptr, mp->GetComms()) << "a client ends the communication at once";
        EXPECT_FALSE(end->m_continueButton->IsEnabled()) << "online: only leave";
        EXPECT_TRUE(end->m_leaveButton->IsEnabled());
        EXPECT_EQ(15000, end->m_countdown);

        // Frames slower than the menus' target: the countdown follows the time the frames take.
        app->m_targetFrameTime = 33;
        app->m_frameStep = 1000;
        for (int s = 0; s < 14; ++s)
            Frame();
        EXPECT_EQ(end, app->CurrentState());
        Frame();
        EXPECT_TRUE(TopIs(GSK_LOAD_MENU)) << "leaves by itself after 15 s";
        EXPECT_EQ(1, app->GetStateCount());
        EXPECT_FALSE(mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]) << "the room never confirmed";
        app->ClearStateStack();
    }
}

TEST_F(EndMultiplayerTest, LocalMatchOffersOnlyContinue)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    Match(false, 1, 1, 0, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    EXPECT_FALSE(end->m_online);
    EXPECT_TRUE(end->m_continueButton->IsEnabled());
    EXPECT_FALSE(end->m_leaveButton->IsEnabled());
    EXPECT_EQ(0, end->m_countdown);
    EXPECT_EQ(GS_EndMultiplayer::SUpload().kills, end->m_upload.kills) << "nothing uploaded";
    for (int s = 0; s < 20; ++s)
        Frame();
    EXPECT_EQ(end, app->CurrentState()) << "no countdown";
}

// The end screen draws the score table with its header line raised above its own buttons (y 400
// on 1024 x 600, where the in-game menu's table has it at 455), and leaves no mark for the next
// table drawn elsewhere.
TEST_F(EndMultiplayerTest, TheTablesHeaderStandsWhereTheEndScreenPutsIt)
{
    ASSERT_EQ(1024, g_ScreenW);
    ASSERT_EQ(600, g_ScreenH);
    app->m_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                         false, false, false, nullptr);
    ASSERT_NE(nullptr, app->m_device);
    MakeComms(Comms::CONNECTION_LOCAL);
    Match(false, 1, 1, 0, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    ASSERT_NE(nullptr, end->GetScoreboard());
    end->Render();
    EXPECT_EQ(400, end->GetScoreboard()->GetHeaderY());
    EXPECT_FALSE(CStatisticsMpDisplay::showingEndGame);
}

TEST_F(EndMultiplayerTest, RoomHandshakeStepByStep)
{
    struct SRoleCase
    {
        const char* what;
        bool creator;
        int readies;
    };
    static const SRoleCase cases[] = {{"creator", true, 0}, {"joined", false, 1}};
    for (const SRoleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CEndRecordingLobby lobby;
        lobby.SetOnlineState(c.creator ? LOBBY_CREATE_ROOM : LOBBY_JOIN_ROOM, LOBBY_MAIN);
        if (c.creator)
            lobby.OnMPCreateSessionSuccess(nullptr);
        else
            lobby.OnMPJoinSessionSuccess(nullptr);
        ASSERT_EQ(c.creator ? 1 : 2, lobby.GetRoomKind());
        GS_EndMultiplayer end;
        end.AdvanceRanking(nullptr);
        QorvexLeaderBoard board;  // the top ranking is asked only once the upload is done
        end.AdvanceRanking(&board);
        EXPECT_FALSE(end.m_rankingRequested);

        end.AdvanceRoom(lobby);
        EXPECT_TRUE(end.m_readySent);
        EXPECT_EQ(c.readies, lobby.readies);
        EXPECT_TRUE(lobby.parameters.empty()) << "no parameters before the ranking";
        end.m_rankingRequested = end.m_rankingReceived = true;
        end.m_leaderboardReset = 2;
        end.m_leaderboardXp = 4500;
        lobby.SetOnlineSubState(ONLINE_SUB_DONE);  // the room answered
        end.AdvanceRoom(lobby);
        ASSERT_EQ(1u, lobby.parameters.size());
        EXPECT_EQ("1|2|4500", lobby.parameters[0]);
        EXPECT_EQ(LOBBY_SET_PLAYER_PARAM, lobby.GetLobbyState());
        end.AdvanceRoom(lobby);
        EXPECT_FALSE(end.m_backInRoom) << "until the room answers";
        lobby.SetOnlineSubState(ONLINE_SUB_DONE);
        end.AdvanceRoom(lobby);
        EXPECT_TRUE(end.m_backInRoom);
        // The lobby is in the room again for the room's screen the player returns to.
        EXPECT_EQ(LOBBY_IN_ROOM, lobby.GetLobbyState());
        EXPECT_EQ(1u, lobby.parameters.size()) << "sent once";
    }
}

TEST_F(EndMultiplayerTest, BackInRoomLeavesWithTheRoomFlag)
{
    MakeComms(Comms::CONNECTION_ONLINE);
    Match(false, 1, 0, 0, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    end->m_backInRoom = true;
    end->m_countdown = 1;
    Frame();
    EXPECT_TRUE(TopIs(GSK_LOAD_MENU));
    EXPECT_TRUE(mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]) << "the application reopens the room";
}

} // namespace

namespace {

// A friend button of the online scoreboard asks the friend service for that player and shows
// the confirmation; the player's own row has nothing to ask.
TEST_F(EndMultiplayerTest, AFriendButtonSendsTheRequestAndShowsTheConfirmation)
{
    onlinetestsupport::ConfiguredService service;
    delete QorvexManager::Singleton;
    new QorvexManager();  // the application's quit deletes it
    ASSERT_TRUE(onlinetestsupport::Pump([] { QorvexManager::Singleton->Update(); },
                                        [] { return QorvexManager::Singleton->GetLive() != nullptr; }));
    MakeComms(Comms::CONNECTION_ONLINE);
    Match(false, 1, 4, 2, 0);
    auto* end = new GS_EndMultiplayer();
    ASSERT_TRUE(app->PushState(end));
    ASSERT_NE(nullptr, end->GetScoreboard());
    const auto& buttons = end->GetScoreboard()->GetFriendButtons();
    ASSERT_GE(buttons.size(), 2u);
    const size_t before = service.server.Requests().size();
    for (int row = 0; row < 2 && app->CurrentState() == end; ++row) {
        end->Update();
        CButtonSpr* b = buttons[std::size_t(row)].get();
        b->setRect(vantry::core::rect<short>(0, short(200 + row * 50), 40, short(240 + row * 50)));
        b->touchBegan({20, short(220 + row * 50)}, 1);
        b->touchEnded({20, short(220 + row * 50)}, 1);
        end->Update();
    }
    EXPECT_NE(nullptr, dynamic_cast<GS_InviteConfirm*>(app->CurrentState()));
    ASSERT_TRUE(onlinetestsupport::Pump([] { QorvexManager::Singleton->Update(); },
                                        [&] { return service.server.Requests().size() > before; }));
    const std::vector<onlinetest::SWebRequest> requests = service.server.Requests();
    ASSERT_EQ(before + 1, requests.size()) << "one request, for the other player only";
    EXPECT_EQ(0u, requests.back().text.find("f|59|")) << requests.back().text;
    EXPECT_NE(std::string::npos, requests.back().text.find("|n|other|")) << requests.back().text;
    app->ClearStateStack();
    delete QorvexManager::Singleton;
}

} // namespace

// The front end rebuilt after a match from the return flags: only the first set flag acts, in
// the order Bluetooth, local, online room, online game, login; a room creator goes back by the
// loadout with the flag kept for the room's start delay, a joined player straight to the room.
namespace {

class RebuildAfterMatchTest : public MpScreensFixture
{
protected:
    // The classes of the states above the main menu, bottom first.
    std::vector<std::string> StatesAboveMenu() const
    {
        std::vector<std::string> names;
        for (int i = 1; i < app->GetStateCount(); ++i) {
            const vqGameState* s = app->GetState(i);
            names.push_back(dynamic_cast<const GS_OnlineLogin*>(s)           ? "login"
                            : dynamic_cast<const GS_OnlineMenu*>(s)          ? "online menu"
                            : dynamic_cast<const GS_OnlineSearchServers*>(s) ? "search"
                            : dynamic_cast<const GS_OnlineHostGame*>(s)      ? "room"
                                                                             : "other");
        }
        return names;
    }
};

TEST_F(RebuildAfterMatchTest, FirstSetFlagActs)
{
    struct SRebuildCase
    {
        const char* what;
        int mark;
        bool creator;
        std::vector<std::string> states;
        bool roomFlagAfter;
    };
    const SRebuildCase cases[] = {
        {"nothing set", -1, false, {}, false},
        {"Bluetooth game: its screen only", MpManager::RETURN_BT_GAME, false, {}, false},
        {"local game: its screen only", MpManager::RETURN_LOCAL_GAME, false, {}, false},
        {"online room, joined", MpManager::RETURN_ONLINE_ROOM, false, {"login", "online menu", "search", "room"}, false},
        // The creator comes back to its room's screen too; the room took the flag as its
        // start delay.
        {"online room, creator", MpManager::RETURN_ONLINE_ROOM, true, {"login", "online menu", "room"}, false},
        {"online game", MpManager::RETURN_ONLINE_GAME, false, {"login", "online menu"}, false},
        {"back to the login", MpManager::RETURN_LOGIN, false, {"login"}, false},
    };
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    for (const SRebuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLobbySkin* lobby = new CLobbySkin();
        manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        if (c.creator) {
            lobby->SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN);
            lobby->OnMPCreateSessionSuccess(nullptr);
        }
        for (bool& m : mp->m_returnMarks)
            m = false;
        if (c.mark >= 0)
            mp->m_returnMarks[c.mark] = true;
        if (c.mark == MpManager::RETURN_ONLINE_ROOM)
            mp->m_returnMarks[MpManager::RETURN_LOGIN] = true;  // a later flag is left as it is
        ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
        app->UpdateMultiplayerStates();
        EXPECT_EQ(c.states, StatesAboveMenu());
        EXPECT_EQ(c.roomFlagAfter, mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]);
        if (c.mark == MpManager::RETURN_ONLINE_ROOM) {
            EXPECT_TRUE(mp->m_returnMarks[MpManager::RETURN_LOGIN]);
            const auto* room = dynamic_cast<const GS_OnlineHostGame*>(app->CurrentState());
            ASSERT_NE(nullptr, room);
            EXPECT_EQ(c.creator ? GS_OnlineHostGame::BACK_FROM_MATCH_DELAY_MS : 0, room->m_startDelay)
                << "only the creator waits for the others to come back";
        }
        app->ClearStateStack();
    }
}

} // namespace

namespace {

// A player whose search found no host waits until Refresh can be pressed and presses it: the
// list searches again with a whole set of bursts, and a host that started since is listed.
TEST_F(ClientWaitingRoomTest, RefreshAfterASearchThatFoundNothingSearchesAgain)
{
    GS_ClientWaitingRoom* room = PushRoom();
    Comms* comms = mp->GetComms();
    ASSERT_NE(nullptr, comms);
    ASSERT_GE(comms->GetSocket(), 0);
    comms->SetLogPriority(4);
    for (int i = 0; i < 200 && !(refresh.m_enabled && comms->GetDiscoveryBurstsLeft() == 0); ++i) {
        comms->update();
        Frame();
        clock.Advance(100);
    }
    ASSERT_TRUE(refresh.m_enabled);
    ASSERT_EQ(0, comms->GetDiscoveryBurstsLeft()) << "the search is over";

    lantest::LanTestServer server;
    // The server's manager was made after the fixture's: the game's manager is the screens' one
    // (the fixture's tear-down ends it through it, on a skip too).
    const bool started = server.Start(lantest::LanTestServer::SOptions());
    MpManager::Singleton = mp;
    if (!started) {
        mp->MP_EndCommunication();
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    }
    room->OnEvent(vqGameState::EngineString("Refresh"));
    Frame();
    EXPECT_EQ(Comms::DISCOVERY_BURSTS, comms->GetDiscoveryBurstsLeft());
    for (int i = 0; i < 800 && table->GetUsedRows() == 0; ++i) {
        server.Step();
        comms->update();
        Frame();
        clock.Advance(5);
    }
    ASSERT_EQ(1, table->GetUsedRows()) << "the host is found by the new search";
    EXPECT_STREQ("lan-test-server", table->GetCellText(0, 0));
    mp->MP_EndCommunication();
    server.Stop();
}

} // namespace
