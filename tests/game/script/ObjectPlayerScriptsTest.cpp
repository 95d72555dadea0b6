// The object, door, vehicle, AI and boss functions and the player, camera, cinematic and effect
// functions, called from real scripts on a small level: an active and an idle zone holding an
// alien, a friend, two doors, a damageable target, a car and two objects with models.
#include "game/ai/CAIController.h"
#include "ScriptFixture.h"

#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/level/CGmObjPool.h"
#include "game/level/LevelFrameHooks.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/ScriptBridge.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace vantry {
namespace video {
extern bool bug_anim_init;
} // namespace video
} // namespace vantry
extern int steps_count;

namespace {

struct ObjectScripts : ScriptFixture
{
    ObjectScripts()
    {
        CZonesManager* zm = level.GetZonesManager();
        active = zm->AddZone(std::make_unique<CZone>(1));
        active->m_activeCount = 1;
        idle = zm->AddZone(std::make_unique<CZone>(2));
        alien.m_team = 3;
        alien.Enable(false);
        ally.m_team = 1;
        ally.Enable(false);
        idle->AddObject(&alien);
        idle->AddObject(&ally);
        door = static_cast<CDoorAIComponent*>(doorObject.AddComponent(std::make_unique<CDoorAIComponent>(&doorObject)));
        farDoor = static_cast<CDoorAIComponent*>(farDoorObject.AddComponent(std::make_unique<CDoorAIComponent>(&farDoorObject)));
        active->AddObject(&doorObject);
        idle->AddObject(&farDoorObject);
        healthRecord.m_maxHealth = 1000.0f;
        health = new CHealthComponent(&target);
        health->SetTemplate(&healthRecord);
        target.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        active->AddObject(&target);
        physics = new CCarPhysicsComponent(&car);
        car.AddComponent(physics);
        carAI = new CCarAIComponent(&car);
        car.AddComponent(carAI);
        idle->AddObject(&car);
        active->AddObject(&holder);
        active->AddObject(&held);
        zm->UpdateAddRemoveLists();  // listed, as after the level's next frame
    }
    ~ObjectScripts() override
    {
        holder.SetSceneNode(nullptr);
        held.SetSceneNode(nullptr);
        for (vantry::scene::CEmptySceneNode* n : nodes)
            n->drop();
        vantry::video::bug_anim_init = false;
    }
    vantry::scene::CEmptySceneNode* Node(int id, const char* name, vantry::scene::ISceneNode* parent)
    {
        auto* n = new vantry::scene::CEmptySceneNode(id);
        n->setName(name);
        if (parent != nullptr)
            parent->addChild(n);
        nodes.push_back(n);
        return n;
    }
    void ResetDoors()
    {
        for (CDoorAIComponent* d : {door, farDoor}) {
            d->ForceOpen(false);
            d->ForceClose(false);
            d->Lock(false);
        }
    }

