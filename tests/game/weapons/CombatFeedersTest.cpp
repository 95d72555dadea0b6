// What combat takes from and gives to the rest of the game: the difficulty's health multiplier,
// the match perks (spawn invulnerability, more health, weapon perks), the HUD shake of each
// shot, and the achievements fed by hurts, deaths and the player's explosion kills.
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CZone.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// Settings of the test's own, the application's given back at the end.
struct SFeedersSettings
{
    // Members are initialised in the order they are declared: the old pointer is read before the
    // new settings object is built, so a constructor that takes over Singleton cannot hide it.
    SFeedersSettings() : previous(CGameSettings::Singleton), settings(new CGameSettings()) {}
    ~SFeedersSettings()
    {
        // The test's settings are destroyed before the old pointer goes back, so nothing their
        // destructor does to Singleton can undo the restore.
        settings.reset();
        CGameSettings::Singleton = previous;
    }
    CGameSettings* previous;
    std::unique_ptr<CGameSettings> settings;
};

// A library holding only the difficulty tables (object 4509).
struct SDifficultyLibrary
{
    // The first list is for ordinary objects, the second for the level's player; both are indexed
    // by difficulty.
    SDifficultyLibrary(std::vector<float> enemies, std::vector<float> players)
    {
        auto tables = std::make_shared<CComponentDifficultyLevels>();
        tables->m_healthFactor = std::move(enemies);
        tables->m_playerHealthFactor = std::move(players);
        bytes = golfile::WriteLibrary({{4509, "difficulty", {}, {{48, true, tables}}}});
        objects = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        // Combat code finds the tables through this global pointer, so the library must exist
        // before a health component is set up.
        SetCombatObjectManager(objects.get());
    }
    // The pointer is withdrawn before the members are destroyed. Those go in reverse order, so the
    // object manager goes before the bytes it was built on.
    ~SDifficultyLibrary() { SetCombatObjectManager(nullptr); }
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> objects;
};

// Sets up a health component on the object as the game would, template first, then Load, then
// Init, and returns the maximum it worked out. Current health must start at that maximum; if it
// does not, the result is -1, which no case expects, so one comparison checks both values.
float FeedersMaxHealthOf(CGameObject& object, float recordMax)
{
    CComponentHealth record;
    record.m_maxHealth = recordMax;
    auto* health = new CHealthComponent(&object);
    health->SetTemplate(&record);
    object.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    return health->GetHealth() == health->GetMaxHealth() ? health->GetMaxHealth() : -1.0f;
}

// Says that a match is on and leaves the other answers to the interface's own defaults.
class CFeedersMatch : public ICombatMatch
{
public:
    bool IsMatch() const override { return true; }
};

CComponentMPPerks FeedersPerkValues()
{
    CComponentMPPerks r;
    // A perk's value sits at its id minus one: perk 1 is entry 0. The indices are written as
    // subtractions to keep the ids readable. Perks 3, 5 and 6 keep the record's default.
    r.m_perkValues[1 - 1] = 3000.0f;  // spawn invulnerability, ms
    r.m_perkValues[2 - 1] = 50.0f;    // more health, percent
    r.m_perkValues[4 - 1] = 20.0f;    // faster fire
    r.m_perkValues[7 - 1] = 25.0f;    // less spread
    r.m_perkValues[8 - 1] = 40.0f;    // faster reload
    r.m_perkValues[9 - 1] = 50.0f;    // more reserve ammunition
    return r;
}

std::vector<float> g_feedersShakes;
// Each shake adds two numbers to the list, the time and then the strength, so three shots make six
// entries.
void FeedersRecordShake(int ms, float amplitude)
{
    g_feedersShakes.push_back(static_cast<float>(ms));
    g_feedersShakes.push_back(amplitude);
}

} // namespace

