// The player's powers in the sample mission, headless on the real program: in the landing bay
// the HUD shows the melee button (the one special power the mission's player has from the
// start) and the grenade's slot (no grenades yet); a tap on the melee button puts the pistol
// away, shows the arms for the strike's swing and hides them again, brings the pistol back,
// takes the strike's health cost once and starts its cool-down, during which it cannot be used
// again. Two runs of the same script give the same frames.
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What one run saw of the power, frame by frame from the tap on.
struct SPowerRun
{
    bool tapped = false;
    int tapFrame = -1;                 // in-game frame of the tap
    bool buttonShownBefore = false;    // the melee button enabled with one frame
    int specialSlots = 0;
    int specialType = -1;
    bool meleeAvailable = false;
    int grenadeSlot = -1;
    int grenadeAmmo = -1;
    bool grenadeSprite = false;
    float healthBefore = 0.0f;
    float healthAfterUse = 0.0f;       // when the arms hide again
    int armsShownAt = -1;              // in-game frame the arms first show
    int armsHiddenAt = -1;             // and hide again
    bool weaponHiddenWhileArms = true; // the pistol out of sight on every frame the arms show
    bool weaponBackAfter = false;      // the pistol shown again once the arms hide
    int cooldownAtStart = 0;           // the cool-down on the frame the arms show
    bool usableDuringCooldown = true;
    std::vector<std::uint64_t> hashes; // every in-game frame's picture
};

