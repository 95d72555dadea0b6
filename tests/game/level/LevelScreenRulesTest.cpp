// The rules behind what the level draws over the scene, checked without a GPU: where a grenade's
// warning marker goes and how opaque it is, the low-health pulse, the typewriter's character
// count over UTF-8, the timed text's font by name, the level's own message box and queue, and
// the match overlays (event feed, join and leave list, XP message) through a recording output.
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "engine/io/CMemoryReadFile.h"
#include "game/app/CStrings.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "platform/Rand.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using vantry::core::vector3df;

// Each row puts the screen centre at (512, 300), so the 110 pixel ring gives 622 and 402 across,
// 190 and 410 down. Screen y grows downwards, which is why a grenade ahead lands at the smaller y.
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
        // A hidden marker has no defined position or alpha here, so the zeros in those rows are
        // fillers that are not compared.
        if (!shown)
            continue;
        EXPECT_EQ(c.x, x) << c.what;
        EXPECT_EQ(c.y, y) << c.what;
        EXPECT_EQ(c.alpha, alpha) << c.what;
    }
}

TEST(LevelScreenRules, LowHealthPulsesBetween100And255AndFadesAboveTheMark)
{
    // One level runs through the whole table, so each row starts from the alpha and direction the
    // row before left behind; moving a row changes the results after it.
    CLevel level;
    // At 15 % of the maximum: from nothing straight to 100, rising 0.3 per ms, turning at 255
    // and at 99 or less.
    struct SStep { float health; int ms; int alpha; float speed; };
    // Traced with 0.3 per ms: 100 + 60 = 160, 160 + 120 = 280 held at 255, 255 - 90 = 165, 165 -
    // 90 = 75 lifted to 100, then 100 - 30 = 70 and 70 - 300 stopped at 0.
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
        // An exact float comparison works because the speed only changes sign; it is not
        // accumulated. The fade above 20 % leaves the stored direction untouched.
        EXPECT_EQ(s.speed, level.m_lowHealthSpeed) << s.health << " % after " << s.ms << " ms";
    }
    // The last step left the alpha at 100, so the 0 below can only come from the reset.
    level.ReInit();
    EXPECT_EQ(0, level.m_lowHealthAlpha);
}

// The typewriter reveals whole characters, so the byte count must end on a character boundary:
// cutting inside a UTF-8 sequence would hand the font a broken character.
TEST(LevelScreenRules, TypewriterCountsCharactersNotBytes)
{
    struct SCase { const char* text; int characters; int bytes; };
    // The literal holding the accented letter is split before "B" because a hex escape takes in as
    // many hex digits as follow, and B is one of them. Asking for more characters than the text
    // has gives its full length, 3 bytes for "ABC" and 10.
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
    // The function gets only a name, yet the same name gives two results below, so it also depends
    // on which fonts are loaded at the time.
    menutest::CMemoryResources resources;
    CSpriteManager sprites(&resources);
    struct SCase { const char* requested; bool bigLoaded; const char* font; };
    // A font stays loaded once a row has loaded it, so the row that needs the big font absent has
    // to come before the first row that loads it. Unknown and null names both fall back to the
    // medium font.
    const SCase cases[] = {
        {"font_small.bsprite", false, "menu_font_medium.bsprite"},
        {"font_tutorial.bsprite", false, "menu_font_sm.bsprite"},
        {"menu_font_blue.bsprite", false, "menu_font_medium.bsprite"},
        {"menu_font_blue.bsprite", true, "menu_font_big.bsprite"},
        {"anything_else.bsprite", true, "menu_font_medium.bsprite"},
        {nullptr, true, "menu_font_medium.bsprite"},
    };
    for (const SCase& c : cases) {
        // Loads the big font once; the later rows that ask for it find it already there.
        if (c.bigLoaded && !sprites.ExistsFont("menu_font_big.bsprite")) {
            ASSERT_EQ(1, menutest::LoadTestFont(sprites, resources, "menu_font_big.bsprite"));
        }
        EXPECT_STREQ(c.font, CLevel::TimedTextFontName(c.requested)) << (c.requested ? c.requested : "null");
    }
}

