// The alien commander's decisions, attacks and moves: the weighted attack and pause choices,
// the melee grab and the simple blow, the telekinesis throw, the fire trail, the repelling
// shot, strafes, side runs, leaps between jump points, following, and its animation keys.
#include "game/ai/CAlienCommanderAIComponent.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/GameUtils.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

// Component type ids for GetComponent. Push casts the result of 32 to PlayerComponent without a
// check, so that id and class must stay in step; 38 and 112 go through dynamic_cast.
constexpr int kCommanderCaughtComponentType = 38;
constexpr int kCommanderPlayerComponentType = 32;
constexpr int kCommanderEffectComponentType = 112;

// Takes an object of the template from the current level. The result can be null, also when no
// level is loaded, so callers test it before use.
CGameObject* CommanderTake(int templateId)
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetElementById(templateId) : nullptr;
}

// Writes where a pooled object is to start into its base record, so that its Init places it
// there before its components start. A pooled object shares its template's record with every
// object of that template, in every level's pool: it gets a copy of its own first, or every
// later object of that template would start at this point.
void CommanderStartAt(CGameObject* object, const vector3df& at)
{
    // Without a base record there is nothing to write to and the object starts wherever its Init
    // puts it. SpawnFireTrail therefore sets the position again after Init.
    if (object->m_baseRecord == nullptr)
        return;
    // An object that already owns its record is written in place, so reusing it from the pool does
    // not allocate another copy.
    if (!object->m_ownsBaseRecord)
        object->InitComponentBase(new CComponentBase(*object->m_baseRecord), true);
    object->m_baseRecord->m_position[0] = at.X;
    object->m_baseRecord->m_position[1] = at.Y;
    object->m_baseRecord->m_position[2] = at.Z;
}

// Unit vector along v. A zero vector comes back as zero instead of being divided by its length, so
// the caller gets no direction rather than a broken one.
vector3df CommanderDirection(vector3df v)
{
    if (v.getLengthSQ() > 0.0f)
        v.normalize();
    return v;
}

// Weights come from data: each is held to 0..2^24 so that their sum never overflows.
int CommanderWeight(int w)
{
    // A negative weight counts as 0, so -5 in the data simply switches the option off.
    return std::max(0, std::min(w, 1 << 24));
}

// Draws among the allowed options by weight, up to `draws` times; a chosen option that does
// not start is no longer allowed. True when one started.
template <class F>
bool CommanderWeightedChoice(const int* weights, int count, int draws, F&& start)
{
    // Eight slots bound `count`: a caller with more than eight options would read past the array.
    // The callers here pass 3 and 5.
    bool allowed[8] = {true, true, true, true, true, true, true, true};
    for (int draw = 0; draw < draws; ++draw) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            if (allowed[i])
                sum += CommanderWeight(weights[i]);
        // The draw walks the weights and subtracts those it passes. With weights 10, 0, 30 the sum
        // is 40; a draw of 25 passes the first (15 left), passes the second, and stops at the
        // third because 30 > 15.
        int r = random(sum);
        int chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i) {
            if (!allowed[i])
                continue;
            const int w = CommanderWeight(weights[i]);
            // The comparison is strict so that an option of weight 0 cannot win a draw of 0.
            if (w > r)
                chosen = i;
            else
                r -= w;
        }
        if (chosen < 0)
            continue;  // a draw that chooses nothing still counts
        if (start(chosen))
            return true;
        // The failed option's weight leaves the next sum. With weights 10, 0, 30, once the third
        // has failed the next sum is 10 and the first option is certain.
        allowed[chosen] = false;
    }
    return false;
}

} // namespace

// The central decision: search or idle when the target is not perceived, else attack if the
// controller has room for another attacker, else a pause move.
void CAlienCommanderAIComponent::CheckNext()
{
    CAwarenessComponent* awareness = Awareness();
    if (awareness == nullptr || m_owner == nullptr)
        return;
    // Done before the perception tests, so the commander faces the last known place even when it
    // then idles or searches.
    TurnTo(awareness->GetLastPerceivedPosition());
    if (!awareness->IsSeen() && !awareness->IsHeard()) {
        // A commander already searching is not sent to search again: a decision taken in that
        // state with nothing perceived ends in idle.
        if (awareness->IsAlerted() && !IsIn(S_SEARCH_PLAYER))
            StartSearchPlayer();
        else
            StartIdle();
        return;
    }
    CAIController* ai = CAIController::Singleton;
    // Attacking needs a free ticket and nobody in melee. With 2 tickets and 2 active enemies the
    // commander pauses; with 1 active it may attack. Without a controller there is no limit.
    if (ai == nullptr || (ai->GetActiveCount() < ai->GetTicketCount() && !ai->IsMeleeEnemy())) {
        // A close target gets the simple blow at once, with no weighted draw. Farther away, a
        // pause move fills in when no ranged attack can start.
        if (awareness->IsClose())
            StartSimpleMelee();
        else if (!CheckNextAttack())
            CheckNextPause();
        return;
    }
    CheckNextPause();
}

