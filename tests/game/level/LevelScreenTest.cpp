// What the level draws over the scene: the rules behind it, and the text, the HUD's digits, the
// compass, the 2D layer and the achievement pop-up it paints.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudShieldNode.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelTutorials.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "platform/Rand.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/support/GLDeviceTest.h"
#include "tests/support/RecordingDriver.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/hudmodel/lib/HudModel.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The rules behind what the level draws over the scene, checked without a GPU: where a grenade's
// warning marker goes and how opaque it is, the low-health pulse, the typewriter's character
// count over UTF-8, the timed text's font by name, the level's own message box and queue, and
// the match overlays (event feed, join and leave list, XP message) through a recording output.
namespace {

using vantry::core::vector3df;

TEST(LevelScreenRules, GrenadeMarkersSitRoundTheCentreTowardsTheGrenade)
{
    struct SCase { const char* what; vector3df grenade; float radius; bool shown; int x, y, alpha; };
    // The player at the origin looks along +y; the marker ring has a radius of 110 pixels.
    const SCase cases[] = {
        {"ahead: above the centre", {0, 100, 0}, 200, true, 512, 190, 192},
        {"to the right", {100, 0, 0}, 200, true, 622, 300, 192},
        {"to the left", {-100, 0, 0}, 200, true, 402, 300, 192},
        {"behind: below the centre", {0, -100, 0}, 200, true, 512, 410, 192},
        {"at the player: fully opaque", {0, 0.001f, 0}, 200, true, 512, 190, 255},
        {"at the radius: none", {0, 200, 0}, 200, false, 0, 0, 0},
        {"beyond: none", {0, 300, 50}, 200, false, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        int x = 0, y = 0, alpha = 0;
        const bool shown = CLevel::GrenadeMarker(vector3df(0, 0, 0), vector3df(0, 1, 0), c.grenade, c.radius, 1024, 600,
                                                 x, y, alpha);
        ASSERT_EQ(c.shown, shown) << c.what;
        if (!shown)
            continue;
        EXPECT_EQ(c.x, x) << c.what;
        EXPECT_EQ(c.y, y) << c.what;
        EXPECT_EQ(c.alpha, alpha) << c.what;
    }
}

TEST(LevelScreenRules, LowHealthPulsesBetween100And255AndFadesAboveTheMark)
{
    CLevel level;
    // At 15 % of the maximum: from nothing straight to 100, rising 0.3 per ms, turning at 255
    // and at 99 or less.
    struct SStep { float health; int ms; int alpha; float speed; };
    const SStep steps[] = {
        {15, 50, 100, 0.3f},   // 0 + 15 is below 100: 100, rising
        {15, 200, 160, 0.3f},
        {15, 400, 255, -0.3f},  // 280 passes 255: held there, falling
        {15, 300, 165, -0.3f},
        {15, 300, 100, 0.3f},   // 75 is at most 99: back to 100, rising
        {25, 100, 70, 0.3f},    // above 20 %: falls 0.3 per ms whatever the direction
        {25, 1000, 0, 0.3f},    // not below 0
        {20, 50, 100, 0.3f},    // exactly 20 % pulses again
    };
    for (const SStep& s : steps) {
        level.StepLowHealth(s.health, 100.0f, s.ms);
        EXPECT_EQ(s.alpha, level.m_lowHealthAlpha) << s.health << " % after " << s.ms << " ms";
        EXPECT_EQ(s.speed, level.m_lowHealthSpeed) << s.health << " % after " << s.ms << " ms";
    }
    level.ReInit();
    EXPECT_EQ(0, level.m_lowHealthAlpha);
}

TEST(LevelScreenRules, TypewriterCountsCharactersNotBytes)
{
    struct SCase { const char* text; int characters; int bytes; };
    const SCase cases[] = {
        {"ABC", 2, 2},
        {"ABC", 10, 3},
        {"A\xC3\xA9" "B", 2, 3},           // e acute takes two bytes
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, 3},  // the euro sign takes three
        {"", 5, 0},
        {"AB", 0, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.bytes, CLevel::RevealedBytes(c.text, c.characters)) << c.text << " " << c.characters;
}

TEST(LevelScreenRules, TimedTextFontFollowsTheNameScriptsGive)
{
    menutest::CMemoryResources resources;
    CSpriteManager sprites(&resources);
    struct SCase { const char* requested; bool bigLoaded; const char* font; };
    const SCase cases[] = {
        {"font_small.bsprite", false, "menu_font_medium.bsprite"},
        {"font_tutorial.bsprite", false, "menu_font_sm.bsprite"},
        {"menu_font_blue.bsprite", false, "menu_font_medium.bsprite"},
        {"menu_font_blue.bsprite", true, "menu_font_big.bsprite"},
        {"anything_else.bsprite", true, "menu_font_medium.bsprite"},
        {nullptr, true, "menu_font_medium.bsprite"},
    };
    for (const SCase& c : cases) {
        if (c.bigLoaded && !sprites.ExistsFont("menu_font_big.bsprite")) {
            ASSERT_EQ(1, menutest::LoadTestFont(sprites, resources, "menu_font_big.bsprite"));
        }
        EXPECT_STREQ(c.font, CLevel::TimedTextFontName(c.requested)) << (c.requested ? c.requested : "null");
    }
}

std::unique_ptr<CStrings> OverlayRulesStrings(const std::vector<ov::tools::SStringTableEntry>& e)
{
    ov::tools::SStringTableFiles files;
    EXPECT_TRUE(ov::tools::writeStringTable(e, files));
    std::unique_ptr<CStrings> table(new CStrings());
    auto open = [](std::vector<unsigned char>& b, const char* name) {
        return vantry::intrusive_ptr<vantry::io::IReadFile>(
            vantry::io::createMemoryReadFile(b.data(), long(b.size()), name, false), false);
    };
    auto texts = open(files.texts, "texts");
    auto offsets = open(files.offsets, "offsets");
    auto names = open(files.names, "names");
    EXPECT_EQ(0, table->Load(texts.get(), offsets.get(), names.get()));
    return table;
}

// The application's string tables for a test: a main table of 900 entries (the match's ids
// among them) and a small level table; the previous tables come back at the end.
struct SOverlayStrings
{
    SOverlayStrings()
    {
        app = Application::GetInstance();
        savedMain = app->m_mainStrings, savedLevel = app->m_levelStrings, savedCurrent = app->m_currentStrings;
        std::vector<ov::tools::SStringTableEntry> main;
        for (int i = 0; i < 900; ++i)
            main.push_back({"STR_M" + std::to_string(i), "M"});
        main[446].text = "JOINED";
        main[823].text = "%s JOINS BLUE";
        main[848].text = "XP";
        main[569].text = "FROZEN";
        main[580].text = "OURS";
        main[581].text = "THEIRS";
        main[CLevel::LEAVE_COUNTDOWN_STRING].text = "LEAVING";
        mainTable = OverlayRulesStrings(main);
        levelTable = OverlayRulesStrings({{"STR_PAGE", "PAGE"}, {"STR_SPEAKER", "S"}});
        app->m_mainStrings = app->m_currentStrings = mainTable.get();
        app->m_levelStrings = levelTable.get();
    }
    ~SOverlayStrings()
    {
        app->m_mainStrings = savedMain;
        app->m_levelStrings = savedLevel;
        app->m_currentStrings = savedCurrent;
    }
    Application* app = nullptr;
    CStrings* savedMain = nullptr;
    CStrings* savedLevel = nullptr;
    CStrings* savedCurrent = nullptr;
    std::unique_ptr<CStrings> mainTable, levelTable;
};

// A player's rank names a string of the application's table: the rank of the player's level,
// the first below the first threshold, the top one past the table or after four evolves.
TEST(LevelScreenRules, RankStringIsTheApplicationsIdOfTheRanksName)
{
    SOverlayStrings strings;
    MpManager mp;
    EXPECT_EQ(-1, mp.GetRankLevelStringId(100, 0)) << "no rank table";
    CComponentMPLevelXPTable levels;
    levels.m_levelXp = {100, 300, 600};
    mp.LoadLevelXPData(&levels);
    CComponentMPRankLevel ranks;
    for (int i = 0; i < 3; ++i) {
        CContainerRank r;
        r.m_name = "STR_M" + std::to_string(350 + i);
        ranks.m_ranks.push_back(r);
    }
    mp.LoadRankLevelData(&ranks);
    struct SCase { int xp, evolve, stringId; };
    const SCase cases[] = {{0, 0, 350}, {100, 0, 350}, {300, 0, 351}, {600, 0, 352}, {50, 4, 352}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.stringId, mp.GetRankLevelStringId(c.xp, c.evolve)) << c.xp << " xp, evolved " << c.evolve;
}

TEST(LevelScreenRules, TheLevelMakesItsOwnMessageBoxAndQueueUnlessHandedOver)
{
    SOverlayStrings strings;
    {
        CLevel level;
        level.CreateMessages();
        ASSERT_NE(nullptr, level.m_levelMessage);
        ASSERT_NE(nullptr, level.m_levelMessageQueue);
        ILevelMessage::bIsMessageActive = false;
        level.ShowMessage({"STR_PAGE", "STR_PAGE"}, {3, 3}, "STR_SPEAKER", 0);
        EXPECT_TRUE(ILevelMessage::bIsMessageActive) << "the box opened";
        ASSERT_EQ(1u, level.m_messageLog.size());
        EXPECT_EQ(2u, level.m_messageLog[0].values.size());
        // The queue is a real one: ten wait, the eleventh is dropped.
        for (int i = 0; i < 11; ++i)
            level.ShowMessage2("STR_PAGE", "", "", "", 100, 0, 0, 200, "menu_font_medium.bsprite");
        EXPECT_EQ(int(ILevelMessageQueue::SLOTS), level.m_levelMessageQueue->m_waiting);
    }
    {
        struct SHandedBox : ILevelMessageBox
        {
            void Update(int) override {}
            bool Init(const std::vector<int>&, const std::vector<int>&, int) override { return true; }
        } box;
        CLevel level;
        level.m_levelMessage = &box;
        level.CreateMessages();
        EXPECT_EQ(&box, level.m_levelMessage);
        EXPECT_NE(nullptr, level.m_levelMessageQueue);
    }
    ILevelMessage::bIsMessageActive = false;
}

// A host (or a client) of four players (teams 1, 2, 1, 2, named P0..P3), the local player 0,
// and a level in its match; the interface sprite's frame i is the module at texture x = 10 i, so a recorded
// draw tells its frame.
struct SOverlayMatch
{
    explicit SOverlayMatch(int gameType, bool client = false)
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(&mp));
        if (client)
            c->StartClient_BT();
        else
            c->StartServer_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 4; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice(("P" + std::to_string(id)).c_str(), id, id, 0, 0, 0);
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        spritefile::Sprite s;
        for (int i = 0; i < 160; ++i) {
            spritefile::Module m;
            m.x = int16_t(i * 10);
            m.width = 8;
            m.height = 8;
            s.modules.push_back(m);
            spritefile::FrameModule fm;
            fm.target = uint16_t(i);
            s.fmodules.push_back(fm);
            spritefile::Frame f;
            f.count = 1;
            f.first = uint16_t(i);
            s.frames.push_back(f);
        }
        resources.Files[CLevel::INTERFACE_SPRITE] = spritefile::Write(s);
        resources.AddTexture("interface.tga", 2048, 16);
        EXPECT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite(CLevel::INTERFACE_SPRITE, "interface.tga", false));
        for (const char* font : {"menu_font_sm.bsprite", "menu_font_big.bsprite"})
            EXPECT_EQ(1, menutest::LoadTestFont(sprites, resources, font));
        level->SetPlayer(&player);
        level->StartMatch(&mp);
    }
    ~SOverlayMatch()
    {
        level.reset();
        if (player.GetComponent(PlayerComponent::TYPE) != nullptr)
            SetCombatObjectManager(nullptr);
        g_ScreenW = savedW, g_ScreenH = savedH;
    }
    // Gives the local player an arsenal of one weapon of that id, whose HUD sprite
    // "weapon.bsprite" draws from its own texture.
    void ArmLocalPlayer(int weaponId)
    {
        auto weapon = std::make_shared<CComponentWeapon>();
        weapon->m_name = "gun";
        weapon->m_usesSlot = true;
        weapon->m_hudSprite = "weapon.bsprite";
        weapon->m_fireModes.resize(1);
        weapon->m_fireModes[0].m_projectileId = -1;
        auto table = std::make_shared<CComponentWeaponManager>();
        table->m_aimAssistLevels.resize(3);
        table->m_slotCount = 1;
        table->m_weapons = {{weaponId, true, true}};
        weaponLibrary = golfile::WriteLibrary({
            {weaponId, "gun", {}, {{58, true, weapon}}},
            {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, table}}},
            {CWeaponManager::RECORD_OBJECT_MP, "match weapons", {}, {{57, true, table}}},
        });
        weaponObjects = std::make_unique<CGameObjectManager>(weaponLibrary.data(),
                                                             static_cast<unsigned int>(weaponLibrary.size()), nullptr);
        SetCombatObjectManager(weaponObjects.get());
        player.AddComponent(new PlayerComponent(&player));
        spritefile::Sprite s;
        s.modules.resize(1);
        s.modules[0].width = s.modules[0].height = 8;
        s.fmodules.resize(1);
        s.frames.resize(1);
        s.frames[0].count = 1;
        resources.Files["weapon.bsprite"] = spritefile::Write(s);
        resources.AddTexture("weapon.tga", 16, 16);
        EXPECT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite("weapon.bsprite", "weapon.tga", false));
    }
    // The interface frames and the number of glyphs drawn by one overlay.
    void Record(void (CLevel::*overlay)())
    {
        out.Draws.clear();
        (level.get()->*overlay)();
        frames.clear();
        glyphs = 0;
        weaponIconDraws = 0;
        const auto weaponTexture = resources.Textures.find("weapon.tga");
        for (const menutest::SDraw& d : out.Draws) {
            if (d.Texture == resources.Textures["interface.tga"].get())
                frames.insert(d.Source.UpperLeftCorner.X / 10);
            else if (weaponTexture != resources.Textures.end() && d.Texture == weaponTexture->second.get())
                ++weaponIconDraws;
            else
                ++glyphs;
        }
    }
    SOverlayStrings strings;
    lantest::SFakeClock clock;
    MpManager mp;
    int savedW = 0, savedH = 0;
    menutest::CMemoryResources resources;
    CSpriteManager sprites{&resources};
    menutest::CRecordingOutput out;
    std::vector<unsigned char> weaponLibrary;
    std::unique_ptr<CGameObjectManager> weaponObjects;  // outlives the player's weapons
    CGameObject player{1};
    std::unique_ptr<CLevel> level = std::make_unique<CLevel>();
    // Glyphs drawn whose middle row lies within 6 pixels of y.
    int GlyphsNear(int y) const
    {
        int n = 0;
        for (const menutest::SDraw& d : out.Draws) {
            const int middle = (d.Destination.UpperLeftCorner.Y + d.Destination.LowerRightCorner.Y) / 2;
            if (d.Texture != resources.Textures.at("interface.tga").get() && std::abs(middle - y) <= 6)
                ++n;
        }
        return n;
    }
    std::set<int> frames;
    int glyphs = 0;
    int weaponIconDraws = 0;
};