    CZone* active = nullptr;
    CZone* idle = nullptr;
    CGameObject alien{12};
    CGameObject ally{13};
    CGameObject doorObject{9};
    CGameObject farDoorObject{10};
    CDoorAIComponent* door = nullptr;
    CDoorAIComponent* farDoor = nullptr;
    CComponentHealth healthRecord;
    CGameObject target{5};
    CHealthComponent* health = nullptr;
    CGameObject car{3};
    CCarPhysicsComponent* physics = nullptr;
    CCarAIComponent* carAI = nullptr;
    CGameObject holder{20};
    CGameObject held{21};
    std::vector<vantry::scene::CEmptySceneNode*> nodes;
};

TEST_F(ObjectScripts, EnableWithTeleportWaitsForTheEnemyOnlyAndTheObjectComesIn260msLater)
{
    Define("function E() Enable(12, true) after = 1 end\n"
           "function F() Enable(13, true) friendAfter = 1 end");
    Start("E");
    EXPECT_FALSE(alien.IsEnabled());
    EXPECT_EQ("nil", Text("after"));
    manager.Update(259);
    EXPECT_FALSE(alien.IsEnabled());
    EXPECT_EQ("nil", Text("after"));
    manager.Update(1);
    EXPECT_TRUE(alien.IsEnabled());
    EXPECT_EQ("1", Text("after"));
    EXPECT_EQ(0, BusySlots());

    // A friend (team 1) comes in at once and the script does not wait.
    Start("F");
    EXPECT_TRUE(ally.IsEnabled());
    EXPECT_EQ("1", Text("friendAfter"));

    // HideObject is Disable, ShowObject without teleport is Enable; from a chunk's body the
    // teleport cannot wait: a script error, and the object stays as it was.
    Define("HideObject(12) HideObject(13)");
    EXPECT_FALSE(alien.IsEnabled());
    EXPECT_FALSE(ally.IsEnabled());
    EXPECT_NE(0, Run("Enable(12, true)"));
    EXPECT_FALSE(alien.IsEnabled());
    Define("ShowObject(12) ShowObject(404)");
    EXPECT_TRUE(alien.IsEnabled());
}

TEST_F(ObjectScripts, DoorRequestsAndLocks)
{
    struct SCase
    {
        const char* calls;
        bool open, closed, locked;
        bool farOpen, farClosed, farLocked;
    };
    const SCase cases[] = {
        {"OpenDoor(9, true)", true, false, false, false, false, false},
        {"OpenDoor(9, true) CloseDoor(9, true)", false, true, false, false, false, false},
        {"CloseDoor(9, true) OpenDoor(9, false)", false, true, false, false, false, false},
        {"OpenDoor(9, true) CloseDoor(9, false)", true, false, false, false, false, false},
        {"OpenDoor(10, true)", false, false, false, true, false, false},  // an idle zone's door
        {"LockDoor(9)", false, false, true, false, false, false},
        {"LockDoor(9) UnlockDoor(9)", false, false, false, false, false, false},
        {"OpenDoor(404, true) LockDoor(5) OpenDoor('x', true) OpenDoor()", false, false, false, false, false, false},
        {"OpenAllDoors(true)", true, false, false, true, false, false},
        {"OpenAllDoors(true) CloseAllDoors(true)", false, true, false, false, true, false},
        {"LockAllDoors()", false, false, true, false, false, true},
        {"LockAllDoors() UnlockAllDoors()", false, false, false, false, false, false},
    };
    for (const SCase& c : cases) {
        ResetDoors();
        Define(c.calls);
        EXPECT_EQ(c.open, door->IsForcedOpen()) << c.calls;
        EXPECT_EQ(c.closed, door->IsForcedClosed()) << c.calls;
        EXPECT_EQ(c.locked, door->IsLocked()) << c.calls;
        EXPECT_EQ(c.farOpen, farDoor->IsForcedOpen()) << c.calls;
        EXPECT_EQ(c.farClosed, farDoor->IsForcedClosed()) << c.calls;
        EXPECT_EQ(c.farLocked, farDoor->IsLocked()) << c.calls;
    }
}

// A door that joins two zones lives outside every zone: the all-doors calls reach it as they
// reach the doors of the zones, and its own id finds it.
TEST_F(ObjectScripts, ADoorBetweenZonesTakesTheAllDoorsCalls)
{
    CGameObject betweenObject{11};
    auto* between = static_cast<CDoorAIComponent*>(
        betweenObject.AddComponent(std::make_unique<CDoorAIComponent>(&betweenObject)));
    level.GetZonesManager()->AddGlobalObject(&betweenObject);
    Define("LockAllDoors()");
    EXPECT_TRUE(between->IsLocked());
    EXPECT_TRUE(door->IsLocked());
    Define("UnlockAllDoors() OpenAllDoors(true)");
    EXPECT_FALSE(between->IsLocked());
    EXPECT_TRUE(between->IsForcedOpen());
    Define("CloseAllDoors(true)");
    EXPECT_TRUE(between->IsForcedClosed());
    EXPECT_FALSE(between->IsForcedOpen());
    Define("UnlockAllDoors() LockDoor(11)");
    EXPECT_TRUE(between->IsLocked());
    EXPECT_FALSE(door->IsLocked());
}

TEST_F(ObjectScripts, DamageAtOnceAndPerSecondAndHealthQueries)
{
    SApplicationWithStrings app(std::vector<ov::tools::SStringTableEntry>{{"STR_X", "x"}});
    app.app->m_frameStep = 33;  // a 30 frames-per-second frame
    Define("GiveDamage(5, 100, false)");
    EXPECT_FLOAT_EQ(900.0f, health->GetHealth());
    Define("GiveDamage(5, 100)");  // per second by default: 100 * 0.033
    EXPECT_FLOAT_EQ(896.7f, health->GetHealth());
    Define("GiveDamage(5, 100, true) GiveDamage(404, 100, false) GiveDamage('abc', 5000)");
    EXPECT_FLOAT_EQ(893.4f, health->GetHealth());

    Define("h, dead, par = GetHealth(5), IsDead(5), IsParalyzed(5)\n"
           "h2, dead2 = GetHealth(404), IsDead(9)\n"  // no object; an object without health
           "mc = GetHealthMC()");
    EXPECT_EQ(893, int(std::stof(Text("h"))));
    EXPECT_EQ("false", Text("dead"));
    EXPECT_EQ("false", Text("par"));
    EXPECT_EQ("nil", Text("h2"));
    EXPECT_EQ("nil", Text("dead2"));
    EXPECT_EQ("nil", Text("mc"));  // the level has no player

    Define("SetInvulnerable(5, true) GiveDamage(5, 500, false)");
    EXPECT_TRUE(health->IsInvulnerable());
    Define("SetInvulnerable(5, false) GiveDamage(5, 2000, false) dead = IsDead(5)");
    EXPECT_EQ("true", Text("dead"));
}

TEST_F(ObjectScripts, SplashDamageIsAnExplosionAtTheObjectWithNoSourceAndNoAttacker)
{
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            events.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        std::vector<EvGrenadeExplode> events;
    } catcher;
    bus.attach(EvGrenadeExplode::TYPE, &catcher);
    bus.UpdateEvents(0);
    target.SetPosition(vantry::core::vector3df(10, 20, 30));
    Define("GiveSplashDamage(5, 40.5, 300) delivered = true");
    ASSERT_EQ(1u, catcher.events.size());  // before the script's next statement
    const EvGrenadeExplode& e = catcher.events[0];
    EXPECT_EQ(vantry::core::vector3df(10, 20, 30), e.m_centre);
    EXPECT_FLOAT_EQ(40.5f, e.m_damage);
    EXPECT_FLOAT_EQ(300.0f, e.m_radius);
    EXPECT_EQ(nullptr, e.m_source);
    EXPECT_EQ(nullptr, e.m_attacker);
    EXPECT_EQ(target.GetTemplateID(), e.m_weaponId);
    EXPECT_EQ(DAMAGE_GENERIC, e.m_damageType);  // a neutral explosion's type, not -1
    Define("GiveSplashDamage(404, 40, 300) GiveSplashDamage()");
    EXPECT_EQ(1u, catcher.events.size());
    bus.detach(EvGrenadeExplode::TYPE, &catcher);
    bus.UpdateEvents(0);
}

