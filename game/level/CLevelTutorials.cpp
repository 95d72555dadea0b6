/*
 * Creates a level's tutorial steps, keeps them alive and answers what they ask of the level. Start
 * builds the step for a kind, wraps it in a run that passes on updates and skips, and calls its
 * Init. The step then works through the host adaptor, which holds nothing but the level reference
 * and looks up the player, weapon, interface or zone anew on each call, so a player that appears
 * or goes between two calls is noticed. A step that ends itself clears the level's current
 * tutorial, while its object stays in its slot here.
 */
#include "game/level/CLevelTutorials.h"

#include "game/app/CGameSettings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/menus/SpriteManager.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

namespace {

// The library object whose type-47 record holds the steps' thresholds.
constexpr int TutorialRecordTemplate = 67;
constexpr int TutorialRecordType = 47;

// Null covers three cases alike: no player, no component under that type id, or a component of
// another class.
CHealthComponent* TutorialPlayerHealth(const CLevel& level)
{
    CGameObject* player = level.GetPlayer();
    return player != nullptr ? dynamic_cast<CHealthComponent*>(player->GetComponent(CHealthComponent::TYPE)) : nullptr;
}

const CWeaponComponent* TutorialCurrentWeapon(const CLevel& level)
{
    const PlayerComponent* player = level.GetPlayerComponent();
    const CWeaponManager* weapons = player != nullptr ? player->GetWeaponManager() : nullptr;
    const CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
    // A weapon without a record counts as no weapon, so the two ammo queries below answer 0 for
    // it.
    return weapon != nullptr && weapon->HasRecord() ? weapon : nullptr;
}

} // namespace

// --- What the steps ask of the level ---

CLevelInterfaceNormal* CLevelTutorialHostAdaptor::GetOnFootInterface()
{
    return m_level.GetInterfaces() != nullptr ? m_level.GetInterfaces()->Normal() : nullptr;
}

CBaseControlScheme* CLevelTutorialHostAdaptor::GetCurrentScheme()
{
    // The cast gives null both for no current interface and for one that is not a
    // CLevelInterfaceCommon, so one test covers both.
    auto* current = dynamic_cast<CLevelInterfaceCommon*>(m_level.m_currentInterface);
    return current != nullptr ? current->GetControlScheme() : nullptr;
}

CHud* CLevelTutorialHostAdaptor::GetHud()
{
    return m_level.GetHud();
}

void CLevelTutorialHostAdaptor::StopTutorial()
{
    // Clears the level's pointer to the step but does not delete the step, so a step may call this
    // from inside its own Update.
    m_level.StopTutorial();
}

void CLevelTutorialHostAdaptor::SetCinematicBars(bool on, int ms)
{
    m_level.SetCinematicBars(on, ms);
}

void CLevelTutorialHostAdaptor::OpenGate(EGate gate)
{
    // Gates only open here. CLevel::StartTutorial closes the four together, and the steps then
    // open them one by one.
    switch (gate) {
    case GATE_WEAPON_BUTTONS: m_level.m_weaponSelectorEnabled = true; break;
    case GATE_SPECIAL_POWER: m_level.m_specialPowersEnabled = true; break;
    case GATE_HUD: m_level.m_hudGaugesEnabled = true; break;
    case GATE_NORMAL_POWER: m_level.m_normalPowerEnabled = true; break;
    }
}

bool CLevelTutorialHostAdaptor::IsGateOpen(EGate gate) const
{
    switch (gate) {
    case GATE_WEAPON_BUTTONS: return m_level.m_weaponSelectorEnabled;
    case GATE_SPECIAL_POWER: return m_level.m_specialPowersEnabled;
    case GATE_HUD: return m_level.m_hudGaugesEnabled;
    case GATE_NORMAL_POWER: return m_level.m_normalPowerEnabled;
    }
    // Reached only with a value outside the four gates, which counts as open.
    return true;
}

int CLevelTutorialHostAdaptor::GetHudDelay() const
{
    return m_level.m_gaugeCountdown;
}

int CLevelTutorialHostAdaptor::GetPostEffectId() const
{
    return m_level.m_postEffectId;
}

bool CLevelTutorialHostAdaptor::IsLeftHanded() const
{
    return CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_leftHanded;
}

