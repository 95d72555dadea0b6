/*
 * Runs the player's powers: normal ones that use up ammunition, and special ones that have a
 * cooldown and a health cost. A use has two stages. UseNormalPower or UseSpecialPower only hides
 * the weapon and marks a start as pending; Update begins the power object's animation once the
 * weapon is out of sight. Events from that animation reach OnEvent and do the actual throwing,
 * striking, slowing or healing, and the use ends when the animation state is back in idle. Init
 * has to run first, since it sizes the slot lists that nearly everything here indexes. Match play
 * and single player differ in ammunition, held objects and in who applies melee damage.
 */
#include "game/player/CPowerManager.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/level/CGmObjPool.h"
#include "game/menus/SpriteManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <strings.h>

namespace {

// Also serves as the null test for the manager: code that got true from here uses
// MpManager::Singleton directly.
bool PowerIsMatch()
{
    return MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame();
}

// Compares without regard to case and returns -1 for null or for a name outside the table.
int PowerTypeOfName(const char* name)
{
    static const struct { const char* name; int type; } names[] = {
        {"grenade", 1}, {"mine", 2}, {"paralyze", 3}, {"slow", 4}, {"melee", 7}};
    if (name == nullptr)
        return -1;
    for (const auto& n : names)
        if (strcasecmp(n.name, name) == 0)
            return n.type;
    return -1;
}

CHealthComponent* PowerHealthOf(CGameObject* owner)
{
    return owner != nullptr ? dynamic_cast<CHealthComponent*>(owner->GetComponent(CHealthComponent::TYPE)) : nullptr;
}

// This device's player is frozen in a match: it may look round, nothing else.
bool PowerLocalPlayerFrozen()
{
    if (!PowerIsMatch())
        return false;
    const MpPlayer* own = MpManager::Singleton->GetPlayer(MpManager::Singleton->m_nPlayerIdx);
    return own != nullptr && own->m_frozen;
}

// The local player's index in the match, or -1 outside one.
int PowerLocalPlayer()
{
    return PowerIsMatch() ? MpManager::Singleton->m_nPlayerIdx : -1;
}

// Falls back to 1 without an upgrades manager, so a product with it stays unchanged.
float PowerUpgradeModifier(int type)
{
    return CUpgradesManager::Singleton != nullptr ? CUpgradesManager::Singleton->GetUpgradeModifier(type) : 1.0f;
}

// The HUD sprite of a normal power: its file loaded with the entry's texture names; null when
// the entry names no texture or the file does not load.
CSprite* PowerLoadSprite(const CContainerPowers& entry)
{
    if (entry.m_spriteTextures.empty() || entry.m_sprite.empty() || CSpriteManager::Singleton == nullptr)
        return nullptr;
    // These pointers refer to the strings inside the entry, which stays alive for the whole call.
    std::vector<const char*> textures;
    for (const CContainerSpriteTex_& t : entry.m_spriteTextures)
        textures.push_back(t.m_texture.c_str());
    CSpriteManager::Singleton->LoadSprite(entry.m_sprite.c_str(), textures, false);
    return CSpriteManager::Singleton->GetSprite(entry.m_sprite.c_str());
}

// The negative test comes before the cast, so -1, used here for "none", is simply out of range.
template <class T>
bool PowerInRange(const std::vector<T>& list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

} // namespace

// Returns a pointer into the record, not a copy, or null without a record or for an index outside
// the list. Callers rely on that null instead of checking the index themselves.
const CContainerPowers* CPowerManager::NormalEntry(int index) const
{
    return m_record != nullptr && PowerInRange(m_record->m_normalPowers, index)
               ? &m_record->m_normalPowers[static_cast<std::size_t>(index)]
               : nullptr;
}

const CContainerPowers_* CPowerManager::SpecialEntry(int index) const
{
    return m_record != nullptr && PowerInRange(m_record->m_specialPowers, index)
               ? &m_record->m_specialPowers[static_cast<std::size_t>(index)]
               : nullptr;
}

CPowerManager::~CPowerManager()
{
    // Has to come before the power object is deleted: the held object's node hangs below a node of
    // the power object and must be moved away first.
    ReleaseHeldObject();
    if (m_ownsPowerObject)
        delete m_powerObject;
    m_powerObject = nullptr;
    m_states = nullptr;
}

// Takes an object that stays the caller's: m_ownsPowerObject turns false, so it is never deleted
// here. An object made by this class is deleted when it is replaced. m_states points into the
// object and is therefore looked up again.
void CPowerManager::SetPowerObject(CGameObject* object)
{
    // Without this, handing in the current object again could delete it and then store the dead
    // pointer.
    if (object == m_powerObject)
        return;
    if (m_ownsPowerObject)
        delete m_powerObject;
    m_powerObject = object;
    m_ownsPowerObject = false;
    m_states = object != nullptr ? dynamic_cast<CStatesSetComponent*>(object->GetComponent(CStatesSetComponent::TYPE))
                                 : nullptr;
}

// Creates the power object from the library the first time and reuses it on later calls. An object
// supplied through SetPowerObject is left untouched, because everything after the creation applies
// to an owned one only.
void CPowerManager::MakePowerObject()
{
    CLevel* level = CLevel::GetLevel();
    if (m_powerObject == nullptr && level != nullptr && level->GetObjectManager() != nullptr) {
        const int templateId = PowerIsMatch() ? POWER_OBJECT_TEMPLATE_MP : POWER_OBJECT_TEMPLATE;
        // A library without the template gives an object without components: no power object.
        if (!level->GetObjectManager()->GetObjects().count(templateId))
            return;
        CGameObject* object = level->GetObjectManager()->CreateObjectFromLibrary(templateId, nullptr);
        if (object == nullptr)
            return;
        object->Init(nullptr);
        m_powerObject = object;
        m_ownsPowerObject = true;
        m_states = dynamic_cast<CStatesSetComponent*>(object->GetComponent(CStatesSetComponent::TYPE));
    }
    if (m_powerObject == nullptr || !m_ownsPowerObject)
        return;
    m_powerObject->SetVisible(false);
    m_powerObject->OnObjActivate();
    // A level that starts again has a new scene: the object's node goes under its root.
    vantry::scene::ISceneNode* node = m_powerObject->GetSceneNode();
    if (node != nullptr && level != nullptr && level->GetSceneManager() != nullptr)
        level->GetSceneManager()->getRootSceneNode()->addChild(node);
}

void CPowerManager::ListenToPowerObject()
{
    if (m_states == nullptr)
        return;
    m_states->AddTrackListener(this);  // once: the set keeps one listener per component type
    // Type 2 is the idle state that IsObjectIdle and Update test for on slot 0, so the object has
    // to be put there before the first use.
    const int idle = m_states->GetStateIdx(2);
    if (idle >= 0)
        m_states->SetStateOnSlot(0, idle, 2, false);
}

// Rebuilds all slot data from the record, so ammunition, cooldowns and the current powers start
// afresh. A record that is already set is kept; otherwise it is looked up in the object library by
// a template that depends on match or single player.
void CPowerManager::Init()
{
    if (m_player == nullptr && m_owner != nullptr)
        m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    // A use cut short by the level's end leaves nothing held.
    ReleaseHeldObject();
    MakePowerObject();
    CLevel* level = CLevel::GetLevel();
    if (m_record == nullptr && level != nullptr && level->GetObjectManager() != nullptr)
        m_record = dynamic_cast<const CComponentPowerManager*>(
            level->GetObjectManager()->GetComponentTemplateFromObject(PowerIsMatch() ? 2571 : 72, TYPE));
    // Slot counts come from data: a list shorter than its count leaves the extra slots empty.
    const int normal = m_record != nullptr ? std::max(0, std::min<int>(m_record->m_normalSlots, 64)) : 0;
    const int special = m_record != nullptr ? std::max(0, std::min<int>(m_record->m_specialSlots, 64)) : 0;
    // The four lists for normal powers get the same length here, and the two for special powers
    // get theirs below. Later code checks an index against one list and then uses it on another of
    // the same group.
    m_slotTypes.assign(static_cast<std::size_t>(normal), -1);
    m_ammoFactors.assign(static_cast<std::size_t>(normal), 1.0f);
    m_ammo.assign(static_cast<std::size_t>(normal), 0);
    m_sprites.assign(static_cast<std::size_t>(normal), nullptr);
    for (int i = 0; i < normal; ++i) {
        const CContainerPowers* e = NormalEntry(i);
        if (e == nullptr)
            continue;
        m_slotTypes[static_cast<std::size_t>(i)] = e->m_type;
        if (level != nullptr)
            level->RequestElementById(e->m_thrownObjectId);
        m_sprites[static_cast<std::size_t>(i)] = PowerLoadSprite(*e);
        // In a match mines start at their full count and every other power at 3. In single player
        // the count stays 0 unless god mode fills it.
        if (PowerIsMatch())
            m_ammo[static_cast<std::size_t>(i)] = e->m_type == POWER_MINE ? e->m_maxAmmo : 3;
        else if (CombatSinglePlayerGodMode())
            m_ammo[static_cast<std::size_t>(i)] = std::max(0, e->m_maxAmmo);
    }
    m_specialSlots.assign(static_cast<std::size_t>(special), SpecialPowerInfo());
    m_cooldowns.assign(static_cast<std::size_t>(special), 0);
    m_currentSpecial = 0;
    for (int i = 0; i < special; ++i) {
        const CContainerPowers_* e = SpecialEntry(i);
        if (e == nullptr)
            continue;
        m_specialSlots[static_cast<std::size_t>(i)] = SpecialPowerInfo{e->m_type, e->m_availableAtStart};
        if (e->m_selectedAtStart) {
            // When several entries are marked as selected at the start, the last one wins.
            m_currentSpecial = i;
            if (level != nullptr)
                level->RequestElementById(e->m_thrownObjectId);
        }
    }
    ListenToPowerObject();
    // Has to follow the loop above, since it may empty the first ammunition entry that the loop
    // has just filled.
    TakeLoadoutPower();
    m_pendingState = 0;
    m_startPending = false;
    m_specialInUse = false;
    m_specialInUseIndex = -1;
    m_thrownObjectId = -1;
    m_heldObjectId = -1;
    m_attachNode = nullptr;
    m_meleeCostPending = true;
    // Goes through the availability test and tells the level, so a power that is not yet unlocked
    // is not announced.
    if (!PowerIsMatch())
        SetCurrentSpecialPower(m_currentSpecial);
}

// Picks the normal power a match starts with; outside a match index 0 is current and no loadout
// power is set.
void CPowerManager::TakeLoadoutPower()
{
    m_loadoutPower = 0;
    m_currentNormal = 0;
    const MpManager* match = PowerIsMatch() ? MpManager::Singleton : nullptr;
    if (match == nullptr)
        return;
    // The mode of one weapon for all starts without the first normal power.
    if (match->m_fourthGame) {
        if (!m_ammo.empty())
            m_ammo[0] = 0;
        return;
    }
    // The loadout's own power when it is one of the match's (5, 6 or 7), else the grenade; a
    // type the record does not list leaves the first entry current.
    const int choice = match->m_loadoutPower;
    // A choice of 6 selects the entry of type 6, while a choice of 2 is not among the three and
    // selects the grenade. m_loadoutPower still stores the choice as it came.
    const int index = GetPowerIndexByType(choice == 5 || choice == 6 || choice == 7 ? choice : POWER_GRENADE, false);
    m_currentNormal = index >= 0 ? index : 0;
    m_loadoutPower = choice;
}

// Without a state set nothing can be playing, so the answer is true.
bool CPowerManager::IsObjectIdle() const
{
    if (m_states == nullptr)
        return true;
    // Back in idle but still shown: the use ends in the next update, which would clear what a
    // new use had just taken.
    return m_states->GetCurrentStateTypeOnSlot(0) == 2 && !(m_powerObject != nullptr && m_powerObject->IsVisible());
}

// Advances a use by at most one stage per call. The end is tested first, so a use that starts
// further down cannot be ended in the same call.
void CPowerManager::Update(int dt)
{
    // The state played out and slot 0 went back to idle: the use is over.
    if (m_powerObject != nullptr && m_powerObject->IsVisible() && m_states != nullptr &&
        m_states->GetCurrentStateTypeOnSlot(0) == 2)
        EndPowerUse();
    for (int& timer : m_cooldowns) {
        // Finished timers are skipped, so the level is told once when a cooldown runs out. A timer
        // of 20 with a step of 33 stops at -13, which the tests elsewhere accept as ready.
        if (timer <= 0)
            continue;
        timer -= dt;
        if (timer < 1)
            if (CLevel* level = CLevel::GetLevel())
                level->SetChangeSpecialPowerButtonFrames();
    }
    // The power's animation waits until the weapon is put away. Without a power object there
    // is no animation to wait for: the use ends at once, as the weapon was hidden.
    CWeaponManager* weapons = m_player != nullptr ? m_player->GetWeaponManager() : nullptr;
    // Everything below waits while the weapon is visible; m_startPending stays set, so the start
    // is only delayed.
    if (m_states != nullptr && weapons != nullptr && weapons->IsWeaponVisible())
        return;
    if (m_startPending) {
        // A special power whose cooldown is still running remains pending and is tried again in
        // the next update.
        if (m_specialInUse && PowerInRange(m_cooldowns, m_specialInUseIndex) &&
            m_cooldowns[static_cast<std::size_t>(m_specialInUseIndex)] > 0)
            return;
        if (m_states != nullptr)
            StartPowerUse();
        else
            UseWithoutPowerObject();
    }
    if (m_powerObject != nullptr && m_powerObject->IsVisible())
        PlacePowerObject(dt);
}

// Shows the power object and starts the pending animation. It uses the object and its states
// without testing them: the caller checks m_states, which is set only together with a power
// object. The cooldown starts here and not at the button press, so the time for putting the weapon
// away does not count.
void CPowerManager::StartPowerUse()
{
    m_powerObject->SetVisible(true);
    m_states->SetStateOnSlot(0, m_pendingState, 2, false);
    m_startPending = false;
    // Lets the first melee event of this use charge health again.
    m_meleeCostPending = true;
    if (m_specialInUse) {
        if (const CContainerPowers_* e = SpecialEntry(m_specialInUseIndex))
            if (PowerInRange(m_cooldowns, m_specialInUseIndex))
                m_cooldowns[static_cast<std::size_t>(m_specialInUseIndex)] = e->m_cooldown;
        if (CLevel* level = CLevel::GetLevel())
            level->SetChangeSpecialPowerButtonFrames();
        TakeHeldObject();
    } else if (PowerIsMatch()) {
        const CContainerPowers* e = NormalEntry(m_currentNormal);
        // Of the normal powers only melee shows an object in the hand, and only in a match.
        if (e != nullptr && e->m_type == POWER_MELEE)
            TakeHeldObject();
    }
    // -1 means the entry names no held weapon.
    if (m_heldObjectId != -1)
        GiveHeldWeaponARound();
}

// Takes an object from the pool of the held template and hangs its node on the attach node. It
// does nothing without an attach node, with an empty pool, or while something is already held, so
// at most one pool object is out at a time.
void CPowerManager::TakeHeldObject()
{
    CLevel* level = CLevel::GetLevel();
    if (m_attachNode == nullptr || m_heldObjectId < 0 || level == nullptr || m_heldObject != nullptr)
        return;
    CGmObjPool* pool = level->GetPoolForTemplateID(m_heldObjectId);
    CGameObject* held = pool != nullptr ? pool->GetElement() : nullptr;
    if (held == nullptr)
        return;
    if (held->GetSceneNode() == nullptr) {
        held->ReqInvalidate();  // nothing to show in the hand: straight back to its pool
        return;
    }
    m_heldObject = held;
    m_heldNode = held->GetSceneNode();
    m_heldNode->setVisible(true);
    m_attachNode->addChild(m_heldNode);
}

// Gives the held object back to its pool and may be called when nothing is held. Init, EndPowerUse
// and the destructor all depend on that.
void CPowerManager::ReleaseHeldObject()
{
    if (m_heldObject == nullptr)
        return;
    // The member is cleared before the object is invalidated, so nothing reached from that call
    // still sees it as held.
    CGameObject* held = m_heldObject;
    m_heldObject = nullptr;
    if (m_heldNode != nullptr) {
        // Back under the scene root, where the pool's objects live.
        CLevel* level = CLevel::GetLevel();
        if (level != nullptr && level->GetSceneManager() != nullptr)
            level->GetSceneManager()->getRootSceneNode()->addChild(m_heldNode);
        else
            m_heldNode->remove();
    }
    m_heldNode = nullptr;
    held->ReqInvalidate();
}

// Treats the held object id as a weapon id. An id the weapon manager does not know is logged and
// ignored, and the power goes on without the weapon.
void CPowerManager::GiveHeldWeaponARound()
{
    CWeaponManager* weapons = m_player != nullptr ? m_player->GetWeaponManager() : nullptr;
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(m_heldObjectId) : -1;
    if (index < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Weapon Not found in weapon manager %d ", m_heldObjectId);
        return;
    }
    if (CWeaponComponent* weapon = weapons->GetWeapon(index))
        weapon->GiveAmmo(0, 1);
    if (weapons->GetCurrentWeaponIndex() != index)
        weapons->SetCurrentWeapon(index, 0);
}

// Hides the object and clears all that belongs to the use. The player is told last, when the
// fields are already free for another use. Only special powers and match play take a held object,
// so only they give one back.
void CPowerManager::EndPowerUse()
{
    m_powerObject->SetVisible(false);
    if (m_specialInUse || PowerIsMatch())
        ReleaseHeldObject();
    m_attachNode = nullptr;
    m_thrownObjectId = -1;
    m_heldObjectId = -1;
    m_specialInUse = false;
    if (m_player != nullptr)
        m_player->EndUsePower();
}

void CPowerManager::PlacePowerObject(int dt)
{
    if (m_owner == nullptr)
        return;
    // At the player's eye, turned as the player.
    m_powerObject->SetPosition(m_owner->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, m_owner->GetHeight()));
    m_powerObject->SetRotation(m_owner->GetRotation());
    // The object is updated from here, after it has its new place and rotation; the wall test that
    // follows may then still move it.
    m_powerObject->Update(dt);
    UpdateCollision();
}