// A wait for a living enemy outside a coroutine fails as a script error; the failed yield
// unwinds past the function, which must hold nothing on the heap then (the leak checker of
// the sanitizer build sees it otherwise).
TEST_F(ObjectScripts, AWaitForALivingEnemyFromAChunkFailsWithoutLeaking)
{
    EXPECT_NE(0, Run("WaitForEnemiesDead(5, 404, 5)"));
    Define("ok = pcall(WaitForEnemiesDead, 5, 13) none = WaitForEnemiesDead(404)");
    EXPECT_EQ("false", Text("ok"));
    Define("function W() WaitForEnemiesDead(5) after = 1 end");
    Start("W");
    EXPECT_EQ("nil", Text("after"));
    EXPECT_EQ(1, BusySlots());
}

TEST_F(ObjectScripts, CarSettingsAndTheStartingSpeedInMetresPerSecond)
{
    Define("SetCarStartingSpeed(3, 36) SetCarSpeed(3, 50) SetCarAcceleration(3, 1.5) SetCarBrakeSpeed(3, 0.25)\n"
           "StopCar(3, true)");
    EXPECT_FLOAT_EQ(10.0f, physics->GetLocalVelocity().Z);
    EXPECT_FLOAT_EQ(50.0f, carAI->m_speedLimit);
    EXPECT_FLOAT_EQ(1.5f, carAI->m_accelFactor);
    EXPECT_FLOAT_EQ(0.25f, carAI->m_brakeFactor);
    EXPECT_TRUE(carAI->m_stopped);
    Define("StopCar(3, false) SetCarSpeed(404, 9) SetCarStartingSpeed(5, 72) SetCarStartingSpeed()");
    EXPECT_FALSE(carAI->m_stopped);
    EXPECT_FLOAT_EQ(50.0f, carAI->m_speedLimit);
    EXPECT_FLOAT_EQ(10.0f, physics->GetLocalVelocity().Z);
}

int IdsFromSecondProbe(lua_State* L)
{
    const std::vector<int> ids = ScriptArgIntsFromLast(L, 2);
    std::string s;
    for (int id : ids)
        s += std::to_string(id) + " ";
    lua_pushstring(L, s.c_str());
    return 1;
}

TEST_F(ObjectScripts, RandomJumpWaypointsAreHandedFromTheLastArgumentDown)
{
    manager.RegisterCFunction("IdsFromSecond", &IdsFromSecondProbe);
    Define("a = IdsFromSecond(7, 1, 2, 3) b = IdsFromSecond(7) c = IdsFromSecond() d = IdsFromSecond(7, 'x', 2.9)");
    EXPECT_EQ("3 2 1 ", Text("a"));
    EXPECT_EQ("", Text("b"));
    EXPECT_EQ("", Text("c"));
    EXPECT_EQ("2 0 ", Text("d"));
    // No boss at 7, and a boss call without waypoints: nothing happens.
    Define("AlienBossSetRandomJUMPTO(7, 1, 2, 3) AlienBossSetRandomJUMPTO(7) AlienBossSetRandomJUMPTO()");
}

