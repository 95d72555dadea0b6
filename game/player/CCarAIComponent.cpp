/*
 * Drives a car along a line of points and manages the gun and gunner it carries. The line comes
 * from a waypoint chain or, without one, from a path towards the player that is planned again as
 * the car moves. InitNavLine gives each point a speed; Update then advances the current point and
 * turns aim angle and speed into steering, throttle and brake on the physics component. Stored
 * points are in the vehicle frame, so level positions pass through VehicleFrame::FromWorld first.
 * m_state 0 means waiting, 1 driving; m_stopped or m_arrived makes a driving car brake.
 */
#include "game/player/CCarAIComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/EvGeneric.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/VehicleFrame.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

using vantry::core::vector2df;
using vantry::core::vector3df;

namespace {

constexpr float CarAITwoPi = 6.2831855f;
constexpr float CarAIOneDegree = 0.017453292f;

// Moves atan2's range of minus pi to pi up to 0 to two pi: (0, -1) gives -1.571 and becomes 4.712.
float CarAIAngle(const vector2df& v)
{
    float a = std::atan2(v.Y, v.X);
    if (a < 0.0f)
        a += CarAITwoPi;
    return a;
}

float CarAIWrap(float a)
{
    a = std::fmod(a, CarAITwoPi);
    if (a < 0.0f)
        a += CarAITwoPi;
    return a;
}

// A zero vector comes back unchanged, which avoids a division by zero; its angle is then 0.
vector2df CarAINormalised(vector2df v)
{
    const float l = std::sqrt(v.X * v.X + v.Y * v.Y);
    return l != 0.0f ? vector2df(v.X / l, v.Y / l) : v;
}

} // namespace

// Returns the turn from a to b in Y, the turn from b to a in Z and the smaller of them in X, in
// radians. For a = (1, 0) and b = (0, 1), Y is 1.571, Z is 4.712 and X is 1.571. When both turns
// are equal, X is -1 and not an angle.
vector3df GetATAN2AngleComponents(vector2df a, vector2df b)
{
    const float ta = CarAIAngle(CarAINormalised(a));
    const float tb = CarAIAngle(CarAINormalised(b));
    const float d1 = CarAIWrap(tb - ta);
    const float d2 = CarAIWrap(ta - tb);
    // Opposite (or equal) directions give two equal turns; float rounding may leave them a few
    // ulps apart, which must not turn a straight run into a hairpin.
    const float smaller = std::fabs(d1 - d2) <= 1e-5f ? -1.0f : std::min(d1, d2);
    return vector3df(smaller, d1, d2);
}

// m_car stays null if the physics component is added to the owner later; Init looks for it again.
CCarAIComponent::CCarAIComponent(CGameObject* owner) : IComponent(TYPE, owner)
{
    if (owner != nullptr) {
        m_car = dynamic_cast<CCarPhysicsComponent*>(owner->GetComponent(CCarPhysicsComponent::TYPE));
        owner->AddListener(this);
        ListenToDeath();
    }
}

void CCarAIComponent::ListenToDeath()
{
    // The car's death reaches the death listeners of its health component only.
    CGameObject* owner = GetOwner();
    if (auto* health = owner != nullptr ? dynamic_cast<CHealthComponent*>(owner->GetComponent(CHealthComponent::TYPE))
                                        : nullptr)
        health->AddDeadListener(this);
}

bool CCarAIComponent::Load(CMemoryStream* stream)
{
    // The result is held back so the crew can be requested first; those requests depend on
    // m_record holding a record, not on this result.
    const bool ok = m_record.Load(stream, GetTemplate());
    // Pools nobody asks for are never filled: the crew's elements are asked for here, as the
    // level's objects load, before the level fills its pools.
    if (CLevel* level = CLevel::GetLevel(); level != nullptr && m_record) {
        level->RequestElementById(m_record->m_gunTemplate);
        level->RequestElementById(m_record->m_gunnerTemplate);
    }
    return ok;
}

