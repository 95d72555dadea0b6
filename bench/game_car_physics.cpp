// Car physics: one car's update (the physics step with its floor probes, wall tests and
// suspension) on a 20,000-triangle track, and a whole frame of 8 cars with the vehicle pair
// pass, against the 50 ms in-game frame (goal: a frame of cars under a twentieth of it).
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "tests/support/CarRecord.h"
#include "tools/navfile/lib/NavWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// 100 x 98 bumpy quads of 100 x 100 units (19,600 triangles) and two side walls of 200
// triangles each, tagged for cars: 20,000 triangles.
struct STrack
{
    CLevel level;
    std::unique_ptr<CGameObject> object;
    std::vector<std::uint8_t> bytes;
    CComponentCarPhysics record = MakeCarRecord();
    std::vector<std::unique_ptr<CGameObject>> cars;

    STrack()
    {
        navfile::SCollisionRecord track;
        auto height = [](int x, int y) { return 10.0f * std::sin(0.3f * x) * std::cos(0.2f * y); };
        for (int y = 0; y < 98; ++y)
            for (int x = 0; x < 100; ++x) {
                const float x0 = 100.0f * (x - 50), y0 = 100.0f * (y - 49);
                track.AddQuad(vector3df(x0, y0, height(x, y)), vector3df(x0 + 100, y0, height(x + 1, y)),
                              vector3df(x0 + 100, y0 + 100, height(x + 1, y + 1)),
                              vector3df(x0, y0 + 100, height(x, y + 1)), vector3df(0, 0, 1));
            }
        for (int i = 0; i < 100; ++i) {
            const float y0 = 98.0f * (i - 50);
            track.AddQuad(vector3df(-4000, y0, -50), vector3df(-4000, y0 + 98, -50), vector3df(-4000, y0 + 98, 300),
                          vector3df(-4000, y0, 300), vector3df(1, 0, 0), CCollisionManagerCar::WALL_TAG);
            track.AddQuad(vector3df(4000, y0, -50), vector3df(4000, y0 + 98, -50), vector3df(4000, y0 + 98, 300),
                          vector3df(4000, y0, 300), vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
        }
        bytes = navfile::WriteCollisionRecord(track);
        object = std::make_unique<CGameObject>(1);
        auto* component = new CCollisionComponent(object.get());
        object->AddComponent(component);
        CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        component->Load(&stream);
        component->Init();
        CCollisionManagerCar::DestroyInstance();
        CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(level.GetCollisionManager());
    }
    ~STrack()
    {
        cars.clear();
        CCollisionManagerCar::DestroyInstance();
    }

    // Cars in a loose column, driving forward and weaving.
    CCarPhysicsComponent* AddCar(float x, float y)
    {
        cars.push_back(std::make_unique<CGameObject>(100 + static_cast<int>(cars.size())));
        cars.back()->m_position = vector3df(x, y, 30.0f);
        auto* car = new CCarPhysicsComponent(cars.back().get());
        cars.back()->AddComponent(car);
        car->LoadFromRecord(&record);
        car->Init();
        car->Update(50);
        car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
        car->SetCurrentThrottle(60.0f);
        return car;
    }
};

void Steer(CCarPhysicsComponent* car, int frame)
{
    car->SetSteeringAngle(0.1f * std::sin(0.05f * static_cast<float>(frame)));
    // Back to the start before the track ends.
    if (std::fabs(car->m_physicPosition.Z) > 4000.0f)
        car->SetPhysicPosition(vector3df(car->m_physicPosition.X, car->m_physicPosition.Y, -4000.0f));
}

void BM_CarUpdateOnTrack(benchmark::State& state)
{
    STrack track;
    CCarPhysicsComponent* car = track.AddCar(0.0f, -4000.0f);
    int frame = 0;
    for (auto _ : state) {
        Steer(car, frame++);
        car->Update(50);
        benchmark::DoNotOptimize(car->m_physicPosition);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CarUpdateOnTrack);

// Eight cars and the pair pass: one level frame's worth of car work. Compare its time with
// 50 ms / 20 = 2.5 ms.
void BM_FrameOfEightCarsWithPairs(benchmark::State& state)
{
    STrack track;
    std::vector<CCarPhysicsComponent*> cars;
    for (int i = 0; i < 8; ++i)
        cars.push_back(track.AddCar(300.0f * static_cast<float>(i % 4) - 450.0f, -4000.0f + 500.0f * (i / 4)));
    int frame = 0;
    for (auto _ : state) {
        for (CCarPhysicsComponent* car : cars) {
            Steer(car, frame);
            car->Update(50);
        }
        CCollisionManagerCar::s_pInstance->Update(50);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOfEightCarsWithPairs)->Unit(benchmark::kMicrosecond);

} // namespace
