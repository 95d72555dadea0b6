/*
 * Keeps the weapons of one owner in a table and decides which of them is in hand. The constructor
 * fills the table through a search of the object library and creates the weapon objects; Init then
 * lays out the slots and the previous/next ring, and Reset puts flags and aim back to their
 * starting values. A normal change is only a request: SetCurrentWeapon stores it, and
 * UpdateWeaponChange carries it out once the held weapon has been put away, while
 * ForceChangeWeapon switches at once. Ids, table indexes, record positions and slots are separate
 * numberings, and the lookup methods convert between them.
 */
#include "game/weapons/CWeaponManager.h"

#include "engine/core/os.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPowerManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

using vantry::core::vector3df;

CWeaponManager* CWeaponManager::s_WeaponManager = nullptr;
const CComponentWeaponManager* CWeaponManager::m_pDefaultWeaponManager = nullptr;

namespace {

// State types of a weapon change: put away (the change may happen) and the states from which
// the put-away may start.
const int ManagerPutAwayState = 28;

// The put-away state itself is not in this list, because CanChangeWeapon tests for it separately.
// A weapon without a states set arrives here as -1 and gets false.
bool ManagerMayStartChange(int t)
{
    switch (t) {
    case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 19: case 35:
        return true;
    default:
        return false;
    }
}

// The weapon's slot-0 state type, or -1 without a states set.
int ManagerStateType(const CGameObject* object)
{
    const auto* states = object != nullptr ? dynamic_cast<const CStatesSetComponent*>(object->GetComponent(CStatesSetComponent::TYPE)) : nullptr;
    return states != nullptr ? states->GetCurrentStateTypeOnSlot(0) : -1;
}

// Asks for the component itself, so CanChangeWeapon can tell a weapon that has no states from one
// that is merely in some other state.
bool ManagerHasStates(const CGameObject* object)
{
    return object != nullptr && object->GetComponent(CStatesSetComponent::TYPE) != nullptr;
}

// The owner's powers are idle (no throw or melee under way): a weapon change waits for them,
// as the arms that use a power take the weapon's place meanwhile. An owner without powers
// never waits.
bool ManagerPowersIdle(const CGameObject* owner)
{
    const CPowerManager* powers = CombatPlayerPowers(owner);
    return powers == nullptr || powers->IsIdle();
}

} // namespace

// Gives the level only when the owner is the level's player. Callers take null as the sign to
// leave the interface alone, so a manager with another owner does not change the player's display.
CLevel* CWeaponManager::HudLevel() const
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr && m_owner != nullptr && level->GetPlayer() == m_owner ? level : nullptr;
}

void RegisterObjectsWithWeaponComponent(int id, IComponentBase* record)
{
    // This is a plain function handed to the object search, so it has no manager of its own and
    // must fetch the instance. A record of another type casts to null, which RegisterWeaponSlot
    // turns away.
    if (CWeaponManager* manager = CWeaponManager::GetInstance())
        manager->RegisterWeaponSlot(id, dynamic_cast<const CComponentWeapon*>(record));
}