// Returns false both when the attack is skipped and when none of the three can start; CheckNext
// then falls back to a pause move.
bool CAlienCommanderAIComponent::CheckNextAttack()
{
    // No new attack while a fire trail is still referenced; SpawnFireTrail sets this pointer.
    if (m_fireTrail != nullptr)
        return false;
    // Cloaked, every other decision skips the attack. A decision taken visible counts as one
    // that attacked: the first decision after a cloak then pauses. While the cloak still fades
    // out or already fades in, the commander chooses as a visible one does.
    if (m_cloakState == CLOAK_ON && m_alternate) {
        m_alternate = false;
        return false;
    }
    // Set before the draw, so a cloaked decision whose attacks all fail still counts as the
    // attacking one and the next cloaked decision pauses.
    m_alternate = true;
    const CComponentAlienCommanderAI& r = Rec();
    // The order here fixes the option numbers tested in the lambda below: 0 throw, 1 fire, 2
    // repel. Change both together.
    const int weights[3] = {r.m_throwWeight, r.m_fireWeight, r.m_repelWeight};
    return CommanderWeightedChoice(weights, 3, 3, [this](int option) {
        const bool started = option == 0 ? DoThrowAttack() : option == 1 ? DoFireAttack() : DoRepelAttack();
        // The ticket is taken after the attack has started, so a refused option does not use one
        // up.
        if (started)
            TakeTicket();
        return started;
    });
}

// Always leaves the commander in some state: a move that started, or idle. False means it went
// idle, not that nothing changed.
bool CAlienCommanderAIComponent::CheckNextPause()
{
    if (m_noEvasion) {
        Enter(S_IDLE);
        return false;
    }
    const CComponentAlienCommanderAI& r = Rec();
    // The position of each weight is the case number in the switch below, so the two lists must
    // keep the same order.
    const int weights[5] = {r.m_strafeWeight, r.m_invisibleStrafeWeight, r.m_lateralRunWeight,
                            r.m_invisibleLateralRunWeight, r.m_jumpWeight};
    const bool started = CommanderWeightedChoice(weights, 5, 5, [this](int option) {
        switch (option) {
        case 0: return DoStrafe();
        case 1: return DoInvisibleStrafe();
        case 2: return DoLateralRun();
        case 3: return DoInvisibleLateralRun();
        default: return DoJump();
        }
    });
    // Needed after failed options too, since a refused strafe or run has already stopped the
    // commander's motion.
    if (!started)
        Enter(S_IDLE);
    return started;
}

// --- Melee ---

void CAlienCommanderAIComponent::StartAttackMelee()
{
    // The grab. It uncloaks and registers as the melee enemy; while the controller reports one,
    // CheckNext sends commanders to a pause move instead of an attack.
    Enter(S_START_MELEE);
    ChangeToVisible();
    if (CAIController::Singleton != nullptr)
        CAIController::Singleton->SetMeleeEnemy(m_owner);
}

// The quick blow at a close target. It turns to the target's real position, not the last perceived
// one; the damage comes later, from SimpleMeleeBlow on animation key 12.
void CAlienCommanderAIComponent::StartSimpleMelee()
{
    ChangeToVisible();
    if (CGameObject* target = Target())
        TurnTo(target->GetPosition());
    Enter(S_SIMPLE_MELEE);
    if (CAIController::Singleton != nullptr)
        CAIController::Singleton->SetMeleeEnemy(m_owner);
}

float CAlienCommanderAIComponent::LevelUnit() const
{
    return CAlienBossAIComponent::UnitScale(m_owner);
}

// Tests the hand against the target at the moment of the animation key, so a target that has moved
// out of reach by then takes no damage.
void CAlienCommanderAIComponent::SimpleMeleeBlow()
{
    CGameObject* target = Target();
    if (target == nullptr)
        return;
    // The target as an upright capsule from its feet to its height; Z is up.
    Capsule body;
    body.a = target->GetPosition();
    body.b = target->GetPosition() + vector3df(0.0f, 0.0f, target->GetHeight());
    body.radius = target->GetRadius();
    Sphere hand;
    hand.centre = HandPosition();
    // Reach around the hand: 100 units in a level in centimetres, 1 in a level in metres.
    hand.radius = 100.0f * LevelUnit();
    if (!body.TestSphereIntersection(hand))
        return;
    CDamage blow;
    blow.m_amount = static_cast<float>(Rec().m_eventDamage);
    blow.m_type = 5;
    blow.m_reactionIndex = CDamage::REACTION_RANDOM;
    blow.m_interrupts = 1;
    target->ReceiveDamage(blow, false);
}

