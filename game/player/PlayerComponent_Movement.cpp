// The player on foot: walking along the ground, standing and sliding, jumping, falling and
// landing with fall damage, the jump pad's arc and explosion impulses.
#include "game/player/PlayerComponent.h"

#include "engine/core/os.h"
#include "engine/core/vantryMath.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/Capsule.h"
#include "game/level/CZone.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/DeathCause.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

void MovementPlayUnlessPlaying(SoundId id)
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (id != nullptr && sound != nullptr && !sound->IsPlaying(id))
        sound->Play(id, false, 0, 0, false);
}

// The damage a player's own movement deals it (falls), through the health component's hit
// chain, whose hurt and death notices come back to the enabled mode.
void ApplyDamageToOwner(CGameObject* owner, const CDamage& damage)
{
    if (auto* health = dynamic_cast<CHealthComponent*>(owner->GetComponent(CHealthComponent::TYPE)))
        health->ReceiveDamage(damage, false);
}

// A random one of the level's jump or landing sounds of the current terrain; an empty list
// plays nothing.
void MovementPlayLevelSound(bool jump)
{
    const CLevel* level = CLevel::GetLevel();
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (level == nullptr || sound == nullptr)
        return;
    const int count = jump ? level->GetJumpSoundsCount(-1) : level->GetLandSoundsCount(-1);
    if (count <= 0)
        return;
    const int index = platform::Rand() % count;
    if (SoundId id = jump ? level->GetJumpSound(index, -1) : level->GetLandSound(index, -1))
        sound->Play(id, false, 0, 0, false);
}

// What crushing takes from an object: all of its health.
void MovementCrush(CGameObject* object)
{
    CDamage damage;
    damage.m_amount = object->GetHealth();
    damage.m_type = DAMAGE_CRUSH;
    object->ReceiveDamage(damage, false);
}

// Whether one of a breakable object's bodies meets the player's capsule.
bool MovementTouchesBodies(const CBreakableComponent& breakable, const Capsule& body)
{
    for (const CCollisionBody* hit : breakable.GetBodies()) {
        if (hit == nullptr)
            continue;
        if (hit->GetType() == CCollisionBody::SPHERE &&
            body.TestSphereIntersection(static_cast<const CCollisionBodySphere*>(hit)->GetSphere()))
            return true;
        if (hit->GetType() == CCollisionBody::CAPSULE &&
            body.TestCapsuleIntersection(static_cast<const CCollisionBodyCapsule*>(hit)->GetCapsule()))
            return true;
    }
    return false;
}

bool MovementIsMatch()
{
    return PlayerComponent::RunningMatch() != nullptr;
}

// The owner's perks in a match (null elsewhere or without them).
const MPPerksComponent* MovementMatchPerks(const CGameObject* owner)
{
    if (!MovementIsMatch() || owner == nullptr)
        return nullptr;
    return dynamic_cast<const MPPerksComponent*>(owner->GetComponent(MPPerksComponent::TYPE));
}

// The local player's match record (null outside a match).
const MpPlayer* MovementMatchRecord()
{
    MpManager* match = PlayerComponent::RunningMatch();
    return match != nullptr ? match->GetPlayer(match->m_nPlayerIdx) : nullptr;
}

} // namespace

vector3df PlayerComponent::Radii() const
{
    const float r = m_owner != nullptr ? m_owner->GetRadius() : 0.0f;
    const float h = m_owner != nullptr ? m_owner->GetHeight() : 0.0f;
    // The head-room over the half height is 10 units for a body of 160 units or more (a level
    // in centimetres). A smaller body (a level in metres: 1.8 high) keeps the same proportion,
    // a sixteenth of its height: the sweep stops 0.05 of the vertical radius short of what it
    // meets, and a fixed 10 units would leave a body in metres standing half a metre above the
    // floor.
    const float headRoom = std::min(10.0f, h / 16.0f);
    return vector3df(r, r, headRoom + h / 2.0f);
}

bool PlayerComponent::InMetreLevel() const
{
    return IsMetreLevelBody(m_owner);
}

bool PlayerComponent::IsMetreHeight(float height)
{
    return height < 160.0f;
}

bool PlayerComponent::IsMetreLevelBody(const CGameObject* body)
{
    return body != nullptr && IsMetreHeight(body->GetHeight());
}

float PlayerComponent::CentimetreOf(const CGameObject* body)
{
    return IsMetreLevelBody(body) ? 0.01f : 1.0f;
}