CWeaponManager::CWeaponManager(CGameObject* owner) : m_owner(owner)
{
    // Must be set before the search below, whose callback finds the manager through GetInstance;
    // otherwise the weapons would not be registered here.
    s_WeaponManager = this;
    m_weapons.clear();
    CGameObjectManager* objects = CombatObjectManager();
    if (objects != nullptr) {
        // The search has to come before the AddWeapon calls further down, since AddWeapon only
        // accepts ids that already have a table entry.
        objects->SearchObjectsWithComponent(CWeaponComponent::TYPE, &RegisterObjectsWithWeaponComponent);
        const int recordObject = CombatMatch().IsMatch() ? RECORD_OBJECT_MP : RECORD_OBJECT;
        m_pDefaultWeaponManager = dynamic_cast<const CComponentWeaponManager*>(objects->GetComponentTemplateFromObject(recordObject, 57));
    }
    if (g_sceneManager != nullptr) {
        // The manager keeps the reference of the new node; the root holds its own.
        m_weaponRoot = new vantry::scene::CEmptySceneNode(-1);
        g_sceneManager->getRootSceneNode()->addChild(m_weaponRoot);
    }
    if (m_pDefaultWeaponManager != nullptr) {
        // In a match the local player's loadout, once a weapon place is chosen, decides what
        // the player has and holds; otherwise the record's own flags do.
        const bool match = CombatMatch().IsMatch();
        const SCombatLoadout loadout = match ? CombatMatch().LocalLoadout() : SCombatLoadout();
        const bool byLoadout = match && loadout.HasWeaponChoice();
        for (const CContainerWeaponEntry& entry : m_pDefaultWeaponManager->m_weapons) {
            const int id = entry.m_weaponId;
            if (byLoadout)
                AddWeapon(id, loadout.Holds(id), loadout.IsFirst(id));
            else
                AddWeapon(id, entry.m_available, entry.m_default);
        }
    }
    // The slots are not laid out until Init runs, so this first Reset finds no slot for a weapon
    // and leaves the availability set by AddWeapon as it is, apart from what a match decides.
    Reset();
    if (m_pDefaultWeaponManager != nullptr && AuvoSoundManager::Singleton != nullptr && !m_pDefaultWeaponManager->m_name.empty())
        m_changeSound = AuvoSoundManager::Singleton->GetSoundIdFromName(m_pDefaultWeaponManager->m_name.c_str());
}

CWeaponManager::~CWeaponManager()
{
    m_pDefaultWeaponManager = nullptr;
    for (TWeapon& w : m_weapons) {
        delete w.object;
        w.object = nullptr;
        w.component = nullptr;
    }
    if (m_weaponRoot != nullptr) {
        // Two references are given up here: remove takes the node out of its parent, which
        // releases the root's, and drop releases the one kept since the node was created.
        m_weaponRoot->remove();
        m_weaponRoot->drop();
        m_weaponRoot = nullptr;
    }
    // A manager built later replaces the static pointer, so an older one clears it only while the
    // pointer still names itself.
    if (s_WeaponManager == this)
        s_WeaponManager = nullptr;
}

void CWeaponManager::RegisterWeaponSlot(int id, const CComponentWeapon* record)
{
    if (record == nullptr || !record->m_usesSlot)
        return;
    // Only the id is known at this point. The object and its component come from AddWeapon, so a
    // weapon that the manager record does not list stays in the table without an object, and
    // IsUsable rejects it.
    TWeapon w;
    w.id = id;
    m_weapons.push_back(w);
}

void CWeaponManager::AddWeapon(int id, bool available, bool isDefault)
{
    const int index = GetWeaponIndexById(id);
    CGameObjectManager* objects = CombatObjectManager();
    if (index < 0 || objects == nullptr)
        return;
    TWeapon& w = m_weapons[index];
    // The object is created once per entry. Another call for the same id keeps it and only
    // refreshes the flags, the shooter, the scene parent and the visibility.
    if (w.object == nullptr) {
        w.object = objects->CreateObjectFromLibrary(id, nullptr);
        w.component = w.object != nullptr ? dynamic_cast<CWeaponComponent*>(w.object->GetComponent(CWeaponComponent::TYPE)) : nullptr;
    }
    w.available = available || CombatSinglePlayerGodMode();
    w.isDefault = isDefault;
    if (w.component != nullptr) {
        // Hands over the address of m_aimPoint, which is a member of this manager, not a copy of
        // its present value.
        w.component->SetAimPointSource(&m_aimPoint);
        w.component->SetShooter(m_owner);
    }
    if (w.object != nullptr) {
        if (m_weaponRoot != nullptr && w.object->GetSceneNode() != nullptr) {
            m_weaponRoot->addChild(w.object->GetSceneNode());
        }
        w.object->SetVisible(false);
    }
}

