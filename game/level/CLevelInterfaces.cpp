/*
 * Answers the in-game interfaces' questions about the level and passes their commands back to it.
 * Player, weapon and power calls look the player component up afresh and go from it to the weapon
 * or power manager, so a player that comes or goes between two calls is noticed. The scheme table
 * is shared: the owner fills it in its constructor, and the adaptor reads it through a reference.
 * Interfaces are created last, because they are handed the adaptor.
 */
#include "game/level/CLevelInterfaces.h"

#include "game/app/Application.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/ControlSchemes.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <cstddef>

namespace {

// Null means no player or no weapon manager; callers need one test for both.
CWeaponManager* HostWeapons(const CLevel& level)
{
    const PlayerComponent* player = level.GetPlayerComponent();
    return player != nullptr ? player->GetWeaponManager() : nullptr;
}

CPowerManager* HostPowers(const CLevel& level)
{
    const PlayerComponent* player = level.GetPlayerComponent();
    return player != nullptr ? player->GetPowerManager() : nullptr;
}

// Passes on whatever the manager reports as current, which may be null. Callers also test
// HasRecord() before asking the weapon for ammunition or a reload.
CWeaponComponent* HostCurrentWeapon(const CLevel& level)
{
    const CWeaponManager* weapons = HostWeapons(level);
    return weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
}

// Guards each GetEntry() and IsAvailable() call in this class. With three weapons, 0 to 2 pass
// while -1 and 3 fail; the null test has to come first because the count is read from the manager.
bool HostWeaponIndexValid(const CWeaponManager* weapons, int index)
{
    return weapons != nullptr && index >= 0 && index < weapons->GetWeaponCount();
}

} // namespace

CBaseControlScheme* CLevelInterfaceHostAdaptor::GetBuiltControlScheme(int order)
{
    // The order is a position in the table, not the number in a class name: 6 gives
    // ControlScheme7, 7 gives ControlScheme8, and 8 gives null.
    return order >= 0 && order < int(m_schemes.size()) ? m_schemes[std::size_t(order)] : nullptr;
}

void CLevelInterfaceHostAdaptor::DrawNumericText(int digits, const char* text)
{
    m_level.WriteHudDigits(digits, text);
}

CHud* CLevelInterfaceHostAdaptor::GetHud()
{
    return m_level.GetHud();
}

bool CLevelInterfaceHostAdaptor::IsCurrentInterface(const ILevelInterface* i) const
{
    // Without the null test, a null argument would match a level that has no current interface.
    return i != nullptr && i == m_level.m_currentInterface;
}

int CLevelInterfaceHostAdaptor::GetCinematicAlpha() const
{
    return m_level.GetCinematicAlpha();
}

bool CLevelInterfaceHostAdaptor::AreCinematicBarsActive() const
{
    // Either value above zero is enough, so bars with no time left still count while their target
    // is positive, and the reverse.
    return m_level.m_cinematicTime > 0 || m_level.m_cinematicTarget > 0;
}

bool CLevelInterfaceHostAdaptor::HasPlayer() const
{
    return m_level.GetPlayer() != nullptr;
}

float CLevelInterfaceHostAdaptor::GetWeaponFOV() const
{
    return m_level.GetWeaponFOV();
}

void CLevelInterfaceHostAdaptor::SetWeaponFOV(float degrees)
{
    m_level.SetWeaponFOV(degrees);
}

void CLevelInterfaceHostAdaptor::WeaponUnAim()
{
    m_level.WeaponUnAim();
}

float CLevelInterfaceHostAdaptor::GetSniperSensitivity() const
{
    PlayerComponent* player = m_level.GetPlayerComponent();
    // The qualified name calls the base class version directly. Unqualified, the call would be
    // virtual and come straight back here without end.
    return player != nullptr ? player->GetSniperSensitivity() : ILevelInterfaceHost::GetSniperSensitivity();
}

float CLevelInterfaceHostAdaptor::GetSniperSensitivityMax() const
{
    PlayerComponent* player = m_level.GetPlayerComponent();
    return player != nullptr ? player->GetSniperSensitivityMax() : ILevelInterfaceHost::GetSniperSensitivityMax();
}

void CLevelInterfaceHostAdaptor::SetLookSensitivityFactor(float factor)
{
    // Overwrites the player's factor rather than multiplying it, and it stays until the next
    // write; a caller that slows the look must set the normal factor again itself.
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->m_lookScale = factor;
}