float PlayerComponent::MoveSpeedPerUnit(const CGameObject* body)
{
    // The move value is the stick's deflection times a whole-number speed made for a level in
    // centimetres; in a level in metres the same figure walked a hundred times too fast (a
    // stick speed of 1, the least there is, already made 20 m/s).
    return IsMetreLevelBody(body) ? 0.0002f : 0.02f;
}

void PlayerComponent::ResetGravityAmplitude()
{
    m_gravity = 0.0001f * (m_record ? m_record->m_gravity : 0.0f);
    m_gravityDirection.set(0.0f, 0.0f, -1.0f);
    m_gravityVector = m_gravityDirection * m_gravity;
}

void PlayerComponent::ResetInitialJumpVelocityZ()
{
    // The jump perk raises the jump in a match by its parameter, in percent.
    float k = 1.0f;
    if (const MPPerksComponent* perks = MovementMatchPerks(m_owner))
        if (perks->IsPerkActive(JUMP_PERK))
            k = 1.0f + perks->GetPerkValue(JUMP_PERK) / 100.0f;
    m_jumpSpeed = JumpSpeedFor(k);
}

float PlayerComponent::JumpSpeedFor(float k) const
{
    const float height = m_record ? m_record->m_jumpHeight : 0.0f;
    const float v = 2.0f * 10000.0f * m_gravity * height * k;
    // A negative gravity or height from data gives no jump rather than NaN.
    return v > 0.0f ? 0.1f * std::sqrt(v) : 0.0f;
}

void PlayerComponent::ComputeControlVelocity()
{
    m_controlVelocity.set(0.0f, 0.0f, 0.0f);
    if (m_owner == nullptr || m_cinematicLookAt)
        return;
    const vector3df& f = m_owner->m_axisY;
    const vector3df& r = m_owner->m_axisX;
    // The speed perk quickens a match player by its parameter, in percent.
    float scale = MoveSpeedPerUnit(m_owner);
    if (const MPPerksComponent* perks = MovementMatchPerks(m_owner))
        if (perks->IsPerkActive(SPEED_PERK))
            scale *= 1.0f + perks->GetPerkValue(SPEED_PERK) / 100.0f;
    if (m_moveX != 0.0f)
        m_controlVelocity += f.crossProduct(m_groundNormal) * (m_moveX * scale);
    if (m_moveY != 0.0f)
        m_controlVelocity += m_groundNormal.crossProduct(r) * (m_moveY * scale);
}

float PlayerComponent::FallDamageFor(float height) const
{
    if (!m_record || !(height > m_record->m_maxSafeFall))
        return 0.0f;
    const float h = height / 100.0f;
    return h * h * m_record->m_fallDamageFactor;
}

vector3df PlayerComponent::TakeImpulse()
{
    if (m_impulse.X == 0.0f && m_impulse.Y == 0.0f && m_impulse.Z == 0.0f)
        return vector3df(0.0f, 0.0f, 0.0f);
    const vector3df now = m_impulse;
    const float damping = m_record ? m_record->m_slideFactor : 0.0f;
    m_impulse *= damping;
    // The push ends under 10 cm/s: 0.01 units a ms in centimetres, a hundredth of it in a
    // level in metres, where the centimetre figure cut a push off at 10 m/s.
    const float still = InMetreLevel() ? 0.0001f : 0.01f;
    if (std::fabs(m_impulse.X) < still)
        m_impulse.X = 0.0f;
    if (std::fabs(m_impulse.Y) < still)
        m_impulse.Y = 0.0f;
    if (std::fabs(m_impulse.Z) < still)
        m_impulse.Z = 0.0f;
    return now;
}