TEST_F(ObjectScripts, LinkingToAModelNodeRefusesACycle)
{
    vantry::scene::CEmptySceneNode* heldRoot = Node(1, "held", nullptr);
    vantry::scene::CEmptySceneNode* holderRoot = Node(2, "holder", nullptr);
    vantry::scene::CEmptySceneNode* hand = Node(3, "hand", holderRoot);
    held.SetSceneNode(heldRoot);
    holder.SetSceneNode(holderRoot);

    // The holder's model hangs under the held object's node: linking would close a loop.
    heldRoot->addChild(holderRoot);
    Define("ObjectLinkToObjectNode(21, 20, 'hand')");
    EXPECT_EQ(nullptr, heldRoot->getParent());
    EXPECT_EQ(nullptr, held.m_parentObject);

    holderRoot->setParent(nullptr);
    heldRoot->setPosition(vantry::core::vector3df(5, 6, 7));
    Define("ObjectLinkToObjectNode(21, 20, 'nohand') ObjectLinkToObjectNode(21, 404, 'hand')");
    EXPECT_EQ(nullptr, heldRoot->getParent());
    Define("ObjectLinkToObjectNode(21, 20, 'hand')");
    EXPECT_EQ(hand, heldRoot->getParent());
    EXPECT_EQ(&holder, held.m_parentObject);
    EXPECT_EQ(vantry::core::vector3df(0, 0, 0), heldRoot->getPosition());
    // An object linked to a node of its own model is a loop too.
    Define("ObjectLinkToObjectNode(20, 21, 'hand')");
    EXPECT_EQ(nullptr, holderRoot->getParent());
}

// Linked from a script, the held object's node is one of the hand's children: the scene walk
// reaches it, it leaves its zone's node, and it goes where the holder's hand goes.
TEST_F(ObjectScripts, ALinkedObjectHangsUnderTheNodeAndMovesWithIt)
{
    vantry::scene::CEmptySceneNode* zoneRoot = Node(9, "zone", nullptr);
    vantry::scene::CEmptySceneNode* heldRoot = Node(1, "held", zoneRoot);
    vantry::scene::CEmptySceneNode* holderRoot = Node(2, "holder", zoneRoot);
    vantry::scene::CEmptySceneNode* arm = Node(3, "arm", holderRoot);
    vantry::scene::CEmptySceneNode* hand = Node(4, "hand", arm);
    held.SetSceneNode(heldRoot);
    holder.SetSceneNode(holderRoot);
    heldRoot->setPosition(vantry::core::vector3df(5, 6, 7));
    arm->setPosition(vantry::core::vector3df(0, 0, 2));
    hand->setPosition(vantry::core::vector3df(1, 0, 0));

    Define("ObjectLinkToObjectNode(21, 20, 'hand')");
    const auto& below = hand->getChildren();
    ASSERT_EQ(1u, below.size());
    EXPECT_EQ(heldRoot, &below.front());
    EXPECT_EQ(hand, heldRoot->getParent());
    for (const vantry::scene::ISceneNode& n : zoneRoot->getChildren())
        EXPECT_NE(heldRoot, &n);
    EXPECT_EQ(&holder, held.m_parentObject);

    holderRoot->setPosition(vantry::core::vector3df(100, 0, 0));
    zoneRoot->updateAbsolutePosition(true);
    EXPECT_EQ(vantry::core::vector3df(101, 0, 2), heldRoot->getAbsolutePosition());
}

TEST_F(ObjectScripts, WaypointsSwitchOnAndOff)
{
    auto* wp = new CWayPointObject(idle);
    wp->m_id = 4;
    idle->AddWayPoint(wp);
    Define("DisableWaypoint(4) DisableWaypoint(404)");
    EXPECT_FALSE(wp->m_enabled);
    Define("EnableWaypoint(4)");
    EXPECT_TRUE(wp->m_enabled);
}

TEST_F(ObjectScripts, CameraAnimationTraceBeginsWithTheBeamAndEndsAtTheNextCinematic)
{
    // Neither call finds object 30: only the trace flag and its step count change.
    struct SStep
    {
        const char* name;
        bool flagAfter;
        int stepsAfter;  // the trace's step count, 7 before each call
    };
    const SStep steps[] = {
        {"cinematic", false, 7},       // no trace running: an ordinary animation
        {"beam_explozion", true, 0},   // the trace starts counting again
        {"other", true, 7},
        {"cinematic", false, 7},       // ends the trace and plays nothing
        {"cinematic", false, 7},
    };
    Define("function P() PlayCameraAnim(30, anim, false) done = anim end");
    for (const SStep& s : steps) {
        Define(std::string("anim = '") + s.name + "'");
        steps_count = 7;
        Start("P");
        EXPECT_EQ(s.name, Text("done"));
        EXPECT_EQ(s.flagAfter, vantry::video::bug_anim_init) << s.name;
        EXPECT_EQ(s.stepsAfter, steps_count) << s.name;
    }
}

