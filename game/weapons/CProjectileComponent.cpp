/*
 * Flies one projectile from launch to end: bullets, rays resolved in one step, rails whose trail
 * lasts a while, and passive ones set down at their target. ReInit turns the record's names into
 * ids and nodes, Launch (called directly or by Throw) fills the flight state, Update moves the
 * shot through UpdateBullet, and Die ends it. No health is touched here: RaiseTravel publishes the
 * stretches flown as events, and onEvent hears back what was hit. m_inFlight ties the steps
 * together: Launch sets it near its end, Update moves nothing and Die returns at once without it,
 * and Die clears it. Times are in milliseconds and velocities in units per millisecond.
 */
#include "game/weapons/CProjectileComponent.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProjectileRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"

#include <cmath>

using vantry::core::vector3df;

namespace {

// A ray "flies" at this speed (units per second): resolved in one step.
const float ProjectileRaySpeed = 1e20f;
// Id by which Launch looks up the muzzle effect in the level. It is an existing level object that
// is borrowed for the flight, not one created per shot.
const int ProjectileMuzzleEffect = 2005;

// Tests the straight stretch between two points against the level. Without a level it reports no
// hit and leaves hit and triangle as they were, so callers use them only after a true result.
bool ProjectileWorldRay(const vector3df& from, const vector3df& to, vector3df& hit, vantry::core::triangle3df& triangle)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return false;
    // RayCollision takes a start and an offset, not two points, hence the subtraction.
    return level->RayCollision(from, to - from, hit, triangle, nullptr);
}

} // namespace

// The loaded record together with what ReInit looks up from it, so that no name is searched during
// a flight. The three pointers are borrowed: deleting the holder does not delete what they point
// to.
struct CProjectileComponent::SRecordHolder
{
    TComponentRecord<CComponentProjectile> record;
    std::vector<SoundId> impactSounds;
    // Both animation ids stay at -1 when the owner has no animation component; they are tested for
    // >= 0 before they are played.
    int launchAnimation = -1;
    int flightAnimation = -1;
    CEffectComponent* effect = nullptr;
    // Set only from a launch that found the effect until the Die that detaches it; null otherwise.
    CGameObject* muzzleEffect = nullptr;
    vantry::scene::ISceneNode* muzzleNode = nullptr;
};

// Joins the two global hit events for the component's whole life, not per flight, so onEvent is
// also called for other projectiles' hits and has to filter them.
CProjectileComponent::CProjectileComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder)
{
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->attach(EV_BULLET_HIT, this);
        GlobalEventManager::Singleton->attach(EV_EXPLOSION_HIT_TARGET, this);
    }
}

