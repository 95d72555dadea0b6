// CGUIMeshViewer: draws its mesh's buffers with its material in the inner rectangle of a
// sunken frame; an animated mesh plays one frame per 20 ms of engine time. The driver's
// viewport is restored after drawing. Every event goes to the parent. Main thread only.
#pragma once

#include "engine/gui/IGUIMeshViewer.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/video/CMaterial.h"

namespace vantry {
namespace gui {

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

private:
    void drawMesh(video::IVideoDriver* driver, const core::rect<int>& viewport);

    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<scene::IAnimatedMesh> Mesh;
};

} // namespace gui
} // namespace vantry
