// The bike's clips on a model that has them: the bike idles on "idle2"; steering plays
// "idle_to_turn_left" or "idle_to_turn_right" once and moves it by the steering's share of the
// clip's length (backwards when the handlebar returns), back to the centre it idles again, a
// turn to the other side restarts the other clip; a scripted move plays its named clip; the
// speed dial's needle runs over its clip's frames.
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using vantry::core::vector3df;
namespace mf = ov::modelfile;

namespace {

constexpr int kClipFrameMs = 20;

// A model with the bike's clips over a 3000 ms timeline: the handlebar clips are 600 ms long.
bool WriteBikeClipModels()
{
    mf::SModelDesc bike = mf::WalkingSkeleton();
    bike.clips = {{"idle2", 0, 1000}, {"idle_to_turn_left", 1000, 1600}, {"idle_to_turn_right", 1600, 2200},
                  {"bike_jump", 2200, 3000}};
    mf::SModelDesc dial = mf::WalkingSkeleton();
    dial.clips = {{"needle", 0, 101}};
    return mf::WriteBytes("bike_clips.bdae", mf::WriteModelFile(bike)) &&
           mf::WriteBytes("bike_dial_clips.bdae", mf::WriteModelFile(dial));
}

std::unique_ptr<CGameObject> AnimatedObject(int id, const char* file, const char* clip, bool loop)
{
    auto object = std::make_unique<CGameObject>(id);
    CComponentAnimated record;
    record.m_fileName = file;
    record.m_defaultAnimation = clip;
    record.m_defaultSpeed = 1.0f;
    record.m_defaultLoop = loop;
    auto* animation = new CAnimationComponent(object.get());
    object->AddComponent(animation);
    animation->Load(record);
    return object;
}

CAnimationComponent* ClipsOf(CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CAnimationComponent*>(object->GetComponent(CAnimationComponent::TYPE))
                             : nullptr;
}

// The walled room with a bike whose record steers 0.1 a frame (Bike tests' tuning), riding
// along +y from (500, 60).
struct SBikeClipRoom : SModeRoom
{
    SBikeClipRoom()
    {
        EXPECT_TRUE(WriteBikeClipModels());
        record.m_accel = 0.005f;
        record.m_accelAlt = 0.0025f;
        record.m_turnRate = 0.05f;
        record.m_turnRateAlt = 0.025f;
        record.m_maxSpeed = 18.0f;
        record.m_idleDecel = 0.001f;
        record.m_leanDivisor = 0.01f;
        record.m_slideThreshold = 80;
        record.m_slideFriction2 = 0.1f;
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&record);
        // The bike's record idles on its idle clip, looping; the dial's would loop, but the bike
        // runs its needle once.
        bike->SetBikeObjects(AnimatedObject(16, "bike_clips.bdae", "idle2", true),
                             AnimatedObject(17, "bike_dial_clips.bdae", "needle", true), nullptr, nullptr);
        bike->Init();
        player.SetPosition(vector3df(500, 60, 0));
        player.SetRotation(vector3df(0, 0, 0));
        bike->m_direction = vector3df(0, 1, 0);
        bike->m_roadDirection = vector3df(0, 1, 0);
        pc->Enable(false);
        bike->Enable(true);
    }
    CAnimationComponent* Clips() const { return ClipsOf(bike->GetBikeObject()); }
    std::string Clip() const
    {
        const char* name = Clips()->GetAnimnationNameFromID(Clips()->GetCurrentAnimationID());
        return name != nullptr ? name : "";
    }

    CComponentPlayerBikeComponent record;
    CPlayerBikeComponent* bike = nullptr;
};

// The models live in a folder of their own, read through the engine's model cache.
class BikeClips : public ov::test::CModelFolderTest
{
protected:
    BikeClips() : CModelFolderTest("bikeclips") {}
};

} // namespace

TEST_F(BikeClips, TheBikeIdlesAndTakesItsHandlebarLengthAndDialFramesFromItsClips)
{
    SBikeClipRoom room;
    ASSERT_NE(nullptr, room.Clips());
    EXPECT_EQ(600, room.bike->GetHandlebarLength());
    EXPECT_EQ("idle2", room.Clip());
    EXPECT_TRUE(room.Clips()->IsCurrentAnimationLooping());
    EXPECT_EQ(100, room.bike->GetDialLastFrame());
    CAnimationComponent* dial = ClipsOf(room.bike->GetDialObject());
    ASSERT_NE(nullptr, dial);
    EXPECT_FALSE(dial->IsCurrentAnimationLooping());
}

TEST_F(BikeClips, SteeringMovesTheHandlebarClipsByTheSteeringsShareOfTheirLength)
{
    SBikeClipRoom room;
    // Frames of 20 ms; the steering moves 0.1 a frame towards the input (held at 0.6), and the
    // handlebar clip stands at 600 x steering / 0.6 ms. Steps are truncated to whole ms, and
    // the float steering is a little under its tenths: each step may lose a millisecond.
    struct SClipStep { float moveX; const char* clip; int clipTime; int step; bool looping; };
    const SClipStep steps[] = {
        {100.0f, "idle_to_turn_right", 100, 100, false},  // from the centre: the clip from its start
        {100.0f, "idle_to_turn_right", 200, 100, false},
        {100.0f, "idle_to_turn_right", 300, 100, false},
        {0.0f, "idle_to_turn_right", 200, -100, false},   // released: the clip runs back
        {0.0f, "idle_to_turn_right", 100, -100, false},
        {0.0f, "idle2", 20, kClipFrameMs, true},          // centred: idling, the frame time
        {-100.0f, "idle_to_turn_left", 100, 100, false},  // the other way: its own clip
        {-100.0f, "idle_to_turn_left", 200, 100, false},
        {100.0f, "idle_to_turn_right", 100, 100, false},  // reversed: snaps to 0, other clip
    };
    int row = 0;
    for (const SClipStep& s : steps) {
        room.bike->m_moveX = s.moveX;
        room.bike->Update(kClipFrameMs);
        EXPECT_EQ(s.clip, room.Clip()) << "row " << row;
        EXPECT_NEAR(s.step, room.bike->GetAnimationStep(), 1) << "row " << row;
        EXPECT_NEAR(s.clipTime, room.Clips()->GetCurrentAnimationTime(0), 3) << "row " << row;
        EXPECT_EQ(s.looping, room.Clips()->IsCurrentAnimationLooping()) << "row " << row;
        ++row;
    }
}

TEST_F(BikeClips, FullSteeringHoldsTheTurnClipAtItsEndAndAScriptedMovePlaysItsOwnClip)
{
    SBikeClipRoom room;
    room.bike->m_moveX = 100.0f;
    for (int f = 0; f < 10; ++f)
        room.bike->Update(kClipFrameMs);
    EXPECT_FLOAT_EQ(600.0f, room.bike->GetHandlebarTime());
    EXPECT_EQ(0, room.bike->GetAnimationStep());
    EXPECT_EQ("idle_to_turn_right", room.Clip());
    // At the clip's end but for the milliseconds the truncated steps lost (one per step).
    EXPECT_NEAR(599, room.Clips()->GetCurrentAnimationTime(0), 6);

    room.bike->StartMoveTo(vector3df(500, 600, 0), vector3df(0, 1, 0), "bike_jump");
    EXPECT_EQ(CPlayerBikeComponent::STATE_SCRIPTED_MOVE, room.bike->GetState());
    EXPECT_EQ("bike_jump", room.Clip());
    EXPECT_FALSE(room.Clips()->IsCurrentAnimationLooping());
}