CProjectileComponent::~CProjectileComponent()
{
    // The manager is tested again because it may be gone by now. Without the withdrawal it would
    // keep a pointer to a deleted listener.
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->withdraw(EV_BULLET_HIT, this);
        GlobalEventManager::Singleton->withdraw(EV_EXPLOSION_HIT_TARGET, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
    delete m_record;
}

const CComponentProjectile* CProjectileComponent::GetRecord() const
{
    return m_record->record.Get();
}

bool CProjectileComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

// Registers with the owner once, then leaves the rest to ReInit, which can run again without
// registering a second time.
void CProjectileComponent::Init()
{
    if (m_owner != nullptr)
        m_owner->AddListener(this);
    m_initialized = true;
    ReInit();
}

// Resolves everything that depends on the record and puts the flight state back to rest. It can be
// repeated: the trail node is built only while the owner has no scene node, and the sound list is
// emptied before it is filled.
void CProjectileComponent::ReInit()
{
    const CComponentProjectile* record = GetRecord();
    m_record->effect = m_owner != nullptr ? dynamic_cast<CEffectComponent*>(m_owner->GetComponent(CEffectComponent::TYPE)) : nullptr;
    CAnimationComponent* anim = m_owner != nullptr ? dynamic_cast<CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE)) : nullptr;
    if (anim != nullptr && record != nullptr) {
        m_record->launchAnimation = anim->GetAnimnationIdFromName(record->m_animation.c_str());
        m_record->flightAnimation = anim->GetAnimnationIdFromName(record->m_animation2.c_str());
    }
    if (record != nullptr && m_owner != nullptr && m_owner->GetSceneNode() == nullptr &&
        (record->m_bullet || record->m_ray || record->m_railgun) && g_sceneManager != nullptr) {
        vantry::scene::ISceneNode* root = g_sceneManager->getRootSceneNode();
        // The railgun flag wins over the bullet and ray flags when a record sets several.
        if (record->m_railgun) {
            auto* rail = new CBulletRailGunSceneNode(root);
            m_trailNode = rail;
            // Without a texture the node still exists and carries the object's position, but it is
            // neither initialised nor shown.
            if (!record->m_texture.empty()) {
                rail->initNode(WeaponTexture(record->m_texture), record->m_width, record->m_length);
                rail->setVisible(true);
            }
        } else {
            auto* tracer = new CBulletSceneNode(root);
            m_trailNode = tracer;
            if (!record->m_texture.empty()) {
                tracer->initNode(WeaponTexture(record->m_texture), record->m_width, record->m_length);
                tracer->setVisible(true);
            }
        }
        // The node's own constructor left its one reference with the scene root; the object
        // that carries it (and drops it when it goes) takes one of its own.
        m_trailNode->grab();
        m_owner->SetSceneNode(m_trailNode);
    }
    m_homingTarget = nullptr;
    m_record->muzzleEffect = nullptr;
    m_record->muzzleNode = nullptr;
    if (record != nullptr && record->m_hasTrailNode && m_owner != nullptr && m_owner->GetSceneNode() != nullptr &&
        !record->m_trailNode.empty())
        m_record->muzzleNode = m_owner->GetSceneNode()->getSceneNodeFromName(record->m_trailNode.c_str());
    m_record->impactSounds.clear();
    if (record != nullptr && AuvoSoundManager::Singleton != nullptr) {
        // Names the sound manager does not know give a zero id and are left out, so the list may
        // be shorter than the record's. That is why players of these sounds test the list for
        // being empty, not the record.
        for (const CContainerSounds___& s : record->m_impactSounds)
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(s.m_name.c_str()))
                m_record->impactSounds.push_back(id);
    }
    m_inFlight = false;
}

// Without a record these five queries answer false. HasLock tells whether the record has a homing
// rate, not whether a target is held at the moment.
bool CProjectileComponent::IsBullet() const { return GetRecord() != nullptr && GetRecord()->m_bullet; }
bool CProjectileComponent::IsRay() const { return GetRecord() != nullptr && GetRecord()->m_ray; }
bool CProjectileComponent::IsRailgun() const { return GetRecord() != nullptr && GetRecord()->m_railgun; }
bool CProjectileComponent::IsPlaced() const { return GetRecord() != nullptr && GetRecord()->m_passive; }
bool CProjectileComponent::HasLock() const { return GetRecord() != nullptr && GetRecord()->m_homingRate != 0.0f; }

float CProjectileComponent::GetSpeed() const
{
    // From units per second to units per millisecond: a record speed of 2000 gives 2.
    return GetRecord() != nullptr ? static_cast<float>(GetRecord()->m_speed) * 0.001f : 0.0f;
}

// Damage for a step of dt milliseconds. Continuous and ray records hold damage per second: 50 with
// a dt of 20 gives 1, and a dt of 0 gives 0. Other records deal the full amount whatever dt is.
float CProjectileComponent::GetDamage(int dt) const
{
    const CComponentProjectile* record = GetRecord();
    if (record == nullptr)
        return 0.0f;
    float damage = record->m_damage * m_damageFactor;
    if (record->m_continuous || record->m_ray)
        damage = damage * static_cast<float>(dt) * 0.001f;
    // Falloff is the distance from the start at which the damage is exactly the record's: with a
    // falloff of 100, it is halved at 200 units and doubled at 50. At distance 0 the division is
    // skipped.
    if (record->m_falloff != 0.0f) {
        const float distance = (m_position - m_start).getLength();
        if (distance != 0.0f)
            damage = damage / distance * record->m_falloff;
    }
    return damage;
}

