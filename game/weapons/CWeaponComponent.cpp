/*
 * Runs a held weapon: it loads the record, builds sprites, models, muzzle objects, sounds and a
 * laser from it, and keeps the clip and reserve of each fire mode. Load comes first, then Init,
 * which finds the states set, builds the parts in CommonInit and fills the ammunition in
 * ResetWeapon. The per-mode lists share one index, the fire mode, and GetFireModeCount is the
 * bound that guards them. Ammunition moves from reserve to clip in DoReload, while the visible
 * weapon is driven by switching states on slot 0 of the states set. A checkpoint stores the counts
 * and two factors, and must be read back after the lists are built.
 */
#include "game/weapons/CWeaponComponent.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPowerManager.h"
#include "game/render/CVeskSceneManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatMatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using vantry::core::vector3df;

namespace {

// The state types whose first state the weapon looks up, in the order of its index table.
const int WeaponStateTypes[CWeaponComponent::STATE_TYPE_COUNT] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 19, 20, 35, 36};

SoundId WeaponSound(const std::string& name)
{
    // An empty name or a missing sound manager gives null, so users of the stored sounds have to
    // test for null before playing one.
    if (name.empty() || AuvoSoundManager::Singleton == nullptr)
        return nullptr;
    return AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str());
}

// A count from a record value times a factor: truncated towards zero, NaN as 0, and held
// inside the 32-bit range (factors come from saves).
int WeaponCount(float value)
{
    // NaN is the one value that does not equal itself. It has to be caught first, since it would
    // pass both range tests below and reach the cast.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2 to the power 31. Values from there on would leave
    // almost no room before the cast overflows, which is undefined behaviour, so they are answered
    // without casting.
    if (value >= 2147483520.0f)
        return 2147483647;
    if (value <= -2147483520.0f)
        return -2147483647;
    return static_cast<int>(value);
}

// Brings a 64-bit result back into a 32-bit count. The lower bound is -2147483647, the same as in
// WeaponCount, so both helpers share one symmetric range.
std::int32_t WeaponClampCount(long long v)
{
    return static_cast<std::int32_t>(v > 2147483647LL ? 2147483647LL : v < -2147483647LL ? -2147483647LL : v);
}

CGameObjectManager* WeaponObjectManager()
{
    return CombatObjectManager();
}

} // namespace

// Defined here and held by pointer, so code that includes the class header does not need the
// record's type. The component owns the holder and deletes it last in its destructor.
struct CWeaponComponent::SRecordHolder
{
    TComponentRecord<CComponentWeapon> record;
};

// Only the record holder is made here. Scene nodes, sounds and ammunition lists wait for Init,
// because they depend on the loaded record and on the owner's other components.
CWeaponComponent::CWeaponComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder)
{
    if (m_owner != nullptr)
        m_owner->AddListener(this);
}

CWeaponComponent::~CWeaponComponent()
{
    // Muzzle objects and the placement preview were created by this component and are deleted by
    // it; entries may be null, which delete accepts. The attached models are not deleted here,
    // because AttachModel left them to their parent nodes.
    for (CGameObject* o : m_muzzleObjects)
        delete o;
    for (CGameObject* o : m_muzzleObjects2)
        delete o;
    delete m_previewObject;
    // The laser node's one reference is its parent's (the node hands its creation reference
    // to the parent): leaving the parent lets it go. The crosshair sprite stays with the sprite
    // manager: its one entry per name may be drawn by another weapon of the same record.
    if (m_laserNode != nullptr)
        m_laserNode->remove();
    delete m_record;
}

const CComponentWeapon* CWeaponComponent::GetRecord() const
{
    return m_record->record.Get();
}

// Succeeds only if the record loads and has at least one fire mode. With an unusable record
// GetFireModeCount answers 0, so the per-mode loops and range checks elsewhere do nothing instead
// of indexing an empty list. For a usable one the level is asked ahead of time for the projectiles
// and the power-up.
bool CWeaponComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record->record.Load(stream, m_template);
    const CComponentWeapon* record = GetRecord();
    // A weapon record needs a fire mode: every per-mode list is indexed by the current one.
    m_recordUsable = record != nullptr && !record->m_fireModes.empty();
    if (record != nullptr && record->m_fireModes.empty())
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Weapon %s has no fire mode: it is unusable",
                                  record->m_name.c_str());
    CLevel* level = CLevel::GetLevel();
    if (m_recordUsable && level != nullptr) {
        for (const CContainerMultiFire& mode : record->m_fireModes)
            if (mode.m_projectileId >= 0)
                level->RequestElementById(mode.m_projectileId);
        if (record->m_powerUpId > 0)
            level->RequestElementById(record->m_powerUpId);
    }
    return ok && m_recordUsable;
}

