#include "game/ai/CNPCWeaponComponent.h"

#include "engine/core/vantryMath.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/AISceneRoot.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponTrailNode.h"

#include <cmath>

using vantry::core::vector3df;

CNPCWeaponComponent::~CNPCWeaponComponent()
{
    // The flash object was made for this weapon alone.
    delete m_flash;
    m_flash = nullptr;
    // The beam leaves the hand it hangs on; its parent may already have let it go.
    if (m_laserNode != nullptr) {
        m_laserNode->SetTarget(nullptr);
        m_laserNode->remove();
        m_laserNode->drop();
        m_laserNode = nullptr;
    }
}

bool CNPCWeaponComponent::Load(CMemoryStream* stream)
{
    const bool read = m_record.Load(stream, m_template);
    if (m_record && CLevel::GetLevel() != nullptr)
        CLevel::GetLevel()->RequestElementById(m_record->m_projectileTemplate);
    return read;
}

void CNPCWeaponComponent::ReturnProjectile(CGameObject*& projectile)
{
    // A pooled element goes back to its pool; deleting it would free it twice.
    if (projectile != nullptr)
        projectile->ReqInvalidate();
    projectile = nullptr;
}

void CNPCWeaponComponent::Init()
{
    ReturnProjectile(m_ready);
    ReturnProjectile(m_prepared);
    CommonInit();
}

CGameObject* CNPCWeaponComponent::TakeProjectile(int templateId)
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr && templateId >= 0 ? level->GetElementById(templateId) : nullptr;
}

void CNPCWeaponComponent::CommonInit()
{
    CLevel* level = CLevel::GetLevel();
    if (m_flash == nullptr && m_record && m_record->m_muzzleTemplate != -1 && level != nullptr &&
        level->GetObjectManager() != nullptr)
        m_flash = level->GetObjectManager()->CreateObjectFromLibrary(m_record->m_muzzleTemplate, nullptr);
    m_fireSounds.clear();
    if (m_record && AuvoSoundManager::Singleton != nullptr) {
        for (const CContainerNPCFireSounds& s : m_record->m_fireSounds) {
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(s.m_name.c_str()))
                m_fireSounds.push_back(id);
        }
    }
    if (m_record && m_record->m_persistentShot) {
        ReturnProjectile(m_ready);
        m_ready = TakeProjectile(m_record->m_projectileTemplate);
        if (m_ready != nullptr)
            m_ready->Init(m_ready->GetZone());
    }
    // Loaded once, so that the beam made at activation finds it in memory.
    if (m_record && m_record->m_hasLaser && !m_laserTexture)
        m_laserTexture = WeaponTexture(m_record->m_laserTexture);
    m_flashTimer = -1;
    m_spread = 0.0f;
    ResetTargetLocked();
}

float CNPCWeaponComponent::AimFactor() const
{
    return m_record ? m_record->m_laserTrackDivisor : 0.0f;
}

void CNPCWeaponComponent::ResetTargetLocked()
{
    m_lockClock = 0;
    m_locked = false;
    // An aim factor of 1 or less (0 included) means lock at once, moving the whole way.
    const float factor = AimFactor();
    m_lockTime = factor > 1.0f ? int((1.0f - 1.0f / factor) * 1000.0f) : 0;
}

void CNPCWeaponComponent::OnObjActivate()
{
    vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (node != nullptr && m_record)
        m_muzzleNode = node->getSceneNodeFromName(m_record->m_muzzleNode.c_str());
    if (m_flash != nullptr && m_muzzleNode != nullptr && m_flash->GetSceneNode() != nullptr) {
        m_muzzleNode->addChild(m_flash->GetSceneNode());
        m_flash->SetVisible(false);
    }
    if (m_ready != nullptr && MuzzleOrAttach() != nullptr) {
        m_ready->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
        m_ready->SetRotation(vector3df(0.0f, 0.0f, 0.0f));
        if (m_ready->GetSceneNode() != nullptr)
            MuzzleOrAttach()->addChild(m_ready->GetSceneNode());
    }
    if (m_record && m_record->m_hasLaser && m_laserNode == nullptr) {
        // The beam starts at the muzzle, else at the hand. A weapon with neither has nowhere to
        // draw it from (it does not fire either): it gets none.
        vantry::scene::ISceneNode* parent = MuzzleOrAttach() != nullptr ? MuzzleOrAttach() : node;
        if (parent != nullptr) {
            m_laserNode = new CLaserRaySceneNode(parent, false);
            m_laserNode->grab();  // our own reference: the beam outlives a model freed first
            m_laserNode->SetTexture(m_laserTexture ? m_laserTexture : WeaponTexture(m_record->m_laserTexture));
        }
    }
    if (m_laserNode != nullptr) {
        m_laserNode->UpdateBox(m_owner != nullptr ? m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f), 10);
        m_laserNode->SetWidth(10);
        FollowWithBeam(&m_laserEnd);
        m_laserNode->setVisible(false);
    }
}

