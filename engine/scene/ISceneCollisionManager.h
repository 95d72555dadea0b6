// ISceneCollisionManager: the scene's geometric queries: screen projection and the pick ray of
// a pixel, the node whose bounding box a ray meets first, the nearest triangle a segment hits
// and the collide-and-slide movement of an ellipsoid through a triangle selector's triangles.
// The scene manager owns the one instance. Counted; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/line3d.h"
#include "engine/core/position2d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

namespace vantry {
namespace scene {

class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

class ISceneCollisionManager : public IReferenceCounted
{
public:
    // The nearest triangle the segment hits: true with the point and the triangle written;
    // false (outputs untouched) when none is hit or the selector is null.
    virtual bool getCollisionPoint(const core::line3df& segment, ITriangleSelector* selector,
                                   core::vector3df& outPoint, core::triangle3df& outTriangle) = 0;
    // Where an ellipsoid of the radii at position ends after moving by velocity and then
    // falling by gravity, sliding along what it meets (world space). outFalling is true when
    // the gravity step touched nothing; outTriangle receives the last triangle touched.
    virtual core::vector3df getCollisionResultPosition(
        ITriangleSelector* selector, const core::vector3df& position, const core::vector3df& radius,
        const core::vector3df& velocity, core::triangle3df& outTriangle, bool& outFalling,
        f32 slidingSpeed, const core::vector3df& gravity) = 0;
    // The ray through a pixel from the camera (null: the active camera) to its far plane.
    virtual core::line3df getRayFromScreenCoordinates(const core::position2d<s32>& pixel,
                                                      ICameraSceneNode* camera) = 0;
    // The pixel of a world point; (-1000, -1000) without a camera, (-10000, -10000) behind it.
    virtual core::position2d<s32> getScreenCoordinatesFrom3DPosition(const core::vector3df& point,
                                                                      ICameraSceneNode* camera) = 0;
    // Picking by bounding box; an id mask of 0 admits every node, another mask the nodes whose
    // id shares a bit with it.
    virtual ISceneNode* getSceneNodeFromScreenCoordinatesBB(const core::position2d<s32>& pixel,
                                                            s32 idBitMask, bool noDebugObjects) = 0;
    virtual ISceneNode* getSceneNodeFromRayBB(const core::line3df& ray, s32 idBitMask,
                                              bool noDebugObjects, ISceneNode* root) = 0;
    virtual ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, s32 idBitMask,
                                                 bool noDebugObjects) = 0;
};

} // namespace scene
} // namespace vantry
