// Car records (types 69, 70 and 71) read from random bytes drive two cars for 300 frames on a
// written track: a floor, a ramp, a ledge and walls tagged for cars. The driver bytes work the
// pedals and the steering; a car AI follows a waypoint chain that the settings record shapes
// (open, or looping back on itself). A refused or short record ends the run.
#include "fuzz/CarFuzz.h"
#include "fuzz/FuzzTarget.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "tools/navfile/lib/NavWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using vantry::core::vector3df;

// The track, written once: 40 m of floor, a ramp up to a 2 m ledge, walls on both sides.
CLevel* CarFuzzTrack()
{
    // The track is built on the first run and kept for the life of the process, so later runs
    // return at once. The static owner keeps the track object and its collision alive beside the
    // level.
    static CLevel* level = nullptr;
    static std::unique_ptr<CGameObject> trackObject;
    if (level != nullptr)
        return level;
    level = new CLevel();
    navfile::SCollisionRecord track;
    const vector3df up(0, 0, 1);
    track.AddQuad(vector3df(-2000, -2000, 0), vector3df(2000, -2000, 0), vector3df(2000, 2000, 0),
                  vector3df(-2000, 2000, 0), up);
    // The ramp climbs 200 units over 500 in y, a slope of 0.4, which gives the normal (0, -0.4,
    // 1). It is perpendicular to the surface but not of unit length.
    track.AddQuad(vector3df(-500, 500, 0), vector3df(500, 500, 0), vector3df(500, 1000, 200), vector3df(-500, 1000, 200),
                  vector3df(0, -0.4f, 1));
    track.AddQuad(vector3df(-500, 1000, 200), vector3df(500, 1000, 200), vector3df(500, 1500, 200),
                  vector3df(-500, 1500, 200), up);
    // The two walls face each other across the track and reach from 100 below the floor to 400
    // above it. Only they carry the wall tag.
    track.AddQuad(vector3df(-800, -2000, -100), vector3df(-800, 2000, -100), vector3df(-800, 2000, 400),
                  vector3df(-800, -2000, 400), vector3df(1, 0, 0), CCollisionManagerCar::WALL_TAG);
    track.AddQuad(vector3df(800, -2000, -100), vector3df(800, 2000, -100), vector3df(800, 2000, 400),
                  vector3df(800, -2000, 400), vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    const std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(track);
    trackObject = std::make_unique<CGameObject>(1);
    auto* component = new CCollisionComponent(trackObject.get());
    trackObject->AddComponent(component);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    component->Load(&stream);
    component->Init();
    return level;
}

} // namespace