void CWeaponManager::Init()
{
    const CComponentWeaponManager* record = m_pDefaultWeaponManager;
    int slotCount = record != nullptr && record->m_slotCount > 0 ? record->m_slotCount : 0;
    if (slotCount > MAX_SLOTS) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Weapon manager record asks for %d slots; %d kept", slotCount,
                                  MAX_SLOTS);
        slotCount = MAX_SLOTS;
    }
    // A slot starts with id 0 and keeps it when the record has fewer entries than slots. A missing
    // record or a negative count gives no slots at all.
    m_slots.assign(static_cast<std::size_t>(slotCount), 0);
    const int n = record != nullptr ? static_cast<int>(record->m_weapons.size()) : 0;
    for (TWeapon& w : m_weapons) {
        if (w.object != nullptr) {
            w.object->Init(nullptr);
            w.object->SetVisible(false);
            w.object->OnObjActivate();
        }
        // Here k is the place in the record's list, not in m_weapons. A weapon outside the list
        // gets neither a slot nor links.
        const int k = GetWeaponIndex(w.id);
        if (k < 0)
            continue;
        // The first entries of the record take the slots in order. With 2 slots and 3 entries,
        // entries 0 and 1 get slots, and the third is reached through the links alone until
        // SetWeaponOnSlot places it.
        if (k < slotCount)
            m_slots[k] = w.id;
        // The ends wrap to close the ring. With n = 3, entry 0 has entry 2 before it and entry 1
        // after it, and entry 2 is followed by entry 0. A single entry links to itself, which
        // WalkLinks treats as the end.
        w.prevId = record->m_weapons[k == 0 ? n - 1 : k - 1].m_weaponId;
        w.nextId = record->m_weapons[k == n - 1 ? 0 : k + 1].m_weaponId;
    }
    InitAimCoefs();
}

void CWeaponManager::Reset()
{
    // The current index is dropped first and found again from the default flags in the loop. If no
    // weapon is the default it stays -1, which the other methods accept as no weapon in hand; if
    // several are, the last one wins.
    m_current = -1;
    m_currentFireMode = 0;
    m_changeRequested = false;
    m_changeDirection = 0;
    const CComponentWeaponManager* record = m_pDefaultWeaponManager;
    const bool god = CombatSinglePlayerGodMode();
    for (int i = 0; i < static_cast<int>(m_weapons.size()); ++i) {
        TWeapon& w = m_weapons[i];
        if (w.object != nullptr) {
            w.object->ResetObject();
            w.object->SetVisible(false);
        }
        if (w.isDefault)
            m_current = i;
        const int slot = GetWeaponSlot(w.id);
        // Availability goes back to the record's flag for weapons that hold a slot. The others
        // keep the flag they have.
        if (slot >= 0 && record != nullptr && slot < static_cast<int>(record->m_weapons.size()))
            w.available = record->m_weapons[slot].m_available || god;
    }
    m_weaponRotation = vantry::core::quaternion();
    m_lastCameraRotation = vantry::core::quaternion();
    m_swayRotation = vantry::core::quaternion();
    m_swayBlend = 0.0f;
    m_targetOutOfRange = false;
    // Runs after the loop because a match overrides both the availability and the current index
    // that the loop has just set. The announcement follows so that it carries the final choice.
    if (CombatMatch().IsMatch()) {
        ResetMatchWeapons();
        AnnounceCurrentWeapon();
    }
    if (CLevel* level = HudLevel())
        level->NotifyWeaponChanged(m_current);
    if (m_owner != nullptr) {
        // Until something else sets the aim, it starts at the owner's position raised by the
        // owner's height along z and points 10000 units along the owner's y axis.
        m_aimOrigin = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
        m_aimPoint = m_aimOrigin + m_owner->m_axisY * 10000.0f;
    }
    m_fireHeld = false;
    m_moving = false;
    m_assist.m_blend = 0.0f;
}

