// A scoped weapon in a level: the first fire press zooms in instead of firing, through the
// level, which puts its sniper interface up; the press of a weapon manager that is not the
// level player's aims that weapon alone.
#include "RangeSupport.h"

#include "game/controls/CLevelInterfaceSniper.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/StateSetRecord.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"

#include <gtest/gtest.h>

using namespace rangetest;

namespace {

// Builds a one-rifle weapon library in memory, arms the level's player from it and follows a zoom
// from the fire press to the exit. SScopeRange holds the library, level and player that each test
// starts from. A press raises the sniper interface, starts the field-of-view blend and puts the
// rifle in its aim state; only a later weapon update with the rifle back in idle makes it scoped.
// The tests set that idle state by hand, so the order is press, idle, Update, and then the un-aim.
const int kScopeRifle = 320;

// The rifle's states: at rest, and the zoom in.
std::shared_ptr<CComponentStateSet> ScopeStates()
{
    auto s = std::make_shared<CComponentStateSet>();
    CContainerState idle;
    idle.m_name = "idle";
    idle.m_type = CWeaponComponent::ST_IDLE;
    idle.m_loop = true;
    CContainerState aim;
    aim.m_name = "aim";
    aim.m_type = CWeaponComponent::ST_AIM;
    // The aim state leads back to idle, the state in which the next weapon update counts the zoom
    // as complete.
    aim.m_nextState = "idle";
    s->m_states = {idle, aim};
    return s;
}

std::vector<unsigned char> ScopeLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    // Three levels, so that index 2, the default aim assist setting, exists.
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    // The two flags make the rifle available and the weapon in hand, so GetCurrentWeapon returns
    // it without any weapon change.
    manager->m_weapons = {{kScopeRifle, true, true}};
    return golfile::WriteLibrary({
        {kScopeRifle, "scoped rifle", {}, {{12, true, ScopeStates()}, {58, true, RangeWeapon("scoped rifle", 5, kRangeBullet)}}},
        {kRangeBullet, "bullet", {}, {{30, true, RangeBullet(40.0f)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

// The state type on the weapon's first slot.
int SlotState(const CWeaponComponent* weapon)
{
    // Gives -1 when the weapon's object has no states set, so a missing component fails the
    // comparison with ST_AIM instead of being dereferenced.
    const auto* states = static_cast<const CStatesSetComponent*>(weapon->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    return states != nullptr ? states->GetCurrentStateTypeOnSlot(0) : -1;
}

struct SScopeRange
{
    // Members are initialised in the order they are declared, so bytes must stay declared before
    // objects, which reads its data and size here.
    SScopeRange() : bytes(ScopeLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        // Comes before the player is initialised, because the weapon manager is handed no library
        // and relies on this shared one.
        SetCombatObjectManager(&objects);
        level.Init();
        pc = RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        level.SetPlayer(&player);
    }
    ~SScopeRange()
    {
        // The player is declared after the level and so is destroyed before it; clearing both
        // pointers here keeps either from outliving its object.
        level.SetPlayer(nullptr);
        SetCombatObjectManager(nullptr);
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CLevel level;
    CGameObject player{1, 15};
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST(WeaponScope, TheFirstPressOfTheLevelPlayersScopedWeaponZoomsInBehindTheSniperInterface)
{
    SScopeRange r;
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    // Without an aim state in the rifle's set there would be no zoom to test, so the test stops
    // here.
    ASSERT_GE(rifle->GetStateIndexOf(CWeaponComponent::ST_AIM), 0);
    ASSERT_NE(nullptr, r.level.m_sniperInterface);
    ASSERT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
    const int clip = rifle->GetClipAmmo(0);
    weapons->FireButtonPress(50, 0);
    EXPECT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    EXPECT_EQ(CWeaponComponent::ST_AIM, SlotState(rifle));
    EXPECT_EQ(clip, rifle->GetClipAmmo(0)) << "the zoom fires nothing";

    // Another manager's scoped weapon (not the level player's) aims alone.
    r.level.WeaponUnAim();
    // The normal interface must be back first, or the last check could not tell whether the second
    // manager's press had raised the sniper view.
    ASSERT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
    CGameObject other{2};
    // Reads the same shared library, so it gets a scoped rifle of its own, while its object was
    // never given to the level as its player.
    CWeaponManager otherWeapons(&other);
    otherWeapons.Init();
    ASSERT_NE(nullptr, otherWeapons.GetCurrentWeapon());
    otherWeapons.FireButtonPress(50, 0);
    EXPECT_EQ(CWeaponComponent::ST_AIM, SlotState(otherWeapons.GetCurrentWeapon()));
    EXPECT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
}

TEST(WeaponScope, ZoomingBlendsTheCameraToTheWeaponViewAndBackAndGivesTheLookItsSpeedAgain)
{
    SScopeRange r;
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    const float weaponFov = r.level.GetWeaponFOV();
    // Were the two views equal, the blend checks below would have no change to see.
    ASSERT_NE(CGameCamera::DEFAULT_FOV, weaponFov);

    weapons->FireButtonPress(50, 0);
    ASSERT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    EXPECT_FLOAT_EQ(weaponFov, r.level.m_fovTarget);
    EXPECT_EQ(CWeaponComponent::ZOOM_BLEND_MS, r.level.m_fovTimer);
    // The steps of 100 and 101 ms add up to 201: the first lands between the start and the weapon
    // view, the second runs past the end, where the value must be exactly the target.
    r.level.UpdateFov(100);
    EXPECT_GT(r.level.m_fov, weaponFov) << "halfway through the blend";
    EXPECT_LT(r.level.m_fov, r.level.m_fovStart);
    r.level.UpdateFov(101);
    EXPECT_FLOAT_EQ(weaponFov, r.level.m_fov);

    // The zoom completes once the rifle is back at rest (its zoom-in animation over); the
    // scope slows the look down.
    auto* states = static_cast<CStatesSetComponent*>(rifle->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    // Stands in for the zoom-in clip playing out, since no animation runs here; the update after
    // it is what makes the rifle scoped.
    states->SetStateOnSlot(0, "idle", 2, true);
    rifle->Update(50);
    ASSERT_TRUE(rifle->IsScoped());
    // Any value other than 1 would do: it lets the check after the un-aim show that the scale was
    // really written back.
    r.pc->m_lookScale = 0.25f;

    r.level.WeaponUnAim();
    EXPECT_FALSE(rifle->IsScoped());
    EXPECT_FLOAT_EQ(CGameCamera::DEFAULT_FOV, r.level.m_fovTarget);
    EXPECT_EQ(CWeaponComponent::ZOOM_BLEND_MS, r.level.m_fovTimer);
    EXPECT_FLOAT_EQ(1.0f, r.pc->m_lookScale);
    r.level.UpdateFov(CWeaponComponent::ZOOM_BLEND_MS + 1);
    EXPECT_FLOAT_EQ(CGameCamera::DEFAULT_FOV, r.level.m_fov);
}

TEST(WeaponScope, TheSniperViewSlowsThePlayersLookAndItsExitLeavesTheView)
{
    SScopeRange r;
    // Both sensitivities are 0.3, so the expected look scale is 0.3 whichever of them, or whatever
    // blend between them, is used.
    r.tuning.m_sniperSensitivity = 0.3f;
    r.tuning.m_sniperSensitivityMax = 0.3f;
    r.pc->SetTuning(&r.tuning);
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);

    weapons->FireButtonPress(50, 0);
    ASSERT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    // The look is already slowed at the press, before the rifle counts as scoped.
    EXPECT_FLOAT_EQ(0.3f, r.pc->m_lookScale);
    auto* states = static_cast<CStatesSetComponent*>(rifle->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    states->SetStateOnSlot(0, "idle", 2, true);
    rifle->Update(50);
    ASSERT_TRUE(rifle->IsScoped());

    // The view's exit (as its button asks) goes back to the normal interface and view.
    auto* sniper = static_cast<CLevelInterfaceSniper*>(r.level.m_sniperInterface);
    // The flag is only a request; the interface acts on it in its next Update, which must undo the
    // view, the scope and the look scale in that one call.
    sniper->m_unaimRequested = true;
    sniper->Update(16);
    EXPECT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
    EXPECT_FALSE(rifle->IsScoped());
    EXPECT_FLOAT_EQ(1.0f, r.pc->m_lookScale);
    EXPECT_FLOAT_EQ(CGameCamera::DEFAULT_FOV, r.level.m_fovTarget);
}
