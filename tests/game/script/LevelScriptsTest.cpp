#include "ScriptFixture.h"

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/level/ILevelInterface.h"
#include "game/level/LevelFrameHooks.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/objects/WorldRecords.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/script/ScriptLevelMessages.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/DeathCause.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/IoFixtures.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace soundtest;

// The object, door, vehicle, AI and boss functions and the player, camera, cinematic and effect
// functions, called from real scripts on a small level: an active and an idle zone holding an
// alien, a friend, two doors, a damageable target, a car and two objects with models.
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

// The record a script's damage hands the victim: generic, no weapon, no attacker, and a hurt
// animation left to chance like every other blow's, able to restart a running hurt.
TEST_F(ObjectScripts, ScriptDamageLeavesTheHurtAnimationToChance)
{
    struct SHurtCatcher : IComponent
    {
        explicit SHurtCatcher(CGameObject* owner) : IComponent(90, owner) {}
        void OnEvent(int type, const void* data) override
        {
            if (type == CHealthComponent::EVENT_HURT && data != nullptr)
                blows.push_back(*static_cast<const CDamage*>(data));
        }
        std::vector<CDamage> blows;
    } catcher(&target);
    health->AddHurtListener(&catcher);
    SApplicationWithStrings app(std::vector<ov::tools::SStringTableEntry>{{"STR_X", "x"}});
    Define("GiveDamage(5, 100, false)");
    health->RemoveHurtListener(&catcher);
    ASSERT_EQ(1u, catcher.blows.size());
    const CDamage& blow = catcher.blows[0];
    EXPECT_FLOAT_EQ(100.0f, blow.m_amount);
    EXPECT_EQ(DAMAGE_GENERIC, blow.m_type);
    EXPECT_EQ(0, blow.m_weaponId);
    EXPECT_EQ(CDamage::REACTION_RANDOM, blow.m_reactionIndex);
    EXPECT_EQ(1, blow.m_interrupts);
    EXPECT_EQ(nullptr, blow.m_attacker);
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
    // A library id of its own, which no weapon id of "none" (-1) could pass for.
    target.m_templateId = 4321;
    Define("GiveSplashDamage(5, 40.5, 300) delivered = true");
    ASSERT_EQ(1u, catcher.events.size());  // before the script's next statement
    const EvGrenadeExplode& e = catcher.events[0];
    EXPECT_EQ(vantry::core::vector3df(10, 20, 30), e.m_centre);
    EXPECT_FLOAT_EQ(40.5f, e.m_damage);
    EXPECT_FLOAT_EQ(300.0f, e.m_radius);
    EXPECT_EQ(nullptr, e.m_source);
    EXPECT_EQ(nullptr, e.m_attacker);
    EXPECT_EQ(4321, e.m_weaponId);
    EXPECT_EQ(DAMAGE_SPLASH_SCRIPT, e.m_damageType);  // -1, the type of a script's splash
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

// The rifle, whose HUD icon is the sprite "rifle.bsprite".
std::shared_ptr<CComponentWeapon> ScriptRifleRecord()
{
    auto r = ScriptWeaponRecord("rifle");
    r->m_hudSprite = "rifle.bsprite";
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
        {ScriptRifle, "rifle", {}, {{58, true, ScriptRifleRecord()}}},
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
    // The player's health, 100 at most, as a level's record gives it.
    CHealthComponent* GiveHealth()
    {
        healthRecord.m_maxHealth = 100.0f;
        auto* health = new CHealthComponent(&player);
        health->SetTemplate(&healthRecord);
        player.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        return health;
    }

    SApplicationWithStrings app{std::vector<ov::tools::SStringTableEntry>{{"STR_X", "x"}}};
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CGameObject player{1, 15};
    CComponentPlayerComponent record;
    CComponentHealth healthRecord;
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

// The notice of ammunition a script gives shows the weapon's HUD icon beside the new reserve,
// as a pick-up of that weapon does.
TEST_F(PlayerScripts, GivenAmmoShowsTheWeaponsIconInTheNotice)
{
    CSpriteManager* const before = CSpriteManager::Singleton;
    {
        CSpriteManager sprites;
        SpriteEntry icon;
        icon.SetName("rifle.bsprite");
        icon.SetSprite(new CSprite());
        sprites.AddSprite(icon);
        level.CreateInterface();
        CLevelInterfaceNormal* normal = level.GetInterfaces() != nullptr ? level.GetInterfaces()->Normal() : nullptr;
        ASSERT_NE(nullptr, normal);
        const int reserve = weapons->GetWeapon(Index(ScriptRifle))->GetReserveAmmo(0);
        Define("GiveAmmo('rifle', 24)");
        EXPECT_EQ(2000, normal->GetPickUpTime());
        EXPECT_EQ(reserve + 24, normal->GetPickUpAmount());
        EXPECT_EQ(sprites.GetSprite("rifle.bsprite"), normal->GetPickUpIcon());
        ASSERT_NE(nullptr, normal->GetPickUpIcon());
    }
    CSpriteManager::Singleton = before;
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
        player.SetZone(nullptr);
        zone->m_objects.clear();
    }
    // Makes `object` a usable object of the player's zone around the player, whose use runs
    // `onEnter` as its OnEnter handler, and lets the player find it in reach.
    void PutInReach(CGameObject& object, const char* onEnter)
    {
        useRecords.emplace_back(new CComponentInteractive);
        CComponentInteractive& r = *useRecords.back();
        r.m_componentEnabled = true;
        r.m_reusable = true;
        r.m_margin[0] = r.m_margin[1] = r.m_margin[2] = 80.0f;
        r.m_script = std::string("function Obj") + std::to_string(object.GetID()) + "_OnEnter() " + onEnter + " end\n";
        auto* node = new vantry::scene::CEmptySceneNode(-1);
        node->setPosition(player.GetPosition());
        object.SetSceneNode(node);
        auto* use = new CInteractiveComponent(&object);
        use->SetTemplate(&r);
        object.AddComponent(use);
        ASSERT_TRUE(use->Load(nullptr));
        if (std::find(zone->m_objects.begin(), zone->m_objects.end(), &object) == zone->m_objects.end()) {
            zone->AddObject(&object);
            zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
        }
        use->Init();
        object.OnObjActivate();
        player.SetZone(zone);
        pc->CheckInteract();
        ASSERT_EQ(&object, pc->GetObjectInReach());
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

    std::vector<std::unique_ptr<CComponentInteractive>> useRecords;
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
    // An id of no waypoint takes the bike off its road.
    Define("SetBikeRoad(404)");
    EXPECT_EQ(nullptr, bike->m_roadTarget);
}

// A vehicle's use handler that names no vehicle takes the one the player has in reach: the
// player walks up to it and taps USE.
TEST_F(VehicleScripts, ModeSwitchesWithoutAnIdTakeTheVehicleInReach)
{
    struct SCase
    {
        CGameObject* vehicle;
        const char* onEnter;
        const char* mode;
    };
    CGameObject car{40};
    car.AddComponent(new CCarPhysicsComponent(&car));
    auto* carMode = new CPlayerCarComponent(&player);
    player.AddComponent(carMode);
    carMode->Enable(false);
    const SCase cases[] = {
        {&mechObject, "SwitchToMech()", "mech"}, {&gunObject, "SwitchToMachineGun()", "gun"}, {&car, "SwitchToCar()", "car"}};
    for (const SCase& c : cases) {
        pc->SwitchToMode(pc);
        PutInReach(*c.vehicle, c.onEnter);
        pc->Interact();
        EXPECT_EQ(c.mode, Mode() + (carMode->IsEnabled() ? "car" : "")) << c.onEnter;
        c.vehicle->GetComponent(CInteractiveComponent::TYPE)->Enable(false);  // out of use from now on
    }
    EXPECT_EQ(&mechObject, mech->GetMech());
    EXPECT_EQ(&gunObject, gun->GetMachineGun());
    EXPECT_EQ(&car, carMode->GetCarObject());
    carMode->Enable(false);
    pc->Enable(true);
    car.SetZone(nullptr);
    CCarPhysicsComponent::s_playerCarObject = nullptr;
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
// the freeze go to every device, and the match freezes the player's record and its body (dead
// to hits) in one step, with nobody credited.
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
    mp.SetPlayerObject(0, &player);  // the level's player is its record's body, as in a match
    CHealthComponent* health = GiveHealth();

    Define("GiveDamageMC(1000, true, false)");
    ASSERT_TRUE(health->IsDead());
    EXPECT_TRUE(health->IsMatchDead());
    EXPECT_TRUE(mp.GetPlayer(0)->m_frozen);
    EXPECT_TRUE(mp.GetPlayer(0)->m_wasFrozen);
    EXPECT_EQ(0, mp.GetPlayer(0)->m_freezes + mp.GetPlayer(1)->m_freezes);
    EXPECT_EQ(1, mp.GetPlayer(0)->m_deaths) << "counted on the host as on every client";
    const GenericDataPacket& p = mp.GetCommandsPacket();
    int freezes = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const int t = p.getMessageBody()[at];
        freezes += t == MP_MESSAGE_FREEZE ? 1 : 0;
        at += int(MP_MESSAGES_LENGTHS[t]);
    }
    EXPECT_EQ(1, freezes);
    mp.SetPlayerObject(0, nullptr);
}

// A level script's damage names no dealer: the player it kills died a plain death, which is
// what the dead screen reads of the level (hurt only, or already dead, it names nothing).
TEST_F(PlayerScripts, ALevelScriptsDeathIsAPlainDeathOnTheDeadScreen)
{
    CHealthComponent* health = GiveHealth();
    Define("GiveDamageMC(30, false, false)");
    ASSERT_FALSE(health->IsDead());
    EXPECT_EQ(DEATH_CAUSE_NONE, LevelHooks::Get().PlayerDeathCause(level));

    Define("GiveDamageMC(1000, true, false)");
    ASSERT_TRUE(health->IsDead());
    EXPECT_EQ(DEATH_CAUSE_PLAIN, LevelHooks::Get().PlayerDeathCause(level));
    EXPECT_STREQ("STR_DEAD_CAUSE_PLAIN", DeathCauseTextName(LevelHooks::Get().PlayerDeathCause(level)));

    // Damage on the dead changes nothing of what killed it.
    health->SetDeathCause(DEATH_CAUSE_DRONE);
    Define("GiveDamageMC(10, true, false)");
    EXPECT_EQ(DEATH_CAUSE_DRONE, health->GetDeathCause());
}

// The host's own player (id 0) killed by a level script in a deathmatch: the host counts the
// death on its record as a client counts it on hearing the announcement, so the scoreboards of
// both devices show the same deaths (and the broken kill streak).
TEST_F(PlayerScripts, HostsScriptDeathCountsOnItsRecordAsOnTheClients)
{
    lantest::SFakeClock clock;
    MpManager host;
    lantest::StartCapturingHost(host);
    for (int id = 0; id < 2; ++id)
        host.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
    host.m_gameDetails.gameMode = 0;
    host.MP_UpdateGameDetails();
    host.GetPlayer(0)->m_killStreak = 2;
    pc->m_multiplayerId = 0;
    CHealthComponent* health = GiveHealth();

    Define("GiveDamageMC(1000, true, false)");
    ASSERT_TRUE(health->IsDead());
    const MpPlayer& own = *host.GetPlayer(0);
    EXPECT_EQ(1, own.m_deaths);
    EXPECT_EQ(0, own.m_killStreak);
    EXPECT_EQ(0, own.m_kills) << "a death by one's own hand is no kill";
    EXPECT_TRUE(own.m_dead);

    // A client (player 1) hears the host's commands.
    MpManager client;
    lantest::CCapturingComms* comms = lantest::StartCapturingClient(client);
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    for (int id = 0; id < 2; ++id)
        client.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
    client.GetPlayer(0)->m_killStreak = 2;
    const GenericDataPacket& p = host.GetCommandsPacket();
    int deaths = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const std::uint8_t* m = p.getMessageBody() + at;
        deaths += m[0] == MP_MESSAGE_DEAD ? 1 : 0;
        ASSERT_TRUE(comms->QueuePut(m, MP_MESSAGES_LENGTHS[m[0]], 0));
        at += int(MP_MESSAGES_LENGTHS[m[0]]);
    }
    EXPECT_EQ(1, deaths) << "announced once";
    client.MP_HandleIncomingMessages();
    EXPECT_EQ(own.m_deaths, client.GetPlayer(0)->m_deaths) << "both scoreboards agree";
    EXPECT_EQ(own.m_killStreak, client.GetPlayer(0)->m_killStreak);
    EXPECT_EQ(own.m_kills, client.GetPlayer(0)->m_kills);
}