OV_FUZZ_TARGET(fuzz_car_records)
{
    CLevel* level = CarFuzzTrack();
    // The manager is a singleton made for each run and pointed at the shared track. Both ways out
    // of the target destroy it, so no state passes to the next input.
    CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(level->GetCollisionManager());
    CMemoryStream stream(data, static_cast<unsigned int>(size), false);
    CComponentCarPhysics record;
    if (!record.Load(&stream) || stream.HasError()) {
        CCollisionManagerCar::DestroyInstance();
        return 0;
    }
    {
        // This block closes before the manager is destroyed, so the cars and their components go
        // first.
        std::vector<std::unique_ptr<CGameObject>> cars;
        std::vector<CCarPhysicsComponent*> physics;
        for (int i = 0; i < 2; ++i) {
            cars.push_back(std::make_unique<CGameObject>(100 + i));
            cars.back()->m_position = vector3df(150.0f * static_cast<float>(i), -1000.0f, 50.0f);
            auto* car = new CCarPhysicsComponent(cars.back().get());
            cars.back()->AddComponent(car);
            // Both cars are loaded from the one record. Init runs only on a car that accepted it,
            // but the component is kept and driven either way.
            if (car->LoadFromRecord(&record))
                car->Init();
            physics.push_back(car);
        }
        auto* ai = new CCarAIComponent(cars[1].get());
        cars[1]->AddComponent(ai);
        // Without a full AI record the run goes on, but the AI gets no path and no updates.
        const bool aiRead = ai->Load(&stream) && ai->LoadConfig(&stream) && !stream.HasError();
        // The waypoints: up the ramp and back; an odd start id loops the chain onto itself.
        std::vector<std::unique_ptr<CWayPointObject>> chain;
        const float points[4][2] = {{0, -800}, {0, 1200}, {400, 1400}, {400, -800}};
        for (int i = 0; i < 4; ++i) {
            chain.push_back(std::make_unique<CWayPointObject>(nullptr));
            chain.back()->m_id = i;
            chain.back()->m_position[0] = points[i][0];
            chain.back()->m_position[1] = points[i][1];
            // The links are plain pointers; the vector owns the waypoints and has to outlive their
            // use by the AI.
            if (i > 0)
                chain[i - 1]->m_next = chain.back().get();
        }
        if (aiRead) {
            CComponentCarAI_Config config;
            config.m_startWaypoint = 0;
            ai->LoadConfig(&config);
            // The stream position after the records decides: if it is odd, waypoint 3 leads back
            // to 1 and the route runs 0, 1, 2, 3, 1, 2, 3 and so on; if even, it ends at 3.
            if (stream.m_position % 2 == 1)
                chain[3]->m_next = chain[1].get();
            ai->m_waypointPath = chain[0].get();
            ai->InitNavLineFromWayPoints(chain[0].get());
        }
        // The bytes after the records are the driver's script. With none left the pointer is null
        // and the count zero, which also keeps the remainder below from dividing by zero.
        const unsigned char* frames = stream.m_position < static_cast<unsigned int>(size) ? data + stream.m_position
                                                                                          : nullptr;
        const std::size_t frameCount = frames != nullptr ? size - stream.m_position : 0;
        for (int f = 0; f < 300; ++f) {
            const unsigned char b = frameCount > 0 ? frames[static_cast<std::size_t>(f) % frameCount] : 0x21;
            // The top three bits give a step of 10 to 80 ms.
            const int ms = 10 + 10 * (b >> 5);
            CCarPhysicsComponent* driven = physics[0];
            // The low four bits pass unchanged and bit 4 moves to bit 5: 0x15 becomes 0x25.
            driven->m_inputBits = (b & 0x3) | ((b & 0xC) << 0) | ((b & 0x10) << 1);
            // The pedals move in proportion to the frame time. At 20 ms the throttle gains 3 while
            // its bit is set and loses 6 while it is not.
            driven->SetCurrentThrottle(driven->m_throttle + ((b & 1) ? 0.15f : -0.3f) * static_cast<float>(ms));
            driven->SetCurrentBrake(driven->m_brake + ((b & 2) ? 0.45f : -0.45f) * static_cast<float>(ms));
            // Bit 4 wins when both steering bits are set.
            driven->SetSteeringAngle((b & 4) ? -0.3f : ((b & 8) ? 0.3f : 0.0f));
            if (aiRead)
                ai->Update(ms);
            for (CGameObject* c : {cars[0].get(), cars[1].get()}) {
                for (IComponent* component : c->GetComponents()) {
                    // Only the physics components are updated here; the AI of the second car has
                    // already run for this frame, so its physics sees the new decisions.
                    if (component->GetType() == CCarPhysicsComponent::TYPE)
                        component->Update(ms);
                }
            }
            if (CCollisionManagerCar::s_pInstance != nullptr)
                CCollisionManagerCar::s_pInstance->Update(ms);
            // Forces a crash halfway through if the byte of that frame has its top bit set, which
            // also makes the step at least 50 ms.
            if (f == 150 && (b & 0x80)) {
                physics[0]->m_collisionFlags |= CCarPhysicsComponent::COLL_CRASHED | CCarPhysicsComponent::COLL_CRASH_B;
                physics[0]->InitCrash();
            }
        }
        // Checkpoint round trip from the first car onto the second.
        CMemoryStream save(64);
        // Loading must follow the order of saving, car first and then AI, because both share one
        // stream. The AI reads back its own state.
        physics[0]->SaveSave(&save);
        ai->SaveSave(&save);
        CMemoryStream load(save.m_buffer, static_cast<unsigned int>(save.m_size), false);
        physics[1]->SaveLoad(&load);
        ai->SaveLoad(&load);
        // One more step runs the second car from the restored state.
        physics[1]->Update(50);
    }
    CCollisionManagerCar::DestroyInstance();
    return 0;
}
