// Text in the scene. CTextSceneNode projects its position onto the screen each frame and draws
// its text centred on that pixel with a GUI font, in the transparent pass. The billboard form
// prepares one mesh buffer per texture of a bitmap font but never registers for drawing, so it
// shows nothing.
#pragma once

#include "engine/core/SSharedString.h"
#include "engine/scene/IBillboardSceneNode.h"
#include "engine/scene/ITextSceneNode.h"

#include <string>
#include <vector>

namespace vantry {

namespace gui {
class IGUIFont;
} // namespace gui

namespace video {
class CMaterial;
class CMaterialRendererManager;
} // namespace video

namespace scene {

class CMesh;
class ISceneCollisionManager;

class CTextSceneNode : public ITextSceneNode
{
public:
    // Holds one reference on the font (may be null); the collision manager is not counted.
    CTextSceneNode(s32 id, gui::IGUIFont* font, ISceneCollisionManager* collision,
                   const core::vector3df& position, const wchar_t* text, video::SColor colour);
    ~CTextSceneNode() override;

    void setText(const wchar_t* text) override { Text = text ? text : L""; }
    void setTextColor(video::SColor colour) override { Colour = colour; }
    const std::wstring& getText() const { return Text; }
    video::SColor getTextColor() const { return Colour; }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return BBox; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

private:
    std::wstring Text;
    video::SColor Colour;
    gui::IGUIFont* Font;
    ISceneCollisionManager* Collision;
    core::aabbox3df BBox;
};

class CBillboardTextSceneNode : public ITextSceneNode, public IBillboard
{
public:
    // Only a bitmap font is taken (one material of built-in type 9 and one empty buffer per
    // sprite-bank texture); another kind is logged and left out.
    CBillboardTextSceneNode(video::CMaterialRendererManager* materials, s32 id,
                            gui::IGUIFont* font, const wchar_t* text,
                            const core::vector3df& position, const core::dimension2d<f32>& size,
                            video::SColor colourTop, video::SColor colourBottom);
    ~CBillboardTextSceneNode() override;

    void setText(const wchar_t*) override {}
    void setTextColor(video::SColor colour) override { TextColour = colour; }
    void setSize(const core::dimension2d<f32>& size) override;
    const core::dimension2d<f32>& getSize() const override { return Size; }
    void setColor(video::SColor) override {}
    void setColor(video::SColor, video::SColor) override {}
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    bool onRegisterSceneNode() override { return true; }
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return BBox; }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }
    gui::IGUIFont* getFont() const { return Font; }

private:
    // One drawn character; nothing fills the list yet.
    struct SSymbolInfo
    {
        u32 BufferNumber = 0;
        f32 Width = 0.0f;
        f32 Kerning = 0.0f;
        u32 FirstIndex = 0;
    };

    std::wstring Text;
    video::SColor TextColour;
    gui::IGUIFont* Font;
    core::dimension2d<f32> Size;
    core::aabbox3df BBox;
    video::SColor ColourTop;
    video::SColor ColourBottom;
    std::vector<SSymbolInfo> Symbols;
    intrusive_ptr<CMesh> Mesh;
};

} // namespace scene
} // namespace vantry