// A match decides the weapons apart from the record: a one-shot match has only its one weapon;
// otherwise a loadout with a weapon place chosen gives the player exactly the loadout's weapons,
// with the first place's in hand. The loadout may have changed since the manager was built (the
// in-game loadout screen), so every reset reads it again.
void CWeaponManager::ResetMatchWeapons()
{
    const CComponentWeaponManager* record = m_pDefaultWeaponManager;
    if (record == nullptr)
        return;
    const bool oneShot = CombatMatch().IsOneShotMatch();
    const SCombatLoadout loadout = CombatMatch().LocalLoadout();
    // Without a one-shot rule or a chosen weapon place, the flags that Reset left stay in force.
    if (!oneShot && !loadout.HasWeaponChoice())
        return;
    for (const CContainerWeaponEntry& entry : record->m_weapons) {
        const int index = GetWeaponIndexById(entry.m_weaponId);
        if (index < 0)
            continue;
        TWeapon& w = m_weapons[index];
        const bool first = oneShot ? entry.m_weaponId == ONE_SHOT_WEAPON : loadout.IsFirst(entry.m_weaponId);
        w.available = oneShot ? first : loadout.Holds(entry.m_weaponId);
        // The default flag is rewritten too, so that ReInit and EquipDefaultWeapon, which look
        // only at this flag, pick the match's weapon instead of the record's.
        w.isDefault = first;
        if (first)
            m_current = index;
    }
}

void CWeaponManager::ReInit()
{
    for (TWeapon& w : m_weapons) {
        if (w.component != nullptr)
            w.component->ReInit();
        if (w.object != nullptr)
            w.object->ReInit(nullptr);
    }
    CLevel* level = HudLevel();
    for (int i = 0; i < static_cast<int>(m_weapons.size()); ++i)
        if (m_weapons[i].isDefault) {
            // This only files a request, and does nothing if the default weapon is already in
            // hand. The level is told of the default weapon in both cases, before any switch has
            // taken place.
            SetCurrentWeapon(i, 0);
            if (level != nullptr)
                level->NotifyWeaponChanged(i);
        }
    if (level != nullptr)
        level->SetChangeWeaponButtonFrames();
}

// --- Queries ---

int CWeaponManager::GetWeaponIndexById(int id) const
{
    for (int i = 0; i < static_cast<int>(m_weapons.size()); ++i)
        if (m_weapons[i].id == id)
            return i;
    return -1;
}

int CWeaponManager::GetWeaponIndexName(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < static_cast<int>(m_weapons.size()); ++i)
        if (m_weapons[i].component != nullptr && std::strcmp(m_weapons[i].component->GetName(), name) == 0)
            return i;
    return -1;
}

// Returns the place in the record's list, which must not be used to index m_weapons: the table is
// filled in the order of the object search, so the two orders need not agree. GetWeaponIndexById
// gives the table index.
int CWeaponManager::GetWeaponIndex(int id) const
{
    if (m_pDefaultWeaponManager == nullptr)
        return -1;
    const auto& list = m_pDefaultWeaponManager->m_weapons;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i].m_weaponId == id)
            return i;
    return -1;
}

int CWeaponManager::GetWeaponSlot(int id) const
{
    for (int i = 0; i < static_cast<int>(m_slots.size()); ++i)
        if (m_slots[i] == id)
            return i;
    return -1;
}

int CWeaponManager::GetCurrentWeaponSlot() const
{
    return m_current >= 0 ? GetWeaponSlot(m_weapons[m_current].id) : -1;
}

int CWeaponManager::GetFirstFreeSlot() const
{
    // A slot counts as free when its weapon is unavailable and also when its id has no table
    // entry, because the lookup then gives -1 and IsAvailable refuses that.
    for (int i = 0; i < static_cast<int>(m_slots.size()); ++i)
        if (!IsAvailable(GetWeaponIndexById(m_slots[i])))
            return i;
    return -1;
}

int CWeaponManager::GetCurrentWeaponType() const
{
    // The value returned is the weapon's id, not its table index.
    return m_current >= 0 && m_current < static_cast<int>(m_weapons.size()) ? m_weapons[m_current].id : -1;
}

