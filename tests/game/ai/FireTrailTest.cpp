// The fire trail: a head that runs along its curve to the target leaving parts at even
// spacing, strikes once and goes back to its pool; the trails that cannot start, the spacing
// of 0 and of no parts, and a head that was never started.
#include "game/ai/CFireTrailAIComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

// A zone over a strip x 0..2000, y 0..100, a head at x 100 and a target (health 100) that the
// test places.
struct STrailArena
{
    explicit STrailArena(int partCount, int speed = 1000)
    {
        std::unique_ptr<CNavMesh> mesh = StripNavMesh();
        zone.SetNavMesh(std::move(mesh));
        head.m_zone = &zone;
        head.SetPosition(vector3df(100, 50, 0));
        target.m_zone = &zone;
        health = new CHealthComponent(&target);
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        target.AddComponent(health);
        record.m_damage = 35.0f;
        record.m_speed = speed;
        record.m_partCount = partCount;
        trail = new CFireTrailAIComponent(&head);
        trail->SetTemplate(&record);
        head.AddComponent(trail);
        trail->Load(nullptr);
        trail->Init();
    }
    // Updates of `ms` until the trail has ended or `frames` ran; the number of updates.
    int Run(int ms, int frames)
    {
        int n = 0;
        while (n < frames && trail->GetState() != CFireTrailAIComponent::STATE_FINISHED) {
            trail->Update(ms);
            ++n;
        }
        return n;
    }
    SCollisionWorld world;
    CZone zone{1};
    CGameObject head{50};
    CGameObject target{51};
    CHealthComponent* health = nullptr;
    CComponentFireTrailAI record;
    CFireTrailAIComponent* trail = nullptr;
};

} // namespace

TEST(FireTrail, RunsToItsTargetLeavingPartsThenStrikesOnce)
{
    STrailArena a(4);
    a.target.SetPosition(vector3df(1100, 50, 0));
    a.trail->SetTarget(&a.target);
    ASSERT_EQ(CFireTrailAIComponent::STATE_TRAVELLING, a.trail->GetState());
    EXPECT_FLOAT_EQ(250.0f, a.trail->GetPartSpacing());
    EXPECT_FLOAT_EQ(1.0f, a.trail->GetSpeed());
    EXPECT_EQ(vector3df(1, 0, 0), a.trail->GetDirection());

    // 100 units per update: the head only moves forward, within the strip.
    float lastX = a.head.GetPosition().X;
    int updates = 0;
    while (a.trail->GetState() == CFireTrailAIComponent::STATE_TRAVELLING && updates < 100) {
        a.trail->Update(100);
        ++updates;
        EXPECT_GE(a.head.GetPosition().X, lastX);
        EXPECT_LE(a.head.GetPosition().X - lastX, 100.5f);
        lastX = a.head.GetPosition().X;
    }
    ASSERT_EQ(CFireTrailAIComponent::STATE_STRIKING, a.trail->GetState());
    EXPECT_NEAR(1000.0f, lastX, 150.0f);
    // Three parts on the way (one per 250 units of the ~1000 run) and the last one above.
    EXPECT_GE(a.trail->GetPartsPlaced(), 4);
    EXPECT_LE(a.trail->GetPartsPlaced(), 5);
    EXPECT_FLOAT_EQ(100.0f, a.health->GetHealth());  // the strike comes on the next update
    a.trail->Update(100);
    EXPECT_EQ(CFireTrailAIComponent::STATE_FINISHED, a.trail->GetState());
    EXPECT_FLOAT_EQ(65.0f, a.health->GetHealth());
    a.trail->Update(100);
    EXPECT_FLOAT_EQ(65.0f, a.health->GetHealth());
}

