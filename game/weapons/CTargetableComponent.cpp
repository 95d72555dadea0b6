#include "game/weapons/CTargetableComponent.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/SViewFrustum.h"
#include "game/weapons/CombatMatch.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ObjectEvents.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using vantry::core::vector3df;

namespace {

// Type 52 is the switch that shows the hit capsules, raised by an in-game menu's debug tab; this
// game's in-game menu has none (its tabs are the objectives or scores and the options), so
// nothing raises it, and a target only runs its low-health check on it, as on any other type.
const unsigned int TargetableEventTypes[] = {EV_BULLET_TRAVEL, EV_GRENADE_TRAVEL, EV_GRENADE_EXPLODE, EV_DEBUG_CAPSULES};

// The effect component of a pooled effect object, or null.
CEffectComponent* TargetableEffectOf(CGameObject* o)
{
    return o != nullptr ? dynamic_cast<CEffectComponent*>(o->GetComponent(CEffectComponent::TYPE)) : nullptr;
}

void TargetableShowEffect(CGameObject* element)
{
    if (CEffectComponent* fx = TargetableEffectOf(element)) {
        fx->SetVisible(true);
        fx->Restart();
    }
}

vantry::scene::ISceneNode* TargetableSceneRoot()
{
    return g_sceneManager != nullptr ? g_sceneManager->getRootSceneNode() : nullptr;
}

// Length of a row of a transformation (the scale along that axis).
float TargetableRowLength(const vantry::core::CMatrix4<float>& m, int row)
{
    return vector3df(m[row * 4 + 0], m[row * 4 + 1], m[row * 4 + 2]).getLength();
}

std::vector<CTargetableComponent*>& TargetableRegistry()
{
    static std::vector<CTargetableComponent*> targets;
    return targets;
}

} // namespace

struct CTargetableComponent::SRecordHolder
{
    TComponentRecord<CComponentTargetable> record;
};

CTargetableComponent::CTargetableComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder) {}

CTargetableComponent::~CTargetableComponent()
{
    std::vector<CTargetableComponent*>& targets = TargetableRegistry();
    targets.erase(std::remove(targets.begin(), targets.end(), this), targets.end());
    for (CCollisionBody* body : m_bodies)
        delete body;
    // Deliveries skip a receiver from the moment it asks to leave, and an attachment of it
    // still queued is dropped; the object applies the request at its next update (or goes
    // away with it).
    if (m_owner != nullptr && m_attached) {
        for (unsigned int type : TargetableEventTypes)
            m_owner->withdraw(type, this);
    }
    delete m_record;
}

const CComponentTargetable* CTargetableComponent::GetRecord() const
{
    return m_record->record.Get();
}

bool CTargetableComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

bool CTargetableComponent::IsLockable() const
{
    return GetRecord() != nullptr && GetRecord()->m_lockable;
}

void CTargetableComponent::Init()
{
    const CComponentTargetable* record = GetRecord();
    if (!m_initialized) {
        m_height = 0.0f;
        m_targetable = record != nullptr && record->m_targetable;
        if (record != nullptr) {
            for (const CContainerCapsule& entry : record->m_bodies) {
                CCollisionBody* body = nullptr;
                if (entry.m_length != 0.0f) {
                    body = new CCollisionBodyCapsule(entry.m_radius);
                } else {
                    auto* sphere = new CCollisionBodySphere(entry.m_radius);
                    sphere->SetPosition(vector3df(entry.m_position[0], entry.m_position[1], entry.m_position[2]));
                    if (m_criticalSphere == nullptr && entry.m_damageFactor > 1.0f)
                        m_criticalSphere = sphere;
                    body = sphere;
                }
                body->SetDamageFactor(entry.m_damageFactor);
                body->SetFlag(entry.m_flag);
                m_bodies.push_back(body);
            }
        }
        TargetableRegistry().push_back(this);
        m_initialized = true;
    }
    if (m_owner != nullptr) {
        m_owner->AddListener(this);
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
            health->AddDeadListener(this);
    }
    m_targetVisible = true;
    Enable(true);
    // Attached at the first call only: a later Init (the player's, at each respawn) would ask
    // again for what the object already passes on, and the object ignores a receiver it has.
    // The flag also tells the destructor whether there is anything to withdraw.
    if (m_owner != nullptr && !m_attached) {
        for (unsigned int type : TargetableEventTypes)
            m_owner->attach(type, this);
        m_attached = true;
    }
    // Melee positions: their number follows the object's radius.
    const float radius = m_owner != nullptr ? m_owner->GetRadius() : 0.0f;
    const int count = radius <= 0.0f ? 0 : radius < 50.0f ? 4 : radius < 100.0f ? 6 : radius < 400.0f ? 8 : 16;
    m_melee.resize(static_cast<std::size_t>(count));
    CommonInit();
}