TEST_F(ObjectScripts, FieldOfViewAndTheSkippedCinematic)
{
    Define("SetFOV(60, 0)");
    EXPECT_FLOAT_EQ(60.0f, level.m_fovTarget);
    Define("ResetFOV(0)");
    EXPECT_FLOAT_EQ(80.0f, level.m_fovTarget);
    Define("SetFOV(70, 0/0) SetFOV(70, 1e30) ResetFOV(-1e30) ResetFOV()");

    // After a skip the cinematic objects return at once: the coroutine does not wait.
    level.m_cinematicSkipped = true;
    Define("function C() StartCinematicObject(5, true) after = 1 end");
    Start("C");
    EXPECT_EQ("1", Text("after"));
    EXPECT_EQ(0, BusySlots());
}

// Every function of both families with no, wrong, extra and extreme arguments, on objects that
// exist and ones that do not, from a coroutine and from a chunk: each returns (or fails with a
// script error where it would wait) and the game keeps going.
TEST_F(ObjectScripts, EveryFunctionSurvivesBadArguments)
{
    const char* const argumentLists[] = {
        "",
        "nil, nil, nil",
        "'x', {}, true",
        "1e30, -1e30, 0/0, true, 'abc'",
        "5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5",
        "9, true, 'killtarget', 5, 1",
        "3, -1, 2147483647, -2147483648",
        "12, true", "21, 20, 'hand'", "'beam_explozion', 5, 1, 2, 3",
    };
    std::vector<const char*> names;
    int count = 0;
    const SScriptFunction* objects = GetObjectScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        names.push_back(objects[i].name);
    const SScriptFunction* player = GetPlayerScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        names.push_back(player[i].name);
    ASSERT_EQ(92u, names.size());
    for (const char* name : names) {
        for (const char* args : argumentLists) {
            const std::string call = std::string(name) + "(" + args + ")";
            Define("function B() " + call + " end");
            Start("B");
            manager.Update(100000);  // any wait ends
            Define("pcall(function() " + call + " end)");
        }
    }
    while (BusySlots() > 0)
        manager.Update(100000);
}

// A player on foot with a gun (slot 0, current) and a rifle (slot 1, not yet available).
const int ScriptGun = 201, ScriptRifle = 202;

std::shared_ptr<CComponentWeapon> ScriptWeaponRecord(const char* name)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 30;
    r->m_maxAmmo = 200;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    return r;
}

// With the turret placer, a third weapon (not yet available, beyond the two slots) places turrets.
const int ScriptTurretPlacer = 203;