// The common bound for fire-mode indices. A mode below this count also proves that the record
// exists, which is why HasContinousFire and GetReculAnim read the record without a null test of
// their own.
int CWeaponComponent::GetFireModeCount() const
{
    const CComponentWeapon* record = GetRecord();
    return record != nullptr && m_recordUsable ? static_cast<int>(record->m_fireModes.size()) : 0;
}

bool CWeaponComponent::IsState(int slot, int type) const
{
    return m_statesSet != nullptr && m_statesSet->GetCurrentStateTypeOnSlot(slot) == type;
}

// Translates a state type into the index cached by CommonInit. Type 19, for example, stands at
// position 9 of WeaponStateTypes, so the answer is m_stateIndex[9]. The result is -1 for a type
// outside the table, and also when there was no states set to ask.
int CWeaponComponent::StateIndex(int type) const
{
    for (int i = 0; i < STATE_TYPE_COUNT; ++i)
        if (WeaponStateTypes[i] == type)
            return m_stateIndex[i];
    return -1;
}

// Does nothing when the weapon lacks the state, so callers may ask for one without checking first.
void CWeaponComponent::SetStateType(int type)
{
    const int index = StateIndex(type);
    if (m_statesSet != nullptr && index >= 0)
        m_statesSet->SetStateOnSlot(0, index, 2, false);
}

void CWeaponComponent::Init()
{
    // The states set must be found before CommonInit runs, because that fills the state index
    // table from it and would store -1 throughout otherwise.
    if (m_owner != nullptr) {
        m_statesSet = dynamic_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
        if (m_statesSet != nullptr) {
            m_statesSet->AddTrackListener(this);
            m_statesSet->AddStateEndListener(this);
        }
    }
    CommonInit();
    ResetWeapon();
    // ResetWeapon has just loaded the clips, so for a clip that is already full this second pass
    // takes nothing from the reserve.
    InitWeapon();
    // A weapon whose record asks for it is drawn in the first-person pass: after the world,
    // with the wider field of view of the held weapons.
    const CComponentWeapon* record = GetRecord();
    if (record != nullptr && record->m_weaponLayer && m_owner != nullptr && m_owner->GetSceneNode() != nullptr)
        SetRenderingLayer(m_owner->GetSceneNode(), CVeskSceneManager::LAYER_WEAPON);
}

// Rebuilds the weapon for another life. Clearing the flag makes CommonInit renew its one-time
// parts, and ammunition and factors return to their starting values, so a checkpoint has to be
// loaded after this call. The states set found by Init is kept and its listeners are not
// registered again.
void CWeaponComponent::ReInit()
{
    m_initialized = false;
    CommonInit();
    ResetWeapon();
}

void CWeaponComponent::AttachModel(const std::string& file, const std::string& nodeName)
{
    if (file.empty() || nodeName.empty() || m_owner == nullptr || m_owner->GetSceneNode() == nullptr)
        return;
    vantry::scene::ISceneNode* attach = m_owner->GetSceneNode()->getSceneNodeFromName(nodeName.c_str());
    if (attach == nullptr)
        return;
    vantry::scene::ISceneNode* model = ConstructObjectScene(file.c_str());
    if (model == nullptr)
        return;
    attach->addChild(model);
    // The parent node now holds the model, so the reference from its construction is given up. The
    // list entry below is a plain pointer; CommonInit uses the list to tell whether models were
    // already attached.
    model->drop();
    m_attachedModels.push_back(model);
}