class MissionPowerTest : public e2e::CRunFolderTest
{
protected:
    SPowerRun Play()
    {
        SPowerRun run;
        int inGame = 0;
        e2e::SMenuToLevel road;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            road.Step(top, &ShotThenTap);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            PlayerComponent* control = level ? level->GetPlayerComponent() : nullptr;
            if (top != GSK_INGAME || player == nullptr || control == nullptr)
                return frame > 2000 ? platform::ScriptExit() : void();
            ++inGame;
            Watch(run, *level, *player, *control, inGame);
            if (inGame > 160 || frame > 2000)
                platform::ScriptExit();
        };
        const int status = PlayGame(options, m_out);
        EXPECT_EQ(0, status) << m_out;
        return run;
    }

    void Watch(SPowerRun& run, CLevel& level, CGameObject& player, PlayerComponent& control, int inGame)
    {
        CPowerManager* powers = control.GetPowerManager();
        CWeaponManager* weapons = control.GetWeaponManager();
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        CLevelInterfaceNormal* hud = level.GetInterfaces() ? level.GetInterfaces()->Normal() : nullptr;
        if (powers == nullptr || weapons == nullptr || health == nullptr || hud == nullptr)
            return;
        CButtonSweep* button = hud->GetSpecialPowerSelector();
        if (inGame > 20)
            run.hashes.push_back(FrameHash());
        // The pistol drawn and still; the HUD as the level set it up; then a tap on the button.
        if (inGame == 30) {
            run.buttonShownBefore = button->IsEnabled() && button->GetFramesCount() == 1;
            run.specialSlots = powers->GetSpecialPowersSlotsCount();
            run.specialType = powers->GetPowerTypeOnSlot(0);
            run.meleeAvailable = powers->CanUseSpecialPower(0);
            run.grenadeSlot = powers->GetPowerSlot(CPowerManager::POWER_GRENADE);
            run.grenadeAmmo = powers->GetNormalPowerCrtAmmo(run.grenadeSlot);
            run.grenadeSprite = powers->GetNormalPowerSprite(0) != nullptr;
            run.healthBefore = health->GetHealth();
            const auto& r = button->m_rect;
            ShotThenTap("before.png", (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                        (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
            run.tapped = true;
            run.tapFrame = inGame + 2;
        }
        if (!run.tapped || inGame <= run.tapFrame)
            return;
        const bool arms = powers->GetPowerObject() != nullptr && powers->GetPowerObject()->IsVisible();
        if (arms && run.armsShownAt < 0) {
            run.armsShownAt = inGame;
            run.cooldownAtStart = powers->GetCooldown(0);
            ShotThenTap("swing.png", -1, -1);
        }
        if (arms && weapons->IsWeaponVisible())
            run.weaponHiddenWhileArms = false;
        if (run.armsShownAt > 0 && !arms && run.armsHiddenAt < 0) {
            run.armsHiddenAt = inGame;
            run.healthAfterUse = health->GetHealth();
        }
        if (run.armsHiddenAt > 0 && inGame == run.armsHiddenAt + 10) {
            run.weaponBackAfter = weapons->IsWeaponVisible();
            run.usableDuringCooldown = powers->CanUsePower(true);
        }
    }

    // The picture on screen now (the back buffer the frame was drawn to), hashed.
    static std::uint64_t FrameHash() { return e2e::FrameHash(); }

    std::string m_out;
};

TEST_F(MissionPowerTest, TheMeleeButtonPutsThePistolAwaySwingsTheArmsAndChargesItsCostOnce)
{
    const SPowerRun run = Play();
    ASSERT_TRUE(run.tapped) << "the level never ran:\n" << m_out;

    // The mission's player: one special power, melee, ready; one grenade slot, empty.
    EXPECT_EQ(1, run.specialSlots);
    EXPECT_EQ(CPowerManager::POWER_MELEE, run.specialType);
    EXPECT_TRUE(run.meleeAvailable);
    EXPECT_TRUE(run.buttonShownBefore) << "the HUD shows no melee button";
    EXPECT_EQ(0, run.grenadeSlot);
    EXPECT_EQ(0, run.grenadeAmmo);
    EXPECT_TRUE(run.grenadeSprite) << "the grenade's HUD sprite did not load";
    // The pictures: before the tap the button's plate with the strike's face on it and the floor
    // where the arms will be; in the swing the arms at the bottom of the screen and the plate
    // without the face (the strike cooling down).
    e2e::SPicture before, swing;
    ASSERT_TRUE(before.Read(m_root + "/before.png"));
    ASSERT_TRUE(swing.Read(m_root + "/swing.png"));
    const std::array<int, 3> plate = {200, 64, 48}, face = {72, 176, 88}, floor = {96, 96, 104};
    EXPECT_TRUE(e2e::Near(before.At(948, 416), face, 8)) << "no melee face on the button";
    EXPECT_TRUE(e2e::Near(before.At(948, 386), plate, 8)) << "no power button";
    EXPECT_TRUE(e2e::Near(swing.At(948, 416), plate, 8)) << "the face stays while the strike cools down";
    EXPECT_TRUE(e2e::Near(before.At(240, 560), floor, 8));
    EXPECT_FALSE(e2e::Near(swing.At(240, 560), floor, 8)) << "no arms in the swing";
    KeepRunPictures("OV_POWER_PICTURES");

    // The tap: the pistol is put away first (its lowering takes a few frames), then the arms
    // swing and hide, and the pistol comes back.
    ASSERT_GT(run.armsShownAt, run.tapFrame) << "the arms never showed:\n" << m_out;
    EXPECT_LE(run.armsShownAt, run.tapFrame + 10);
    EXPECT_TRUE(run.weaponHiddenWhileArms);
    ASSERT_GT(run.armsHiddenAt, run.armsShownAt) << "the arms never hid again";
    // The melee state lasts 400 ms: thirteen frames of the run's 33 ms, and one to notice its end.
    EXPECT_GE(run.armsHiddenAt - run.armsShownAt, 12);
    EXPECT_LE(run.armsHiddenAt - run.armsShownAt, 14);
    EXPECT_TRUE(run.weaponBackAfter) << "the pistol did not come back";
    // The cost once, though the swing strikes three times; the cool-down from the swing's start.
    EXPECT_FLOAT_EQ(run.healthBefore - float(sampledata::SampleMeleeHealthCost), run.healthAfterUse);
    EXPECT_EQ(sampledata::SampleMeleeCooldownMs, run.cooldownAtStart);
    EXPECT_FALSE(run.usableDuringCooldown);
}

TEST_F(MissionPowerTest, TwoRunsOfTheSameTapGiveTheSameFrames)
{
    const SPowerRun first = Play();
    const SPowerRun second = Play();
    ASSERT_FALSE(first.hashes.empty());
    EXPECT_EQ(first.armsShownAt, second.armsShownAt);
    EXPECT_EQ(first.hashes, second.hashes);
}

} // namespace