TEST(LevelScreenRules, KillFeedShowsItsIconAndOnlyPlayersThatExist)
{
    // The local player holds weapon 1008, whose HUD sprite has a texture of its own.
    struct SCase
    {
        const char* what;
        int a, b;
        int weapon;
        bool headshot;
        int icon;
        std::set<int> frames;
        bool weaponIcon;
        bool names;
    };
    const SCase cases[] = {
        {"headshot", 1, 2, 1008, true, 0, {141, 136}, false, true},
        {"icon kind 2", 1, 2, 1008, false, 2, {141, 138}, false, true},
        {"icon kind 0: the killing weapon's own icon", 1, 2, 1008, false, 0, {141}, true, true},
        {"icon kind 0 of a weapon the player does not hold: none", 1, 2, 1009, false, 0, {141}, false, true},
        {"an icon kind with no frame: none", 1, 2, 1008, false, 4, {141}, false, true},
        {"no killer: the victim alone", -1, 2, 1008, false, 0, {141, 140}, false, true},
        {"killed himself", 3, 3, 1008, false, 7, {141, 140}, false, true},
        {"a victim id no slot holds", 1, 7, 1008, true, 0, {141}, false, false},
        {"a negative victim id", 1, -5, 1008, true, 0, {141}, false, false},
        {"a killer id past the table", 12, 2, 1008, true, 0, {141}, false, false},
    };
    for (const SCase& c : cases) {
        SOverlayMatch m(0);
        m.ArmLocalPlayer(1008);
        m.level->ShowMessageMp(c.a, c.b, 3000, c.weapon, c.headshot, c.icon, 3, 0, 1.0f);
        m.level->UpdateTextFades(300);
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(c.frames, m.frames) << c.what;
        EXPECT_EQ(c.weaponIcon ? 1 : 0, m.weaponIconDraws) << c.what;
        EXPECT_EQ(c.names, m.glyphs > 0) << c.what;
    }
}

TEST(LevelScreenRules, JoinListDropsSlotsOlderThan1999Ms)
{
    SOverlayMatch m(1);
    m.mp.ResetConnectionMsg();
    m.mp.AddNewConnectionMsg("NEW", 1, 2);  // player 2 of team 1 in a team game: "%s JOINS BLUE"
    m.clock.Advance(1999);
    m.Record(&CLevel::RenderMultiplayerConnectStatus);
    EXPECT_EQ(1, m.mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(int(std::string("NEW JOINS BLUE").size()), m.glyphs);
    m.clock.Advance(1);
    m.Record(&CLevel::RenderMultiplayerConnectStatus);
    EXPECT_EQ(-1, m.mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(0, m.glyphs);
}

TEST(LevelScreenRules, XpMessageOnlyForTheLocalPlayerAndWhileItLasts)
{
    SOverlayMatch m(0);
    m.level->ShowMessageHudXpMp(848, 25, 3, 0, 0, 1.0f);  // another player's
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(0, m.glyphs);
    m.level->ShowMessageHudXpMp(848, 25, 0, 0, 0, 1.0f);
    m.level->UpdateTextFades(100);
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(2 + 2, m.glyphs) << "\"XP\" and \"25\" (string 848 shows the value without a sign)";
    m.level->ShowMessageHudXpMp(847, 25, 0, 0, 0, 1.0f);
    m.level->UpdateTextFades(100);
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(1 + 3, m.glyphs) << "\"M\" and \"+25\"";
    m.level->UpdateTextFades(2000);
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(0, m.glyphs);
}

// The match's XP award, rank-up and feed messages, shown through the level's own presenter,
// fade in to full opacity, hold, and fade out before their time ends.
TEST(LevelScreenRules, MatchMessagesFromThePresenterFadeInToFullOpacityAndOut)
{
    struct SCase
    {
        const char* what;
        int gameType;
        void (*show)(MpManager&);
        void (CLevel::*overlay)();
        int fullAt;  // ms: 8 alpha steps a millisecond for the XP, flag and team lines, 1 for freezes
    };
    const SCase cases[] = {
        {"an XP award", 0, [](MpManager& mp) { mp.AwardXpShown(0, 10, 847); }, &CLevel::RenderHudXpMessages, 32},
        {"the rank-up", 0, [](MpManager& mp) { mp.Presenter().ShowXpMessageMp(848, 3); },
         &CLevel::RenderHudXpMessages, 32},
        {"a flag taken", 2, [](MpManager& mp) { mp.Presenter().ShowMessageMp(1, 700, 1, 2000, 8.0f); },
         &CLevel::RenderMultiplayerMessage, 32},
        {"a freeze", 3, [](MpManager& mp) { mp.ApplyFreeze(2, 1, true); }, &CLevel::RenderMultiplayerMessage, 256},
    };
    for (const SCase& c : cases) {
        SOverlayMatch m(c.gameType);
        c.show(m.mp);
        int peak = 0, last = 0, drawnFrames = 0, fullAt = -1;
        for (int t = 0; t < 2000; t += 16) {
            m.level->UpdateTextFades(16);
            m.out.Draws.clear();
            (m.level.get()->*c.overlay)();
            int alpha = -1;
            for (const menutest::SDraw& d : m.out.Draws) {
                if (d.Texture != m.resources.Textures["interface.tga"].get())
                    alpha = std::max(alpha, int(d.Colour.getAlpha()));
            }
            if (alpha < 0)
                continue;
            ++drawnFrames;
            peak = std::max(peak, alpha);
            last = alpha;
            if (alpha == 255 && fullAt < 0)
                fullAt = t + 16;
        }
        EXPECT_GT(drawnFrames, 0) << c.what;
        EXPECT_EQ(255, peak) << c.what;
        EXPECT_EQ(c.fullAt, fullAt) << c.what;
        EXPECT_LT(last, 128) << c.what << ": fading out at its end";
    }
}

} // namespace

namespace {

TEST(LevelScreenRules, MatchMusicPicksAnyTrackOfTheListTheLastOneToo)
{
    platform::SRand(7);
    EXPECT_EQ(-1, CLevel::MatchMusicIndex(0));
    EXPECT_EQ(-1, CLevel::MatchMusicIndex(-3));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, CLevel::MatchMusicIndex(1));
    for (int count : {2, 3}) {
        std::set<int> picked;
        for (int i = 0; i < 200; ++i) {
            const int index = CLevel::MatchMusicIndex(count);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, count);
            picked.insert(index);
        }
        EXPECT_EQ(std::size_t(count), picked.size()) << count << " tracks";
    }
}

} // namespace

