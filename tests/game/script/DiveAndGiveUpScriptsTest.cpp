// The dive sounds level scripts ask for and a drone breaking off, through real Lua: the player
// on foot with its record's dive, deep dive and surface sounds played by the real sound manager
// (each sound a constant level, so the output says which play), and a drone and a plain object
// in an active zone.
#include "game/ai/CDroneAIComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <memory>
#include <string>

using namespace soundtest;

namespace {

constexpr std::int16_t DiveLevel = 1000;
constexpr std::int16_t DeepDiveLevel = 2000;
constexpr std::int16_t SurfaceLevel = 4000;

class DiveScripts : public SoundManagerTest
{
protected:
    DiveScripts() : scripts(*CLuaScriptManager::Singleton) {}
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        // Long sounds: each still plays when the next call comes.
        Start({Effect("sfx_dive.wav", DiveLevel, 480000), Effect("sfx_deep_dive.wav", DeepDiveLevel, 480000),
               Effect("sfx_surface.wav", SurfaceLevel, 480000)});
        record.m_landSoundHeight = 300.0f;
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->m_diveSound = manager->GetSoundIdFromName("sfx_dive.wav");
        pc->m_deepDiveSound = manager->GetSoundIdFromName("sfx_deep_dive.wav");
        pc->m_surfaceSound = manager->GetSoundIdFromName("sfx_surface.wav");
        ASSERT_NE(nullptr, pc->m_diveSound);
        level.SetPlayer(&player);
    }
    void TearDown() override
    {
        level.SetPlayer(nullptr);
        SoundManagerTest::TearDown();
    }
    int Lua(const std::string& text) { return scripts.LoadFromBuffer(text.data(), int(text.size()), "level", true); }
    // A fall from `top` to the player's z of 0.
    void FallFrom(float top)
    {
        pc->m_fallTop = top;
        player.SetPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
    }

    GlobalEventManager bus;
    CLevel level;
    CLuaScriptManager& scripts;
    CComponentPlayerComponent record;
    CGameObject player{1, 15};
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST_F(DiveScripts, TheDiveSoundFollowsTheFallAndTheSurfaceEndsIt)
{
    struct SDive
    {
        const char* what;
        float fallTop;
        int levelUnderwater;
    };
    const SDive Dives[] = {
        {"a shallow fall", 100.0f, DiveLevel},
        {"a fall of exactly the hard-landing height", 300.0f, DiveLevel},
        {"a fall deeper than the hard-landing height", 301.0f, DeepDiveLevel},
    };
    for (const SDive& d : Dives) {
        FallFrom(d.fallTop);
        ASSERT_EQ(0, Lua("EnterUnderwater()")) << d.what;
        EXPECT_EQ(d.levelUnderwater, Level()) << d.what;
        // A second entry while the dive still sounds adds nothing.
        FallFrom(1000.0f);
        ASSERT_EQ(0, Lua("EnterUnderwater(1, 'x')")) << d.what;
        EXPECT_EQ(d.levelUnderwater, Level()) << d.what;
        ASSERT_EQ(0, Lua("ExitUnderwater()")) << d.what;
        EXPECT_EQ(SurfaceLevel, Level()) << d.what << ": the dive stops, the surface sound plays";
        manager->StopAllSounds();
        EXPECT_EQ(0, Level());
    }
    // Leaving without a dive sound playing does nothing.
    ASSERT_EQ(0, Lua("ExitUnderwater()"));
    EXPECT_EQ(0, Level());
}

TEST_F(DiveScripts, WithoutAPlayerTheDiveFunctionsDoNothing)
{
    level.SetPlayer(nullptr);
    ASSERT_EQ(0, Lua("EnterUnderwater() ExitUnderwater()"));
    EXPECT_EQ(0, Level());
}

TEST_F(DiveScripts, GiveUpTurnsADroneAwayAndLeavesOtherObjectsAlone)
{
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    zone->m_activeCount = 1;
    CGameObject drone{21};
    auto* ai = new CDroneAIComponent(&drone);
    drone.AddComponent(ai);
    CGameObject crate{22};
    zone->AddObject(&drone);
    zone->AddObject(&crate);
    zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
    ai->SetState(CDroneAIComponent::STATE_ATTACK);
    ASSERT_EQ(0, Lua("GiveUp(22) GiveUp(404) GiveUp() GiveUp('x')"));
    EXPECT_EQ(CDroneAIComponent::STATE_ATTACK, ai->GetState());
    ASSERT_EQ(0, Lua("GiveUp(21)"));
    EXPECT_EQ(CDroneAIComponent::STATE_GIVE_UP, ai->GetState());
    EXPECT_FALSE(crate.GiveUp());
    zone->m_objects.clear();
}