// Sets the state that UpdateBullet and SkipTime advance. A target equal to the position leaves
// direction and velocity zero, so the shot moves only by the extra velocity and gravity.
void CProjectileComponent::LaunchBullet(const vector3df& position, const vector3df& target, float speed, float range,
                                        const vector3df& extraVelocity, float gravity, int launchTime, float damageFactor)
{
    m_range = range;
    m_start = position;
    m_target = target;
    m_direction = target - position;
    if (m_direction.getLengthSQ() != 0.0f)
        m_direction.normalize();
    m_speed = speed * 0.001f;
    m_lifeLeft = LIFE_MS;
    m_position = position;
    m_previousPosition = position;
    // Kept apart from m_velocity and added at each step. Unlike speed it is not scaled here, so it
    // must already be in units per millisecond.
    m_extraVelocity = extraVelocity;
    m_clock = launchTime;
    m_gravity = gravity;
    m_damageFactor = damageFactor;
    m_velocity = m_direction * m_speed;
}

float CProjectileComponent::RailLength() const
{
    const auto* rail = dynamic_cast<const CBulletRailGunSceneNode*>(m_trailNode);
    return rail != nullptr ? rail->GetLength() : 0.0f;
}

// The far end of what can hit: a rail reaches its whole length ahead of its position, while the
// others are a point.
vector3df CProjectileComponent::EndPoint() const
{
    return IsRailgun() ? m_position + m_direction * RailLength() : m_position;
}

// Publishes one flown stretch with all that a receiver needs to judge a hit. The attacker, weapon,
// damage type and scale are read from the members, so they must be set before the call. Launch and
// the last step of a flight pass queued as false, the ordinary step of Update passes true.
void CProjectileComponent::RaiseTravel(const vector3df& from, const vector3df& to, float damage, bool queued)
{
    if (GlobalEventManager::Singleton == nullptr)
        return;
    const CComponentProjectile* record = GetRecord();
    EvBulletTravel e;
    e.m_start = from;
    e.m_end = to;
    e.m_damage = damage;
    e.m_damageType = m_damageType;
    // The hit radius grows with the projectile: a radius of 10 at a scale of 1.5 reaches 15.
    e.m_radius = (record != nullptr ? static_cast<float>(record->m_hitRadius) : 0.0f) * m_scale.Z;
    e.m_attacker = m_attacker;
    e.m_weaponId = m_weaponId;
    e.m_projectile = m_owner;
    e.m_timeStamp = m_clock;
    if (queued)
        GlobalEventManager::Singleton->raiseSync(e);
    else
        GlobalEventManager::Singleton->raiseAsync(e);
}

void CProjectileComponent::Orient(const vector3df& direction)
{
    // A zero direction cannot be normalised; the owner keeps the orientation it had.
    if (m_owner == nullptr || direction.getLengthSQ() == 0.0f)
        return;
    vector3df dir = direction;
    dir.normalize();
    // The local y axis along the direction, with +z kept up where the direction allows it.
    const vector3df up = std::fabs(dir.Z) > 0.999f ? vector3df(0.0f, 1.0f, 0.0f) : vector3df(0.0f, 0.0f, 1.0f);
    m_owner->SetOrientation(dir, up);
}

