/*
 * Tests registered cars against each other once per update and fetches floor and wall triangles
 * from the level's collision world for the car physics. Cars are held as plain pointers and told
 * when the manager drops them, so a car must be removed before it is destroyed. Triangle queries
 * turn the box or segment into world axes, ask the world, and turn the results back into the
 * vehicle frame.
 */
#include "game/player/CCollisionManagerCar.h"

#include "game/collision/CCollisionManager.h"
#include "game/level/CLevel.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/VehicleFrame.h"

#include <algorithm>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

CCollisionManagerCar* CCollisionManagerCar::s_pInstance = nullptr;

CCollisionManagerCar* CCollisionManagerCar::GetOrCreateInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = new CCollisionManagerCar();
    return s_pInstance;
}

void CCollisionManagerCar::DestroyInstance()
{
    // The destructor tells the cars first and clears the static pointer itself; deleting a null
    // instance does nothing.
    delete s_pInstance;
    s_pInstance = nullptr;
}

CCollisionManagerCar::~CCollisionManagerCar()
{
    // Cars that outlive the manager must not reach back into it.
    for (CCarPhysicsComponent* car : m_cars)
        car->OnCollisionManagerGone(this);
    // An instance other than the shared one leaves the shared pointer alone.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// A world set on the manager takes precedence; otherwise the current level is asked on each call,
// so a change of level is followed. With neither, the gatherers report 0 triangles.
CCollisionManager* CCollisionManagerCar::GetCollisionWorld() const
{
    if (m_world != nullptr)
        return m_world;
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetCollisionManager() : nullptr;
}

// Empties the list after telling its cars. OnCollisionManagerGone must not call RemoveCar on this
// manager, as that would change the list during the loop.
void CCollisionManagerCar::Init()
{
    for (CCarPhysicsComponent* car : m_cars)
        car->OnCollisionManagerGone(this);
    // The swap also frees the storage, unlike clear, and brings the capacity back to 0, which
    // Update checks.
    std::vector<CCarPhysicsComponent*>().swap(m_cars);
}

// A second registration is ignored, so a car is not paired with itself and keeps its place in the
// order.
void CCollisionManagerCar::AddCar(CCarPhysicsComponent* car)
{
    if (car != nullptr && std::find(m_cars.begin(), m_cars.end(), car) == m_cars.end())
        m_cars.push_back(car);
}

void CCollisionManagerCar::RemoveCar(CCarPhysicsComponent* car)
{
    m_cars.erase(std::remove(m_cars.begin(), m_cars.end(), car), m_cars.end());
}

// Pairs in list order (registration order, never addresses), so two runs meet the same pairs
// in the same order. The size is read again at every step.
void CCollisionManagerCar::Update(int /*ms*/)
{
    if (m_cars.capacity() == 0)
        return;
    for (std::size_t i = 0; i < m_cars.size(); ++i) {
        for (std::size_t j = i + 1; j < m_cars.size(); ++j) {
            CCarPhysicsComponent* a = m_cars[i];
            CCarPhysicsComponent* b = m_cars[j];
            if (!a->IsEnabled() || !b->IsEnabled())
                continue;
            // Two traffic cars are not tested against each other; at least one of a pair must be
            // something else.
            if (a->IsTrafficCar() && b->IsTrafficCar())
                continue;
            // Both cars record the contact, so either can be asked about the other.
            if (a->CollideWithCar(b)) {
                a->AddCollidedCar(b);
                b->AddCollidedCar(a);
            }
        }
    }
    // Waits until the pairs are done, since ManageCollisions clears collision flags and ages
    // contacts. A contact made above therefore ages by one frame in this same update.
    for (std::size_t i = 0; i < m_cars.size(); ++i)
        m_cars[i]->ManageCollisions();
}

// --- Gathering ---

void CCollisionManagerCar::GatherBox(const aabbox3df& box, bool walls, int capacity, int& count,
                                     triangle3df* wallsOut, TriangleSection* floorsOut)
{
    count = 0;
    CCollisionManager* world = GetCollisionWorld();
    if (world == nullptr)
        return;
    // Floors: every triangle but the walls (exclude set); walls: only tag 5.
    const std::vector<triangle3df>& found = world->CollideBoxWithWorld(VehicleFrame::ToWorld(box), WALL_TAG, !walls);
    // Reports how many triangles were found, not how many were written: 40 found with room for 32
    // gives a count of 40 and 32 filled entries, so callers must limit their loop to the capacity.
    count = static_cast<int>(found.size());
    const int n = std::min(count, capacity);
    for (int i = 0; i < n; ++i) {
        if (walls)
            wallsOut[i] = VehicleFrame::FromWorld(found[i]);
        else
            floorsOut[i].m_triangle = VehicleFrame::FromWorld(found[i]);
    }
}

// A segment yields at most one triangle, the one the world's ray test returns. It is written to
// index 0 without a capacity check, so the callers check for room first.
void CCollisionManagerCar::GatherSegment(const line3df& segment, bool walls, int& count, triangle3df* wallsOut,
                                         TriangleSection* floorsOut)
{
    count = 0;
    CCollisionManager* world = GetCollisionWorld();
    if (world == nullptr)
        return;
    vector3df hit;
    triangle3df triangle;
    if (world->CollideRayWithWorld(VehicleFrame::ToWorld(segment.start), VehicleFrame::ToWorld(segment.end), hit,
                                   triangle, WALL_TAG, !walls) == 0)
        return;
    count = 1;
    if (walls)
        wallsOut[0] = VehicleFrame::FromWorld(triangle);
    else
        floorsOut[0].m_triangle = VehicleFrame::FromWorld(triangle);
}

// The matrix parameter is ignored here and in the three methods below; boxes and segments are
// taken as already in the vehicle frame.
void CCollisionManagerCar::GetFloorCollisionTriangles(TriangleSection* out, int capacity, int& count,
                                                      const aabbox3df& box, const vantry::core::matrix4*)
{
    GatherBox(box, false, capacity, count, nullptr, out);
}

void CCollisionManagerCar::GetFloorCollisionTriangles(TriangleSection* out, int capacity, int& count,
                                                      const line3df& segment, const vantry::core::matrix4*)
{
    // With no room the count is set to 0 and the world is not asked, which also keeps index 0 from
    // being written.
    if (capacity < 1) {
        count = 0;
        return;
    }
    GatherSegment(segment, false, count, nullptr, out);
}

void CCollisionManagerCar::GetWallCollisionTriangles(triangle3df* out, int capacity, int& count, const aabbox3df& box,
                                                     const vantry::core::matrix4*)
{
    GatherBox(box, true, capacity, count, out, nullptr);
}

void CCollisionManagerCar::GetWallCollisionTriangles(triangle3df* out, int capacity, int& count,
                                                     const line3df& segment, const vantry::core::matrix4*)
{
    if (capacity < 1) {
        count = 0;
        return;
    }
    GatherSegment(segment, true, count, out, nullptr);
}
