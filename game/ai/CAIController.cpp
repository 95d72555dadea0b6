/*
 * Keeps the records that enemies share: who is registered, who holds an attack ticket, which
 * turrets and throwables exist, the squads, and the last sighting. Registering or unregistering an
 * enemy updates the ticket count and tells its squad, so both must go through this class. The
 * brains take and return tickets here and read the last sighting when they search. The rest
 * answers questions over those lists, such as the nearest enemy or a free position, and plays
 * sounds without direct repeats where the list allows it.
 */
#include "game/ai/CAIController.h"

#include "engine/core/os.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/app/EvGeneric.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/sound/AuvoSoundManager.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

CAIController* CAIController::Singleton = nullptr;

// The two maps mirror each other: m_index finds an object's number and m_order finds the object by
// number. A duplicate fails at the first emplace, so neither m_order nor m_next changes. An object
// erased and inserted again gets a higher number and moves to the end.
bool CAIRegistry::Insert(CGameObject* object)
{
    if (!m_index.emplace(object, m_next).second)
        return false;
    m_order.emplace(m_next, object);
    ++m_next;
    return true;
}

bool CAIRegistry::Erase(CGameObject* object)
{
    const auto it = m_index.find(object);
    if (it == m_index.end())
        return false;
    // m_order goes first, because its key is read through the iterator that the next line
    // invalidates.
    m_order.erase(it->second);
    m_index.erase(it);
    return true;
}

// m_next is not reset, so numbers keep rising across a clear.
void CAIRegistry::Clear()
{
    m_order.clear();
    m_index.clear();
}

// The record is only stored; the ticket count is worked out when an enemy registers or SetRecord
// is called.
CAIController::CAIController(void* record) : m_record(record)
{
    Singleton = this;
}

CAIController::~CAIController()
{
    ClearAll();
    // A controller built later may have taken over Singleton, and destroying this one must not
    // clear that.
    if (Singleton == this)
        Singleton = nullptr;
}

void CAIController::Reset()
{
    // The enemies leave the lists as an unregistering would let them go, only without the "all
    // enemies dead" event (nobody died): each one's group stops counting it, and a melee slot it
    // held is free. Their own reset then finds them unregistered and tells nobody: a group would
    // otherwise keep counting an enemy that the respawn took away.
    m_enemies.ForEach([this](CGameObject* enemy) {
        if (m_meleeEnemy == enemy)
            m_meleeEnemy = nullptr;
        if (CAIGroup* group = CAIGroup::GetGroupOf(enemy))
            group->Deactivate(enemy);
    });
    // Emptied only after the walk above, which still needs the entries to reach the squads. The
    // squads themselves and the throwables stay.
    m_enemies.Clear();
    m_active.Clear();
    m_turrets.Clear();
    m_activeGrenade = nullptr;
    m_singleMelee = true;
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "---------- AI: ClearLists");
}

// The controller owns its squads, so pointers from CreateGroup or GetGroupById are dead after
// this. The squads are not told about the enemies first, since they are deleted too.
void CAIController::ClearAll()
{
    m_enemies.Clear();
    m_active.Clear();
    m_turrets.Clear();
    for (CAIGroup* group : m_groups)
        delete group;
    m_groups.clear();
}

void CAIController::Update(int ms)
{
    for (CAIGroup* group : m_groups)
        group->Update(ms);
}

void CAIController::SetRecord(void* record)
{
    m_record = record;
    RecomputeTickets();
}

// The share is rounded down and then raised to at least one. Ten enemies at 30 percent give 300 /
// 100 = 3 tickets; three enemies give 90 / 100 = 0, which becomes 1. Without a record the
// percentage is 0, so there is one ticket.
void CAIController::RecomputeTickets()
{
    const std::int32_t percent =
        m_record != nullptr ? static_cast<const CComponentAIController*>(m_record)->m_activePercent : 0;
    // Unsigned arithmetic as the rule is stated: a negative percentage wraps to a huge share,
    // which the signed test below does not catch; only the floor of one ticket is promised.
    const std::uint32_t count = (std::uint32_t(m_enemies.Size()) * std::uint32_t(percent)) / 100u;
    const std::int32_t asSigned = std::int32_t(count);
    m_tickets = asSigned < 1 ? 1 : asSigned;
}