// Takes a copy, so the caller keeps its object. Null removes the configuration, and the next
// ReInit then finds no waypoint path.
void CCarAIComponent::LoadConfig(const CComponentCarAI_Config* config)
{
    m_config.reset(config != nullptr ? new CComponentCarAI_Config(*config) : nullptr);
}

bool CCarAIComponent::LoadConfig(CMemoryStream* stream)
{
    // Reads into a temporary object, so a null stream or a failed read leaves the current
    // configuration in place.
    std::unique_ptr<CComponentCarAI_Config> config(new CComponentCarAI_Config());
    if (stream == nullptr || !config->Load(stream))
        return false;
    m_config = std::move(config);
    return true;
}

// Stores the id without touching the current line; the path is looked up from it at the next
// ReInit.
void CCarAIComponent::SetStartWPID(int id)
{
    if (!m_config)
        m_config.reset(new CComponentCarAI_Config());
    m_config->m_startWaypoint = id;
}

CWayPointObject* CCarAIComponent::FindWayPoint(int id) const
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr && level->GetZonesManager() != nullptr ? level->GetZonesManager()->FindWayPoint(id)
                                                                    : nullptr;
}

void CCarAIComponent::Init()
{
    if (m_car == nullptr && GetOwner() != nullptr)
        m_car = dynamic_cast<CCarPhysicsComponent*>(GetOwner()->GetComponent(CCarPhysicsComponent::TYPE));
    ListenToDeath();  // a health component added after this one (the list takes each type once)
    // The car's model needs no switch for its levels of detail: a model root turns their
    // selection on itself as soon as it holds a level, and nothing in the game turns it off.
    if (m_car != nullptr) {
        m_car->ShowWheels(true);
        m_car->ShowBody(true);
    }
    // An armed car is the enemies' side.
    if (IsArmed() && GetOwner() != nullptr)
        GetOwner()->m_team = CAR_CREW_TEAM;
    // Comes after the start waypoint is configured, because it resolves that id into
    // m_waypointPath and builds the line.
    ReInit();
    // A car without a path waits until its awareness notices the player.
    if (CAwarenessComponent* awareness = Awareness()) {
        CLevel* level = CLevel::GetLevel();
        awareness->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
    }
}

CAwarenessComponent* CCarAIComponent::Awareness() const
{
    CGameObject* owner = GetOwner();
    return owner != nullptr ? dynamic_cast<CAwarenessComponent*>(owner->GetComponent(CAwarenessComponent::TYPE)) : nullptr;
}

// --- The crew ---