TEST(CombatFeeders, TheDifficultyMultipliesTheMaximumHealthOutsideAMatch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        int difficulty;
        std::vector<float> enemies;
        float expected;
    };
    // The expected value is 100 times the entry at the difficulty's index: difficulty 1 picks 1.5
    // and gives 150. An index off either end, a NaN or a negative factor counts as 1. Zero is
    // accepted as it stands, so the last case ends with a maximum of 0.
    const SCase cases[] = {
        {0, {1.0f, 1.5f, 2.0f}, 100.0f},
        {1, {1.0f, 1.5f, 2.0f}, 150.0f},
        {2, {1.0f, 1.5f, 2.0f}, 200.0f},
        {3, {1.0f, 1.5f, 2.0f}, 100.0f},  // beyond the list: 1
        {-1, {1.0f, 1.5f}, 100.0f},
        {1, {1.0f, nan}, 100.0f},         // a factor from data that is no number: 1
        {1, {1.0f, -2.0f}, 100.0f},       // nor a negative one
        {1, {1.0f, 0.0f}, 0.0f},
    };
    for (const SCase& c : cases) {
        // Built anew in each round and given back at its end, so no difficulty carries over to the
        // next case.
        SFeedersSettings s;
        s.settings->m_difficulty = c.difficulty;
        SDifficultyLibrary library(c.enemies, {});
        CGameObject enemy(40);
        EXPECT_FLOAT_EQ(c.expected, FeedersMaxHealthOf(enemy, 100.0f)) << "difficulty " << c.difficulty;
    }
    // Without tables the record's maximum holds.
    SFeedersSettings s;
    // The last round's library is gone by now, so difficulty 2 has no list to look into.
    s.settings->m_difficulty = 2;
    CGameObject plain(41);
    EXPECT_FLOAT_EQ(100.0f, FeedersMaxHealthOf(plain, 100.0f));
}

TEST(CombatFeeders, TheLevelsPlayerTakesThePlayersListAndAMatchNone)
{
    SFeedersSettings s;
    s.settings->m_difficulty = 1;
    // The two lists differ at index 1, so the result shows which was read: 0.5 gives the player
    // 50, where the other list would give 300.
    SDifficultyLibrary library({1.0f, 3.0f}, {1.0f, 0.5f});
    SCollisionWorld world;
    CGameObject player(1);
    world.level.SetPlayer(&player);
    EXPECT_FLOAT_EQ(50.0f, FeedersMaxHealthOf(player, 100.0f));
    // The level outlives the player object, so its pointer is cleared by hand.
    world.level.SetPlayer(nullptr);

    CFeedersMatch match;
    SetCombatMatch(&match);
    CGameObject enemy(40);
    // The library is still installed and holds 3.0 for this difficulty; 100 shows that a match
    // leaves it aside.
    EXPECT_FLOAT_EQ(100.0f, FeedersMaxHealthOf(enemy, 100.0f));
    SetCombatMatch(nullptr);
}

TEST(CombatFeeders, MatchPerksProtectAfterASpawnAndRaiseTheMaximum)
{
    CFeedersMatch match;
    SetCombatMatch(&match);
    const CComponentMPPerks values = FeedersPerkValues();
    CGameObject player(1);
    auto* perks = new MPPerksComponent(&player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    player.AddComponent(perks);
    // The perks are switched on before the health component's Init, which already has to include
    // perk 2 in the maximum.
    perks->SetPerk(1, true);
    perks->SetPerk(2, true);
    perks->StartSpawnInvulnerabilities();

    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&record);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    // 100 raised by 50 percent is 150, and the health starts full at the raised maximum.
    EXPECT_FLOAT_EQ(150.0f, health->GetMaxHealth());
    EXPECT_FLOAT_EQ(150.0f, health->GetHealth());

    CDamage hit;
    hit.m_amount = 40.0f;
    player.ReceiveDamage(hit, false);
    EXPECT_FLOAT_EQ(150.0f, health->GetHealth());  // within the first 3000 ms
    // One millisecond past the 3000 of perk 1, so the same hit now counts: 150 - 40 = 110.
    perks->Update(3001);
    player.ReceiveDamage(hit, false);
    EXPECT_FLOAT_EQ(110.0f, health->GetHealth());

    // Without the perk the record's maximum.
    perks->SetPerk(2, false);
    // Dropping the perk does not by itself settle the maximum; this call works it out again from
    // the record.
    health->MP_SetMaxHealth();
    EXPECT_FLOAT_EQ(100.0f, health->GetMaxHealth());
    SetCombatMatch(nullptr);
}

