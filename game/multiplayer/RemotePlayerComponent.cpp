/*
 * Drives the body that shows a remote player: it builds the weapons its record names, places the
 * body, and moves and animates it from the match's data. Load builds the weapon list, Init
 * resolves animation ids and spawns the body, and OnObjActivate hangs the weapon models on it.
 * Update then asks the manager for the next position, notes it in the player's MpPlayer, and
 * snaps, walks or idles the body there. Calls such as Fire, Reload, PlayAnimUsePower and
 * ShowLaserRay change state that the next Update carries on from. The MpPlayer is looked up by id
 * when needed, so the code copes with having none.
 */
#include "game/multiplayer/RemotePlayerComponent.h"

#include "engine/core/os.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/Platform.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatMatch.h"

#include <cmath>
#include <cstdio>

namespace {

// Which entry of a weapon's animation-name list gives each move animation (entries 3 and 4
// are not used by remote players).
const int kRemoteMoveAnimEntry[RemotePlayerComponent::ANIM_COUNT] = {0, 1, 2, 6, 5};

// Null while no manager is linked, so callers test it before they play a sound or ask for a spawn
// point.
IMpMatchPresenter* RemotePresenter(const MpManagerLink& link)
{
    return link.Manager() != nullptr ? &link.Manager()->Presenter() : nullptr;
}

} // namespace

RemotePlayerComponent::~RemotePlayerComponent()
{
    if (m_laserRay != nullptr) {
        m_laserRay->remove();
        // Gives back the reference that InitLaserRay took with grab.
        m_laserRay->drop();
    }
    ReleaseWeapons();
}

// Deletes the weapon objects this component made and empties the list. The current index goes back
// to -1 with it, since it would otherwise point into a list that has no entries.
void RemotePlayerComponent::ReleaseWeapons()
{
    for (TWeapon& w : m_weapons) {
        if (!w.owned)
            continue;
        delete w.object;
        delete w.second;
    }
    m_weapons.clear();
    m_currentWeapon = -1;
}

// Looked up at each call rather than kept as a pointer, so the answer follows the manager's
// present records.
MpPlayer* RemotePlayerComponent::Record() const
{
    return Manager() != nullptr ? Manager()->GetPlayer(m_playerId) : nullptr;
}

CAnimationComponent* RemotePlayerComponent::Animation() const
{
    return m_owner != nullptr ? dynamic_cast<CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE))
                              : nullptr;
}

bool RemotePlayerComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    // The old weapons go even when the load failed, so no entry built from an earlier record stays
    // in the list.
    ReleaseWeapons();
    if (m_record) {
        for (const CContainerWeapons& entry : m_record->m_weapons)
            BuildWeapon(entry);
    }
    return ok;
}

// Builds one list entry: the object from the library, ammunition limits and sounds from the weapon
// type's template, animation ids and attach nodes from the player's own model. Any of these may be
// missing; the entry is added all the same with those parts left at their defaults, so the list
// keeps the record's order and indices.
void RemotePlayerComponent::BuildWeapon(const CContainerWeapons& entry)
{
    CGameObjectManager* library = CombatObjectManager();
    TWeapon w;
    w.owned = true;
    w.weaponType = entry.m_weaponType;
    w.object = library != nullptr ? library->CreateObjectFromLibrary(entry.m_remoteWeaponId, nullptr) : nullptr;
    w.component = w.object != nullptr
                      ? dynamic_cast<RemoteWeaponComponent*>(w.object->GetComponent(RemoteWeaponComponent::TYPE))
                      : nullptr;
    const CComponentWeapon* config =
        library != nullptr
            ? dynamic_cast<const CComponentWeapon*>(library->GetComponentTemplateFromObject(entry.m_weaponType, 58))
            : nullptr;
    if (w.component != nullptr) {
        // The ammunition settings go in before Init, so that Init runs with them. A template
        // without fire modes gives 0 as the initial ammunition.
        if (config != nullptr) {
            w.component->SetInitialAmo(config->m_fireModes.empty() ? 0 : config->m_fireModes[0].m_initialAmmo);
            w.component->SetMaxRechargeAmo(config->m_clipSize);
            w.component->SetMaxAmo(config->m_maxAmmo);
        }
        w.component->Init();
    }
    w.available = entry.m_available;
    w.flag2 = entry.m_flag7;
    // Sounds come from the first fire mode alone. Without one both stay empty, which FireSound
    // tests for.
    if (config != nullptr && !config->m_fireModes.empty()) {
        for (const CContainerFireSound_& s : config->m_fireModes[0].m_shotSounds)
            w.fireSounds.push_back(s.m_name);
        w.loopSound = config->m_fireModes[0].m_fireLoopSound;
    }
    const CAnimationComponent* anim = Animation();
    for (int a = 0; a < ANIM_COUNT; ++a) {
        // The move animation's number is not its place in the list: number 3 takes entry 6 and
        // number 4 takes entry 5. A list too short for that leaves the id at its default.
        const std::size_t n = std::size_t(kRemoteMoveAnimEntry[a]);
        if (anim != nullptr && n < entry.m_anims.size())
            w.anims[a] = anim->GetAnimnationIdFromName(entry.m_anims[n].m_name.c_str());
    }
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (node != nullptr)
        w.attachNode = node->getSceneNodeFromName(entry.m_attachNode.c_str());
    // A second object is made when the entry names both its id (1 or more) and a node to hang it
    // on. Fire alternates between the two when the second has its weapon component.
    if (entry.m_secondWeaponId >= 1 && !entry.m_secondAttachNode.empty() && library != nullptr) {
        w.second = library->CreateObjectFromLibrary(entry.m_secondWeaponId, nullptr);
        w.secondComponent =
            w.second != nullptr
                ? dynamic_cast<RemoteWeaponComponent*>(w.second->GetComponent(RemoteWeaponComponent::TYPE))
                : nullptr;
        if (w.secondComponent != nullptr)
            w.secondComponent->Init();
        if (node != nullptr)
            w.secondAttachNode = node->getSceneNodeFromName(entry.m_secondAttachNode.c_str());
        if (w.second != nullptr)
            w.second->SetVisible(false);
    }
    // Built hidden; ShowWeapon makes the current entry's objects visible.
    if (w.object != nullptr)
        w.object->SetVisible(false);
    m_weapons.push_back(w);
}

