/*
 * Drives a rooted enemy from two sides: Update does the work that depends on time, while OnEvent
 * answers clip keys, state ends, hurt and death. The state on slot 0 selects the work in Update:
 * idle looks and turns, opening sweeps the shell against objects, touch deals contact damage.
 * Those comparisons use indexes that Init caches, and firing and the sweep use the two model nodes
 * that OnObjActivate finds. Shell motion is the difference between the rear node's last two
 * positions, so Update refreshes both before it tests for collisions.
 */
#include "game/ai/CNPCStaticComponent.h"

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"

#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

// fmod leaves a value strictly between -360 and 360 with the sign of the input, so a single
// correction is enough: 270 becomes -90 and -225 becomes 135. Both 180 and -180 pass through
// unchanged.
float StaticWrap180(float a)
{
    a = std::fmod(a, 360.0f);
    if (a > 180.0f)
        a -= 360.0f;
    else if (a < -180.0f)
        a += 360.0f;
    return a;
}

// A zero or purely vertical vector comes back as zero rather than being normalized, so a dot
// product with it is 0.
vector3df StaticHorizontalUnit(vector3df v)
{
    v.Z = 0.0f;
    if (v.getLengthSQ() > 0.0f)
        v.normalize();
    return v;
}

} // namespace

CNPCStaticComponent::CNPCStaticComponent(CGameObject* owner) : IComponent(owner)
{
    if (owner == nullptr)
        return;
    owner->AddListener(this);
    // The health component must already be on the owner at this point, or neither the hurt nor the
    // dead listener is registered here.
    if (auto* health = dynamic_cast<CHealthComponent*>(owner->GetComponent(CHealthComponent::TYPE))) {
        health->AddHurtListener(this);
        health->AddDeadListener(this);
    }
}

CStatesSetComponent* CNPCStaticComponent::States() const
{
    return m_owner != nullptr ? dynamic_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE))
                              : nullptr;
}

// Gives -1 without a states set. The cached indexes also start at -1, so callers check slot >= 0
// before comparing; otherwise "no state" would match "state not found".
int CNPCStaticComponent::Slot0() const
{
    const CStatesSetComponent* s = States();
    return s != nullptr ? s->GetCurrentStateIdxOnSlot(0) : -1;
}

bool CNPCStaticComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    // The bolt's template is requested at load time, ahead of DoFire asking the level for an
    // element of it. A negative id means there is no bolt, and DoFire checks for the same thing.
    if (CLevel* level = CLevel::GetLevel())
        if (m_record && m_record->m_projectileTemplate >= 0)
            level->RequestElementById(m_record->m_projectileTemplate);
    return ok;
}

float CNPCStaticComponent::HeadingOf(float dx, float dy)
{
    // atan2 measures from +x, and subtracting 90 moves zero to +y. For (-1, -1) that is -135 - 90
    // = -225, which wraps to 135.
    return StaticWrap180(std::atan2(dy, dx) * 57.29578f - 90.0f);
}

float CNPCStaticComponent::TurnHeading(float heading, float wanted, float step)
{
    // Wrapping the difference picks the shorter way. From 170 to -170 the raw difference is -340,
    // wrapped to 20; with a step of 8 the heading goes 178, -174, then exactly -170.
    const float diff = StaticWrap180(wanted - heading);
    if (std::fabs(diff) <= step)
        return wanted;
    return StaticWrap180(heading + (diff > 0.0f ? step : -step));
}