std::unique_ptr<CStrings> OverlayRulesStrings(const std::vector<ov::tools::SStringTableEntry>& e)
{
    // Holds the bytes the three readers below are opened on. It is declared before them, so it is
    // destroyed after them.
    ov::tools::SStringTableFiles files;
    // EXPECT is used in this helper because the ASSERT macros return without a value, which does
    // not compile in a function that returns a table.
    EXPECT_TRUE(ov::tools::writeStringTable(e, files));
    std::unique_ptr<CStrings> table(new CStrings());
    // The reader is created holding one reference; the false passed to the pointer makes it take
    // that one over instead of adding a second, which would leak the reader.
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
    // Saves the application's three table pointers, then points them at tables owned by this
    // object. Tests that build one must let it outlive whatever looks strings up.
    SOverlayStrings()
    {
        app = Application::GetInstance();
        savedMain = app->m_mainStrings, savedLevel = app->m_levelStrings, savedCurrent = app->m_currentStrings;
        std::vector<ov::tools::SStringTableEntry> main;
        // An entry's position is its string id, so the table must be longer than the highest id
        // used. Ids not renamed below stay the single letter "M", which lets a test count one
        // glyph for them, as the XP test does with 847.
        for (int i = 0; i < 900; ++i)
            main.push_back({"STR_M" + std::to_string(i), "M"});
        // The texts differ in length on purpose where tests tell them apart by glyph count: "OURS"
        // is 4 and "THEIRS" is 6.
        main[446].text = "JOINED";
        main[823].text = "%s JOINS BLUE";
        main[848].text = "XP";
        main[569].text = "FROZEN";
        main[580].text = "OURS";
        main[581].text = "THEIRS";
        main[CLevel::LEAVE_COUNTDOWN_STRING].text = "LEAVING";
        mainTable = OverlayRulesStrings(main);
        levelTable = OverlayRulesStrings({{"STR_PAGE", "PAGE"}, {"STR_SPEAKER", "S"}});
        // The current table is a separate pointer and has to be switched too, otherwise lookups
        // through it would still reach the previous table.
        app->m_mainStrings = app->m_currentStrings = mainTable.get();
        app->m_levelStrings = levelTable.get();
    }
    // The destructor body runs before the members are destroyed, so the application is back on its
    // former tables before these two are freed.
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

TEST(LevelScreenRules, TheLevelMakesItsOwnMessageBoxAndQueueUnlessHandedOver)
{
    // Declared ahead of the levels so that the tables are still installed when the levels are
    // destroyed.
    SOverlayStrings strings;
    {
        CLevel level;
        level.CreateMessages();
        ASSERT_NE(nullptr, level.m_levelMessage);
        ASSERT_NE(nullptr, level.m_levelMessageQueue);
        // The flag is static and shared by all boxes, so it is lowered first; otherwise a box left
        // open by another test would satisfy the check below.
        ILevelMessage::bIsMessageActive = false;
        // Two pages with one time each. They form one message, so the log gains a single entry
        // that holds two values.
        level.ShowMessage({"STR_PAGE", "STR_PAGE"}, {3, 3}, "STR_SPEAKER", 0);
        EXPECT_TRUE(ILevelMessage::bIsMessageActive) << "the box opened";
        ASSERT_EQ(1u, level.m_messageLog.size());
        EXPECT_EQ(2u, level.m_messageLog[0].values.size());
        // The queue is a real one: ten wait, the eleventh is dropped.
        for (int i = 0; i < 11; ++i)
            level.ShowMessage2("STR_PAGE", "", "", "", 100, 0, 0, 200, "menu_font_medium.bsprite");
        // The count stops at the number of slots even after eleven calls, which shows that the
        // surplus message is refused and does not overwrite a waiting one.
        EXPECT_EQ(int(ILevelMessageQueue::SLOTS), level.m_levelMessageQueue->m_waiting);
    }
    {
        // The smallest box that can be created: it does nothing and exists only so that its
        // address can be compared.
        struct SHandedBox : ILevelMessageBox
        {
            void Update(int) override {}
            bool Init(const std::vector<int>&, const std::vector<int>&, int) override { return true; }
        } box;
        CLevel level;
        // The box lives on the stack and stays the test's own, so the level may only point at it.
        // It is declared before the level and therefore outlives it.
        level.m_levelMessage = &box;
        level.CreateMessages();
        EXPECT_EQ(&box, level.m_levelMessage);
        // Box and queue are decided separately: handing over a box does not stop the level from
        // making the queue it still lacks.
        EXPECT_NE(nullptr, level.m_levelMessageQueue);
    }
    // The first block left the static flag raised; lowering it keeps this test from affecting the
    // ones that follow.
    ILevelMessage::bIsMessageActive = false;
}

// A host (or a client) of four players (teams 1, 2, 1, 2, named P0..P3), the local player 0,
// and a level in its match; the interface sprite's frame i is the module at texture x = 10 i, so a recorded
// draw tells its frame.
struct SOverlayMatch
{
    // Builds the match from the bottom up: comms in their role, then the players, the game
    // details, the screen size, the sprites and fonts, and last the level, which joins a match
    // that is already complete.
    explicit SOverlayMatch(int gameType, bool client = false)
    {
        // The comms get the address of the manager that adopts them, so the manager must not move;
        // as a member of this object it stays in place.
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(&mp));
        if (client)
            c->StartClient_BT();
        else
            c->StartServer_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        // All slots are first filled with no device, then the first four get one. Ids from 4 up
        // thus exist as slots without a player, which the kill feed test uses with id 7.
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 4; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice(("P" + std::to_string(id)).c_str(), id, id, 0, 0, 0);
            // Ids 0 to 3 give teams 1, 2, 1, 2, so the local player 0 has player 2 as team mate
            // and players 1 and 3 as opponents.
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
        // The mode has to be written before the update call, which works from these details.
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        // The screen size is global, so it is saved here and put back in the destructor. The
        // positions the tests expect are worked out for 1024 x 600.
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        spritefile::Sprite s;
        // 160 frames cover the highest one the tests look for, 153. The last module ends at 159 x
        // 10 + 8 = 1598, inside the 2048 wide texture.
        for (int i = 0; i < 160; ++i) {
            spritefile::Module m;
            m.x = int16_t(i * 10);
            m.width = 8;
            m.height = 8;
            s.modules.push_back(m);
            // Frame i has one frame module, which points at module i; this one to one chain is
            // what lets the source x stand for the frame number.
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
        // The player is set before the match starts so that the level already knows its local
        // player when it joins.
        level->SetPlayer(&player);
        level->StartMatch(&mp);
    }
    ~SOverlayMatch()
    {
        // The level goes first, while the manager, sprites and player it refers to are all still
        // alive.
        level.reset();
        // Only ArmLocalPlayer adds a PlayerComponent, so its presence tells that the global object
        // manager points at this object's own. It is cleared before the member that owns that
        // manager is destroyed.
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
        // The one entry carries the id passed in, so the player holds exactly that weapon, and
        // asking for another id, such as 1009 after arming with 1008, finds none.
        table->m_weapons = {{weaponId, true, true}};
        // The same table is stored under both the ordinary and the match record, so the arsenal is
        // the same whichever of the two is looked up.
        weaponLibrary = golfile::WriteLibrary({
            {weaponId, "gun", {}, {{58, true, weapon}}},
            {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, table}}},
            {CWeaponManager::RECORD_OBJECT_MP, "match weapons", {}, {{57, true, table}}},
        });
        // The manager is given the address of the library's bytes, so they are kept in a member
        // declared before it and are freed after it.
        weaponObjects = std::make_unique<CGameObjectManager>(weaponLibrary.data(),
                                                             static_cast<unsigned int>(weaponLibrary.size()), nullptr);
        // The manager is installed before the player component is made, so that it is already in
        // place for the weapon records.
        SetCombatObjectManager(weaponObjects.get());
        player.AddComponent(new PlayerComponent(&player));
        // One frame of one 8 x 8 module. Its separate texture is what lets Record tell the
        // weapon's icon from interface frames and glyphs.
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
        // Old draws are thrown away first, so the counts below belong to this one call of the
        // overlay.
        out.Draws.clear();
        (level.get()->*overlay)();
        frames.clear();
        glyphs = 0;
        weaponIconDraws = 0;
        // The weapon texture exists only after ArmLocalPlayer. Looking it up with find avoids
        // adding an empty entry to the map, as the index operator would.
        const auto weaponTexture = resources.Textures.find("weapon.tga");
        for (const menutest::SDraw& d : out.Draws) {
            // Sorts draws by texture: the interface sprite gives a frame number (source x 1410 is
            // frame 141), the weapon sprite is counted apart, and what is left counts as a glyph,
            // plain rectangles without a texture included.
            if (d.Texture == resources.Textures["interface.tga"].get())
                frames.insert(d.Source.UpperLeftCorner.X / 10);
            else if (weaponTexture != resources.Textures.end() && d.Texture == weaponTexture->second.get())
                ++weaponIconDraws;
            else
                ++glyphs;
        }
    }
    // Members are destroyed in reverse order, so the strings come first to be restored last, and
    // the player and level stand after the weapon objects and sprites they use.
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
            // The middle of the glyph is compared, not its top, so letters of different height on
            // one line fall within the same 6 pixel band.
            const int middle = (d.Destination.UpperLeftCorner.Y + d.Destination.LowerRightCorner.Y) / 2;
            // The lookup uses at because the method is const and the index operator could insert.
            // Rectangles without a texture count here too; OverlayGlyphsNear leaves them out.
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
        // The icon kind matters only without a headshot: the headshot row passes kind 0 and still
        // expects frame 136, not the weapon's icon.
        int icon;
        std::set<int> frames;
        bool weaponIcon;
        bool names;
    };
    // Frame 141 is drawn in all rows, even those where a bad id suppresses names and icon. A
    // missing killer and a killer equal to the victim both give frame 140 in place of the weapon
    // icon.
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
        // A new match for each row, so that no message from the row before is still in the feed.
        SOverlayMatch m(0);
        m.ArmLocalPlayer(1008);
        m.level->ShowMessageMp(c.a, c.b, 3000, c.weapon, c.headshot, c.icon, 3, 0, 1.0f);
        // Moves the fade on before drawing, so the feed is looked at 300 ms into the message and
        // not at its very first instant.
        m.level->UpdateTextFades(300);
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(c.frames, m.frames) << c.what;
        // Compared as an exact count: the weapon's icon must be drawn once, not merely appear.
        EXPECT_EQ(c.weaponIcon ? 1 : 0, m.weaponIconDraws) << c.what;
        EXPECT_EQ(c.names, m.glyphs > 0) << c.what;
    }
}