// Shoves the player ahead and steps the commander back by the distance the player really moved.
void CAlienCommanderAIComponent::Push()
{
    CGameObject* target = Target();
    CLevel* level = CLevel::GetLevel();
    // Other targets are left alone, because the shove goes through the player's own movement
    // component.
    if (target == nullptr || level == nullptr || target != level->GetPlayer() || m_owner == nullptr)
        return;
    const vector3df own = m_owner->GetPosition(), other = target->GetPosition();
    // The two must overlap in height. With the commander at Z 0 and 200 high, a player at Z 150 is
    // pushed and one at Z 250 is not.
    if (!(other.Z < own.Z + m_owner->GetHeight() && own.Z < other.Z + target->GetHeight()))
        return;
    auto* player = static_cast<PlayerComponent*>(target->GetComponent(kCommanderPlayerComponentType));
    // Kept to measure the real move, which may fall short of the 25 asked for. If the player gets
    // only 10 units, the commander backs off 10; without a player component the distance is 0 and
    // it stays put.
    const vector3df before = target->GetPosition();
    if (player != nullptr)
        player->MoveTo(before + Facing() * (25.0f * LevelUnit()), true, false, false);
    const vector3df after = target->GetPosition();
    // Height is left out, so a step up or down during the shove does not lengthen the commander's
    // retreat.
    const float d = vector3df(after.X - before.X, after.Y - before.Y, 0.0f).getLength();
    m_owner->SetPosition(own - Facing() * d);
    vantry::os::Printer::logf("Push: %f", static_cast<double>(d));
    TurnTo(target->GetPosition());
}

// --- Throw ---

bool CAlienCommanderAIComponent::DoThrowAttack()
{
    CAwarenessComponent* awareness = Awareness();
    CGameObject* target = Target();
    CAIController* ai = CAIController::Singleton;
    // A throw needs a target in sight, not merely heard, and at least one object on the
    // controller's list.
    if (awareness == nullptr || target == nullptr || ai == nullptr || !awareness->IsSeen() || ai->GetThrowableCount() < 1)
        return false;
    // Too near a target rules the throw out. Squared distances are compared, which avoids a square
    // root; the other attacks do the same.
    const float distance = static_cast<float>(Rec().m_throwMinDistance);
    if (m_owner->GetPosition().getDistanceFromSQ(target->GetPosition()) < distance * distance)
        return false;
    CGameObject* object = ai->GetThrowableObject(Zone(), target, m_owner->GetPosition(),
                                                 static_cast<float>(Rec().m_holdDistance), Facing(),
                                                 static_cast<float>(Rec().m_throwSearchRadius), awareness->GetConeCos(),
                                                 static_cast<float>(Rec().m_throwObjectMinDistance));
    auto* motion = object != nullptr ? dynamic_cast<IThrownObjectMotion*>(object->GetComponent(45)) : nullptr;
    // An object without the thrown-object motion cannot be lifted. It is refused before anything
    // changes, so it stays on the controller's list.
    if (motion == nullptr)
        return false;
    // Off the list as soon as it is chosen, so that no other thrower is offered the same object.
    ai->RemoveThrowableObject(object);
    m_heldObject = object;
    m_heldMotion = motion;
    Enter(S_THROW_START);
    return true;
}