// Sets the body up for a life, the first one or a later one through Respawn. SpawnPlayer's answer
// is not looked at, so a body without a usable spawn point still gets its weapon, its spawn
// invulnerability and its full health.
void RemotePlayerComponent::Init()
{
    m_pitch = 0.0f;
    m_laserTime = -1;
    m_nextHand = false;
    const CAnimationComponent* anim = Animation();
    // The list holds the death animation first and then the powers in reverse: entry 1 goes to
    // m_powerAnims[2] and entry 3 to m_powerAnims[0]. A list of another length leaves the ids as
    // they were.
    if (m_record && anim != nullptr && m_record->m_actionAnims.size() == 4) {
        m_deathAnim = anim->GetAnimnationIdFromName(m_record->m_actionAnims[0].c_str());
        m_powerAnims[2] = anim->GetAnimnationIdFromName(m_record->m_actionAnims[1].c_str());
        m_powerAnims[1] = anim->GetAnimnationIdFromName(m_record->m_actionAnims[2].c_str());
        m_powerAnims[0] = anim->GetAnimnationIdFromName(m_record->m_actionAnims[3].c_str());
    }
    InitPowerEffect();
    // A player holds a weapon from its spawn on: until its device names one (a change sent
    // before this device joined the match is never heard again), the first available entry is
    // shown, and the object moves with its positions.
    if (m_currentWeapon < 0) {
        for (const TWeapon& w : m_weapons)
            if (w.available) {
                SetCurrentWeapon(w.weaponType);
                break;
            }
    }
    SpawnPlayer();
    if (m_owner != nullptr) {
        if (auto* perks = dynamic_cast<MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE)))
            perks->StartSpawnInvulnerabilities();
        // The match's maximum health, whole again: a respawned body that kept its death and
        // its spent health would take no hit and give no second kill.
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
            health->ResetComponent();
            health->MP_SetMaxHealth();
        }
    }
    m_fireCount = 0;
}

// Takes the effect from the level's pool and hangs it, hidden, on the player's model. The attach
// node and the level are checked before the pool is asked, so a model without that node uses up no
// pool element.
void RemotePlayerComponent::InitPowerEffect()
{
    // Taken once: a respawn runs Init again and keeps the effect it has.
    if (m_powerEffect != nullptr || m_owner == nullptr || m_owner->GetSceneNode() == nullptr)
        return;
    vantry::scene::ISceneNode* attach = m_owner->GetSceneNode()->getSceneNodeFromName(POWER_EFFECT_NODE);
    IMpMatchLevel* level = MpLevelEffects::Level();
    if (attach == nullptr || level == nullptr)
        return;
    CGameObject* effect = level->TakePoolElement(POWER_EFFECT_TEMPLATE);
    vantry::scene::ISceneNode* node = effect != nullptr ? effect->GetSceneNode() : nullptr;
    if (node == nullptr)
        return;
    node->setVisible(false);
    attach->addChild(node);
    m_powerEffect = effect;
    m_powerEffectNode = node;
}