std::vector<unsigned char> ScriptArsenal(bool withTurretPlacer = false)
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{ScriptGun, true, true}, {ScriptRifle, false, false}};
    std::vector<golfile::STemplate> library = {
        {ScriptGun, "gun", {}, {{58, true, ScriptWeaponRecord("gun")}}},
        {ScriptRifle, "rifle", {}, {{58, true, ScriptWeaponRecord("rifle")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    };
    if (withTurretPlacer) {
        auto placer = ScriptWeaponRecord("TurretPlacer");
        placer->m_clipSize = 1;
        placer->m_maxAmmo = 5;
        manager->m_weapons.push_back({ScriptTurretPlacer, false, false});
        library.push_back({ScriptTurretPlacer, "TurretPlacer", {}, {{58, true, placer}}});
    }
    return golfile::WriteLibrary(library);
}

struct PlayerScripts : ScriptFixture
{
    explicit PlayerScripts(bool withTurretPlacer = false)
        : bytes(ScriptArsenal(withTurretPlacer)), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        level.SetPlayer(&player);
        player.AddComponent(new CPlayerBaseComponent(&player));
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->Init();
        weapons = pc->GetWeaponManager();
    }
    ~PlayerScripts() override
    {
        level.SetPlayer(nullptr);
        SetCombatObjectManager(nullptr);
    }
    int Index(int id) const { return weapons->GetWeaponIndexById(id); }

    SApplicationWithStrings app{std::vector<ov::tools::SStringTableEntry>{{"STR_X", "x"}}};
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CGameObject player{1, 15};
    CComponentPlayerComponent record;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
};

TEST_F(PlayerScripts, AmmoForAWeaponNotYetUsableOnAHigherSlotSwitchesToIt)
{
    ASSERT_NE(nullptr, weapons);
    ASSERT_EQ(ScriptGun, weapons->GetCurrentWeaponType());
    ASSERT_FALSE(weapons->IsAvailable(Index(ScriptRifle)));
    const int gunReserve = weapons->GetWeapon(Index(ScriptGun))->GetReserveAmmo(0);
    const int rifleReserve = weapons->GetWeapon(Index(ScriptRifle))->GetReserveAmmo(0);

    // Ammunition for the current weapon: more rounds, no change.
    Define("GiveAmmo('gun', 10) GiveAmmo('no such thing', 10) GiveAmmo() GiveAmmo({}, 'x')");
    EXPECT_EQ(gunReserve + 10, weapons->GetWeapon(Index(ScriptGun))->GetReserveAmmo(0));
    EXPECT_FALSE(weapons->IsChangeRequested());

    Define("GiveAmmo('rifle', 20)");
    EXPECT_TRUE(weapons->IsAvailable(Index(ScriptRifle)));
    EXPECT_EQ(rifleReserve + 20, weapons->GetWeapon(Index(ScriptRifle))->GetReserveAmmo(0));
    EXPECT_TRUE(weapons->IsChangeRequested());
    EXPECT_EQ(Index(ScriptRifle), weapons->GetRequested());
}

TEST_F(PlayerScripts, CarModeOnlyWithACarAndBackOnFoot)
{
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    zone->m_activeCount = 1;
    CGameObject car{40};
    car.AddComponent(new CCarPhysicsComponent(&car));
    zone->AddObject(&car);
    zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
    auto* carMode = new CPlayerCarComponent(&player);
    player.AddComponent(carMode);
    carMode->Enable(false);

    // No car given (the player refers to none), or an id of nothing: the player stays on foot.
    Define("SwitchToCar() SwitchToCar(404) SwitchToCar('x')");
    EXPECT_FALSE(carMode->IsEnabled());
    EXPECT_TRUE(pc->IsEnabled());
    EXPECT_EQ(nullptr, carMode->GetCarObject());

    Define("SwitchToCar(40)");
    EXPECT_TRUE(carMode->IsEnabled());
    EXPECT_FALSE(pc->IsEnabled());
    EXPECT_EQ(&car, carMode->GetCarObject());

    Define("SwitchToPlayerOnFoot()");
    EXPECT_FALSE(carMode->IsEnabled());
    EXPECT_TRUE(pc->IsEnabled());
    // Modes the player lacks leave it as it is.
    Define("SwitchToMech(40) SwitchToMachineGun(40) SwitchToPlayerBike(40) SwitchToPlayerControlledFly()");
    EXPECT_TRUE(pc->IsEnabled());
    CCarPhysicsComponent::s_playerCarObject = nullptr;
}

TEST_F(PlayerScripts, WeaponsByNameAndTheSafeJump)
{
    Define("UnlockWeapon('rifle') UnlockWeapon('nothing') UnlockWeapon()");
    EXPECT_TRUE(weapons->IsAvailable(Index(ScriptRifle)));
    EXPECT_FALSE(weapons->IsChangeRequested());
    Define("UseWeapon('rifle') UseWeapon(12)");
    EXPECT_EQ(Index(ScriptRifle), weapons->GetRequested());
    EXPECT_FALSE(pc->m_safeJump);
    Define("EnableSafeJump()");
    EXPECT_TRUE(pc->m_safeJump);
}

struct TurretPlacerScripts : PlayerScripts
{
    TurretPlacerScripts() : PlayerScripts(true) {}
};

// The turret count of a level script: the turrets standing, and once the player has the turret
// placer, the turrets it still holds (loaded and in reserve).
TEST_F(TurretPlacerScripts, TurretCountAddsThePlacersTurretsOnceThePlayerHasIt)
{
    CGameObject standing(62);
    level.GetAIController()->RegisterTurret(&standing);
    const int placer = weapons->GetWeaponIndexName("TurretPlacer");
    ASSERT_GE(placer, 0);
    weapons->GetWeapon(placer)->SetClipAmmo(0, 1);
    weapons->GetWeapon(placer)->SetTotalAmmo(2, 0);
    Define("before = GetNoTurrets()");
    EXPECT_EQ(1, Int("before"));
    Define("UnlockWeapon('TurretPlacer') after = GetNoTurrets()");
    EXPECT_EQ(1 + 1 + 2, Int("after"));
    level.GetAIController()->UnregisterTurret(&standing);
}

// The player with its bike, mech and mounted-gun modes; a mech (400) and a gun (300) in an
// active zone, a waypoint (7) in it.
struct VehicleScripts : PlayerScripts
{
    VehicleScripts() : mechObject(400), gunObject(300)
    {
        zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(6));
        zone->m_activeCount = 1;
        for (CGameObject* o : {&mechObject, &gunObject})
            zone->m_objects.push_back(o);
        mechObject.m_bodyRadius = 40.0f;
        mechObject.m_bodyHeight = 120.0f;
        auto* wp = new CWayPointObject(zone);
        wp->m_id = 7;
        wp->m_position[0] = 100.0f;
        zone->AddWayPoint(wp);
        next = new CWayPointObject(zone);
        next->m_id = 17;
        next->m_position[0] = 900.0f;
        zone->AddWayPoint(next);
        wp->m_next = next;
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&bikeRecord);
        bike->Init();
        mech = new CPlayerMechComponent(&player);
        player.AddComponent(mech);
        mech->SetRecord(&mechRecord);
        mech->Init();
        gun = new CPlayerMachineGunComponent(&player);
        player.AddComponent(gun);
        gun->SetRecord(&gunRecord);
        gun->Init();
    }
    ~VehicleScripts() override
    {
        pc->SwitchToMode(pc);
        gun->SetMachineGun(nullptr);
        mech->SetMech(nullptr);
        zone->m_objects.clear();
    }
    // The one mode that is on, by name.
    std::string Mode() const
    {
        std::string on;
        if (pc->IsEnabled())
            on += "foot";
        if (bike->IsEnabled())
            on += "bike";
        if (mech->IsEnabled())
            on += "mech";
        if (gun->IsEnabled())
            on += "gun";
        return on;
    }

    CComponentPlayerBikeComponent bikeRecord;
    CComponentPlayerMechComponent mechRecord;
    CComponentPlayerMachineGunComponent gunRecord;
    CGameObject mechObject;
    CGameObject gunObject;
    CZone* zone = nullptr;
    CWayPointObject* next = nullptr;
    CPlayerBikeComponent* bike = nullptr;
    CPlayerMechComponent* mech = nullptr;
    CPlayerMachineGunComponent* gun = nullptr;
};