// Starts a flight, in an order that matters: the motion first, then the shooter's data, then the
// first travel report, which reads both. m_inFlight becomes true only after that report, so a hit
// that arrives during it is kept in m_launchHit and handled at the end. A passive record skips the
// motion and is placed at the target.
void CProjectileComponent::Launch(const vector3df& start, const vector3df& target, int damageType, CGameObject* attacker,
                                  int weaponId, float range, const vector3df& extraVelocity, int launchTime,
                                  float damageFactor)
{
    const CComponentProjectile* record = GetRecord();
    if (record == nullptr || m_owner == nullptr)
        return;
    m_range = range;
    m_hitSomething = false;
    m_launching = true;
    m_launchHit = false;
    CLevel* shotLevel = CLevel::GetLevel();
    // Only shots of the level's own player are counted for the trophies; Die uses the flag to
    // report a miss.
    m_playerShot = attacker != nullptr && shotLevel != nullptr && attacker == shotLevel->GetPlayer();
    if (m_playerShot && CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->OnProjectileLaunched();
    const bool match = CombatMatch().IsMatch();
    if (!record->m_passive) {
        m_direction = target - start;
        if (m_direction.getLengthSQ() != 0.0f)
            m_direction.normalize();
        if (record->m_ballistic && record->m_speed != 0) {
            // asin of the range over the speed squared (g = 0.981 units/ms^2 scaled), half of it.
            const float speed = static_cast<float>(record->m_speed);
            float s = (target - start).getLength() * 0.98100007f / (speed * speed);
            // A target beyond reach would push the sine above 1, where asin gives NaN. Clamped, it
            // gives 90 degrees, halved to a lob of 45.
            s = s > 1.0f ? 1.0f : s;
            m_lobAngle = std::asin(s) * 0.5f * 57.295776f;
        }
        m_position = start;
        if (!record->m_railgun) {
            LaunchBullet(start, target, record->m_ray ? ProjectileRaySpeed : static_cast<float>(record->m_speed), range,
                         extraVelocity, record->m_value12, launchTime, damageFactor);
            // Outside a match the shot starts one projectile length ahead of the muzzle.
            // m_previousPosition stays at the muzzle, so the wall test further down covers the gap
            // between them.
            if (!match)
                m_position += m_direction * static_cast<float>(record->m_length);
        } else {
            vector3df end = target;
            vector3df hit;
            vantry::core::triangle3df triangle;
            // The rail is cut at the first wall within range; when the ray finds none it ends at
            // the target. LaunchBullet then takes its direction from that end point.
            if (ProjectileWorldRay(start, start + m_direction * range, hit, triangle))
                end = hit;
            m_railTimeLeft = record->m_railTime;
            LaunchBullet(start, end, static_cast<float>(record->m_speed), range, vector3df(0, 0, 0), record->m_value12,
                         launchTime, damageFactor);
            m_position = start;
            // The length goes on the local y axis because Orient turns that axis along the flight
            // direction.
            if (auto* rail = dynamic_cast<CBulletRailGunSceneNode*>(m_trailNode))
                rail->setDirection(vector3df(0.0f, (end - start).getLength(), 0.0f));
        }
    }
    if ((record->m_bullet || record->m_ray) && !record->m_railgun) {
        if (auto* tracer = dynamic_cast<CBulletSceneNode*>(m_trailNode)) {
            // A ray's tracer spans the whole way to the target at once; a bullet's has the
            // record's fixed length.
            const float length = record->m_ray ? (target - start).getLength() : static_cast<float>(record->m_length);
            tracer->setDirection(vector3df(0.0f, length, 0.0f));
        }
    }
    // These members and the scale must be set before the travel report below, which copies them
    // into its event. Resetting the scale also undoes the growth of an earlier flight.
    m_damageType = damageType;
    m_attacker = attacker;
    m_weaponId = weaponId;
    m_scale = vector3df(1.0f, 1.0f, 1.0f);
    if (m_record->effect != nullptr) {
        m_record->effect->SetVisible(true);
        m_record->effect->Restart();
    }
    m_owner->SetVisible(true);
    if (record->m_passive) {
        // A passive projectile never went through LaunchBullet, so its position and damage factor
        // are set here, and it joins the attacker's zone.
        m_position = target;
        m_damageFactor = damageFactor;
        if (attacker != nullptr && attacker->GetZone() != nullptr)
            m_owner->ChangeZone(attacker->GetZone());
        if (!m_record->impactSounds.empty() && AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play3D(m_record->impactSounds[random(static_cast<int>(m_record->impactSounds.size()))],
                                                target, false, 1, false, 1.0f,
                                                static_cast<float>(record->m_launchSoundRange), 1.0f, 0);
    } else {
        // Makes the first Update take a step of 0, so the shot is not moved on in the frame of its
        // launch.
        m_firstStep = true;
    }
    m_owner->SetPosition(m_position);
    Orient(m_direction);
    if (!record->m_passive) {
        vector3df hit;
        if (ProjectileWorldRay(m_previousPosition, m_position, hit, m_lastTriangle)) {
            // A wall lies between the muzzle and the starting point. With no life left,
            // UpdateBullet returns false in the Update at the end of Launch, which ends the flight
            // at the wall.
            m_lifeLeft = 0;
            m_position = hit;
        }
        RaiseTravel(m_start, m_position, GetDamage(0), false);
    }
    if (CAnimationComponent* anim = dynamic_cast<CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE))) {
        if (m_record->launchAnimation >= 0) {
            // The launch animation runs once; its end arrives in OnEvent, which changes over to
            // the looping flight animation.
            anim->AddAnimationFinishedListener(this);
            anim->PlayAnimation(m_record->launchAnimation);
            anim->SetCurrentAnimationLoop(false);
            anim->SetCurrentAnimationSpeed(1.0f);
            anim->Update(1);
        }
    }
    if (record->m_hasTrailNode && m_record->muzzleNode != nullptr && CLevel::GetLevel() != nullptr) {
        CGameObject* muzzle = CLevel::GetLevel()->GetElementById(ProjectileMuzzleEffect);
        if (muzzle != nullptr && muzzle->GetSceneNode() != nullptr) {
            m_record->muzzleEffect = muzzle;
            // The effect hangs under the projectile's node and moves with it, at the node's
            // origin. Die has to take it off again.
            m_record->muzzleNode->addChild(muzzle->GetSceneNode());
            muzzle->GetSceneNode()->setPosition(vector3df(0, 0, 0));
            muzzle->SetVisible(true);
            if (auto* effect = dynamic_cast<CEffectComponent*>(muzzle->GetComponent(CEffectComponent::TYPE)))
                effect->Restart();
            m_record->muzzleNode->updateAbsolutePosition(false);
        }
    }
    if (m_owner->GetSceneNode() != nullptr)
        m_owner->GetSceneNode()->updateAbsolutePosition(false);
    // Now Die can work, as it returns at once while this is false. A hit recorded during the
    // launch is carried out here, and Launch then stops before the first Update.
    m_inFlight = true;
    m_launching = false;
    if (m_launchHit) {
        Die(m_launchHitImpact);
        return;
    }
    if (!record->m_passive) {
        // The frame time of the running application; without one (tools, tests) a step of 0.
        const Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
        Update(app != nullptr ? app->m_frameStep : 0);
    }
}