// Puts the body on its record's spawn point for its team; false when it stays where it was. The
// record's dead mark is cleared before the checks, so that happens even when no point can be used.
bool RemotePlayerComponent::SpawnPlayer()
{
    MpPlayer* record = Record();
    m_fireCount = 0;
    if (record != nullptr)
        record->m_dead = false;
    IMpMatchPresenter* presenter = RemotePresenter(*this);
    vantry::core::vector3df position, rotation;
    // A body with no spawn point named (set back as its player leaves the match, or one the
    // host has not placed yet) stays where it is; only a named point the level lacks is told.
    if (record == nullptr || presenter == nullptr || m_owner == nullptr || record->m_spawnPoint < 0)
        return false;
    if (!presenter->GetSpawnPoint(record->m_spawnPoint, record->m_team, position, rotation)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "No spawn point %d in the level for player %d",
                                  record->m_spawnPoint, record->m_id);
        return false;
    }
    m_owner->SetPosition(position);
    m_owner->SetRotation(rotation);
    FollowZone();
    return true;
}

// Moves the body into the zone it now stands in, and runs after each change of its position in
// this component. Where no zone holds the tested point, the body keeps the zone it has.
void RemotePlayerComponent::FollowZone()
{
    IMpMatchLevel* level = MpLevelEffects::Level();
    if (level == nullptr || m_owner == nullptr)
        return;
    // The zone that holds the middle of the body: the feet stand on the floor, where a zone's
    // box ends, and a foot a hair below it is in no zone at all (the body would stay drawn with
    // the zone it left, seen only while that one is).
    const float height = m_owner->GetHeight();
    // A body of height 2 is tested 1 above its feet; a height of 0 or less falls back to 0.5 above
    // them.
    const vantry::core::vector3df middle = m_owner->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, height > 0.0f ? 0.5f * height : 0.5f);
    CZone* zone = level->ZoneAt(middle);
    if (zone == nullptr || zone == m_owner->GetZone())
        return;
    level->PutInZone(m_owner, zone);
    m_owner->KeepCrtZoneActive(true);
}

// Brings the body back in a fixed order: enable the object, reset, then Init, which places it on
// the spawn point. The record's positions are filled in last because they are read from the body
// Init has just placed.
void RemotePlayerComponent::Respawn()
{
    if (m_owner != nullptr) {
        m_owner->Enable(true);
        if (IComponent* target = m_owner->GetComponent(14))
            target->Enable(true);
    }
    ResetComponent();
    Init();
    vantry::os::Printer::logf("Respawn player!!");
    if (MpPlayer* record = Record()) {
        // Samples from before the respawn would draw the body from its old place towards the new
        // one. With fewer than two history entries GetPositionInTime answers with its fallback
        // instead.
        record->m_received.clear();
        record->m_ownHistory.clear();
        // The shown position starts on the spawn point too: until the first positions arrive
        // the object is drawn there, not at the origin.
        if (m_owner != nullptr) {
            record->m_respawnPosition = m_owner->GetPosition();
            record->m_objectPosition = m_owner->GetPosition();
        }
    }
    m_fireCount = 0;
}