void CAIController::RegisterEnemy(CGameObject* enemy)
{
    if (enemy == nullptr)
        return;
    // The insertion doubles as the duplicate test, so a second registration neither changes the
    // tickets nor counts twice in the squad.
    if (!m_enemies.Insert(enemy)) {
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Enemy %d Already registered with this controller !", enemy->GetID());
        return;
    }
    RecomputeTickets();
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "-------- AI: Enemy %d registered !", enemy->GetID());
    if (CAIGroup* group = CAIGroup::GetGroupOf(enemy))
        group->Activate(enemy);
}

void CAIController::UnregisterEnemy(CGameObject* enemy)
{
    // The melee slot is freed even if the enemy is not registered, so this stands before the early
    // return.
    if (enemy != nullptr && m_meleeEnemy == enemy)
        m_meleeEnemy = nullptr;
    // A second call for the same enemy ends here, which keeps the event below from being raised
    // twice for one departure.
    if (enemy == nullptr || !m_enemies.Erase(enemy))
        return;
    // A dead or deactivated enemy cannot keep an attack ticket either.
    m_active.Erase(enemy);
    RecomputeTickets();
    // The enemy has left the lists by now, but its squad is told only afterwards, so a handler
    // that runs inside raiseSync still finds the squad counting it.
    if (m_enemies.Size() == 0 && GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->raiseSync(EvGeneric(EVENT_ALL_ENEMIES_DEAD));
    if (CAIGroup* group = CAIGroup::GetGroupOf(enemy))
        group->Deactivate(enemy);
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "-------- AI: Enemy %d UnRegistered !", enemy->GetID());
}

// Logs only when the enemy really held a ticket; otherwise nothing happens.
void CAIController::SafeUnsetEnemyActive(CGameObject* enemy)
{
    if (m_active.Erase(enemy))
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Enemy %d become SAFE unactive!", enemy->GetID());
}

int CAIController::CountTeam(int team) const
{
    int n = 0;
    m_enemies.ForEach([&](CGameObject* e) { n += e->m_team == team ? 1 : 0; });
    return n;
}

// Returns a number: the registered enemies whose m_team is 2. GetNoOldAliens does the same for
// team 3.
int CAIController::GetNoAliens() const
{
    return CountTeam(2);
}

int CAIController::GetNoOldAliens() const
{
    return CountTeam(3);
}

void CAIController::AddThrowableObject(CGameObject* object)
{
    // The insertion happens inside the condition. The null test must come first to keep null out
    // of the registry, and the message is reached only for a duplicate.
    if (object != nullptr && !m_throwables.Insert(object))
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Throwable %d Already registered with this controller !", object->GetID());
}

void CAIController::RemoveThrowableObject(CGameObject* object)
{
    if (object == nullptr)
        return;
    // The object is erased by this test; both outcomes are just logged.
    if (!m_throwables.Erase(object))
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Throwable %d Was not registered with this controller !", object->GetID());
    else
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Throwable %d UnRegistered !", object->GetID());
}

void CAIController::RegisterTurret(CGameObject* turret)
{
    // Registers inside the condition, as AddThrowableObject does.
    if (turret != nullptr && !m_turrets.Insert(turret))
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Turret %d Already registered with this controller !", turret->GetID());
}

void CAIController::UnregisterTurret(CGameObject* turret)
{
    if (turret != nullptr && !m_turrets.Erase(turret))
        vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Turret %d Was not registered with this controller !", turret->GetID());
}