// Runs the throw after DoThrowAttack: wait for the tentacle, lift the object, drag it in front,
// then launch it. The phase is read once, so a call starts at most one step.
void CAlienCommanderAIComponent::UpdateThrow(int dt)
{
    CAwarenessComponent* awareness = Awareness();
    if (awareness != nullptr)
        TurnTo(awareness->GetLastPerceivedPosition());
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    // The object was lost or destroyed before the launch: the tentacle and ticket are given up and
    // a pause move follows.
    if (m_heldObject == nullptr || m_heldMotion == nullptr || m_heldObject->IsDead()) {
        RemoveTentacle();
        GiveUpTicket();
        if (awareness != nullptr)
            TurnTo(awareness->GetLastPerceivedPosition());
        // Must stay a pause move: a full CheckNext could start a new throw here, whose object the
        // lines below would then clear.
        CheckNextPause();
        if (sounds != nullptr) {
            sounds->StopByHandleId(m_tentacleSound, m_tentacleSoundHandle, 200);
            sounds->StopByHandleId(m_throwSound, m_throwSoundHandle, 200);
        }
        m_tentacleSoundHandle = m_throwSoundHandle = -1;
        m_heldObject = nullptr;
        m_heldMotion = nullptr;
        return;
    }
    // The tentacle appears on animation key 32; until then the object is left untouched.
    if (m_pTentacle == nullptr)
        return;
    m_heldMotion->AIUpdateObject(dt);
    const auto* arm = dynamic_cast<const CTentacleAIComponent*>(m_pTentacle->GetComponent(CTentacleAIComponent::TYPE));
    const int phase = m_heldMotion->GetThrowPhase();
    // The lift waits for the arm to reach the object. A tentacle without its AI component cannot
    // report that, so the lift then starts at once.
    if (phase == IThrownObjectMotion::PHASE_IDLE && (arm == nullptr || arm->ReachedDestination())) {
        m_heldMotion->StartElevate(m_owner);
    } else if (phase == IThrownObjectMotion::PHASE_RISING && m_heldMotion->IsElevated()) {
        // The hold point is ahead of the commander, at the height the object was lifted to.
        // Standing at the origin and facing +Y, with a hold distance of 200 and a lift of 150, it
        // is (0, 200, 150).
        const vector3df point = m_owner->GetPosition() + Facing() * static_cast<float>(Rec().m_holdDistance) +
                                vector3df(0.0f, 0.0f, static_cast<float>(m_heldMotion->GetElevateDist()));
        m_heldMotion->StartDrag(point, static_cast<float>(Rec().m_dragSpeed));
    } else if (phase == IThrownObjectMotion::PHASE_DRAGGED && m_heldMotion->IsDragEnded()) {
        StartAttackRangedThrowObj();
    }
}

void CAlienCommanderAIComponent::StartAttackRangedThrowObj()
{
    Enter(S_THROW_OBJ);
    CLevel* level = CLevel::GetLevel();
    // Aimed at the level's player rather than at Target(), or at nothing when no level is loaded.
    if (m_heldMotion != nullptr)
        m_heldMotion->StartMotion(level != nullptr ? level->GetPlayer() : nullptr);
    if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton) {
        sounds->StopByHandleId(m_tentacleSound, m_tentacleSoundHandle, 200);
        m_throwSoundHandle = sounds->Play3D(m_throwSound, m_owner->GetPosition(), false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
    }
    m_tentacleSoundHandle = -1;
    RemoveTentacle();
    // From the launch on the object moves by its own motion component, so the commander drops both
    // pointers together.
    m_heldObject = nullptr;
    m_heldMotion = nullptr;
}

// --- Fire trail and repel ---

bool CAlienCommanderAIComponent::DoFireAttack()
{
    CGameObject* target = Target();
    const CZone* zone = Zone();
    // A commander that is cloaked or fading does not start a fire trail, and one without a nav
    // mesh has no path to test below.
    if (m_cloakState != CLOAK_VISIBLE || target == nullptr || zone == nullptr || zone->GetNavMesh() == nullptr)
        return false;
    const float distance = static_cast<float>(Rec().m_fireMinDistance);
    if (m_owner->GetPosition().getDistanceFromSQ(target->GetPosition()) < distance * distance)
        return false;
    // Requires a walkable path to the target, a template set in the record, and spawns left. The
    // count rises in SpawnFireTrail, so a start cut short before its animation key costs nothing.
    if (!zone->GetNavMesh()->HasMovePath(m_owner->GetPosition(), target->GetPosition()) ||
        Rec().m_fireObjectTemplate == -1 || m_fireTrailsSpawned >= Rec().m_maxFireObjects)
        return false;
    Enter(S_START_FIRE_TRAIL);
    return true;
}

void CAlienCommanderAIComponent::SpawnFireTrail()
{
    CGameObject* trail = CommanderTake(Rec().m_fireObjectTemplate);
    if (trail == nullptr)
        return;
    // Order matters: reset the pooled object, write its start point, then Init, which places it
    // from that record.
    trail->ResetObject();
    const vector3df hand = HandPosition();
    CommanderStartAt(trail, hand);
    trail->Init(Zone());
    trail->SetPosition(hand);
    // Trails share this one fixed instance id, so it does not tell one trail from another.
    trail->m_id = FIRE_TRAIL_INSTANCE_ID;
    trail->Enable(true);
    if (auto* awareness = static_cast<CAwarenessComponent*>(trail->GetComponent(CAwarenessComponent::TYPE)))
        awareness->Alert(true, false, Target());
    // Remembering the trail blocks further attacks in CheckNextAttack while the pointer is set.
    m_fireTrail = trail;
    ++m_fireTrailsSpawned;
}

