// The bike's shots aim at the closest target its camera sees, in the walled sample room: a
// target in view draws the aim point to it, one behind the room's wall is left alone (the
// shot flies straight), the nearer of two wins, and without a camera nothing is aimed at.
#include "engine/scene/CCameraSceneNode.h"
#include "game/collision/Capsule.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CombatRecords.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// A living target of one sphere body (radius 20).
struct SBikeAimTarget : testsupport::STargetDummy
{
    SBikeAimTarget(int id, const vector3df& at) : STargetDummy(id, at, 20.0f) {}
};

// The bike at (500, 100) in the room, its camera at eye height looking along +y; an active
// zone holds the targets.
struct SBikeAimRoom : SModeRoom
{
    SBikeAimRoom()
    {
        g_BodyCoreSizeCoef = 0.2f;
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&record);
        bike->Init();
        player.SetPosition(vector3df(500, 100, 0));
        camera = new vantry::scene::CCameraSceneNode(-1, vector3df(500, 100, 160), vector3df(500, 700, 160), false);
        camera->setUpVector(vector3df(0, 0, 1));
        camera->setAspectRatio(1024.0f / 600.0f);
        camera->recalculateMatrices();
        zone = world.level.GetZonesManager()->AddZone(std::make_unique<CZone>(7));
        zone->RegisterActive();
    }
    ~SBikeAimRoom()
    {
        for (CGameObject* o : std::vector<CGameObject*>(zone->m_objects))
            zone->RemoveObject(o);
        zone->UpdateAddRemoveLists();
        camera->drop();
    }
    void Add(int id, const vector3df& at)
    {
        targets.push_back(std::make_unique<SBikeAimTarget>(id, at));
        zone->AddObject(&targets.back()->object);
        zone->UpdateAddRemoveLists();  // listed from the next frame on
    }
    CGameObject* Aim(vector3df& aimPoint)
    {
        const vector3df origin(500, 100, 160);
        aimPoint = origin + vector3df(0, 10000, 0);
        return bike->GetTarget(vector3df(0, 1, 0), origin, aimPoint);
    }

    CComponentPlayerBikeComponent record;
    CPlayerBikeComponent* bike = nullptr;
    vantry::scene::CCameraSceneNode* camera = nullptr;
    CZone* zone = nullptr;
    std::vector<std::unique_ptr<SBikeAimTarget>> targets;
};

} // namespace

TEST(BikeAim, ShotsAimAtTheClosestTargetInViewThatNoWallHides)
{
    struct SCase { const char* what; std::vector<vector3df> targets; int expected; };
    const SCase cases[] = {
        {"a target in view", {vector3df(540, 600, 150)}, 0},
        {"a target behind the room's far wall", {vector3df(500, 1200, 150)}, -1},
        {"the nearer of two", {vector3df(460, 650, 150), vector3df(540, 400, 150)}, 1},
        {"behind the wall, and one in view", {vector3df(500, 1200, 150), vector3df(560, 700, 150)}, 1},
    };
    for (const SCase& c : cases) {
        SBikeAimRoom room;
        room.bike->SetBikeCamera(room.camera);
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            room.Add(50 + static_cast<int>(i), c.targets[i]);
        vector3df aimPoint;
        CGameObject* aimed = room.Aim(aimPoint);
        if (c.expected < 0) {
            EXPECT_EQ(nullptr, aimed) << c.what;
            EXPECT_FLOAT_EQ(10100.0f, aimPoint.Y) << c.what;  // straight ahead
        } else {
            ASSERT_NE(nullptr, aimed) << c.what;
            EXPECT_EQ(&room.targets[static_cast<std::size_t>(c.expected)]->object, aimed) << c.what;
            EXPECT_LT(aimPoint.getDistanceFrom(c.targets[static_cast<std::size_t>(c.expected)]), 40.0f) << c.what;
        }
    }
    // Without a camera the bike sees no target.
    SBikeAimRoom room;
    room.Add(50, vector3df(540, 600, 150));
    vector3df aimPoint;
    if (room.bike->GetBikeCamera() == nullptr) {
        EXPECT_EQ(nullptr, room.Aim(aimPoint));
    }
}