namespace {

TEST(LevelScreenRules, FreeingCountsDownThreeSecondsFromTheLongestRunning)
{
    struct SCase { const char* what; std::vector<std::uint32_t> stamps; std::uint32_t now; int seconds; };
    const SCase cases[] = {
        {"none running", {0, 0}, 5000, 0},
        {"just begun", {4999}, 5000, 3},
        {"one second in", {4000}, 5000, 3},
        {"just past one second", {3999}, 5000, 2},
        {"the longest counts", {4900, 2500}, 5000, 1},
        {"exactly three seconds", {2000}, 5000, 1},
        {"over", {1999}, 5000, 0},
        {"started this instant", {5000}, 5000, 0},
    };
    for (const SCase& c : cases) {
        std::uint32_t stamps[10] = {};
        std::copy(c.stamps.begin(), c.stamps.end(), stamps);
        EXPECT_EQ(c.seconds, CLevel::FreezeSecondsLeft(stamps, c.now)) << c.what;
    }
}

TEST(LevelScreenRules, FreezeAndFlagNoticesFollowTheLocalPlayersSide)
{
    {
        SOverlayMatch m(0);
        m.mp.m_freezeGame = true;
        m.mp.GetPlayer(0)->m_frozen = true;
        m.mp.GetPlayer(0)->m_unfreezeTimers[2] = m.clock.Ms() - 500;  // player 2 frees us
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(6, m.GlyphsNear(25)) << "FROZEN";
        EXPECT_EQ(1, m.GlyphsNear(40)) << "3 seconds left";
        m.mp.GetPlayer(0)->m_frozen = false;
        m.mp.GetPlayer(0)->m_unfreezeTimers[2] = 0;
        m.mp.GetPlayer(3)->m_unfreezeTimers[0] = m.clock.Ms() - 1500;  // we free player 3
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(0, m.GlyphsNear(25));
        EXPECT_EQ(1, m.GlyphsNear(40)) << "2 seconds left";
    }
    struct SCase { const char* what; int carrier; int carried; int ours; int theirs; };
    // The local player 0 is in team 1; players 1 and 3 in team 2, player 2 in team 1.
    const SCase cases[] = {
        {"nobody carries", -1, 0, 0, 0},
        {"a team mate carries theirs", 2, 41, 4, 0},
        {"the other side carries ours", 1, 42, 0, 6},
    };
    for (const SCase& c : cases) {
        SOverlayMatch m(0);
        m.mp.m_flagGame = true;
        if (c.carrier >= 0)
            m.mp.GetPlayer(c.carrier)->m_carriedFlag = c.carried;
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(c.ours, m.GlyphsNear(40)) << c.what;
        EXPECT_EQ(c.theirs, m.GlyphsNear(60)) << c.what;
    }
}

} // namespace

namespace {

TEST(LevelScreenRules, TheHostsTextShowsForFiveSecondsAsItStands)
{
    SOverlayMatch m(0);
    const char text[] = "%s%n 100%";  // from a peer: shown as it stands, never a format
    std::memcpy(m.mp.m_customMessage, text, sizeof text);
    m.mp.m_customShown = true;
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_FALSE(m.mp.m_customShown) << "taken";
    const int shown = m.GlyphsNear(250);
    EXPECT_EQ(int(sizeof text) - 1, shown);
    m.clock.Advance(4999);
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_EQ(shown, m.GlyphsNear(250));
    m.clock.Advance(1);
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_EQ(0, m.GlyphsNear(250));
}

} // namespace

namespace {

// The draws of the last recorded overlay that were frame `frame` of the interface sprite.
std::vector<menutest::SDraw> OverlayFrameDraws(const SOverlayMatch& m, int frame)
{
    std::vector<menutest::SDraw> out;
    for (const menutest::SDraw& d : m.out.Draws) {
        if (d.Texture == m.resources.Textures.at("interface.tga").get() && d.Source.UpperLeftCorner.X / 10 == frame)
            out.push_back(d);
    }
    return out;
}

// Glyphs (font draws) whose middle row lies within 6 pixels of y; plain rectangles left out.
int OverlayGlyphsNear(const SOverlayMatch& m, int y)
{
    int n = 0;
    for (const menutest::SDraw& d : m.out.Draws) {
        const int middle = (d.Destination.UpperLeftCorner.Y + d.Destination.LowerRightCorner.Y) / 2;
        if (d.Texture != nullptr && d.Texture != m.resources.Textures.at("interface.tga").get() && std::abs(middle - y) <= 6)
            ++n;
    }
    return n;
}

TEST(LevelScreenRules, ConnectionIconsPlaceThemselvesByScreen)
{
    struct SCase { int w, h; float scale; int shift, row; };
    const SCase cases[] = {
        {1024, 600, 2.1333334f, -30, 9}, {1024, 768, 1.0666667f, -10, 6}, {854, 480, 1.7791667f, -10, 7},
        {800, 480, 1.6666666f, -10, 7},  {960, 640, 1.0f, 0, 5},          {600, 1024, 1.0f, 0, 5},
    };
    for (const SCase& c : cases) {
        float scale = 0.0f;
        int shift = 99, row = 99;
        CLevel::GetLossLagPlacement(c.w, c.h, scale, shift, row);
        EXPECT_EQ(c.scale, scale) << c.w << "x" << c.h;
        EXPECT_EQ(c.shift, shift) << c.w << "x" << c.h;
        EXPECT_EQ(c.row, row) << c.w << "x" << c.h;
    }
}

TEST(LevelScreenRules, ClientRatesItsEchoesEveryHalfSecondAndTintsItsIcons)
{
    SOverlayMatch m(0, true);
    // Seven own samples back in a period are all of them; three are 42 %.
    struct SStep { int echoes; std::uint32_t wait; int percent; };
    const SStep steps[] = {
        {7, 500, 100},  // a full period: rated
        {3, 499, 100},  // not yet a period: the last rating stays
        {3, 1, 42},
        {0, 500, 0},
        {9, 500, 128},  // more than expected: the icon stays green
    };
    m.mp.m_lagStatsResetTime = m.clock.Ms();
    for (const SStep& s : steps) {
        m.mp.m_ownEchoes = s.echoes;
        m.clock.Advance(s.wait);
        m.Record(&CLevel::RenderLossLagStatus);
        EXPECT_EQ(s.percent, m.mp.m_receptionPercent) << s.echoes << " after " << s.wait;
        const std::vector<menutest::SDraw> icons = OverlayFrameDraws(m, 153);
        ASSERT_EQ(2u, icons.size()) << "reception, and delay with a second player";
        const vantry::video::SColor expected = CLevel::QualityColor(s.percent);
        EXPECT_EQ(expected.r, icons[0].Colour.r) << s.percent;
        EXPECT_EQ(expected.g, icons[0].Colour.g) << s.percent;
        EXPECT_EQ(0, icons[0].Colour.b);
        // 1024 x 600: x = 512 - 115 (105) x 2.1333334 - 30, row 9.
        EXPECT_EQ(236, icons[0].Destination.UpperLeftCorner.X);
        EXPECT_EQ(258, icons[1].Destination.UpperLeftCorner.X);
        EXPECT_EQ(9, icons[0].Destination.UpperLeftCorner.Y);
    }
    EXPECT_EQ(147, CLevel::QualityColor(42).r);
    EXPECT_EQ(107, CLevel::QualityColor(42).g);
    const CSprite* sprite = m.sprites.GetSprite(CLevel::INTERFACE_SPRITE);
    EXPECT_EQ(vantry::video::SColor(255, 255, 255, 255), sprite->m_color) << "the tint is taken off";
}

TEST(LevelScreenRules, ClientRatesTheDrawnLeadAfterMoreThan40Positions)
{
    struct SCase { int sum, count, before, after; };
    const SCase cases[] = {
        {40 * 66, 40, 17, 17},   // 40 positions: not rated yet
        {41 * 66, 41, 17, 100},  // one more: a lead of a send period is all well
        {41 * 33, 41, 17, 50},
        {41 * 99, 41, 17, 150},  // kept as rated; the icon clamps it to green
    };
    for (const SCase& c : cases) {
        SOverlayMatch m(0, true);
        m.mp.m_delayPercent = c.before;
        m.mp.m_renderLagSum = c.sum;
        m.mp.m_renderLagCount = c.count;
        m.Record(&CLevel::RenderLossLagStatus);
        EXPECT_EQ(c.after, m.mp.m_delayPercent) << c.count;
        EXPECT_EQ(c.after == c.before ? c.count : 0, m.mp.m_renderLagCount) << "the samples restart once rated";
        const std::vector<menutest::SDraw> icons = OverlayFrameDraws(m, 153);
        ASSERT_EQ(2u, icons.size());
        EXPECT_EQ(CLevel::QualityColor(std::min(c.after, 100)).g, icons[1].Colour.g) << c.count;
    }
}

TEST(LevelScreenRules, HostOnlyRestartsItsConnectionCounters)
{
    SOverlayMatch m(0);
    m.mp.m_ownEchoes = 5;
    m.mp.m_renderLagSum = 700;
    m.mp.m_renderLagCount = 45;
    m.Record(&CLevel::RenderLossLagStatus);
    EXPECT_TRUE(m.out.Draws.empty());
    EXPECT_EQ(0, m.mp.m_ownEchoes);
    EXPECT_EQ(0, m.mp.m_renderLagSum);
    EXPECT_EQ(0, m.mp.m_renderLagCount);
}

TEST(LevelScreenRules, LeaveCountdownStepsEvery950MsAndTheWarningBlinks)
{
    SOverlayMatch m(0, true);
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_TRUE(OverlayFrameDraws(m, 125).empty()) << "no warning, no countdown";
    EXPECT_EQ(0, OverlayGlyphsNear(m, 300));

    m.mp.m_lowConnectivity = true;
    struct SBlink { int levelMs; bool shown; };
    for (const SBlink& b : {SBlink{0, true}, SBlink{499, true}, SBlink{500, false}, SBlink{1999, false}, SBlink{2000, true}}) {
        m.level->m_elapsedTime = b.levelMs;
        m.Record(&CLevel::RenderMultiplayerMessage);
        const std::vector<menutest::SDraw> warning = OverlayFrameDraws(m, 125);
        EXPECT_EQ(b.shown, warning.size() == 1u) << b.levelMs;
        if (!warning.empty()) {
            EXPECT_EQ(10, warning[0].Destination.UpperLeftCorner.X);
            EXPECT_EQ(50, warning[0].Destination.UpperLeftCorner.Y);
        }
    }
    m.mp.m_lowConnectivity = false;

    m.mp.m_quitCountdown = 2;
    m.mp.m_quitCountdownStart = m.clock.Ms();
    struct SStep { std::uint32_t wait; int count; };
    const SStep steps[] = {{0, 2}, {950, 2}, {1, 1}, {950, 1}, {1, 0}, {5000, 0}};
    for (const SStep& s : steps) {
        m.clock.Advance(s.wait);
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(s.count, m.mp.m_quitCountdown) << "after " << s.wait;
        EXPECT_EQ(7, OverlayGlyphsNear(m, 300)) << "LEAVING";
        EXPECT_EQ(s.count > 0 ? 1 : 0, OverlayGlyphsNear(m, 340)) << "the count, while above 0";
        int bands = 0;
        for (const menutest::SDraw& d : m.out.Draws) {
            if (d.Texture == nullptr) {
                ++bands;
                EXPECT_EQ(vantry::core::rect<int>(256, 280, 768, 320), d.Destination);
                EXPECT_EQ(127, d.Colour.getAlpha());
            }
        }
        EXPECT_EQ(1, bands) << "the dark band behind it";
    }
}

TEST(LevelScreenRules, PowerUpTimersShowFromASecondUp)
{
    struct SCase { std::int32_t doubleDamage, extraJump; std::set<int> frames; int digitsLeft, digitsRight; };
    const SCase cases[] = {
        {0, 0, {}, 0, 0},
        {999, -20, {}, 0, 0},
        {1000, 0, {146}, 1, 0},
        {12500, 3000, {146, 149}, 2, 1},
        {0, 1999, {149}, 0, 1},
    };
    for (const SCase& c : cases) {
        SOverlayMatch m(0);
        m.mp.GetPlayer(0)->m_doubleDamageTime = c.doubleDamage;
        m.mp.GetPlayer(0)->m_extraJumpTime = c.extraJump;
        m.Record(&CLevel::RenderMultiplayerNames);
        EXPECT_EQ(c.frames, m.frames) << c.doubleDamage << "/" << c.extraJump;
        int left = 0, right = 0;
        for (const menutest::SDraw& d : m.out.Draws) {
            if (d.Texture == m.resources.Textures.at("interface.tga").get()) {
                EXPECT_EQ(50, d.Destination.UpperLeftCorner.Y);
                continue;
            }
            (d.Destination.UpperLeftCorner.X < 528 ? left : right) += 1;  // the texts at 507 and 549
        }
        EXPECT_EQ(c.digitsLeft, left) << c.doubleDamage;
        EXPECT_EQ(c.digitsRight, right) << c.extraJump;
    }
    SOverlayMatch m(0);
    m.mp.GetPlayer(0)->m_doubleDamageTime = 5000;
    m.level->EndMatch();
    m.Record(&CLevel::RenderMultiplayerNames);
    EXPECT_TRUE(m.out.Draws.empty()) << "nothing outside a match";
}

} // namespace