// Runs one frame. The laser part comes before the early return so that a dead player's ray is
// hidden too. After it the order is regeneration, next position, movement, weapons, timers and the
// upper body's bend.
void RemotePlayerComponent::Update(int dt)
{
    MpPlayer* record = Record();
    const bool dead = record != nullptr && record->IsDead();
    if (dead) {
        if (RemoteWeaponComponent* weapon = GetCurrentWeaponComponent())
            weapon->StopMuzzleEffect();
        m_laserTime = -1;
    }
    // Tried again on each update until a ray exists, since it needs both the laser weapon and a
    // model.
    if (m_laserRay == nullptr)
        InitLaserRay();
    // ShowLaserRay sets 1: the next update counts down to 0 and keeps the ray, and the one after
    // counts to -1 and hides it, unless another shot has set the time again.
    if (m_laserTime >= 0) {
        --m_laserTime;
        // The ray stops at the level's collision between its source and its target.
        if (m_laserSource != nullptr)
            m_laserTarget = MpLevelEffects::LaserEnd(m_laserSource->getAbsolutePosition(), m_laserTarget);
    }
    if (m_laserRay != nullptr) {
        if (m_laserTime >= 0)
            m_laserRay->UpdateBox(m_laserTarget, 30);
        else
            m_laserRay->setVisible(false);
    }
    if (dead || record == nullptr || m_owner == nullptr)
        return;
    if (MPPerksComponent* perks = record->GetPerks()) {
        const float maximum = record->GetMaxHealth();
        const float health = record->GetHealth();
        // The perk's value is the percentage of maximum health regained per second. With a maximum
        // of 100, a value of 5 and a dt of 20, this frame adds 20 * 5 * 0.001 = 0.1.
        if (perks->IsPerkActive(MPPerksComponent::PERK_REGENERATION) && health < maximum)
            record->SetHealth(health + float(dt) * (maximum * perks->GetPerkValue(MPPerksComponent::PERK_REGENERATION) /
                                                    100.0f) * 0.001f);
    }
    MpManager& manager = *Manager(); // Record() found a player, so there is a manager
    bool snap = false;
    const vantry::core::vector3df next = manager.GetNextRenderPosition(m_playerId, snap);
    PlayerPosition shown;
    shown.x = next.X;
    shown.y = next.Y;
    shown.z = next.Z;
    shown.time = manager.GetMatchTime();
    record->AddShownPosition(shown);
    // The animations belong to the weapon entry, so without a current weapon the body is neither
    // moved nor animated.
    if (m_currentWeapon >= 0) {
        // A snap puts the body there at once, with no walking animation for the jump. Otherwise a
        // distance above 1 is walked.
        if (snap) {
            m_owner->SetPosition(next);
            FollowZone();
        } else if (next.getDistanceFrom(m_owner->GetPosition()) > 1.0f) {
            MoveTo(next);
        } else {
            // A step too short to walk: the body stands, but on the place its samples give,
            // which is the place the shown history records and the host rewinds hits to. Left
            // where it was, it would stand up to a unit off, and shots aimed at what the
            // screen shows would pass beside the place they are judged at.
            m_owner->SetPosition(next);
            FollowZone();
            const int idle = m_weapons[std::size_t(m_currentWeapon)].anims[ANIM_IDLE];
            // The id test keeps the idle loop from being started afresh each frame, and a power
            // animation is left to run to its end first.
            if (GetCurrentAnim() != idle && !(IsAnimPowerPlay() && !IsCurrentAnimFinished()))
                PlayAnim(idle, true);
        }
    }
    if (RemoteWeaponComponent* weapon = GetCurrentWeaponComponent())
        weapon->Update(dt);
    if (m_currentWeapon >= 0 && m_weapons[std::size_t(m_currentWeapon)].secondComponent != nullptr)
        m_weapons[std::size_t(m_currentWeapon)].secondComponent->Update(dt);
    record->UpdateTimers(dt, vantry::os::Timer::getRealTime());
    // Copied after the movement, so the record holds this frame's place; MpPlayer::GetPosition
    // falls back on it when the player has no object.
    record->m_objectPosition = m_owner->GetPosition();
    BendUpperBody();
    // The power effect shows only while the kind-7 power plays.
    if (m_powerEffectNode != nullptr && m_powerEffectNode->isVisible() && GetCurrentAnim() != m_powerAnims[1])
        m_powerEffectNode->setVisible(false);
}

// Tilts the upper body to the aim pitch by sharing the angle among five bones. At a pitch of 30
// degrees, a is -30 degrees in radians: Bip01_Spine turns by -12 degrees and each of the others by
// -6. A model without the root node is left alone, and a missing bone is skipped.
void RemotePlayerComponent::BendUpperBody()
{
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    vantry::scene::ISceneNode* root = node != nullptr ? node->getSceneNodeFromName("Bip01") : nullptr;
    if (root == nullptr)
        return;
    static const char* const kBones[] = {"Bip01_Spine", "Bip01_Spine1", "Bip01_Neck", "Bip01_L_Clavicle",
                                         "Bip01_R_Clavicle"};
    static const float kShares[] = {0.4f, 0.2f, 0.2f, 0.2f, 0.2f};
    static_assert(sizeof(kBones) / sizeof(kBones[0]) == sizeof(kShares) / sizeof(kShares[0]),
                  "one share per bone");
    const float a = -m_pitch * (3.14159265358979f / 180.0f);
    // Every parent chain is read before any bone turns, so a bone's turn does not move the
    // frame its children are bent in.
    vantry::scene::ISceneNode* bones[5] = {};
    vantry::core::quaternion parents[5];
    for (int i = 0; i < 5; ++i) {
        bones[i] = node->getSceneNodeFromName(kBones[i]);
        if (bones[i] == nullptr)
            continue;
        vantry::core::quaternion p;
        // Gathers the parents' rotations up to and including the root, the outermost first in the
        // product. Stopping there leaves out the body's own turn, so the bend does not depend on
        // where the player faces.
        for (vantry::scene::ISceneNode* up = bones[i]->getParent(); up != nullptr; up = up->getParent()) {
            p = up->getRotation() * p;
            if (up == root)
                break;
        }
        parents[i] = p;
    }
    for (int i = 0; i < 5; ++i) {
        if (bones[i] == nullptr)
            continue;
        vantry::core::quaternion inverse = parents[i];
        inverse.makeInverse();
        const vantry::core::quaternion q(kShares[i] * a, 0.0f, 0.0f);
        // Turning by q in the frame above the root and then going back through the inverse gives
        // the same turn in the bone's parent frame, so bones whose parents are oriented
        // differently still bend about one common X axis. The turn is laid over the bone's present
        // rotation and does not replace it.
        bones[i]->setRotation(inverse * q * parents[i] * bones[i]->getRotation());
    }
}