// Advances the flight by up to the remaining life in one jump, without testing walls or range and
// without moving m_clock. Gravity follows the closed formula: at 0.001 over 100 ms the shot falls
// 5 units and loses 0.1 of its vertical speed.
void CProjectileComponent::SkipTime(int ms)
{
    const int t = ms < m_lifeLeft ? ms : m_lifeLeft;
    const float tf = static_cast<float>(t);
    m_lifeLeft -= t;
    m_position += (m_velocity + m_extraVelocity) * tf;
    m_position.Z -= m_gravity * tf * tf / 2.0f;
    m_velocity.Z -= m_gravity * tf;
    // The next step's ray starts here, so the skipped stretch is neither tested nor reported.
    m_previousPosition = m_position;
}

// Moves the shot by one step and returns true while it flies on. False means the flight is over,
// with m_position at its last point: a ray resolved, the life used up, a wall hit or the range
// passed. Update then reports the last stretch and calls Die.
bool CProjectileComponent::UpdateBullet(int dt, bool isRay)
{
    vector3df hit;
    if (isRay) {
        m_previousPosition = m_start;
        m_position = m_target;
        if (ProjectileWorldRay(m_start, m_target, hit, m_lastTriangle))
            m_position = hit;
        return false;
    }
    if (m_lifeLeft < 1)
        return false;
    // The last step is cut to the life left: with a dt of 33 and 20 left it moves 20 and still
    // returns true, and the next call ends the flight.
    const int t = dt < m_lifeLeft ? dt : m_lifeLeft;
    const float tf = static_cast<float>(t);
    m_previousPosition = m_position;
    m_velocity.Z -= tf * m_gravity;
    m_position += (m_velocity + m_extraVelocity) * tf;
    // The whole stretch is tested rather than the new point alone, or a fast shot could pass
    // through a wall between two steps.
    if (ProjectileWorldRay(m_previousPosition, m_position, hit, m_lastTriangle)) {
        m_position = hit;
        return false;
    }
    if ((m_position - m_start).getLength() > m_range) {
        vector3df way = m_velocity + m_extraVelocity;
        if (way.getLengthSQ() != 0.0f)
            way.normalize();
        // A step that overshoots is set back to the range along the present course: with a range
        // of 1000, a shot that got to 1030 ends 1000 units from its start.
        m_position = m_start + way * m_range;
        return false;
    }
    m_lifeLeft -= t;
    m_clock += t;
    return true;
}