// A client's own player killed by a level script: the client tells its host, and the kill line
// comes with the host's announcement of the death, which this device hears as every other
// does. One death, one line, on the victim's own screen too.
TEST_F(PlayerScripts, AClientsScriptDeathShowsOneKillLineOnItsOwnScreen)
{
    lantest::SFakeClock clock;
    MpManager client;
    lantest::CCapturingComms* comms = lantest::StartCapturingClient(client);
    lantest::SRecordingPresenter presenter;
    client.SetPresenter(&presenter);
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    for (int id = 0; id < 2; ++id)
        client.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
    client.m_gameDetails.gameMode = 0;
    client.MP_UpdateGameDetails();
    pc->m_multiplayerId = 1;
    CHealthComponent* health = GiveHealth();

    Define("GiveDamageMC(1000, true, false)");
    ASSERT_TRUE(health->IsDead());
    const GenericDataPacket& p = client.GetCommandsPacket();
    int deaths = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        deaths += p.getMessageBody()[at] == MP_MESSAGE_DEAD ? 1 : 0;
        at += int(MP_MESSAGES_LENGTHS[p.getMessageBody()[at]]);
    }
    EXPECT_EQ(1, deaths) << "the host is told";

    // The host's announcement of the death, as it reaches this device.
    const std::uint8_t announced[] = {MP_MESSAGE_DEAD, 1, 1, 0, 0, 0, 0};
    ASSERT_TRUE(comms->QueuePut(announced, sizeof(announced), 0));
    client.MP_HandleIncomingMessages();
    ASSERT_EQ(1u, presenter.kills.size()) << "one death, one kill line";
    EXPECT_EQ("1/1/2000/0/-/0", presenter.kills[0]);
    EXPECT_EQ(1, client.GetPlayer(1)->m_deaths) << "counted once, on the announcement";
}

} // namespace