TEST_F(VehicleScripts, ModeSwitchesTakeTheNamedVehicleOrLeaveThePlayerAsItIs)
{
    struct SCase
    {
        const char* script;
        const char* mode;
    };
    const SCase cases[] = {
        {"SwitchToMech(404)", "foot"},         // no such mech
        {"SwitchToMech()", "foot"},            // the player refers to no mech of its own
        {"SwitchToMachineGun(404)", "foot"},
        {"SwitchToMachineGun()", "foot"},
        {"SwitchToPlayerBike(404)", "foot"},   // a configuration object that is not there
        {"SwitchToMech(400)", "mech"},
        {"SwitchToPlayerOnFoot() SwitchToMachineGun(300)", "gun"},
        {"SwitchToPlayerOnFoot() SwitchToPlayerBike(0)", "bike"},
        // Back on foot leaves whichever vehicle runs (a gun's exit handler does this).
        {"SwitchToMachineGun(300) SwitchToPlayerOnFoot()", "foot"},
        {"SwitchToPlayerBike(0) SwitchToPlayerOnFoot()", "foot"},
        {"SwitchToMech(400) SwitchToPlayerOnFoot()", "foot"},
    };
    for (const SCase& c : cases) {
        pc->SwitchToMode(pc);
        Define(c.script);
        EXPECT_EQ(c.mode, Mode()) << c.script;
    }
    EXPECT_EQ(&mechObject, mech->GetMech());
    EXPECT_EQ(&gunObject, gun->GetMachineGun());
}

// PlayerLookTo turns whichever body the player is in: the mech while it drives one, else the
// player on foot; the script waits for the turn either way.
TEST_F(VehicleScripts, PlayerLookToTurnsTheMechThePlayerDrives)
{
    Define("function LookOnFoot() PlayerLookTo(7, 500) done = 1 end\n"
           "function LookInMech() SwitchToMech(400) PlayerLookTo(7, 800) done = 2 end");
    ASSERT_EQ(1, Start("LookOnFoot"));
    EXPECT_TRUE(pc->m_cinematicLookAt);
    EXPECT_FALSE(mech->m_cinematicLookAt);
    EXPECT_EQ(1, BusySlots());
    manager.Update(500);
    EXPECT_EQ(1, Int("done"));

    pc->m_cinematicLookAt = false;
    ASSERT_EQ(1, Start("LookInMech"));
    ASSERT_EQ("mech", Mode());
    EXPECT_TRUE(mech->m_cinematicLookAt);
    EXPECT_EQ(100.0f, mech->m_lookAtTarget.X);
    EXPECT_EQ(800, mech->m_lookAtTime);
    EXPECT_FALSE(pc->m_cinematicLookAt);
    manager.Update(800);
    EXPECT_EQ(2, Int("done"));
}