// Works in two layers: blocks under !m_initialized build parts from the record, while the rest
// resets timers, ammunition and visibility on each call. The order matters, as the laser at the
// end hangs on a muzzle node found earlier. The states set must already be known.
void CWeaponComponent::CommonInit()
{
    const CComponentWeapon* record = GetRecord();
    m_spreadAngle = 0.0f;
    m_scoped = false;
    m_fireSoundTurn = -1;
    // For the timers -1 means not running; Hide tests for 0 or more to see whether a lock is in
    // progress.
    m_lockTimer = -1;
    m_lockGrace = -1;
    m_lockTargetAimed = false;
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (!m_initialized) {
        m_crosshair = nullptr;
        // The crosshair sprite over every texture its record names (each a name inside the
        // data folder).
        std::vector<const char*> textures;
        if (record != nullptr)
            for (const auto& t : record->m_hudSpriteTextures)
                textures.push_back(t.m_texture.c_str());
        // This test is true for an empty list as well, so the condition below checks separately
        // that there are textures. One unacceptable name leaves the weapon without a crosshair.
        const bool namesInside = std::all_of(textures.begin(), textures.end(), [](const char* n) { return IsDataFolderName(n); });
        if (record != nullptr && !textures.empty() && namesInside && CSpriteManager::Singleton != nullptr &&
            IsDataFolderName(record->m_hudSprite.c_str())) {
            if (textures.size() == 1)
                CSpriteManager::Singleton->LoadSprite(record->m_hudSprite.c_str(), textures[0], false);
            else
                CSpriteManager::Singleton->LoadSprite(record->m_hudSprite.c_str(), textures, false);
            m_crosshair = CSpriteManager::Singleton->GetSprite(record->m_hudSprite.c_str());
        }
        for (int i = 0; i < STATE_TYPE_COUNT; ++i)
            m_stateIndex[i] = m_statesSet != nullptr ? m_statesSet->GetStateIdx(WeaponStateTypes[i]) : -1;
        // These objects are owned here, so they are deleted before the lists are cleared and the
        // pointers to them lost. On the first initialisation the lists are empty.
        for (CGameObject* o : m_muzzleObjects)
            delete o;
        for (CGameObject* o : m_muzzleObjects2)
            delete o;
        m_muzzleObjects.clear();
        m_muzzleObjects2.clear();
        // Unlike the objects above, the nodes belong to the owner's scene, so their pointers are
        // just forgotten.
        m_muzzleNodes.clear();
        m_muzzleNodes2.clear();
        m_fireSounds.clear();
        m_reloadSounds.clear();
        m_loopSounds.clear();
        m_stopSounds.clear();
        delete m_previewObject;
        m_previewObject = nullptr;
        // The first-person models are built once: a re-initialisation (each respawn) keeps them
        // instead of attaching another copy below the same nodes.
        if (record != nullptr && m_attachedModels.empty()) {
            AttachModel(record->m_modelFile, record->m_modelNode);
            AttachModel(record->m_model2File, record->m_model2Node);
        }
        m_collisionNode = m_collisionNode2 = nullptr;
        if (record != nullptr && node != nullptr) {
            if (!record->m_collisionNode.empty())
                m_collisionNode = node->getSceneNodeFromName(record->m_collisionNode.c_str());
            if (!record->m_collisionNode2.empty())
                m_collisionNode2 = node->getSceneNodeFromName(record->m_collisionNode2.c_str());
        }
    }
    // Each of these lists gets exactly one entry per fire mode. Clips start at 0, which lets the
    // first DoReload draw a whole clip from the reserve.
    const int modes = GetFireModeCount();
    m_reserveAmmo.assign(modes, 0);
    m_clipAmmo.assign(modes, 0);
    m_flashTimers.assign(modes, -1);
    m_flashTimers2.assign(modes, -1);
    m_cooldowns.assign(modes, 0);
    // Both factors go back to 1 here, but m_perkAmmoFactor is left as it is and still counts when
    // ResetWeapon works out the maximum.
    m_maxAmmoFactor = 1.0f;
    m_clipSizeFactor = 1.0f;
    if (!m_initialized) {
        // One entry per mode is pushed into each list even when the node, object or sound is
        // missing. Skipping a null would shift later modes: if mode 0 had no reload sound, mode
        // 1's would end up at index 0.
        for (int m = 0; m < modes; ++m) {
            const CContainerMultiFire& mode = record->m_fireModes[m];
            vantry::scene::ISceneNode* n1 =
                node != nullptr && !mode.m_muzzleNode.empty() ? node->getSceneNodeFromName(mode.m_muzzleNode.c_str()) : nullptr;
            vantry::scene::ISceneNode* n2 =
                node != nullptr && !mode.m_muzzleNode2.empty() ? node->getSceneNodeFromName(mode.m_muzzleNode2.c_str()) : nullptr;
            m_muzzleNodes.push_back(n1);
            m_muzzleNodes2.push_back(n2);
            CGameObject* o1 = nullptr;
            CGameObject* o2 = nullptr;
            CGameObjectManager* objects = WeaponObjectManager();
            if (mode.m_muzzleObjectId >= 0 && objects != nullptr) {
                // The first pass serves the first muzzle node and the second pass the second. A
                // node that was not found gets no object, so a mode with one muzzle has one object
                // and a null in the other list.
                for (int k = 0; k < 2; ++k) {
                    vantry::scene::ISceneNode* at = k == 0 ? n1 : n2;
                    if (at == nullptr)
                        continue;
                    CGameObject* o = objects->CreateObjectFromLibrary(mode.m_muzzleObjectId, nullptr);
                    if (o == nullptr)
                        continue;
                    if (o->GetSceneNode() != nullptr)
                        at->addChild(o->GetSceneNode());
                    o->Init(nullptr);
                    o->SetVisible(false);
                    (k == 0 ? o1 : o2) = o;
                }
            }
            m_muzzleObjects.push_back(o1);
            m_muzzleObjects2.push_back(o2);
            std::vector<void*> sounds;
            for (const CContainerFireSound_& s : mode.m_shotSounds)
                sounds.push_back(WeaponSound(s.m_name));
            m_fireSounds.push_back(sounds);
            m_reloadSounds.push_back(WeaponSound(mode.m_reloadSound));
            m_loopSounds.push_back(WeaponSound(mode.m_fireLoopSound));
            m_stopSounds.push_back(WeaponSound(mode.m_fireStopSound));
        }
    }
    m_loopHandle = -1;
    CAnimationComponent* anim =
        m_owner != nullptr ? dynamic_cast<CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE)) : nullptr;
    // Asked again on each call, also when the one-time parts are kept.
    m_dualSlots = anim != nullptr && anim->HasMixer();
    if (!m_initialized && record != nullptr) {
        CGameObjectManager* objects = WeaponObjectManager();
        if (record->m_placementObjectId >= 0 && objects != nullptr) {
            m_previewObject = objects->CreateObjectFromLibrary(record->m_placementObjectId, nullptr);
            if (m_previewObject != nullptr) {
                if (m_previewObject->GetSceneNode() != nullptr && g_sceneManager != nullptr)
                    g_sceneManager->getRootSceneNode()->addChild(m_previewObject->GetSceneNode());
                m_previewObject->SetVisible(false);
                vantry::scene::ISceneNode* p = m_previewObject->GetSceneNode();
                if (p != nullptr && !record->m_placementOkNode.empty())
                    m_validMarker = p->getSceneNodeFromName(record->m_placementOkNode.c_str());
                if (p != nullptr && !record->m_placementBadNode.empty())
                    m_invalidMarker = p->getSceneNodeFromName(record->m_placementBadNode.c_str());
            }
            // A laser node from an earlier initialisation is kept. This one hangs on the first
            // muzzle of fire mode 0 and exists only if that node was found.
            if (m_laserNode == nullptr && !m_muzzleNodes.empty() && m_muzzleNodes[0] != nullptr) {
                m_laserNode = new CLaserRaySceneNode(m_muzzleNodes[0], false);
                m_laserNode->SetTexture(WeaponTexture(record->m_beamTexture));
                m_laserNode->UpdateBox(vector3df(0, 0, 0), 10);
                m_laserNode->SetWidth(10);
            }
        } else {
            m_laserFromProjectile = false;
            // One mode whose projectile is a ray is enough, so the search stops at the first. The
            // projectile's template is read from the object library without creating an object.
            for (const CContainerMultiFire& mode : record->m_fireModes) {
                if (mode.m_projectileId <= 0 || objects == nullptr)
                    continue;
                const auto* projectile =
                    dynamic_cast<const CComponentProjectile*>(objects->GetComponentTemplateFromObject(mode.m_projectileId, 30));
                if (projectile != nullptr && projectile->m_ray) {
                    m_laserFromProjectile = true;
                    break;
                }
            }
            // The laser hangs on mode 0's first muzzle even if the ray projectile belongs to
            // another mode, and a record without a beam texture gets none.
            if (m_laserFromProjectile && !record->m_beamTexture.empty() && m_laserNode == nullptr && !m_muzzleNodes.empty() &&
                m_muzzleNodes[0] != nullptr) {
                m_laserNode = new CLaserRaySceneNode(m_muzzleNodes[0], true);
                m_laserNode->SetTexture(WeaponTexture(record->m_beamTexture));
                m_laserNode->UpdateBox(vector3df(0, 0, 0), 60);
                m_laserNode->SetWidth(60);
            }
        }
        if (m_laserNode != nullptr) {
            m_laserNode->SetTarget(&m_laserEnd);
            m_laserNode->setVisible(false);
        }
    }
    if (m_previewObject != nullptr)
        m_previewObject->SetVisible(false);
    if (m_laserNode != nullptr)
        m_laserNode->setVisible(false);
    // Only the pointers are cleared here. Init and ReInit both go on to ResetWeapon, whose
    // ResetLock also stops the level's targeting effect.
    m_lockedBody = nullptr;
    m_lockedObject = nullptr;
    m_initialized = true;
}