namespace {

TEST(LevelScreenRules, AimedPlayerShowsItsNameAndConnectionMarker)
{
    SOverlayMatch m(0);
    // A camera at the origin looking along +X (Z up): a point 100 ahead projects to the centre.
    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    auto* camera = new vantry::scene::CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(1, 0, 0), false);
    scene->getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->setUpVector(vector3df(0, 0, 1));
    camera->setAspectRatio(1024.0f / 600.0f);
    camera->setFOV(1.2f);
    camera->updateAbsolutePosition(false);
    camera->recalculateMatrices();
    scene->setActiveCamera(camera);
    m.level->SetSceneManager(scene.get());

    CGameObject body{30};
    body.AddComponent(new RemotePlayerComponent(&body));
    CGameObject crate{31};
    struct SCase { const char* what; CGameObject* aimed; vector3df at; int state; int levelMs; int glyphs; std::set<int> frames; };
    const SCase cases[] = {
        {"a good connection: the name alone", &body, {100, 0, 0}, 0, 0, 2, {}},
        {"a low one: frame 122", &body, {100, 0, 0}, 1, 500, 2, {122}},
        {"a bad one blinks 121", &body, {100, 0, 0}, 2, 499, 2, {121}},
        {"... off for half a second", &body, {100, 0, 0}, 2, 1500, 2, {}},
        {"behind the camera: nothing", &body, {-100, 0, 0}, 1, 0, 0, {}},
        {"not a match player", &crate, {100, 0, 0}, 1, 0, 0, {}},
        {"the local player itself", &m.player, {100, 0, 0}, 1, 0, 0, {}},
        {"nothing aimed at", nullptr, {100, 0, 0}, 1, 0, 0, {}},
    };
    m.mp.SetPlayerObject(2, &body);
    for (const SCase& c : cases) {
        if (c.aimed != nullptr)
            c.aimed->SetPosition(c.at);
        m.mp.GetPlayer(2)->m_connectivityState = c.state;
        m.level->m_elapsedTime = c.levelMs;
        m.out.Draws.clear();
        m.level->DrawAimedPlayer(c.aimed);
        std::set<int> frames;
        int glyphs = 0;
        for (const menutest::SDraw& d : m.out.Draws) {
            if (d.Texture == m.resources.Textures["interface.tga"].get()) {
                frames.insert(d.Source.UpperLeftCorner.X / 10);
                EXPECT_EQ(512, d.Destination.UpperLeftCorner.X) << c.what;
                EXPECT_EQ(275, d.Destination.UpperLeftCorner.Y) << c.what << ": 25 above the projected top";
            } else {
                ++glyphs;
                EXPECT_LE(d.Destination.LowerRightCorner.Y, 290) << c.what << ": the name stands 10 above it";
                EXPECT_GT(d.Destination.LowerRightCorner.Y, 278) << c.what;
            }
        }
        EXPECT_EQ(c.glyphs, glyphs) << c.what << " (P2)";
        EXPECT_EQ(c.frames, frames) << c.what;
    }
    m.mp.SetPlayerObject(2, nullptr);
    m.level->SetSceneManager(nullptr);
}

} // namespace

// What the level writes and paints over the scene, on the OpenGL ES driver (headless EGL): the
// timed text (faded in, or typed character by character), the game-saved notice and its fade,
// the status line, a queued centre message, the interface effect over its red underlay, and
// digit strings of the HUD's digit sprite, and a match client's connection icons. Fonts and sprites are white pictures read from files
// our writers make, so a text shows as white glyph cells that pixel probes find in place.
namespace {

using namespace vantry;

// A 32-bit TGA (rows from the top): white up to x = 1024, dark grey (60) from there.
std::vector<uint8_t> OverlayWhiteTga(int width, int height)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width & 0xFF), uint8_t(width >> 8),
                                uint8_t(height & 0xFF), uint8_t(height >> 8), 32, 0x28};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = x < 1024 ? 255 : 60;
            out.insert(out.end(), {v, v, v, 255});
        }
    return out;
}

// `count` frames, frame i one module of w x h at texture x = 0, placed at (dx, dy) from the
// frame's position; animation i shows frame i for one tick. With boxes, the dialog boxes'
// animations (8, 9, 30, 31) show one more frame instead: dark grey, 560 x 100 from (0, -50), as
// wide as the text they hold, which is clipped to the box.
std::vector<uint8_t> OverlaySprite(int count, int w, int h, int dx, int dy, bool boxes = false)
{
    spritefile::Sprite s;
    for (int i = 0; i <= count; ++i) {
        const bool box = i == count;
        spritefile::Module m;
        m.x = int16_t(box ? 1024 : 0);
        m.width = int16_t(box ? 560 : w);
        m.height = int16_t(box ? 100 : h);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(i);
        fm.x = int16_t(box ? 0 : dx);
        fm.y = int16_t(box ? -50 : dy);
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.count = 1;
        f.first = uint16_t(i);
        s.frames.push_back(f);
        if (box)
            break;
        spritefile::AnimFrame a;
        a.frame = uint16_t(boxes && (i == 8 || i == 9 || i == 30 || i == 31) ? count : i);
        a.duration = 1;
        s.aframes.push_back(a);
        spritefile::Anim anim;
        anim.count = 1;
        anim.first = uint16_t(i);
        s.anims.push_back(anim);
    }
    return spritefile::Write(s);
}

std::unique_ptr<CStrings> OverlayStrings(const std::vector<ov::tools::SStringTableEntry>& e)
{
    ov::tools::SStringTableFiles files;
    EXPECT_TRUE(ov::tools::writeStringTable(e, files));
    std::unique_ptr<CStrings> table(new CStrings());
    auto open = [](std::vector<unsigned char>& b, const char* name) {
        return intrusive_ptr<io::IReadFile>(io::createMemoryReadFile(b.data(), long(b.size()), name, false), false);
    };
    auto texts = open(files.texts, "texts");
    auto offsets = open(files.offsets, "offsets");
    auto names = open(files.names, "names");
    EXPECT_EQ(0, table->Load(texts.get(), offsets.get(), names.get()));
    return table;
}