CWeaponComponent* CWeaponManager::GetWeapon(int index) const
{
    // The range check lets callers pass m_current while it is -1; they get null and skip their
    // work.
    return index >= 0 && index < static_cast<int>(m_weapons.size()) ? m_weapons[index].component : nullptr;
}

CWeaponComponent* CWeaponManager::GetCurrentWeapon() const
{
    return GetWeapon(m_current);
}

bool CWeaponManager::HasSecondaryFire() const
{
    const CWeaponComponent* w = GetCurrentWeapon();
    return w != nullptr && w->HasSecondaryFire();
}

bool CWeaponManager::IsWeaponVisible() const
{
    return m_current >= 0 && m_weapons[m_current].object != nullptr && m_weapons[m_current].object->IsVisible();
}

bool CWeaponManager::IsAvailable(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_weapons.size()))
        return false;
    if (m_weapons[index].available)
        return true;
    // God mode is asked again here, so it overrides a flag that was cleared after the weapon was
    // added.
    return CombatSinglePlayerGodMode();
}

bool CWeaponManager::HasWeapon(int id) const
{
    for (int i = 0; i < static_cast<int>(m_weapons.size()); ++i)
        if (m_weapons[i].id == id && IsAvailable(i))
            return true;
    return false;
}

// --- Changes ---

void CWeaponManager::SetWeaponAvailable(int index, bool available)
{
    if (index >= 0 && index < static_cast<int>(m_weapons.size()))
        m_weapons[index].available = available;
}

void CWeaponManager::SetWeaponOnSlot(int slot, int id)
{
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return;
    // Has to be worked out before the slot is overwritten. If the slot held the weapon in hand,
    // the new weapon is requested in its place; otherwise the hand is left alone.
    const bool heldCurrent = m_current >= 0 && m_slots[slot] == m_weapons[m_current].id;
    m_slots[slot] = id;
    if (heldCurrent)
        SetCurrentWeapon(GetWeaponIndexById(id), 0);
}

void CWeaponManager::SetCurrentWeapon(int index, int direction)
{
    // Asking for the weapon already in hand returns early, so it neither files a request nor
    // withdraws one that is waiting.
    if (index == m_current)
        return;
    m_changeDirection = direction;
    m_requested = index;
    m_changeRequested = true;
    // The current index has not moved yet, so the scope is left on the weapon still held.
    LeaveScope();
}

void CWeaponManager::LeaveScope()
{
    // The level leaves its sniper interface too; a weapon scoped without it is un-aimed alone.
    if (CLevel* level = HudLevel())
        level->WeaponUnAim();
    UnAim();
}

// Stricter than IsAvailable: the weapon must also have its object and component, and the component
// must agree to be used. With changeableOnly it must agree to be changed to as well.
bool CWeaponManager::IsUsable(int index, bool changeableOnly) const
{
    if (index < 0 || index >= static_cast<int>(m_weapons.size()))
        return false;
    const TWeapon& w = m_weapons[index];
    if (!IsAvailable(index) || w.object == nullptr || w.component == nullptr || !w.component->CanUse())
        return false;
    return !changeableOnly || w.component->CanBeChanged();
}

int CWeaponManager::WalkLinks(int from, bool forward, bool changeableOnly, int stopAt) const
{
    if (from < 0 || from >= static_cast<int>(m_weapons.size()))
        return -1;
    int index = from;
    // The links form a ring in the record's order; the walk ends back at the start or at a
    // missing link, and at most visits every entry once.
    for (std::size_t steps = 0; steps < m_weapons.size(); ++steps) {
        const int id = forward ? m_weapons[index].nextId : m_weapons[index].prevId;
        if (id == -1)
            return -1;
        index = GetWeaponIndexById(id);
        // Tested before IsUsable, so neither the start nor stopAt is ever returned, even if
        // usable. Callers read -1 as no other weapon found and choose their own fallback.
        if (index < 0 || index == from || index == stopAt)
            return -1;
        if (IsUsable(index, changeableOnly))
            return index;
    }
    return -1;
}