// Drops the locked target and marks the timer as not running. The targeting effect belongs to the
// level, so it is stopped there, if a level exists.
void CWeaponComponent::ResetLock()
{
    m_lockedBody = nullptr;
    m_lockTimer = -1;
    m_lockedObject = nullptr;
    if (CLevel* level = CLevel::GetLevel())
        level->StopTargetingEffect();
}

// Gives each mode a full reserve and then loads its clip from it. With a maximum of 90, a clip
// size of 30 and an empty clip, the mode ends with 30 in the clip and 60 in reserve. CommonInit
// must have sized the lists before.
void CWeaponComponent::ResetWeapon()
{
    m_spreadAngle = 0.0f;
    for (int m = 0; m < GetFireModeCount(); ++m) {
        m_reserveAmmo[m] = GetMaxAmo();
        DoReload(m);
    }
    m_currentFireMode = 0;
    SetStateType(ST_IDLE);
    ResetLock();
    m_crosshairJitter = 0;
    HideMuzzleObjects();
}

// Sets the flag on the node and on its whole subtree, so descendants hidden one by one become
// visible too when a parent is shown.
void CWeaponComponent::ShowNode(vantry::scene::ISceneNode* node, bool visible)
{
    if (node == nullptr)
        return;
    node->setVisible(visible);
    for (vantry::scene::ISceneNode& child : node->getChildren())
        ShowNode(&child, visible);
}