class LevelScreenGL : public testsupport::GLDeviceTest
{
protected:
    LevelScreenGL() : GLDeviceTest("level_screen") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Device);
        Driver = Device->getVideoDriver();
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        savedDevice = g_device;
        g_device = Device;
        CFont::SetLanguageOverride(0);
        app = Application::GetInstance();
        savedMain = app->m_mainStrings, savedLevel = app->m_levelStrings, savedCurrent = app->m_currentStrings;
        std::vector<ov::tools::SStringTableEntry> main;
        for (int i = 0; i < 300; ++i)
            main.push_back({"STR_M" + std::to_string(i), "M"});
        main[CLevel::GAME_SAVED_STRING].text = "SAVED";
        mainStrings = OverlayStrings(main);
        levelStrings = OverlayStrings({{"STR_HELLO", "HELLO WORLD"}, {"STR_STATUS", "STATUS"}, {"STR_QUEUE", "QUEUED"},
                                       {"STR_TYPED", "ABCDEFGHIJKLMNOP"}, {"STR_HINT", "LEFT STICK WALKS"},
                                       {"STR_HINT_LEFT", "RIGHT STICK WALKS"},
                                       {"STR_HINT_SCHEME2", "TWO STICKS"},
                                       {"STR_HINT_SCHEME2_LEFT", "TWO STICKS MIRRORED"}});
        app->m_mainStrings = app->m_currentStrings = mainStrings.get();
        app->m_levelStrings = levelStrings.get();

        ASSERT_TRUE(ov::modelfile::WriteBytes("white.tga", OverlayWhiteTga(2048, 16)));
        white = CCustomResFactory::getTexture(Driver->getTextureManager(), "white.tga");
        ASSERT_TRUE(white);
        resources.Textures["white.tga"] = white;
        sprites.reset(new CSpriteManager(&resources));
        // The interface's frames: 16 x 16, centred; the digits: 8 x 12 from their position.
        resources.Files[CLevel::INTERFACE_SPRITE] = OverlaySprite(160, 16, 16, -8, -8, true);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite(CLevel::INTERFACE_SPRITE, "white.tga", false));
        resources.Files[CLevel::DIGITS_SPRITE] = OverlaySprite(10, 8, 12, 0, 0);
        // The tutorial's arrows: 24 x 24, centred.
        resources.Files["tutorial.bsprite"] = OverlaySprite(20, 24, 24, -12, -12);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite("tutorial.bsprite", "white.tga", false));
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite(CLevel::DIGITS_SPRITE, "white.tga", false));
        for (const char* font : {"menu_font_sm.bsprite", "menu_font_medium.bsprite", "menu_font_big.bsprite"}) {
            resources.Files[font] = spritefile::Write(fontfile::FixedFont(menutest::TestFontWidths(), 10, 1));
            ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite(font, std::vector<const char*>{"white.tga"}, true));
        }
        level.reset(new CLevel());
        level->SetSceneManager(Device->getSceneManager());
        level->Init();
    }
    void TearDown() override
    {
        level.reset();
        sprites.reset();
        white.reset();
        if (app) {
            app->m_mainStrings = savedMain;
            app->m_levelStrings = savedLevel;
            app->m_currentStrings = savedCurrent;
        }
        CFont::SetLanguageOverride(-1);
        g_device = savedDevice;
        g_ScreenW = savedW, g_ScreenH = savedH;
        GLDeviceTest::TearDown();
    }

    // The level's 2D layer over a plain screen (black unless asked).
    intrusive_ptr<video::CImage> Draw(const char* name, video::SColor background = video::SColor(0, 0, 0, 255))
    {
        Driver->setClearColor(background);
        EXPECT_TRUE(Driver->beginScene());
        Driver->clearBuffers(3);
        level->Render2D();
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        // OV_OVERLAY_PICTURES=<folder> keeps the pictures (for the documentation).
        if (const char* folder = std::getenv("OV_OVERLAY_PICTURES"))
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        return picture;
    }

    static const u8* At(const intrusive_ptr<video::CImage>& p, int x, int y)
    {
        return p->getData() + std::size_t(y) * p->getPitch() + 3 * std::size_t(x);
    }
    // The brightest red channel along a row from x0 to x1 (exclusive).
    static int Brightest(const intrusive_ptr<video::CImage>& p, int y, int x0, int x1)
    {
        int best = 0;
        for (int x = x0; x < x1; ++x)
            best = std::max(best, int(At(p, x, y)[0]));
        return best;
    }

    video::IVideoDriver* Driver = nullptr;
    Application* app = nullptr;
    CStrings* savedMain = nullptr;
    CStrings* savedLevel = nullptr;
    CStrings* savedCurrent = nullptr;
    std::unique_ptr<CStrings> mainStrings, levelStrings;
    int savedW = 0, savedH = 0;
    IDevice* savedDevice = nullptr;
    intrusive_ptr<video::ITexture> white;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
    std::unique_ptr<CLevel> level;
};

TEST_F(LevelScreenGL, TimedTextNoticeStatusAndQueuedMessageShowInTheirPlaces)
{
    // The timed text at (240, 100) of the 480 x 320 layout: (512, 187), centred; faded in.
    level->ShowMessageEx("STR_HELLO", 3000, 240, 100, 400, "font_small.bsprite", false, "A_VCENTER", "A_HCENTER", 0,
                         1.0f, true);
    level->UpdateTextFades(300);
    level->ShowGameSavedNotice();
    level->ShowStatusMessage("STR_STATUS");
    level->ShowMessage2("STR_QUEUE", "", "", "", 2000, 0, 0, 400, "menu_font_medium.bsprite");
    ASSERT_NE(nullptr, level->m_levelMessageQueue);
    level->m_levelMessageQueue->Update(0);
    const intrusive_ptr<video::CImage> picture = Draw("overlay_texts");
    ASSERT_TRUE(picture);

    struct SRow { const char* what; int y; int x0, x1; bool lit; };
    const SRow rows[] = {
        {"status line (top at 3/16 of the height)", 116, 480, 545, true},
        {"above the status line", 108, 0, 1024, false},
        {"timed text", 187, 470, 555, true},
        {"queued message", 200, 480, 545, true},
        {"between the message and the notice", 260, 0, 1024, false},
        {"game-saved notice (height / 1.75)", 342, 490, 535, true},
        {"left of the centred texts", 187, 0, 440, false},
    };
    for (const SRow& r : rows)
        EXPECT_EQ(r.lit, Brightest(picture, r.y, r.x0, r.x1) > 200) << r.what;
}

// A hint that names the controls shows the words of the layout in use: its version for the
// layout's index and handedness when the level's table has one (the index's, then the
// handedness's), else the plain text; changing the handedness while it shows changes its words.
TEST_F(LevelScreenGL, AHintNamesTheControlsOfTheLayoutInUse)
{
    std::unique_ptr<CGameSettings> own;
    CGameSettings* held = CGameSettings::Singleton;
    if (held == nullptr)
        own = std::make_unique<CGameSettings>();
    CGameSettings* settings = CGameSettings::Singleton;
    const int scheme = settings->m_controlScheme;
    const bool left = settings->m_leftHanded;
    struct SCase
    {
        int scheme;
        bool left;
        const char* text;
    };
    const SCase Cases[] = {{4, false, "LEFT STICK WALKS"}, {4, true, "RIGHT STICK WALKS"}, {5, true, "RIGHT STICK WALKS"},
                           {2, false, "TWO STICKS"},       {2, true, "TWO STICKS MIRRORED"}};
    for (const SCase& c : Cases) {
        settings->m_controlScheme = c.scheme;
        settings->m_leftHanded = c.left;
        level->ShowMessageEx("STR_HINT", 3000, 240, 100, 1000, "font_small.bsprite", false, "", "", 0, 1.0f, true);
        EXPECT_EQ(c.text, level->m_timedTextLines) << c.scheme << (c.left ? " left-handed" : "");
    }
    settings->m_controlScheme = 4;
    settings->m_leftHanded = false;
    level->ShowMessageEx("STR_HINT", 3000, 240, 100, 1000, "font_small.bsprite", false, "", "", 0, 1.0f, true);
    settings->m_leftHanded = true;
    level->UpdateLeftHanded();
    EXPECT_EQ("RIGHT STICK WALKS", level->m_timedTextLines) << "the shown hint follows the handedness";
    settings->m_controlScheme = scheme;
    settings->m_leftHanded = left;
}

TEST_F(LevelScreenGL, TypewriterRevealsTwentyCharactersASecond)
{
    // Left-aligned at (100, 150): (213, 281).
    level->ShowMessageEx("STR_TYPED", 5000, 100, 150, 1000, "font_tutorial.bsprite", true, "", "", 0, 1.0f, true);
    struct SStep { int ms; int characters; };
    const SStep steps[] = {{100, 2}, {400, 10}};
    for (const SStep& s : steps) {
        level->UpdateTextFades(s.ms);
        const intrusive_ptr<video::CImage> picture = Draw("overlay_typewriter");
        ASSERT_TRUE(picture);
        // Each glyph is a lit cell with a dark gap after it: count the cells along the row.
        int cells = 0;
        bool lit = false;
        for (int x = 200; x < 400; ++x) {
            const bool now = At(picture, x, 285)[0] > 200;
            cells += now && !lit ? 1 : 0;
            lit = now;
        }
        EXPECT_EQ(s.characters, cells);
        EXPECT_GT(At(picture, 214, 285)[0], 200) << "the text starts at its place";
    }
}

TEST_F(LevelScreenGL, SavedNoticeStepsDownAtHalfASecondAndFades)
{
    struct SCase { int msLeft; int level; };
    const SCase cases[] = {{800, 255}, {500, 255}, {499, 63}, {400, 51}, {0, 0}};
    for (const SCase& c : cases) {
        level->m_noticeTimer = c.msLeft;
        const intrusive_ptr<video::CImage> picture = Draw("overlay_notice");
        ASSERT_TRUE(picture);
        EXPECT_NEAR(c.level, Brightest(picture, 342, 490, 535), 3) << c.msLeft << " ms left";
    }
}