bool CLevelTutorialHostAdaptor::GetTutorialField(int field, int& value) const
{
    CGameObjectManager* objects = m_level.GetObjectManager();
    const auto* record = objects != nullptr
        ? dynamic_cast<const CComponentTutorial*>(objects->GetComponentTemplateFromObject(TutorialRecordTemplate, TutorialRecordType))
        : nullptr;
    // On failure here or at the range test, value is left as the caller set it.
    if (record == nullptr)
        return false;
    // The order is the numbering the steps use, counted from 1: field 1 is m_moveWaypointId, field
    // 4 is m_lookAngle1 and field 10 is m_shootRate. Moving an entry changes what a step reads,
    // and a new one needs the range test below widened too.
    const std::int32_t fields[] = {record->m_moveWaypointId, record->m_moveDistance,   record->m_lookTargetId,
                                   record->m_lookAngle1,     record->m_lookAngle2,     record->m_lookAngleFree,
                                   record->m_shootTargetId1, record->m_shootTargetId2, record->m_shootTargetId3,
                                   record->m_shootRate};
    if (field < 1 || field > 10)
        return false;
    value = fields[field - 1];
    return true;
}

bool CLevelTutorialHostAdaptor::FindObject(int instanceId, vantry::core::vector3df& position) const
{
    CGameObject* player = m_level.GetPlayer();
    // The search starts from the player's zone, so nothing is found without a player or while the
    // player has no zone. The position is written only on success.
    CZone* zone = player != nullptr ? player->GetZone() : nullptr;
    CGameObject* found = zone != nullptr ? zone->FindObject(instanceId) : nullptr;
    if (found == nullptr)
        return false;
    position = found->GetPosition();
    return true;
}

vantry::core::vector3df CLevelTutorialHostAdaptor::GetPlayerPosition() const
{
    CGameObject* player = m_level.GetPlayer();
    // Without a player the answer is the origin, which a caller cannot tell from a player standing
    // there.
    return player != nullptr ? player->GetPosition() : vantry::core::vector3df(0, 0, 0);
}

vantry::core::vector3df CLevelTutorialHostAdaptor::GetPlayerFacing() const
{
    CGameObject* player = m_level.GetPlayer();
    if (player == nullptr)
        return vantry::core::vector3df(1, 0, 0);
    // The object's forward axis, as the lock-on marker turns against it.
    vantry::core::vector3df facing = player->m_axisY;
    // An axis of zero length has no direction and is returned as it is, so the result is of unit
    // length only when the axis was not zero.
    if (facing.getLength() > 0.0f)
        facing.normalize();
    return facing;
}

float CLevelTutorialHostAdaptor::GetPlayerPitch() const
{
    CGameObject* player = m_level.GetPlayer();
    return player != nullptr ? player->GetRotation().X : 0.0f;
}

void CLevelTutorialHostAdaptor::RotatePlayerYaw(float degrees)
{
    if (CGameObject* player = m_level.GetPlayer())
        player->RotateYaw(degrees);
}

void CLevelTutorialHostAdaptor::RotatePlayerPitch(float degrees)
{
    if (CGameObject* player = m_level.GetPlayer())
        player->RotatePitch(degrees);
}

bool CLevelTutorialHostAdaptor::PlayerWalkedThisFrame() const
{
    const PlayerComponent* player = m_level.GetPlayerComponent();
    return player != nullptr && player->m_moved;
}

void CLevelTutorialHostAdaptor::ResetPlayerControl()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->ResetControl();
}

void CLevelTutorialHostAdaptor::SetWeaponVisible(bool on)
{
    PlayerComponent* player = m_level.GetPlayerComponent();
    if (player != nullptr && player->GetWeaponManager() != nullptr)
        player->GetWeaponManager()->SetWeaponVisible(on);
}

int CLevelTutorialHostAdaptor::GetLoadedAmmo() const
{
    const CWeaponComponent* weapon = TutorialCurrentWeapon(m_level);
    return weapon != nullptr ? weapon->GetClipAmmo(0) : 0;
}

int CLevelTutorialHostAdaptor::GetMaxRechargeAmmo() const
{
    const CWeaponComponent* weapon = TutorialCurrentWeapon(m_level);
    // Without a weapon this and GetLoadedAmmo both give 0, so a test for loaded equal to full
    // holds then as well.
    return weapon != nullptr ? weapon->GetMaxRechargeAmo() : 0;
}