TEST(LevelScreenRules, JoinListDropsSlotsOlderThan1999Ms)
{
    SOverlayMatch m(1);
    // Empties the list so that the message added next sits in slot 0, the slot read below.
    m.mp.ResetConnectionMsg();
    m.mp.AddNewConnectionMsg("NEW", 1, 2);  // player 2 of team 1 in a team game: "%s JOINS BLUE"
    m.clock.Advance(1999);
    m.Record(&CLevel::RenderMultiplayerConnectStatus);
    EXPECT_EQ(1, m.mp.GetConnectionMsg(0).kind);
    // The name replaces the %s, giving 3 + 11 = 14 characters. The count matches the string length
    // because spaces are recorded as draws too.
    EXPECT_EQ(int(std::string("NEW JOINS BLUE").size()), m.glyphs);
    m.clock.Advance(1);
    m.Record(&CLevel::RenderMultiplayerConnectStatus);
    // Nothing but the overlay ran since the last check, so drawing the list is also what frees an
    // expired slot, at 2000 ms exactly.
    EXPECT_EQ(-1, m.mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(0, m.glyphs);
}

TEST(LevelScreenRules, XpMessageOnlyForTheLocalPlayerAndWhileItLasts)
{
    SOverlayMatch m(0);
    // The third argument is the player the message is for: 3 here, while the local player is 0.
    m.level->ShowMessageHudXpMp(848, 25, 3, 0, 0, 1.0f);  // another player's
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(0, m.glyphs);
    m.level->ShowMessageHudXpMp(848, 25, 0, 0, 0, 1.0f);
    m.level->UpdateTextFades(100);
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(2 + 2, m.glyphs) << "\"XP\" and \"25\" (string 848 shows the value without a sign)";
    // The new message takes the place of the one before. With both on screen the count would be 8,
    // not 4.
    m.level->ShowMessageHudXpMp(847, 25, 0, 0, 0, 1.0f);
    m.level->UpdateTextFades(100);
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(1 + 3, m.glyphs) << "\"M\" and \"+25\"";
    // The second message had run for 100 ms; 2000 more carry it past its end.
    m.level->UpdateTextFades(2000);
    m.Record(&CLevel::RenderHudXpMessages);
    EXPECT_EQ(0, m.glyphs);
}

} // namespace