void CNPCWeaponComponent::OnObjDeactivate()
{
    if (m_flash != nullptr && m_muzzleNode != nullptr && m_flash->GetSceneNode() != nullptr)
        m_flash->GetSceneNode()->remove();
    m_muzzleNode = nullptr;
}

bool CNPCWeaponComponent::CanFire() const
{
    return !(m_record && m_record->m_persistentShot && m_ready == nullptr);
}

void CNPCWeaponComponent::SetTarget(const vector3df* target, const vector3df& offset)
{
    if (m_laserNode == nullptr)
        return;
    m_target = target;
    m_targetOffset = offset;
    // Until the next update the beam follows its own end, never the position of a target
    // that was just let go of (the caller may pass null for it).
    FollowWithBeam(&m_laserEnd);
    m_lockClock = 0;
    m_locked = false;
}

void CNPCWeaponComponent::UpdateState(bool on)
{
    if (m_laserNode == nullptr)
        return;
    if (on && !m_laserNode->isVisible()) {
        m_lockClock = 0;
        m_locked = false;
    }
    m_laserOn = on;
    m_laserNode->setVisible(on);
    UpdateTargetPos(0);
}

void CNPCWeaponComponent::FollowWithBeam(const vector3df* point)
{
    m_beamFollows = point;
    if (m_laserNode != nullptr)
        m_laserNode->SetTarget(&m_beamEnd);
    UpdateBeamEnd();
}

void CNPCWeaponComponent::UpdateBeamEnd()
{
    // The beam node has no end offset of its own: it is drawn to a point kept here, what it
    // follows raised by the target offset, brought up to date at every update.
    m_beamEnd = (m_beamFollows != nullptr ? *m_beamFollows : m_laserEnd) + m_targetOffset;
}

bool CNPCWeaponComponent::MuzzlePosition(vector3df& out) const
{
    vantry::scene::ISceneNode* node = MuzzleOrAttach();
    if (node == nullptr)
        return false;
    out = node->getAbsolutePosition();
    return true;
}

vector3df CNPCWeaponComponent::OwnerNodePosition() const
{
    if (m_owner != nullptr && m_owner->GetSceneNode() != nullptr)
        return m_owner->GetSceneNode()->getAbsolutePosition();
    return m_attachNode != nullptr ? m_attachNode->getAbsolutePosition() : vector3df(0.0f, 0.0f, 0.0f);
}

float CNPCWeaponComponent::GetSoundDistance() const
{
    const float range = m_record ? float(m_record->m_range) : 0.0f;
    return range > 5000.0f ? range : 5000.0f;
}

bool CNPCWeaponComponent::PlayFireSound(const vector3df& position, bool unlessPlaying)
{
    // An empty list fires silently (no index taken modulo 0).
    if (m_fireSounds.empty() || AuvoSoundManager::Singleton == nullptr)
        return false;
    ++m_soundIndex;
    if (m_soundIndex >= int(m_fireSounds.size()) || m_soundIndex < 0)
        m_soundIndex = 0;
    SoundId id = m_fireSounds[std::size_t(m_soundIndex)];
    if (unlessPlaying && AuvoSoundManager::Singleton->IsPlaying(id))
        return false;
    AuvoSoundManager::Singleton->Play3D(id, position, false, 1, false, 1.0f, GetSoundDistance(), 1.0f, 0);
    return true;
}

void CNPCWeaponComponent::SpawnFire()
{
    if (MuzzleOrAttach() == nullptr || !m_record || m_record->m_projectileTemplate < 0)
        return;
    m_prepared = TakeProjectile(m_record->m_projectileTemplate);
    if (m_prepared != nullptr) {
        m_prepared->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
        m_prepared->SetRotation(vector3df(0.0f, 0.0f, 0.0f));
        if (m_prepared->GetSceneNode() != nullptr)
            MuzzleOrAttach()->addChild(m_prepared->GetSceneNode());
        if (auto* states = static_cast<CStatesSetComponent*>(m_prepared->GetComponent(CStatesSetComponent::TYPE)))
            states->SetStateOnSlot(0, "Spawn", 2, false);
    }
    vantry::scene::ISceneNode* soundNode = m_attachNode != nullptr ? m_attachNode : m_muzzleNode;
    PlayFireSound(soundNode->getAbsolutePosition(), true);
}