void CTargetableComponent::ReInit()
{
    m_targetable = GetRecord() != nullptr && GetRecord()->m_targetable;
    Enable(true);
    CommonInit();
}

void CTargetableComponent::CommonInit()
{
    const CComponentTargetable* record = GetRecord();
    CLevel* level = CLevel::GetLevel();
    m_hitEffectPool = m_lowHealthEffectPool = m_deathEffectPool = -1;
    m_lowHealthNode = m_deathNode = nullptr;
    if (record != nullptr && level != nullptr) {
        if (!record->m_damageEffect.empty())
            m_hitEffectPool = level->GetPoolIndexForEffect(record->m_damageEffect.c_str());
        if (!record->m_lowHealthEffect.empty())
            m_lowHealthEffectPool = level->GetPoolIndexForEffect(record->m_lowHealthEffect.c_str());
        if (!record->m_deathEffect.empty())
            m_deathEffectPool = level->GetPoolIndexForEffect(record->m_deathEffect.c_str());
    }
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (record != nullptr && node != nullptr) {
        if (!record->m_damageNode.empty())
            m_lowHealthNode = GetColladaNodeFromVisualScene(record->m_damageNode.c_str(), node);
        if (!record->m_deathNode.empty())
            m_deathNode = GetColladaNodeFromVisualScene(record->m_deathNode.c_str(), node);
    }
    m_targetVisible = record != nullptr && record->m_flag2;
    // With m_meleeLaidOut false the next request lays the ring out before it reads a valid bit or
    // the centre, so clearing those as well only keeps the state plain; the taken bits count.
    m_meleeCentre = vector3df(0.0f, 0.0f, 0.0f);
    m_meleeLaidOut = false;
    for (TMeleeSector& s : m_melee) {
        s.m_taken = false;
        s.m_valid = false;
    }
    m_hitEffectCooldown = -1;
    // The handle is forgotten, not stopped: a sound is held only while a low-health effect runs,
    // and the death and ResetComponent stop it, so on the game's roads (a restart resets first, a
    // match's new life follows a death) nothing plays any more when this runs.
    m_lowHealthSound = nullptr;
    if (record != nullptr && AuvoSoundManager::Singleton != nullptr && !record->m_hitSound.empty())
        m_lowHealthSound = AuvoSoundManager::Singleton->GetSoundIdFromName(record->m_hitSound.c_str());
    m_lowHealthHandle[0] = m_lowHealthHandle[1] = -1;
}

void CTargetableComponent::ResetComponent()
{
    m_lowHealthEffect = nullptr;
    // The object starts over whole: a low-health sound that loops must not outlive the life it
    // warned of (the common initialisation that follows forgets its handle, after which nothing
    // could stop it; the level's restart stops no sound of its own).
    StopLowHealthSound();
}

void CTargetableComponent::StopLowHealthSound()
{
    // The handle's two words are written together (both -1 when nothing plays), so the first
    // tells whether one is held, here and in Update and StartDamageEffect.
    if (m_lowHealthSound != nullptr && m_lowHealthHandle[0] != -1 && AuvoSoundManager::Singleton != nullptr) {
        const SoundEmitterId handle = (static_cast<SoundEmitterId>(m_lowHealthHandle[0]) << 32) |
                                      static_cast<std::uint32_t>(m_lowHealthHandle[1]);
        AuvoSoundManager::Singleton->StopByHandleId(const_cast<void*>(m_lowHealthSound), handle, 0);
    }
    m_lowHealthHandle[0] = m_lowHealthHandle[1] = -1;
}