void CNPCStaticComponent::Init()
{
    if (m_owner == nullptr)
        return;
    // An enemy's side, as every other enemy brain sets it: left on no side it shares the
    // player's, and shots between the two would take nothing either way.
    m_owner->m_team = ENEMY_TEAM;
    if (auto* a = static_cast<CAwarenessComponent*>(m_owner->m_awareness)) {
        CLevel* level = CLevel::GetLevel();
        a->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
        a->AddListener(this);
    }
    m_collision = dynamic_cast<CCollisionComponent*>(m_owner->GetComponent(CCollisionComponent::TYPE));
    CStatesSetComponent* s = States();
    if (s != nullptr) {
        // Its clips' keys (event 7: fire, hit, look) and its states' ends (event 15: the
        // corpse, the shell) come from the states set's own listener lists, not the owner's.
        s->AddTrackListener(this);
        s->AddStateEndListener(this);
        m_idle = s->GetStateIdx(2);
        m_opening = s->GetStateIdx("Opening", nullptr);
        m_touch = s->GetStateIdx(0);
        m_open = s->GetStateIdx(1);
        m_closing = s->GetStateIdx("Closing", nullptr);
        m_attack = s->GetStateIdx(9);
        m_death = s->GetStateIdx(31);
        m_hurt = s->GetStateIdx(30);
        m_close = s->GetStateIdx(12);
    }
    // The heading starts from the way the owner already faces, so the first turn continues from
    // there instead of snapping from 0.
    const vector3df f = m_owner->m_axisY;
    m_heading = HeadingOf(f.X, f.Y);
    const vector3df p = m_owner->GetPosition();
    // Start the box as a single point at the owner. Update only adds to it, so starting from the
    // default box would stretch it all the way to the world origin.
    m_sweepBox = vantry::core::aabbox3df(p.X, p.Y, p.Z, p.X, p.Y, p.Z);
    // Equal positions mean no motion until the node is seen to move.
    if (m_rearNode != nullptr)
        m_rear = m_rearPrevious = m_rearNode->getAbsolutePosition();
}

void CNPCStaticComponent::OnObjActivate()
{
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (root == nullptr || !m_record)
        return;
    m_muzzle = GetColladaNodeFromVisualScene(m_record->m_muzzleNode.c_str(), root);
    m_rearNode = GetColladaNodeFromVisualScene(m_record->m_barrelBaseNode.c_str(), root);
}

void CNPCStaticComponent::OnObjDeactivate()
{
    // Both pointers are borrowed from the model's scene tree, so they are dropped with it. Until
    // the next activation DoFire does nothing and Update keeps the last rear position.
    m_muzzle = nullptr;
    m_rearNode = nullptr;
}

void CNPCStaticComponent::DoCheck(int ms)
{
    auto* a = m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->m_awareness) : nullptr;
    CStatesSetComponent* s = States();
    if (a == nullptr)
        return;
    // Close is tested before seen, so it wins when both hold. With neither, the state and the
    // heading stay as they are.
    if (a->IsClose()) {
        if (s != nullptr)
            s->SetStateOnSlot(0, m_close, 2, false);
    } else if (a->IsSeen()) {
        if (s != nullptr)
            s->SetStateOnSlot(0, m_attack, 2, false);
    } else {
        return;
    }
    const vector3df d = a->GetLastPerceivedPosition() - m_owner->GetPosition();
    const float wanted = HeadingOf(d.X, d.Y);
    // The exact comparison works because TurnHeading returns the wanted value itself on its last
    // step.
    if (wanted == m_heading)
        return;
    // At 500 degrees a second, a 20 ms update turns at most 10 degrees.
    m_heading = TurnHeading(m_heading, wanted, TURN_DEGREES_PER_SECOND * static_cast<float>(ms) * 0.001f);
    m_owner->SetRotation(vector3df(0.0f, 0.0f, m_heading));
}

void CNPCStaticComponent::Hit(CGameObject* target)
{
    if (target == nullptr || !m_record)
        return;
    CDamage d;
    d.m_amount = m_record->m_contactDamage;
    d.m_type = DAMAGE_GENERIC;
    d.m_reactionIndex = CDamage::REACTION_RANDOM;
    d.m_interrupts = 1;
    target->ReceiveDamage(d, false);
}

