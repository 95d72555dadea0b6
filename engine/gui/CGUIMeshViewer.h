// CGUIMeshViewer: draws its mesh's buffers with its material in the inner rectangle of a
// sunken frame; an animated mesh plays one frame per 20 ms of engine time. The mesh is drawn
// with world identity under a view and a perspective projection of the viewer's own that frame
// the animated mesh's box (the GUI draws in the 2D pass, whose pixel projection shows no mesh);
// the driver's view, world and projection transforms and its viewport are given back after
// drawing. Every event goes to the parent. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/gui/IGUIMeshViewer.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/video/CMaterial.h"

namespace vantry {
namespace gui {

struct SMeshViewerCamera
{
    core::CMatrix4<float> View;
    core::CMatrix4<float> Projection;
};

class CGUIMeshViewer : public IGUIMeshViewer
{
public:
    CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::rect<int>& rectangle);

    void setMesh(const intrusive_ptr<scene::IAnimatedMesh>& mesh) override { Mesh = mesh; }
    intrusive_ptr<scene::IAnimatedMesh> getMesh() const override { return Mesh; }
    void setMaterial(const intrusive_ptr<video::CMaterial>& material) override
    {
        Material = material;
    }
    intrusive_ptr<video::CMaterial> getMaterial() const override { return Material; }

    bool onEvent(const SEvent& event) override;
    void draw() override;

    // The view and projection that show the box whole in a viewport of that size: looking at
    // its centre along a fixed diagonal from above, front and right, with a 45-degree field
    // in the narrower direction. An empty box is framed as one of radius 1.
    static SMeshViewerCamera frameBox(const core::aabbox3d<f32>& box,
                                      const core::rect<int>& viewport);

private:
    void drawMesh(video::IVideoDriver* driver, const core::rect<int>& viewport);

    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<scene::IAnimatedMesh> Mesh;
};

} // namespace gui
} // namespace vantry