float CLevelTutorialHostAdaptor::GetHealth() const
{
    CGameObject* player = m_level.GetPlayer();
    return player != nullptr ? player->GetHealth() : 0.0f;
}

float CLevelTutorialHostAdaptor::GetMaxHealth() const
{
    CGameObject* player = m_level.GetPlayer();
    // The fallback of 100 also serves a player without a health component. It keeps a health
    // fraction defined with no player: 0 / 100 gives 0 instead of a division by zero.
    return player != nullptr && TutorialPlayerHealth(m_level) != nullptr ? player->GetMaxHealth() : 100.0f;
}

void CLevelTutorialHostAdaptor::SetHealth(float health)
{
    if (CHealthComponent* h = TutorialPlayerHealth(m_level))
        h->SetHealth(health);
}

void CLevelTutorialHostAdaptor::StopHealthRegeneration()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->StopHealthRegeneration();
}

// --- Running steps ---

CLevelTutorialRun::CLevelTutorialRun(std::unique_ptr<ILevelTutorial> step, int kind)
    : m_step(std::move(step)), m_kind(kind)
{
}

// Defined here because the header only forward-declares ILevelTutorial, and the unique_ptr needs
// the complete type to delete the step.
CLevelTutorialRun::~CLevelTutorialRun() = default;

void CLevelTutorialRun::Update(int dt)
{
    m_step->Update(float(dt));
}

void CLevelTutorialRun::Skip()
{
    m_step->Skip();
}

// The host keeps a reference to the level, so the level must outlive this object.
CLevelTutorials::CLevelTutorials(CLevel& level) : m_host(level) {}

CLevelTutorials::~CLevelTutorials() = default;

CLevelTutorialRun* CLevelTutorials::Start(int kind)
{
    std::unique_ptr<ILevelTutorial> step;
    ILevelTutorialHost* host = &m_host;
    switch (kind) {
    case ILevelTutorialStep::ROTATE: step = std::make_unique<CLevelTutorialRotate>(host); break;
    case ILevelTutorialStep::MOVE: step = std::make_unique<CLevelTutorialMove>(host); break;
    case ILevelTutorialStep::SHOOT: step = std::make_unique<CLevelTutorialShoot>(host); break;
    case ILevelTutorialStep::RELOAD: step = std::make_unique<CLevelTutorialReload>(host); break;
    case ILevelTutorialStep::PARALYZE: step = std::make_unique<CLevelTutorialParalyze>(host); break;
    case ILevelTutorialStep::SHIELD: step = std::make_unique<CLevelTutorialShield>(host); break;
    case ILevelTutorialStep::CHANGE_WEAPON: step = std::make_unique<CLevelTutorialChangeWeapon>(host); break;
    case ILevelTutorialStep::JUMP: step = std::make_unique<CLevelTutorialJump>(host); break;
    case ILevelTutorialStep::GRENADE: step = std::make_unique<CLevelTutorialGrenade>(host); break;
    // An unused or unknown kind leaves before the slots are touched, so the earlier steps stay as
    // they were. It also means the index below is one of the kinds listed above.
    default: return nullptr;
    }
    std::unique_ptr<CLevelTutorialRun>& slot = m_runs[std::size_t(kind)];
    // Parks the kind's old run instead of freeing it, since that run's Update may be what called
    // Start. The assignment frees whatever was parked before: after a second JUMP the first run is
    // parked, and the next successful Start of whichever kind deletes it.
    m_replaced = std::move(slot);
    slot = std::make_unique<CLevelTutorialRun>(std::move(step), kind);
    // Init runs once the run is in its slot, so Get already finds it. The level makes it the
    // current tutorial only after Start has returned.
    slot->Step()->Init();
    return slot.get();
}

CLevelTutorialRun* CLevelTutorials::Get(int kind) const
{
    return kind >= 0 && kind < KINDS ? m_runs[std::size_t(kind)].get() : nullptr;
}

void CLevelTutorials::Drop(int kind)
{
    // The run is deleted at once, not parked, so pointers from Start or Get for this kind end
    // here. The level's current-tutorial pointer is not changed by this.
    if (kind >= 0 && kind < KINDS)
        m_runs[std::size_t(kind)].reset();
}