namespace {

// A weapon record with just enough filled in to be held and fired: a clip of 10, a maximum of 100
// rounds and a single fire mode, which must be added to the list before its fields can be set.
std::shared_ptr<CComponentWeapon> FeedersWeapon()
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = "gun";
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 10;
    r->m_maxAmmo = 100;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    return r;
}

// A player with one weapon. The library holds two objects: the weapon, 601, and the weapon
// manager's record, whose list names 601. The manager looks them up through the global object
// manager, so that is installed before Init runs.
struct SFeedersArsenal
{
    SFeedersArsenal()
    {
        auto manager = std::make_shared<CComponentWeaponManager>();
        manager->m_aimAssistLevels.resize(3);
        manager->m_slotCount = 1;
        manager->m_weapons = {{601, true, true}};
        bytes = golfile::WriteLibrary(
            {{601, "gun", {}, {{58, true, FeedersWeapon()}}}, {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}}});
        objects = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(objects.get());
        manager_ = std::make_unique<CWeaponManager>(&player);
        manager_->Init();
    }
    ~SFeedersArsenal()
    {
        // The weapon manager goes while the library is still installed; only then is the global
        // pointer withdrawn.
        manager_.reset();
        SetCombatObjectManager(nullptr);
    }
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> objects;
    // Declared before manager_, which is given its address and so must be destroyed first.
    CGameObject player{1};
    std::unique_ptr<CWeaponManager> manager_;
};

} // namespace