bool PlayerComponent::MoveTo(const vector3df& target, bool gravity, bool crushActors, bool pushDebris)
{
    CLevel* level = CLevel::GetLevel();
    CCollisionManager* world = level != nullptr ? level->GetCollisionManager() : nullptr;
    if (m_owner == nullptr || world == nullptr)
        return true;
    vector3df result;
    bool noGround = false;
    world->CollideEllipsoidWithWorld(m_owner->GetPosition(), target, Radii(), result, m_groundNormal, noGround, gravity);
    if (PushOutOfActors(result, crushActors, pushDebris) > 0) {
        vantry::os::Printer::logf("bCollideWithObject");
        const vector3df pushed = result;
        world->CollideEllipsoidWithWorld(m_owner->GetPosition(), pushed, Radii(), result, m_groundNormal, noGround,
                                         true);
    }
    m_owner->SetPosition(result);
    if (m_groundNormal.Z < m_minGroundNormalZ) {
        // Too steep to stand on: the normal is tilted back to exactly the maximum slope about
        // the axis that turns straight up into it.
        vector3df axis = vector3df(0.0f, 0.0f, 1.0f).crossProduct(m_groundNormal);
        const float angle = std::acos(std::max(-1.0f, std::min(1.0f, m_groundNormal.Z)));
        vantry::os::Printer::logf("GN: angle = %f", angle);
        if (axis.getLengthSQ() > 0.0f) {
            axis.normalize();
            const float slope = m_maxSlope * 0.017453292f;
            // (0, 0, 1) turned by the slope about a horizontal unit axis.
            m_groundNormal.set(axis.Y * std::sin(slope), -axis.X * std::sin(slope), std::cos(slope));
        } else {
            m_groundNormal.set(0.0f, 0.0f, 1.0f);
        }
        m_fallVelocity.set(0.0f, 0.0f, 0.0f);
        return true;
    }
    return noGround;
}

void PlayerComponent::Jump()
{
    if (m_state == STATE_ON_GROUND) {
        if (m_jumpCooldown >= 1)
            return;
        SetState(STATE_IN_AIR);
        // A match's jump power-up lifts half as high again, more with the jump perk.
        float speed = m_jumpSpeed;
        const MpPlayer* record = MovementMatchRecord();
        if (record != nullptr && record->m_extraJumpTime > 0) {
            const MPPerksComponent* perks = MovementMatchPerks(m_owner);
            const bool perk = perks != nullptr && perks->IsPerkActive(JUMP_PERK);
            speed = JumpSpeedFor(1.5f + (perk ? perks->GetPerkValue(JUMP_PERK) / 100.0f : 0.0f));
        }
        m_fallVelocity = m_controlVelocity - m_gravityDirection * speed;
        m_jumpCooldown = JUMP_COOLDOWN_MS;
        MovementPlayUnlessPlaying(m_jumpSound);
        MovementPlayLevelSound(true);
        return;
    }
    // The double jump belongs to matches only: once in the air, after the jump key was let go,
    // while not yet falling; it carries on the way the player goes by the record's percentage.
    if (!MovementIsMatch() || !m_jumpKeyReleasedInAir || m_doubleJumped || m_fallVelocity.Z < 0.0f)
        return;
    m_doubleJumped = true;
    if (m_state != STATE_IN_AIR)
        return;
    const float b = m_record ? m_record->m_jumpCarry / 100.0f : 0.0f;
    const float length = m_fallVelocity.getLength();
    if (length > 0.0f) {
        m_fallVelocity.X += b * m_fallVelocity.X / length;
        m_fallVelocity.Y += b * m_fallVelocity.Y / length;
    }
    m_fallVelocity.Z += b * m_jumpSpeed;
}

void PlayerComponent::ApplyExplosionImpulseFrom(const vector3df& from, float amount)
{
    if ((m_state != STATE_ON_GROUND && m_state != STATE_IN_AIR) || m_owner == nullptr)
        return;
    const vector3df& p = m_owner->GetPosition();
    const float dx = p.X - from.X, dy = p.Y - from.Y;
    vector3df direction;
    if (dx != 0.0f || dy != 0.0f) {
        const float length = std::sqrt(dx * dx + dy * dy);
        direction.set(dx, dy, 0.3f * length);
        direction.normalize();
    } else {
        direction = -m_owner->m_axisY;
    }
    const float strength = m_record ? m_record->m_explosionImpulse : 0.0f;
    m_impulse = direction * (strength * amount);
}