CGameObject* CNPCWeaponComponent::NextProjectile()
{
    CGameObject* projectile = nullptr;
    if (m_record->m_persistentShot) {
        projectile = m_ready;
        m_ready = nullptr;
    } else {
        projectile = m_prepared != nullptr ? m_prepared : TakeProjectile(m_record->m_projectileTemplate);
    }
    m_prepared = nullptr;
    return projectile;
}

void CNPCWeaponComponent::LockOnTarget(CProjectileComponent* projectile, CGameObject* target)
{
    if (projectile == nullptr || target == nullptr || !projectile->HasLock())
        return;
    const auto* targetable = dynamic_cast<const CTargetableComponent*>(target->GetComponent(CTargetableComponent::TYPE));
    if (targetable != nullptr && !targetable->GetBodies().empty())
        projectile->SetHomingTarget(targetable->GetBodies().front());
}

void CNPCWeaponComponent::LaunchProjectile(CGameObject* projectile, const vector3df& from, const vector3df& to,
                                           CGameObject* shooter, CGameObject* targetObject)
{
    // A prepared shot hangs on the muzzle while it charges; once fired it flies in the world,
    // so its node leaves the hand it would otherwise follow.
    if (vantry::scene::ISceneNode* node = projectile->GetSceneNode()) {
        if (vantry::scene::ISceneNode* root = AIWorldSceneRoot())
            root->addChild(node);
        else
            node->remove();
    }
    projectile->SetPosition(from);
    vector3df direction = to - from;
    direction.normalize();
    projectile->SetOrientation(direction, vector3df(0.0f, 0.0f, 1.0f));
    // A shot of the weapons' kind flies on its own from here, an ordinary shot of the shooter
    // over the weapon's range.
    if (auto* shot = dynamic_cast<CProjectileComponent*>(projectile->GetComponent(CProjectileComponent::TYPE))) {
        shot->Launch(from, to, 2, shooter, -1, m_record ? float(m_record->m_range) : 0.0f, vector3df(0.0f, 0.0f, 0.0f),
                     -1, 1.0f);
        LockOnTarget(shot, targetObject);
    }
}

void CNPCWeaponComponent::Fire(const vector3df& target, CGameObject* shooter, int noPitch, const vector3df&,
                               CGameObject* targetObject)
{
    if (m_flash != nullptr && m_record) {
        m_flash->SetVisible(true);
        m_flashTimer = m_record->m_muzzleTime;
    }
    vector3df muzzle;
    if (!m_record || m_record->m_projectileTemplate < 0 || !MuzzlePosition(muzzle))
        return;
    CGameObject* projectile = NextProjectile();
    if (projectile == nullptr)
        return;
    if (m_owner != nullptr && m_owner->GetSceneNode() != nullptr)
        m_owner->GetSceneNode()->updateAbsolutePosition(false);
    vector3df direction;
    if (noPitch != 0) {
        GetDirectionNoPitch(OwnerNodePosition(), muzzle, direction);
    } else {
        direction = target - muzzle;
        direction.normalize();
    }
    const float range = float(m_record->m_range);
    vector3df aim = muzzle + direction * range;
    if (m_record->m_maxSpread > 0.0f) {
        m_spread += m_record->m_spreadIncrease;
        if (m_spread > m_record->m_maxSpread)
            m_spread = m_record->m_maxSpread;
        const int r1 = random(100);
        const int r2 = random(100);
        vantry::core::CMatrix4<float> turn;
        turn.setRotationDegrees(vector3df(m_spread * (float(r2) / 50.0f - 1.0f), 0.0f,
                                          m_spread * (float(r1) / 50.0f - 1.0f)));
        vector3df v = aim - muzzle;
        turn.rotateVect(v);
        aim = muzzle + v;
    }
    if (m_owner != nullptr && m_owner->GetSceneNode() != nullptr)
        PlayFireSound(OwnerNodePosition(), false);
    LaunchProjectile(projectile, muzzle, aim, shooter, targetObject);
}