// Carries out a use when there is no animation to send the events. A normal power is thrown at
// once, free of health cost; a special one has its cooldown started.
void CPowerManager::UseWithoutPowerObject()
{
    m_startPending = false;
    m_meleeCostPending = true;
    // Must run before the fields below are cleared, since the throw reads m_thrownObjectId, and
    // m_specialInUse decides whether ammunition is taken.
    if (!m_specialInUse)
        ThrowCurrent(false);
    if (m_specialInUse) {
        if (const CContainerPowers_* e = SpecialEntry(m_specialInUseIndex))
            if (PowerInRange(m_cooldowns, m_specialInUseIndex))
                m_cooldowns[static_cast<std::size_t>(m_specialInUseIndex)] = e->m_cooldown;
    }
    m_specialInUse = false;
    m_thrownObjectId = -1;
    m_heldObjectId = -1;
    m_attachNode = nullptr;
    if (m_player != nullptr)
        m_player->EndUsePower();
}

// Stores what the use needs later, so changing the current power during the animation does not
// change what is held or thrown. The attach node stays null without a power object or a node name,
// and throws then start from the eye.
void CPowerManager::TakeEntryObjects(int heldId, int thrownId, const std::string& attachName)
{
    m_heldObjectId = heldId;
    m_thrownObjectId = thrownId;
    vantry::scene::ISceneNode* node = m_powerObject != nullptr ? m_powerObject->GetSceneNode() : nullptr;
    m_attachNode = node != nullptr && !attachName.empty() ? node->getSceneNodeFromName(attachName.c_str()) : nullptr;
}