void PlayerComponent::PlayStepSound()
{
    if (m_stepSounds == nullptr)
        return;
    const bool running = IsRunning();
    const int index = CPlayerBaseComponent::PickSound(m_stepSounds->GetStepsSoundsCount(running), m_lastStepSound);
    if (index < 0)
        return;
    m_lastStepSound = index;
    ++m_stepCount;
    SoundId sound = m_stepSounds->GetStepSound(running, index);
    if (sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(sound, false, 0, 0, false);
}

void PlayerComponent::UpdateOnGround(int frameMs)
{
    m_jumpCooldown -= frameMs;
    UpdateAutoLeveling(frameMs);
    const vector3df velocity = m_controlVelocity + TakeImpulse();
    // The player stands below 10 cm/s and looks for the floor 20 cm below its feet: 0.01 units
    // a ms and 20 units in a level in centimetres, a hundredth of them in a level in metres,
    // where the centimetre figures made a walk under 10 m/s count as standing and, with the
    // settling pull, took a floor up to thirty metres down for the ground under the feet.
    const bool metres = InMetreLevel();
    const float unit = CentimetreOf(m_owner);
    const float still = 0.01f * unit;
    const bool standing = std::fabs(velocity.X) <= still && std::fabs(velocity.Y) <= still &&
                          std::fabs(velocity.Z) <= still;
    const CComponentPlayerComponent* r = m_record.Get();
    if (standing) {
        CLevel* level = CLevel::GetLevel();
        CCollisionManager* world = level != nullptr ? level->GetCollisionManager() : nullptr;
        if (world != nullptr) {
            const vector3df p = m_owner->GetPosition();
            vector3df out;
            bool noGround = false;
            // The collision world's settling pull (9.8 units a 50 ms frame) would stretch the
            // probe by ten metres in a level in metres: there the probe is swept alone.
            world->CollideEllipsoidWithWorld(p, p - vector3df(0.0f, 0.0f, 20.0f * unit), Radii(), out,
                                             m_groundNormal, noGround, !metres);
            if (!(m_groundNormal.Z >= m_minGroundNormalZ && !noGround)) {
                m_owner->SetPosition(out);
                if (noGround) {
                    m_groundNormal.set(0.0f, 0.0f, 1.0f);
                    m_fallVelocity = m_controlVelocity;
                    SetState(STATE_IN_AIR);
                }
            }
        }
        m_stepTimer = r ? r->m_firstStepTime : 0;
    } else {
        m_moved = true;
        m_stepTimer -= frameMs;
        if (m_stepTimer < 0 && r != nullptr) {
            const float speed = GetTuning() != nullptr ? static_cast<float>(GetTuning()->m_strafeFactor) : 0.0f;
            const float span = static_cast<float>(r->m_stepTimeSlow - r->m_stepTimeFast);
            m_stepTimer = speed != 0.0f ? vantry::core::truncateToS32(static_cast<float>(r->m_stepTimeSlow) -
                                                                       span * std::fabs(m_moveY) / speed)
                                        : r->m_stepTimeSlow;
            PlayStepSound();
        }
        const vector3df before = m_owner->GetPosition();
        const vector3df target = before + velocity * static_cast<float>(frameMs);
        if (MoveTo(target, true, false, false)) {
            const vector3df now = m_owner->GetPosition();
            if (MoveTo(vector3df(now.X, now.Y, before.Z), true, false, false)) {
                m_fallVelocity = m_controlVelocity;
                SetState(STATE_IN_AIR);
            }
        } else if (metres && target.Z - m_owner->GetPosition().Z > 0.00196f * static_cast<float>(frameMs)) {
            // The settling pull keeps a walk on the ground down slopes and steps by up to 9.8
            // units a 50 ms frame: 9.8 cm in a level in centimetres, but ten metres in a level
            // in metres, where it would carry the player down a ledge in one frame, unhurt. A
            // drop beyond what it reaches in centimetres is a ledge there: the step is taken
            // again without the pull and the player falls from it.
            m_owner->SetPosition(before);
            MoveTo(target, false, false, false);
            m_fallVelocity = m_controlVelocity;
            SetState(STATE_IN_AIR);
        }
    }
    UpdateFire(frameMs);
    UpdateInteraction();
}

void PlayerComponent::Land()
{
    SetState(STATE_ON_GROUND);
    const float height = m_fallTop - m_owner->GetPosition().Z;
    const CComponentPlayerComponent* r = m_record.Get();
    m_lastFallDamage = 0.0f;
    bool levelSoundPlayed = false;
    if (r != nullptr && height > r->m_maxSafeFall) {
        if (!m_safeJump && !MovementIsMatch() && !CombatSinglePlayerGodMode()) {
            MovementPlayUnlessPlaying(m_fallDamageSound);
            CDamage damage;
            damage.m_amount = FallDamageFor(height);
            damage.m_type = DAMAGE_GENERIC;
            m_lastFallDamage = damage.m_amount;
            auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE));
            const bool wasAlive = health != nullptr && !health->IsDead();
            ApplyDamageToOwner(m_owner, damage);
            // The blow has no attacker: only the landing knows that the ground dealt it.
            if (wasAlive && health->IsDead())
                health->SetDeathCause(DEATH_CAUSE_FALL);
        }
    } else if (r != nullptr && height > r->m_landSoundHeight) {
        MovementPlayUnlessPlaying(m_hardLandingSound);
    } else if (r != nullptr && height >= r->m_stepSoundHeight) {
        MovementPlayLevelSound(false);
        levelSoundPlayed = true;
    }
    // A match has a land sound of the level on every landing.
    if (MovementIsMatch() && !levelSoundPlayed)
        MovementPlayLevelSound(false);
    m_fallTop = -FLT_MAX;
}