TEST_F(LevelScreenGL, InterfaceEffectDrawsOverItsRedUnderlayAndFades)
{
    level->StartInterfaceEffect(3, video::SColor(0, 0, 255, 255));
    // The frame's time scaled by the time factors (a fifth, as in bullet time), not the
    // target frame time.
    Application::GetInstance()->m_targetFrameTime = 50;
    Application::GetInstance()->m_frameStep = 10;
    intrusive_ptr<video::CImage> picture = Draw("overlay_effect");
    ASSERT_TRUE(picture);
    // Red at 100 over black, then blue at 100 over that.
    const u8* c = At(picture, 512, 300);
    EXPECT_NEAR(61, c[0], 4);
    EXPECT_NEAR(0, c[1], 4);
    EXPECT_NEAR(100, c[2], 4);
    EXPECT_EQ(0, At(picture, 530, 300)[2]) << "the frames are 16 pixels wide";
    // The layer advances the effect itself: 0.1 per millisecond of the frame.
    EXPECT_EQ(99, level->m_interfaceEffectAlpha);
    Application::GetInstance()->m_frameStep = 0;
}

TEST_F(LevelScreenGL, DigitStringsAnchorAndReplaceTheirQuads)
{
    // "12" centred on (100, 50): two 8-pixel digits and their 1-pixel gaps, 18 x 12.
    int width = 0, height = 0;
    level->GetNumericTextSize("12", &width, &height);
    EXPECT_EQ(18, width);
    EXPECT_EQ(12, height);
    EXPECT_EQ(-1, level->DrawNumericText(nullptr, 0, 0, 0, 0, nullptr));

    Driver->setClearColor(video::SColor(0, 0, 0, 255));
    ASSERT_TRUE(Driver->beginScene());
    Driver->clearBuffers(3);
    Driver->beginScene2D();
    const int end = level->DrawNumericText("12", 100, 50, 17, 0, nullptr);
    Driver->endScene2D();
    const intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
    Driver->endScene(true);
    ASSERT_TRUE(picture);
    EXPECT_EQ((44 << 16) | 109, end);
    struct SProbe { int x, y; bool lit; };
    const SProbe probes[] = {{91, 44, true}, {98, 55, true}, {99, 50, false}, {100, 50, true},
                             {107, 50, true}, {108, 50, false}, {95, 43, false}, {95, 56, false}};
    for (const SProbe& p : probes)
        EXPECT_EQ(p.lit, At(picture, p.x, p.y)[0] > 200) << p.x << ", " << p.y;

    // Into a quad batch: one quad a digit, the batch emptied first.
    ASSERT_NE(nullptr, Device->getSceneManager());
    auto* quads = new CQuadsBufferSceneNode(Device->getSceneManager()->getRootSceneNode(), 4, true);
    level->DrawNumericText("123", 0, 0, 18, 0, quads);
    EXPECT_EQ(12u, quads->getNumVertices());
    level->DrawNumericText("7", 0, 0, 18, 0, quads);
    EXPECT_EQ(4u, quads->getNumVertices());
    quads->remove();  // the scene held the only reference
}

} // namespace

namespace {

// Everything at once, as the documentation's picture shows it: bars, texts, the queued message
// and the interface effect keep their places when drawn together.
TEST_F(LevelScreenGL, OverlaysDrawnTogetherKeepTheirPlaces)
{
    level->m_cinematicActive = true;
    level->m_cinematicTarget = CLevel::CINEMATIC_TARGET;
    level->m_cinematicTime = CLevel::CINEMATIC_TARGET;
    level->ShowMessageEx("STR_HELLO", 3000, 240, 100, 400, "font_small.bsprite", false, "A_VCENTER", "A_HCENTER", 0,
                         1.0f, true);
    level->UpdateTextFades(300);
    level->ShowGameSavedNotice();
    level->ShowStatusMessage("STR_STATUS");
    level->ShowMessage2("STR_QUEUE", "", "", "", 2000, 0, 0, 400, "menu_font_medium.bsprite");
    level->m_levelMessageQueue->Update(0);
    level->StartInterfaceEffect(3, video::SColor(0, 0, 255, 255));
    const video::SColor slate(70, 80, 100, 255);
    const intrusive_ptr<video::CImage> picture = Draw("overlays", slate);
    ASSERT_TRUE(picture);
    EXPECT_EQ(0, Brightest(picture, 5, 0, 1024)) << "top bar";
    EXPECT_EQ(0, Brightest(picture, 595, 0, 1024)) << "bottom bar";
    EXPECT_GT(Brightest(picture, 116, 480, 545), 200) << "status line";
    EXPECT_GT(Brightest(picture, 342, 490, 535), 200) << "notice";
    // Red at 100 over the slate (70, 80, 100), then blue at 100 over that: each layer keeps
    // 155 / 255 of what lies below.
    const u8* c = At(picture, 512, 300);
    EXPECT_NEAR(87, c[0], 4) << "interface effect";
    EXPECT_NEAR(29, c[1], 4) << "interface effect";
    EXPECT_NEAR(137, c[2], 4) << "interface effect";
    EXPECT_LT(Brightest(picture, 116, 0, 400), 100) << "slate beside the status line";
    // The same state drawn again gives the same pixels.
    level->m_interfaceEffectAlpha = 100;
    const intrusive_ptr<video::CImage> again = Draw("overlays_again", slate);
    ASSERT_TRUE(again);
    EXPECT_EQ(0, std::memcmp(picture->getData(), again->getData(), std::size_t(picture->getPitch()) * 600));
}

} // namespace

namespace {

// The move step of a tutorial: its page types character by character in the dialog box while a
// looping arrow points at the move control of the current layout.
TEST_F(LevelScreenGL, TutorialStepTypesItsPageUnderItsArrow)
{
    ASSERT_NE(nullptr, level->StartTutorialStep(ILevelTutorialStep::MOVE));
    ILevelTutorialStep* current = level->m_currentTutorial;
    auto* run = dynamic_cast<CLevelTutorialRun*>(current);
    ASSERT_NE(nullptr, run);
    auto* step = dynamic_cast<CLevelTutorialStep*>(run->Step());
    ASSERT_NE(nullptr, step);
    // The text is drawn 60 pixels left of the screen's 1 / 1.85, centred.
    const int textX = int(1024.0 / 1.85 - 60.0);
    int frames = 0;
    while (step->GetCharactersShown() < 1.0f && frames++ < 100)
        current->Update(50);
    ASSERT_LT(frames, 100);
    int typingLit = 0;
    const int typedY = [&] {
        const intrusive_ptr<video::CImage> picture = Draw("tutorial_typing");
        // The row with the most lit pixels near the text's place holds the typed characters.
        int best = -1, bestCount = 0;
        for (int y = 0; y < 600; ++y) {
            int count = 0;
            for (int x = textX - 100; x < textX + 100; ++x)
                count += At(picture, x, y)[0] > 200 ? 1 : 0;
            if (count > bestCount)
                best = y, bestCount = count;
        }
        EXPECT_GT(bestCount, 0) << "typed characters";
        typingLit = bestCount;
        return best;
    }();
    ASSERT_GE(typedY, 0);
    // The move step points at its control from the start, while its page types.
    ASSERT_NE(nullptr, step->GetArrow());
    EXPECT_EQ("ABCDEFGHIJKLMNOP", step->GetText()) << "the move step's page, string 3 of the level's table";
    while (step->GetCharactersShown() < 16.0f && frames++ < 200)
        current->Update(50);
    ASSERT_LT(frames, 200);
    CLevelInterfaceCommon* foot = dynamic_cast<CLevelInterfaceCommon*>(level->m_currentInterface);
    ASSERT_NE(nullptr, foot);
    CButton* move = foot->GetControlScheme()->GetMoveControl();
    ASSERT_NE(nullptr, move);
    const intrusive_ptr<video::CImage> picture = Draw("tutorial_arrow");
    ASSERT_TRUE(picture);
    int lit = 0;
    for (int x = textX - 100; x < textX + 100; ++x)
        lit += At(picture, x, typedY)[0] > 200 ? 1 : 0;
    EXPECT_GT(lit, typingLit + 40) << "the whole page typed, more than the first character before";
    const u8* arrow = At(picture, move->m_pos.X, move->m_pos.Y);
    EXPECT_GT(arrow[0], 200) << "arrow at the move control " << move->m_pos.X << ", " << move->m_pos.Y;
}

} // namespace

namespace {

// The red low-health frame over the screen's centre: pulsing from 100 at 15 % health, fading at
// 0.3 per millisecond of the frame's scaled time once the player is above 20 %.
TEST_F(LevelScreenGL, LowHealthPulseShowsRedAtTheCentre)
{
    CGameObject player{1};
    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&record);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    health->SetHealth(15.0f);
    level->SetPlayer(&player);
    Application::GetInstance()->m_targetFrameTime = 50;
    Application::GetInstance()->m_frameStep = 20;  // slowed to two fifths
    struct SFrame { float health; int red; };
    const SFrame frames[] = {{15, 100}, {15, 106}, {50, 100}, {50, 94}};
    for (const SFrame& f : frames) {
        health->SetHealth(f.health);
        const intrusive_ptr<video::CImage> picture = Draw("overlay_low_health");
        ASSERT_TRUE(picture);
        EXPECT_NEAR(f.red, At(picture, 512, 300)[0], 3) << f.health << " % health";
        EXPECT_EQ(0, At(picture, 512, 300)[1]) << "red only";
    }
    level->SetPlayer(nullptr);
    Application::GetInstance()->m_frameStep = 0;
}

// Bullet time slows what the level's drawing advances: the scene's clock (its animations and
// particles) and the white flash drawn without post effects go by the frame's scaled time, not
// by the target frame time.
TEST_F(LevelScreenGL, TheSceneAndTheFlashAdvanceByTheFramesScaledTime)
{
    Application* app = Application::GetInstance();
    app->m_targetFrameTime = 50;
    app->m_frameStep = 10;
    const float before = Device->getSceneManager()->getTime();
    level->m_flashTime = 100;
    level->m_flashAlpha = 255;
    ASSERT_TRUE(Driver->beginScene());
    level->Render();
    Driver->endScene(true);
    EXPECT_FLOAT_EQ(before + 10.0f, Device->getSceneManager()->getTime());
    const intrusive_ptr<video::CImage> picture = Draw("overlay_flash");
    ASSERT_TRUE(picture);
    EXPECT_EQ(255, At(picture, 512, 300)[1]) << "white while the flash lasts";
    EXPECT_EQ(90, level->m_flashTime);
    app->m_frameStep = 0;
}