bool CNPCStaticComponent::TestObjectHit(CGameObject* object)
{
    if (object == nullptr)
        return false;
    const float h = object->GetHeight();
    const vector3df p = object->GetPosition(), old = object->m_oldPosition;
    // The box spans the object's vertical line at its old and new positions, so one that crossed
    // the sweep between updates is still found. Its radius is not included.
    vantry::core::aabbox3df box(p.X, p.Y, p.Z, p.X, p.Y, p.Z + h);
    box.addInternalPoint(old);
    box.addInternalPoint(old + vector3df(0.0f, 0.0f, h));
    if (!box.intersectsWithBox(m_sweepBox))
        return false;
    const vector3df motion = StaticHorizontalUnit(m_rear - m_rearPrevious);
    const vector3df toObject = StaticHorizontalUnit(p - m_rear);
    const float dot = motion.dotProduct(toObject);
    // Objects ahead but more than about 26 degrees off the motion's line are left alone. A still
    // shell gives a dot of 0 and also stops here, so only a moving one pushes or hurts.
    if (dot >= 0.0f && dot <= 0.9f)
        return false;
    // The object is asked to move exactly as far as the rear node just did.
    const vector3df wanted = p + (m_rear - m_rearPrevious);
    CLevel* level = CLevel::GetLevel();
    CCollisionManager* world = level != nullptr ? level->GetCollisionManager() : nullptr;
    if (world != nullptr) {
        const float r = object->GetRadius();
        vector3df out, ground;
        bool noGround = false;
        world->CollideEllipsoidWithWorld(p, wanted, vector3df(2.0f * r, 2.0f * r, h / 2.0f), out, ground, noGround, false);
        // Stopping less than 50 units short of the wanted place still counts as a push. Without a
        // level there is no push to try, and the object is hit at once.
        if (out.getDistanceFromSQ(wanted) < PUSH_TOLERANCE * PUSH_TOLERANCE) {
            object->SetPosition(out);
            return false;
        }
    }
    Hit(object);
    vantry::os::Printer::logf("Hit !!");
    return true;
}

CGameObject* CNPCStaticComponent::TestCollisions()
{
    auto alive = [](const CGameObject* o) { return o != nullptr && !o->IsDead() && o->GetRadius() > 0.0f && o->GetHeight() > 0.0f; };
    auto* a = m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->m_awareness) : nullptr;
    CGameObject* tracked = a != nullptr ? a->GetTrackedTarget() : nullptr;
    // The tracked target goes first, whether or not it is in the owner's zone, and the loop below
    // skips it so that one update cannot push it twice.
    if (alive(tracked) && TestObjectHit(tracked))
        return tracked;
    CZone* zone = m_owner != nullptr ? m_owner->GetZone() : nullptr;
    if (zone == nullptr)
        return nullptr;
    // Ends at the first object hit. Objects that were only pushed do not count, so null can still
    // mean that something moved.
    for (CGameObject* o : zone->m_objects)
        if (o != m_owner && o != tracked && alive(o) && TestObjectHit(o))
            return o;
    return nullptr;
}

void CNPCStaticComponent::Update(int ms)
{
    if (m_owner == nullptr)
        return;
    // Read once, before DoCheck can change the state, so the tests below use the state this update
    // began with.
    const int slot = Slot0();
    if (slot >= 0 && slot == m_idle)
        DoCheck(ms);
    if (m_collision != nullptr) {
        const vector3df before = m_rearPrevious, beforeNow = m_rear;
        m_rearPrevious = m_rear;
        if (m_rearNode != nullptr)
            m_rear = m_rearNode->getAbsolutePosition();
        m_collision->UpdateDinamicCollision();
        m_sweepBox.addInternalBox(m_collision->GetBoundingBox());
        if (slot >= 0 && slot == m_opening && TestCollisions() != nullptr) {
            // A hit holds the shell back: the clip is stepped back by this update's time and both
            // rear positions are restored, so the undone step is not taken for motion next time.
            if (auto* animation = static_cast<CAnimationComponent*>(m_owner->m_animation))
                animation->Update(-ms);
            m_rearPrevious = before;
            m_rear = beforeNow;
        }
    }
    auto* a = static_cast<CAwarenessComponent*>(m_owner->m_awareness);
    CGameObject* target = a != nullptr ? a->GetTrackedTarget() : nullptr;
    if (m_record && m_record->m_contactDamageOn && slot >= 0 && slot == m_touch && target != nullptr &&
        m_owner->GetSceneNode() != nullptr) {
        const vector3df t = target->GetPosition();
        const float r = target->GetRadius();
        // An upright box around the target, its radius to each side and its full height up from
        // its position.
        const vantry::core::aabbox3df box(t.X - r, t.Y - r, t.Z, t.X + r, t.Y + r, t.Z + target->GetHeight());
        if (box.intersectsWithBox(m_owner->GetSceneNode()->getTransformedBoundingBox()))
            Hit(target);
    }
}