// Answers whether the current power may start now. Normal powers need ammunition; special ones
// need to be available and off cooldown. The health cost is not part of this answer;
// UseSpecialPower tests it.
bool CPowerManager::CanUsePower(bool special) const
{
    if (!IsIdle() || PowerLocalPlayerFrozen())
        return false;
    if (!special) {
        return PowerInRange(m_ammo, m_currentNormal) && m_ammo[static_cast<std::size_t>(m_currentNormal)] > 0;
    }
    return CanUseSpecialPower(m_currentSpecial);
}

// Begins a use but throws nothing yet: Update starts the animation once the weapon is hidden.
// Ammunition is not tested here, so callers ask CanUsePower first; it is taken when the object is
// thrown.
void CPowerManager::UseNormalPower()
{
    const CContainerPowers* e = NormalEntry(m_currentNormal);
    if (e == nullptr || !IsIdle())
        return;
    if (m_player != nullptr && m_player->GetWeaponManager() != nullptr)
        m_player->GetWeaponManager()->Hide();
    TakeEntryObjects(e->m_weaponId, e->m_thrownObjectId, e->m_holdNode);
    // Other players are told at the press, before the local animation has begun.
    if (PowerIsMatch())
        MpManager::Singleton->MP_AddStartUsePowerAnimMessage(PowerLocalPlayer(), e->m_type, -1);
    m_pendingState = e->m_useState;
    m_startPending = true;
    m_specialInUse = false;
}