int CWeaponManager::SetNextWeapon(bool changeableOnly)
{
    if (m_weapons.empty())
        return 0;
    const int next = WalkLinks(m_current, true, changeableOnly);
    if (next < 0)
        return m_current;
    // The index returned is the weapon asked for, not yet the one in hand: m_current moves only
    // when UpdateWeaponChange performs the switch.
    SetCurrentWeapon(next, 0);
    return next;
}

int CWeaponManager::SetPrevWeapon(bool changeableOnly)
{
    if (m_weapons.empty())
        return 0;
    const int prev = WalkLinks(m_current, false, changeableOnly);
    if (prev < 0)
        return m_current;
    SetCurrentWeapon(prev, 0);
    return prev;
}

void CWeaponManager::ForceChangeWeapon(int index)
{
    CLevel* level = HudLevel();
    if (level != nullptr)
        level->SetChangeWeaponButtonFrames();
    // Being available is enough here; CanUse is not asked, and neither the put-away state nor the
    // owner's powers are waited for. SaveLoad depends on this to bring back the saved weapon
    // directly.
    if (index != m_current && IsAvailable(index)) {
        m_aimTarget.m_target = nullptr;
        // Drops a waiting request, which would otherwise replace the forced weapon at a later
        // update.
        m_changeRequested = false;
        // Must come before m_current changes, because UnAim acts on the current weapon.
        LeaveScope();
        if (m_current >= 0 && m_weapons[m_current].object != nullptr)
            m_weapons[m_current].object->SetVisible(false);
        m_lastCameraRotation = vantry::core::quaternion();
        m_changeDirection = 0;
        m_previous = m_current;
        m_current = index;
        if (CWeaponComponent* w = GetCurrentWeapon()) {
            w->Show();
            w->SetVisible(true);
        }
        if (level != nullptr)
            level->NotifyWeaponChanged(m_current);
    } else if (m_current >= 0 && m_weapons[m_current].object != nullptr && !m_weapons[m_current].object->IsVisible()) {
        if (CWeaponComponent* w = GetCurrentWeapon())
            w->Show();
    }
}

void CWeaponManager::EquipDefaultWeapon()
{
    if (!m_weapons.empty() && !m_weapons[0].isDefault) {
        for (int i = 1; i < static_cast<int>(m_weapons.size()); ++i) {
            if (m_weapons[i].isDefault) {
                ForceChangeWeapon(i);
                return;
            }
        }
    }
    // Index 0 serves both when the first weapon is the default and when none is. For an empty
    // table ForceChangeWeapon finds the index unavailable and changes nothing.
    ForceChangeWeapon(0);
}

bool CWeaponManager::ScanSlotsForUsable(bool later) const
{
    // Goes by slots and not by the ring, so it does not wrap. If the current weapon has no slot,
    // this is -1: the later scan then covers all slots and the earlier scan none.
    const int from = GetCurrentWeaponSlot();
    const int n = static_cast<int>(m_slots.size());
    if (later) {
        for (int s = from + 1; s < n; ++s)
            if (IsUsable(GetWeaponIndexById(m_slots[s]), true))
                return true;
    } else {
        for (int s = from - 1; s >= 0; --s)
            if (IsUsable(GetWeaponIndexById(m_slots[s]), true))
                return true;
    }
    return false;
}