void CCarAIComponent::OnObjActivate()
{
    CGameObject* owner = GetOwner();
    CLevel* level = CLevel::GetLevel();
    // The null test on m_machineGun keeps a second activation from taking another crew while this
    // one is held; OnObjDeactivate clears it.
    if (IsArmed() && m_record && owner != nullptr && level != nullptr && m_machineGun == nullptr) {
        m_machineGun = level->GetElementById(m_record->m_gunTemplate);
        m_gunner = level->GetElementById(m_record->m_gunnerTemplate);
        for (CGameObject* crew : {m_machineGun, m_gunner}) {
            if (crew == nullptr)
                continue;
            crew->ResetObject();
            crew->Init(owner->GetZone());
            crew->OnObjActivate();
            crew->SetZone(owner->GetZone());
            crew->SetPosition(owner->GetPosition());
        }
        if (m_machineGun != nullptr) {
            // The pool's id is remembered before it is overwritten, since OnObjDeactivate has to
            // give it back.
            m_gunPoolId = m_machineGun->GetID();
            m_machineGun->SetID(CAR_CREW_GUN_ID);
        }
        if (m_gunner != nullptr) {
            m_gunnerPoolId = m_gunner->GetID();
            m_gunner->SetID(CAR_CREW_GUNNER_ID);
        }
        // The gunner rides inside the car: the player aims at the car, not at it.
        if (m_gunner != nullptr)
            if (IComponent* targetable = m_gunner->GetComponent(CAR_CREW_TARGETABLE_TYPE))
                targetable->Enable(false);
        if (m_machineGun != nullptr) {
            m_machineGun->m_parentObject = owner;
            vantry::scene::ISceneNode* gunNode = m_machineGun->GetSceneNode();
            if (vantry::scene::ISceneNode* mount = GetMGNode(); mount != nullptr && gunNode != nullptr) {
                mount->addChild(gunNode);
                // The gun node is now a child of the mount, so a zero position and the identity
                // rotation place it exactly on the mount.
                gunNode->setPosition(vector3df(0.0f, 0.0f, 0.0f));
                gunNode->setRotation(vantry::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
            }
        }
        // The crew joins the car's zone at once, not at the zone's next update: the gunner
        // looks its gun up among the zones' objects as soon as it is told to man it.
        if (CZone* zone = owner->GetZone())
            zone->UpdateAddRemoveLists();
        if (m_gunner != nullptr && m_machineGun != nullptr) {
            // The gun goes by its object id: events never carry addresses.
            IC_Event_Script_Event e;
            e.name = "use_machinegun_from_car";
            SScriptEventValue v;
            // The id was replaced above, so this sends CAR_CREW_GUN_ID and not the pool's id.
            // Sending the event before SetID would name an id the gun no longer has.
            v.number = m_machineGun->GetID();
            e.values.push_back(v);
            m_gunner->OnEvent(CGameObject::EVENT_SCRIPT, &e);
        }
        // A crew taken while its car is disabled starts disabled too; event 24 keeps them in step
        // afterwards.
        for (CGameObject* crew : {m_machineGun, m_gunner})
            if (crew != nullptr)
                crew->Enable(owner->IsEnabled());
    }
    // Looked up anew at each activation, for unarmed cars as well, and hidden until event 12 shows
    // it.
    m_wreckNode = nullptr;
    if (m_record && !m_record->m_hiddenNode.empty() && owner != nullptr && owner->GetSceneNode() != nullptr)
        m_wreckNode = GetColladaNodeFromVisualScene(m_record->m_hiddenNode.c_str(), owner->GetSceneNode());
    if (m_wreckNode != nullptr)
        m_wreckNode->setVisible(false);
}

void CCarAIComponent::OnObjDeactivate()
{
    // The pool's ids come back, so a pooled object taken later by something else does not
    // answer to the crew's ids.
    if (m_machineGun != nullptr && m_machineGun->GetID() == CAR_CREW_GUN_ID)
        m_machineGun->SetID(m_gunPoolId);
    // An id that was changed by something else in the meantime is left alone.
    if (m_gunner != nullptr && m_gunner->GetID() == CAR_CREW_GUNNER_ID)
        m_gunner->SetID(m_gunnerPoolId);
    for (CGameObject* crew : {m_machineGun, m_gunner})
        if (crew != nullptr)
            crew->ReqInvalidate();
    // Dropping the pointers lets the next OnObjActivate take a new crew.
    m_machineGun = nullptr;
    m_gunner = nullptr;
    m_wreckNode = nullptr;
}

void CCarAIComponent::ReInit()
{
    // Without a configuration or a matching waypoint the path is null, and the car then waits in
    // state 0 until it notices the player.
    m_waypointPath = m_config ? FindWayPoint(m_config->m_startWaypoint) : nullptr;
    if (m_waypointPath != nullptr)
        InitNavLineFromWayPoints(m_waypointPath);
    m_state = 0;
}

void CCarAIComponent::ResetComponent()
{
    m_state = 0;
    m_steering = 0.0f;
    m_stopped = m_arrived = false;
    m_chaseTimer = 5000;
    m_accelFactor = m_brakeFactor = 1.0f;
    // A negative limit means none: Update tests the limit only from 0 up.
    m_speedLimit = -1.0f;
}

// --- The line ---

void CCarAIComponent::InitNavLineFromWayPoints(CWayPointObject* first)
{
    m_navLine.clear();
    m_pointSpeeds.clear();
    // Guards against a chain that loops, which would never end: 1, 2, 3, 2 yields the points 1, 2,
    // 3.
    std::unordered_set<const CWayPointObject*> seen;
    for (CWayPointObject* w = first; w != nullptr; w = w->m_next) {
        if (!seen.insert(w).second) {
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      "Car %d: waypoint chain from %d returns to waypoint %d: cut there",
                                      GetOwner() != nullptr ? GetOwner()->GetID() : -1, first->m_id, w->m_id);
            break;
        }
        m_navLine.push_back(VehicleFrame::FromWorld(vector3df(w->m_position[0], w->m_position[1], w->m_position[2])));
    }
    InitNavLine();
}