void CLevelInterfaceHostAdaptor::PlayerInteract()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->Interact();
}

void CLevelInterfaceHostAdaptor::PlayerJump()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->Jump();
}

void CLevelInterfaceHostAdaptor::PlayerUnInteract()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->UnInteract();
}

bool CLevelInterfaceHostAdaptor::PlayerWalkedThisFrame() const
{
    const PlayerComponent* player = m_level.GetPlayerComponent();
    return player != nullptr && player->m_moved;
}

bool CLevelInterfaceHostAdaptor::GetMidAirJumpRequest() const
{
    const PlayerComponent* player = m_level.GetPlayerComponent();
    return player != nullptr && player->m_jumpKeyReleasedInAir;
}

void CLevelInterfaceHostAdaptor::SetMidAirJumpRequest()
{
    // This class only raises the flag; lowering it is left to the player's side.
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->m_jumpKeyReleasedInAir = true;
}

bool CLevelInterfaceHostAdaptor::IsInGameStateOnTop() const
{
    const vqStateStack* stack = CLevel::GetStateStack();
    const vqGameState* top = stack != nullptr ? stack->CurrentState() : nullptr;
    // A null top covers both a missing stack and a stack without a current state.
    return top == nullptr || top->isKindOf(GSK_INGAME);
}

int& CLevelInterfaceHostAdaptor::BlinkCountdown()
{
    // Hands out the field itself, so the caller's changes land in the level at once. The reference
    // must not be kept beyond the level's life.
    return m_level.m_blinkCountdown;
}

int CLevelInterfaceHostAdaptor::GetPlayerState() const
{
    const PlayerComponent* player = m_level.GetPlayerComponent();
    return player != nullptr ? player->GetState() : 0;
}

// The carousel lists the weapons of the selector's slots, in slot order: a weapon a pick-up
// pushed off its slot is no longer offered, however available it stays. An empty slot holds 0,
// which names no weapon.
int CLevelInterfaceHostAdaptor::GetWeaponIdCount() const
{
    const CWeaponManager* weapons = HostWeapons(m_level);
    return weapons != nullptr ? int(weapons->GetSlots().size()) : 0;
}

int CLevelInterfaceHostAdaptor::GetWeaponIdAt(int i) const
{
    const CWeaponManager* weapons = HostWeapons(m_level);
    // Out of range gives -1, which differs from the 0 of an empty slot. The slots are read again
    // on each call, so an i taken from an earlier count is checked against the present size.
    if (weapons == nullptr || i < 0 || i >= int(weapons->GetSlots().size()))
        return -1;
    return weapons->GetSlots()[std::size_t(i)];
}

// Bridges the two numberings: GetWeaponIdAt() yields ids, while IsWeaponUsable(),
// GetWeaponHudIcon() and SetCurrentWeapon() take indices.
int CLevelInterfaceHostAdaptor::GetWeaponIndexById(int id) const
{
    const CWeaponManager* weapons = HostWeapons(m_level);
    return weapons != nullptr ? weapons->GetWeaponIndexById(id) : -1;
}

bool CLevelInterfaceHostAdaptor::IsWeaponUsable(int index) const
{
    const CWeaponManager* weapons = HostWeapons(m_level);
    // The range check must stay ahead of IsAvailable() and of the GetEntry() below, which both
    // take the index.
    if (!HostWeaponIndexValid(weapons, index) || !weapons->IsAvailable(index))
        return false;
    const CWeaponComponent* weapon = weapons->GetEntry(index).component;
    // The record is confirmed before CanUse() is asked, the same order as in the ammunition
    // queries.
    return weapon != nullptr && weapon->HasRecord() && weapon->CanUse();
}

CSprite* CLevelInterfaceHostAdaptor::GetWeaponHudIcon(int index) const
{
    const CWeaponManager* weapons = HostWeapons(m_level);
    // Availability is not tested here, so a weapon that cannot be used at the moment can still
    // show its icon.
    const CWeaponComponent* weapon = HostWeaponIndexValid(weapons, index) ? weapons->GetEntry(index).component : nullptr;
    const CComponentWeapon* record = weapon != nullptr ? weapon->GetRecord() : nullptr;
    // Any missing link ends in null: bad index, no component, no record, no sprite name or no
    // sprite manager. Callers must be ready to draw nothing.
    if (record == nullptr || record->m_hudSprite.empty() || CSpriteManager::Singleton == nullptr)
        return nullptr;
    return CSpriteManager::Singleton->GetSprite(record->m_hudSprite.c_str());
}

