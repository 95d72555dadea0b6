// What the weapon hears from outside its own shots: the end of a state of its states set (the
// zoom-in of a scoped rifle, a reload sped up by a perk) and the caught mode's block moves sent
// to the block weapon. Each is driven the way the game drives it: the weapon manager's frame,
// the states set's notice that a clip played out, the caught mode's block calls and fire press.
#include "RangeSupport.h"

#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/CScrollBar.h"
#include "game/level/CLevel.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/StateSetRecord.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace rangetest;

namespace {

const int kEventsRifle = 330;

CContainerState EventsState(const char* name, int type, bool loop, const char* next)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = loop;
    s.m_nextState = next;
    return s;
}

// A scoped rifle (zoom in back to rest) that also reloads, and the block weapon of the caught
// mode: "Block" settles into "BlockIdle", "BlockFire" back to it, "BlockEnd" back to rest.
std::vector<unsigned char> EventsLibrary()
{
    auto rifleStates = std::make_shared<CComponentStateSet>();
    rifleStates->m_states = {EventsState("idle", CWeaponComponent::ST_IDLE, true, ""),
                             EventsState("aim", CWeaponComponent::ST_AIM, false, "idle"),
                             EventsState("reload", CWeaponComponent::ST_RELOAD, false, "idle")};
    auto blockStates = std::make_shared<CComponentStateSet>();
    blockStates->m_states = {EventsState("Idle", CWeaponComponent::ST_IDLE, true, ""),
                             EventsState("Block", CWeaponComponent::ST_BLOCKING, false, "BlockIdle"),
                             EventsState("BlockIdle", CWeaponComponent::ST_BLOCKING, true, ""),
                             EventsState("BlockFire", CWeaponComponent::ST_BLOCKING, false, "BlockIdle"),
                             EventsState("BlockEnd", CWeaponComponent::ST_IDLE_OTHER, false, "Idle")};
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kEventsRifle, true, true}, {CPlayerCaughtComponent::BLOCK_WEAPON_ID, true, false}};
    return golfile::WriteLibrary({
        {kEventsRifle, "scoped rifle", {}, {{12, true, rifleStates}, {58, true, RangeWeapon("scoped rifle", 5, kRangeBullet)}}},
        {CPlayerCaughtComponent::BLOCK_WEAPON_ID, "block", {}, {{12, true, blockStates}, {58, true, RangeWeapon("block", 5, kRangeBullet)}}},
        {kRangeBullet, "bullet", {}, {{30, true, RangeBullet(40.0f)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

struct SEventsRange
{
    SEventsRange() : bytes(EventsLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        level.Init();
        pc = RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        level.SetPlayer(&player);
        weapons = pc->GetWeaponManager();
    }
    ~SEventsRange()
    {
        level.SetPlayer(nullptr);
        SetCombatObjectManager(nullptr);
    }
    // One frame of the weapon manager, as the player on foot runs it.
    void Frame()
    {
        vector3df turnPoint;
        int turnTime = 0;
        weapons->Update(kRangeFrameMs, player.GetPosition() + vector3df(0, 0, 150), vantry::core::quaternion(), turnPoint,
                        turnTime);
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CLevel level;
    CGameObject player{1, 15};
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
};

CStatesSetComponent* StatesOf(const CWeaponComponent* weapon)
{
    return static_cast<CStatesSetComponent*>(weapon->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
}

std::string SlotStateName(const CWeaponComponent* weapon)
{
    const CContainerState* s = StatesOf(weapon)->GetCurrentStateOnSlot(0);
    return s != nullptr ? s->m_name : std::string();
}

// The animation component's notice that the clip of slot 0 played out.
void ClipPlayedOut(const CWeaponComponent* weapon)
{
    CAnimationComponent::SFinished finished;
    finished.slot = 0;
    StatesOf(weapon)->OnEvent(0, &finished);
}

} // namespace

TEST(WeaponStateEvents, TheEndOfTheZoomGivesTheSniperViewItsControlsBack)
{
    SEventsRange r;
    ASSERT_NE(nullptr, r.weapons);
    CWeaponComponent* rifle = r.weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    auto* sniper = static_cast<CLevelInterfaceSniper*>(r.level.m_sniperInterface);
    ASSERT_NE(nullptr, sniper);

    r.weapons->FireButtonPress(kRangeFrameMs, 0);
    ASSERT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    ASSERT_EQ(CWeaponComponent::ST_AIM, StatesOf(rifle)->GetCurrentStateTypeOnSlot(0));
    r.Frame();
    EXPECT_FALSE(sniper->GetExitButton()->IsEnabled()) << "the view's controls wait while the zoom runs";

    ClipPlayedOut(rifle);
    r.Frame();
    ASSERT_TRUE(rifle->IsScoped());
    EXPECT_TRUE(sniper->GetExitButton()->IsEnabled()) << "the zoomed-in view can be left by its button";
    EXPECT_TRUE(sniper->GetZoomSlider()->IsEnabled());
    r.Frame();
    EXPECT_TRUE(sniper->GetExitButton()->IsEnabled()) << "and stays so while scoped";
}

TEST(WeaponStateEvents, AReloadsPerkSpeedEndsWhenTheWeaponIsBackAtRest)
{
    SEventsRange r;
    CWeaponComponent* rifle = r.weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    rifle->SetReloadSpeedFactor(1.5f);
    rifle->SetClipAmmo(0, 1);
    r.weapons->ReloadWeapon();
    ASSERT_EQ(CWeaponComponent::ST_RELOAD, StatesOf(rifle)->GetCurrentStateTypeOnSlot(0));
    EXPECT_FLOAT_EQ(1.5f, StatesOf(rifle)->m_speedFactor);

    ClipPlayedOut(rifle);
    EXPECT_EQ(CWeaponComponent::ST_IDLE, StatesOf(rifle)->GetCurrentStateTypeOnSlot(0));
    EXPECT_FLOAT_EQ(1.0f, StatesOf(rifle)->m_speedFactor) << "the idle animation plays at its own speed";
}

TEST(WeaponStateEvents, TheCaughtModesBlockMovesDriveTheBlockWeapon)
{
    SEventsRange r;
    auto* caught = new CPlayerCaughtComponent(&r.player);
    r.player.AddComponent(caught);
    caught->Init();

    caught->StartBlock(300);
    CWeaponComponent* block = r.weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(CPlayerCaughtComponent::BLOCK_WEAPON_ID, r.weapons->GetCurrentWeaponType());
    EXPECT_EQ("Block", SlotStateName(block));
    ClipPlayedOut(block);
    ASSERT_EQ("BlockIdle", SlotStateName(block));

    // A block asked for while one is held changes nothing.
    caught->StartBlock(300);
    EXPECT_EQ("BlockIdle", SlotStateName(block));

    // The primary fire swings the block.
    caught->m_firePressed = true;
    caught->Update(kRangeFrameMs);
    EXPECT_EQ("BlockFire", SlotStateName(block));
    ClipPlayedOut(block);
    ASSERT_EQ("BlockIdle", SlotStateName(block));

    caught->EndBlock();
    EXPECT_EQ("BlockEnd", SlotStateName(block));
    ClipPlayedOut(block);
    EXPECT_EQ("Idle", SlotStateName(block));
    // Over: a late end or fire does nothing more.
    caught->EndBlock();
    EXPECT_EQ("Idle", SlotStateName(block));
}