void CWeaponManager::SwitchToRequested()
{
    m_changeRequested = false;
    m_aimTarget.m_target = nullptr;
    if (CWeaponComponent* w = GetCurrentWeapon()) {
        // Firing is stopped while m_current and m_currentFireMode still describe the outgoing
        // weapon; after the index moves, the call would reach the new one.
        w->FireStop(m_currentFireMode);
        w->Hide();
    }
    if (m_current >= 0 && m_weapons[m_current].object != nullptr)
        m_weapons[m_current].object->SetVisible(false);
    m_previous = m_current;
    m_current = m_requested;
    // A requested weapon that cannot be used passes the change on along the ring, as far as
    // the weapon held before: reaching it ends the walk there, usable or not (the next update
    // changes away from a weapon that cannot be used, the first weapon excepted).
    if (m_current >= 0 && !IsUsable(m_current, false)) {
        // In a ring 0, 1, 2, 3 with 0 held and an unusable 1 requested, a direction of 0 or less
        // tries 2 and then 3. If both fail, the next step meets 0, the walk gives -1, and weapon 0
        // is taken back in hand.
        const int next = WalkLinks(m_current, m_changeDirection <= 0, false, m_previous);
        m_current = next >= 0 ? next : m_previous;
    }
    m_lastCameraRotation = vantry::core::quaternion();
    // Other devices are told only now, when the fallback above has settled which weapon is held.
    AnnounceCurrentWeapon();
    if (CWeaponComponent* w = GetCurrentWeapon()) {
        w->Show();
        w->SetVisible(true);
    }
    if (CLevel* level = HudLevel())
        level->NotifyWeaponChanged(m_current);
}

bool CWeaponManager::CanChangeWeapon() const
{
    const CGameObject* object = m_current >= 0 ? m_weapons[m_current].object : nullptr;
    // A weapon without states (or none at all) is put away at once.
    return object == nullptr || !ManagerHasStates(object) || ManagerStateType(object) == ManagerPutAwayState;
}

bool CWeaponManager::CanStartChangeWeapon() const
{
    const CGameObject* object = m_current >= 0 ? m_weapons[m_current].object : nullptr;
    return ManagerMayStartChange(ManagerStateType(object));
}

// In a match the other devices show the weapon the local player now holds.
void CWeaponManager::AnnounceCurrentWeapon() const
{
    if (m_current >= 0 && CombatIsLocalPlayer(m_owner))
        CombatMatch().OnChangeWeapon(m_weapons[m_current].id);
}