void CNPCStaticComponent::DoFire()
{
    if (m_muzzle == nullptr || m_rearNode == nullptr || !m_record || m_record->m_projectileTemplate < 0)
        return;
    CLevel* level = CLevel::GetLevel();
    CGameObject* bolt = level != nullptr ? level->GetElementById(m_record->m_projectileTemplate) : nullptr;
    auto* p = bolt != nullptr ? dynamic_cast<CProjectileComponent*>(bolt->GetComponent(CProjectileComponent::TYPE)) : nullptr;
    if (p == nullptr)
        return;
    const vector3df start = m_muzzle->getAbsolutePosition();
    // The bolt flies along the line from the rear node through the muzzle, not towards the target,
    // so its aim depends on how far DoCheck has turned the owner.
    vector3df dir = start - m_rearNode->getAbsolutePosition();
    if (dir.getLengthSQ() > 0.0f)
        dir.normalize();
    p->Launch(start, start + dir * 10000.0f, 2, m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
}

void CNPCStaticComponent::OnEvent(int id, const void* data)
{
    if (m_owner == nullptr)
        return;
    CStatesSetComponent* s = States();
    if (id == CGameObject::EVENT_DIED) {
        if (s != nullptr)
            s->SetStateOnSlot(0, m_death, 2, false);
        return;
    }
    // Handled before the dead check below, because the end of the death state is what finishes the
    // corpse.
    if (id == 15) {
        const int slot = Slot0();
        auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE));
        if (m_owner->IsDead() && slot >= 0 && slot == m_death) {
            if (health != nullptr)
                health->SetDeathState();
            else
                m_owner->SetVisible(false);
        }
        // The end of the closing state turns collision off and lets the owner be targeted and
        // hurt; the end of the open state reverses all three.
        if (slot >= 0 && slot == m_closing) {
            if (m_collision != nullptr)
                m_collision->Enable(false);
            m_owner->SetTargetVisible(true);
            if (health != nullptr)
                health->SetInvulnerable(false);
        } else if (slot >= 0 && slot == m_open) {
            if (m_collision != nullptr)
                m_collision->Enable(true);
            m_owner->SetTargetVisible(false);
            if (health != nullptr)
                health->SetInvulnerable(true);
        }
        return;
    }
    // Past this point a dead owner neither fires nor hits, and a late hurt event cannot replace
    // its death state.
    if (m_owner->IsDead())
        return;
    if (id == 7 && data != nullptr) {
        switch (static_cast<const CStatesSetComponent::SGameEvent*>(data)->code) {
        case 0: DoFire(); break;
        case 4: {
            auto* a = static_cast<CAwarenessComponent*>(m_owner->m_awareness);
            Hit(a != nullptr ? a->GetTrackedTarget() : nullptr);
            break;
        }
        // A clip key can look and turn outside the idle state too, with a fixed 20 ms worth of
        // turning, at most 10 degrees per key.
        case 5: DoCheck(20); break;
        default: break;
        }
    } else if (id == CHealthComponent::EVENT_HURT) {
        if (s != nullptr)
            s->SetStateOnSlot(0, m_hurt, 2, false);
    } else {
        IComponent::OnEvent(id, data);
    }
}