int CLevelInterfaceHostAdaptor::GetCurrentWeaponIndex() const
{
    const CWeaponManager* weapons = HostWeapons(m_level);
    return weapons != nullptr ? weapons->GetCurrentWeaponIndex() : -1;
}

void CLevelInterfaceHostAdaptor::SetCurrentWeapon(int index, int direction)
{
    // The carousel's values are indices it was given; one that is no longer usable changes
    // nothing.
    CWeaponManager* weapons = HostWeapons(m_level);
    // IsWeaponUsable() finds the manager the same way and is false when there is none, so the call
    // below needs no null test of its own.
    if (IsWeaponUsable(index))
        weapons->SetCurrentWeapon(index, direction);
}

void CLevelInterfaceHostAdaptor::ReloadWeapon()
{
    if (CWeaponManager* weapons = HostWeapons(m_level))
        weapons->ReloadWeapon();
}

bool CLevelInterfaceHostAdaptor::CurrentWeaponCanBeReloaded() const
{
    const CWeaponComponent* weapon = HostCurrentWeapon(m_level);
    return weapon != nullptr && weapon->HasRecord() && weapon->CanBeReloaded();
}

int CLevelInterfaceHostAdaptor::GetLoadedAmmo() const
{
    const CWeaponComponent* weapon = HostCurrentWeapon(m_level);
    return weapon != nullptr && weapon->HasRecord() ? weapon->GetClipAmmo(0) : 0;
}

int CLevelInterfaceHostAdaptor::GetReserveAmmo() const
{
    const CWeaponComponent* weapon = HostCurrentWeapon(m_level);
    // The fallback is -1 here, whereas the loaded and maximum counts fall back to 0; an empty
    // reserve of 0 is thus not mistaken for having no weapon.
    return weapon != nullptr && weapon->HasRecord() ? weapon->GetReserveAmmo(0) : -1;
}

int CLevelInterfaceHostAdaptor::GetMaxAmmo() const
{
    const CWeaponComponent* weapon = HostCurrentWeapon(m_level);
    return weapon != nullptr && weapon->HasRecord() ? weapon->GetMaxAmmo(0) : 0;
}

int CLevelInterfaceHostAdaptor::GetCurrentNormalPower() const
{
    const CPowerManager* powers = HostPowers(m_level);
    // A 0 can mean the first power or no power manager at all.
    return powers != nullptr ? powers->GetCurrentNormalPowerIndex() : 0;
}

int CLevelInterfaceHostAdaptor::GetNormalPowerCrtAmmo() const
{
    const CPowerManager* powers = HostPowers(m_level);
    // Using -1 for a missing manager lets the one range test below handle both cases, and it
    // returns before the null pointer is read. With three ammunition entries, 2 is read and 3
    // gives -1.
    const int current = powers != nullptr ? powers->GetCurrentNormalPowerIndex() : -1;
    if (current < 0 || current >= int(powers->m_ammo.size()))
        return -1;
    return powers->m_ammo[std::size_t(current)];
}

bool CLevelInterfaceHostAdaptor::CanUsePower(bool special) const
{
    const CPowerManager* powers = HostPowers(m_level);
    return powers != nullptr && powers->CanUsePower(special);
}

int CLevelInterfaceHostAdaptor::GetSpecialPowersSlotsCount() const
{
    const CPowerManager* powers = HostPowers(m_level);
    return powers != nullptr ? powers->GetSpecialPowersSlotsCount() : 0;
}

bool CLevelInterfaceHostAdaptor::IsSpecialPowerOnSlotAvailable(int slot) const
{
    const CPowerManager* powers = HostPowers(m_level);
    // Slot numbers go to the manager as given, here and in the other slot methods; only weapon
    // indices are range-checked in this class.
    return powers != nullptr && powers->IsSpecialPowerOnSlotAvailable(slot);
}

bool CLevelInterfaceHostAdaptor::CanUseSpecialPower(int slot) const
{
    const CPowerManager* powers = HostPowers(m_level);
    return powers != nullptr && powers->CanUseSpecialPower(slot);
}

int CLevelInterfaceHostAdaptor::GetPowerTypeOnSlot(int slot) const
{
    const CPowerManager* powers = HostPowers(m_level);
    return powers != nullptr ? powers->GetPowerTypeOnSlot(slot) : -1;
}