// The bridge's argument rules and the control, level and environment functions, called from
// real scripts on a level with zones, objects and an AI controller.
namespace {

// Hands its first argument back through each conversion (the integer as its decimal text).
int Probe(lua_State* L)
{
    const int i = ScriptArgInt(L, 1);
    const float n = ScriptArgNumber(L, 1);
    const bool b = ScriptArgBool(L, 1);
    const std::string t = ScriptArgText(L, 1);
    lua_pushstring(L, std::to_string(i).c_str());
    lua_pushnumber(L, n);
    lua_pushboolean(L, b);
    lua_pushstring(L, t.c_str());
    return 4;
}

struct SConversionCase
{
    const char* argument;  // Lua expression; empty for no argument
    const char* asInt;
    const char* asNumber;
    const char* asBool;
    const char* asText;
};
const SConversionCase ConversionCases[] = {
    {"3.9", "3", "3.9", "true", "3.9"},
    {"-3.9", "-3", "-3.9", "true", "-3.9"},
    {"'12'", "12", "12", "true", "12"},
    {"' 7.5 '", "7", "7.5", "true", " 7.5 "},
    {"'abc'", "0", "0", "true", "abc"},
    {"nil", "0", "0", "false", ""},
    {"", "0", "0", "false", ""},
    {"false", "0", "0", "false", ""},
    {"true", "0", "0", "true", ""},
    {"0", "0", "0", "true", "0"},
    {"{}", "0", "0", "true", ""},
    {"16777217", "16777216", "1.677722e+07", "true", "1.677722e+07"},
    {"1e30", "2147483647", "1e+30", "true", "1e+30"},
    {"-1e30", "-2147483648", "-1e+30", "true", "-1e+30"},
    {"0/0", "-2147483648", "nan", "true", "nan"},
};

TEST_F(ScriptFixture, ArgumentConversions)
{
    manager.RegisterCFunction("Probe", &Probe);
    for (const SConversionCase& c : ConversionCases) {
        ASSERT_EQ(0, Run(std::string("i, n, b, t = Probe(") + c.argument + ")\n"
                         "n, b = tostring(n):gsub('^%-?nan$', 'nan'), tostring(b)\n"
                         "t = t:gsub('^%-?nan$', 'nan')"))
            << c.argument;
        EXPECT_EQ(c.asInt, Text("i")) << c.argument;
        EXPECT_EQ(c.asNumber, Text("n")) << c.argument;
        EXPECT_EQ(c.asBool, Text("b")) << c.argument;
        EXPECT_EQ(c.asText, Text("t")) << c.argument;
    }
}

TEST_F(ScriptFixture, EveryControlLevelAndEnvironmentNameIsAFunction)
{
    int count = 0;
    const SScriptFunction* functions = GetLevelScriptFunctions(&count);
    ASSERT_EQ(37, count);
    static const char* const Names[] = {
        "Wait", "WaitForEvent", "WaitForEnemiesDead", "WaitForMultipleEvents", "SendEvent", "SetState",
        "EndLevel", "StartEndLevelEffect", "SaveGame", "LoadLevelSections", "SetLevelObjective",
        "StartTimer", "StartBulletTime", "StartFadeIn", "StartFadeOut", "StopPostEffects",
        "GetTextFromStringName", "AchievementDoneByTitle", "AchievementFailByTitle", "SetSkybox",
        "SetFogColor", "SetFogDistance", "ResetFog", "SetLODLevelDist", "SetZFar", "SetZNear",
        "SetTerrainType", "EnablePortal", "DisablePortal", "SetSensitivity", "ResetSensitivity",
        "SetControlSensitivity", "GetControlSensitivity", "GetNoEnemies", "GetNoOldAliens",
        "GetNoTurrets", "IsLowDevice"};
    for (int i = 0; i < count; ++i)
        EXPECT_STREQ(Names[i], functions[i].name);
    for (const char* name : Names) {
        PushGlobal(name);
        EXPECT_EQ(LUA_TFUNCTION, lua_type(L(), -1)) << name;
        EXPECT_TRUE(lua_iscfunction(L(), -1)) << name;
        lua_pop(L(), 1);
    }
}

// A level with an active zone holding objects 5 (a spawner), 6 (with states) and 8, an
// inactive zone holding object 20, portal 3, and an AI controller.
struct LevelScripts : ScriptFixture
{
    LevelScripts()
    {
        CZonesManager* zm = level.GetZonesManager();
        active = zm->AddZone(std::make_unique<CZone>(1));
        active->m_activeCount = 1;
        CZone* idle = zm->AddZone(std::make_unique<CZone>(2));
        active->AddObject(&spawner);
        active->AddObject(&stateful);
        active->AddObject(&receiver);
        idle->AddObject(&distant);
        zm->UpdateAddRemoveLists();  // listed, as after the level's next frame
        spawnManager = static_cast<CSpawnManager*>(spawner.AddComponent(std::make_unique<CSpawnManager>(&spawner)));
        states = static_cast<CStatesSetComponent*>(
            stateful.AddComponent(std::make_unique<CStatesSetComponent>(&stateful)));
        stateRecord.m_states.resize(2);
        stateRecord.m_states[0].m_name = "Closed";
        stateRecord.m_states[1].m_name = "Open";
        states->SetTemplate(&stateRecord);
        states->Load(nullptr);
        receiver.AddComponent(std::make_unique<SRecorder>(&receiver, &received));
        distant.AddComponent(std::make_unique<SRecorder>(&distant, &received));
        portal = zm->AddPortal(std::make_unique<CZonePortal>(3));
    }

    // The spawner's waves: one wave with no locations, which starts at the spawner's first
    // frame (no enemy lives) and is done at once; the second frame ends the spawner.
    void GiveSpawnerOneEmptyWave()
    {
        spawnRecord.m_waves.resize(1);
        spawnRecord.m_waves[0].m_startBelow = 1;
        spawnManager->SetTemplate(&spawnRecord);
        spawnManager->Load(nullptr);
        spawnManager->Init();
    }

    // Records the named events its object receives, values as text.
    struct SRecorder : IComponent
    {
        SRecorder(CGameObject* owner, std::vector<std::string>* log) : IComponent(120, owner), log(log)
        {
            owner->AddListener(this);  // named events reach the object's listeners
        }
        void OnScriptEvent(const IC_Event_Script_Event& e) override
        {
            std::string s = std::to_string(m_owner->GetID()) + ":" + e.name;
            for (const SScriptEventValue& v : e.values)
                s += v.kind == SScriptEventValue::Text ? " '" + std::string(v.text) + "'"
                                                       : (v.kind == SScriptEventValue::Byte ? " b" : " ") +
                                                             std::to_string(v.number);
            log->push_back(s);
        }
        std::vector<std::string>* log;
    };