// One frame of flight: catch-up time, the rail's timer, the move, homing, growth, then the travel
// report and the owner's placement. dt is the time the shot moves by and may be changed below;
// frameDt stays the real frame time.
void CProjectileComponent::Update(int dt)
{
    const CComponentProjectile* record = GetRecord();
    const int frameDt = dt;
    // A ray is exempt because this step is its whole flight and its damage is scaled by dt: a step
    // of 0 would deal none.
    if (m_firstStep && !IsRay()) {
        m_firstStep = false;
        dt = 0;
    }
    if (!m_inFlight || record == nullptr)
        return;
    if (m_catchUpTime != 0) {
        // The delay counts calls, not milliseconds. With a delay of 2 and a time of 100, two
        // updates only count down and the third moves 100 ms further.
        if (m_catchUpDelay == 0) {
            dt += m_catchUpTime;
            m_catchUpTime = 0;
        } else {
            --m_catchUpDelay;
        }
    }
    if (record->m_passive)
        return;
    if (record->m_railgun) {
        // The trail's life runs on real frame time, so neither the zero first step nor a catch-up
        // changes how long it is seen.
        m_railTimeLeft -= frameDt;
        if (m_railTimeLeft < 1) {
            if (auto* rail = dynamic_cast<CBulletRailGunSceneNode*>(m_trailNode)) {
                // Once its time is up the rail fades a little each frame and stays in flight; it
                // dies when FadeOut returns false.
                if (!rail->FadeOut(static_cast<int>(static_cast<float>(frameDt) * record->m_railFadeRate))) {
                    Die(true);
                    return;
                }
            } else {
                Die(true);  // nothing to fade: the trail is over at once
                return;
            }
        }
    }
    if (!UpdateBullet(dt, record->m_ray)) {
        m_owner->SetPosition(m_position);
        RaiseTravel(m_previousPosition, EndPoint(), GetDamage(dt), false);
        // If the report above already led to a hit, onEvent has called Die and this call does
        // nothing.
        Die(true);
        return;
    }
    if (record->m_ballistic) {
        // The direction follows the path: it is bent down by the lob angle's share of the
        // climb already spent, so homing, a rail's end and an explosion's impact direction
        // point where the shell actually goes.
        vector3df way = m_velocity + m_extraVelocity;
        if (way.getLengthSQ() != 0.0f) {
            way.normalize();
            m_direction = way;
        }
    }
    if (m_homingTarget != nullptr) {
        vector3df toTarget = m_homingTarget->GetCenter() - m_position;
        if (toTarget.getLengthSQ() != 0.0f)
            toTarget.normalize();
        // Turns by a share of the difference each step: a homing rate of 5 and a dt of 20 turn it
        // a tenth of the way to the target.
        m_direction += (toTarget - m_direction) * (record->m_homingRate * 0.001f * static_cast<float>(dt));
        if (m_direction.getLengthSQ() != 0.0f)
            m_direction.normalize();
        // The velocity is rebuilt from direction and speed, so the fall that gravity had added to
        // it is dropped while homing.
        m_velocity = m_direction * m_speed;
    }
    // Growth is per second and equal on each axis: a rate of 2 over 50 ms adds 0.1. It has to come
    // before the report, which scales the hit radius by it.
    const float grow = static_cast<float>(record->m_growRate) * static_cast<float>(dt) * 0.001f;
    m_scale += vector3df(grow, grow, grow);
    float damage = GetDamage(dt);
    bool raise = true;
    ICombatMatch& match = CombatMatch();
    if (match.IsMatch() && match.IsOneShotMatch()) {
        raise = (record->m_railTime - m_railTimeLeft) <= dt;
    } else if (record->m_railgun && match.IsMatch() && match.IsLocalMatch() && m_railTimeLeft < 0) {
        // Damage is kept only in the frame in which the timer ran out. From 10 left, a frame of 16
        // gives -6, and -6 + 16 is at least 1; the next frame gives -22, and -22 + 16 is not, so
        // the fading rail deals 0.
        damage = (m_railTimeLeft + frameDt >= 1) ? damage : 0.0f;
    }
    if (raise)
        RaiseTravel(m_previousPosition, EndPoint(), damage, true);
    m_owner->SetPosition(m_position);
    m_owner->SetScale(m_scale);
    // Only a curved path needs turning at each step; a straight shot keeps the orientation that
    // Launch gave it.
    if (m_gravity > 0.0f || m_homingTarget != nullptr)
        m_owner->SetOrientation(m_position - m_previousPosition, vector3df(0.0f, 0.0f, 1.0f));
}