void CTargetableComponent::OnObjActivate()
{
    PlaceBodies();
}

void CTargetableComponent::PlaceBodies()
{
    const CComponentTargetable* record = GetRecord();
    if (m_owner == nullptr || record == nullptr)
        return;
    vantry::scene::ISceneNode* objectNode = m_owner->GetSceneNode();
    if (objectNode != nullptr)
        objectNode->updateAbsolutePosition(true);
    const vector3df scale = m_owner->m_scale;
    const float upZ = m_owner->m_axisZ.Z;
    float top = -FLT_MAX;
    // The bodies were made one per record entry at the first Init, so the two counts agree; the
    // smaller is taken only so that a record swapped since then cannot index past either list.
    // Without bodies there is no top, and the height stays what it was (0 from Init).
    const std::size_t count = std::min(m_bodies.size(), record->m_bodies.size());
    for (std::size_t k = count; k-- > 0;) {
        const CContainerCapsule& entry = record->m_bodies[k];
        CCollisionBody* body = m_bodies[k];
        // A body on a named node follows the node found now, and the object itself when the
        // node is not found or the object has no scene node now: a parent kept from an earlier
        // activation is not kept. The object's scene node can be another one at each activation
        // (a pooled mesh is handed back and its node dropped when the object sleeps,
        // CGameObject::OnObjDeactivate), so an old parent may be a node of a mesh that now draws
        // another object, or one already freed.
        vantry::scene::ISceneNode* found = nullptr;
        vantry::scene::ISceneNode* sizing = nullptr;
        if (!entry.m_node.empty() && objectNode != nullptr) {
            found = objectNode->getSceneNodeFromName(entry.m_node.c_str());
            sizing = found != nullptr ? found : objectNode;
        }
        const vector3df offset(entry.m_position[0], entry.m_position[1], entry.m_position[2]);
        const vector3df rotation(entry.m_rotation[0], entry.m_rotation[1], entry.m_rotation[2]);
        if (body->GetType() == CCollisionBody::SPHERE) {
            auto* sphere = static_cast<CCollisionBodySphere*>(body);
            if (sizing == nullptr) {
                sphere->SetParentNode(nullptr);  // the object itself, whatever it followed before
                sphere->SetRadius(entry.m_radius * scale.Z);
            } else {
                sphere->SetParentNode(found);
                sphere->SetRadius(entry.m_radius * TargetableRowLength(sizing->getAbsoluteTransformation(), 2));
            }
        } else {
            auto* capsule = static_cast<CCollisionBodyCapsule*>(body);
            float h = 0.0f;
            if (sizing == nullptr) {
                capsule->SetParentNode(nullptr);  // the object itself, whatever it followed before
                h = entry.m_length * 0.5f * scale.Z;
                capsule->SetRadius(entry.m_radius * scale.Y);
                capsule->SetSegment(vector3df(0, 0, -h), vector3df(0, 0, h));
                capsule->SetTransform(vector3df(offset.X * scale.X, offset.Y * scale.Y, offset.Z * scale.Z), rotation);
            } else {
                const vantry::core::CMatrix4<float>& m = sizing->getAbsoluteTransformation();
                h = entry.m_length * 0.5f * TargetableRowLength(m, 2);
                capsule->SetRadius(entry.m_radius * TargetableRowLength(m, 1));
                capsule->SetSegment(vector3df(0, 0, -h), vector3df(0, 0, h));
                capsule->SetParentNode(found);
                if (found != nullptr)
                    capsule->SetAxisOffset(entry.m_value9);
                capsule->SetTransform(offset, rotation);
            }
        }
        body->Update(m_owner);
        float bodyTop = 0.0f;
        if (body->GetType() == CCollisionBody::SPHERE) {
            bodyTop = body->GetCenter().Z + body->GetRadius() * upZ;
        } else {
            const auto* capsule = static_cast<CCollisionBodyCapsule*>(body);
            bodyTop = std::max(capsule->GetPointA().Z, capsule->GetPointB().Z) + body->GetRadius() * upZ;
        }
        top = std::max(top, bodyTop);
    }
    if (count > 0)
        m_height = top - m_owner->GetPosition().Z;
}

