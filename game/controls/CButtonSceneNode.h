// CButtonSceneNode: a button placed inside the 3D scene rather than on the 2D overlay: a scene
// node with one material, whose texture and label initNode sets. It has no geometry of its
// own (its box is empty and it draws nothing by itself); it carries the look and the label that
// a 3D menu gives the button. The parent given at construction holds the node. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/ITexture.h"

#include <string>

class CButtonSceneNode : public vantry::scene::ISceneNode
{
public:
    // Attaches the node under parent (the parent then holds it). Without a video driver the
    // node has no material.
    explicit CButtonSceneNode(vantry::scene::ISceneNode* parent);

    void render(void*) override {}
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int i) const override
    {
        return i == 0 ? m_material : nullptr;
    }
    vantry::u32 getMaterialCount() const override { return 1; }

    // Binds the texture to the material's first texture and keeps the label (null: empty).
    virtual void initNode(const vantry::intrusive_ptr<vantry::video::ITexture>& texture,
                          const wchar_t* label);
    const std::wstring& GetLabel() const { return m_label; }
    vantry::intrusive_ptr<vantry::video::ITexture> GetTexture() const { return m_texture; }

private:
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::ITexture> m_texture;
    std::wstring m_label;
    vantry::core::aabbox3df m_box;
};