// Ends the flight once, however many callers ask. impact decides only whether the impact effect is
// shown; the sound, the camera shake and the explosion do not depend on it.
void CProjectileComponent::Die(bool impact)
{
    if (!m_inFlight)
        return;
    const CComponentProjectile* record = GetRecord();
    if (m_owner != nullptr) {
        m_owner->SetVisible(false);
        m_owner->ReqInvalidate();
    }
    if (m_record->muzzleEffect != nullptr) {
        m_record->muzzleEffect->ReqInvalidate();
        // The effect belongs to the level, so it is taken off this projectile's node rather than
        // left hanging there until the next launch.
        if (m_record->muzzleEffect->GetSceneNode() != nullptr)
            m_record->muzzleEffect->GetSceneNode()->remove();
        m_record->muzzleEffect = nullptr;
    }
    CLevel* level = CLevel::GetLevel();
    if (record != nullptr && !record->m_impactEffect.empty() && level != nullptr) {
        if (impact && !record->m_railgun) {
            const int pool = level->GetPoolIndexForEffect(record->m_impactEffect.c_str());
            // An effect without a pool, or a pool that yields no object, simply shows nothing.
            CGameObject* effect = pool >= 0 ? level->GetElementByIndex(pool, m_position) : nullptr;
            if (effect != nullptr) {
                effect->SetVisible(true);
                effect->SetPosition(m_position);
                // The order of the factors fixes the side the normal points to: for A (0,0,0), B
                // (1,0,0) and C (0,1,0) it is (0,0,-1). Swapping them would flip it.
                const vector3df normal =
                    (m_lastTriangle.pointC - m_lastTriangle.pointA).crossProduct(m_lastTriangle.pointB - m_lastTriangle.pointA);
                // The effect stands on the face hit, its up axis along the face's normal.
                effect->SetUpOntoNormal(normal);
                if (auto* fx = dynamic_cast<CEffectComponent*>(effect->GetComponent(CEffectComponent::TYPE))) {
                    fx->SetVisible(true);
                    fx->Restart();
                }
            }
        }
        // A rail and a death without impact shake the camera too, but only if the record names an
        // impact effect, because the outer test covers this line as well.
        if (record->m_cameraShake > 0.0f && level->GetCamera() != nullptr)
            level->GetCamera()->ShakeCamera(m_position, record->m_cameraShake);
    }
    if (!m_record->impactSounds.empty() && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play3D(m_record->impactSounds[random(static_cast<int>(m_record->impactSounds.size()))],
                                            m_position, false, 1, false, 1.0f, 6000.0f, 1.0f, 0);
    // The record's fourth and fifth fields: explosion damage, then explosion radius.
    if (record != nullptr && record->m_explosionRadius > 0.0f && GlobalEventManager::Singleton != nullptr) {
        ICombatMatch& match = CombatMatch();
        EvGrenadeExplode e;
        // The node's absolute position is refreshed first: it was last computed when the scene
        // was drawn, and the blast would stand where the projectile was a step ago.
        vantry::scene::ISceneNode* node = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
        if (node != nullptr)
            node->updateAbsolutePosition(true);
        e.m_centre = node != nullptr ? node->getAbsolutePosition() : m_position;
        // Despite its name this field holds the damage, and m_value5 holds the radius, so the test
        // above asks for a damage above 0.
        e.m_damage = record->m_explosionRadius;
        e.m_radius = record->m_value5;
        e.m_flash = 0;
        e.m_flashDuration = -1;
        e.m_source = m_owner;
        e.m_attacker = m_attacker;
        e.m_weaponId = m_weaponId;
        e.m_damageType = DAMAGE_EXPLOSION;
        // Outside a match there is no player number and the index is -1.
        e.m_playerIndex = static_cast<std::int8_t>(match.IsMatch() ? match.PlayerIdOf(m_attacker) : -1);
        e.m_direction = match.IsMatch() ? vector3df(0, 0, 0) : m_direction;
        GlobalEventManager::Singleton->raiseAsync(e);
    }
    // A hit reported at any time of the flight (a ray's within its launch, a rail's while its
    // trail lasts) keeps the shot out of the misses.
    if (m_playerShot && !m_hitSomething && CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->OnProjectileMissed(m_owner != nullptr ? m_owner->GetTemplateID() : -1);
    m_playerShot = false;
    m_inFlight = false;
}

// Takes the owner's and the animation's notices; the global hit events come in through onEvent,
// spelled with a small o. Whatever is not handled here goes to the base class.
void CProjectileComponent::OnEvent(int type, const void* data)
{
    if (type == 0) {
        if (CAnimationComponent* anim = m_owner != nullptr ? dynamic_cast<CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE)) : nullptr) {
            // Removed first, so that the end of a later animation does not start the flight
            // animation again.
            anim->RemoveAnimationFinishedListener(this);
            if (m_record->flightAnimation >= 0) {
                anim->PlayAnimation(m_record->flightAnimation);
                anim->SetCurrentAnimationSpeed(1.0f);
                anim->SetCurrentAnimationLoop(true);
            }
        }
        return;
    }
    if (type == CGameObject::EVENT_SCRIPT && data != nullptr) {
        const auto& command = *static_cast<const IC_Event_Script_Event*>(data);
        if (command.name == "throw") {
            Throw(command);
            return;
        }
    }
    IComponent::OnEvent(type, data);
}

