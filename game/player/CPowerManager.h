// CPowerManager (component type 60): the on-foot player's powers beside its weapons. Normal
// powers are thrown objects with ammunition on slots (grenade 1, mine 2); special powers cost
// health, have a cool-down and must have been given (paralyze 3, slow 4, melee 7). The player
// component owns it. This holds the slots, ammunition, factors, availability and cool-downs that
// the HUD, the pick-ups, the upgrades and the checkpoint use, the slow power's bullet time and
// the health pack, and owns the first-person power object (library template 2041, 4521 in a
// match: arms with a states set). A use waits until the weapon is put away, then plays the
// power's state on the object's slot 0; the state's game events (object event 7) throw, strike,
// slow time or heal, and the use ends when slot 0 is idle again (the weapon comes back). A
// library without the power object ends a use in the update that starts it and throws a normal
// power there. Every type and slot index is checked: an unknown type maps to -1 and never
// indexes a list. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/ProgressionRecords.h"

#include <string>
#include <vector>

class CSprite;
class CStatesSetComponent;
class PlayerComponent;
namespace vantry { namespace scene { class ISceneNode; } }

class CPowerManager : public IComponent
{
public:
    static constexpr int TYPE = 60;
    enum EPowerType { POWER_GRENADE = 1, POWER_MINE = 2, POWER_PARALYZE = 3, POWER_SLOW = 4, POWER_MELEE = 7 };
    // Animation event keys (object event 7).
    static constexpr int KEY_THROW = 0, KEY_MELEE = 12, KEY_SLOW = 23, KEY_HEALTH_PACK = 39;
    static constexpr float HEALTH_PACK_POINTS = 25.0f;

    struct SpecialPowerInfo
    {
        int type = 0;
        bool available = false;
    };

    // The power object's templates in single player and in a match.
    static constexpr int POWER_OBJECT_TEMPLATE = 2041, POWER_OBJECT_TEMPLATE_MP = 4521;

    explicit CPowerManager(CGameObject* owner) : IComponent(owner) {}
    // Deletes the power object it made (a borrowed one stays its owner's).
    ~CPowerManager() override;
    CPowerManager(const CPowerManager&) = delete;
    CPowerManager& operator=(const CPowerManager&) = delete;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream*) override { return true; }
    // Takes the record (template 72, 2571 in a match) unless one was set, and lays out the slots.
    // Makes the power object from the level's library the first time (kept across levels: later
    // calls put it back under the scene root, hidden and idle) and listens to its game events.
    void Init() override;
    void Update(int dt) override;
    // Type 7 with data {int32 key, int32 parameter}: keys 0 (throw), 12 (melee), 23 (slow) and
    // 39 (health pack).
    void OnEvent(int type, const void* data) override;
    void SaveSave(CMemoryStream* stream) override;
    // Parses the whole block before it changes anything: a failed block restores nothing.
    void SaveLoad(CMemoryStream* stream) override;

    void SetRecord(const CComponentPowerManager* record) { m_record = record; }
    const CComponentPowerManager* GetRecord() const { return m_record; }
    void SetPlayer(PlayerComponent* player) { m_player = player; }

    // Never while this device's player is frozen in a match: the HUD's power buttons, the
    // special-power selector and the pad keys all ask this first.
    bool CanUsePower(bool special) const;
    // No use pending, the power object's slot 0 in an idle state (type 2) and the object
    // hidden (the use over).
    bool IsIdle() const { return !m_startPending && IsObjectIdle(); }
    void UseNormalPower();
    void UseSpecialPower();
    void SetNormalPower(int index);
    void SetCurrentNormalPower(int index) { SetNormalPower(index); }
    void SetSpecialPower(int index);
    void SetCurrentSpecialPower(int index, int unused = 0);
    void GiveSpecialPower(int index);

    int GetPowerSlot(int type) const;
    void SetPowerOnSlot(int slot, int type);
    int GetPowerIndexByType(int type, bool special) const;
    int GetPowerIndexByName(const char* name, bool special) const;
    // By normal slot; 0 for a slot or type that does not exist.
    int GetNormalPowerMaxAmmo(int slot) const;
    int GetNormalPowerCrtAmmo(int slot) const;
    // Returns the room there was (maximum - previous), 0 when full or for no such power.
    int AddNormalPowerAmmo(int slot, int amount);
    void SetNormalPowerAmmoFactor(int type, float factor);

    int GetSpecialPowersSlotsCount() const;
    bool IsSpecialPowerOnSlotAvailable(int slot) const;
    int GetPowerTypeOnSlot(int slot) const;
    bool CanUseSpecialPower(int slot) const;
    // Nothing reads it: the HUD's special selector learns the current special power from the
    // level's change notice (NotifySpecialPowerChanged).
    int GetCurrentSpecialPowerIndex() const { return m_currentSpecial; }
    int GetCurrentNormalPowerIndex() const { return m_currentNormal; }
    int GetLoadoutPower() const { return m_loadoutPower; }
    int GetCooldown(int slot) const;
    // The HUD sprite of normal power `index` (its position in the record's normal list), loaded
    // by Init with the entry's texture names; null when the entry names none. The sprite
    // manager owns it.
    CSprite* GetNormalPowerSprite(int index) const;

    // One melee blow of the current special (key 12): every enabled, living object of the
    // owner's zone other than the player within the special's reach (inclusive) takes
    // upgrade modifier 9 x dps x dt / 1000 of light melee damage. Single player only. The
    // health cost is paid by the first blow of a use only (see OnEvent).
    void MeleeDamage(float damagePerSecond, int dt);
    // Keeps the power object out of walls: with an attach node, a ray from the object's node
    // to the attach node that meets the level moves the object back, away from the attach
    // node, by the hit's distance to the attach node plus 10 units. Nothing without one.
    void UpdateCollision();
    // The first-person power object and the node of its model that holds the thrown object
    // (null: none). The power object is placed at the player's eye while it is visible. An
    // object set here is borrowed (its owner deletes it; it replaces one Init made, which is
    // deleted) and carries no states set unless it has one.
    void SetPowerObject(CGameObject* object);
    CGameObject* GetPowerObject() const { return m_powerObject; }
    CStatesSetComponent* GetPowerStates() const { return m_states; }
    void SetAttachNode(vantry::scene::ISceneNode* node) { m_attachNode = node; }
    vantry::scene::ISceneNode* GetAttachNode() const { return m_attachNode; }
    // The pooled object held in the hand during a special (null: none).
    CGameObject* GetHeldObject() const { return m_heldObject; }
    bool IsMeleeCostPending() const { return m_meleeCostPending; }

    // The slow power's bullet time (type 4 only); payCost takes the current special's health cost.
    void UseSpecialPowerEffect(int type, bool payCost);
    bool IsStartPending() const { return m_startPending; }

    std::vector<int> m_slotTypes;
    std::vector<SpecialPowerInfo> m_specialSlots;
    std::vector<float> m_ammoFactors;
    std::vector<int> m_ammo;

    // The throw of the power in use (the throw key, or at once while the power has no
    // animation): an element of its thrown-object id from the level pools, out of the
    // player's eye along its view with the player's motion added; a normal power then takes
    // one unit of ammunition (not in god mode). Without a pooled element nothing is spent.
    void ThrowCurrent(bool payCost);