void CWeaponComponent::HideMuzzleObjects()
{
    for (CGameObject* o : m_muzzleObjects)
        if (o != nullptr)
            o->SetVisible(false);
    for (CGameObject* o : m_muzzleObjects2)
        if (o != nullptr)
            o->SetVisible(false);
}

// A weapon already in its show state is left alone, so repeated calls do not restart the
// animation. The laser and placement preview that Hide switches off are not switched on again
// here.
void CWeaponComponent::Show()
{
    if (IsState(0, ST_SHOW))
        return;
    const int show = StateIndex(ST_SHOW);
    if (m_statesSet != nullptr && show >= 0)
        m_statesSet->SetStateOnSlot(0, show, 2, false);
    SelectHolderPower();
    const CComponentWeapon* record = GetRecord();
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (record != nullptr && node != nullptr) {
        for (const CContainerNodesVisibility& n : record->m_visibleNodes)
            ShowNode(GetRecordNode(node, n.m_node), true);
    }
}

// Picks a power type first and then looks up its slot in the holder's table. The weapon itself
// does not change, only the holder's current power; a shooter without powers is left alone.
void CWeaponComponent::SelectHolderPower() const
{
    CPowerManager* powers = CombatPlayerPowers(FireShooter());
    const CComponentWeapon* record = GetRecord();
    if (powers == nullptr || record == nullptr)
        return;
    // The mine weapon selects the mines; any other the grenades, or in a match the current
    // power while it is one of the match's own (types 5 to 7).
    int type = CPowerManager::POWER_GRENADE;
    if (record->m_weaponKind == CPowerManager::POWER_MINE) {
        type = CPowerManager::POWER_MINE;
    } else if (CombatMatch().IsMatch()) {
        const CComponentPowerManager* table = powers->GetRecord();
        const int current = powers->GetCurrentNormalPowerIndex();
        // The index is checked against the table before use, and a failed check gives -1. That
        // lies outside 5 to 7 and falls back to grenades, as a current type of 8 would, while a
        // current type of 6 is kept.
        const int currentType = table != nullptr && current >= 0 && current < static_cast<int>(table->m_normalPowers.size())
                                    ? table->m_normalPowers[static_cast<std::size_t>(current)].m_type
                                    : -1;
        if (currentType >= 5 && currentType <= 7)
            type = currentType;
    }
    // A power table without that power keeps the current one.
    const int index = powers->GetPowerIndexByType(type, false);
    if (index >= 0)
        powers->SetCurrentNormalPower(index);
}