namespace {

TEST(LevelScreenRules, MatchMusicPicksAnyTrackOfTheListTheLastOneToo)
{
    // A fixed seed makes the picks the same on each run, so the check that all tracks appear
    // cannot fail by chance now and then.
    platform::SRand(7);
    // With no tracks, or a negative count, there is nothing to pick and the result is -1, which a
    // caller has to check before using it as an index.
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
        // The picks are all within 0 to count - 1, so as many different values as there are tracks
        // means that each index came up, the last one included.
        EXPECT_EQ(std::size_t(count), picked.size()) << count << " tracks";
    }
}

} // namespace

namespace {

TEST(LevelScreenRules, FreeingCountsDownThreeSecondsFromTheLongestRunning)
{
    // A stamp is the time a freeing began, with 0 meaning none, so the longest running is the
    // smallest stamp that is not 0.
    struct SCase { const char* what; std::vector<std::uint32_t> stamps; std::uint32_t now; int seconds; };
    // Seconds are rounded up: 1 to 1000 ms elapsed show 3, 1001 to 2000 show 2, 2001 to 3000 show
    // 1. No time elapsed gives 0, the same as not running.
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
        // Entries the row does not name stay 0 and so count as not running.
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
        // Timers are kept by the player being freed and indexed by the one who frees, so this is
        // player 2 at work on the local player. 500 ms in still shows 3.
        m.mp.GetPlayer(0)->m_unfreezeTimers[2] = m.clock.Ms() - 500;  // player 2 frees us
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(6, m.GlyphsNear(25)) << "FROZEN";
        EXPECT_EQ(1, m.GlyphsNear(40)) << "3 seconds left";
        m.mp.GetPlayer(0)->m_frozen = false;
        // Our own timer is cleared so that the next count can only come from the player we are
        // freeing.
        m.mp.GetPlayer(0)->m_unfreezeTimers[2] = 0;
        // The other direction: the record belongs to player 3 and the index is the local player.
        // 1500 ms in shows 2, on the same line at y = 40, but without the "FROZEN" text.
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
    // Read as a format, %s and %n would reach for arguments that were not passed. Shown plainly,
    // the text gives 9 glyphs.
    const char text[] = "%s%n 100%";  // from a peer: shown as it stands, never a format
    std::memcpy(m.mp.m_customMessage, text, sizeof text);
    m.mp.m_customShown = true;
    m.Record(&CLevel::RenderMultiplayerMessage);
    // The first draw takes the flag down and starts the five seconds, so the time counts from when
    // the text is first shown, not from when it arrived.
    EXPECT_FALSE(m.mp.m_customShown) << "taken";
    const int shown = m.GlyphsNear(250);
    EXPECT_EQ(int(sizeof text) - 1, shown);
    m.clock.Advance(4999);
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_EQ(shown, m.GlyphsNear(250));
    // Reaches 5000 ms after the first draw: the text is still there at 4999 and gone at 5000.
    m.clock.Advance(1);
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_EQ(0, m.GlyphsNear(250));
}

} // namespace