    CZone* active = nullptr;
    CGameObject spawner{5}, stateful{6}, receiver{8}, distant{20};
    CSpawnManager* spawnManager = nullptr;
    CComponentSpawnManager spawnRecord;
    CStatesSetComponent* states = nullptr;
    CComponentStateSet stateRecord;
    CZonePortal* portal = nullptr;
    std::vector<std::string> received;
};

TEST_F(LevelScripts, AllEnemiesDeadReturnsAtOnceOrWaitsForTheLastEnemy)
{
    Define("function A() WaitForEvent('AllEnemiesDead') step = (step or 0) + 1 end");
    Start("A");
    EXPECT_EQ(1, Int("step"));   // no enemy registered
    CAIController* ai = level.GetAIController();
    CGameObject enemy(50);
    ai->RegisterEnemy(&enemy);
    Start("A");
    bus.UpdateEvents(0);
    EXPECT_EQ(1, Int("step"));
    ai->UnregisterEnemy(&enemy);   // the controller's notice arrives at the next bus update
    bus.UpdateEvents(0);
    EXPECT_EQ(2, Int("step"));
}

TEST_F(LevelScripts, SpawnEndOfAnEndedSpawnerReturnsAtOnce)
{
    GiveSpawnerOneEmptyWave();
    Define("function S() r = WaitForEvent('SpawnEnd_5') step = 1 end\n"
           "function Missing() r = WaitForEvent('SpawnEnd_7') step = 2 end");
    Start("S");
    EXPECT_EQ("nil", Text("step"));   // spawner 5 has not ended
    spawner.Update(50);                // its wave runs: nothing to spawn, done
    bus.UpdateEvents(0);
    EXPECT_EQ("nil", Text("step"));
    spawner.Update(50);                // every wave has run: it switches off and raises its spawn end
    EXPECT_FALSE(spawner.IsEnabled());
    bus.UpdateEvents(0);
    EXPECT_EQ(1, Int("step"));
    EXPECT_EQ("SpawnEnd", Text("r"));
    Define("r, step = nil, nil");
    Start("S");                        // ended already: no wait
    EXPECT_EQ(1, Int("step"));
    EXPECT_EQ("nil", Text("r"));
    EXPECT_EQ(0, BusySlots());

    Start("Missing");                  // no object 7: waits for a spawn end of id 7
    bus.UpdateEvents(0);
    Raise(EvObjectId::SPAWN_END, 7);
    EXPECT_EQ(2, Int("step"));
}

// A script that switches an ended spawner on again without "reset" gets it back off at its next
// frame, with its end announced again for whatever waits for it.
TEST_F(LevelScripts, AnEndedSpawnerSwitchedOnAgainEndsAgain)
{
    GiveSpawnerOneEmptyWave();
    Define("function M() WaitForMultipleEvents('SpawnEnd_5') ends = (ends or 0) + 1 end\n"
           "function On() Enable(5) end");
    spawner.Update(50);
    spawner.Update(50);
    bus.UpdateEvents(0);
    ASSERT_FALSE(spawner.IsEnabled());
    Start("M");   // waits for the next end
    bus.UpdateEvents(0);
    EXPECT_EQ("nil", Text("ends"));
    Start("On");
    ASSERT_TRUE(spawner.IsEnabled());
    spawner.Update(50);
    EXPECT_FALSE(spawner.IsEnabled());
    bus.UpdateEvents(0);
    EXPECT_EQ(1, Int("ends"));
}

TEST_F(LevelScripts, LoadLevelSectionsRequestsOnlyMissingSections)
{
    struct SSectionCase { const char* args; std::uint32_t loaded; std::uint32_t requested; };
    static const SSectionCase Cases[] = {
        {"2, 3, 0, 4", 1, 0x6},           // the 0 ends the list
        {"2, 3", 0x7, 0},                 // both loaded: nothing happens
        {"32, 1", 1, 0x80000001u},
        {"33, 40, 2", 1, 0x2},            // no section above 32
        {"", 1, 0}, {"-1, 2", 1, 0},
    };
    for (const SSectionCase& c : Cases) {
        level.m_loadedSections = c.loaded;
        level.m_requestedSections = 0;
        Define(std::string("LoadLevelSections(") + c.args + ")");
        EXPECT_EQ(c.requested, level.m_requestedSections) << c.args;
    }
}

TEST_F(LevelScripts, EnvironmentSettings)
{
    level.m_skyBoxIds = {100, 200};
    level.m_lodRadius = 5.0f;
    const bool savedGLES2 = Platform::s_isOpenGLES2;
    Platform::s_isOpenGLES2 = true;
    Define("SetFogColor(255, 0, 0) SetFogDistance(10, 500.7) SetSkybox(200) SetSkybox(999)\n"
           "SetLODLevelDist(1, 50) SetLODLevelDist(0, 70) SetLODLevelDist(10, 70) SetLODLevelDist(-3e9, 70)\n"
           "SetZFar(1234.5) SetZNear(1) SetSensitivity(0.25) StartTimer(90)\n"
           "DisablePortal(3) DisablePortal(4)");
    EXPECT_EQ(255, level.m_fogColor.r);
    EXPECT_EQ(0, level.m_fogColor.g);
    EXPECT_EQ(255, level.m_fogColor.a);
    EXPECT_EQ(10.0f, level.m_fogNear);
    EXPECT_EQ(500.0f, level.m_fogFar);
    EXPECT_EQ(1, level.m_currentSkyBox);
    EXPECT_FLOAT_EQ(45.0f * 45.0f, level.m_lodTable[1]);
    EXPECT_FLOAT_EQ(55.0f * 55.0f, level.m_lodTable[10]);
    // The other drivers halve the distance first.
    Platform::s_isOpenGLES2 = false;
    Define("SetLODLevelDist(1, 50)");
    Platform::s_isOpenGLES2 = savedGLES2;
    EXPECT_FLOAT_EQ(20.0f * 20.0f, level.m_lodTable[1]);
    EXPECT_FLOAT_EQ(30.0f * 30.0f, level.m_lodTable[10]);
    EXPECT_EQ(1234.5f, CGameCamera::ZFAR);
    EXPECT_EQ(0.25f, level.m_scriptLookSensitivity);
    EXPECT_FALSE(portal->m_enabled);
    Define("EnablePortal(3) ResetSensitivity()");
    EXPECT_TRUE(portal->m_enabled);
    EXPECT_EQ(1.0f, level.m_scriptLookSensitivity);

    ILevelInterface onFoot;
    level.m_currentInterface = &onFoot;
    Define("StartTimer(90)");
    EXPECT_EQ(90.0f, ILevelInterface::m_iTimer);
}

// The far plane reaches the camera the level's scene draws with; without one only the shared
// value changes.
TEST_F(ScriptFixture, ZFarReachesTheLevelSceneCamera)
{
    Define("SetZFar(800)");
    EXPECT_EQ(800.0f, CGameCamera::ZFAR);
    vantry::test::SGameScene scene;
    auto* camera = new vantry::scene::CCameraSceneNode(-1, {0, 0, 0}, {0, 0, 1}, false);
    scene.Manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    scene.Manager->setActiveCamera(camera);
    level.SetSceneManager(scene.Manager);
    Define("SetZFar(2500)");
    EXPECT_EQ(2500.0f, camera->getFarValue());
    EXPECT_EQ(2500.0f, CGameCamera::ZFAR);
    level.SetSceneManager(nullptr);
}

TEST_F(LevelScripts, TerrainNamesIgnoreCase)
{
    struct STerrainCase { const char* call; int terrain; };
    static const STerrainCase Cases[] = {
        {"SetTerrainType('sand')", 3}, {"SetTerrainType('GRASS')", 1}, {"SetTerrainType('Water')", 6},
        {"SetTerrainType('lava')", 0}, {"SetTerrainType()", 0},        {"SetTerrainType('Snow')", 4},
    };
    for (const STerrainCase& c : Cases) {
        level.m_currentTerrain = -1;
        Define(c.call);
        EXPECT_EQ(c.terrain, level.m_currentTerrain) << c.call;
    }
}

TEST_F(LevelScripts, FadeOutDarkensOverOneSecondAndStays)
{
    Define("StartFadeOut(1000, 0)");
    EXPECT_EQ(0, level.GetFadeOpacity());
    level.Update(500);
    EXPECT_EQ(127, level.GetFadeOpacity());
    level.Update(500);
    EXPECT_EQ(255, level.GetFadeOpacity());
    level.Update(5000);
    EXPECT_EQ(255, level.GetFadeOpacity());
    EXPECT_EQ(0u, level.m_fadeColor);
    Define("StartFadeIn(0, 0xFF0000)");   // no length: nothing to divide, the fade is over
    EXPECT_EQ(0, level.GetFadeOpacity());
    EXPECT_EQ(0xFF0000u, level.m_fadeColor);
}

TEST_F(LevelScripts, SendEventCarriesTaggedValuesToTheObject)
{
    Define("SendEvent(8, 'activate', 3.7, 'door', true, {}, false)\n"
           "SendEvent(20, 'targetable', 'disable')\n"   // inactive zone: found in all zones
           "SendEvent(404, 'nothing')\n"
           "SendEvent(8, 'odd', {})");
    EXPECT_EQ((std::vector<std::string>{"8:activate 3 'door' b1 b1 b0", "20:targetable 'disable'", "8:odd 0"}),
              received);
}

TEST_F(LevelScripts, SetStateNeedsTwoArgumentsAndAnActiveObject)
{
    Define("SetState(6) SetState(20, 'open')");
    EXPECT_EQ(-1, states->GetCurrentStateIdxOnSlot(0));
    Define("SetState(6, 'open')");  // state names compare without case
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));
}

TEST_F(LevelScripts, CountsOfEnemiesAndTurretsAndTheEndLevelGrey)
{
    CGameObject old1(60), alien(61), turret(62);
    old1.m_team = 3;
    alien.m_team = 2;
    level.GetAIController()->RegisterEnemy(&old1);
    level.GetAIController()->RegisterEnemy(&alien);
    level.GetAIController()->RegisterTurret(&turret);
    Platform::s_isOpenGLES2 = true;
    Define("e, o, t, low = GetNoEnemies(), GetNoOldAliens(), GetNoTurrets(), IsLowDevice()");
    EXPECT_EQ(2, Int("e"));
    EXPECT_EQ(1, Int("o"));
    EXPECT_EQ(1, Int("t"));
    EXPECT_EQ("false", Text("low"));

    level.m_hasPostEffects = true;
    Define("StartEndLevelEffect(-1, 0.5, 0.25, 0, true)");
    EXPECT_EQ(1.0f, level.m_grayDuration);
    EXPECT_EQ(0.25f, level.m_grayColor[1]);
    EXPECT_TRUE(level.m_grayFadeIn);
    EXPECT_EQ(6, level.m_postEffectId);
    Define("StopPostEffects()");
    EXPECT_EQ(-1, level.m_postEffectId);
}

TEST(LevelScriptsWithoutALevel, DoNothingAndReturnNothing)
{
    CLuaScriptManager manager;
    const std::string chunk =
        "e, o, t = GetNoEnemies(), GetNoOldAliens(), GetNoTurrets()\n"
        "SetFogColor(1, 2, 3) SetTerrainType('Sand') LoadLevelSections(2) SendEvent(1, 'x') SetState(1, 'y')\n"
        "StartFadeOut(10, 0) EnablePortal(1) SetSensitivity(2) WaitForEnemiesDead(1, 2) done = true";
    ASSERT_EQ(0, manager.LoadFromBuffer(chunk.data(), int(chunk.size()), "level", true));
    lua_State* L = manager.GetState();
    for (const char* name : {"e", "o", "t"}) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "done");
    EXPECT_TRUE(lua_toboolean(L, -1));
}

TEST_F(LevelScripts, WaitingForManyEventsCannotOverflowTheStack)
{
    Define("function Many(n) local t = {} for i = 1, n do t[i] = 'TargetHit' end\n"
           "  WaitForMultipleEvents(unpack(t)) hits = (hits or 0) + 1 end\n"
           "TooMany = Many");
    const ScriptParam many = ScriptParam::Int(3000);
    const ScriptParam tooMany = ScriptParam::Int(5000);   // names and copies exceed a stack
    EXPECT_EQ(CLuaScriptManager::START_STARTED, manager.StartFunction(Ref("Many"), 1, &many, -1));
    EXPECT_EQ(CLuaScriptManager::START_STARTED, manager.StartFunction(Ref("TooMany"), 1, &tooMany, -1));
    EXPECT_EQ(1, BusySlots());
    bus.UpdateEvents(0);
    bus.raiseSync(EvGeneric(47));
    bus.UpdateEvents(0);
    EXPECT_EQ(1, Int("hits"));
    EXPECT_EQ(0, BusySlots());
}

}  // namespace