// A match client's two connection icons (frame 153, 16 x 16 about its place) on 1024 x 600:
// all its samples echoed back tint the first green, positions drawn without lead the second red.
TEST_F(LevelScreenGL, ClientConnectionIconsShowTheirQualityColours)
{
    MpManager mp;
    std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(&mp));
    comms->StartClient_BT();
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("HOST", 0, 0, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("ME", 1, 1, 0, 0, 0);
    level->StartMatch(&mp);
    mp.m_ownEchoes = 7;
    mp.m_renderLagCount = 41;
    mp.m_renderLagSum = 0;
    const intrusive_ptr<video::CImage> picture = Draw("overlay_connection_icons");
    ASSERT_TRUE(picture);
    EXPECT_EQ(100, mp.m_receptionPercent);
    EXPECT_EQ(0, mp.m_delayPercent);
    const u8* reception = At(picture, 236, 10);
    EXPECT_EQ(0, reception[0]);
    EXPECT_EQ(255, reception[1]) << "green";
    const u8* delay = At(picture, 258, 10);
    EXPECT_EQ(255, delay[0]) << "red";
    EXPECT_EQ(0, delay[1]);
    EXPECT_EQ(0, At(picture, 247, 10)[1]) << "nothing between them";
    level->EndMatch();
}

} // namespace

// The HUD's counters as the level writes them for its interfaces: over the HUD model our writer
// makes and its "hud3d" digit sprite, a number text becomes one quad per digit in the counter's
// batch, an empty text clears it, and texts or counters that name nothing change nothing. The
// shield gauges follow the player's health and, in a match, its mega shield.
namespace {

using namespace vantry;

class LevelHudDigits : public ov::test::CModelFolderTest
{
protected:
    LevelHudDigits() : CModelFolderTest("level_hud_digits") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        ASSERT_TRUE(ov::modelfile::WriteBytes("hud.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudModel())));
        collada::CColladaDatabase db("hud.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(driver.get()), false);
        ASSERT_TRUE(root);
        // The digit batches take their room from the scene's driver.
        scene = new CVeskSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
        savedScene = g_sceneManager;
        g_sceneManager = scene;
        scene->getRootSceneNode()->addChild(root.get());
        resources.Files[CLevel::DIGITS_SPRITE] = spritefile::Write(ov::hudmodel::Hud3dSprite());
        resources.AddTexture("hud.tga", 256, 256);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite(CLevel::DIGITS_SPRITE, "hud.tga", false));
        auto hud = std::make_unique<CHud>();
        hud->InitFromRoot(root.get(), nullptr);
        raw = hud.get();
        level = std::make_unique<CLevel>();
        level->SetHud(std::move(hud));
    }
    void TearDown() override
    {
        level.reset();
        if (root)
            root->remove();
        root.reset();
        g_sceneManager = savedScene;
        if (scene)
            scene->drop();
        driver.reset();
        CModelFolderTest::TearDown();
    }
    static unsigned Quads(const CQuadsBufferSceneNode* node) { return node->getNumVertices() / 4; }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<collada::CRootSceneNode> root;
    CVeskSceneManager* scene = nullptr;
    scene::CSceneManager* savedScene = nullptr;
    menutest::CMemoryResources resources;
    CSpriteManager sprites{&resources};
    CHud* raw = nullptr;
    std::unique_ptr<CLevel> level;
};

TEST_F(LevelHudDigits, CountersTakeTheNumbersOfTheirTexts)
{
    ASSERT_NE(nullptr, raw->GetGrenadeDigits());
    ASSERT_NE(nullptr, raw->GetAmmoDigits(0));
    ASSERT_NE(nullptr, raw->GetAmmoDigits(1));
    struct SCase { const char* what; int counter; const char* text; unsigned grenade, loaded, reserve; };
    const SCase cases[] = {
        {"grenades", 0, "3", 1, 0, 0},
        {"loaded rounds", 1, "30", 1, 2, 0},
        {"reserve", 2, "120", 1, 2, 3},
        {"an empty text clears", 1, "", 1, 0, 3},
        {"no digit: cleared", 0, "-", 0, 0, 3},
        {"the grenade batch keeps the lowest two", 0, "123", 2, 0, 3},
        {"a null text changes nothing", 2, nullptr, 2, 0, 3},
        {"a counter the HUD has not", 3, "9", 2, 0, 3},
        {"nor a negative one", -1, "9", 2, 0, 3},
    };
    for (const SCase& c : cases) {
        level->WriteHudDigits(c.counter, c.text);
        EXPECT_EQ(c.grenade, Quads(raw->GetGrenadeDigits())) << c.what;
        EXPECT_EQ(c.loaded, Quads(raw->GetAmmoDigits(0))) << c.what;
        EXPECT_EQ(c.reserve, Quads(raw->GetAmmoDigits(1))) << c.what;
    }
}

TEST_F(LevelHudDigits, TheInterfacesReachTheCountersThroughTheLevel)
{
    level->CreateInterface();
    ASSERT_NE(nullptr, level->GetInterfaces());
    level->GetInterfaces()->Host().DrawNumericText(1, "47");
    EXPECT_EQ(2u, Quads(raw->GetAmmoDigits(0)));
}

} // namespace

TEST_F(LevelHudDigits, MatchMegaShieldFillsItsGaugeOverAFullShield)
{
    ASSERT_NE(nullptr, raw->GetShieldGauge());
    ASSERT_NE(nullptr, raw->GetMegaShieldGauge());
    CGameObject player{1};
    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&record);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    level->SetPlayer(&player);

    // Outside a match only the shield gauge follows the health: 0 below 30 %, then linear.
    health->SetHealth(65.0f);
    raw->SetMegaShieldPercent(0.4f);
    level->UpdateShieldGauges();
    EXPECT_FLOAT_EQ(0.5f, raw->GetShieldGauge()->GetPercent());
    EXPECT_FLOAT_EQ(0.4f, raw->GetMegaShieldGauge()->GetPercent()) << "left alone";

    lantest::SFakeClock clock;
    MpManager mp;
    std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(&mp));
    comms->StartServer_BT();
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    level->StartMatch(&mp);
    struct SCase { float mega, health, shield, megaGauge; };
    const SCase cases[] = {
        {30.0f, 65.0f, 1.0f, 0.4f},   // a mega shield: the shield shows full
        {75.0f, 20.0f, 1.0f, 1.0f},
        {0.0f, 65.0f, 0.5f, 0.0f},    // none: the health's shield, an empty mega gauge
        {-2.0f, 20.0f, 0.0f, 0.0f},   // decayed below 0 counts as none
    };
    for (const SCase& c : cases) {
        mp.GetPlayer(0)->m_extraHealth = c.mega;
        health->SetHealth(c.health);
        level->UpdateShieldGauges();
        EXPECT_FLOAT_EQ(c.shield, raw->GetShieldGauge()->GetPercent()) << c.mega;
        EXPECT_FLOAT_EQ(c.megaGauge, raw->GetMegaShieldGauge()->GetPercent()) << c.mega;
    }
    level->EndMatch();
    level->SetPlayer(nullptr);
}

TEST_F(LevelHudDigits, TheLevelShakesItsHudAndNothingWithoutOne)
{
    level->ShakeHud(250, 1.5f);
    EXPECT_EQ(250, raw->m_shakeRemaining);
    level->SetHud(nullptr);
    level->ShakeHud(100, 2.0f); // no HUD: nothing to shake, nothing fails
    EXPECT_EQ(nullptr, level->GetHud());
}

// The level's compass (library object 2024): made hidden when the load begins, and at the
// level's last set-up hung in the scene with its meshes on their own rendering layer, which
// the scene draws after the level's geometry. Each level frame places it ahead of the camera,
// turned toward the player's guide waypoint, while there is one to show.
namespace {

// A model's mesh node as the model database makes it (only its kind matters here).
class CCompassMeshNode : public vantry::scene::CEmptySceneNode
{
public:
    CCompassMeshNode() : CEmptySceneNode(-1) {}
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::collada::ESNT_DAE_MESH; }
};

} // namespace

TEST(LevelCompass, TheCompassMeshesDrawOnTheirOwnLayer)
{
    std::vector<vantry::scene::ISceneNode*> meshes;
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&meshes](const char* file) {
        auto* root = new vantry::scene::CEmptySceneNode(-1);
        if (std::string(file) == "compass.bdae") {
            for (int i = 0; i < 2; ++i) {
                auto* mesh = new CCompassMeshNode();
                root->addChild(mesh);
                meshes.push_back(mesh);
                mesh->drop();
            }
        }
        return root;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "compass.bdae";
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CLevel::COMPASS_TEMPLATE, "compass", {}, {{1, true, mesh}}}});
    {
        CLevel level;
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        level.InitLoading("");
        ASSERT_NE(nullptr, level.GetCompass());
        ASSERT_EQ(2u, meshes.size());
        EXPECT_FALSE(level.GetCompass()->IsVisible());
        level.Init();
        for (const vantry::scene::ISceneNode* node : meshes)
            EXPECT_EQ(CLevel::COMPASS_LAYER, node->getRenderingLayer());
    }
    SetObjectSceneBuilder(previous);
}

namespace {

// Stands in for the player's machine-gun component: only its type and enabled flag count.
struct SMachineGun : IComponent
{
    explicit SMachineGun(CGameObject* owner) : IComponent(CPlayerMachineGunComponent::TYPE, owner) {}
};

} // namespace