// Hangs the weapon models on the nodes BuildWeapon found, which it did not do itself, then applies
// the skin and shows the current weapon. An entry whose object or node is missing is passed over.
void RemotePlayerComponent::OnObjActivate()
{
    SetSkin(m_skin);
    for (std::size_t i = 0; i < m_weapons.size(); ++i) {
        TWeapon& w = m_weapons[i];
        if (w.object != nullptr && w.attachNode != nullptr && w.object->GetSceneNode() != nullptr)
            w.attachNode->addChild(w.object->GetSceneNode());
        if (w.second != nullptr && w.secondAttachNode != nullptr && w.second->GetSceneNode() != nullptr)
            w.secondAttachNode->addChild(w.second->GetSceneNode());
    }
    ShowWeapon(m_currentWeapon, true);
}

void RemotePlayerComponent::OnEvent(int type, const void* data)
{
    if (type == 9 || type == 12)
        ReceiveDamage(data);
}

// Takes no health: it answers whether the player is already dead, by the record or, without one,
// by the body. OnEvent does not use the answer.
bool RemotePlayerComponent::ReceiveDamage(const void* /*damage*/)
{
    const MpPlayer* record = Record();
    return record != nullptr ? record->IsDead() : m_owner != nullptr && m_owner->IsDead();
}

// Picks the move animation from the cosine between the step and the facing, both of length 1. The
// owner must exist, which MoveTo checks first.
int RemotePlayerComponent::MoveAnimFor(const vantry::core::vector3df& p) const
{
    vantry::core::vector3df d = p - m_owner->GetPosition();
    if (d.getLengthSQ() > 0.0f)
        d.normalize();
    // The object faces along its Y axis (the world's up is Z).
    vantry::core::quaternion q;
    m_owner->GetQuaternionRotation(q);
    const vantry::core::vector3df f = q * vantry::core::vector3df(0.0f, 1.0f, 0.0f);
    const float c = d.dotProduct(f);
    if (c > FORWARD_COS)
        return ANIM_FORWARD;
    if (c < -FORWARD_COS)
        return ANIM_BACKWARD;
    // The sign tells the two sides apart. Facing (0, 1), a step along (-1, 0) gives 1 and
    // ANIM_SIDE_A; a step along (1, 0) gives -1 and ANIM_SIDE_B.
    return d.Y * f.X - d.X * f.Y >= 0.0f ? ANIM_SIDE_A : ANIM_SIDE_B;
}

// The animation is chosen before the body moves, because MoveAnimFor measures the step from the
// present position; afterwards the step would have no length.
void RemotePlayerComponent::MoveTo(const vantry::core::vector3df& p)
{
    if (m_owner == nullptr)
        return;
    if (m_currentWeapon >= 0) {
        const int id = m_weapons[std::size_t(m_currentWeapon)].anims[MoveAnimFor(p)];
        if (GetCurrentAnim() != id && !(IsAnimPowerPlay() && !IsCurrentAnimFinished()))
            PlayAnim(id, true);
    }
    m_owner->SetPosition(p);
    FollowZone();
}

// --- Weapons ---

void RemotePlayerComponent::ShowWeapon(int index, bool show)
{
    // An index of -1 is a normal argument here, as it stands for no current weapon.
    if (index < 0 || index >= int(m_weapons.size()))
        return;
    TWeapon& w = m_weapons[std::size_t(index)];
    if (w.object != nullptr)
        w.object->SetVisible(show);
    if (w.second != nullptr)
        w.second->SetVisible(show);
}