// Casts a ray from the point where the thrower would hold the object to the object itself. The
// object must have a throw motion component, which is used unchecked; GetThrowableObject filters
// for that first. Without a level nothing can block, so the answer is true.
bool CAIController::IsThrowableReachable(CGameObject* object, const vector3df& position, float holdDistance,
                                         const vector3df& direction) const
{
    const auto* motion = static_cast<const CThrowMotionComponent*>(object->GetComponent(CThrowMotionComponent::TYPE));
    IComponent* collision = object->GetComponent(CCollisionComponent::TYPE);
    // Remembered so that an object whose collision was already off is not switched on at the end.
    const bool wasEnabled = collision != nullptr && collision->IsEnabled();
    if (collision != nullptr)
        collision->Enable(false);  // the ray must not stop at the object itself

    const float elevation = float(motion->GetElevateDist());
    // Both ends of the ray are raised by the object's elevation, so it follows the height at which
    // the object would be lifted.
    vector3df hold = position + direction * holdDistance;
    hold.Z += elevation;
    vector3df end = object->GetPosition();
    end.Z += elevation;

    bool reachable = true;
    CLevel* level = CLevel::GetLevel();
    vector3df hit;
    vantry::core::triangle3df triangle;
    // The ray call takes a start and a vector, hence end - hold. Only a hit nearer than the object
    // blocks: with the object 100 away, a hit at 60 does (3600 < 10000) and one at 120 does not.
    if (level != nullptr && level->RayCollision(hold, end - hold, hit, triangle, nullptr) &&
        hit.getDistanceFromSQ(hold) < end.getDistanceFromSQ(hold))
        reachable = false;

    if (collision != nullptr)
        collision->Enable(wasEnabled);
    return reachable;
}

// Filters the throwables with cheap tests first and the ray cast last, then picks at random among
// those left, so the choice varies. The radius is measured from the given position, minDistance
// from the target.
CGameObject* CAIController::GetThrowableObject(CZone* zone, CGameObject* target, const vector3df& position,
                                               float holdDistance, const vector3df& direction, float radius,
                                               float coneCos, float minDistance)
{
    std::vector<CGameObject*> candidates;
    const vector3df targetPosition = target != nullptr ? target->GetPosition() : vector3df(0.0f, 0.0f, 0.0f);
    m_throwables.ForEach([&](CGameObject* object) {
        if (object == nullptr || !object->IsEnabled() || object->GetZone() != zone)
            return;
        // Nothing can be thrown without its flight; such an object is never a candidate.
        if (object->GetComponent(CThrowMotionComponent::TYPE) == nullptr)
            return;
        const float dx = object->GetPosition().X - position.X;
        const float dy = object->GetPosition().Y - position.Y;
        // Height is left out, so the radius and the cone are tested in the ground plane.
        const float h = dx * dx + dy * dy;
        if (radius * radius < h) {
            vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Could not get object %d - NOT IN RADIUS", object->GetID());
            return;
        }
        const float d = object->GetPosition().getDistanceFrom(targetPosition);
        if (minDistance > d) {
            vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Could not get object %d - TOO CLOSE", object->GetID());
            return;
        }
        vector3df toObject(0.0f, 0.0f, 0.0f);
        // An object straight above or below has no flat direction to normalise. The vector then
        // stays zero, its dot product is 0, and the cone test passes only for a coneCos of 0 or
        // less.
        if (h != 0.0f) {
            const float length = std::sqrt(h);
            toObject.set(dx / length, dy / length, 0.0f);
        }
        // Compares cosines, so a larger coneCos means a narrower cone: with a unit direction, 0.5
        // admits objects up to 60 degrees off.
        if (coneCos > toObject.dotProduct(direction)) {
            vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Could not get object %d - NOT IN VISIBILITY CONE", object->GetID());
            return;
        }
        if (!IsThrowableReachable(object, position, holdDistance, direction)) {
            vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Could not get object %d - COLLISION FROM OBJ TO THROWER", object->GetID());
            return;
        }
        candidates.push_back(object);
    });
    // Must come before the random pick, which needs a positive count.
    if (candidates.empty())
        return nullptr;
    return candidates[std::size_t(random(int(candidates.size())))];
}