private:
    // The normal list position of the power on `slot`, or -1.
    int NormalIndexOfSlot(int slot) const;
    const CContainerPowers* NormalEntry(int index) const;
    const CContainerPowers_* SpecialEntry(int index) const;
    void PayHealthCost();
    void HealthPack();
    void Melee();
    bool IsObjectIdle() const;
    // The power object: made once from the library, then put back under the scene root.
    void MakePowerObject();
    void ListenToPowerObject();
    // Remembers the entry's held and thrown objects and finds its attach node.
    void TakeEntryObjects(int heldId, int thrownId, const std::string& attachName);
    // Update steps: the end of a use, the start of a pending one, the held object.
    void EndPowerUse();
    void StartPowerUse();
    void TakeHeldObject();
    void ReleaseHeldObject();
    void GiveHeldWeaponARound();
    void PlacePowerObject(int dt);
    // The use without a power object: ends at once, throwing a normal power.
    void UseWithoutPowerObject();
    // Init's choice of the current normal power: the first outside a match; in a match the
    // power the loadout brings (or the grenade), none in the mode of one weapon for all.
    void TakeLoadoutPower();

    const CComponentPowerManager* m_record = nullptr;
    PlayerComponent* m_player = nullptr;
    int m_currentNormal = 0;
    int m_currentSpecial = 0;
    // The match loadout's power type as Init took it; 0 outside a match.
    int m_loadoutPower = 0;
    bool m_specialInUse = false;
    bool m_startPending = false;
    int m_pendingState = 0;
    int m_specialInUseIndex = -1;
    std::vector<int> m_cooldowns;
    std::vector<CSprite*> m_sprites;
    bool m_meleeCostPending = true;
    CGameObject* m_powerObject = nullptr;
    bool m_ownsPowerObject = false;
    CStatesSetComponent* m_states = nullptr;
    vantry::scene::ISceneNode* m_attachNode = nullptr;
    int m_heldObjectId = -1;
    int m_thrownObjectId = -1;
    CGameObject* m_heldObject = nullptr;
    vantry::scene::ISceneNode* m_heldNode = nullptr;
};