void CTargetableComponent::Update(int dt)
{
    for (CCollisionBody* body : m_bodies)
        body->Update(m_owner);
    m_hitEffectCooldown -= dt;
    if (m_lowHealthSound != nullptr && m_lowHealthHandle[0] != -1 && AuvoSoundManager::Singleton != nullptr && m_owner != nullptr) {
        const SoundEmitterId handle = (static_cast<SoundEmitterId>(m_lowHealthHandle[0]) << 32) |
                                      static_cast<std::uint32_t>(m_lowHealthHandle[1]);
        if (AuvoSoundManager::Singleton->IsPlayingByHandleId(const_cast<void*>(m_lowHealthSound), handle))
            AuvoSoundManager::Singleton->SetSoundPositionByHandleId(const_cast<void*>(m_lowHealthSound), handle, m_owner->GetPosition());
    }
}

void CTargetableComponent::OnEvent(int type, const void* data)
{
    if (type == CHealthComponent::EVENT_DEAD) {
        if (m_lowHealthEffect != nullptr) {
            m_lowHealthEffect->ReqInvalidate();
            m_lowHealthEffect = nullptr;
            StopLowHealthSound();
        }
        // The target's death (type 43) is an EvObjectId: all it carries is the dead object's id,
        // as the spawner's end and paralysis do, so it shares their class and layout rather than
        // having a class of its own that would differ only in name; listeners read m_instanceId.
        if (GlobalEventManager::Singleton != nullptr && m_owner != nullptr)
            GlobalEventManager::Singleton->raiseSync(EvObjectId(EV_TARGET_DEAD, m_owner->GetID()));
        StartDeadEffect();
        return;
    }
    if (type == CHealthComponent::EVENT_DEATH_OVER) {
        Enable(false);
        return;
    }
    IComponent::OnEvent(type, data);
}

// The script command "targetable" with "enable" or "disable".
void CTargetableComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (event.name != "targetable" || event.values.empty() || event.values[0].text == nullptr)
        return;
    const std::string word = event.values[0].text;
    if (word == "enable")
        m_targetable = true;
    else if (word == "disable")
        m_targetable = false;
}

bool CTargetableComponent::CheckCollisionWithRay(const Capsule& shot, TTarget& target)
{
    if (!m_targetable || m_owner == nullptr || m_owner->IsDead())
        return false;
    const float limit = target.m_target != nullptr ? target.m_distance : FLT_MAX;
    float bestGap = FLT_MAX;
    bool won = false;
    for (std::size_t i = 0; i < m_bodies.size(); ++i) {
        CCollisionBody* body = m_bodies[i];
        vector3df c1, hit;
        if (!body->CheckCollisionWithRay(shot, c1, hit))
            continue;
        const float g = (c1 - hit).getLengthSQ();
        const float d = (c1 - shot.a).getLengthSQ();
        if (!(g < bestGap && d < limit))
            continue;
        bestGap = g;
        won = true;
        target.m_target = m_owner;
        target.m_distance = d;
        target.m_point = c1;
        target.m_relativePoint = c1 - m_owner->GetPosition();
        target.m_bodyCentre = body->GetCenter();
        target.m_shotPoint = hit;
        target.m_bodyIndex = static_cast<int>(i);
        target.m_body = body;
        target.m_damageFactor = body->GetDamageFactor();
    }
    return won;
}