void CNPCWeaponComponent::FireSweep(const vector3df& start, const vector3df& target, CGameObject* shooter,
                                    int noPitch, const vector3df&, CGameObject* targetObject)
{
    if (!m_record || m_record->m_projectileTemplate < 0 || m_record->m_sweepProjectiles < 1)
        return;
    vector3df direction;
    if (noPitch != 0) {
        GetDirectionNoPitch(OwnerNodePosition(), start, direction);
    } else {
        direction = target - start;
        direction.normalize();
    }
    const int count = m_record->m_sweepProjectiles;
    const float arc = m_record->m_maxSpread;
    const float step = arc / float(count);
    float angle = -(arc - step) / 2.0f;
    const float range = float(m_record->m_range);
    for (int i = 0; i < count; ++i) {
        // An empty pool stays empty for the rest of the sweep: stop, so that a sweep count
        // from data cannot spin through billions of empty draws.
        CGameObject* projectile = NextProjectile();
        if (projectile == nullptr)
            break;
        vector3df turned = direction;
        turned.rotateXYBy(double(angle));
        LaunchProjectile(projectile, start, start + turned * range, shooter, targetObject);
        angle += step;
    }
    if (m_owner != nullptr && m_owner->GetSceneNode() != nullptr)
        PlayFireSound(OwnerNodePosition(), false);
}

void CNPCWeaponComponent::GetDirectionNoPitch(const vector3df& from, const vector3df& to, vector3df& out)
{
    const float dx = to.X - from.X;
    const float dy = to.Y - from.Y;
    if (dx == 0.0f && dy == 0.0f) {
        out.set(-1.0f, 0.0f, 0.0f);
        return;
    }
    // (0, 1, 0) turned about z by the signed angle to the horizontal direction.
    const double angle = std::atan2(double(dy), double(dx)) * vantry::core::RADTODEG64 - 90.0;
    out.set(0.0f, 1.0f, 0.0f);
    out.rotateXYBy(angle);
}

void CNPCWeaponComponent::ForceStopFire()
{
    if (m_flash != nullptr)
        m_flash->SetVisible(false);
    m_flashTimer = -1;
    ReturnProjectile(m_prepared);
}

void CNPCWeaponComponent::Update(int ms)
{
    if (m_flash != nullptr && m_flashTimer > 0) {
        m_flashTimer -= ms;
        if (m_flashTimer < 1)
            m_flash->SetVisible(false);
    }
    if (m_ready != nullptr)
        m_ready->Update(ms);
    if (m_laserNode == nullptr || MuzzleOrAttach() == nullptr)
        return;
    // The weapon hangs in the NPC's hand, which moved this frame after the scene last brought
    // it up to date: the chain from the root down to the weapon is updated first, then the
    // weapon's own subtree (its muzzle), so that the beam's blocked-line and too-near tests
    // start from where the muzzle is now, not where it was a frame ago.
    if (m_owner != nullptr && m_owner->GetSceneNode() != nullptr) {
        FastNodeUpdate(m_owner->GetSceneNode());
        m_owner->GetSceneNode()->updateAbsolutePosition(true);
    }
    UpdateTargetPos(ms);
}

void CNPCWeaponComponent::UpdateTargetPos(int ms)
{
    if (!m_laserOn || m_laserNode == nullptr || m_target == nullptr || !m_record)
        return;
    const vector3df aimAt = *m_target + m_targetOffset;
    if (m_lockClock >= m_lockTime) {
        m_laserEnd = aimAt;
        FollowWithBeam(m_target);
        m_locked = true;
    } else {
        FollowWithBeam(&m_laserEnd);
        const float factor = AimFactor() > 1.0f ? AimFactor() : 1.0f;
        m_laserEnd += (*m_target - m_laserEnd) / factor;
        m_lockClock += ms;
        if (m_laserEnd.Z > m_target->Z)
            m_laserEnd.Z = m_target->Z;
    }
    UpdateBeamEnd();
    vector3df muzzle;
    if (!MuzzlePosition(muzzle))
        return;
    CLevel* level = CLevel::GetLevel();
    vector3df hit;
    vantry::core::triangle3df triangle;
    if (level != nullptr && level->RayCollision(muzzle, aimAt - muzzle, hit, triangle, nullptr)) {
        m_lockClock = 0;
        m_laserEnd = hit;
        FollowWithBeam(&m_laserEnd);
        m_locked = false;
        m_laserNode->setVisible(false);
    } else {
        m_laserNode->setVisible(true);
    }
    const float nearDistance = m_record->m_laserMinDistance;
    if (nearDistance * nearDistance > muzzle.getDistanceFromSQ(*m_target) && m_laserNode->isVisible())
        m_laserNode->setVisible(false);
}