// An unknown type keeps the current weapon, which is hidden and shown again. The shot count
// restarts, so the next shot is one that sounds.
void RemotePlayerComponent::SetCurrentWeapon(int type)
{
    ShowWeapon(m_currentWeapon, false);
    const int index = GetWeaponIndexByType(type);
    if (index >= 0)
        m_currentWeapon = index;
    ShowWeapon(m_currentWeapon, true);
    m_fireCount = 0;
}

int RemotePlayerComponent::GetCurrentWeaponType() const
{
    return GetWeaponTypeByIndex(m_currentWeapon);
}

RemoteWeaponComponent* RemotePlayerComponent::GetCurrentWeaponComponent() const
{
    return GetWeaponComponent(m_currentWeapon);
}

int RemotePlayerComponent::GetWeaponTypeByIndex(int i) const
{
    return i >= 0 && i < int(m_weapons.size()) ? m_weapons[std::size_t(i)].weaponType : -1;
}

// The first entry of the type wins. The -1 for an unknown type can go straight to
// GetWeaponComponent, which answers it with null.
int RemotePlayerComponent::GetWeaponIndexByType(int type) const
{
    for (std::size_t i = 0; i < m_weapons.size(); ++i)
        if (m_weapons[i].weaponType == type)
            return int(i);
    return -1;
}

RemoteWeaponComponent* RemotePlayerComponent::GetWeaponComponent(int i) const
{
    return i >= 0 && i < int(m_weapons.size()) ? m_weapons[std::size_t(i)].component : nullptr;
}

// The pointer leads into the weapon list, so it must not be kept across a Load, which empties and
// rebuilds the list.
const RemotePlayerComponent::TWeapon* RemotePlayerComponent::GetWeapon(int i) const
{
    return i >= 0 && i < int(m_weapons.size()) ? &m_weapons[std::size_t(i)] : nullptr;
}

// Marks every entry of the type, whereas GetWeaponIndexByType finds just the first.
void RemotePlayerComponent::SetWeaponAvailable(int type)
{
    for (TWeapon& w : m_weapons)
        if (w.weaponType == type)
            w.available = true;
}

bool RemotePlayerComponent::GetWeaponAvailable(int i) const
{
    return i >= 0 && i < int(m_weapons.size()) && m_weapons[std::size_t(i)].available;
}

int RemotePlayerComponent::GetAmmo(int i) const
{
    const RemoteWeaponComponent* c = GetWeaponComponent(i);
    return c != nullptr ? c->GetAmmo() : 0;
}

int RemotePlayerComponent::GetTotalAmmo(int i) const
{
    const RemoteWeaponComponent* c = GetWeaponComponent(i);
    return c != nullptr ? c->GetTotalAmmo() : 0;
}

// Returns what SetTotalAmmo returns, or 0 when the type is unknown or its entry has no component.
int RemotePlayerComponent::AddToTotalAmmo(int amount, int type)
{
    RemoteWeaponComponent* c = GetWeaponComponent(GetWeaponIndexByType(type));
    return c != nullptr ? c->SetTotalAmmo(c->GetTotalAmmo() + amount) : 0;
}

// Shows one shot of the current weapon. With a second weapon component, every other shot goes to
// both, the two flags split between them; after Init the first object begins alone. A sound comes
// on the first of each shotsPerSound shots: with 3, on shots 1, 4 and 7.
void RemotePlayerComponent::Fire(int /*ignored*/, int shotsPerSound)
{
    if (m_currentWeapon < 0)
        return;
    TWeapon& w = m_weapons[std::size_t(m_currentWeapon)];
    if (w.secondComponent != nullptr) {
        if (m_nextHand) {
            if (w.component != nullptr)
                w.component->DoFire(true, false);
            w.secondComponent->DoFire(false, true);
        } else if (w.component != nullptr) {
            w.component->DoFire(true, true);
        }
        m_nextHand = !m_nextHand;
    } else if (w.component != nullptr) {
        w.component->DoFire(true, true);
    }
    if (m_fireCount == 0)
        FireSound(0);
    if (++m_fireCount >= shotsPerSound)
        m_fireCount = 0;
}

void RemotePlayerComponent::Reload(int type)
{
    // Entry 0 is the record's first weapon, a weapon like the others: it reloads too, or the
    // shooter's reloads would never refill its counted magazine and each shot would take it
    // further below empty. Only an unknown type (-1) reloads nothing.
    const int index = GetWeaponIndexByType(type);
    if (index >= 0 && m_weapons[std::size_t(index)].component != nullptr)
        m_weapons[std::size_t(index)].component->DoReload();
    // This ends the loop sound of the weapon in hand, which need not be the type reloaded, and it
    // happens for an unknown type too.
    FireStopSound(0);
    m_fireCount = 0;
}