// --- Functions wired to the application, the settings and the player ---------------------------

namespace {

// The application (with its settings) and a current string table of two names.
struct WiredScripts : LevelScripts
{
    SApplicationWithStrings wired{{{"STR_GOAL", "Reach the gate"}, {"STR_HINT", "Look up"}}};
    Application* app = wired.app;
};

} // namespace

TEST_F(WiredScripts, ObjectiveTextsBulletTimeAndSensitivity)
{
    Define("SetLevelObjective('STR_HINT') hint = GetTextFromStringName('STR_HINT')\n"
           "missing = GetTextFromStringName('STR_NONE')");
    EXPECT_EQ(1, level.m_objectiveStringId);
    EXPECT_EQ("Look up", Text("hint"));
    EXPECT_EQ("nil", Text("missing"));
    Define("SetLevelObjective('STR_NONE')");
    EXPECT_EQ(-1, level.m_objectiveStringId);

    // With the level's own table loaded, the objective is a string of that table, and the
    // main table answers the texts again afterwards.
    CStrings levelTable;
    SApplicationWithStrings::Fill(levelTable, {{"STR_INTRO", "Wake up"}, {"STR_FIND_KEY", "Find the key"}});
    app->m_mainStrings = &wired.strings;
    app->m_levelStrings = &levelTable;
    Define("SetLevelObjective('STR_FIND_KEY') hint = GetTextFromStringName('STR_HINT')");
    EXPECT_EQ(1, level.m_objectiveStringId);
    EXPECT_EQ("Look up", Text("hint"));
    Define("SetLevelObjective('STR_GOAL')");
    EXPECT_EQ(-1, level.m_objectiveStringId);

    Define("StartBulletTime(1500, 0.25)");
    EXPECT_EQ(0.25f, app->m_bulletTimeFactor);
    EXPECT_EQ(1500, app->m_bulletTimeLeft);
    level.m_cinematicSkipped = true;  // once a cinematic was skipped, bullet time is ignored
    Define("StartBulletTime(900, 0.5)");
    EXPECT_EQ(1500, app->m_bulletTimeLeft);

    ASSERT_NE(nullptr, CGameSettings::Singleton);
    Define("SetControlSensitivity(2.5) s = GetControlSensitivity()");
    EXPECT_EQ(2.5f, CGameSettings::Singleton->m_sensitivity);
    EXPECT_EQ("2.5", Text("s"));
}

// The checkpoint is the spawn point the script names, not the first one its zone lists; an id
// of no spawn point saves at the first enabled spawn point of the player's zone.
TEST_F(WiredScripts, SaveGameAtTheNamedSpawnPointOrInTheZoneThePlayerIsIn)
{
    CGameObject player{1};
    auto* control = static_cast<PlayerComponent*>(player.AddComponent(std::make_unique<PlayerComponent>(&player)));
    level.SetPlayer(&player);
    CZone* home = level.GetZonesManager()->AddZone(std::make_unique<CZone>(2));
    CZone* other = level.GetZonesManager()->AddZone(std::make_unique<CZone>(3));
    player.SetZone(home);
    CSpawnPointObject homePoint, listedFirst, spawnPoint;
    homePoint.m_id = 60;
    listedFirst.m_id = 76;
    spawnPoint.m_id = 77;
    homePoint.SetZone(home);
    listedFirst.SetZone(other);
    spawnPoint.SetZone(other);
    home->AddSpawnPoint(&homePoint);
    other->AddSpawnPoint(&listedFirst);
    other->AddSpawnPoint(&spawnPoint);
    home->UpdateAddRemoveLists();
    other->UpdateAddRemoveLists();  // listed, as after the level's next frame
    Define("SaveGame(77)");
    EXPECT_EQ(77, level.GetCurrentSpawnPointId());
    EXPECT_FALSE(spawnPoint.IsEnabled());
    EXPECT_TRUE(listedFirst.IsEnabled());
    EXPECT_EQ(other, control->m_checkpointZone);
    EXPECT_EQ(1, control->m_checkpointCount);
    Define("SaveGame(78)");  // no such spawn point: the player's own zone
    EXPECT_EQ(60, level.GetCurrentSpawnPointId());
    EXPECT_EQ(home, control->m_checkpointZone);
    EXPECT_EQ(2, control->m_checkpointCount);
    level.SetPlayer(nullptr);
    player.SetZone(nullptr);
    homePoint.SetZone(nullptr);
    listedFirst.SetZone(nullptr);
    spawnPoint.SetZone(nullptr);
}

// The script functions that end a level, earn and fail achievements, ask for the cheats flag
// and update the top state once more, through real Lua over the application's state stack,
// its string table and the achievements.
namespace {

// A state of a given kind that counts its updates, how deep they nest, and runs a hook inside.
class CCountingState : public vqGameState
{
public:
    explicit CCountingState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override
    {
        ++m_depth;
        m_maxDepth = std::max(m_maxDepth, m_depth);
        ++m_updates;
        if (m_hook && m_hook(*this))
            return;  // the hook removed this state
        --m_depth;
    }
    void Render() override {}

    int m_kind = 0;
    int m_updates = 0;
    int m_depth = 0;
    int m_maxDepth = 0;
    // True when it removed the state (which then touches nothing of itself).
    std::function<bool(CCountingState&)> m_hook;
};

// The application with a current string table in which string id n is named "STR_S<n>" (ids 0
// to 699, so every achievement's title and text have a name; scripts may leave out "STR_"),
// over the script fixture's level.
struct AppScripts : ScriptFixture
{
    static std::vector<ov::tools::SStringTableEntry> Table()
    {
        std::vector<ov::tools::SStringTableEntry> table;
        for (int i = 0; i < 700; ++i)
            table.push_back({"STR_S" + std::to_string(i), "text " + std::to_string(i)});
        return table;
    }
    CCountingState* Push(int kind)
    {
        auto* state = new CCountingState(kind);
        EXPECT_TRUE(app->PushState(state));
        return state;
    }
    int TopKind() const
    {
        static const int Kinds[] = {GSK_INGAME, GSK_END_LEVEL, GSK_PLAYER_DEAD, GSK_MENU};
        const vqGameState* top = app->CurrentState();
        for (int kind : Kinds)
            if (top != nullptr && top->isKindOf(kind))
                return kind;
        return top != nullptr ? -1 : 0;
    }

    SApplicationWithStrings wired{Table()};
    Application* app = wired.app;
    CGameTrophy* trophy = CGameTrophy::Singleton;
};

} // namespace

TEST_F(AppScripts, EndLevelActsOnlyOverTheGame)
{
    struct SEndCase
    {
        int below;  // kind of the state on top before (0: empty stack)
        const char* chunk;
        int top;    // kind on top afterwards
    };
    static const SEndCase Cases[] = {
        {GSK_INGAME, "EndLevel()", GSK_END_LEVEL},
        {GSK_INGAME, "EndLevel(true)", GSK_END_LEVEL},
        {GSK_INGAME, "EndLevel(1)", GSK_END_LEVEL},
        {GSK_INGAME, "EndLevel(false)", GSK_PLAYER_DEAD},
        {GSK_INGAME, "EndLevel(nil)", GSK_PLAYER_DEAD},  // given, and false
        {GSK_MENU, "EndLevel()", GSK_MENU},
        {GSK_MENU, "EndLevel(false)", GSK_MENU},
        {0, "EndLevel()", 0},
    };
    for (const SEndCase& c : Cases) {
        app->ClearStateStack();
        if (c.below != 0)
            Push(c.below);
        const int before = app->GetStateCount();
        Define(c.chunk);
        EXPECT_EQ(c.top, TopKind()) << c.chunk << " over " << c.below;
        EXPECT_EQ(before + (c.top != c.below ? 1 : 0), app->GetStateCount()) << c.chunk;
    }
    EXPECT_TRUE(trophy->Delete()) << "the end-of-level state saved the achievements";
}

