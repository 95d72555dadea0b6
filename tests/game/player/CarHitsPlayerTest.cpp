// A moving car against the player on foot: the player standing in the car's capsule is pushed
// out of it, and from the record's damage speed up also hurt by (base + (speed - damage speed)
// x rate) per second of contact. A parked or creeping car does nothing; a player in another
// mode is left alone.
#include "engine/scene/CEmptySceneNode.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/support/CarRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::aabbox3df;
using vantry::core::vector3df;

namespace {

// A car body 200 wide (capsule radius 100) and 400 long along the node's y, its middle at the
// player's height.
class SCarHitBoxNode : public vantry::scene::CEmptySceneNode
{
public:
    SCarHitBoxNode() : CEmptySceneNode(-1) {}
    const aabbox3df& getBoundingBox() const override { return m_hitBox; }
    aabbox3df m_hitBox{-100.0f, -200.0f, -75.0f, 100.0f, 200.0f, 75.0f};
};

// The walled room with a car at (500, 400) whose record hurts from 30 km/h: 10 hit points per
// second at 30 km/h, one more per km/h above. The player stands 120 to the car's right.
struct SCarHitRoom : SModeRoom
{
    SCarHitRoom()
    {
        CCollisionManagerCar::DestroyInstance();
        CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(&world.World());
        record = MakeCarRecord();
        carObject = std::make_unique<CGameObject>(900);
        carObject->m_position = vector3df(500.0f, 400.0f, 0.0f);
        car = new CCarPhysicsComponent(carObject.get());
        carObject->AddComponent(car);
        node = new SCarHitBoxNode();
        node->setPosition(carObject->m_position);
        node->updateAbsolutePosition(false);
        carObject->SetSceneNode(node);
        car->LoadFromRecord(&record);
        car->Init();
        player.SetPosition(vector3df(620.0f, 400.0f, 0.0f));
    }
    ~SCarHitRoom()
    {
        carObject->SetSceneNode(nullptr);
        node->drop();
        carObject.reset();
        CCollisionManagerCar::DestroyInstance();
    }
    float Gap() const { return player.GetPosition().X - 500.0f; }

    CComponentCarPhysics record;
    std::unique_ptr<CGameObject> carObject;
    CCarPhysicsComponent* car = nullptr;
    SCarHitBoxNode* node = nullptr;
};

} // namespace

TEST(CarHitsPlayer, TheDamageGrowsWithTheSpeedAboveTheRecordsThreshold)
{
    SCarHitRoom room;
    struct SHitCase { float speed; int ms; float damage; };
    const SHitCase cases[] = {
        {0.0f, 50, 0.0f},          // parked
        {29.99f, 50, 0.0f},        // just below the damage speed
        {30.0f, 50, 0.5f},         // the base only: 10 per second for 50 ms
        {30.0f, 1000, 10.0f},
        {50.0f, 50, 1.5f},         // (10 + 20 x 1) x 0.05
        {130.0f, 33, 3.63f},       // (10 + 100) x 0.033
        {50.0f, 0, 0.0f},          // no time, no damage
    };
    for (const SHitCase& c : cases)
        EXPECT_NEAR(c.damage, room.car->PlayerHitDamage(c.speed, c.ms), 1e-4f) << c.speed << " km/h, " << c.ms << " ms";
}

TEST(CarHitsPlayer, AMovingCarPushesThePlayerAsideAndHurtsItFromTheDamageSpeedOn)
{
    struct SContactCase { float speed; bool pushed; float healthAfter; };
    const SContactCase cases[] = {
        {0.0f, false, 100.0f},     // a parked car does nothing
        {0.0005f, false, 100.0f},  // creeping: below the 0.001 km/h the contact needs
        {1.0f, true, 100.0f},      // pushed, not hurt
        {30.0f, true, 99.5f},      // at the damage speed: 10 per second for 50 ms
        {80.0f, true, 97.0f},      // (10 + 50) x 0.05
    };
    for (const SContactCase& c : cases) {
        SCarHitRoom room;
        room.car->m_CurrentSpeed = c.speed;
        room.car->UpdatePlayerCollision(kModeFrameMs);
        if (c.pushed)
            EXPECT_GE(room.Gap(), 100.0f + 30.0f) << c.speed << " km/h";  // out of the capsule
        else
            EXPECT_FLOAT_EQ(120.0f, room.Gap()) << c.speed << " km/h";
        EXPECT_NEAR(c.healthAfter, room.player.GetHealth(), 1e-4f) << c.speed << " km/h";
    }
}

TEST(CarHitsPlayer, APlayerOutOfReachOrNotOnFootIsLeftAlone)
{
    {
        SCarHitRoom room;
        room.player.SetPosition(vector3df(700.0f, 400.0f, 0.0f));  // 200 away: no contact
        room.car->m_CurrentSpeed = 80.0f;
        room.car->UpdatePlayerCollision(kModeFrameMs);
        EXPECT_FLOAT_EQ(200.0f, room.Gap());
        EXPECT_FLOAT_EQ(100.0f, room.player.GetHealth());
    }
    {
        SCarHitRoom room;
        room.pc->Enable(false);  // riding something: the car cannot reach the player on foot
        room.car->m_CurrentSpeed = 80.0f;
        room.car->UpdatePlayerCollision(kModeFrameMs);
        EXPECT_FLOAT_EQ(120.0f, room.Gap());
        EXPECT_FLOAT_EQ(100.0f, room.player.GetHealth());
    }
}