void RemotePlayerComponent::PlayAt(const std::string& sound)
{
    IMpMatchPresenter* presenter = RemotePresenter(*this);
    if (presenter == nullptr || sound.empty() || m_owner == nullptr)
        return;
    const vantry::core::vector3df at = m_owner->GetPosition();
    // The position is a local variable, so the pointer passed here is good for the duration of the
    // call and no longer.
    presenter->PlaySound(sound.c_str(), &at, SOUND_DISTANCE);
}

void RemotePlayerComponent::FireSound(int /*ignored*/)
{
    if (m_currentWeapon < 0)
        return;
    TWeapon& w = m_weapons[std::size_t(m_currentWeapon)];
    IMpMatchPresenter* presenter = RemotePresenter(*this);
    // The loop sound is started just when it is not already playing, since this runs repeatedly
    // while the weapon fires.
    if (presenter != nullptr && !w.loopSound.empty() && !presenter->IsSoundPlaying(w.loopSound.c_str()))
        PlayAt(w.loopSound);
    if (w.fireSounds.empty())
        return;
    // Takes the shot sounds in turn and moves on before playing: with three sounds, index 0 goes
    // to 1, then 2, then back to 0. A single sound stays at 0.
    w.fireSoundIndex = w.fireSoundIndex + 1 >= int(w.fireSounds.size()) ? 0 : w.fireSoundIndex + 1;
    PlayAt(w.fireSounds[std::size_t(w.fireSoundIndex)]);
}

// Fades out the loop sound; shot sounds already started are left to end by themselves.
void RemotePlayerComponent::FireStopSound(int /*ignored*/)
{
    if (m_currentWeapon < 0)
        return;
    const TWeapon& w = m_weapons[std::size_t(m_currentWeapon)];
    IMpMatchPresenter* presenter = RemotePresenter(*this);
    if (presenter != nullptr && !w.loopSound.empty() && presenter->IsSoundPlaying(w.loopSound.c_str()))
        presenter->StopSound(w.loopSound.c_str(), FIRE_STOP_FADE);
}

// --- Animations ---

int RemotePlayerComponent::GetCurrentAnim() const
{
    const CAnimationComponent* anim = Animation();
    // Without an animation component the last id given to PlayAnim is used, so comparisons with
    // the current animation still work.
    return anim != nullptr ? anim->GetCurrentAnimationID() : m_currentAnim;
}

// A negative id leaves the running animation alone. The loop setting follows the start because it
// applies to whichever animation is current.
void RemotePlayerComponent::PlayAnim(int id, bool loop)
{
    if (id < 0)
        return;
    m_currentAnim = id;
    if (CAnimationComponent* anim = Animation()) {
        anim->PlayAnimation(id);
        anim->SetCurrentAnimationLoop(loop);
    }
}

bool RemotePlayerComponent::IsCurrentAnimFinished() const
{
    const CAnimationComponent* anim = Animation();
    // True without an animation component, so that a power animation which cannot run does not
    // hold back idle or walking.
    return anim == nullptr || anim->IsCurrentAnimFinished();
}

// Kinds 1 and 5 share one animation; kinds without an animation do nothing. It is not looped, so
// once it finishes Update and MoveTo go back to idle or walking.
void RemotePlayerComponent::PlayAnimUsePower(int kind)
{
    int id = -1;
    if (kind == 1 || kind == 5)
        id = m_powerAnims[0];
    else if (kind == 7)
        id = m_powerAnims[1];
    else if (kind == 2)
        id = m_powerAnims[2];
    if (id < 0)
        return;
    // Done before the return below, so a kind-7 power used again while its animation still runs
    // shows the effect. Update hides it once another animation is current.
    if (kind == 7 && m_powerEffectNode != nullptr)
        m_powerEffectNode->setVisible(true);
    if (GetCurrentAnim() == id)
        return;
    PlayAnim(id, false);
}

bool RemotePlayerComponent::IsAnimPowerPlay() const
{
    const int current = GetCurrentAnim();
    // A negative current id is ruled out first, since it could equal the id of a power whose
    // animation is not set.
    return current >= 0 && (current == m_powerAnims[0] || current == m_powerAnims[1] || current == m_powerAnims[2]);
}

void RemotePlayerComponent::PlayAnimDeath()
{
    // Not looped, and Update returns early for a dead player, so neither idle nor walking replaces
    // it.
    PlayAnim(m_deathAnim, false);
}