TEST_F(AppScripts, ScriptsEarnAndFailAchievementsByTitle)
{
    trophy->LevelAchievementsSetEnabled(true);
    const int points = CUpgradesManager::Singleton->GetUpgradePoints();
    // Row 10's title is string 607, row 8's text 604, row 23's title 645; row 0 is disabled
    // again below.
    Define("AchievementDoneByTitle('S607') AchievementDoneByTitle('S607')\n"
           "AchievementFailByTitle('S603') AchievementFailByTitle('S604')\n"
           "AchievementFailByTitle('S627') AchievementDoneByTitle('S645')\n"
           "AchievementDoneByTitle('S1') AchievementDoneByTitle('') AchievementDoneByTitle('NONE')");
    EXPECT_TRUE(trophy->m_achievements[10].done);
    EXPECT_TRUE(trophy->m_achievements[23].done);
    EXPECT_EQ(2 * CGameTrophy::UPGRADE_POINTS, CUpgradesManager::Singleton->GetUpgradePoints() - points)
        << "each achievement pays once";
    EXPECT_EQ(std::vector<int32_t>{10}, trophy->m_earnedThisLevel) << "match achievements are not listed";
    EXPECT_EQ(2, trophy->m_counters[CGameTrophy::RED_IS_BAD_FAILS]) << "by title and by text id";
    EXPECT_EQ(1, trophy->m_counters[CGameTrophy::NEVER_FALL_FAILS]);

    trophy->m_achievements[0].enabled = 0;
    Define("AchievementDoneByTitle('S583')");
    EXPECT_FALSE(trophy->m_achievements[0].done) << "a disabled achievement is not earned";

    // A level that keeps its saves in memory earns and fails nothing.
    app->m_noSaveToDisk = true;
    Define("AchievementDoneByTitle('S589') AchievementFailByTitle('S603')");
    EXPECT_FALSE(trophy->m_achievements[1].done);
    EXPECT_EQ(2, trophy->m_counters[CGameTrophy::RED_IS_BAD_FAILS]);
    app->m_noSaveToDisk = false;
}

TEST_F(AppScripts, TheEndOfALevelSettlesItsAchievements)
{
    trophy->LevelAchievementsSetEnabled(true);
    trophy->m_nPlayerDeaths = 1;                     // 3 fails
    trophy->m_counters[CGameTrophy::ROCKET_MISSES] = 0;
    trophy->m_nCarsCreated = 2;                      // 5 fails: one car was not destroyed
    trophy->m_counters[CGameTrophy::CARS_DESTROYED] = 1;
    trophy->m_nPowerUpTaken = 28;                    // 7 holds
    trophy->m_counters[CGameTrophy::PLAYER_HURTS] = 3;  // 18 fails
    trophy->m_achievements[16].done = 1;             // earned in an earlier run
    Push(GSK_INGAME);
    Define("AchievementFailByTitle('S603') AchievementDoneByTitle('S637') EndLevel()");
    ASSERT_EQ(GSK_END_LEVEL, TopKind());
    EXPECT_EQ((std::vector<int32_t>{19, 2, 4, 7, 15}), trophy->m_earnedThisLevel);
    for (int i : {2, 4, 7, 15})
        EXPECT_TRUE(trophy->m_achievements[i].shown) << i;
    for (int i : {3, 5, 8, 18})
        EXPECT_FALSE(trophy->m_achievements[i].done) << i;

    // The records went to "trophy.dat".
    CGameTrophy reloaded;
    EXPECT_TRUE(reloaded.Load());
    EXPECT_TRUE(reloaded.m_achievements[7].done);
    EXPECT_FALSE(reloaded.m_achievements[3].done);
    CGameTrophy::Singleton = trophy;
    EXPECT_TRUE(trophy->Delete());
}

// The three achievements a level loses when its script reports a failure: each is lost only
// by its own failure, and kept at the level's end by the other two.
TEST_F(AppScripts, AScriptsFailureLosesOnlyItsOwnAchievementAtTheLevelsEnd)
{
    struct SFailCase
    {
        int row;
        const char* title;
    };
    static const SFailCase Cases[] = {{8, "S603"}, {15, "S627"}, {16, "S631"}};
    for (const SFailCase& failed : Cases) {
        SCOPED_TRACE(failed.title);
        app->ClearStateStack();
        trophy->Init(false);
        for (CGameTrophy::Achievement& a : trophy->m_achievements)
            a.done = a.shown = 0;
        trophy->LevelAchievementsSetEnabled(true);
        Push(GSK_INGAME);
        Define(std::string("AchievementFailByTitle('") + failed.title + "') EndLevel()");
        ASSERT_EQ(GSK_END_LEVEL, TopKind());
        for (const SFailCase& c : Cases)
            EXPECT_EQ(c.row != failed.row, trophy->m_achievements[c.row].done != 0) << "row " << c.row;
    }
    EXPECT_TRUE(trophy->Delete());
}

TEST_F(AppScripts, CheatsFlagReadsTheApplication)
{
    Define("off = Menu_IsCheatEnabled()");
    app->m_bCheatsEnabled = true;
    Define("on = Menu_IsCheatEnabled()");
    EXPECT_EQ("false", Text("off"));
    EXPECT_EQ("true", Text("on"));
}

// A script inside a state's Update asks for another Update: it runs after the running one
// returns, never inside it.
TEST_F(AppScripts, UpdateCurrentStateWaitsForTheRunningUpdate)
{
    CCountingState* state = Push(GSK_MENU);
    state->m_hook = [this](CCountingState& s) {
        if (s.m_updates == 1)
            Define("Menu_UpdateCurrentState()");
        return false;
    };
    app->Update();
    EXPECT_EQ(2, state->m_updates);
    EXPECT_EQ(1, state->m_maxDepth);
    app->Update();
    EXPECT_EQ(3, state->m_updates) << "one request, one more update";

    // Outside any state update the request runs at once.
    Define("Menu_UpdateCurrentState()");
    EXPECT_EQ(4, state->m_updates);
}

// The state whose script asked for the update removes itself in the same Update: the extra
// update goes to the state uncovered, and the removed one is never entered again.
TEST_F(AppScripts, UpdateCurrentStateAfterTheStateLeft)
{
    CCountingState* below = Push(GSK_INGAME);
    CCountingState* top = Push(GSK_MENU);
    top->m_hook = [this](CCountingState&) {
        Define("Menu_SendStateEvent('close') Menu_UpdateCurrentState()");
        app->PopState();
        return true;
    };
    app->Update();
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ(below, app->CurrentState());
    EXPECT_EQ(1, below->m_updates);
}

// The dive sounds level scripts ask for and a drone breaking off, through real Lua: the player
// on foot with its record's dive, deep dive and surface sounds played by the real sound manager
// (each sound a constant level, so the output says which play), and a drone and a plain object
// in an active zone.
namespace {

constexpr std::int16_t DiveLevel = 1000;
constexpr std::int16_t DeepDiveLevel = 2000;
constexpr std::int16_t SurfaceLevel = 4000;

class DiveScripts : public SoundManagerTest
{
protected:
    DiveScripts() : scripts(*CLuaScriptManager::Singleton) {}
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        // Long sounds: each still plays when the next call comes.
        Start({Effect("sfx_dive.wav", DiveLevel, 480000), Effect("sfx_deep_dive.wav", DeepDiveLevel, 480000),
               Effect("sfx_surface.wav", SurfaceLevel, 480000)});
        record.m_landSoundHeight = 300.0f;
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->m_diveSound = manager->GetSoundIdFromName("sfx_dive.wav");
        pc->m_deepDiveSound = manager->GetSoundIdFromName("sfx_deep_dive.wav");
        pc->m_surfaceSound = manager->GetSoundIdFromName("sfx_surface.wav");
        ASSERT_NE(nullptr, pc->m_diveSound);
        level.SetPlayer(&player);
    }
    void TearDown() override
    {
        level.SetPlayer(nullptr);
        SoundManagerTest::TearDown();
    }
    int Lua(const std::string& text) { return scripts.LoadFromBuffer(text.data(), int(text.size()), "level", true); }
    // A fall from `top` to the player's z of 0.
    void FallFrom(float top)
    {
        pc->m_fallTop = top;
        player.SetPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
    }