TEST(CombatFeeders, WeaponPerksSetTheFactorsAndWidenTheReserve)
{
    SFeedersArsenal a;
    CWeaponComponent* gun = a.manager_->GetCurrentWeapon();
    ASSERT_NE(nullptr, gun);
    // Without a perks component nothing changes.
    a.manager_->PerksModifyWeapons();
    EXPECT_FLOAT_EQ(1.0f, gun->GetSpreadFactor());
    // Read before the perks are set, as the base for the 50 percent increase below.
    const int reserve = gun->GetReserveAmmo(0);
    const int max = gun->GetMaxAmo();

    const CComponentMPPerks values = FeedersPerkValues();
    auto* perks = new MPPerksComponent(&a.player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    a.player.AddComponent(perks);
    for (int id : {4, 7, 8, 9})
        perks->SetPerk(id, true);
    a.manager_->PerksModifyWeapons();
    // Perk 7 takes 25 percent off the spread: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, gun->GetSpreadFactor());
    // Perk 9 adds 50 percent, and the product is cut to a whole number: a maximum of 100 would
    // become 150. The expectation does the same float multiplication and cast, so an odd number
    // rounds the same way on both sides.
    EXPECT_EQ(static_cast<int>(static_cast<float>(max) * 1.5f), gun->GetMaxAmo());
    EXPECT_EQ(static_cast<int>(static_cast<float>(reserve) * 1.5f), gun->GetReserveAmmo(0));

    // Perks dropped: the factors and the maximum go back; rounds already held are kept.
    const int widened = gun->GetReserveAmmo(0);
    for (int id : {4, 7, 8, 9})
        perks->SetPerk(id, false);
    a.manager_->PerksModifyWeapons();
    EXPECT_FLOAT_EQ(1.0f, gun->GetSpreadFactor());
    EXPECT_EQ(max, gun->GetMaxAmo());
    // The reserve may now stand above the maximum: dropping the perk takes no rounds away.
    EXPECT_EQ(widened, gun->GetReserveAmmo(0));
}

TEST(CombatFeeders, EveryShotShakesTheHudWhateverThePitch)
{
    SFeedersArsenal a;
    g_feedersShakes.clear();
    SetCombatHudShake(FeedersRecordShake);
    for (float pitch : {0.0f, 70.0f, -70.0f}) {
        a.player.SetRotation(vector3df(pitch, 0.0f, 0.0f));
        a.manager_->FireButtonPress(50, 0);
        // The button is let go after each shot, so the next press starts a new one.
        a.manager_->FireButtonRelease(0);
    }
    SetCombatHudShake(nullptr);
    EXPECT_EQ((std::vector<float>{300.0f, 0.3f, 300.0f, 0.3f, 300.0f, 0.3f}), g_feedersShakes);
    // Without a HUD a shot shakes nothing and still fires.
    a.manager_->FireButtonPress(50, 0);
    // The count covers this press alone; the three earlier shots no longer show in it. The list of
    // shakes stays at six entries because the recorder has been removed.
    EXPECT_EQ(1, a.manager_->GetCurrentWeapon()->GetHeldShots());
    EXPECT_EQ(6u, g_feedersShakes.size());
}

TEST(CombatFeeders, HurtsAndDeathsReachTheAchievementsAndTheDeadTakeNoMore)
{
    // The test's own trophy object stands in for the application's. The inner scope destroys it
    // before the old pointer is put back.
    CGameTrophy* const previous = CGameTrophy::Singleton;
    {
        CGameTrophy trophy;
        for (int row : {3, 12, 18})
            trophy.m_achievements[row].enabled = 1;
        CComponentHealth record;
        record.m_maxHealth = 100.0f;
        CGameObject player(1, 15);  // the player's library object
        auto* health = new CHealthComponent(&player);
        health->SetTemplate(&record);
        player.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CDamage hit;
        hit.m_amount = 30.0f;
        player.ReceiveDamage(hit, false);
        player.ReceiveDamage(hit, false);
        // Two hits of 30 leave 40 of the 100 health, and each counts as one hurt.
        EXPECT_EQ(2, trophy.m_counters[CGameTrophy::PLAYER_HURTS]);
        EXPECT_EQ(0, trophy.m_nPlayerDeaths);
        CDamage crush;
        crush.m_amount = 50.0f;
        crush.m_type = 8;
        // 50 is more than the 40 left, so this blow kills. It counts as a death and not as a third
        // hurt, and its type, 8, also makes it a suicidal kill.
        player.ReceiveDamage(crush, false);
        ASSERT_TRUE(player.IsDead());
        EXPECT_EQ(2, trophy.m_counters[CGameTrophy::PLAYER_HURTS]);
        EXPECT_EQ(1, trophy.m_nPlayerDeaths);
        EXPECT_EQ(1, trophy.m_counters[CGameTrophy::SUICIDAL_KILLS]);
        // A hit on the dead player must not count a second death.
        player.ReceiveDamage(crush, false);
        EXPECT_EQ(1, trophy.m_nPlayerDeaths);
    }
    CGameTrophy::Singleton = previous;
}

TEST(CombatFeeders, TheScopeBlacksOutWhatItsImageLeavesUncovered)
{
    using Band = std::array<int, 4>;
    struct SCase
    {
        int x, y;
        std::vector<Band> bands;
    };
    // x and y are the image's centre on a screen of 1024 x 600, and a band is left, top, right,
    // bottom. In the last case the image is 12 to the left, which bares 1012 to 1024, and 10 down,
    // which bares 0 to 10. The side band comes first and both run the full length of the screen,
    // so they overlap in the corner.
    const SCase cases[] = {
        {512, 300, {}},                                            // centred: the image covers all
        {412, 300, {{924, 0, 1024, 600}}},                         // 100 left: a band 100 wide on the right
        {612, 300, {{0, 0, 100, 600}}},                            // 100 right: on the left
        {512, 250, {{0, 550, 1024, 600}}},                         // 50 up: at the bottom
        {512, 340, {{0, 0, 1024, 40}}},                            // 40 down: at the top
        {500, 310, {{1012, 0, 1024, 600}, {0, 0, 1024, 10}}},      // both ways
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.bands, CWeaponComponent::ScopeBands(c.x, c.y)) << c.x << ',' << c.y;
}

namespace {

// The host of a capture-the-flag match: player 1 (team 2) carries team 1's flag (object 501,
// home at (100, 100, 0)) inside the sample room, whose floor is at height 0.
struct SFlagCarrier
{
    SFlagCarrier()
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(&mp));
        // The server is started through the local pointer, because the next line hands the object
        // over to the manager and leaves that pointer empty.
        c->StartServer_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        // The slots are first filled with entries of device -1; then slots 0 and 1 are given
        // devices 0 and 1, which makes two players.
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.m_gameDetails.gameMode = 2;
        // Called after the mode is set, so that the update works from mode 2, capture the flag.
        mp.MP_UpdateGameDetails();
        for (int id = 0; id < 2; ++id)
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
        world.Add(navfile::SampleRoom(false));
        flagRecord.m_team = 1;
        flagRecord.m_radius = 50;
        // Placed before the flag component is set up: this is the home the flag is expected to
        // return to.
        flagObject.SetPosition(vector3df(100, 100, 0));
        auto* flagComponent = new CFlagComponent(&flagObject);
        flagComponent->SetManager(&mp);
        flagComponent->SetTemplate(&flagRecord);
        flagComponent->Load(nullptr);
        flagObject.AddComponent(flagComponent);
        flagComponent->Init();
        flag = flagComponent;
        healthRecord.m_maxHealth = 100.0f;
        health = new CHealthComponent(&carrier);
        health->SetTemplate(&healthRecord);
        carrier.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        mp.SetPlayerObject(1, &carrier);
        // The carrier's team has to differ from the flag's, 1, for this to be the taking of an
        // enemy flag.
        mp.GetPlayer(1)->m_team = 2;
        // Carrying is recorded on both sides: the flag knows its carrier, and the player knows the
        // flag's object id. A drop has to clear both.
        flag->PickFlag(1);
        mp.GetPlayer(1)->m_carriedFlag = 501;
    }
    // The manager is declared first and so outlives the carrier object; its pointer to the carrier
    // is cleared before that object goes.
    ~SFlagCarrier() { mp.SetPlayerObject(1, nullptr); }

    MpManager mp;
    SCollisionWorld world;
    CComponentFlag flagRecord;
    CGameObject flagObject{501};
    CFlagComponent* flag = nullptr;
    CGameObject carrier{101};
    CComponentHealth healthRecord;
    CHealthComponent* health = nullptr;
};

} // namespace

