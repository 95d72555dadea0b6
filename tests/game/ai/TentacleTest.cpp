// The tentacle: growth at its speed in whole segments, each segment placed on the tip of the
// one before and pointed at the target, the last one stretched over the grown part; a target
// that comes closer drops segments at once; short and zero distances; segments without joints.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/level/CGmObjPool.h"
#include "tests/game/ai/BossTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::vector3df;

namespace {

// A level with the boss pools, a tentacle taken from them, and its two end nodes.
struct STentacle
{
    explicit STentacle(const vector3df& to, bool models = true) : pools(level, 1000, 8, models)
    {
        object = level.GetElementById(20);
        tentacle = object != nullptr ? dynamic_cast<CTentacleAIComponent*>(object->GetComponent(54)) : nullptr;
        anchor = new vantry::scene::CEmptySceneNode(1);
        target = new vantry::scene::CEmptySceneNode(2);
        target->setPosition(to);
    }
    ~STentacle()
    {
        anchor->drop();
        target->drop();
    }
    unsigned SegmentsOut() { return level.GetPoolForTemplateID(21)->Used(); }
    float ScaleOfLast() const
    {
        const CGameObject* last = tentacle->GetParts().back();
        return last->GetSceneNode() != nullptr ? last->GetSceneNode()->getScale().Y : -1.0f;
    }

    CLevel level;
    SBossPools pools;
    CGameObject* object = nullptr;
    CTentacleAIComponent* tentacle = nullptr;
    vantry::scene::CEmptySceneNode* anchor = nullptr;
    vantry::scene::CEmptySceneNode* target = nullptr;
};

bool NearVec(const vector3df& a, const vector3df& b, float tolerance = 0.01f)
{
    return a.getDistanceFrom(b) <= tolerance;
}

} // namespace

TEST(Tentacle, AimRotationTurnsTheSegmentAxisOntoTheDirection)
{
    static const vector3df Directions[] = {
        vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, -1, 0), vector3df(0, 0, 1),
        vector3df(0.6f, 0.8f, 0), vector3df(0.48f, -0.6f, 0.64f),
    };
    for (const vector3df& d : Directions) {
        const vantry::core::quaternion q = CTentacleAIComponent::AimRotation(d);
        EXPECT_NEAR(1.0f, q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1e-5f) << d.X << " " << d.Y << " " << d.Z;
        // Placed on an object, the segment's tip (100 along (0, -1, 0)) lies along d.
        CGameObject segment(1);
        segment.SetSceneNode(SBossPools::Segment());
        segment.SetRotationQauternion(q);
        segment.GetSceneNode()->updateAbsolutePosition(true);
        const vantry::scene::ISceneNode* tip = segment.GetSceneNode()->getSceneNodeFromName("tip");
        ASSERT_NE(nullptr, tip);
        EXPECT_TRUE(NearVec(d * 100.0f, tip->getAbsolutePosition(), 0.05f))
            << d.X << " " << d.Y << " " << d.Z << " -> " << tip->getAbsolutePosition().X << " "
            << tip->getAbsolutePosition().Y << " " << tip->getAbsolutePosition().Z;
    }
}

TEST(Tentacle, GrowsInWholeSegmentsAndShrinksAtOnce)
{
    STentacle t(vector3df(350, 0, 0));
    ASSERT_NE(nullptr, t.tentacle);
    t.tentacle->Init(t.anchor, t.target);
    EXPECT_FLOAT_EQ(350.0f, t.tentacle->GetDistance());
    EXPECT_FLOAT_EQ(100.0f, t.tentacle->GetSegmentLength());
    EXPECT_EQ(1u, t.tentacle->GetParts().size());
    EXPECT_NE(nullptr, t.tentacle->GetRoot());
    // 1000 units a second, 90 ms a frame: 90 units a frame (lengths that are whole segments
    // sit on the float edge of the segment length measured through the rotated model).
    struct SFrame { float targetX; float length; size_t parts; float lastScale; bool reached; };
    static const SFrame Frames[] = {
        {350, 90, 1, 0.9f, false}, {350, 180, 2, 0.8f, false}, {350, 270, 3, 0.7f, false},
        {350, 350, 4, 0.5f, true}, {350, 350, 4, 0.5f, true},
        // Closer: whole segments go at once. Farther again: it grows at its speed.
        {120, 120, 2, 0.2f, true}, {500, 210, 3, 0.1f, false},
    };
    int n = 0;
    for (const SFrame& f : Frames) {
        t.target->setPosition(vector3df(f.targetX, 0, 0));
        t.tentacle->Update(90);
        EXPECT_NEAR(f.length, t.tentacle->GetLength(), 1e-3f) << "frame " << n;
        EXPECT_EQ(f.parts, t.tentacle->GetParts().size()) << "frame " << n;
        EXPECT_NEAR(f.lastScale, t.ScaleOfLast(), 1e-4f) << "frame " << n;
        EXPECT_EQ(f.reached, t.tentacle->ReachedDestination()) << "frame " << n;
        EXPECT_EQ(f.parts, t.SegmentsOut()) << "frame " << n;
        ++n;
    }
    // Each segment stands on the tip of the one before, along the line to the target.
    t.tentacle->Update(0);
    const auto& parts = t.tentacle->GetParts();
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(NearVec(vector3df(100.0f * float(i), 0, 0), parts[i]->GetPosition(), 0.05f)) << i;
    t.tentacle->RemoveParts();
    EXPECT_EQ(0u, t.SegmentsOut());
    EXPECT_EQ(0u, t.level.GetPoolForTemplateID(22)->Used());
    EXPECT_TRUE(t.tentacle->GetParts().empty());
}

TEST(Tentacle, ShortZeroAndJointlessDistances)
{
    {
        // Shorter than a segment: the one segment is scaled down to the grown fraction.
        STentacle t(vector3df(0, 0, 40));
        t.tentacle->Init(t.anchor, t.target);
        t.tentacle->Update(100);
        EXPECT_EQ(1u, t.tentacle->GetParts().size());
        EXPECT_NEAR(0.4f, t.ScaleOfLast(), 1e-5f);
        EXPECT_TRUE(t.tentacle->ReachedDestination());
    }
    {
        // Both nodes at one point: the only segment stays, scaled to nothing.
        STentacle t(vector3df(0, 0, 0));
        t.tentacle->Init(t.anchor, t.target);
        for (int i = 0; i < 3; ++i)
            t.tentacle->Update(100);
        EXPECT_EQ(1u, t.tentacle->GetParts().size());
        EXPECT_EQ(0.0f, t.ScaleOfLast());
        EXPECT_TRUE(t.tentacle->ReachedDestination());
    }
    {
        // Segments without their joints have no length: one segment, and the length still
        // reaches the target instead of adding segments forever.
        STentacle t(vector3df(1000, 0, 0), false);
        t.tentacle->Init(t.anchor, t.target);
        EXPECT_EQ(0.0f, t.tentacle->GetSegmentLength());
        for (int i = 0; i < 12; ++i)
            t.tentacle->Update(100);
        EXPECT_EQ(1u, t.tentacle->GetParts().size());
        EXPECT_TRUE(t.tentacle->ReachedDestination());
        EXPECT_EQ(1u, t.SegmentsOut());
    }
    {
        // Without nodes nothing is taken.
        STentacle t(vector3df(100, 0, 0));
        t.tentacle->Init(nullptr, t.target);
        t.tentacle->Update(100);
        EXPECT_TRUE(t.tentacle->GetParts().empty());
        EXPECT_EQ(0u, t.SegmentsOut());
    }
}