// Expects points already in the vehicle frame; unlike the waypoint version it converts nothing.
void CCarAIComponent::InitNavLineFromPoints(const std::vector<vector3df>& points)
{
    m_navLine.clear();
    m_pointSpeeds.clear();
    vantry::os::Printer::logf("car id %d nav path size %d", GetOwner() != nullptr ? GetOwner()->GetID() : -1,
                              static_cast<int>(points.size()));
    // A metre of the level: the driver passes a point within it, and two points of a path
    // closer than it are one.
    const float metre = CCarPhysicsComponent::LevelUnitsPerMetre();
    for (const vector3df& p : points) {
        if (!m_navLine.empty()) {
            // The distance is taken to the last point kept, not the last one seen, so small steps
            // add up. If a metre were 1 unit, x values 0, 0.6, 1.2 would keep 0 and 1.2.
            const vector3df d = p - m_navLine.back();
            if (std::fabs(d.X) < metre && std::fabs(d.Y) < metre && std::fabs(d.Z) < metre)
                continue;
        }
        m_navLine.push_back(p);
    }
    InitNavLine();
}

void CCarAIComponent::InitNavLine()
{
    const int n = static_cast<int>(m_navLine.size());
    // A shorter line leaves m_pointSpeeds empty, as both callers cleared it, and Update does not
    // drive on fewer than two points.
    if (n < 2)
        return;
    m_currentPoint = 1;
    m_pointSpeeds.assign(n, 500);
    for (int i = 0; i < n; ++i) {
        const vector3df& p0 = m_navLine[i];
        // Indices wrap, so the line is treated as closed: with four points and i = 3, the next two
        // are 0 and 1. The speed stored at i belongs to the turn at the point after i.
        const vector3df& p1 = m_navLine[(i + 1) % n];
        const vector3df& p2 = m_navLine[(i + 2) % n];
        const vector3df angles =
            GetATAN2AngleComponents(vector2df(p1.X - p0.X, p1.Z - p0.Z), vector2df(p2.X - p1.X, p2.Z - p1.Z));
        // Takes 50 off 500 for every 18 degrees of turn: 90 degrees is five steps and gives 250.
        // From 162 degrees the result is at or below the minimum of 50. A straight run has X = -1,
        // which comes to about 659 and is cut to 500.
        const float speed = angles.X * 180.0f / 3.14159265f / 18.0f * -50.0f + 500.0f;
        // A turn of a whole number of 18-degree steps keeps its exact speed despite rounding.
        m_pointSpeeds[i] = std::min(std::max(CarToInt(speed + 0.001f), 50), 500);
    }
}

int CCarAIComponent::GetNextPointIndex(int i) const
{
    const int n = static_cast<int>(m_navLine.size());
    return i + 1 >= n ? 0 : i + 1;
}

// Wraps from the first point to the last. An empty line gives -1, which GetPoint and
// GetProjectionRatio reject by their range checks.
int CCarAIComponent::GetLastPointIndex(int i) const
{
    const int n = static_cast<int>(m_navLine.size());
    if (n == 0)
        return -1;
    return i - 1 < 0 ? n - 1 : i - 1;
}

// For a positive t, goes that fraction of the way to the next point: from (0, 0, 0) towards (10,
// 0, 0), 0.2 gives (2, 0, 0). An index outside the line gives the zero vector.
vector3df CCarAIComponent::GetPoint(int i, float t) const
{
    const int n = static_cast<int>(m_navLine.size());
    if (i < 0 || i >= n)
        return vector3df();
    if (t == 0.0f)
        return m_navLine[i];
    const int j = t > 0.0f ? GetNextPointIndex(i) : GetLastPointIndex(i);
    return m_navLine[i] + (m_navLine[j] - m_navLine[i]) * t;
}