void CProjectileComponent::Throw(const IC_Event_Script_Event& command)
{
    // The thrower's "throw" command: the view's direction (three floats, or whole thousandths
    // from a script), then the motion, the thrower and the pool id. A thrown projectile
    // paralyses what it hits.
    if (m_owner == nullptr || command.values.size() < 3)
        return;
    float direction[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const SScriptEventValue& value = command.values[i];
        // One direction value of another kind rejects the whole command before anything is
        // changed.
        if (value.kind != SScriptEventValue::Real && value.kind != SScriptEventValue::Integer)
            return;
        direction[i] = ScriptEventThousandths(value);
    }
    vector3df along(direction[0], direction[1], direction[2]);
    if (along.getLengthSQ() == 0.0f)
        return;
    along.normalize();
    // The thrower is optional: a shorter command or a value of another kind still throws, with no
    // attacker.
    CGameObject* thrower = command.values.size() > 6 && command.values[6].kind == SScriptEventValue::Object
                               ? command.values[6].object
                               : nullptr;
    vector3df from = m_owner->GetPosition();
    if (vantry::scene::ISceneNode* node = m_owner->GetSceneNode()) {
        FastNodeUpdate(node);  // its carrier may have moved this frame
        from = node->getAbsolutePosition();
        if (g_sceneManager != nullptr && node->getParent() != g_sceneManager->getRootSceneNode()) {
            // The node leaves its carrier for the scene root, where a local position equals the
            // absolute one read just before. Left under the carrier, it would keep moving with it.
            g_sceneManager->getRootSceneNode()->addChild(node);
            node->setPosition(from);
        }
    }
    // The direction has unit length, so the target lies 5000 units ahead, inside the range of
    // 10000. There is no weapon id, and the factor of 1 leaves the record's damage as it is.
    Launch(from, from + along * 5000.0f, DAMAGE_PARALYSIS, thrower, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
}

void CProjectileComponent::onEvent(const IEvent* event, const EventManager*)
{
    if (event == nullptr)
        return;
    if (event->m_type == EV_BULLET_HIT) {
        const auto* e = static_cast<const EvBulletHit*>(event);
        // Other projectiles' hits arrive here too; only those naming this owner count.
        if (e->m_projectile != m_owner || m_owner == nullptr)
            return;
        m_hitSomething = true;
        const CComponentProjectile* record = GetRecord();
        // A continuous projectile notes the hit but flies on, so it can report damage again in
        // later steps.
        if (record != nullptr && !record->m_continuous) {
            CLevel* level = CLevel::GetLevel();
            // A hit on the level's player ends the shot without the impact effect; without a level
            // every hit counts as an impact.
            const bool impact = level == nullptr || e->m_target != level->GetPlayer();
            if (m_launching) {
                // Launch is still running and has not set m_inFlight yet, so the end is left to
                // it.
                m_launchHit = true;
                m_launchHitImpact = impact;
            } else {
                Die(impact);
            }
        }
    } else if (event->m_type == EV_EXPLOSION_HIT_TARGET) {
        // A blast that reached something only keeps the shot out of the misses; the flight itself
        // is ended elsewhere.
        const auto* e = static_cast<const EvExplosionHitTarget*>(event);
        if (e->m_source == m_owner && m_owner != nullptr)
            m_hitSomething = true;
    }
}