void PlayerComponent::UpdateInAir(int frameMs)
{
    if (m_owner->GetPosition().Z > m_fallTop)
        m_fallTop = m_owner->GetPosition().Z;
    const vector3df velocity = m_fallVelocity + TakeImpulse();
    const vector3df before = m_owner->GetPosition();
    const vector3df target = before + velocity * static_cast<float>(frameMs);
    if (velocity.Z <= 0.0f) {
        bool landed = false;
        if (InMetreLevel()) {
            // The settling pull would end a fall in a level in metres within a frame or two:
            // there the fall is swept at its own speed, and it ends where something below holds
            // the body back (less than half the frame's drop made; sliding down a wall keeps it).
            MoveTo(target, false, false, false);
            landed = before.Z - m_owner->GetPosition().Z < 0.5f * (before.Z - target.Z);
        } else {
            const bool noGround = MoveTo(target, true, false, false);
            landed = !(noGround && std::fabs(m_owner->GetPosition().Z - before.Z) >= 1.0f);
        }
        if (landed) {
            Land();
            UpdateFire(frameMs);
            return;
        }
    } else {
        // The collision world's settling pull (9.8 units a 50 ms frame) is a small part of a
        // rise in centimetres but ten metres in a level in metres, where it would hold every
        // jump on the floor: there the rise is swept without it.
        MoveTo(target, !InMetreLevel(), false, false);
        if (m_owner->GetPosition().Z - before.Z < 0.01f)
            m_fallVelocity.Z = 0.0f; // the head hit something
    }
    m_fallVelocity += m_gravityVector * static_cast<float>(frameMs);
    UpdateFire(frameMs);
}

void PlayerComponent::UpdateJumpPad(int frameMs)
{
    m_jumpPadTime += frameMs;
    m_moved = true;
    m_jumpPadOrigin += m_controlVelocity * (static_cast<float>(frameMs) * 0.2f);
    // The launch is in metres a second and the fall 9.8 m/s^2: 100 units to the metre in a level
    // in centimetres, 1 in a level in metres, where the centimetre figures threw the player a
    // hundred times too fast and pulled it down as hard, ending a 12 m throw in 0.15 s.
    const float unitsPerMetre = 100.0f * CentimetreOf(m_owner);
    const float t = static_cast<float>(m_jumpPadTime) * 0.001f;
    const vector3df target = m_jumpPadOrigin + (m_jumpPadVelocity + m_jumpPadPush) * (unitsPerMetre * t) -
                             vector3df(0.0f, 0.0f, 4.9f * unitsPerMetre * t * t);
    // The arc is the flight's own fall: the move is not pulled to the ground afterwards (that
    // pull, made for walking, reaches further than a level's metre-sized step and would end the
    // flight at once), and the flight ends where the arc meets the floor or a wall.
    if (!MoveTo(target, false, false, false))
        SetState(STATE_ON_GROUND);
    UpdateFire(frameMs);
}