void CPowerManager::UseSpecialPower()
{
    const CContainerPowers_* e = SpecialEntry(m_currentSpecial);
    CHealthComponent* health = PowerHealthOf(m_owner);
    if (e == nullptr || !IsIdle())
        return;
    // Health has to be above the cost, not equal to it, so paying cannot kill: a cost of 20 is
    // refused at 20 health and accepted at 21.
    if (health != nullptr && !(health->GetHealth() > static_cast<float>(e->m_healthCost)))
        return;
    // Slow takes effect immediately, with no weapon hidden and no animation, so none of the
    // pending fields are set.
    if (m_currentSpecial == GetPowerIndexByType(POWER_SLOW, true)) {
        UseSpecialPowerEffect(POWER_SLOW, true);
        return;
    }
    if (m_player != nullptr && m_player->GetWeaponManager() != nullptr)
        m_player->GetWeaponManager()->Hide();
    TakeEntryObjects(e->m_weaponId, e->m_thrownObjectId, e->m_holdNode);
    m_pendingState = e->m_useState;
    m_specialInUse = true;
    m_specialInUseIndex = m_currentSpecial;
    m_startPending = true;
}

// Stores the index unchecked; readers test the range, so an index outside the list just leaves no
// usable power.
void CPowerManager::SetNormalPower(int index)
{
    m_currentNormal = index;
    if (CLevel* level = CLevel::GetLevel())
        level->NotifyNormalPowerChanged(index);
}