// --- Laser, flag, skin ---

void RemotePlayerComponent::InitLaserRay()
{
    // Makes the ray once, hidden, for a player with the laser weapon and a model; further calls
    // return at the check below.
    const int laser = GetWeaponIndexByType(LASER_WEAPON);
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (laser < 0 || node == nullptr || m_laserRay != nullptr)
        return;
    m_laserRay = new CLaserRaySceneNode(node, false);
    // Held here too, so the ray outlives a model destroyed before this component.
    m_laserRay->grab();
    m_laserRay->SetTexture(WeaponTexture("lightningray.tga"));
    m_laserRay->SetWidth(30);
    m_laserRay->UpdateBox(m_laserTarget, 30);
    m_laserRay->SetTarget(&m_laserTarget);
    m_laserRay->setVisible(false);
    const RemoteWeaponComponent* weapon = m_weapons[std::size_t(laser)].component;
    // Looked up this one time. While the source is null, ShowLaserRay leaves the ray's position
    // alone and Update does not cut the ray at the level's collision.
    if (weapon != nullptr && weapon->GetRecord() != nullptr)
        m_laserSource = node->getSceneNodeFromName(weapon->GetRecord()->m_muzzleNode.c_str());
}

// Aims the ray from the laser's source node at the target, or at the one it already has when
// keepTarget is set; the target argument is then ignored.
void RemotePlayerComponent::ShowLaserRay(const vantry::core::vector3df& target, bool keepTarget)
{
    if (!keepTarget)
        m_laserTarget = target;
    if (m_laserRay != nullptr) {
        if (m_laserSource != nullptr) {
            m_laserSource->setVisible(true);
            m_laserRay->setPosition(m_laserSource->getAbsolutePosition());
        }
        m_laserRay->setVisible(true);
    }
    m_laserTime = 1;
}

// Hangs the flag on the Bip01 bone so that it moves with the body. It is reset and set to the zero
// position first, so no offset from its earlier place remains.
void RemotePlayerComponent::AddFlag(CGameObject* flag)
{
    if (flag == nullptr)
        return;
    flag->ResetObject();
    flag->SetPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
    flag->Enable(true);
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    vantry::scene::ISceneNode* bone = node != nullptr ? node->getSceneNodeFromName("Bip01") : nullptr;
    if (bone != nullptr && flag->GetSceneNode() != nullptr)
        bone->addChild(flag->GetSceneNode());
    // Kept without ownership: the destructor does not delete the flag.
    m_flag = flag;
}

// Keeps a copy, so the caller's configuration need not outlive this call. Null drops the copy, and
// SetSkin then turns to the levels manager's list.
void RemotePlayerComponent::LoadConfig(const CComponentSkin_Config* config)
{
    m_skinConfig.reset(config != nullptr ? new CComponentSkin_Config(*config) : nullptr);
}

// Puts a skin's texture on the body. The component's own list is used when it has entries, else
// the levels manager's. An index outside the list changes nothing.
void RemotePlayerComponent::SetSkin(int index)
{
    const CComponentSkin_Config* skins = m_skinConfig != nullptr && !m_skinConfig->m_skins.empty()
                                             ? m_skinConfig.get()
                                             : CLevelsManager::Singleton ? CLevelsManager::Singleton->GetSkins() : nullptr;
    // With no list at hand, an index from 0 to 255 is still remembered, and OnObjActivate applies
    // it later through m_skin.
    const int count = skins != nullptr ? int(skins->m_skins.size()) : 256;
    if (index < 0 || index >= count)
        return;
    m_skin = index;
    if (skins == nullptr || m_owner == nullptr)
        return;
    const char* name = skins->m_skins[std::size_t(index)].m_textureName.c_str();
    if (!IsDataFolderName(name)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Skin texture refused (it must lie inside the data folder)");
        return;
    }
    const vantry::intrusive_ptr<vantry::video::ITexture> texture = g_customResFactory.getTexture(name);
    if (!texture)
        return;
    // The model's own materials, then the hurt, death and paralysis materials the health
    // component laid over them, so an effect shows the player in its skin.
    m_owner->ChangeTextureOnMaterial(0, texture, Platform::s_isOpenGLES2 ? "DiffuseDarkMap" : "DiffuseMap");
    if (const auto* health = dynamic_cast<const CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
        for (int kind = 0; kind < 3; ++kind) {
            const int set = health->GetEffectMaterialSet(kind);
            // A negative set number marks an effect with no materials to change.
            if (set >= 0)
                m_owner->ChangeTextureOnMaterial(set, texture, "DiffuseMap");
        }
    }
}
