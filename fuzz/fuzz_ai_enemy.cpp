// The special enemies built from records in the input inside a small arena (a floor, a wall and
// a navigation strip), then 300 frames that the input scripts: lifts, drags, throws and
// destructions of a thrown object, fire trails started anywhere, drone keys, player moves,
// deaths and frame times of any sign. It traps when a thrown object reports its end more often
// than it was thrown, or when the drone or the trail head leaves the finite numbers.
// Layout: fuzz/AIEnemyFuzz.h.
#include "fuzz/AIComponentFuzz.h"
#include "fuzz/AIEnemyFuzz.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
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
#include "game/objects/ObjectEvents.h"
#include "tools/navfile/lib/NavWriter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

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
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

vector3df EnemyFuzzPoint(CMemoryStream& s)
{
    const float x = ov::fuzz::AIFuzzValue(s), y = ov::fuzz::AIFuzzValue(s), z = ov::fuzz::AIFuzzValue(s);
    return vector3df(x, y, z);
}

// A floor over x -2000..4000 and a wall at x 2500; the collision object is owned by the caller.
std::unique_ptr<CGameObject> EnemyFuzzWorld()
{
    navfile::SCollisionRecord world;
    world.AddQuad(vector3df(-2000, -2000, 0), vector3df(4000, -2000, 0), vector3df(4000, 2000, 0),
                  vector3df(-2000, 2000, 0), vector3df(0, 0, 1));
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ov::fuzz;
    std::vector<std::uint8_t> copy(data, data + size);
    copy.push_back(0);
    CMemoryStream s(copy.data(), static_cast<unsigned int>(size), false);
    g_nRandomSeed = 1;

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
        if (mesh->Create(&meshStream))
            zone.SetNavMesh(std::move(mesh));
    }
    auto* waypoint = new CWayPointObject(&zone);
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
    CGameObject thrower(2);

    CGameObject crate(10);
    crate.m_bodyRadius = 20.0f;
    crate.SetPosition(vector3df(200, 50, 0));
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

    int throws = 0;
    int frameTime = 50;
    for (int frame = 0; frame < ENEMY_FUZZ_FRAMES && !s.HasError(); ++frame) {
        const int op = int(std::uint8_t(s.ReadChar())) % ENEMY_OP_COUNT;
        const int argument = std::uint8_t(s.ReadChar());
        switch (op) {
        case ENEMY_OP_LIFT:
            if (thrown->GetState() == CThrowMotionComponent::STATE_DESTROYED || thrown->GetState() == 0) {
                thrown->ResetComponent();
                thrown->ReInit();
                crate.SetVisible(true);
                thrower.SetDead(false);
                ++throws;
                thrown->StartElevate((argument & 1) != 0 ? &thrower : nullptr);
            }
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_DRAG: {
            const float speed = float(s.ReadInt() % 100000);
            const float y = AIFuzzValue(s), z = AIFuzzValue(s);
            if (thrown->GetState() == CThrowMotionComponent::STATE_RISING)
                thrown->StartDrag(vector3df(speed, y, z), speed);
            break;
        }
        case ENEMY_OP_THROW:
            if (thrown->GetState() == CThrowMotionComponent::STATE_DRAGGED ||
                thrown->GetState() == CThrowMotionComponent::STATE_RISING)
                thrown->StartMotion(player.get());
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_DESTROY:
            if (thrown->GetState() != CThrowMotionComponent::STATE_IDLE)
                thrown->Destroy((argument & 1) != 0);
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_TRAIL:
            head.SetPosition(EnemyFuzzPoint(s));
            trail->SetTarget((argument & 1) != 0 ? player.get() : &thrower);
            break;
        case ENEMY_OP_DRONE_KEY: {
            static const char* const keys[] = {"fly_spawn", "giveUp", "run"};
            IC_Event_Script_Event key;
            key.name = keys[argument % 3];
            for (int v = 0; v < 3; ++v) {
                SScriptEventValue value;
                value.kind = SScriptEventValue::EKind((argument >> (2 + v)) % 3);
                value.number = s.ReadInt();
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
            if (argument % 3 == 0)
                thrower.SetDead(true);
            else if (argument % 3 == 1)
                droneObject.OnEvent(CGameObject::EVENT_DIED, nullptr);
            else
                player->SetDead(true);
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        case ENEMY_OP_FRAME_TIME:
            frameTime = s.ReadInt() % 2000;
            s.ReadInt(), s.ReadInt();
            break;
        default:
            s.ReadInt(), s.ReadInt(), s.ReadInt();
            break;
        }
        thrown->AIUpdateObject(frameTime);
        thrown->Update(frameTime);
        trail->Update(frameTime);
        drone->Update(frameTime);
        bus.UpdateEvents(frameTime);
        if (deaths.died > throws)
            std::abort();  // a throw ended more than once
        if (!EnemyFuzzFinite(droneObject.GetPosition()))
            std::abort();  // the drone left the finite numbers
        if (!EnemyFuzzFinite(head.GetPosition()))
            std::abort();  // the trail head left the finite numbers
    }
    level.SetPlayer(nullptr);
    return 0;
}
