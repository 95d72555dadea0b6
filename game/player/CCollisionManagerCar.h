// CCollisionManagerCar: where vehicles meet the level geometry and each other. It keeps the
// level's vehicles in registration order, runs the vehicle-against-vehicle pass once per frame,
// owns the scratch buffers into which the collision world's triangles are copied (converted to
// the vehicle frame, y up, through VehicleFrame) and answers the floor, wall, crash-mesh and
// car-pair queries (CCollisionManagerCar_Floor/_Walls/_Crash/_Cars.cpp).
//
// One instance (s_pInstance): created by the first car that initialises, emptied by the
// level's pre-initialisation, deleted with the level. A car leaves the list when it is
// destroyed, so the pair pass never meets a freed car. Walls are the world triangles tagged 5;
// everything else is floor to a vehicle. The scratch buffers make the queries non-reentrant.
// Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/CMatrix4.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "game/player/CCollidable.h"
#include "game/player/CCollisionBodyCar.h"
#include "game/player/CCollisionResult.h"

#include <vector>

class CCarPhysicsComponent;
class CCollisionManager;

// A floor triangle in the vehicle frame with the surface value and vector the wheels read.
// The gathering fills only the triangle; the other two keep their zeros.
class TriangleSection
{
public:
    vantry::core::triangle3df m_triangle;
    int m_surface = 0;
    vantry::core::vector3df m_vector;
};

// The signed separation of interval A from B swept between its place one frame earlier
// [c0, c1] and now [b0, b1], `gap` beyond the overlap (8: eight centimetres of a level in
// centimetres), or 0 when they miss; `depth` gets B-before's depth into A.
float SweptSegmentOverlap(float a0, float a1, float b0, float b1, float c0, float c1, float& depth,
                          float gap = 8.0f);

class CCollisionManagerCar
{
public:
    static constexpr int WALL_CAPACITY = 500;
    static constexpr int FLOOR_CAPACITY = 50;
    static constexpr int WALL_TAG = 5;

    static CCollisionManagerCar* s_pInstance;
    // The instance, made on first call (the first car that initialises).
    static CCollisionManagerCar* GetOrCreateInstance();
    // Deletes the instance (the level's destructor).
    static void DestroyInstance();

    CCollisionManagerCar() = default;
    virtual ~CCollisionManagerCar();
    CCollisionManagerCar(const CCollisionManagerCar&) = delete;
    CCollisionManagerCar& operator=(const CCollisionManagerCar&) = delete;

    // The collision world queried; null (the default) means the current level's.
    void SetCollisionWorld(CCollisionManager* world) { m_world = world; }
    CCollisionManager* GetCollisionWorld() const;

    // Empties the vehicle list (level pre-initialisation).
    void Init();
    // The vehicle-against-vehicle pass, then every car's ManageCollisions; ms is not used.
    void Update(int ms);
    void RegisterDebugSceneNodes(void* /*node*/) {}

    // The vehicle list: a car appends itself once; its destructor removes it.
    void AddCar(CCarPhysicsComponent* car);
    void RemoveCar(CCarPhysicsComponent* car);
    const std::vector<CCarPhysicsComponent*>& GetCars() const { return m_cars; }

    // --- Gathering (vehicle frame in and out; the matrix is never used). The count is what the
    // world returned, which may exceed the capacity; at most `capacity` entries are copied. ---
    void GetFloorCollisionTriangles(TriangleSection* out, int capacity, int& count,
                                    const vantry::core::aabbox3df& box, const vantry::core::matrix4* m);
    void GetFloorCollisionTriangles(TriangleSection* out, int capacity, int& count,
                                    const vantry::core::line3df& segment, const vantry::core::matrix4* m);
    void GetWallCollisionTriangles(vantry::core::triangle3df* out, int capacity, int& count,
                                   const vantry::core::aabbox3df& box, const vantry::core::matrix4* m);
    void GetWallCollisionTriangles(vantry::core::triangle3df* out, int capacity, int& count,
                                   const vantry::core::line3df& segment, const vantry::core::matrix4* m);