void CWeaponManager::UpdateWeaponChange(int)
{
    CWeaponComponent* current = GetCurrentWeapon();
    // Only steps in while no request is waiting, so a change already asked for is not replaced by
    // an automatic one.
    if (!m_changeRequested && current != nullptr && !current->CanUse() && m_current >= 1) {
        const bool later = ScanSlotsForUsable(true);
        const bool earlier = ScanSlotsForUsable(false);
        LeaveScope();
        // Next is chosen only if usable weapons lie on both sides and the last direction was not
        // positive. With usable ones on one side alone, previous still works, since the ring wraps
        // round to the later entries.
        if (later && earlier && m_changeDirection < 1)
            SetNextWeapon(true);
        else
            SetPrevWeapon(true);
        m_changeDirection = 0;
        if (CLevel* level = HudLevel())
            level->NotifyWeaponChanged(m_current);
    }
    // While the powers are busy the request is kept, not dropped, and is tried again at the next
    // update. A request filed by the automatic change above can go on to be handled in this same
    // call.
    if (!m_changeRequested || !ManagerPowersIdle(m_owner))
        return;
    if (CanChangeWeapon()) {
        SwitchToRequested();
        return;
    }
    // First half of a change: the weapon is told to hide and the request stays set. A later update
    // that finds the weapon in its put-away state makes the switch; in states that allow neither,
    // the request simply waits.
    if (CanStartChangeWeapon()) {
        if (m_changeSound != nullptr && AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play(m_changeSound, false, 0, 1, false);
        if (current != nullptr)
            current->Hide();
        if (CLevel* level = HudLevel())
            level->StopTargetingEffect();
    }
}

// --- Forwarding ---

void CWeaponManager::Aim()
{
    if (CWeaponComponent* w = GetCurrentWeapon())
        w->Aim();
}

void CWeaponManager::UnAim()
{
    CWeaponComponent* w = GetCurrentWeapon();
    // A weapon that is not scoped is left alone, so LeaveScope can call this on each change.
    // ForceUnAim passes the call on without that test.
    if (w != nullptr && w->IsScoped())
        w->UnAim(true);
}

void CWeaponManager::ForceUnAim()
{
    if (CWeaponComponent* w = GetCurrentWeapon())
        w->ForceUnAim();
}

void CWeaponManager::ReloadWeapon()
{
    if (CWeaponComponent* w = GetCurrentWeapon())
        w->StartReload();
}

void CWeaponManager::Hide()
{
    if (CWeaponComponent* w = GetCurrentWeapon()) {
        // The trigger is released before the weapon is put away, in the same order as in
        // SwitchToRequested.
        w->FireStop(m_currentFireMode);
        w->Hide();
    }
}

void CWeaponManager::Show()
{
    if (CWeaponComponent* w = GetCurrentWeapon()) {
        w->SetVisible(true);
        w->Show();
    }
}

void CWeaponManager::SetWeaponVisible(bool visible)
{
    if (m_current >= 0 && m_weapons[m_current].object != nullptr)
        m_weapons[m_current].object->SetVisible(visible);
}

void CWeaponManager::PerksModifyWeapons()
{
    const auto* perks =
        m_owner != nullptr ? dynamic_cast<const MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE)) : nullptr;
    if (perks == nullptr)
        return;
    // Perk numbers: 9 more reserve ammunition, 4 faster fire, 8 faster reload, 7 less spread;
    // each parameter in percent.
    const auto percent = [perks](int perk) { return perks->GetPerkValue(perk) / 100.0f; };
    for (TWeapon& w : m_weapons) {
        CWeaponComponent* c = w.component;
        if (c == nullptr)
            continue;
        // Read before the perk factor is set, so the new total is worked out from the reserve as
        // it stood. With 90 in reserve and a value of 50 the factor is 1.5 and the total 135.
        const int reserve = c->GetReserveAmmo(0);
        if (perks->IsPerkActive(9)) {
            const float factor = 1.0f + percent(9);
            c->SetPerkAmmoFactor(factor);
            const float more = static_cast<float>(reserve) * factor;
            // An unlimited reserve (-1) stays unlimited. Otherwise a parameter from data may be
            // anything: the count stays an int.
            if (reserve == -1)
                c->SetTotalAmmo(-1, 0);
            else
                c->SetTotalAmmo(more >= 2147483520.0f ? 2147483520 : (more > 0.0f ? static_cast<int>(more) : 0), 0);
        } else {
            c->SetPerkAmmoFactor(1.0f);
            c->SetTotalAmmo(reserve, 0);
        }
        // An inactive perk writes 1 instead of skipping the call, which clears a factor left from
        // earlier. A value of 25 gives a fire speed of 1.25, while for spread, which shrinks, 20
        // gives 0.8.
        c->SetFireSpeedFactor(perks->IsPerkActive(4) ? 1.0f + percent(4) : 1.0f);
        c->SetReloadSpeedFactor(perks->IsPerkActive(8) ? 1.0f + percent(8) : 1.0f);
        c->SetSpreadFactor(perks->IsPerkActive(7) ? 1.0f - percent(7) : 1.0f);
    }
}

// --- Checkpoints ---

void CWeaponManager::SaveSave(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    // Layout of the block: the current index as a short, -1 for none, then for each table entry
    // its availability flag and, if it has a component, that component's own data. SaveLoad must
    // read in exactly this order.
    stream->WriteShort(static_cast<short>(m_current));
    for (TWeapon& w : m_weapons) {
        stream->Write(w.available);
        if (w.component != nullptr)
            w.component->SaveSave(stream);
    }
}

void CWeaponManager::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    const short saved = stream->ReadShort();
    Show();
    for (TWeapon& w : m_weapons) {
        // Read into a local first, so that a failed read cannot touch the weapon's flag.
        bool available = w.available;
        stream->Read(available);
        if (stream->HasError())
            break;  // a short block leaves the rest as it was
        w.available = available;
        if (w.component != nullptr)
            w.component->SaveLoad(stream);
    }
    // The saved index must name an entry of this table: the block carries no ids, so a table
    // that changed since the save could hand any number here.
    if (saved >= 0 && saved < static_cast<int>(m_weapons.size()))
        ForceChangeWeapon(saved);
}