bool CAlienCommanderAIComponent::DoRepelAttack()
{
    const CAwarenessComponent* awareness = Awareness();
    CGameObject* target = Target();
    if (awareness == nullptr || target == nullptr || !awareness->IsSeen())
        return false;
    const float distance = static_cast<float>(Rec().m_repelDistance);
    // Despite its name, the distance is a minimum: the shot is refused when the target is nearer
    // than this.
    if (m_owner->GetPosition().getDistanceFromSQ(target->GetPosition()) < distance * distance)
        return false;
    Enter(S_REPEL);
    return true;
}

// Fires on animation key 30, at the last perceived position, so a target that slipped out of sight
// is shot at where it was last noticed.
void CAlienCommanderAIComponent::Repel()
{
    const CAwarenessComponent* awareness = Awareness();
    CGameObject* target = Target();
    if (awareness == nullptr || target == nullptr)
        return;
    const vector3df hand = HandPosition();
    // Aims at 80% of the target's height: 144 units above its feet for a height of 180.
    const vector3df d = CommanderDirection(awareness->GetLastPerceivedPosition() +
                                           vector3df(0.0f, 0.0f, 0.8f * target->GetHeight()) - hand);
    // Scatter of -100 to 99 units sideways and -50 to 49 up. Applied 10000 units out, that turns
    // the shot by about 0.6 degrees at most sideways.
    const float side = static_cast<float>(random(200) - 100);
    const float up = static_cast<float>(random(100) - 50);
    const vector3df aim = hand + d * 10000.0f + vector3df(-d.Y, d.X, 0.0f) * side + vector3df(0.0f, 0.0f, up);
    CGameObject* shot = CommanderTake(REPEL_TEMPLATE);
    if (shot == nullptr)
        return;
    shot->SetPosition(hand);
    if (auto* projectile = static_cast<CProjectileComponent*>(shot->GetComponent(CProjectileComponent::TYPE)))
        projectile->Launch(hand, aim, 4, m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
}

// --- Moves ---

bool CAlienCommanderAIComponent::DoStrafe()
{
    // Starts a strafe to a random side and tries the other side if the first is refused.
    CMotionComponent* motion = Motion();
    if (motion == nullptr)
        return false;
    motion->StopMotion();
    // Draws 0 to 50 go right, so right is tried first 51 times in 100.
    const bool right = random(100) < 51;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool toRight = attempt == 0 ? right : !right;
        Enter(toRight ? S_STRAFE_RIGHT : S_STRAFE_LEFT);
        if (toRight)
            motion->StartStrafeRight(1);
        else
            motion->StartStrafeLeft(1);
        // A motion mode still at none means the strafe did not start on this side.
        if (motion->GetMode() != CMotionComponent::MODE_NONE) {
            // 1 stands for left and 2 for right.
            m_strafeSide = toRight ? 2 : 1;
            return true;
        }
    }
    Enter(S_IDLE);
    return false;
}

bool CAlienCommanderAIComponent::DoInvisibleStrafe()
{
    // The cloak starts after the move has, so a blocked strafe leaves the commander as it was.
    if (!DoStrafe())
        return false;
    ChangeToInvisible();
    return true;
}

bool CAlienCommanderAIComponent::DoLateralRun()
{
    CGameObject* target = Target();
    if (target == nullptr || m_owner == nullptr)
        return false;
    float distance = static_cast<float>(randomFromRange(Rec().m_lateralRunMin, Rec().m_lateralRunMax));
    // Capped at the distance to the target, so the run is never longer than the gap between them.
    distance = std::min(distance, m_owner->GetPosition().getDistanceFrom(target->GetPosition()));
    // The turn is 10 to 40 degrees to one side, or the same range to the other: 15 becomes -35
    // after subtracting 50. It never drops below 10 degrees, so the run always veers off the
    // facing direction.
    int angle = random(10, 40);
    if (random(2) == 1)
        angle -= 50;
    vantry::core::matrix4 turn;
    turn.setRotationDegrees(vector3df(0.0f, 0.0f, static_cast<float>(angle)));
    vector3df direction = Facing();
    turn.rotateVect(direction);
    const vector3df goal = m_owner->GetPosition() + direction * distance;
    // The run state is entered only once the run has been accepted; on refusal the motion is
    // stopped and the caller tries something else.
    if (RunTo(goal, target->GetZone(), 4)) {
        Enter(S_RUN);
        return true;
    }
    StopMotion();
    return false;
}

bool CAlienCommanderAIComponent::DoInvisibleLateralRun()
{
    if (!DoLateralRun())
        return false;
    ChangeToInvisible();
    return true;
}