// Says how far p has come along the segment, ignoring height: 0 at its start, 1 at its end, and
// outside that range beyond them. From (0, 0) to (10, 0) in x and z, p = (8, 3) gives 80 / 100 =
// 0.8. A segment without length gives 0.
float CCarAIComponent::GetProjectionRatio(int i, bool forward, const vector3df& p) const
{
    const int n = static_cast<int>(m_navLine.size());
    if (i < 0 || i >= n)
        return 0.0f;
    const vector3df& a = m_navLine[i];
    const vector3df& b = m_navLine[GetPointIndex(i, forward)];
    const float dx = b.X - a.X, dz = b.Z - a.Z;
    const float length = dx * dx + dz * dz;
    return length != 0.0f ? (dx * (p.X - a.X) + dz * (p.Z - a.Z)) / length : 0.0f;
}

// For i = 3, X is the ratio on the segment from 1 to 2 and Y the ratio on the segment from 2 to 3.
// Y, the segment that ends at i, is the one UpdateNavLine tests.
vector2df CCarAIComponent::GetCurrentAndLastSegmentProjectionRatios(int i, const vector3df& p) const
{
    const int j = GetLastPointIndex(i);
    const int k = GetLastPointIndex(j);
    return vector2df(GetProjectionRatio(k, true, p), GetProjectionRatio(j, true, p));
}

// Needs m_car to be set; Update returns early without it. The result is signed by the shorter way
// round: a quarter turn is 1.571 when Y is smaller and -1.571 when Z is.
float CCarAIComponent::ComputeAimAngle(const vector3df& p, bool deadZone) const
{
    const vector3df f = m_car->GetLocalVec(vector3df(0.0f, 0.0f, -1.0f));
    // Aims a fifth of the way past the current point towards the next one, so the car begins to
    // turn before it reaches the point. The vector compared below runs from this spot to p.
    const vector3df q = GetPoint(m_currentPoint, 0.2f);
    const vector3df c = GetATAN2AngleComponents(vector2df(f.X, f.Z), vector2df(p.X - q.X, p.Z - q.Z));
    float angle = c.Z < c.Y ? -c.X : c.X;
    if (deadZone && c.X < 0.1f)
        angle = 0.0f;
    return angle;
}

// An index without a speed gives 0, which makes Update brake a car that is moving forward.
int CCarAIComponent::ComputeAITargetSpeed() const
{
    const int n = static_cast<int>(m_pointSpeeds.size());
    return m_currentPoint >= 0 && m_currentPoint < n ? m_pointSpeeds[m_currentPoint] : 0;
}

void CCarAIComponent::StartDriveToPosition(const vector3df& p)
{
    m_stopped = m_arrived = false;
    const CGameObject* owner = GetOwner();
    // Exact equality is the test here; a line of two identical points would have no direction.
    if (owner == nullptr || owner->GetPosition() == p) {
        m_stopped = m_arrived = true;
        return;
    }
    InitNavLineFromPoints({VehicleFrame::FromWorld(owner->GetPosition()), VehicleFrame::FromWorld(p)});
}

void CCarAIComponent::StartDriveToPositionUsingNavMesh(const vector3df& p, CZone* zone)
{
    m_arrived = false;
    const CGameObject* owner = GetOwner();
    CZone* carZone = owner != nullptr ? owner->GetZone() : nullptr;
    // Without a nav mesh in the car's zone the car heads straight for the target.
    if (carZone == nullptr || carZone->GetNavMesh() == nullptr) {
        StartDriveToPosition(p);
        return;
    }
    const vector3df from = owner->GetPosition();
    if (std::fabs(p.X - from.X) <= 1.0f && std::fabs(p.Y - from.Y) <= 1.0f && std::fabs(p.Z - from.Z) <= 1.0f) {
        m_arrived = true;
        return;
    }
    // With no path found the car counts as arrived, so Update brakes and straightens the wheels
    // instead of following the old line.
    if (!m_navPath.Set(carZone, from, zone, p, true)) {
        m_arrived = true;
        return;
    }
    // The path's own ends are compared, because they may coincide even when the requested
    // positions do not.
    const vector3df d = m_navPath.GetDestination() - m_navPath.GetStart();
    if (std::fabs(d.X) <= 0.01f && std::fabs(d.Y) <= 0.01f && std::fabs(d.Z) <= 0.01f) {
        m_arrived = true;
        return;
    }
    InitNavLineFromNavPath();
}