void CWeaponComponent::Hide(float)
{
    // A weapon with an aim state refills mode 0 as it is put away, without a reload animation.
    // With a clip size of 5, a clip of 2 and a reserve of 10 it is left with 5 and 7.
    if (StateIndex(ST_AIM) >= 0 && GetFireModeCount() > 0)
        DoReload(0);
    SetStateType(ST_HIDE);
    if (m_previewObject != nullptr)
        m_previewObject->SetVisible(false);
    if (m_laserNode != nullptr)
        m_laserNode->setVisible(false);
    // Resetting the lock stops an effect of the level, so a weapon without a running lock must not
    // do it.
    if (m_lockTimer >= 0)
        ResetLock();
    const CComponentWeapon* record = GetRecord();
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (record != nullptr && node != nullptr) {
        for (const CContainerNodesVisibility& n : record->m_visibleNodes)
            ShowNode(GetRecordNode(node, n.m_node), false);
    }
}

void CWeaponComponent::SetVisible(bool visible)
{
    if (m_owner != nullptr)
        m_owner->SetVisible(visible);
}

bool CWeaponComponent::IsVisible() const
{
    return m_owner != nullptr && m_owner->IsVisible();
}

// --- Record accessors ---

const char* CWeaponComponent::GetName() const { return GetRecord() != nullptr ? GetRecord()->m_name.c_str() : ""; }
// The plain record value, with no factor applied. GetMaxAmo is the one that applies the factors
// and that the reserve is limited by. Like its neighbours, it answers 0 without a record.
int CWeaponComponent::GetMaxAmmo(int) const { return GetRecord() != nullptr ? GetRecord()->m_maxAmmo : 0; }
int CWeaponComponent::GetMaxRange() const { return GetRecord() != nullptr ? GetRecord()->m_maxRange : 0; }
int CWeaponComponent::GetPowerUpProbability() const { return GetRecord() != nullptr ? GetRecord()->m_powerUpProbability : 0; }
int CWeaponComponent::GetClipPosY() const { return GetRecord() != nullptr ? GetRecord()->m_clipPosY : 0; }
int CWeaponComponent::GetClipBulletSpacing() const { return GetRecord() != nullptr ? GetRecord()->m_clipBulletSpacing : 0; }
int CWeaponComponent::GetClipRowsCount() const { return GetRecord() != nullptr ? GetRecord()->m_clipRowsCount : 0; }
int CWeaponComponent::GetClipRowsSpacing() const { return GetRecord() != nullptr ? GetRecord()->m_clipRowsSpacing : 0; }
float CWeaponComponent::GetFireSpreadAngleInc() const { return GetRecord() != nullptr ? GetRecord()->m_fireSpreadInc : 0.0f; }
float CWeaponComponent::GetWalkSpreadAngleInc() const { return GetRecord() != nullptr ? GetRecord()->m_walkSpreadInc : 0.0f; }
float CWeaponComponent::GetWalkSpreadAngleDec() const { return GetRecord() != nullptr ? GetRecord()->m_walkSpreadDec : 0.0f; }
bool CWeaponComponent::CanBeChanged() const { return GetRecord() != nullptr && GetRecord()->m_canBeChanged; }
bool CWeaponComponent::CanIgnoreTargets() const { return GetRecord() != nullptr && GetRecord()->m_canIgnoreTargets; }

bool CWeaponComponent::HasContinousFire(int mode) const
{
    return mode >= 0 && mode < GetFireModeCount() && GetRecord()->m_fireModes[mode].m_continuous;
}

int CWeaponComponent::GetReculAnim(int mode) const
{
    return mode >= 0 && mode < GetFireModeCount() ? GetRecord()->m_fireModes[mode].m_recoilAnim : -1;
}

CGameObject* CWeaponComponent::GetPowerUp()
{
    CLevel* level = CLevel::GetLevel();
    if (GetRecord() == nullptr || level == nullptr)
        return nullptr;
    return level->GetElementById(GetRecord()->m_powerUpId);
}

// --- Ammunition ---

int CWeaponComponent::GetMaxRechargeAmo() const
{
    // Fractions are dropped: a clip size of 7 with a factor of 1.5 gives 10.5 and so 10 rounds.
    return GetRecord() != nullptr ? WeaponCount(static_cast<float>(GetRecord()->m_clipSize) * m_clipSizeFactor) : 0;
}

int CWeaponComponent::GetMaxAmo() const
{
    if (GetRecord() == nullptr)
        return 0;
    // -1 stands for unlimited ammunition and must leave before the multiplication: a factor of 2
    // would turn it into -2, which the tests for -1 no longer recognise.
    if (GetRecord()->m_maxAmmo == -1)
        return -1;
    return WeaponCount(static_cast<float>(GetRecord()->m_maxAmmo) * m_perkAmmoFactor * m_maxAmmoFactor);
}