bool CTargetableComponent::CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum, TTarget& target)
{
    if (!m_targetable || m_owner == nullptr)
        return false;
    for (CCollisionBody* body : m_bodies) {
        vector3df point;
        if (!body->CheckCollisionWithFrustum(frustum, point))
            continue;
        target.m_target = m_owner;
        target.m_point = point;
        target.m_distance = (point - frustum.CameraPosition).getLengthSQ();
        target.m_relativePoint = point - m_owner->GetPosition();
        target.m_bodyCentre = body->GetCenter();
        target.m_shotPoint = body->GetCenter();
        return true;
    }
    return false;
}

CCollisionBody* CTargetableComponent::GetClosestCapusle(const vector3df& point, float& outSquaredDistance) const
{
    CCollisionBody* best = nullptr;
    outSquaredDistance = FLT_MAX;
    for (CCollisionBody* body : m_bodies) {
        const float d = (body->GetCenter() - point).getLengthSQ();
        if (d < outSquaredDistance) {
            outSquaredDistance = d;
            best = body;
        }
    }
    return best;
}

void CTargetableComponent::StartDamageEffect(const vector3df& point)
{
    if (m_hitEffectCooldown >= 0 || m_hitEffectPool < 0)
        return;
    m_hitEffectCooldown = HIT_EFFECT_COOLDOWN;
    CLevel* level = CLevel::GetLevel();
    CGameObject* element = level != nullptr ? level->GetElementByIndex(m_hitEffectPool) : nullptr;
    // A pool found by its effect's name holds objects with an effect component; the check only
    // keeps an object of another kind from being moved and shown.
    if (element == nullptr || TargetableEffectOf(element) == nullptr)
        return;
    vantry::scene::ISceneNode* node = element->GetSceneNode();
    // An element without a scene node has nothing to hang under the low-health node nor to place
    // in its space: it is only shown and restarted (it draws nothing either way).
    if (m_lowHealthNode == nullptr) {
        if (node != nullptr && TargetableSceneRoot() != nullptr)
            TargetableSceneRoot()->addChild(node);
        element->SetPosition(point);
    } else if (node != nullptr) {
        m_lowHealthNode->addChild(node);
        vantry::core::CMatrix4<float> inverse;
        m_lowHealthNode->getAbsoluteTransformation().getInverse(inverse);
        vector3df local = point;
        inverse.transformVect(local);
        element->m_parentObject = m_owner;
        node->setPosition(local);
        vantry::core::quaternion q;
        q.set(local.X, local.Y, local.Z);
        node->setRotation(q);
    }
    TargetableShowEffect(element);
    if (m_lowHealthEffect != nullptr && m_lowHealthHandle[0] == -1 && m_lowHealthSound != nullptr &&
        AuvoSoundManager::Singleton != nullptr && m_owner != nullptr) {
        const bool loops = GetRecord() != nullptr && GetRecord()->m_hitSoundLoops;
        const SoundEmitterId handle = AuvoSoundManager::Singleton->Play3D(const_cast<void*>(m_lowHealthSound), m_owner->GetPosition(),
                                                                          loops, 1, false, 1.0f, 5000.0f, 1.0f, 0);
        m_lowHealthHandle[0] = static_cast<std::int32_t>(handle >> 32);
        m_lowHealthHandle[1] = static_cast<std::int32_t>(handle & 0xFFFFFFFF);
    }
}

void CTargetableComponent::CheckLowHealth()
{
    const CComponentTargetable* record = GetRecord();
    CLevel* level = CLevel::GetLevel();
    if (record == nullptr || m_owner == nullptr || level == nullptr || m_owner->IsDead() || m_lowHealthEffectPool < 0 ||
        m_lowHealthEffect != nullptr)
        return;
    // Without a maximum (no health component) there is no share of it to fall below; the
    // division would give an infinity or NaN that no threshold passes, for a living object.
    const float maxHealth = m_owner->GetMaxHealth();
    if (maxHealth <= 0.0f || m_owner->GetHealth() * 100.0f / maxHealth > record->m_lowHealthPercent)
        return;
    CGameObject* element = level->GetElementByIndex(m_lowHealthEffectPool);
    m_lowHealthEffect = element;
    if (element == nullptr || TargetableEffectOf(element) == nullptr)
        return;
    vantry::scene::ISceneNode* node = element->GetSceneNode();
    // An element without a scene node cannot hang under the low-health node: it is placed at the
    // object as without that node (it draws nothing either way).
    if (m_lowHealthNode != nullptr && node != nullptr) {
        m_lowHealthNode->addChild(node);
        element->m_parentObject = m_owner;
        node->setPosition(vector3df(0, 0, 0));
        node->setRotation(vantry::core::quaternion(0, 0, 0, 1));
    } else {
        if (node != nullptr && TargetableSceneRoot() != nullptr)
            TargetableSceneRoot()->addChild(node);
        element->SetPosition(m_owner->GetPosition());
    }
    TargetableShowEffect(element);
}