void CCarAIComponent::InitNavLineFromNavPath()
{
    std::vector<vector3df> points;
    points.reserve(m_navPath.GetPoints().size());
    for (const vector3df& p : m_navPath.GetPoints())
        points.push_back(VehicleFrame::FromWorld(p));
    InitNavLineFromPoints(points);
}

void CCarAIComponent::ReplanTowardsPlayer()
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    // Without a player nothing is changed and the previous line stays in use.
    if (player != nullptr)
        StartDriveToPositionUsingNavMesh(player->GetPosition(), player->GetZone());
}

void CCarAIComponent::UpdateNavLine()
{
    // Points are not advanced while the gear is 0.
    if (m_car == nullptr || m_car->m_gear == 0)
        return;
    const int n = static_cast<int>(m_navLine.size());
    // A metre of the level: the driver passes a point within it, and two points of a path
    // closer than it are one.
    const float metre = CCarPhysicsComponent::LevelUnitsPerMetre();
    // Each pass moves to the next point: at most one lap per update.
    for (int guard = 0; guard < n; ++guard) {
        const vector3df& pos = m_car->m_physicPosition;
        const vector2df ratios = GetCurrentAndLastSegmentProjectionRatios(m_currentPoint, pos);
        // A point counts as passed at 80 percent of the segment leading to it, so a car that
        // swings wide of the point still moves on; the distance test covers a car that comes close
        // before that.
        const bool passed = ratios.Y > 0.8f || pos.getDistanceFrom(m_navLine[m_currentPoint]) < metre;
        if (!passed)
            return;
        m_currentPoint = GetNextPointIndex(m_currentPoint);
        // Raised when the last point becomes the target, not when it is reached: with five points,
        // as the index turns 4.
        if (m_currentPoint == n - 1 && GlobalEventManager::Singleton != nullptr)
            GlobalEventManager::Singleton->raiseSync(EvGeneric(EVENT_CAR_PATH_ENDED));
        if (m_currentPoint == 0 || m_currentPoint == n - 1) {
            if (m_waypointPath == nullptr) {
                // Planning may rebuild the line and reset the current point, so the loop has to be
                // left at once: n no longer describes the line.
                ReplanTowardsPlayer();
                return;
            }
            // The index wraps to 0 once the last waypoint is passed, which ends the drive along a
            // waypoint path.
            if (m_currentPoint == 0) {
                m_stopped = m_arrived = true;
                if (GetOwner() != nullptr) {
                    GetOwner()->KeepCrtZoneActive(false);
                    vantry::os::Printer::logf("7 KeepCrtZoneActive false %d", GetOwner()->GetID());
                }
                return;
            }
        }
    }
}

// --- One frame ---