int PlayerComponent::PushOutOfActors(vector3df& result, bool crushActors, bool pushDebris) const
{
    CZone* zone = m_owner->GetZone();
    if (zone == nullptr)
        return 0;
    const float radius = m_owner->GetRadius();
    // The player is put a centimetre clear of what it walked into: one unit in a level in
    // centimetres, a hundredth of one in a level in metres (not a metre off).
    const float clearance = CentimetreOf(m_owner);
    int pushes = 0;
    bool restart = true;
    while (restart && pushes < 6) {
        restart = false;
        Capsule body;
        body.a = result;
        body.b = result + vector3df(0.0f, 0.0f, m_owner->GetHeight());
        body.radius = radius;
        for (CGameObject* other : zone->m_objects) {
            if (other == nullptr || other == m_owner || other->IsDead() || !other->IsVisible())
                continue;
            if (!other->HasActorsCollision()) {
                BreakDebris(other, body, pushDebris);
                continue;
            }
            if (crushActors) {
                // Landing on an actor from the sky crushes it, and its contact damage hurts back.
                Capsule otherBody;
                otherBody.a = other->GetPosition();
                otherBody.b = otherBody.a + other->m_axisZ * other->GetHeight();
                otherBody.radius = other->GetRadius();
                if (!body.TestCapsuleIntersection(otherBody))
                    continue;
                MovementCrush(other);
                const auto* actor = dynamic_cast<const CActorsCollisionComponent*>(other->GetComponent(CActorsCollisionComponent::TYPE));
                if (actor != nullptr && actor->GetDamage() != 0.0f) {
                    CDamage hurt;
                    hurt.m_amount = actor->GetDamage();
                    hurt.m_type = DAMAGE_GENERIC;
                    ApplyDamageToOwner(m_owner, hurt);
                }
                return pushes;
            }
            Sphere sphere;
            sphere.centre = other->GetPosition();
            sphere.radius = other->GetRadius();
            vector3df contact;
            if (!body.TestSphereIntersection(sphere, contact))
                continue;
            vector3df away(contact.X - sphere.centre.X, contact.Y - sphere.centre.Y, 0.0f);
            if (away.getLengthSQ() == 0.0f)
                away = -m_owner->m_axisY; // dead centre: step back
            away.Z = 0.0f;
            away.normalize();
            const float d = radius + sphere.radius + clearance;
            result.X = sphere.centre.X + away.X * d;
            result.Y = sphere.centre.Y + away.Y * d;
            ++pushes;
            restart = true;
            break;
        }
    }
    return pushes;
}

void PlayerComponent::BreakDebris(CGameObject* object, const Capsule& body, bool pushDebris) const
{
    auto* breakable = object->IsBreakable() ? dynamic_cast<CBreakableComponent*>(object->GetComponent(CBreakableComponent::TYPE)) : nullptr;
    if (breakable == nullptr || !MovementTouchesBodies(*breakable, body))
        return;
    MovementCrush(object);
    // The player's steered fall throws the pieces on at twice its speed.
    const auto* fly = pushDebris ? dynamic_cast<const CPlayerControlledFlyComponent*>(m_owner->GetComponent(CPlayerControlledFlyComponent::TYPE))
                                 : nullptr;
    if (fly != nullptr)
        breakable->m_velocity = fly->m_fallVelocity * 2.0f;
}

void PlayerComponent::Interact()
{
    if (m_objectInReach != nullptr)
        m_objectInReach->OnEvent(PLAYER_INTERACT_EVENT, nullptr);
}

void PlayerComponent::UnInteract()
{
    if (m_objectInReach != nullptr)
        m_objectInReach->OnEvent(PLAYER_UNINTERACT_EVENT, nullptr);
}

void PlayerComponent::CheckInteract()
{
    CGameObject* found = nullptr;
    CZone* zone = m_owner != nullptr ? m_owner->GetZone() : nullptr;
    if (zone != nullptr) {
        Capsule body;
        body.a = m_owner->GetPosition();
        body.b = body.a + vector3df(0.0f, 0.0f, m_owner->GetHeight());
        body.radius = m_owner->GetRadius();
        for (CGameObject* object : zone->m_objects) {
            if (object == nullptr || !object->IsActive())
                continue;
            auto* interactive = dynamic_cast<CInteractiveComponent*>(object->GetComponent(CInteractiveComponent::TYPE));
            if (interactive != nullptr && interactive->IsEnabled() &&
                interactive->GetInteractCapsule().TestCapsuleIntersection(body)) {
                found = object;
                break;
            }
        }
    }
    if (found == m_objectInReach)
        return;
    if (m_objectInReach != nullptr)
        if (auto* old = dynamic_cast<CInteractiveComponent*>(m_objectInReach->GetComponent(CInteractiveComponent::TYPE)))
            old->ShowInteractInterface(false);
    m_objectInReach = found;
    if (found != nullptr)
        if (auto* now = dynamic_cast<CInteractiveComponent*>(found->GetComponent(CInteractiveComponent::TYPE)))
            now->ShowInteractInterface(true);
}

void PlayerComponent::UpdateInteraction()
{
    auto* interactive = m_objectInReach != nullptr
                            ? dynamic_cast<CInteractiveComponent*>(m_objectInReach->GetComponent(CInteractiveComponent::TYPE))
                            : nullptr;
    if (interactive != nullptr) {
        if (m_touchDown)
            interactive->ProcessScreenTouch(m_touchDownX, m_touchDownY, true, m_touchDownId);
        if (m_touchUp)
            interactive->ProcessScreenTouch(m_touchDownX, m_touchDownY, false, m_touchUpId);
    }
    m_touchDown = m_touchUp = false;
    if (m_moved)
        CheckInteract();
}