bool CAlienCommanderAIComponent::DoJump()
{
    // The zone hands out the nearest free jump points within the search radius that cannot be
    // walked to, other than the one the commander stands on, and reserves them: the nearest
    // is taken and any other goes back, as does the point the commander leaves.
    CZone* zone = Zone();
    if (zone == nullptr || m_owner == nullptr)
        return false;
    // GetClosestJumpPoint gets the radius squared: a jump distance of 500 is passed as 250000.
    const float limit = static_cast<float>(Rec().m_jumpDistance);
    std::vector<CWayPointObject*> found;
    zone->GetClosestJumpPoint(m_owner->GetPosition(), found, m_jumpPoint, limit * limit);
    if (found.empty())
        return false;
    for (size_t i = 1; i < found.size(); ++i)
        zone->ResetJumpPoint(found[i]);
    // The old point is released only after a new one was found, and before m_jumpPoint is
    // overwritten. If the search finds nothing, the commander keeps the reservation it has.
    zone->ResetJumpPoint(m_jumpPoint);
    Enter(S_START_JUMP);
    m_jumpPoint = found.front();
    return true;
}

// Ends the take-off clip and works out the flight: a ballistic arc from where the clip left the
// body to the reserved point.
void CAlienCommanderAIComponent::LaunchJump()
{
    if (m_jumpPoint == nullptr || m_owner == nullptr) {
        Enter(S_IDLE);
        return;
    }
    // The take-off clip moves the model but not the object. Its motion is added to the object's
    // position so that the flight starts where the body was seen.
    vector3df motionVector(0.0f, 0.0f, 0.0f);
    if (m_statesSet != nullptr)
        m_statesSet->GetStateAnimationMotionVector(GetStateIndex(S_START_JUMP), motionVector, nullptr);
    // The clip's motion is the model's own (x to its side, y ahead, z up): turned as the
    // commander faces.
    m_owner->SetPosition(m_owner->GetPosition() + m_owner->m_axisX * motionVector.X + Facing() * motionVector.Y +
                         m_owner->m_axisZ * motionVector.Z);
    Enter(S_JUMP);
    if (auto* animation = static_cast<CAnimationComponent*>(m_owner->GetComponent(8)))
        animation->Update(0);
    // Hidden for the flight; UpdateJump shows them again on landing if the commander is not
    // cloaked.
    m_owner->ShowIgnoredNodes(false);
    m_jumpTime = 0;
    m_jumpEnd = vector3df(m_jumpPoint->m_position[0], m_jumpPoint->m_position[1], m_jumpPoint->m_position[2]);
    const float d = m_owner->GetPosition().getDistanceFrom(m_jumpEnd);
    // A launch angle of 0 or of 90 degrees and more has no ballistic arc to the point (its
    // sine of twice the angle is not positive): such a jump lands at once.
    const float theta = static_cast<float>(Rec().m_throwAngle) * 3.14159265f / 180.0f;
    const float s2 = std::sin(2.0f * theta);
    m_jumpStart = m_owner->GetPosition();
    // Both tests are needed: an angle of 200 gives a positive sine of 400 degrees and would pass
    // the first alone.
    if (!(s2 > 0.0f) || Rec().m_throwAngle <= 0 || Rec().m_throwAngle >= 90) {
        m_jumpHorizontal = m_jumpVertical = vector3df(0.0f, 0.0f, 0.0f);
        m_jumpDuration = 0.0f;
        return;
    }
    // v in metres per second: the distance in metres over the level's units per metre.
    const float v = std::sqrt((d / (100.0f * LevelUnit())) * 9.8f / s2);
    // Points straight at the goal, height difference included. The vertical part and gravity
    // cancel out at the end of the flight, so the arc meets the point even when it lies higher or
    // lower.
    const vector3df u = CommanderDirection(m_jumpEnd - m_jumpStart);
    m_jumpHorizontal = u * (v * std::cos(theta));
    m_jumpVertical = vector3df(0.0f, 0.0f, v * std::sin(theta));
    // Worked case: a 1000 unit leap in centimetres is 10 m; at 45 degrees v is about 9.9 m/s, 7
    // along and 7 up, and the flight lasts 14 / 9.8, about 1.43 s.
    m_jumpDuration = 2.0f * v * std::sin(theta) / 9.8f;
    if (!std::isfinite(m_jumpDuration) || !std::isfinite(m_jumpHorizontal.X + m_jumpHorizontal.Y)) {
        m_jumpHorizontal = m_jumpVertical = vector3df(0.0f, 0.0f, 0.0f);
        m_jumpDuration = 0.0f;  // a point beyond every finite arc: land on it
    }
}