void CPowerManager::SetSpecialPower(int index)
{
    m_currentSpecial = index;
    if (CLevel* level = CLevel::GetLevel())
        level->NotifySpecialPowerChanged(index);
}

// An unavailable slot leaves the current power as it is. The second argument is not used.
void CPowerManager::SetCurrentSpecialPower(int index, int)
{
    if (IsSpecialPowerOnSlotAvailable(index))
        SetSpecialPower(index);
}

// Unlocks a slot; an index outside the list changes nothing, though the level still refreshes its
// button.
void CPowerManager::GiveSpecialPower(int index)
{
    if (PowerInRange(m_specialSlots, index))
        m_specialSlots[static_cast<std::size_t>(index)].available = true;
    if (CLevel* level = CLevel::GetLevel())
        level->SetChangeSpecialPowerButtonFrames();
}

CSprite* CPowerManager::GetNormalPowerSprite(int index) const
{
    return PowerInRange(m_sprites, index) ? m_sprites[static_cast<std::size_t>(index)] : nullptr;
}

// Returns the first slot that carries the type, or -1. This is a slot number and not a record
// index; NormalIndexOfSlot converts between them.
int CPowerManager::GetPowerSlot(int type) const
{
    for (std::size_t i = 0; i < m_slotTypes.size(); ++i)
        if (m_slotTypes[i] == type)
            return static_cast<int>(i);
    return -1;
}

// Changes only which type the slot shows. Ammunition and factors are stored by record index, so
// they stay with their power when slots are rearranged.
void CPowerManager::SetPowerOnSlot(int slot, int type)
{
    if (PowerInRange(m_slotTypes, slot))
        m_slotTypes[static_cast<std::size_t>(slot)] = type;
}

// Returns the position of the first entry with this type in the record, or -1 without a record or
// a match. The record may list more entries than there are slots, so the result still needs a
// range test before it is used on a slot list.
int CPowerManager::GetPowerIndexByType(int type, bool special) const
{
    if (m_record == nullptr)
        return -1;
    if (special) {
        for (std::size_t i = 0; i < m_record->m_specialPowers.size(); ++i)
            if (m_record->m_specialPowers[i].m_type == type)
                return static_cast<int>(i);
    } else {
        for (std::size_t i = 0; i < m_record->m_normalPowers.size(); ++i)
            if (m_record->m_normalPowers[i].m_type == type)
                return static_cast<int>(i);
    }
    return -1;
}

int CPowerManager::GetPowerIndexByName(const char* name, bool special) const
{
    const int type = PowerTypeOfName(name);
    return type < 0 ? -1 : GetPowerIndexByType(type, special);
}

// Goes from slot to type to record index. If slot 0 holds type 2 and the record lists that type
// second, the result is 1, and m_ammo[1] is the count to use.
int CPowerManager::NormalIndexOfSlot(int slot) const
{
    if (!PowerInRange(m_slotTypes, slot))
        return -1;
    const int index = GetPowerIndexByType(m_slotTypes[static_cast<std::size_t>(slot)], false);
    // The ammunition and factor lists have one entry per normal slot.
    return PowerInRange(m_ammo, index) ? index : -1;
}

// The entry's maximum times the factor, rounded down: 3 with a factor of 1.5 gives 4. An unknown
// slot gives 0.
int CPowerManager::GetNormalPowerMaxAmmo(int slot) const
{
    const int index = NormalIndexOfSlot(slot);
    const CContainerPowers* e = NormalEntry(index);
    if (e == nullptr)
        return 0;
    const float max = static_cast<float>(e->m_maxAmmo) * m_ammoFactors[static_cast<std::size_t>(index)];
    // Converting a float that does not fit into an int is undefined, so results that are too
    // large, negative or not a number become 0.
    return max > 0.0f && max < 2147483648.0f ? static_cast<int>(max) : 0;
}