    GlobalEventManager bus;
    CLevel level;
    CLuaScriptManager& scripts;
    CComponentPlayerComponent record;
    CGameObject player{1, 15};
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST_F(DiveScripts, TheDiveSoundFollowsTheFallAndTheSurfaceEndsIt)
{
    struct SDive
    {
        const char* what;
        float fallTop;
        int levelUnderwater;
    };
    const SDive Dives[] = {
        {"a shallow fall", 100.0f, DiveLevel},
        {"a fall of exactly the hard-landing height", 300.0f, DiveLevel},
        {"a fall deeper than the hard-landing height", 301.0f, DeepDiveLevel},
    };
    for (const SDive& d : Dives) {
        FallFrom(d.fallTop);
        ASSERT_EQ(0, Lua("EnterUnderwater()")) << d.what;
        EXPECT_EQ(d.levelUnderwater, Level()) << d.what;
        // A second entry while the dive still sounds adds nothing.
        FallFrom(1000.0f);
        ASSERT_EQ(0, Lua("EnterUnderwater(1, 'x')")) << d.what;
        EXPECT_EQ(d.levelUnderwater, Level()) << d.what;
        ASSERT_EQ(0, Lua("ExitUnderwater()")) << d.what;
        EXPECT_EQ(SurfaceLevel, Level()) << d.what << ": the dive stops, the surface sound plays";
        manager->StopAllSounds();
        EXPECT_EQ(0, Level());
    }
    // Leaving without a dive sound playing does nothing.
    ASSERT_EQ(0, Lua("ExitUnderwater()"));
    EXPECT_EQ(0, Level());
}

TEST_F(DiveScripts, WithoutAPlayerTheDiveFunctionsDoNothing)
{
    level.SetPlayer(nullptr);
    ASSERT_EQ(0, Lua("EnterUnderwater() ExitUnderwater()"));
    EXPECT_EQ(0, Level());
}

TEST_F(DiveScripts, GiveUpTurnsADroneAwayAndLeavesOtherObjectsAlone)
{
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    zone->m_activeCount = 1;
    CGameObject drone{21};
    auto* ai = new CDroneAIComponent(&drone);
    drone.AddComponent(ai);
    CGameObject crate{22};
    zone->AddObject(&drone);
    zone->AddObject(&crate);
    zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
    ai->SetState(CDroneAIComponent::STATE_ATTACK);
    ASSERT_EQ(0, Lua("GiveUp(22) GiveUp(404) GiveUp() GiveUp('x')"));
    EXPECT_EQ(CDroneAIComponent::STATE_ATTACK, ai->GetState());
    ASSERT_EQ(0, Lua("GiveUp(21)"));
    EXPECT_EQ(CDroneAIComponent::STATE_GIVE_UP, ai->GetState());
    EXPECT_FALSE(crate.GiveUp());
    zone->m_objects.clear();
}

// The message, sound and music functions through real Lua: message pages handed to the level's
// message display as pairs, sounds and music played by the real sound manager over an archive
// of our writers, and every function of the family called with no, wrong, extra and overlong
// arguments.
namespace {

// What the level's message display was asked, one line per call.
struct SMessageRecorder : ILevelMessages
{
    void ShowMessage(const std::vector<std::string>& names, const std::vector<int>& values,
                     const std::string& lastName, int lastValue) override
    {
        std::string line = "pages";
        for (std::size_t i = 0; i < names.size(); ++i)
            line += " " + names[i] + "=" + std::to_string(values[i]);
        calls.push_back(line + " last " + lastName + "=" + std::to_string(lastValue));
    }
    void ShowMessage2(const std::string (&names)[4], const int (&values)[4],
                      const std::string& text) override
    {
        std::string line = "box";
        for (int i = 0; i < 4; ++i)
            line += " " + names[i] + "=" + std::to_string(values[i]);
        calls.push_back(line + " " + text);
    }
    void ShowMessageEx(const std::string& name, const int (&values)[4], const std::string& text,
                       bool flag, const std::string& text2, const std::string& text3, int timeMs,
                       float scale, bool last) override
    {
        std::string line = "ex " + name;
        for (int v : values)
            line += " " + std::to_string(v);
        line += " " + text + (flag ? " on " : " off ") + text2 + " " + text3 + " " +
                std::to_string(timeMs) + " " + std::to_string(int(scale)) + (last ? " last" : " -");
        calls.push_back(line);
    }
    void ShowStatusMessage(const std::string& name) override
    {
        calls.push_back("status " + (name.size() > 64 ? std::to_string(name.size()) + " bytes" : name));
    }

    std::vector<std::string> calls;
};

class MessageSoundScripts : public SoundManagerTest
{
protected:
    MessageSoundScripts() : scripts(*CLuaScriptManager::Singleton) { SetLevelMessages(&messages); }
    ~MessageSoundScripts() override { SetLevelMessages(nullptr); }

    int Lua(const std::string& text)
    {
        return scripts.LoadFromBuffer(text.data(), int(text.size()), "level", true);
    }