namespace {

// The draws of the last recorded overlay that were frame `frame` of the interface sprite.
std::vector<menutest::SDraw> OverlayFrameDraws(const SOverlayMatch& m, int frame)
{
    // Matches keep the order in which they were drawn, and the connection icon tests rely on that
    // to tell the first icon from the second.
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
        // Rectangles have no texture. The dark band of the leave countdown has its middle at y =
        // 300, right on the line of its text, and would be counted as an eighth glyph of
        // "LEAVING".
        if (d.Texture != nullptr && d.Texture != m.resources.Textures.at("interface.tga").get() && std::abs(middle - y) <= 6)
            ++n;
    }
    return n;
}

TEST(LevelScreenRules, ConnectionIconsPlaceThemselvesByScreen)
{
    struct SCase { int w, h; float scale; int shift, row; };
    // The scale is the width over 480 for 1024 x 600, 854 x 480 and 800 x 480 (854 / 480 =
    // 1.7791667), and over 960 for 1024 x 768. The 960 x 640 and upright 600 x 1024 screens are
    // left unscaled.
    const SCase cases[] = {
        {1024, 600, 2.1333334f, -30, 9}, {1024, 768, 1.0666667f, -10, 6}, {854, 480, 1.7791667f, -10, 7},
        {800, 480, 1.6666666f, -10, 7},  {960, 640, 1.0f, 0, 5},          {600, 1024, 1.0f, 0, 5},
    };
    for (const SCase& c : cases) {
        float scale = 0.0f;
        // Starts from values that no row expects, so an output left unwritten shows up as a
        // failure.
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
    // The percentage is echoes x 100 / 7 with the fraction cut off: 3 gives 42 and 9 gives 128.
    // The 499 and 1 ms rows together make one period, which shows that a draw before its end does
    // not restart it.
    const SStep steps[] = {
        {7, 500, 100},  // a full period: rated
        {3, 499, 100},  // not yet a period: the last rating stays
        {3, 1, 42},
        {0, 500, 0},
        {9, 500, 128},  // more than expected: the icon stays green
    };
    // Starts the period at the present time, so that the first wait of 500 ms completes it
    // exactly.
    m.mp.m_lagStatsResetTime = m.clock.Ms();
    for (const SStep& s : steps) {
        // The counter is set anew in each row, so the two rows with 3 echoes do not add up to 6.
        m.mp.m_ownEchoes = s.echoes;
        m.clock.Advance(s.wait);
        m.Record(&CLevel::RenderLossLagStatus);
        EXPECT_EQ(s.percent, m.mp.m_receptionPercent) << s.echoes << " after " << s.wait;
        const std::vector<menutest::SDraw> icons = OverlayFrameDraws(m, 153);
        ASSERT_EQ(2u, icons.size()) << "reception, and delay with a second player";
        // At 128 % the expected colour is taken from QualityColor too, so this compares the icon
        // with the function; the fixed values are checked after the loop.
        const vantry::video::SColor expected = CLevel::QualityColor(s.percent);
        EXPECT_EQ(expected.r, icons[0].Colour.r) << s.percent;
        EXPECT_EQ(expected.g, icons[0].Colour.g) << s.percent;
        EXPECT_EQ(0, icons[0].Colour.b);
        // 1024 x 600: x = 512 - 115 (105) x 2.1333334 - 30, row 9.
        EXPECT_EQ(236, icons[0].Destination.UpperLeftCorner.X);
        // 115 x 2.1333334 is 245.33, which leaves 236.67 and is cut to 236; 105 x 2.1333334 is
        // 224, which leaves 258.
        EXPECT_EQ(258, icons[1].Destination.UpperLeftCorner.X);
        EXPECT_EQ(9, icons[0].Destination.UpperLeftCorner.Y);
    }
    // Red is the missing share and green the reached one, both cut to whole numbers: 58 % of 255
    // is 147.9 and 42 % is 107.1.
    EXPECT_EQ(147, CLevel::QualityColor(42).r);
    EXPECT_EQ(107, CLevel::QualityColor(42).g);
    // The sprite is shared by the other overlays, so a tint left on it would colour whatever they
    // draw next.
    const CSprite* sprite = m.sprites.GetSprite(CLevel::INTERFACE_SPRITE);
    EXPECT_EQ(vantry::video::SColor(255, 255, 255, 255), sprite->m_color) << "the tint is taken off";
}

TEST(LevelScreenRules, ClientRatesTheDrawnLeadAfterMoreThan40Positions)
{
    struct SCase { int sum, count, before, after; };
    // The rating is the mean lead as a percentage of 66: a mean of 33 gives 50 and a mean of 99
    // gives 150. The starting value 17 is none of these, so an unchanged 17 means no rating took
    // place.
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
        // Once rated, the count returns to 0 and a new batch begins; until then the samples are
        // kept and go on adding up.
        EXPECT_EQ(c.after == c.before ? c.count : 0, m.mp.m_renderLagCount) << "the samples restart once rated";
        const std::vector<menutest::SDraw> icons = OverlayFrameDraws(m, 153);
        ASSERT_EQ(2u, icons.size());
        // The stored percentage may pass 100, but the colour is that of 100 at most.
        EXPECT_EQ(CLevel::QualityColor(std::min(c.after, 100)).g, icons[1].Colour.g) << c.count;
    }
}