void CCarAIComponent::Update(int ms)
{
    if (m_car == nullptr)
        return;
    // A car whose gunner was shot dead stops where it is.
    if (m_gunner != nullptr && m_gunner->IsDead()) {
        m_stopped = m_arrived = true;
        if (GetOwner() != nullptr)
            GetOwner()->KeepCrtZoneActive(false);
    }
    if (m_state == 0) {
        // Without a waypoint path the car waits for its awareness to notice the player.
        const CAwarenessComponent* awareness = m_waypointPath == nullptr ? Awareness() : nullptr;
        const bool noticed = awareness != nullptr && (awareness->IsSeen() || awareness->IsHeard());
        if (noticed) {
            CLevel* level = CLevel::GetLevel();
            Awareness()->Alert(true, true, level != nullptr ? level->GetPlayer() : nullptr);
        }
        // A waypoint path starts the car straight away. Both cases return below, so driving begins
        // with the next update.
        if (m_waypointPath != nullptr || noticed) {
            m_state = 1;
            if (GetOwner() != nullptr)
                GetOwner()->KeepCrtZoneActive(true);
        }
        return;
    }
    // Counts down in milliseconds, so a car without waypoints plans anew about every five seconds:
    // with 33 ms updates, on the 152nd.
    m_chaseTimer -= ms;
    if (m_waypointPath == nullptr && m_chaseTimer <= 0) {
        ReplanTowardsPlayer();
        m_chaseTimer = 5000;
    }
    if (m_navLine.size() < 2) {
        if (m_waypointPath == nullptr)
            ReplanTowardsPlayer();
        if (m_navLine.size() < 2)
            return;
    }
    UpdateNavLine();
    // Checked again because UpdateNavLine may have replaced the line with a shorter one.
    if (m_navLine.size() < 2)
        return;

    const float s = m_car->m_CurrentSpeed;
    const float v = static_cast<float>(ComputeAITargetSpeed());
    int bits = 0;
    // The limit can make the car brake but does not lower the target: with a target of 500, a
    // limit of 300 and a speed of 320 it brakes. At exactly the target speed neither bit is set
    // and the car coasts.
    if (v < s || (m_speedLimit >= 0.0f && m_speedLimit < s) || m_stopped || m_arrived)
        bits = CCarPhysicsComponent::INPUT_BRAKE;
    else if (v > s)
        bits = CCarPhysicsComponent::INPUT_ACCEL;

    if (m_stopped || m_arrived) {
        m_car->SetSteeringAngle(0.0f);
    } else {
        float a = ComputeAimAngle(m_car->m_physicPosition, false);
        // The sign is turned round in every gear other than 0.
        if (m_car->m_gear != 0)
            a = -a;
        m_aimAngle = a;
        const float t = a / 5.0f;
        float steering = m_steering;
        // Steering moves towards the target by at most one degree per call. If this step
        // overshoots, the next test takes it back: from 0 with a target of 0.01 it goes to 0.0175
        // and returns to 0, so the wheels hold still.
        if (steering < t)
            steering += CarAIOneDegree;
        if (steering > t)
            steering -= CarAIOneDegree;
        const float limit = m_car->m_maxSteeringAngle;
        m_steering = std::min(std::max(steering, -limit), limit);
        m_car->SetSteeringAngle(m_steering);
    }
    const float t = static_cast<float>(ms);
    const bool accel = bits == CCarPhysicsComponent::INPUT_ACCEL;
    const bool brake = bits == CCarPhysicsComponent::INPUT_BRAKE;
    // Pedals change with time: in 20 ms the throttle gains 3 or loses 6 at a factor of 1, and the
    // brake moves by 9 either way.
    m_car->SetCurrentThrottle(accel ? m_car->m_throttle + t * 0.15f * m_accelFactor
                                    : m_car->m_throttle - t * 0.3f * m_accelFactor);
    m_car->SetCurrentBrake(brake ? m_car->m_brake + t * 0.45f * m_brakeFactor : m_car->m_brake - t * 0.45f * m_brakeFactor);
    m_car->m_inputBits = bits;
}