int CPowerManager::GetNormalPowerCrtAmmo(int slot) const
{
    const int index = NormalIndexOfSlot(slot);
    return index >= 0 ? m_ammo[static_cast<std::size_t>(index)] : 0;
}

// Adds to the slot's count and keeps it between 0 and the maximum. The return value is the room
// there was before the call, not the amount added: with 3 of 5 and an amount of 1 the count
// becomes 4 and 2 is returned. A full or unknown slot returns 0.
int CPowerManager::AddNormalPowerAmmo(int slot, int amount)
{
    const int index = NormalIndexOfSlot(slot);
    if (index < 0)
        return 0;
    const int max = GetNormalPowerMaxAmmo(slot);
    int& ammo = m_ammo[static_cast<std::size_t>(index)];
    if (ammo == max)
        return 0;
    const int previous = ammo;
    // Summed in a wider type, so a very large amount cannot overflow before it is limited.
    const long long sum = static_cast<long long>(ammo) + amount;
    ammo = sum > max ? max : sum < 0 ? 0 : static_cast<int>(sum);
    return max - previous;
}

// Affects the maximum only; the current count stays as it is until ammunition is next added.
void CPowerManager::SetNormalPowerAmmoFactor(int type, float factor)
{
    const int index = GetPowerIndexByType(type, false);
    if (PowerInRange(m_ammoFactors, index))
        m_ammoFactors[static_cast<std::size_t>(index)] = factor;
}

// Counts the record's entries, not m_specialSlots, which follows the slot count in the data. For a
// slot beyond that list the getters answer with type -1 and not available.
int CPowerManager::GetSpecialPowersSlotsCount() const
{
    return m_record != nullptr ? static_cast<int>(m_record->m_specialPowers.size()) : 0;
}

bool CPowerManager::IsSpecialPowerOnSlotAvailable(int slot) const
{
    return PowerInRange(m_specialSlots, slot) && m_specialSlots[static_cast<std::size_t>(slot)].available;
}

int CPowerManager::GetPowerTypeOnSlot(int slot) const
{
    return PowerInRange(m_specialSlots, slot) ? m_specialSlots[static_cast<std::size_t>(slot)].type : -1;
}

// The test is for less than 1 because Update lets a finished timer end below zero.
bool CPowerManager::CanUseSpecialPower(int slot) const
{
    return IsSpecialPowerOnSlotAvailable(slot) && PowerInRange(m_cooldowns, slot) &&
           m_cooldowns[static_cast<std::size_t>(slot)] < 1;
}

int CPowerManager::GetCooldown(int slot) const
{
    return PowerInRange(m_cooldowns, slot) ? m_cooldowns[static_cast<std::size_t>(slot)] : 0;
}

// Charges the cost of the special power that is currently selected, whichever effect asked for it,
// and stops the player's health from regenerating. Callers decide about god mode and check
// beforehand that the health is enough.
void CPowerManager::PayHealthCost()
{
    const CContainerPowers_* e = SpecialEntry(m_currentSpecial);
    CHealthComponent* health = PowerHealthOf(m_owner);
    if (e == nullptr || health == nullptr)
        return;
    health->SetHealth(health->GetHealth() - static_cast<float>(e->m_healthCost));
    if (m_player != nullptr)
        m_player->StopHealthRegeneration();
}

// Only slow has an effect here; other types return before any cost is paid.
void CPowerManager::UseSpecialPowerEffect(int type, bool payCost)
{
    if (type != POWER_SLOW)
        return;
    // Single-player god mode costs no health, as for every other power.
    if (payCost && !CombatSinglePlayerGodMode())
        PayHealthCost();
    const CContainerPowers_* slow = SpecialEntry(GetPowerIndexByType(POWER_SLOW, true));
    if (slow == nullptr || !Application::HasInstance())
        return;
    const CUpgradesManager* upgrades = CUpgradesManager::Singleton;
    const float m6 = upgrades != nullptr ? upgrades->GetUpgradeModifier(6) : 1.0f;
    const float m7 = upgrades != nullptr ? upgrades->GetUpgradeModifier(7) : 1.0f;
    Application* app = Application::GetInstance();
    app->m_bulletTimeFactor = slow->m_effectFactor;
    // The two upgrades add their bonuses instead of multiplying them: modifiers of 1.2 and 1.3
    // give 1.5, so a value of 4000 becomes 6000. Without upgrades both are 1 and the value stays.
    app->m_bulletTimeLeft = static_cast<int>(static_cast<float>(slow->m_effectValue) * (m6 + m7 - 1.0f));
}

void CPowerManager::HealthPack()
{
    if (PowerInRange(m_ammo, m_currentNormal))
        --m_ammo[static_cast<std::size_t>(m_currentNormal)];
    float factor = 1.0f;
    const auto* perks = m_owner != nullptr ? dynamic_cast<const MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE)) : nullptr;
    // The perk's value is a percentage: 50 makes the factor 1.5.
    if (perks != nullptr && perks->IsPerkActive(MPPerksComponent::PERK_HEALTH_PACK))
        factor = 1.0f + perks->GetPerkValue(MPPerksComponent::PERK_HEALTH_PACK_VALUE) / 100.0f;
    CHealthComponent* health = PowerHealthOf(m_owner);
    // The healed amount is cut off at the maximum health.
    if (health != nullptr)
        health->SetHealth(std::min(health->GetMaxHealth(), health->GetHealth() + HEALTH_PACK_POINTS * factor));
    if (PowerIsMatch())
        MpManager::Singleton->MP_AddHealthPackMessage(PowerLocalPlayer());
}