int CWeaponComponent::GetInitialAmo(int) const
{
    return GetMaxAmo();
}

int CWeaponComponent::GetClipAmmo(int mode) const
{
    // Checked against the list's own size, so a call before CommonInit has filled the lists gives
    // 0.
    return mode >= 0 && mode < static_cast<int>(m_clipAmmo.size()) ? m_clipAmmo[mode] : 0;
}

int CWeaponComponent::GetReserveAmmo(int mode) const
{
    return mode >= 0 && mode < static_cast<int>(m_reserveAmmo.size()) ? m_reserveAmmo[mode] : 0;
}

// Stores the amount as given, without the clip-size limit that GiveAmmo applies.
void CWeaponComponent::SetClipAmmo(int mode, int amount)
{
    if (mode >= 0 && mode < static_cast<int>(m_clipAmmo.size()))
        m_clipAmmo[mode] = amount;
}

int CWeaponComponent::GetCooldown(int mode) const
{
    return mode >= 0 && mode < static_cast<int>(m_cooldowns.size()) ? m_cooldowns[mode] : 0;
}

// A mode out of range is ignored, which keeps the current mode a valid index for the per-mode
// lists.
void CWeaponComponent::SetCurrentFireMode(int mode)
{
    if (mode >= 0 && mode < GetFireModeCount())
        m_currentFireMode = mode;
}

// Fills the clip from the reserve at once, without animation or sound. With a clip size of 30, a
// clip of 12 and a reserve of 50, 18 rounds move and 32 remain. With a reserve of only 10, the
// clip reaches 22 and the reserve 0.
void CWeaponComponent::DoReload(int mode)
{
    if (mode < 0 || mode >= GetFireModeCount())
        return;
    // Counts come from records and saves: the arithmetic is wide and the results clamped.
    const long long old = m_clipAmmo[mode];
    long long clip = GetMaxRechargeAmo();
    m_clipAmmo[mode] = static_cast<std::int32_t>(clip);
    // An unlimited reserve leaves the clip full and is never counted down. Going on would treat -1
    // as a shortage and set the clip to one round less than it had.
    if (m_reserveAmmo[mode] == -1)
        return;
    // This is negative when the clip holds more than its present size, as after the size factor
    // fell. A clip of 45 with a size of 30 gives -15, and the subtraction below returns those 15
    // rounds to the reserve.
    long long taken = clip - old;
    if (m_reserveAmmo[mode] < taken) {
        clip = old + m_reserveAmmo[mode];
        taken = m_reserveAmmo[mode];
    }
    m_clipAmmo[mode] = WeaponClampCount(clip);
    // In god mode the clip fills but the reserve is not charged. The reserve still limits the
    // fill, so 12 rounds plus a reserve of 10 give 22, not 30.
    if (!CombatSinglePlayerGodMode())
        m_reserveAmmo[mode] = WeaponClampCount(static_cast<long long>(m_reserveAmmo[mode]) - taken);
}

void CWeaponComponent::InitWeapon()
{
    for (int m = 0; m < GetFireModeCount(); ++m)
        DoReload(m);
}

// Starts the reload's sound and state for the current mode; no rounds move here, as that is
// DoReload's work.
void CWeaponComponent::StartReload()
{
    const int mode = m_currentFireMode;
    if (mode < 0 || mode >= GetFireModeCount())
        return;
    // Nothing to do with a full clip or an empty reserve. An unlimited reserve is -1, not 0, so it
    // passes.
    if (m_clipAmmo[mode] == GetMaxRechargeAmo() || m_reserveAmmo[mode] == 0)
        return;
    // A reload starts only from one of the three idle states, so it cannot cut into another state
    // on slot 0 or restart itself.
    if (!(IsState(0, ST_IDLE) || IsState(0, ST_IDLE_MOVE) || IsState(0, ST_IDLE_OTHER)))
        return;
    FireStopSound(mode);
    if (m_reloadSounds[mode] != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_reloadSounds[mode], false, 0, 1, false);
    if (m_previewObject != nullptr)
        m_previewObject->SetVisible(false);
    if (m_laserNode != nullptr)
        m_laserNode->setVisible(false);
    if (m_statesSet != nullptr) {
        m_statesSet->m_speedFactor = m_reloadSpeedFactor;
        const int reload = StateIndex(ST_RELOAD);
        if (reload >= 0)
            m_statesSet->SetStateOnSlot(0, reload, 2, false);
    }
}

