// IGUIMeshViewer: a mesh drawn with one material inside a sunken frame, the driver's
// viewport narrowed to the inner rectangle. Takes no input.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace scene {
class IAnimatedMesh;
} // namespace scene
namespace video {
class CMaterial;
} // namespace video

namespace gui {

class IGUIMeshViewer : public IGUIElement
{
public:
    IGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_MESH_VIEWER, environment, parent, id, rectangle)
    {
    }

    virtual void setMesh(const intrusive_ptr<scene::IAnimatedMesh>& mesh) = 0;
    virtual intrusive_ptr<scene::IAnimatedMesh> getMesh() const = 0;
    virtual void setMaterial(const intrusive_ptr<video::CMaterial>& material) = 0;
    virtual intrusive_ptr<video::CMaterial> getMaterial() const = 0;
};

} // namespace gui
} // namespace vantry
