// CSceneCollisionManager: the engine's scene queries. Triangle queries share one scratch array
// that grows to the largest selector seen and never shrinks, so they run one at a time and a
// selector must not call back into the manager. The ellipsoid sweep works in ellipsoid space
// (coordinates divided by the radii): a unit sphere moves against the triangles, stops short of
// the nearest contact by the sliding gap and slides along the contact plane, at most six levels
// deep; a second pass applies gravity and reports a fall when it touches nothing.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/scene/ISceneCollisionManager.h"

#include <vector>

namespace vantry {

namespace video {
class IVideoDriver;
} // namespace video

namespace scene {

class CSceneManager;

class CSceneCollisionManager : public ISceneCollisionManager
{
public:
    // The state of one sweep.
    struct SCollisionData
    {
        core::vector3df Radius{0, 0, 0};
        core::vector3df WorldVelocity{0, 0, 0};
        core::vector3df WorldPosition{0, 0, 0};
        core::vector3df Velocity{0, 0, 0};
        core::vector3df NormalizedVelocity{0, 0, 0};
        core::vector3df BasePoint{0, 0, 0};
        bool FoundCollision = false;
        f32 NearestDistance = 0.0f;
        core::vector3df IntersectionPoint{0, 0, 0};
        core::triangle3df IntersectionTriangle;
        s32 TriangleHits = 0;
        f32 SlidingSpeed = 0.0f;
        ITriangleSelector* Selector = nullptr;
    };

    // Holds one reference on the driver (may be null); the manager is not counted.
    CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);
    ~CSceneCollisionManager() override;

    bool getCollisionPoint(const core::line3df& segment, ITriangleSelector* selector,
                           core::vector3df& outPoint, core::triangle3df& outTriangle) override;
    core::vector3df getCollisionResultPosition(ITriangleSelector* selector,
                                               const core::vector3df& position,
                                               const core::vector3df& radius,
                                               const core::vector3df& velocity,
                                               core::triangle3df& outTriangle, bool& outFalling,
                                               f32 slidingSpeed,
                                               const core::vector3df& gravity) override;
    core::line3df getRayFromScreenCoordinates(const core::position2d<s32>& pixel,
                                              ICameraSceneNode* camera) override;
    core::position2d<s32> getScreenCoordinatesFrom3DPosition(const core::vector3df& point,
                                                              ICameraSceneNode* camera) override;
    ISceneNode* getSceneNodeFromScreenCoordinatesBB(const core::position2d<s32>& pixel,
                                                    s32 idBitMask, bool noDebugObjects) override;
    ISceneNode* getSceneNodeFromRayBB(const core::line3df& ray, s32 idBitMask, bool noDebugObjects,
                                      ISceneNode* root) override;
    ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, s32 idBitMask,
                                         bool noDebugObjects) override;

    // Visits root's subtree (root itself excluded) and keeps the node whose box the ray meets
    // with the smallest far-corner distance; equal distances keep the first visited.
    void getPickedNodeBB(ISceneNode* root, const core::line3df& ray, s32 idBitMask,
                         bool noDebugObjects, f32& bestDistance, ISceneNode*& bestNode);
    core::vector3df collideEllipsoidWithWorld(ITriangleSelector* selector,
                                              const core::vector3df& position,
                                              const core::vector3df& radius,
                                              const core::vector3df& velocity, f32 slidingSpeed,
                                              const core::vector3df& gravity,
                                              core::triangle3df& outTriangle, bool& outFalling);
    core::vector3df collideWithWorld(s32 depth, SCollisionData& data, core::vector3df position,
                                     core::vector3df velocity);
    void testTriangleIntersection(SCollisionData& data, const core::triangle3df& triangle) const;
    // The smaller root of a t^2 + b t + c in (0, bound), else the larger one there.
    static bool getLowestRoot(f32 a, f32 b, f32 c, f32 bound, f32& root);

    // Deepest slide level (levels 0 to this one).
    static const s32 MaxRecursionDepth = 5;

private:
    // Sizes the scratch array to the selector's total; returns the capacity to fill.
    s32 prepareScratch(ITriangleSelector* selector);

    CSceneManager* Manager;
    video::IVideoDriver* Driver;
    std::vector<core::triangle3df> Triangles;
};

} // namespace scene
} // namespace vantry