void CCarAIComponent::OnEvent(int type, const void* data)
{
    CGameObject* owner = GetOwner();
    switch (type) {
    case 12:
        // Update reads these flags, so a car still being updated brakes from here on.
        m_stopped = m_arrived = true;
        if (owner != nullptr) {
            owner->KeepCrtZoneActive(false);
            vantry::os::Printer::logf("6 KeepCrtZoneActive false %d", owner->GetID());
        }
        if (m_car != nullptr) {
            m_car->ShowWheels(false);
            m_car->ShowBody(false);
        }
        if (m_wreckNode != nullptr)
            m_wreckNode->setVisible(true);
        // The crew dies with its car; the gun stops as a weapon whose gunner left.
        if (m_gunner != nullptr) {
            CDamage damage;
            // Damage equal to the gunner's remaining health, whatever that is at this moment.
            damage.m_amount = m_gunner->GetHealth();
            damage.m_type = 0;
            damage.m_interrupts = 1;
            damage.m_reactionIndex = -1;
            m_gunner->ReceiveDamage(damage, false);
        }
        if (m_machineGun != nullptr)
            m_machineGun->OnEvent(CAR_CREW_GUN_LEFT_EVENT, nullptr);
        break;
    case 13:
        if (owner != nullptr)
            owner->Enable(false);
        break;
    case 24: {
        // The event data is read as one byte, and anything but 0 enables. Missing data counts as
        // disable.
        const bool enabled = data != nullptr && *static_cast<const unsigned char*>(data) != 0;
        if (m_car != nullptr) {
            if (enabled)
                m_car->StartCarSound();
            else
                m_car->StopCarSound();
        }
        for (CGameObject* crew : {m_machineGun, m_gunner})
            if (crew != nullptr)
                crew->Enable(enabled);
        if (owner != nullptr)
            owner->KeepCrtZoneActive(enabled);
        break;
    }
    default:
        IComponent::OnEvent(type, data);
        break;
    }
}

void CCarAIComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (event.name != "SetPath" || event.values.empty())
        return;
    const int id = event.values[0].number;
    CWayPointObject* w = FindWayPoint(id);
    // An unknown id leaves the present path, line and flags as they were.
    if (w == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "CAR %d COULD NoT FIND WAYPOINT %d !!!",
                                  GetOwner() != nullptr ? GetOwner()->GetID() : -1, id);
        return;
    }
    m_waypointPath = w;
    InitNavLineFromWayPoints(w);
    // Clears the stop, so a car that had finished its path sets off along the new one.
    m_stopped = m_arrived = false;
}

// --- Checkpoints ---

void CCarAIComponent::SaveSave(CMemoryStream* stream)
{
    // -1 stands for no waypoint path. SaveLoad reads the values in this same order, so the two
    // methods must change together.
    stream->WriteInt(m_waypointPath != nullptr ? m_waypointPath->m_id : -1);
    stream->WriteInt(m_currentPoint);
    stream->Write(m_stopped);
    stream->WriteFloat(m_speedLimit);
    stream->WriteFloat(m_accelFactor);
    stream->WriteFloat(m_brakeFactor);
}

void CCarAIComponent::SaveLoad(CMemoryStream* stream)
{
    // All six values go into locals first, so a short or damaged stream leaves the component
    // unchanged.
    const int waypoint = stream->ReadInt();
    const int current = stream->ReadInt();
    bool stopped = false;
    stream->Read(stopped);
    const float limit = stream->ReadFloat();
    const float accel = stream->ReadFloat();
    const float brake = stream->ReadFloat();
    if (stream->HasError())
        return;
    if (CWayPointObject* w = FindWayPoint(waypoint)) {
        m_waypointPath = w;
        InitNavLineFromWayPoints(w);
        m_stopped = m_arrived = false;
    }
    // A point the line does not have would be read past its end.
    const int n = static_cast<int>(m_navLine.size());
    // Has to follow the rebuilding above, which sets the point back to 1. With five points a saved
    // 9 becomes 4 and a negative value becomes 0.
    m_currentPoint = n > 0 ? std::min(std::max(current, 0), n - 1) : 0;
    // Likewise applied after the flags were cleared, so a car saved as stopped stays stopped.
    m_stopped = stopped;
    m_speedLimit = limit;
    m_accelFactor = accel;
    m_brakeFactor = brake;
}

// Gives null when the owner, its scene node, the record or the node name is missing; OnObjActivate
// then leaves the gun unattached.
vantry::scene::ISceneNode* CCarAIComponent::GetMGNode() const
{
    if (m_owner == nullptr || m_owner->GetSceneNode() == nullptr || !m_record || m_record->m_gunNode.empty())
        return nullptr;
    return GetColladaNodeFromVisualScene(m_record->m_gunNode.c_str(), m_owner->GetSceneNode());
}