    // --- Floor (CCollisionManagerCar_Floor.cpp) ---
    // A vertical probe through p from `above` over it to `below` under it (kept inside the
    // height bounds). With setHeight, p.y takes the highest (or lowest) floor height met, or the
    // segment's far end when none passed. True when the world had a floor triangle there.
    bool TestFloorRay(vantry::core::vector3df& p, float above, float below, bool setHeight,
                      TriangleSection* section, bool highest);
    // The four floor probes of the body; true when any found floor.
    bool TestFloorWithContactPoints(CCollidable& body, bool setHeights, bool far, bool lowest);
    bool TestFloorWithRadius(CCollidable& body, bool setHeight);

    // --- Walls (CCollisionManagerCar_Walls.cpp) ---
    bool TestWallRay(const vantry::core::line3df& segment, CCollisionResult& result);
    bool TestWallRay(const vantry::core::vector3df& start, const vantry::core::vector3df& end,
                     vantry::core::vector3df& point, vantry::core::vector3df& normal);
    bool TestWallHybrid(CCollidable& body, CCollisionResult& result, bool unused);
    bool CheckAxisAlignedBoxWithTriangle(const CCollidable& body, const vantry::core::triangle3df& t,
                                         vantry::core::vector3df& contact, vantry::core::vector3df& push);
    bool TestWallWithBox(CCollidable& body, CCollisionResult& result, bool apply);
    bool TestWallWithRadius(CCollidable& body, CCollisionResult& result, bool apply);

    // --- Crash mesh (CCollisionManagerCar_Crash.cpp) ---
    bool UpdateCrashCollisions(CCollidable& body, CCollisionResult& result, bool unused);
    bool TestMesh(const vantry::core::triangle3df* triangles, int count, CCollidable& body,
                  CCollisionResult& result, bool apply);
    bool CheckAxisAlignedBoxWithTriangle3D(const CCollidable& body, const vantry::core::triangle3df& t,
                                           vantry::core::vector3df& contact, vantry::core::vector3df& push);

    // --- Vehicle against vehicle (CCollisionManagerCar_Cars.cpp) ---
    static bool TestSpheres(const vantry::core::vector3df& c1, float r1, const vantry::core::vector3df& c2,
                            float r2);
    static bool CollideBodies(const CCollisionBodyCar& b1, const vantry::core::vector3df& q1, float s1,
                              const CCollisionBodyCar& b2, const vantry::core::vector3df& q2, float s2,
                              vantry::core::vector3df& push1, vantry::core::vector3df& push2,
                              vantry::core::vector3df& contact, int& side1, int& side2,
                              vantry::core::vector3df& normal, float gap = 8.0f);
    static bool TestCollideBodies(const CCollisionBodyCar& b1, const CCollisionBodyCar& b2,
                                  const vantry::core::vector3df& q1, const vantry::core::vector3df& q2,
                                  float s1, float s2);
    bool CollideCars(CCarPhysicsComponent& car1, CCarPhysicsComponent& car2);
    static float GetLocalCarAngle(const vantry::core::vector3df& direction, const CCarPhysicsComponent& car);

    const float m_minHeight = -100000.0f;
    const float m_maxHeight = 100000.0f;
    vantry::core::triangle3df m_wallTriangles[WALL_CAPACITY];
    TriangleSection m_floorSections[FLOOR_CAPACITY];

private:
    // Where the segment start -> end meets the plane of t (n: t's normalised face normal), when
    // it is not parallel to it and the point lies inside the triangle (edges inclusive) and on
    // the segment. The floor probes and the wall tests share it.
    static bool SegmentMeetsTriangle(const vantry::core::triangle3df& t, const vantry::core::vector3df& n,
                                     const vantry::core::vector3df& start, const vantry::core::vector3df& end,
                                     vantry::core::vector3df& q);
    void GatherBox(const vantry::core::aabbox3df& box, bool walls, int capacity, int& count,
                   vantry::core::triangle3df* wallsOut, TriangleSection* floorsOut);
    void GatherSegment(const vantry::core::line3df& segment, bool walls, int& count,
                       vantry::core::triangle3df* wallsOut, TriangleSection* floorsOut);

    std::vector<CCarPhysicsComponent*> m_cars;
    CCollisionManager* m_world = nullptr;
};