// A road shorter than the curve's spacing of samples (a level in metres: 20 or 40 units at 6 a
// second) is run all the way, laying its parts, before the strike: not struck from the start.
TEST(FireTrail, AShortRoadIsRunToItsEndBeforeTheStrike)
{
    for (const float distance : {20.0f, 40.0f}) {
        SCOPED_TRACE(distance);
        STrailArena a(6, 6);
        a.target.SetPosition(vector3df(100.0f + distance, 50, 0));
        a.trail->SetTarget(&a.target);
        int updates = 0;
        while (a.trail->GetState() == CFireTrailAIComponent::STATE_TRAVELLING && updates < 2000) {
            a.trail->Update(33);
            ++updates;
        }
        ASSERT_EQ(CFireTrailAIComponent::STATE_STRIKING, a.trail->GetState());
        EXPECT_NEAR(100.0f + distance, a.head.GetPosition().X, 0.5f);
        EXPECT_GE(updates, static_cast<int>(distance / 6.0f * 1000.0f / 33.0f) - 2);
        EXPECT_GE(a.trail->GetPartsPlaced(), 6);
        a.trail->Update(33);
        EXPECT_FLOAT_EQ(65.0f, a.health->GetHealth());
    }
}

// The last part burns a metre over the head's end against a target that stands in a level in
// metres (a body under 160 units high), not a hundred metres; a hundred units against a target
// in centimetres or without a body.
TEST(FireTrail, TheLastPartBurnsAMetreUpInALevelInMetres)
{
    struct SCase
    {
        float bodyHeight;
        float lastPartHeight;
    };
    for (const SCase& c : {SCase{1.8f, 1.0f}, SCase{180.0f, 100.0f}, SCase{0.0f, 100.0f}}) {
        SCOPED_TRACE(c.bodyHeight);
        STrailArena a(4);
        a.target.m_bodyHeight = c.bodyHeight;
        a.target.SetPosition(vector3df(1100, 50, 0));
        a.trail->SetTarget(&a.target);
        a.Run(100, 200);
        ASSERT_EQ(CFireTrailAIComponent::STATE_FINISHED, a.trail->GetState());
        const vector3df last = a.trail->GetLastPartPosition();
        EXPECT_NEAR(c.lastPartHeight, last.Z - a.head.GetPosition().Z, 0.001f);
    }
}

TEST(FireTrail, SpacingsThatNeverRunOutStillEndTheTrail)
{
    struct SCase
    {
        const char* what;
        int partCount;
        float targetX;
        int maxParts;  // placed over the whole trail
        int speed = 1000;
    };
    const SCase cases[] = {
        {"no parts: only the last one", 0, 1100.0f, 1},
        {"a negative count: only the last one", -3, 1100.0f, 1},
        {"the target at the head: spacing 0", 4, 100.0f, 1000},
        // A spacing of 5e-7 units against a step of the whole 1000: taking the spacing from
        // the distance run leaves it as it was, so only a bound on the parts of a step ends it.
        {"a spacing the step's distance absorbs", 2000000000, 1100.0f, 1000, 2147483647},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        STrailArena a(c.partCount, c.speed);
        a.target.SetPosition(vector3df(c.targetX, 50, 0));
        a.trail->SetTarget(&a.target);
        const int updates = a.Run(100, 200);
        EXPECT_LT(updates, 200);
        EXPECT_EQ(CFireTrailAIComponent::STATE_FINISHED, a.trail->GetState());
        EXPECT_GE(a.trail->GetPartsPlaced(), 1);
        EXPECT_LE(a.trail->GetPartsPlaced(), c.maxParts);
    }
}

TEST(FireTrail, NothingMovesUntilATrailStartsOrWithoutTime)
{
    STrailArena a(4);
    EXPECT_EQ(CFireTrailAIComponent::STATE_IDLE, a.trail->GetState());
    // Placed but never started: it stays put instead of heading for the origin.
    a.trail->Update(100);
    EXPECT_EQ(vector3df(100, 50, 0), a.head.GetPosition());
    a.target.SetPosition(vector3df(1100, 50, 0));
    a.trail->SetTarget(&a.target);
    for (int ms : {0, -50}) {
        a.trail->Update(ms);
        EXPECT_EQ(vector3df(100, 50, 0), a.head.GetPosition()) << ms;
        EXPECT_EQ(0, a.trail->GetPartsPlaced()) << ms;
    }
    // A target off every mesh: no path, the trail ends at once without a strike.
    STrailArena b(4);
    b.target.m_zone = nullptr;
    b.target.SetPosition(vector3df(5000, 5000, 0));
    b.trail->SetTarget(&b.target);
    EXPECT_EQ(CFireTrailAIComponent::STATE_FINISHED, b.trail->GetState());
    b.trail->Update(100);
    EXPECT_FLOAT_EQ(100.0f, b.health->GetHealth());
}