    GlobalEventManager bus;
    CLevel level;
    CLuaScriptManager& scripts;
    SMessageRecorder messages;
};

constexpr std::int16_t EffectLevel = 1000;
constexpr std::int16_t MusicLevel = 2000;

} // namespace

TEST_F(MessageSoundScripts, ShowMessageTakesPairsAndAClosingPair)
{
    struct SPairCase
    {
        const char* call;
        const char* shown;  // "" for nothing shown
    };
    const SPairCase cases[] = {
        {"ShowMessage('STR_A', 1, '', 2, 'STR_B', 3, 'STR_END', 0)",
         "pages STR_A=1 STR_B=3 last STR_END=0"},
        {"ShowMessage('STR_END', 7)", "pages last STR_END=7"},
        // An odd count: the pairs come from the start, the closing pair from the end.
        {"ShowMessage('STR_A', 1, 'STR_X', 'STR_END', 4)", "pages STR_A=1 last STR_END=4"},
        {"ShowMessage('STR_A', 1, 'STR_B')", "pages last 1=0"},  // the closing pair is the last two
        // Fewer than two arguments hold no closing pair.
        {"ShowMessage()", ""},
        {"ShowMessage('STR_A')", ""},
        {"ShowMessage(nil, {}, true, 2.9, 'STR_END', '5')", "pages last STR_END=5"},
    };
    for (const SPairCase& c : cases) {
        messages.calls.clear();
        EXPECT_EQ(0, Lua(c.call)) << c.call;
        if (*c.shown == '\0') {
            EXPECT_TRUE(messages.calls.empty()) << c.call;
        } else {
            ASSERT_EQ(1u, messages.calls.size()) << c.call;
            EXPECT_EQ(c.shown, messages.calls[0]) << c.call;
        }
    }
}

TEST_F(MessageSoundScripts, MessageBoxesAndStatusLine)
{
    ASSERT_EQ(0, Lua("ShowMessage2('A', 'B', 'C', 'D', 1, 2, 3, 4, 'tail')\n"
                     "ShowMessage2()\n"
                     "ShowMessageEx('STR_X', 5, 6, 7, 8, 'font', true, 'left', 'wide')\n"
                     "ShowStatusMessage('STR_S')\n"
                     "ShowStatusMessage(12)\n"
                     "ShowStatusMessage()\n"));
    const std::vector<std::string> expected = {
        "box A=1 B=2 C=3 D=4 tail",
        "box =0 =0 =0 =0 ",
        "ex STR_X 5 6 7 8 font on left wide 2000 8 last",
        "status STR_S",  // a number or nothing is no string name
    };
    EXPECT_EQ(expected, messages.calls);
}

// A level script that hands a megabyte of text (or a long table) to a native function a hundred
// thousand times: each call costs the budget its argument's size, so the script ends after a
// few hundred calls instead of holding the loading screen for half a minute.
TEST_F(MessageSoundScripts, LongTextAndTableArgumentsCostTheirSizeOfTheBudget)
{
    struct SCase { const char* what; const char* body; const char* first; };
    const SCase cases[] = {
        {"text", "local s = string.rep('x', 1e6) for i = 1, 1e5 do ShowStatusMessage(s) end",
         "status 1000000 bytes"},
        {"table", "local t = {} for i = 1, 1e5 do t[i] = i end for i = 1, 1e5 do ShowStatusMessage(t) end",
         ""},  // a table is no string name: nothing is shown
    };
    for (const SCase& c : cases) {
        messages.calls.clear();
        EXPECT_EQ(LUA_ERRRUN, Lua(c.body)) << c.what;
        EXPECT_LT(messages.calls.size(), 1000u) << c.what;
        EXPECT_EQ(c.first, messages.calls.empty() ? "" : messages.calls[0]) << c.what;
    }
    // Short arguments cost next to nothing, and the state works afterwards.
    messages.calls.clear();
    EXPECT_EQ(0, Lua("for i = 1, 1e4 do ShowStatusMessage('STR_S') end"));
    EXPECT_EQ(10000u, messages.calls.size());
}

TEST_F(MessageSoundScripts, StartMusicOfAPlayingMusicLeavesItPlaying)
{
    Start({Music("m_theme.wav", MusicLevel, 480000), Music("m_calm.wav", 4000, 480000)});
    ASSERT_EQ(0, Lua("StartMusic('M_Theme.wav', true, 0)"));
    EXPECT_EQ(MusicLevel, Level());
    EXPECT_EQ("m_theme.wav", level.m_musicName);
    EXPECT_TRUE(level.m_musicFlag);
    // Again while it plays: no second emitter, the level's music unchanged.
    ASSERT_EQ(0, Lua("StartMusic('m_theme.wav', false, 0)"));
    EXPECT_EQ(MusicLevel, Level());
    EXPECT_EQ(1, manager->GetEmittersCount());
    EXPECT_TRUE(level.m_musicFlag);
    // A music of no sound leaves the level's music as it was.
    ASSERT_EQ(0, Lua("StartMusic('m_missing.wav', false)"));
    EXPECT_EQ("m_theme.wav", level.m_musicName);
    ASSERT_EQ(0, Lua("StopMusic('m_theme.wav', 0) StartMusic('m_calm.wav')"));
    EXPECT_EQ(4000, Level());
    EXPECT_EQ("m_calm.wav", level.m_musicName);
    EXPECT_FALSE(level.m_musicFlag);
}

TEST_F(MessageSoundScripts, StopSoundAtOnceOrFadingOut)
{
    Start({Effect("sfx_loop.wav", EffectLevel, 480000)});
    ASSERT_EQ(0, Lua("StartSound('sfx_loop.wav', true)"));
    ASSERT_EQ(EffectLevel, Level());
    ASSERT_EQ(0, Lua("StopSound('sfx_loop.wav')"));
    EXPECT_EQ(0, Level());
    EXPECT_FALSE(manager->IsPlaying("sfx_loop.wav"));

    ASSERT_EQ(0, Lua("StartSound('sfx_loop.wav', true, 0)"));
    ASSERT_EQ(EffectLevel, Level());
    ASSERT_EQ(0, Lua("StopSound('sfx_loop.wav', 500)"));
    const std::vector<std::int16_t> fading = Run(6);  // about 0.13 s of the half second
    ASSERT_FALSE(fading.empty());
    EXPECT_GT(fading.back(), 0);
    EXPECT_LT(fading.back(), EffectLevel);
    EXPECT_EQ(0, Level(24));  // past the half second
}

TEST_F(MessageSoundScripts, SoundAtAWaypointIsPlacedThereAndAtAMissingOneStillPlays)
{
    Start({Effect("sfx_here.wav", EffectLevel, 480000)});
    CWayPointObject* waypoint = new CWayPointObject(nullptr);
    waypoint->m_id = 3;
    waypoint->m_position[0] = 10.0f;
    waypoint->m_position[1] = 20.0f;
    waypoint->m_position[2] = 30.0f;
    level.GetZonesManager()->AddWayPoint(waypoint);
    struct SPlacedCase
    {
        const char* call;
        int relative;          // 1: unplaced, heard whole
        float maximum, reference, rolloff, x, z;
    };
    const SPlacedCase cases[] = {
        {"StartSoundAtWaypoint('sfx_here.wav', 3, false, 0)", 0, 2500.0f, 1.0f, 1.0f, 10.0f, 30.0f},
        {"StartSoundAtWaypoint('sfx_here.wav', 987, true)", 1, 3.4028235e38f, 1e15f, 1.0f, 0.0f, 0.0f},
    };
    for (const SPlacedCase& c : cases) {
        manager->StopAllSounds();
        Run(2);
        ASSERT_EQ(0, Lua(c.call)) << c.call;
        auvo::EmitterHandle all[8];
        ASSERT_EQ(1, engine->GetAllEmitters(all, 8)) << c.call;
        auvo::Auvo3DEmitterParameters p;
        engine->Get3DEmitterParameters(all[0], p);
        EXPECT_EQ(c.relative, p.relativeToListener) << c.call;
        EXPECT_EQ(c.maximum, p.maximumDistance) << c.call;
        EXPECT_EQ(c.reference, p.referenceDistance) << c.call;
        EXPECT_EQ(c.rolloff, p.rolloffFactor) << c.call;
        float x = -1, y = -1, z = -1;
        engine->Get3DEmitterPosition(all[0], x, y, z);
        EXPECT_EQ(c.x, x) << c.call;
        EXPECT_EQ(c.z, z) << c.call;
    }
    EXPECT_EQ(EffectLevel, Level());  // the unplaced one is heard whole
}

TEST_F(MessageSoundScripts, TheTracedBreakInSoundWaitsWhileTheAnimationTraceRuns)
{
    Start({Effect("lvl1_id5_mech_breakin_sfx.wav", EffectLevel, 480000)});
    vantry::video::bug_anim_init = true;
    ASSERT_EQ(0, Lua("StartSound('Lvl1_ID5_Mech_breakin_sfx.wav', true)"));
    EXPECT_EQ(0, Level());
    // Placed at a waypoint (or unplaced, without one) it plays all the same.
    ASSERT_EQ(0, Lua("StartSoundAtWaypoint('Lvl1_ID5_Mech_breakin_sfx.wav', 3, true)"));
    EXPECT_EQ(EffectLevel, Level());
    vantry::video::bug_anim_init = false;
    ASSERT_EQ(0, Lua("StopSound('Lvl1_ID5_Mech_breakin_sfx.wav') StartSound('Lvl1_ID5_Mech_breakin_sfx.wav', true)"));
    EXPECT_EQ(EffectLevel, Level());
}

TEST_F(MessageSoundScripts, EveryFunctionTakesNoWrongExtraAndOverlongArguments)
{
    Start({Effect("sfx.wav", EffectLevel), Music("m.wav", MusicLevel)});
    const std::string longName(5000, 'n');
    const std::string lists[] = {
        "",
        "nil, nil, nil",
        "{}, true, print, -1",
        "1e30, -1e30, 0/0, 1/0",
        "'sfx.wav', true, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14",
        "'" + longName + "', '" + longName + "', true, 10",
        "'m.wav', '" + longName + "'",
    };
    int count = 0;
    const SScriptFunction* functions = GetSoundScriptFunctions(&count);
    ASSERT_EQ(10, count);
    for (int i = 0; i < count; ++i)
        for (const std::string& args : lists) {
            const std::string call = std::string(functions[i].name) + "(" + args + ")";
            EXPECT_EQ(0, Lua(call)) << call.substr(0, 120);
        }
    // Without a sound manager or a message display nothing happens either.
    manager.reset();
    SetLevelMessages(nullptr);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(0, Lua(std::string(functions[i].name) + "('sfx.wav', 1, 2)")) << functions[i].name;
}

// A client's own player killed by a level script: what the client writes for its host is only
// what a client may send (the death), so the host takes every message of it and drops none; the
// removal of the player's mines comes from the host, with its announcement of the death.
TEST_F(PlayerScripts, AClientsScriptDeathSendsItsHostOnlyWhatAClientMaySend)
{
    lantest::SFakeClock clock;
    MpManager host;
    lantest::CCapturingComms* hostComms = lantest::StartCapturingHost(host);
    MpManager client;  // made last, so the level's scripts reach the client
    lantest::StartCapturingClient(client);
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 1;
    for (MpManager* mp : {&client, &host}) {
        for (int id = 0; id < MpManager::MAX_PLAYERS && mp == &client; ++id)
            mp->MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 2; ++id)
            mp->MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
        mp->m_gameDetails.gameMode = 0;
        mp->MP_UpdateGameDetails();
    }
    pc->m_multiplayerId = 1;
    CHealthComponent* health = GiveHealth();

    Define("GiveDamageMC(1000, true, false)");
    ASSERT_TRUE(health->IsDead());
    const GenericDataPacket& p = client.GetCommandsPacket();
    ASSERT_GT(p.getPosition(), GenericDataPacket::HEADER_SIZE) << "the host is told";
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const std::uint8_t* m = p.getMessageBody() + at;
        ASSERT_TRUE(hostComms->QueuePut(m, MP_MESSAGES_LENGTHS[m[0]], 1));
        at += int(MP_MESSAGES_LENGTHS[m[0]]);
    }
    host.MP_HandleIncomingMessages();
    EXPECT_EQ(0, host.GetDroppedMessages()) << "no message only a host may send";
    EXPECT_EQ(1, host.GetPlayer(1)->m_deaths) << "the death is heard";
    const GenericDataPacket& announced = host.GetCommandsPacket();
    int removals = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < announced.getPosition();) {
        const std::uint8_t* m = announced.getMessageBody() + at;
        removals += m[0] == MP_MESSAGE_REMOVE_MINES && m[1] == 1 ? 1 : 0;
        at += int(MP_MESSAGES_LENGTHS[m[0]]);
    }
    EXPECT_EQ(1, removals) << "the host sends the removal of the victim's mines";
}