void CAlienCommanderAIComponent::UpdateJump(int dt)
{
    // The clock stops growing at 2^30 ms, so it cannot overflow.
    m_jumpTime = m_jumpTime < (1 << 30) ? m_jumpTime + dt : m_jumpTime;
    // Milliseconds times 0.002 runs the flight at twice real time: an arc of 1.43 s lands after
    // about 714 ms.
    const float t = 0.002f * static_cast<float>(m_jumpTime);
    if (t > m_jumpDuration || m_jumpDuration <= 0.0f) {
        Enter(S_IDLE);
        // Set to the exact point, since the last frame rarely falls on the end of the arc. A
        // duration of 0 comes here on the first update.
        m_owner->SetPosition(m_jumpEnd);
        if (auto* animation = static_cast<CAnimationComponent*>(m_owner->GetComponent(8)))
            animation->Update(0);
        // The ignored nodes stay hidden on a commander that is cloaked or fading.
        if (m_cloakState == CLOAK_VISIBLE)
            m_owner->ShowIgnoredNodes(true);
        return;
    }
    // The flight in the level's units: 100 per metre, 1 in a level in metres.
    const float metre = 100.0f * LevelUnit();
    // Start plus velocity times t, less half of g t squared. In the 10 m leap at 45 degrees, t =
    // 0.714 gives 5 m less 2.5 m: 250 units up at mid-flight.
    m_owner->SetPosition(m_jumpStart + (m_jumpHorizontal + m_jumpVertical) * (metre * t) -
                         vector3df(0.0f, 0.0f, 0.5f * 9.8f * metre * t * t));
}

// --- Follow ---

void CAlienCommanderAIComponent::UpdateFollow(int dt)
{
    // Handles two kinds of follow. The first runs for the follow time and then decides once; a
    // repeated one watches for a close target on every update.
    m_followTimer = m_followTimer < (1 << 30) ? m_followTimer + dt : m_followTimer;
    CAwarenessComponent* awareness = Awareness();
    CGameObject* target = Target();
    if (awareness == nullptr)
        return;
    // Refreshes the seen, heard and close answers read below.
    awareness->DetectTarget(target);
    if (!m_followAgain) {
        if (m_followTimer <= Rec().m_followTime)
            return;
        if (awareness->IsHeard() || awareness->IsSeen()) {
            StopMotion();
            // At the end of a first follow the grab starts without asking the single-melee rule,
            // which the repeated follow does check.
            if (awareness->IsClose())
                StartAttackMelee();
            else
                CheckNext();
        } else {
            Enter(S_IDLE);
        }
        m_followTimer = 0;
        return;
    }
    if (awareness->IsClose()) {
        CAIController* ai = CAIController::Singleton;
        // Under the single-melee rule a commander that catches up while another enemy is in melee
        // goes idle instead of grabbing.
        if (ai == nullptr || !ai->GetSingleMeleeRule() || !ai->IsMeleeEnemy())
            StartAttackMelee();
        else
            Enter(S_IDLE);
    } else if (m_followTimer > Rec().m_followTime) {
        // Starts the run anew toward the target's present position, since the old goal may be out
        // of date.
        StartFollowPlayer(true);
    }
}

void CAlienCommanderAIComponent::StartFollowPlayer(bool again)
{
    m_followAgain = again;
    CAwarenessComponent* awareness = Awareness();
    CGameObject* target = Target();
    if (awareness == nullptr || target == nullptr)
        return;
    awareness->DetectTarget(target);
    TurnTo(target->GetPosition());
    // The timer restarts only with a successful run. After a failure it stays past the limit, so a
    // repeated follow tries again at its next update.
    if (RunTo(target->GetPosition(), target->GetZone(), 4)) {
        Enter(S_FOLLOW_PLAYER);
        m_followTimer = 0;
    } else {
        StopMotion();
    }
}

// --- Animation keys ---