// The controller keeps ownership and deletes the squad in ClearAll, so the caller must not delete
// it. Ids are not checked for duplicates; GetGroupById returns the first match in creation order.
CAIGroup* CAIController::CreateGroup(int id, bool giveTargetToNearest, bool canSearch)
{
    CAIGroup* group = new CAIGroup(id, giveTargetToNearest, canSearch);
    m_groups.push_back(group);
    return group;
}

CAIGroup* CAIController::GetGroupById(int id) const
{
    for (CAIGroup* group : m_groups) {
        if (group->GetId() == id)
            return group;
    }
    return nullptr;
}

// The three values describe one sighting and are replaced together. An idle brain searches only
// while the reporter is not null.
void CAIController::RegisterLastPositionOfTarget(const vector3df& position, CGameObject* reporter, CZone* zone)
{
    m_lastTargetPosition = position;
    m_lastReporter = reporter;
    m_lastTargetZone = zone;
}

void CAIController::AlertEnemies(CGameObject* source, CGameObject* target)
{
    // Alerting can register or unregister nothing, but copy anyway: a listener's reaction
    // must never invalidate the walk.
    std::vector<CGameObject*> enemies;
    m_enemies.ForEach([&](CGameObject* e) { enemies.push_back(e); });
    for (CGameObject* e : enemies) {
        if (e == nullptr || e == source)
            continue;
        auto* awareness = static_cast<CAwarenessComponent*>(e->GetComponent(CAwarenessComponent::TYPE));
        // Enemies that already see something are passed over, so their awareness is left as it is.
        if (awareness != nullptr && !awareness->IsSeen())
            awareness->Alert(true, false, target);
    }
}

// A position is refused when it lies closer to another enemy, or to the place a moving enemy is
// heading for, than the two radii together. With radii of 50 and 50 the limit is 100 * 100 =
// 10000, so an enemy 80 away (6400) refuses it.
bool CAIController::IsPositionSafe(CGameObject* self, const vector3df& position, CGameObject** blocker) const
{
    const float selfRadius = self != nullptr ? self->GetRadius() : 0.0f;
    bool safe = true;
    m_enemies.ForEach([&](CGameObject* e) {
        // The walk has no early exit, so after the first conflict the remaining calls return here.
        if (!safe || e == nullptr || e == self)
            return;
        const float reach = selfRadius + e->GetRadius();
        const float r = reach * reach;
        // Only an enemy standing in the way is reported through blocker. A clash with a
        // destination leaves it unwritten, so the caller should set it beforehand.
        if (r > position.getDistanceFromSQ(e->GetPosition())) {
            if (blocker != nullptr)
                *blocker = e;
            safe = false;
            return;
        }
        const auto* motion = static_cast<const CMotionComponent*>(e->GetComponent(CMotionComponent::TYPE));
        if (motion != nullptr && motion->GetMode() != 0 &&
            r > position.getDistanceFromSQ(motion->GetDestination()))
            safe = false;
    });
    return safe;
}

// Dead enemies are left out, and the result is null when no living one is registered.
CGameObject* CAIController::GetClosestEnemy(const vector3df& position) const
{
    std::vector<TGameObject> found;
    m_enemies.ForEach([&](CGameObject* e) {
        if (e != nullptr && !e->IsDead())
            found.push_back(TGameObject{e, position.getDistanceFromSQ(e->GetPosition())});
    });
    // Stable: equal distances keep registration order.
    std::stable_sort(found.begin(), found.end());
    return found.empty() ? nullptr : found.front().object;
}