TEST(LevelCompass, EachFrameHangsItAheadOfTheCameraTurnedToTheGuideWaypointUntilARestart)
{
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "compass.bdae";
    const std::vector<unsigned char> library =
        golfile::WriteLibrary({{CLevel::COMPASS_TEMPLATE, "compass", {}, {{1, true, mesh}}}});
    CComponentLevelProperties properties;
    properties.m_value14 = 50.0f;  // the compass distance ahead of the camera
    properties.m_value15 = 10.0f;  // and its lift along the camera's up axis
    properties.m_farClip = CGameCamera::ZFAR;  // the level's far plane is program-wide: left as it is
    levelfile::SLevel file;
    file.Add(levelfile::Properties(properties));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    // The camera rides a rig that moved this frame, before any scene update.
    auto* rig = new vantry::scene::CEmptySceneNode(-1);
    scene->getRootSceneNode()->addChild(rig);
    rig->drop();
    auto* camera = new vantry::scene::CCameraSceneNode(-1, vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(0, 1, 0), false);
    rig->addChild(camera);
    camera->drop();
    scene->setActiveCamera(camera);
    scene->getRootSceneNode()->updateAbsolutePosition(true);

    CGameObject player(1);
    auto* base = new CPlayerBaseComponent(&player);
    player.AddComponent(base);
    auto* gun = new SMachineGun(&player);
    player.AddComponent(gun);
    CWayPointObject waypoint(nullptr);
    waypoint.m_position[0] = 100.0f;  // ahead along +x from the player
    {
        CLevel level;
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        level.InitLoading("");
        level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "compass.lvc");
        while (level.LoadStep()) {
        }
        level.Init();
        level.SetSceneManager(scene.get());
        level.SetPlayer(&player);
        CGameObject* compass = level.GetCompass();
        ASSERT_NE(nullptr, compass);

        struct SCase
        {
            const char* what;
            bool guided, controls, onGun, shown;
        };
        const SCase cases[] = {
            {"guided", true, true, false, true},
            {"no waypoint to point at", false, true, false, false},
            {"the controls off", true, false, false, false},
            {"on the machine gun", true, true, true, false},
        };
        for (const SCase& c : cases) {
            rig->setPosition(vantry::core::vector3df(300, 0, 0));
            base->m_currentWayPoint = c.guided ? &waypoint : nullptr;
            level.EnableControls(c.controls);
            gun->Enable(c.onGun);
            level.Update(50);
            EXPECT_EQ(c.shown, compass->IsVisible()) << c.what;
            if (!c.shown)
                continue;
            const vantry::core::matrix4& m = camera->getAbsoluteTransformation();
            const vantry::core::vector3df expected = vantry::core::vector3df(300, 0, 0) -
                                                     vantry::core::vector3df(m[8], m[9], m[10]) * 50.0f +
                                                     vantry::core::vector3df(m[4], m[5], m[6]) * 10.0f;
            EXPECT_NEAR(expected.X, compass->GetPosition().X, 1e-3f) << c.what;
            EXPECT_NEAR(expected.Y, compass->GetPosition().Y, 1e-3f) << c.what;
            EXPECT_NEAR(expected.Z, compass->GetPosition().Z, 1e-3f) << c.what;
            EXPECT_NEAR(-90.0f, compass->GetRotation().Z, 1e-3f) << c.what << ": turned toward +x";
        }
        // A restart takes the guide away with the life it belonged to (a checkpoint brings back
        // the one it saved): the compass points nowhere after it.
        base->m_currentWayPoint = &waypoint;
        level.EnableControls(true);
        gun->Enable(false);
        level.Update(50);
        ASSERT_TRUE(compass->IsVisible());
        level.RestartLevel(true);  // no state stack here: the level's own share of the restart
        level.Update(50);
        EXPECT_EQ(nullptr, base->m_currentWayPoint);
        EXPECT_FALSE(compass->IsVisible()) << "the compass still points at the guide of the life before";
        level.SetPlayer(nullptr);
        level.SetSceneManager(nullptr);
    }
}

// The level's 2D layer draws the pop-up of an achievement just earned over the interfaces, and
// leaves it out during a cinematic. The interface sprite is a blue block as the pop-up's body
// (frame 184) and its animations hold that frame.
namespace {

bool PopupWrite(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A 64 x 64 blue picture; every frame shows it whole 480 pixels right of the paint position.
std::vector<std::uint8_t> PopupPicture()
{
    ov::tools::STGAFile f;
    f.Width = 64;
    f.Height = 64;
    f.Descriptor = 0x20;
    for (int i = 0; i < 64 * 64; ++i)
        f.Data.insert(f.Data.end(), {200, 40, 30});  // B, G, R
    return ov::tools::writeTGA(f);
}

std::vector<std::uint8_t> PopupSprite()
{
    spritefile::Sprite s;
    spritefile::Module m;
    m.width = 64;
    m.height = 64;
    s.modules.push_back(m);
    for (int frame = 0; frame <= CGameTrophy::POPUP_WIDTH_FRAME; ++frame) {
        spritefile::FrameModule fm;
        fm.x = 480;
        s.fmodules.push_back(fm);
        spritefile::Frame fr;
        fr.first = std::uint16_t(frame);
        fr.count = 1;
        s.frames.push_back(fr);
    }
    for (int anim = 0; anim <= CGameTrophy::POPUP_ANIM_CLOSE; ++anim) {
        spritefile::AnimFrame af;
        af.frame = std::uint16_t(CGameTrophy::POPUP_WIDTH_FRAME);
        af.duration = 1;
        s.aframes.push_back(af);
        spritefile::Anim a;
        a.first = std::uint16_t(anim);
        a.count = 1;
        s.anims.push_back(a);
    }
    return spritefile::Write(s);
}

class LevelPopupGLTest : public testsupport::GLDeviceTest
{
protected:
    LevelPopupGLTest() : GLDeviceTest("level_popup") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        if (!PopupWrite(folder + "/interface.tga", PopupPicture()) ||
            !PopupWrite(folder + "/interface.bsprite", PopupSprite())) {
            error = "cannot write the interface sprite";
            return false;
        }
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
};

bool PopupBlue(int x, int screenY)
{
    const std::uint32_t p = testsupport::GLTestContext::ReadPixel(x, 599 - screenY);
    return std::abs(int(p & 0xFF) - 30) < 8 && std::abs(int((p >> 8) & 0xFF) - 40) < 8 &&
           std::abs(int((p >> 16) & 0xFF) - 200) < 8;
}

} // namespace

TEST_F(LevelPopupGLTest, TheLevelDrawsThePopUpOutsideCinematics)
{
    g_device = Device;
    g_ScreenW = 1024;
    g_ScreenH = 600;
    CSpriteManager sprites;
    ASSERT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite("interface.bsprite", "interface.tga", false));
    // The achievements of an application an earlier test left are current again once this test's
    // own are gone (their end leaves none current), so later tests still find them.
    struct SKeepTrophy
    {
        CGameTrophy* kept = CGameTrophy::Singleton;
        ~SKeepTrophy() { CGameTrophy::Singleton = kept; }
    } keepTrophy;
    CGameTrophy trophy;
    {
        CLevel level;  // takes the pop-up's sprite
        level.SetSceneManager(Device->getSceneManager());
        level.Init();
        ASSERT_NE(nullptr, trophy.GetPopupInstance());
        trophy.AchievementEnableByStringId(583);
        trophy.AchievementDoneByStringId(583);
        for (int i = 0; i < 4 && trophy.m_popupPhase != 3; ++i)
            trophy.Update(50);
        ASSERT_EQ(3, trophy.m_popupPhase);
        vantry::video::IVideoDriver* driver = Device->getVideoDriver();
        const int top = 600 / 4;
        for (const bool cinematic : {false, true}) {
            level.m_cinematicActive = cinematic;
            driver->setClearColor(vantry::video::SColor(0, 0, 0, 255));
            ASSERT_TRUE(driver->beginScene());
            driver->clearBuffers(1);
            level.Render2D();
            driver->endScene(false);
            EXPECT_EQ(!cinematic, PopupBlue(480 + 32, top + 32)) << (cinematic ? "in a cinematic" : "in play");
            EXPECT_FALSE(PopupBlue(480 - 10, top + 32));
        }
    }
    EXPECT_EQ(nullptr, trophy.GetPopupInstance()) << "the level's end takes the sprite away";
    g_device = nullptr;
}

// The level's 2D layer on the OpenGL ES driver (headless EGL), checked by pixel probes: the
// letterbox bars at the top and bottom, a fade in half way over the picture below (over the top
// bar, under the bottom one), with the in-game interfaces built and drawn (no sprite files are
// loaded here, so they add nothing of their own to the picture).
namespace {

class LevelDrawGLTest : public testsupport::GLDeviceTest
{
protected:
    LevelDrawGLTest() : GLDeviceTest("level_draw") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
};

struct SLevelRGB { int r, g, b; };

SLevelRGB LevelPixel(int x, int screenY)
{
    // GL rows count from the bottom.
    const std::uint32_t p = testsupport::GLTestContext::ReadPixel(x, 599 - screenY);
    return {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
}

bool LevelNear(const SLevelRGB& a, const SLevelRGB& b)
{
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

TEST_F(LevelDrawGLTest, BarsAndAHalfFadeReachTheScreen)
{
    CLevel level;
    level.SetSceneManager(Device->getSceneManager());
    level.Init();
    vantry::video::IVideoDriver* driver = Device->getVideoDriver();
    ASSERT_NE(nullptr, driver);

    // In a cinematic: bars of 20 pixels. A white fade in of 1000 ms, half gone.
    level.m_cinematicActive = true;
    level.m_cinematicTarget = CLevel::CINEMATIC_TARGET;
    level.m_cinematicTime = CLevel::CINEMATIC_TARGET;
    ASSERT_EQ(20, level.GetLetterboxHeight());
    level.StartFade(1, 1000, 0xFFFFFF);
    level.UpdateFade(500);
    const int alpha = level.GetFadeOpacity();
    ASSERT_EQ(127, alpha);

    driver->setClearColor(vantry::video::SColor(0, 160, 0, 255));
    ASSERT_TRUE(driver->beginScene());
    driver->clearBuffers(1);
    level.Render2D();
    driver->endScene(false);  // the 2D batch reaches the framebuffer here

    struct SProbe { const char* what; int x; int y; SLevelRGB colour; };
    const int mixedGreen = (160 * (255 - alpha) + 255 * alpha) / 255;
    const int mixedOther = 255 * alpha / 255;
    const SProbe probes[] = {
        // The top bar goes under the fade, the bottom bar over it.
        {"top bar", 512, 5, {mixedOther, mixedOther, mixedOther}},
        {"top bar's last row", 1000, 19, {mixedOther, mixedOther, mixedOther}},
        {"below the top bar", 512, 21, {mixedOther, mixedGreen, mixedOther}},
        {"centre", 512, 300, {mixedOther, mixedGreen, mixedOther}},
        {"above the bottom bar", 20, 578, {mixedOther, mixedGreen, mixedOther}},
        {"bottom bar", 512, 590, {0, 0, 0}},
    };
    for (const SProbe& p : probes) {
        const SLevelRGB got = LevelPixel(p.x, p.y);
        EXPECT_TRUE(LevelNear(got, p.colour))
            << p.what << ": " << got.r << "," << got.g << "," << got.b << " expected " << p.colour.r << ","
            << p.colour.g << "," << p.colour.b;
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), testsupport::GLTestContext::TakeError());
}

} // namespace