TEST(LevelScreenRules, HostOnlyRestartsItsConnectionCounters)
{
    SOverlayMatch m(0);
    m.mp.m_ownEchoes = 5;
    m.mp.m_renderLagSum = 700;
    // 45 positions would be enough for a rating on a client. The host draws nothing and just sets
    // the counters to 0, so they do not grow for the whole match.
    m.mp.m_renderLagCount = 45;
    m.Record(&CLevel::RenderLossLagStatus);
    EXPECT_TRUE(m.out.Draws.empty());
    EXPECT_EQ(0, m.mp.m_ownEchoes);
    EXPECT_EQ(0, m.mp.m_renderLagSum);
    EXPECT_EQ(0, m.mp.m_renderLagCount);
}

TEST(LevelScreenRules, LeaveCountdownStepsEvery950MsAndTheWarningBlinks)
{
    // Built as a client; the same overlay draws both the low connection warning and the countdown
    // to leaving.
    SOverlayMatch m(0, true);
    m.Record(&CLevel::RenderMultiplayerMessage);
    EXPECT_TRUE(OverlayFrameDraws(m, 125).empty()) << "no warning, no countdown";
    EXPECT_EQ(0, OverlayGlyphsNear(m, 300));

    m.mp.m_lowConnectivity = true;
    struct SBlink { int levelMs; bool shown; };
    // The warning is visible for the first 500 ms of each 2000 ms of level time, so 499 shows it,
    // 500 to 1999 hide it, and 2000 begins the next round.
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
    // A step needs more than 950 ms, and the start is then set to the present: after the step at
    // 951 ms another 950 still hold the 1. Had the start moved by just 950, that draw would
    // already have stepped to 0.
    const SStep steps[] = {{0, 2}, {950, 2}, {1, 1}, {950, 1}, {1, 0}, {5000, 0}};
    for (const SStep& s : steps) {
        m.clock.Advance(s.wait);
        m.Record(&CLevel::RenderMultiplayerMessage);
        EXPECT_EQ(s.count, m.mp.m_quitCountdown) << "after " << s.wait;
        // The text stays once the count has reached 0, and the count does not go below it even
        // after 5000 ms more; only the number disappears.
        EXPECT_EQ(7, OverlayGlyphsNear(m, 300)) << "LEAVING";
        EXPECT_EQ(s.count > 0 ? 1 : 0, OverlayGlyphsNear(m, 340)) << "the count, while above 0";
        int bands = 0;
        for (const menutest::SDraw& d : m.out.Draws) {
            if (d.Texture == nullptr) {
                ++bands;
                // The band spans the middle half of the 1024 wide screen and 20 pixels to each
                // side of the text line at y = 300.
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
    // Times are in ms and shown as whole seconds with the rest cut off: 12500 gives "12", 1999
    // gives "1". Below 1000, and for a time that has run under 0, both icon and number are left
    // out.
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
        // The side is found from the glyph's left edge; 528 is half way between the two text
        // positions.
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
    // The timer still has 5 seconds left, so only the end of the match can keep it from being
    // drawn.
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
    // The pointer takes over the reference the new scene manager is created with, so no extra one
    // is added that would keep it alive.
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    auto* camera = new vantry::scene::CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(1, 0, 0), false);
    scene->getRootSceneNode()->addChild(camera);
    // The scene's root now holds its own reference; this gives up the one from creation, and the
    // camera lives as long as the scene does.
    camera->drop();
    camera->setUpVector(vector3df(0, 0, 1));
    camera->setAspectRatio(1024.0f / 600.0f);
    camera->setFOV(1.2f);
    // No frame is rendered here, so position and matrices are brought up to date by hand. Without
    // this the projection would work from matrices that do not match the values set above.
    camera->updateAbsolutePosition(false);
    camera->recalculateMatrices();
    scene->setActiveCamera(camera);
    m.level->SetSceneManager(scene.get());

    CGameObject body{30};
    // Body carries this component and is registered as player 2 below; the crate has neither,
    // which makes it an object that gets no name.
    body.AddComponent(new RemotePlayerComponent(&body));
    CGameObject crate{31};
    struct SCase { const char* what; CGameObject* aimed; vector3df at; int state; int levelMs; int glyphs; std::set<int> frames; };
    // The two glyphs are the name "P2". State 1 shows its marker steadily, state 2 blinks with the
    // level time, and the name itself does not blink.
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
        // Record only takes overlays without arguments, so the clearing and sorting of draws is
        // done here by hand.
        m.out.Draws.clear();
        m.level->DrawAimedPlayer(c.aimed);
        std::set<int> frames;
        int glyphs = 0;
        for (const menutest::SDraw& d : m.out.Draws) {
            if (d.Texture == m.resources.Textures["interface.tga"].get()) {
                frames.insert(d.Source.UpperLeftCorner.X / 10);
                EXPECT_EQ(512, d.Destination.UpperLeftCorner.X) << c.what;
                // The object projects to the centre line y = 300, so the marker is at 300 - 25 =
                // 275, and the name's lower edge has its limit at 300 - 10 = 290.
                EXPECT_EQ(275, d.Destination.UpperLeftCorner.Y) << c.what << ": 25 above the projected top";
            } else {
                ++glyphs;
                EXPECT_LE(d.Destination.LowerRightCorner.Y, 290) << c.what << ": the name stands 10 above it";
                // The lower bound leaves 12 pixels of room, because a glyph need not reach down to
                // the bottom of its line.
                EXPECT_GT(d.Destination.LowerRightCorner.Y, 278) << c.what;
            }
        }
        EXPECT_EQ(c.glyphs, glyphs) << c.what << " (P2)";
        EXPECT_EQ(c.frames, frames) << c.what;
    }
    // The body and the scene are locals that are destroyed before the match, so both links are cut
    // here; otherwise the match would be left pointing at freed objects while it is taken down.
    m.mp.SetPlayerObject(2, nullptr);
    m.level->SetSceneManager(nullptr);
}

} // namespace