TEST_F(VehicleScripts, BikeRoadAndCurveNeedAnExistingWaypoint)
{
    Define("SwitchToPlayerBike(0)");
    ASSERT_EQ("bike", Mode());
    Define("SetBikeRoad(404) PlayerBikeMoveTo(404, 0, 'ride')");
    EXPECT_EQ(nullptr, bike->m_roadTarget);
    // The road from waypoint 7 leads to its next one.
    Define("SetBikeRoad(7)");
    EXPECT_EQ(next, bike->m_roadTarget);
}

TEST_F(PlayerScripts, TutorialFunctionsRunTheLevelsSteps)
{
    struct SCase
    {
        const char* script;
        int kind;  // -1: no current step
    };
    const SCase cases[] = {
        {"StartRotateTutorial()", ILevelTutorialStep::ROTATE},
        {"StartMoveTutorial()", ILevelTutorialStep::MOVE},
        {"StartShootTutorial()", ILevelTutorialStep::SHOOT},
        {"StopTutorial()", -1},
        {"StartJumpTutorial()", ILevelTutorialStep::JUMP},
        {"EndTutorial()", -1},
    };
    for (const SCase& c : cases) {
        Define(c.script);
        if (c.kind < 0) {
            EXPECT_EQ(nullptr, level.m_currentTutorial) << c.script;
        } else {
            ASSERT_NE(nullptr, level.m_currentTutorial) << c.script;
            EXPECT_EQ(c.kind, level.m_currentTutorial->GetTutorialKind()) << c.script;
        }
    }
}

TEST_F(ObjectScripts, FireCannonLaunchesARocketAtTheWaypoint)
{
    auto rocket = std::make_shared<CComponentProjectile>();
    rocket->m_speed = 1000;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{CCannonAIComponent::ROCKET_TEMPLATE, "rocket", {}, {{0, true, nullptr}, {30, true, rocket}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{CCannonAIComponent::ROCKET_TEMPLATE, -1, 2, 0}};
    level.Create(&pools, &library);
    level.RequestElementById(CCannonAIComponent::ROCKET_TEMPLATE);
    level.InitPools(0, level.GetPoolsCount());
    CGmObjPool* rockets = level.GetPoolForTemplateID(CCannonAIComponent::ROCKET_TEMPLATE);
    ASSERT_NE(nullptr, rockets);

    CGameObject cannonObject(80);
    auto* cannon = new CCannonAIComponent(&cannonObject);
    cannonObject.AddComponent(cannon);
    cannon->Load(nullptr);
    cannon->Init();
    idle->AddObject(&cannonObject);
    idle->UpdateAddRemoveLists();  // listed, as after the level's next frame
    auto* wp = new CWayPointObject(idle);
    wp->m_id = 8;
    wp->m_position[0] = 3000.0f;
    idle->AddWayPoint(wp);

    // A missing cannon, a object without a cannon, a missing waypoint: nothing is fired.
    Define("FireCannon(404, 8, 1000) FireCannon(5, 8, 1000) FireCannon(80, 404, 1000) FireCannon()");
    EXPECT_EQ(0u, rockets->Used());
    // The cannon lies in an idle zone: the lookup of every zone finds it.
    Define("FireCannon(80, 8, 1000)");
    EXPECT_EQ(1u, rockets->Used());
    idle->RemoveObject(&cannonObject);
    level.DestroyPools();
}

// The host of a freeze match whose local player (id 0) dies by script damage: the death and
// the freeze go to every device and the player's record is frozen.
TEST_F(PlayerScripts, ScriptDeathInAFreezeMatchSendsTheFreeze)
{
    lantest::SFakeClock clock;
    MpManager mp;
    std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(&mp));
    c->StartServer_BT();
    mp.AdoptComms(std::move(c));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    for (int id = 0; id < 2; ++id) {
        mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
        mp.GetPlayer(id)->m_team = 1 + id;
    }
    mp.m_gameDetails.gameMode = 3;
    mp.MP_UpdateGameDetails();
    ASSERT_TRUE(mp.m_freezeGame);
    pc->m_multiplayerId = 0;
    CComponentHealth healthRecord;
    healthRecord.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&healthRecord);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();

    Define("GiveDamageMC(1000, true, false)");
    ASSERT_TRUE(health->IsDead());
    EXPECT_TRUE(mp.GetPlayer(0)->m_frozen);
    const GenericDataPacket& p = mp.GetCommandsPacket();
    int freezes = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const int t = p.getMessageBody()[at];
        freezes += t == MP_MESSAGE_FREEZE ? 1 : 0;
        at += int(MP_MESSAGES_LENGTHS[t]);
    }
    EXPECT_EQ(1, freezes);
}

} // namespace