void CTargetableComponent::StartDeadEffect()
{
    CLevel* level = CLevel::GetLevel();
    if (!m_deathEffectAllowed || m_deathEffectPool < 0 || level == nullptr || m_owner == nullptr)
        return;
    const vector3df at = m_deathNode != nullptr ? m_deathNode->getAbsolutePosition() : m_owner->GetPosition();
    CGameObject* element = level->GetElementByIndex(m_deathEffectPool, at);
    if (element == nullptr || TargetableEffectOf(element) == nullptr)
        return;
    vantry::scene::ISceneNode* node = element->GetSceneNode();
    // As for the hit effect: an element without a scene node has nothing to hang under the death
    // node, so with that node it is only shown and restarted (it draws nothing either way) and
    // the object stays visible, as it does whenever the effect sits on the node.
    if (m_deathNode == nullptr) {
        if (node != nullptr && TargetableSceneRoot() != nullptr)
            TargetableSceneRoot()->addChild(node);
        element->SetPosition(m_owner->GetPosition());
        m_owner->SetVisible(false);
    } else if (node != nullptr) {
        m_deathNode->addChild(node);
        element->m_parentObject = m_owner;
        node->setPosition(vector3df(0, 0, 0));
        node->setRotation(vantry::core::quaternion(0, 0, 0, 1));
    }
    TargetableShowEffect(element);
}

// --- Melee positions ---
// The index operations answer an index outside the ring as a position that is not there (no
// change, a zero position, not valid) rather than reach past it. An attacker offers only the index
// its current target gave it, and SetCurrentTarget gives the place back and forgets the index
// when the target changes; but a later Init of the same target with another body radius resizes
// the ring, and an attacker still holding an index past the smaller ring's end passes it here.
// The checks keep that attacker, and any other caller, inside the ring.

int CTargetableComponent::GetNoOfFreeMeleePositions() const
{
    int n = 0;
    for (const TMeleeSector& s : m_melee)
        n += s.m_taken ? 0 : 1;
    return n;
}

void CTargetableComponent::UseMeleePosition(int index, bool taken)
{
    if (index >= 0 && index < static_cast<int>(m_melee.size()))
        m_melee[index].m_taken = taken;
}

const vector3df& CTargetableComponent::GetMeleePosition(int index) const
{
    static const vector3df none(0.0f, 0.0f, 0.0f);
    return index >= 0 && index < static_cast<int>(m_melee.size()) ? m_melee[index].m_position : none;
}

static CNavMesh* TargetableNavMeshOf(const CGameObject* owner)
{
    return owner != nullptr && owner->GetZone() != nullptr ? owner->GetZone()->GetNavMesh() : nullptr;
}

bool CTargetableComponent::IsMeleePositionValid(int index)
{
    if (m_melee.empty() || TargetableNavMeshOf(m_owner) == nullptr || index < 0 || index >= static_cast<int>(m_melee.size()))
        return false;
    UpdateMeleePositions();
    return m_melee[index].m_valid;
}

