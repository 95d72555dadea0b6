// The special enemies built from records in the input inside a small arena (a floor, a wall and
// a navigation strip), then 300 frames that the input scripts: lifts, drags, throws and
// destructions of a thrown object, fire trails started anywhere, drone keys, the mech's and the
// grunt's object events, script keys, decisions and actions, player moves, deaths and frame
// times of any sign. It traps when a thrown object reports its end more often
// than it was thrown, or when the drone or the trail head leaves the finite numbers.
// Layout: fuzz/AIEnemyFuzz.h.
#include "fuzz/AIComponentFuzz.h"
#include "fuzz/AIEnemyFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "tools/navfile/lib/NavWriter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// Builds a player, a thrown crate, a fire trail head, a drone, a mech and a grunt around one input
// stream, then plays that stream as a frame script. Setup hands the stream to one component after
// another, so the order of construction decides which bytes each of them gets, and what is left
// drives the loop. Each frame reads one operation, applies it to the objects, updates the
// components by hand, pumps the event bus and then checks the results. The listener's count of
// ended throws is compared with the number of lifts, and a broken rule ends the process through
// abort.
struct SEnemyFuzzDeaths : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvObjectId::THROWABLE_DIED)
            ++died;
    }
    int died = 0;
};

bool EnemyFuzzFinite(const vector3df& p)
{
    // One NaN or infinite axis is enough to fail the point.
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

vector3df EnemyFuzzPoint(CMemoryStream& s)
{
    // The declarators of one declaration are evaluated left to right, so x, y and z take
    // consecutive values from the stream. Calling the reader three times inside the constructor's
    // argument list would leave that order to the compiler.
    const float x = ov::fuzz::AIFuzzValue(s), y = ov::fuzz::AIFuzzValue(s), z = ov::fuzz::AIFuzzValue(s);
    return vector3df(x, y, z);
}

// A floor over x -2000..4000 and a wall at x 2500; the collision object is owned by the caller.
std::unique_ptr<CGameObject> EnemyFuzzWorld()
{
    navfile::SCollisionRecord world;
    world.AddQuad(vector3df(-2000, -2000, 0), vector3df(4000, -2000, 0), vector3df(4000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
    // The wall's normal points to negative x, towards the side where the player and the enemies
    // start.
    world.AddQuad(vector3df(2500, -2000, 0), vector3df(2500, 2000, 0), vector3df(2500, 2000, 600),
                  vector3df(2500, -2000, 600), vector3df(-1, 0, 0));
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(world);
    std::unique_ptr<CGameObject> o(new CGameObject(5));
    auto* c = new CCollisionComponent(o.get());
    o->AddComponent(c);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    c->Load(&stream);
    c->Init();
    return o;
}

IC_Event_Script_Event EnemyFuzzKey(const char* name, CMemoryStream& s, int kinds)
{
    IC_Event_Script_Event key;
    key.name = name;
    for (int v = 0; v < 3; ++v) {
        SScriptEventValue value;
        // The shifted number is reduced as a whole, without a mask. The callers pass the top three
        // bits of the argument, 0 to 7, so the third value always gets kind 0 and the second 0 or
        // 1. With kinds 7 the three are 7 % 3 = 1, 1 % 3 = 1 and 0.
        value.kind = SScriptEventValue::EKind((kinds >> (2 * v)) % 3);
        // The number is read whatever the kind is, so a key always takes three integers from the
        // stream.
        value.number = s.ReadInt();
        value.text = value.kind == SScriptEventValue::Text ? "Attack" : nullptr;
        key.values.push_back(value);
    }
    return key;
}

CContainerState EnemyFuzzState(const char* name, int type, int keyB, const char* next)
{
    CContainerState st;
    // An empty next name leaves the state without a follower.
    st.m_name = name;
    st.m_type = type;
    st.m_loop = false;
    st.m_filterKeyB = keyB;
    st.m_nextState = next;
    return st;
}

} // namespace

OV_FUZZ_TARGET(fuzz_ai_enemy)
{
    using namespace ov::fuzz;
    std::vector<std::uint8_t> copy(data, data + size);
    // The extra byte keeps the buffer non-empty for an empty input. The stream is still given the
    // original size, so the byte is not part of what can be read.
    copy.push_back(0);
    CMemoryStream s(copy.data(), static_cast<unsigned int>(size), false);
    // Reset on every run, so that code drawing from this seed repeats its choices for the same
    // input.
    g_nRandomSeed = 1;

    // Locals are destroyed in reverse order, so the bus, the listener and the level all outlive
    // the objects declared below them. Keep these declarations first.
    GlobalEventManager bus;
    SEnemyFuzzDeaths deaths;
    bus.attach(EvObjectId::THROWABLE_DIED, &deaths);
    bus.UpdateEvents(0);
    CLevel level;
    std::unique_ptr<CGameObject> world = EnemyFuzzWorld();
    CZone zone(1);
    {
        navfile::SNavMesh strip = navfile::SampleStrip(0.0f, 2000.0f, 8);
        navfile::BuildNavMesh(strip);
        std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
        CMemoryStream meshStream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        std::unique_ptr<CNavMesh> mesh(new CNavMesh());
        // The zone takes ownership only of a mesh that Create accepted. Otherwise the unique_ptr
        // frees it and the zone gets no mesh here.
        if (mesh->Create(&meshStream))
            zone.SetNavMesh(std::move(mesh));
    }
    auto* waypoint = new CWayPointObject(&zone);
    // Drone and grunt script keys with bit 0x80 in their argument carry this id, so they can name
    // a waypoint that exists.
    waypoint->m_id = ENEMY_FUZZ_WAYPOINT;
    waypoint->m_position[0] = 800.0f;
    waypoint->m_position[1] = 50.0f;
    waypoint->m_position[2] = 150.0f;
    level.GetZonesManager()->AddWayPoint(waypoint);

    std::unique_ptr<CGameObject> player(new CGameObject(1));
    player->m_team = 1;
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 30.0f;
    player->m_zone = &zone;
    player->SetPosition(vector3df(1500, 50, 0));
    level.SetPlayer(player.get());
    // A bare object with no components. It serves as the one who lifts the crate and as the other
    // target of the fire trail; a kill operation marks it dead and the next accepted lift revives
    // it.
    CGameObject thrower(2);

    CGameObject crate(10);
    crate.m_bodyRadius = 20.0f;
    crate.SetPosition(vector3df(200, 50, 0));
    // From here on the components are built with the shared stream, in the order throw, trail,
    // drone, mech, grunt. Reordering them gives old inputs a different meaning.
    CThrowMotionComponent* thrown = AIFuzzAdd<CThrowMotionComponent>(crate, s);
    thrown->Init();
    CGameObject head(11);
    head.m_zone = &zone;
    head.SetPosition(vector3df(100, 50, 0));
    CFireTrailAIComponent* trail = AIFuzzAdd<CFireTrailAIComponent>(head, s);
    trail->Init();
    CGameObject droneObject(12);
    droneObject.SetPosition(vector3df(300, 50, 150));
    CDroneAIComponent* drone = AIFuzzAdd<CDroneAIComponent>(droneObject, s);
    drone->Init();

    // The mech and the grunt see 2000 units ahead and hear 300.
    CComponentAwareness senses;
    // Mech and grunt share this template by pointer, so it has to be declared before both objects
    // and stay unchanged while they live. Normal and alert sight get the same limits.
    senses.m_sightAngle = senses.m_alertSightAngle = 120.0f;
    senses.m_sightDistance = senses.m_alertSightDistance = 2000.0f;
    senses.m_hearingDistance = 300.0f;
    senses.m_closeDistance = 100.0f;
    CGameObject mechObject(13, 26);
    mechObject.m_zone = &zone;
    mechObject.m_bodyHeight = 400.0f;
    mechObject.m_bodyRadius = 100.0f;
    mechObject.SetPosition(vector3df(600, 50, 0));
    auto* mechSenses = new CAwarenessComponent(&mechObject);
    mechSenses->SetTemplate(&senses);
    mechObject.AddComponent(mechSenses);
    // The template was set directly above, so Load is given no stream.
    mechSenses->Load(nullptr);
    auto* mechMotion = new CMotionComponent(&mechObject);
    mechObject.AddComponent(mechMotion);
    mechMotion->Load(nullptr);
    auto* mechHealth = new CHealthComponent(&mechObject);
    mechHealth->SetMaxHealth(1000.0f);
    mechHealth->ResetComponent();
    mechObject.AddComponent(mechHealth);
    CMechAIComponent* mech = AIFuzzAdd<CMechAIComponent>(mechObject, s);
    // The Init calls wait until all four components are on the object, and the AI component is
    // initialised last.
    mechSenses->Init();
    mechMotion->Init();
    mech->Init();

    CComponentStateSet gruntStates;
    // Only ToLowCover and JumpF name a follower, WaitCover and FlyF; the other states have none.
    // JumpF and LandF alone carry a filter key, 3. The set is used by pointer and so must outlive
    // the grunt.
    gruntStates.m_states = {EnemyFuzzState("Idle", 2, 0, ""),       EnemyFuzzState("AttackIdle", 0, 0, ""),
                            EnemyFuzzState("Attack", 0, 0, ""),     EnemyFuzzState("Run", 0, 0, ""),
                            EnemyFuzzState("ThrowGrenade", 0, 0, ""), EnemyFuzzState("ToLowCover", 0, 0, "WaitCover"),
                            EnemyFuzzState("WaitCover", 0, 0, ""),  EnemyFuzzState("FromLowCover", 0, 0, ""),
                            EnemyFuzzState("DeadAir", 0, 0, ""),    EnemyFuzzState("JumpF", 32, 3, "FlyF"),
                            EnemyFuzzState("FlyF", 0, 0, ""),       EnemyFuzzState("LandF", 33, 3, ""),
                            EnemyFuzzState("Dead", 31, 0, ""),      EnemyFuzzState("NullStrafe", 0, 0, "")};
    CGameObject gruntObject(14);
    gruntObject.m_zone = &zone;
    gruntObject.m_bodyHeight = 180.0f;
    gruntObject.m_bodyRadius = 30.0f;
    gruntObject.SetPosition(vector3df(900, 50, 0));
    auto* gruntStateSet = new CStatesSetComponent(&gruntObject);
    gruntStateSet->SetTemplate(&gruntStates);
    gruntObject.AddComponent(gruntStateSet);
    gruntStateSet->Load(nullptr);
    auto* gruntMotion = new CMotionComponent(&gruntObject);
    gruntObject.AddComponent(gruntMotion);
    gruntMotion->Load(nullptr);
    auto* gruntSenses = new CAwarenessComponent(&gruntObject);
    gruntSenses->SetTemplate(&senses);
    gruntObject.AddComponent(gruntSenses);
    gruntSenses->Load(nullptr);
    auto* gruntHealth = new CHealthComponent(&gruntObject);
    gruntHealth->SetMaxHealth(100.0f);
    gruntHealth->ResetComponent();
    gruntObject.AddComponent(gruntHealth);
    CGruntAIComponent* grunt = AIFuzzAdd<CGruntAIComponent>(gruntObject, s);
    // The grunt takes a second record from the stream. What follows it is the frame script.
    grunt->LoadConfig(&s);
    gruntStateSet->Init();
    gruntMotion->Init();
    gruntSenses->Init();
    grunt->Init();
    level.GetAIController()->RegisterEnemy(&mechObject);
    level.GetAIController()->RegisterEnemy(&gruntObject);

    // Counts accepted lifts, not throw operations, because each lift begins a new life of the
    // crate that may end once.
    int throws = 0;
    int frameTime = 50;
    // The error flag is tested only here, so a frame whose reads run past the end of the input
    // still finishes its updates and checks.
    for (int frame = 0; frame < ENEMY_FUZZ_FRAMES && !s.HasError(); ++frame) {
        // The cast keeps the remainder from going negative where char is signed: byte 0xFF counts
        // as 255, not -1.
        const int op = int(std::uint8_t(s.ReadChar())) % ENEMY_OP_COUNT;
        const int argument = std::uint8_t(s.ReadChar());
        switch (op) {
        case ENEMY_OP_LIFT:
            // A new lift is accepted only from the destroyed state or state 0, so a crate in use
            // is never reset halfway and its end cannot be counted against the wrong lift.
            if (thrown->GetState() == CThrowMotionComponent::STATE_DESTROYED || thrown->GetState() == 0) {
                thrown->ResetComponent();
                thrown->ReInit();
                crate.SetVisible(true);
                thrower.SetDead(false);
                ++throws;
                // An even argument lifts the crate with no thrower at all.
                thrown->StartElevate((argument & 1) != 0 ? &thrower : nullptr);
            }
            // Each operation reads three values whether it uses them or not, and these reads stand
            // outside the state test. A frame therefore takes two bytes and three values even when
            // its operation is skipped, and later frames keep their place in the input.
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_DRAG: {
            // The remainder keeps the sign, so the speed lies between -99999 and 99999. It is also
            // the x of the drag vector.
            const float speed = float(s.ReadInt() % 100000);
            const float y = AIFuzzValue(s), z = AIFuzzValue(s);
            if (thrown->GetState() == CThrowMotionComponent::STATE_RISING)
                thrown->StartDrag(vector3df(speed, y, z), speed);
            break;
        }
        case ENEMY_OP_THROW:
            // A throw may follow the lift directly; the drag in between is optional.
            if (thrown->GetState() == CThrowMotionComponent::STATE_DRAGGED ||
                thrown->GetState() == CThrowMotionComponent::STATE_RISING)
                thrown->StartMotion(player.get());
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_DESTROY:
            // Only the idle state is excluded, so an already destroyed crate can be destroyed
            // again. The count at the end of the frame then shows whether its end was reported
            // twice.
            if (thrown->GetState() != CThrowMotionComponent::STATE_IDLE)
                thrown->Destroy((argument & 1) != 0);
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_TRAIL:
            // The head is tested for finite coordinates at the end of the frame, so the points
            // made here have to be finite themselves.
            head.SetPosition(EnemyFuzzPoint(s));
            trail->SetTarget((argument & 1) != 0 ? player.get() : &thrower);
            break;
        case ENEMY_OP_DRONE_KEY: {
            static const char* const keys[] = {"fly_spawn", "giveUp", "run"};
            IC_Event_Script_Event key;
            key.name = keys[argument % 3];
            for (int v = 0; v < 3; ++v) {
                SScriptEventValue value;
                // The shifts differ by one bit, so neighbouring kinds share bits. Argument 12
                // selects "fly_spawn" (12 % 3 = 0) and the kinds 3 % 3 = 0, 1 and 0.
                value.kind = SScriptEventValue::EKind((argument >> (2 + v)) % 3);
                value.number = s.ReadInt();
                // Replaces the number after it was read, so the stream advances by the same amount
                // either way.
                if (v == 0 && (argument & 0x80) != 0)
                    value.number = ENEMY_FUZZ_WAYPOINT;
                value.text = value.kind == SScriptEventValue::Text ? "812" : nullptr;
                key.values.push_back(value);
            }
            droneObject.OnEvent(CGameObject::EVENT_SCRIPT, &key);
            break;
        }
        case ENEMY_OP_MOVE_PLAYER:
            player->SetPosition(EnemyFuzzPoint(s));
            break;
        case ENEMY_OP_KILL:
            // The remainder picks one victim, and bits 8, 16 and 32 add a separate lethal hit.
            // Argument 40 sends the drone its death event (40 % 3 = 1) and also hits the mech with
            // a shot. Nothing in the loop revives the player, who stays dead for the rest of the
            // run.
            if (argument % 3 == 0)
                thrower.SetDead(true);
            else if (argument % 3 == 1)
                droneObject.OnEvent(CGameObject::EVENT_DIED, nullptr);
            else
                player->SetDead(true);
            if ((argument & 8) != 0) {
                CDamage kill;
                // Far above the 1000 and 100 points of health given to the mech and the grunt.
                kill.m_amount = 100000.0f;
                kill.m_type = (argument & 16) != 0 ? DAMAGE_EXPLOSION : DAMAGE_SHOT;
                ((argument & 32) != 0 ? mechObject : gruntObject).ReceiveDamage(kill, true);
            }
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_FRAME_TIME:
            // Gives -1999 to 1999 and stays in force until the next operation of this kind.
            frameTime = s.ReadInt() % 2000;
            s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_MECH_EVENT: {
            static const char* const keys[] = {"fire_L", "fire_R", "walk", "fire_L_walk", "fire_R_walk", "other"};
            static const char* const commands[] = {"target", "enable", "disable", "walk"};
            switch (argument % 7) {
            case 0: mechObject.OnEvent(0, nullptr); s.ReadInt(), s.ReadInt(), s.ReadInt(); break;
            case 1: {
                // The unsigned cast keeps the index within 0 to 5 for negative integers too. The
                // event's payload is the address of the key pointer, not the text itself.
                const char* key = keys[std::uint32_t(s.ReadInt()) % 6];
                mechObject.OnEvent(6, &key);
                s.ReadInt(), s.ReadInt();
                break;
            }
            case 2: {
                CDamage d;
                d.m_amount = AIFuzzValue(s);
                // Negative input gives types down to -11, so values below zero reach the damage
                // handling as well.
                d.m_type = s.ReadInt() % 12;
                d.m_direction = vector3df(AIFuzzValue(s), 0.0f, 0.0f);
                mechObject.OnEvent(argument & 8 ? CHealthComponent::EVENT_HURT_COOLDOWN : CHealthComponent::EVENT_HURT, &d);
                break;
            }
            case 3: {
                // Bits 3 and 4 choose the command and the top three bits the kinds. Argument 45
                // reaches this case (45 % 7 = 3), sends "enable" and makes the first value kind 1
                // and the others kind 0.
                IC_Event_Script_Event key = EnemyFuzzKey(commands[(argument >> 3) % 4], s, argument >> 5);
                mechObject.OnEvent(CGameObject::EVENT_SCRIPT, &key);
                break;
            }
            case 4: {
                const vector3df angles = EnemyFuzzPoint(s);
                mechObject.OnEvent(3, &angles);
                break;
            }
            case 5: mechObject.OnEvent(18, nullptr); s.ReadInt(), s.ReadInt(), s.ReadInt(); break;
            default: mechObject.OnEvent(4, nullptr); s.ReadInt(), s.ReadInt(), s.ReadInt(); break;
            }
            break;
        }
        case ENEMY_OP_MECH_ACTION: {
            // Ranges from -63 to 63, so the shoot calls also see negative counts.
            const int n = s.ReadInt() % 64;
            s.ReadInt(), s.ReadInt();
            switch (argument % 6) {
            case 0: mech->StartShoot(n); break;
            case 1: mech->StartShootRockets(n); break;
            case 2: mech->StartMissilePod((n & 1) != 0); break;
            case 3: mech->CheckNext(); break;
            // The unsigned cast keeps the state within 0 to 10: n = -1 becomes 4294967295, and the
            // remainder is 3.
            case 4: mech->SetState(E_MECH_STATES(std::uint32_t(n) % 11)); break;
            default: mech->StartCoolDown(); break;
            }
            break;
        }
        case ENEMY_OP_GRUNT_EVENT: {
            static const char* const commands[] = {"run",       "patrol",           "defense",
                                                   "set_state", "fly_spawn",        "leave_machinegun",
                                                   "use_machinegun", "use_machinegun_from_car"};
            switch (argument % 6) {
            case 0: {
                CStatesSetComponent::SGameEvent key;
                // The code may be negative, down to -47.
                key.code = s.ReadInt() % 48;
                key.value = s.ReadInt();
                s.ReadInt();
                gruntObject.OnEvent(7, &key);
                break;
            }
            case 1: {
                CDamage d;
                d.m_amount = AIFuzzValue(s);
                d.m_type = s.ReadInt() % 12;
                s.ReadInt();
                gruntObject.OnEvent(argument & 8 ? 10 : CHealthComponent::EVENT_HURT, &d);
                break;
            }
            case 2: {
                IC_Event_Script_Event key = EnemyFuzzKey(commands[(argument >> 3) % 8], s, argument >> 5);
                // The same bit is the highest of the three that set the kinds, so keys naming the
                // waypoint always have a second value of kind 1.
                if ((argument & 0x80) != 0)
                    key.values[0].number = ENEMY_FUZZ_WAYPOINT;
                gruntObject.OnEvent(CGameObject::EVENT_SCRIPT, &key);
                break;
            }
            case 3: gruntObject.OnEvent(4, nullptr); s.ReadInt(), s.ReadInt(), s.ReadInt(); break;
            case 4: {
                const std::int32_t slot = 0;
                gruntObject.OnEvent(15, &slot);
                s.ReadInt(), s.ReadInt(), s.ReadInt();
                break;
            }
            default: gruntObject.OnEvent(18, nullptr); s.ReadInt(), s.ReadInt(), s.ReadInt(); break;
            }
            break;
        }
        case ENEMY_OP_GRUNT_ACTION: {
            // Read for all eight actions to keep the frame's length, though only CanJump uses the
            // point.
            const vector3df p = EnemyFuzzPoint(s);
            switch (argument % 8) {
            case 0: grunt->CheckNext(false); break;
            case 1: grunt->DoJump(); break;
            case 2: grunt->CanJump(p, player.get(), (argument & 8) != 0); break;
            case 3: grunt->DoGrenadeAttack(); break;
            case 4: grunt->DoRun(); break;
            case 5: grunt->DoStafeAvoid(); break;
            case 6: grunt->DoDuckToCover(); break;
            default: grunt->CheckNextPause(false); break;
            }
            break;
        }
        default:
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        }
        // The crate, the trail and the drone are updated with the frame time as it is, zero or
        // negative included.
        thrown->AIUpdateObject(frameTime);
        thrown->Update(frameTime);
        trail->Update(frameTime);
        drone->Update(frameTime);
        // Mech and grunt are updated only with positive time. At -50 they stand still for the
        // frame while the three above still run. Within each enemy the AI comes last, after its
        // senses and motion.
        if (frameTime > 0) {
            mechSenses->Update(frameTime);
            mechMotion->Update(frameTime);
            mech->Update(frameTime);
            gruntStateSet->Update(frameTime);
            gruntSenses->Update(frameTime);
            gruntMotion->Update(frameTime);
            grunt->Update(frameTime);
        }
        // Events are pumped after the updates and before the count is compared.
        bus.UpdateEvents(frameTime);
        // Fewer ends than lifts is allowed, since the last crate may still be on its way.
        if (deaths.died > throws)
            std::abort();  // a throw ended more than once
        if (!EnemyFuzzFinite(droneObject.GetPosition()))
            std::abort();  // the drone left the finite numbers
        if (!EnemyFuzzFinite(head.GetPosition()))
            std::abort();  // the trail head left the finite numbers
        if (gruntObject.IsDead() && grunt->GetHeldGrenade() != nullptr)
            std::abort();  // a dead grunt still holds a grenade
    }
    // The player is declared after the level and so destroyed before it; clearing the pointer
    // keeps the level from holding a dead object.
    level.SetPlayer(nullptr);
    return 0;
}
