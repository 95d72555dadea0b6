// The cannon: a rocket from the pool, timed to land a given time after the shot, never slowed,
// and nothing without a rocket.
#include "game/ai/CCannonAIComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "tools/golfile/lib/GolWriter.h"
#include "game/objects/CGameObject.h"

#include <gtest/gtest.h>

#include <memory>

using vantry::core::vector3df;

TEST(Cannon, SkipsTheFlightThatWouldLandTheRocketLate)
{
    CLevel level;
    CGameObject cannonObject(80);
    auto* cannon = new CCannonAIComponent(&cannonObject);
    cannonObject.AddComponent(cannon);
    cannon->Load(nullptr);
    cannon->Init();
    // No rockets in the level: nothing fires.
    EXPECT_EQ(-1, cannon->Fire(vector3df(3000, 0, 0), 1000));

    const struct
    {
        int speed;  // units per second
        int arrivalMs;
        int skipped;
    } cases[] = {
        {1000, 1000, 2000},  // 3000 units at 1 u/ms land after 3000 ms: 2000 skipped
        {1000, 0, 0},        // untimed
        {1000, -5, 0},
        {1000, 5000, 0},     // already faster than asked: not slowed
        {0, 1000, 0},        // a rocket that does not move has nothing to skip
    };
    for (const auto& c : cases) {
        auto record = std::make_shared<CComponentProjectile>();
        record->m_speed = c.speed;
        const std::vector<unsigned char> bytes =
            golfile::WriteLibrary({{CCannonAIComponent::ROCKET_TEMPLATE, "rocket", {}, {{0, true, nullptr}, {30, true, record}}}});
        CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        CComponentLevelPool pools;
        pools.m_pools = {{CCannonAIComponent::ROCKET_TEMPLATE, -1, 1, 0}};
        level.Create(&pools, &manager);
        EXPECT_EQ(c.skipped, cannon->Fire(vector3df(3000, 0, 0), c.arrivalMs)) << c.speed << " " << c.arrivalMs;
        level.DestroyPools();
    }
}