void CTargetableComponent::UpdateMeleePositions()
{
    CNavMesh* mesh = TargetableNavMeshOf(m_owner);
    if (mesh == nullptr || m_melee.empty())
        return;
    const vector3df p = m_owner->GetPosition();
    // The ring stays while the target is within 10 units of where it was last laid out; a ring
    // not laid out yet (or with no place reachable) is laid out at once, also for a target that
    // stands at the world's origin, where a centre that merely starts there would hold it back.
    const vector3df gap = p - m_meleeCentre;
    if (m_meleeLaidOut && gap.X > -10.0f && gap.X < 10.0f && gap.Y > -10.0f && gap.Y < 10.0f && gap.Z > -10.0f &&
        gap.Z < 10.0f)
        return;
    const int n = static_cast<int>(m_melee.size());
    const float step = 360.0f / static_cast<float>(n);
    const float r = m_owner->GetRadius() + 300.0f;
    // Each candidate, at the target's own height, is taken to the nearest point of the mesh: that
    // point is the place stored and offered, the one an attacker walks to. The straight-path test
    // then asks whether it can be reached in a line from the target's point on the mesh, p0. The
    // test would place a start off the mesh at that same point itself, but not always in the same
    // cell: where pieces of the mesh meet at that point, the search from the target off the mesh
    // can settle on another piece than the search from the point. Starting from p0 places the
    // start as every end is placed, from a point on the mesh, so a place that comes to the
    // target's own point lies in the start's cell. It is asked to place its end
    // on the nearest cell: a candidate taken to a slanting edge can lie, by rounding, a hair
    // outside it, and would otherwise count as off the mesh and not be offered.
    const vector3df p0 = mesh->GetClosestPointOnMesh(p);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * step * 0.017453292f;
        const vector3df candidate = mesh->GetClosestPointOnMesh(vector3df(p.X + r * std::sin(a), p.Y + r * std::cos(a), p.Z));
        if (mesh->HasStraightMovePath(p0, candidate, true)) {
            m_melee[i].m_valid = true;
            m_melee[i].m_position = candidate;
            any = true;
        } else {
            m_melee[i].m_valid = false;
        }
    }
    m_meleeLaidOut = any;
    // The centre is read only while m_meleeLaidOut holds, so keeping it only for a layout that
    // found a place changes nothing; it is the centre of the last ring that offered one.
    if (any)
        m_meleeCentre = p;
}

int CTargetableComponent::GetBestMeleePositionFrom(const vector3df& from)
{
    if (m_melee.empty() || TargetableNavMeshOf(m_owner) == nullptr)
        return -1;
    UpdateMeleePositions();
    const int n = static_cast<int>(m_melee.size());
    vector3df d = from - m_owner->GetPosition();
    d.Z = 0.0f;
    if (d.getLengthSQ() != 0.0f)
        d.normalize();
    // For a vanishing offset (about 1e-20 units, whose squared length is below float's normal
    // range) the normalised y can land a little outside [-1, 1], where acos has no answer.
    const float y = d.Y < -1.0f ? -1.0f : d.Y > 1.0f ? 1.0f : d.Y;
    float a = std::acos(y) * 57.295776f;
    if (d.X < 0.0f)
        a = 360.0f - a;
    // a reaches 360 only for a direction a hair left of +y, whose angle rounds to 360: place 0 is
    // meant. The search below would come to the same order without this (index n is skipped as
    // out of the ring, and its k = 0 round wraps it to 0).
    if (a >= 360.0f)
        a -= 360.0f;
    const int preferred = static_cast<int>(a / 360.0f * static_cast<float>(n));
    auto usable = [&](int i) {
        return m_melee[i].m_valid && !m_melee[i].m_taken && CombatIsPositionSafe(m_owner, m_melee[i].m_position);
    };
    if (preferred >= 0 && preferred < n && usable(preferred))
        return preferred;
    // The k = 0 round asks again for the preferred place refused above: a repeat, no other result.
    for (int k = 0; k < n / 2; ++k) {
        int lo = preferred - k;
        if (lo < 0)
            lo += n;
        if (lo >= 0 && lo < n && usable(lo))
            return lo;
        int hi = preferred + k;
        if (hi >= n)
            hi -= n;
        if (hi >= 0 && hi < n && usable(hi))
            return hi;
    }
    return -1;
}

const std::vector<CTargetableComponent*>& CTargetableComponent::GetTargets()
{
    return TargetableRegistry();
}