// Called for each melee event of the animation, so a single use can strike over several frames.
// The frame step goes along because the damage is given per second.
void CPowerManager::Melee()
{
    const int frameMs = Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
    if (!PowerIsMatch()) {
        // Health is charged only for the first strike of a use: MeleeDamage clears the flag and
        // the start of the next use sets it again.
        if (m_meleeCostPending && !CombatSinglePlayerGodMode())
            PayHealthCost();
        const CContainerPowers_* e = SpecialEntry(m_currentSpecial);
        MeleeDamage(e != nullptr ? e->m_effectFactor : 0.0f, frameMs);
        return;
    }
    MpManager* mp = MpManager::Singleton;
    const vantry::core::vector3df at = m_owner != nullptr ? m_owner->GetPosition() : vantry::core::vector3df();
    // The host judges its own blow now; a client's goes to the host.
    if (mp->IsServer())
        mp->MeleeDamageMp(50, frameMs, PowerLocalPlayer(), at, mp->GetMatchTime());
    else
        mp->MP_ClientAddMeleeMessage(PowerLocalPlayer(), frameMs, at);
}

// Hurts everything alive and enabled in the owner's zone within reach, leaving out the owner. The
// amount is for one frame: 200 per second over 16 ms with a modifier of 1 gives 3.2. In a match no
// damage is dealt here.
void CPowerManager::MeleeDamage(float damagePerSecond, int dt)
{
    const CContainerPowers_* e = SpecialEntry(m_currentSpecial);
    CZone* zone = m_owner != nullptr ? m_owner->GetZone() : nullptr;
    if (e != nullptr && zone != nullptr && !PowerIsMatch()) {
        // Squared to match the squared distances below, so a reach of 150 is compared as 22500.
        // The product is formed in a wider type to avoid integer overflow.
        const float reach = static_cast<float>(static_cast<long long>(e->m_effectValue) * e->m_effectValue);
        CDamage damage;
        damage.m_type = DAMAGE_MELEE_LIGHT;
        damage.m_amount = PowerUpgradeModifier(9) * damagePerSecond * static_cast<float>(dt) * 0.001f;
        damage.m_reactionIndex = CDamage::REACTION_RANDOM;
        damage.m_interrupts = 1;
        // A blow can kill a victim, whose death takes it out of the zone's list: walk a copy.
        const std::vector<CGameObject*> objects(zone->m_objects.begin(), zone->m_objects.end());
        for (CGameObject* object : objects) {
            if (object == nullptr || object == m_owner || !object->IsEnabled() || object->IsDead())
                continue;
            if (object->GetPosition().getDistanceFromSQ(m_owner->GetPosition()) <= reach)
                object->ReceiveDamage(damage, false);
        }
    }
    // Cleared even when nothing was hit, so a miss has its cost charged once as well.
    m_meleeCostPending = false;
}

// Keeps the hand out of walls: when the world blocks the line from the power object's node to the
// attach node, the whole object is moved back along that line.
void CPowerManager::UpdateCollision()
{
    vantry::scene::ISceneNode* node = m_powerObject != nullptr ? m_powerObject->GetSceneNode() : nullptr;
    CLevel* level = CLevel::GetLevel();
    if (m_attachNode == nullptr || node == nullptr || level == nullptr)
        return;
    // Positions are refreshed from the parent down, since the attach node's place depends on the
    // node above it.
    node->updateAbsolutePosition(false);
    m_attachNode->updateAbsolutePosition(false);
    const vantry::core::vector3df from = node->getAbsolutePosition();
    const vantry::core::vector3df attach = m_attachNode->getAbsolutePosition();
    vantry::core::vector3df hit;
    vantry::core::triangle3df triangle;
    if (!level->RayCollision(from, attach - from, hit, triangle, nullptr))
        return;
    vantry::core::vector3df back = from - attach;
    // With both nodes in the same place there is no direction to move in.
    if (back.getLengthSQ() == 0.0f)
        return;
    back.normalize();
    // The depth behind the wall plus a margin of 10: an attach point 30 past the hit moves the
    // object back by 40.
    const float distance = hit.getDistanceFrom(attach) + 10.0f;
    m_powerObject->SetPosition(m_powerObject->GetPosition() + back * distance);
}

// Receives the animation's key events; other types and empty data are ignored. The data is read as
// 32-bit integers, with the key first. Only a throw reads the second one, which says whether
// health is charged, so only that event has to supply it.
void CPowerManager::OnEvent(int type, const void* data)
{
    if (type != 7 || data == nullptr)
        return;
    const std::int32_t key = static_cast<const std::int32_t*>(data)[0];
    if (key == KEY_THROW)
        ThrowCurrent(static_cast<const std::int32_t*>(data)[1] != 0);
    else if (key == KEY_MELEE)
        Melee();
    else if (key == KEY_SLOW)
        UseSpecialPowerEffect(POWER_SLOW, true);
    else if (key == KEY_HEALTH_PACK)
        HealthPack();
}