TEST(CombatFeeders, AFlagCarrierDroppingDeadLeavesTheFlagOnTheGroundOrSendsItHome)
{
    struct SCase
    {
        vector3df at;
        vector3df expected;
    };
    // In the first case x and y are kept and the height drops from 300 to the floor at 0. In the
    // second, x = 5000 lies beyond the room, so the flag goes back to where it was set up.
    const SCase cases[] = {
        {vector3df(500, 400, 300), vector3df(500, 400, 0)},  // falls onto the floor below
        {vector3df(5000, 400, 300), vector3df(100, 100, 0)}, // no ground within reach: home
    };
    for (const SCase& c : cases) {
        SFlagCarrier h;
        ASSERT_EQ(1, h.flag->GetCarrier());
        h.carrier.SetPosition(c.at);
        h.health->MP_DropFlag();
        // Both records of the carrying are cleared, to -1 on the flag and 0 on the player, and the
        // flag object must be enabled again.
        EXPECT_EQ(-1, h.flag->GetCarrier());
        EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag);
        EXPECT_TRUE(h.flagObject.IsEnabled());
        EXPECT_NEAR(c.expected.X, h.flagObject.GetPosition().X, 0.01f);
        EXPECT_NEAR(c.expected.Y, h.flagObject.GetPosition().Y, 0.01f);
        EXPECT_NEAR(c.expected.Z, h.flagObject.GetPosition().Z, 0.01f);
        // Carrying nothing now, a second drop changes nothing.
        h.flagObject.SetPosition(vector3df(1, 2, 3));
        // The flag was moved to a spot that neither a fall nor a return home would give, so any
        // action by the second call would show.
        h.health->MP_DropFlag();
        EXPECT_EQ(vector3df(1, 2, 3), h.flagObject.GetPosition());
    }
}