void CAlienCommanderAIComponent::OnAnimationKey(int key, int argument)
{
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    switch (key) {
    case 12: SimpleMeleeBlow(); break;
    case 14: Push(); break;
    // The commander deals itself this damage through ReceiveDamage, so its end takes the same
    // route as any other hit.
    case 27: {
        CDamage end;
        end.m_amount = 10000.0f;
        end.m_interrupts = 1;
        m_owner->ReceiveDamage(end, false);
        break;
    }
    case 28:
        // Hurts the player held since key 31; with nobody held the key does nothing.
        if (m_caughtPlayer != nullptr) {
            CDamage hold;
            hold.m_amount = static_cast<float>(Rec().m_meleeDamage);
            hold.m_interrupts = 1;
            m_caughtPlayer->ReceiveDamage(hold, false);
        }
        break;
    case 29: SpawnFireTrail(); break;
    case 30: Repel(); break;
    // The grab takes hold: the player's control goes off and the caught component takes over.
    case 31: {
        CGameObject* target = Target();
        if (target == nullptr)
            break;
        if (IComponent* control = target->GetComponent(kCommanderPlayerComponentType))
            control->Enable(false);
        m_caughtComponent = target->GetComponent(kCommanderCaughtComponentType);
        // The held player sees through the commander's own camera.
        if (auto* caught = dynamic_cast<CPlayerCaughtComponent*>(m_caughtComponent))
            caught->m_catcherCamera = dynamic_cast<vantry::scene::ICameraSceneNode*>(m_caughtCamera);
        // Enabled after the camera has been handed over, so the caught mode has it from the start.
        if (m_caughtComponent != nullptr)
            m_caughtComponent->Enable(true);
        m_caughtPlayer = target;
        // Cleared at each grab, so a block during an earlier hold does not end this one.
        m_playerFoughtBack = false;
        m_blockPending = false;
        break;
    }
    case 32: {
        // Frees any earlier tentacle before its pointer is overwritten.
        RemoveTentacle();
        m_pTentacle = CommanderTake(TENTACLE_TEMPLATE);
        if (m_pTentacle == nullptr || m_heldObject == nullptr)
            break;
        // The arm is given the hand and the object as scene nodes, its two ends; UpdateThrow then
        // waits for it to arrive.
        if (auto* arm = dynamic_cast<CTentacleAIComponent*>(m_pTentacle->GetComponent(CTentacleAIComponent::TYPE)))
            arm->Init(m_handNode, m_heldObject->GetSceneNode());
        if (sounds != nullptr)
            m_tentacleSoundHandle =
                sounds->Play3D(m_tentacleSound, m_owner->GetPosition(), true, 1, false, 1.0f, 5000.0f, 1.0f, 0);
        break;
    }
    case 33: {
        // The previous effect is given up first, as the member holds one effect at a time.
        if (m_handEffect != nullptr)
            m_handEffect->ReqInvalidate();
        m_handEffect = CommanderTake(HAND_EFFECT_TEMPLATE);
        if (m_handEffect == nullptr)
            break;
        // A pooled effect comes back as it ended: its systems are shown and started afresh.
        if (auto* effect = dynamic_cast<CEffectComponent*>(m_handEffect->GetComponent(kCommanderEffectComponentType))) {
            effect->SetVisible(true);
            effect->Restart();
        }
        m_handEffect->SetVisible(true);
        // As a child of the hand at offset zero, the effect follows the hand without being updated
        // here.
        if (m_handNode != nullptr && m_handEffect->GetSceneNode() != nullptr) {
            m_handNode->addChild(m_handEffect->GetSceneNode());
            m_handEffect->GetSceneNode()->setPosition(vector3df(0.0f, 0.0f, 0.0f));
        }
        break;
    }
    case 34: case 40: case 41:
        // Footsteps, rolls, landings and jumps from the level's sound lists (none: silence).
        CAIController::PlayAnimationKeySound(key, argument, m_owner->GetPosition(), &m_lastStepSound);
        break;
    case 35: {
        // Lets go of the object carried so far before another takes its place.
        InvalidateCarried();
        m_carriedObject = CommanderTake(CARRIED_TEMPLATE);
        if (m_carriedObject == nullptr)
            break;
        m_carriedObject->ResetObject();
        const vector3df hand = HandPosition();
        // Takes X and Z from the hand but Y from the commander itself.
        const vector3df at(hand.X, m_owner->GetPosition().Y, hand.Z);
        CommanderStartAt(m_carriedObject, at);
        m_carriedObject->Init(Zone());
        if (m_handNode != nullptr && m_carriedObject->GetSceneNode() != nullptr) {
            m_handNode->addChild(m_carriedObject->GetSceneNode());
            // The same Y shift expressed relative to the hand: with the commander at Y 50 and the
            // hand at Y 80 the offset is -30.
            m_carriedObject->GetSceneNode()->setPosition(vector3df(0.0f, m_owner->GetPosition().Y - hand.Y, 0.0f));
        }
        break;
    }
    case 36: InvalidateCarried(); break;
    case 37:
        // The block is played only if the player has fought back during this hold.
        if (m_playerFoughtBack)
            if (auto* caught = dynamic_cast<CPlayerCaughtComponent*>(m_caughtComponent))
                caught->StartBlock(300);
        break;
    case 38:
        // Just records that a block is due; the state does not change at this key.
        if (m_playerFoughtBack)
            m_blockPending = true;
        break;
    default: (void)argument; break;
    }
}