// Unlike the overload above, this one does not test for dead enemies. The strict comparison keeps
// the first one found when distances are equal, and *out is null when nobody qualifies.
void CAIController::GetClosestEnemy(CGameObject* exclude, const vector3df& position, CGameObject** out) const
{
    if (out == nullptr)
        return;
    *out = nullptr;
    float best = FLT_MAX;
    m_enemies.ForEach([&](CGameObject* e) {
        if (e == nullptr || e == exclude)
            return;
        const float d = position.getDistanceFromSQ(e->GetPosition());
        if (*out == nullptr || d < best) {
            best = d;
            *out = e;
        }
    });
}

// ---------------------------------------------------------------- aggro lines

int CAIController::PickSoundIndex(int count, int last)
{
    if (count <= 0)
        return -1;
    // The cast to unsigned before the remainder keeps the index from being negative, whatever sign
    // the random value has.
    int index = static_cast<int>(static_cast<unsigned>(platform::Rand()) % static_cast<unsigned>(count));
    // A repeat moves on to the next index and wraps: with count 4 and last 3, a draw of 3 gives (3
    // + 1) % 4 = 0. With a single sound the same index comes back, and a last of -1 matches
    // nothing.
    if (index == last)
        index = (index + 1) % count;
    return index;
}

int CAIController::PickAggroSound(const SoundId* sounds, int count) const
{
    if (sounds == nullptr || count <= 0)
        return -1;
    int index = static_cast<int>(static_cast<unsigned>(platform::Rand()) % static_cast<unsigned>(count));
    // Compares the sound itself and not its index, because the last line played may have come from
    // a different list.
    if (sounds[index] == m_lastAggroSound)
        index = (index + 1) % count;
    return index;
}

bool CAIController::PlayAggroSound(const std::vector<SoundId>& sounds, const vantry::core::vector3df& at)
{
    AuvoSoundManager* manager = AuvoSoundManager::Singleton;
    if (manager == nullptr || sounds.empty())
        return false;
    // One line of the list still playing blocks a new one, so lines from the same list do not
    // overlap.
    for (SoundId id : sounds)
        if (manager->IsPlaying(id))
            return false;
    const int index = PickAggroSound(sounds.data(), static_cast<int>(sounds.size()));
    manager->Play3D(sounds[static_cast<size_t>(index)], at, false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
    // Remembered across calls and lists, so that PickAggroSound can avoid it next time.
    m_lastAggroSound = sounds[static_cast<size_t>(index)];
    return true;
}

// Key 34 plays a step, 40 a roll, and 41 a landing for argument 0 or a jump otherwise; other keys
// give null. The id is returned even when there is no sound manager to play it.
SoundId CAIController::PlayAnimationKeySound(int key, int argument, const vantry::core::vector3df& at, int* lastStep)
{
    const CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return nullptr;
    SoundId id = nullptr;
    if (key == 34) {
        const bool running = argument > 0;
        // The last step index belongs to the caller, so each caller avoids its own repeats;
        // passing null gives that up.
        const int index = PickSoundIndex(level->GetStepsSoundsCount(running, 0), lastStep != nullptr ? *lastStep : -1);
        if (index < 0)
            return nullptr;
        id = level->GetStepSound(running, index, 0);
        if (lastStep != nullptr)
            *lastStep = index;
    } else if (key == 40) {
        const int index = PickSoundIndex(level->GetRollSoundsCount(0), -1);
        id = index >= 0 ? level->GetRollSound(index, 0) : nullptr;
    } else if (key == 41) {
        // The count and the sound below must be chosen by the same test on argument, because the
        // index is valid only for the list it was drawn from.
        const int count = argument == 0 ? level->GetLandSoundsCount(0) : level->GetJumpSoundsCount(0);
        const int index = PickSoundIndex(count, -1);
        if (index >= 0)
            id = argument == 0 ? level->GetLandSound(index, 0) : level->GetJumpSound(index, 0);
    }
    if (id != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play3D(id, at, false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
    return id;
}