TEST(CombatFeeders, TheMatchAnswersFromTheMultiplayerManager)
{
    // Without a manager: no match, no records.
    EXPECT_FALSE(CombatMatch().IsMatch());
    EXPECT_EQ(-1, CombatMatch().PlayerIdOf(nullptr));
    {
        // No match is installed by hand here: once a multiplayer manager exists, CombatMatch
        // answers from it, and after this scope it answers as before.
        SFlagCarrier h;
        ICombatMatch& match = CombatMatch();
        EXPECT_TRUE(match.IsMatch());
        EXPECT_TRUE(match.IsServer());
        EXPECT_TRUE(match.IsCaptureTheFlag());
        EXPECT_EQ(1, match.PlayerIdOf(&h.carrier));
        EXPECT_EQ(2, match.TeamOf(&h.carrier));
        // The flag object belongs to no player slot, so both its player id and its team are -1.
        EXPECT_EQ(-1, match.PlayerIdOf(&h.flagObject));
        EXPECT_EQ(-1, match.TeamOf(&h.flagObject));
        EXPECT_EQ(0, match.LocalPlayerId());
        h.mp.GetPlayer(1)->m_renderDelay = 120;
        EXPECT_EQ(120, match.LatencyOf(1));
        EXPECT_EQ(-1, match.LatencyOf(12));  // no such player
        EXPECT_FALSE(match.HasDoubleDamage(1));
        // Time left on the player's double damage is what turns the answer to true.
        h.mp.GetPlayer(1)->m_doubleDamageTime = 500;
        EXPECT_TRUE(match.HasDoubleDamage(1));
        EXPECT_FALSE(match.HasDoubleDamage(-1));
        // A death announced by the host counts the killer's kill and the victim's death;
        // indices outside the match are refused.
        match.OnKill(1, 0, 301, true, 0);
        // The first argument of OnKill is the victim and the second the killer, so player 0 gains
        // the kill and player 1 the death.
        EXPECT_EQ(1, h.mp.GetPlayer(0)->m_kills);
        EXPECT_EQ(1, h.mp.GetPlayer(1)->m_deaths);
        match.OnKill(1, 40, 301, false, 0);
        // One index is valid in each of these two calls, yet neither half is counted: player 1
        // gains no death from killer 40, and player 0 no kill from victim -3.
        match.OnKill(-3, 0, 301, false, 0);
        EXPECT_EQ(1, h.mp.GetPlayer(0)->m_kills);
        EXPECT_EQ(1, h.mp.GetPlayer(1)->m_deaths);
    }
    EXPECT_FALSE(CombatMatch().IsMatch());
}

// The end of a level settles what its objects' health went through: the player never hurt, the
// player never dead and the protected object (library 15028) alive each earn their row; a hurt,
// a death or the protected object's death costs it.
TEST(CombatFeeders, TheLevelsEndEarnsWhatNoHitOrDeathCost)
{
    const int ProtectorRow = 2, EpicWinRow = 3, UntouchedRow = 18;
    struct SCase { const char* what; float playerHit; bool protectedDies; bool rows[3]; };
    // The rows are in the order protector, epic win, untouched. The killed player still earns the
    // untouched row, because the single blow of 500 counts as a death and not as a hurt.
    const SCase cases[] = {
        {"nothing happened", 0.0f, false, {true, true, true}},
        {"the player hurt", 30.0f, false, {true, true, false}},
        {"the player killed", 500.0f, false, {true, false, true}},
        {"the protected object killed", 0.0f, true, {false, true, true}},
    };
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        CGameTrophy trophy;
        // Switched on before any damage is dealt, so that the rows can take part in the level.
        trophy.LevelAchievementsSetEnabled(true);
        CComponentHealth record;
        record.m_maxHealth = 100.0f;
        CGameObject player(1, 15);  // the player's library object
        CGameObject guarded(2, 15028);
        for (CGameObject* o : {&player, &guarded}) {
            auto* health = new CHealthComponent(o);
            health->SetTemplate(&record);
            o->AddComponent(health);
            health->Load(nullptr);
            health->Init();
        }
        CDamage hit;
        hit.m_amount = c.playerHit;
        // A case without a hit sends no damage at all, rather than a blow of 0.
        if (c.playerHit > 0.0f)
            player.ReceiveDamage(hit, false);
        hit.m_amount = 500.0f;
        if (c.protectedDies)
            guarded.ReceiveDamage(hit, false);
        // The rows are settled here, after the hits, from what the trophy object noted while they
        // were dealt.
        trophy.CheckEndLevelTrophy();
        const int rows[3] = {ProtectorRow, EpicWinRow, UntouchedRow};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.rows[i], trophy.m_achievements[rows[i]].done != 0) << c.what << ", row " << rows[i];
    }
    CGameTrophy::Singleton = previous;
}