void CLevelInterfaceHostAdaptor::SetSpecialPower(int slot)
{
    if (CPowerManager* powers = HostPowers(m_level))
        powers->SetSpecialPower(slot);
}

void CLevelInterfaceHostAdaptor::SetCurrentSpecialPower(int slot, int direction)
{
    if (CPowerManager* powers = HostPowers(m_level))
        powers->SetCurrentSpecialPower(slot, direction);
}

// The button asked CanUsePower(true) first, as the player component's use does.
void CLevelInterfaceHostAdaptor::UseSpecialPower()
{
    if (CPowerManager* powers = HostPowers(m_level))
        powers->UseSpecialPower();
}

void CLevelInterfaceHostAdaptor::PlayerUsePower()
{
    CPowerManager* powers = HostPowers(m_level);
    // Asks for itself whether the normal power can be used, so callers may call on every press;
    // UseSpecialPower() instead relies on its caller having asked.
    if (powers != nullptr && powers->CanUsePower(false))
        powers->UseNormalPower();
}

bool CLevelInterfaceHostAdaptor::GateWeaponButtons() const
{
    return m_level.m_weaponSelectorEnabled;
}

bool CLevelInterfaceHostAdaptor::GateSpecialPower() const
{
    return m_level.m_specialPowersEnabled;
}

bool CLevelInterfaceHostAdaptor::GateNormalPower() const
{
    return m_level.m_normalPowerEnabled;
}

bool CLevelInterfaceHostAdaptor::IsMultiplayerGame() const
{
    return MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame();
}

int CLevelInterfaceHostAdaptor::GetMatchLoadoutPowerType() const
{
    // A true answer already implies that the singleton exists, so it is not tested again. Outside
    // a match the type is 0.
    return IsMultiplayerGame() ? MpManager::Singleton->m_loadoutPower : 0;
}

// The host keeps a reference to m_schemes, not a copy, so the entries filled in below become
// visible to it. The interfaces in turn hold the address of m_host, which ties them to this
// object's place in memory.
CLevelInterfaces::CLevelInterfaces(CLevel& level)
    : m_host(level, m_schemes)
{
    // These positions are the orders that callers pass to Scheme(). There is no ControlScheme6, so
    // from position 6 on the class number runs one ahead.
    m_ownedSchemes[0].reset(new ControlScheme());
    m_ownedSchemes[1].reset(new ControlScheme1());
    m_ownedSchemes[2].reset(new ControlScheme2());
    m_ownedSchemes[3].reset(new ControlScheme3());
    m_ownedSchemes[4].reset(new ControlScheme4());
    m_ownedSchemes[5].reset(new ControlScheme5());
    m_ownedSchemes[6].reset(new ControlScheme7());
    m_ownedSchemes[7].reset(new ControlScheme8());
    // m_ownedSchemes keeps ownership; m_schemes holds plain pointers for lookups, valid as long as
    // this object lives.
    for (std::size_t i = 0; i < m_ownedSchemes.size(); ++i) {
        m_schemes[i] = m_ownedSchemes[i].get();
        m_schemes[i]->SetEnabled(false);
    }

    // HasInstance() is asked first, so without an application the flag is simply false. Only the
    // bike interface receives it.
    const bool gles2 = Application::HasInstance() && Application::GetInstance()->isOpenGLES2();
    // The scheme table is complete by now, so an interface that asks the host for a scheme while
    // being built finds it.
    m_normal.reset(new CLevelInterfaceNormal(&m_host));
    m_normal->EnableControls(false);
    m_machineGun.reset(new CLevelInterfaceMachineGun(&m_host));
    m_machineGun->EnableControls(false);
    m_sniper.reset(new CLevelInterfaceSniper(&m_host));
    m_sniper->EnableControls(false);
    m_mech.reset(new CLevelInterfaceMech(&m_host));
    m_mech->EnableControls(false);
    m_bike.reset(new CLevelInterfaceBike(&m_host, gles2));
    m_bike->EnableControls(false);
}

// Defined here because the header only forward-declares the interfaces, and unique_ptr needs the
// complete types to delete them.
CLevelInterfaces::~CLevelInterfaces() = default;

CBaseControlScheme* CLevelInterfaces::Scheme(int order) const
{
    // Same bounds as the host's lookup; the returned scheme stays owned by this object.
    return order >= 0 && order < int(m_schemes.size()) ? m_schemes[std::size_t(order)] : nullptr;
}