// Sets the reserve rather than adding to it, limits it to the maximum and returns the change. With
// a maximum of 90 and a reserve of 40, an amount of 120 stores 90 and returns 50; an amount below
// the old reserve returns a negative number.
int CWeaponComponent::SetTotalAmmo(int amount, int mode)
{
    if (mode < 0 || mode >= GetFireModeCount())
        return 0;
    const int max = GetMaxAmo();
    // A reserve already above the maximum, possible after a factor fell, is not cut down: the call
    // changes nothing except loading an empty clip.
    if (max != -1 && m_reserveAmmo[mode] > max) {
        if (m_clipAmmo[mode] == 0)
            DoReload(mode);
        return 0;
    }
    const long long old = m_reserveAmmo[mode];
    m_reserveAmmo[mode] = (max != -1 && amount > max) ? max : amount;
    // Worked out before the reload below, so rounds that move on into an empty clip still count as
    // added.
    const int added = WeaponClampCount(static_cast<long long>(m_reserveAmmo[mode]) - old);
    if (m_clipAmmo[mode] == 0)
        DoReload(mode);
    return added;
}

// Puts rounds straight into the clip and leaves the reserve alone. What exceeds the clip size is
// lost: 25 rounds plus 10 with a size of 30 give 30.
void CWeaponComponent::GiveAmmo(int mode, int amount)
{
    if (mode < 0 || mode >= GetFireModeCount())
        return;
    const long long clip = GetMaxRechargeAmo();
    const long long sum = static_cast<long long>(m_clipAmmo[mode]) + amount;
    m_clipAmmo[mode] = WeaponClampCount(sum > clip ? clip : sum);
}

bool CWeaponComponent::CanUse() const
{
    for (int m = 0; m < GetFireModeCount(); ++m) {
        // One mode with a round in its clip or reserve is enough, whichever mode is selected; a
        // reserve of -1 is unlimited and counts too.
        if (m_clipAmmo[m] >= 1 || m_reserveAmmo[m] > 0 || m_reserveAmmo[m] == -1)
            return true;
    }
    // A weapon of the mines' power type fires on the holder's mines.
    if (GetRecord() == nullptr || GetRecord()->m_weaponKind != CPowerManager::POWER_MINE)
        return false;
    const CPowerManager* powers = CombatPlayerPowers(FireShooter());
    return powers != nullptr && powers->GetNormalPowerCrtAmmo(powers->GetPowerSlot(CPowerManager::POWER_MINE)) > 0;
}

// --- Checkpoints ---

void CWeaponComponent::SaveSave(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    // Clip and reserve are written in turn for each mode, then the two factors. The number of
    // modes is not written, so SaveLoad must run on a weapon with the same count, and both must
    // keep the same order.
    for (int m = 0; m < GetFireModeCount(); ++m) {
        stream->WriteInt(m_clipAmmo[m]);
        stream->WriteInt(m_reserveAmmo[m]);
    }
    stream->WriteFloat(m_maxAmmoFactor);
    stream->WriteFloat(m_clipSizeFactor);
}

void CWeaponComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    const int modes = GetFireModeCount();
    // Everything is read into local copies first and taken over only after the checks, so a
    // rejected block cannot leave the weapon half restored.
    std::vector<std::int32_t> clips(modes), reserves(modes);
    for (int m = 0; m < modes; ++m) {
        clips[m] = stream->ReadInt();
        reserves[m] = stream->ReadInt();
    }
    const float maxAmmoFactor = stream->ReadFloat();
    const float clipSizeFactor = stream->ReadFloat();
    if (stream->HasError())
        return;  // a short block leaves what the weapon had
    // Factors that are not finite and positive are not ones the game writes: a broken block.
    const bool factorsOk = maxAmmoFactor > 0.0f && maxAmmoFactor < 1e6f && clipSizeFactor > 0.0f && clipSizeFactor < 1e6f;
    // NaN fails each comparison above and is rejected here along with zero, negative and huge
    // factors.
    if (!factorsOk)
        return;
    // The copies have one entry per fire mode, so replacing the lists keeps them in step with the
    // others.
    m_clipAmmo = clips;
    m_reserveAmmo = reserves;
    m_maxAmmoFactor = maxAmmoFactor;
    m_clipSizeFactor = clipSizeFactor;
}