// Launches the object chosen when the use began, so a change of the current power in the meantime
// does not matter. When no object can be had, the call logs and returns before any ammunition is
// taken.
void CPowerManager::ThrowCurrent(bool payCost)
{
    if (payCost && !CombatSinglePlayerGodMode())
        PayHealthCost();
    // The thrown object of the power in use, remembered when the use began.
    const int thrownId = m_thrownObjectId;
    CLevel* level = CLevel::GetLevel();
    CGameObject* element = level != nullptr && thrownId >= 0 ? level->GetElementById(thrownId) : nullptr;
    if (element == nullptr || m_owner == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "PowerComponent ObjectPool of type %d NOT FOUND !!!", thrownId);
        return;
    }
    // Out of the hand (the player's eye without one) along the view, with the player's own
    // motion added.
    UpdateCollision();
    // The object is reset and initialised before it is placed, so its position and the throw
    // command apply to a fresh state.
    element->ResetObject();
    element->Init(nullptr);
    vantry::core::vector3df from = m_owner->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, m_owner->GetHeight());
    if (m_attachNode != nullptr) {
        m_attachNode->updateAbsolutePosition(false);
        from = m_attachNode->getAbsolutePosition();
    }
    element->SetPosition(from);
    vantry::core::quaternion look;
    m_owner->GetQuaternionRotation(look);
    // Y is the forward axis, so turning it by the owner's rotation gives the view direction, pitch
    // included.
    const vantry::core::vector3df forward = look * vantry::core::vector3df(0.0f, 1.0f, 0.0f);
    const vantry::core::vector3df motion = m_player != nullptr ? m_player->m_controlVelocity : vantry::core::vector3df();
    // The thrown object starts its own flight from the "throw" event (a grenade flies, bounces
    // and goes off): the view, the player's motion, the thrower and the pool id.
    IC_Event_Script_Event command;
    command.name = "throw";
    // The values carry no names, so their order matters: six numbers here, then the thrower and
    // the id.
    for (float v : {forward.X, forward.Y, forward.Z, motion.X, motion.Y, motion.Z}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Real;
        value.real = v;
        command.values.push_back(value);
    }
    SScriptEventValue thrower;
    thrower.kind = SScriptEventValue::Object;
    thrower.object = m_owner;
    command.values.push_back(thrower);
    SScriptEventValue pool;
    pool.kind = SScriptEventValue::Integer;
    pool.number = thrownId;
    command.values.push_back(pool);
    element->OnEvent(CGameObject::EVENT_SCRIPT, &command);
    // Special powers pay with health and cooldown, so only a normal one loses a round. The test
    // for more than zero keeps the count from going negative.
    if (!m_specialInUse && !CombatSinglePlayerGodMode() && PowerInRange(m_ammo, m_currentNormal) &&
        m_ammo[static_cast<std::size_t>(m_currentNormal)] > 0)
        --m_ammo[static_cast<std::size_t>(m_currentNormal)];
}

// Writes the ammunition count with its list, then the factors, the special slots as type and flag,
// and the two current indices. SaveLoad reads in this same order, so both must change together.
// Cooldowns are not saved.
void CPowerManager::SaveSave(CMemoryStream* stream)
{
    stream->WriteInt(static_cast<int>(m_ammo.size()));
    for (int a : m_ammo)
        stream->WriteInt(a);
    for (float f : m_ammoFactors)
        stream->WriteFloat(f);
    for (const SpecialPowerInfo& s : m_specialSlots) {
        stream->WriteInt(s.type);
        stream->Write(s.available);
    }
    stream->WriteInt(m_currentSpecial);
    stream->WriteInt(m_currentNormal);
}

// Reads everything into local lists first and copies it over only when the stream reports no
// error, so a truncated block leaves the powers as they were. Only the ammunition has its length
// in the stream; the other lists use the sizes made by Init, which must have run before.
void CPowerManager::SaveLoad(CMemoryStream* stream)
{
    const int count = stream->ReadInt();
    const unsigned long long left = static_cast<unsigned long long>(stream->m_size) - stream->m_position;
    // The count is checked against the bytes left before memory is reserved: 1000 entries need
    // 4000 bytes, so with 100 left the block is refused and the stream marked as failed.
    if (stream->HasError() || count < 0 || static_cast<unsigned long long>(count) * 4 > left) {
        stream->SetError();
        return;
    }
    std::vector<int> ammo(static_cast<std::size_t>(count));
    for (int& a : ammo)
        a = stream->ReadInt();
    std::vector<float> factors(m_ammoFactors.size());
    for (float& f : factors)
        f = stream->ReadFloat();
    std::vector<SpecialPowerInfo> specials(m_specialSlots.size());
    for (SpecialPowerInfo& s : specials) {
        s.type = stream->ReadInt();
        stream->Read(s.available);
    }
    const int currentSpecial = stream->ReadInt();
    const int currentNormal = stream->ReadInt();
    if (stream->HasError())
        return;
    // A block written with another slot layout keeps the entries both layouts have.
    for (std::size_t i = 0; i < ammo.size() && i < m_ammo.size(); ++i)
        m_ammo[i] = ammo[i];
    m_ammoFactors = factors;
    m_specialSlots = specials;
    m_currentSpecial = currentSpecial;
    m_currentNormal = currentNormal;
    // The level is told after all members are in place, so what it shows matches the loaded
    // powers.
    if (CLevel* level = CLevel::GetLevel()) {
        level->NotifyNormalPowerChanged(m_currentNormal);
        level->NotifySpecialPowerChanged(m_currentSpecial);
    }
}
