// Plain display widgets of the 2D menus, placed from frame modules of the layout sprite and
// changed at run time: CMenuRectangle (template 31015) fills a rectangle with one colour;
// CMenuTexturePreview (31014) draws a texture set at run time (a player's avatar) in its
// laid-out rectangle. Neither reacts to touches, events or scripts. Main thread only.
#pragma once

#include "engine/video/ITexture.h"
#include "game/menus/MenuObjects.h"
#include "game/menus/Sprite.h"

struct CTemplateMenuRectangle : SMenuSpritesBlock
{
    uint8_t colour[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    int32_t layoutFrame = 0, layoutFrameModule = 0, sizeFrameModule = 0;
    bool visible = false, enabled = false;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

class CMenuRectangle : public IMenuObject
{
public:
    CMenuRectangle();

    void Load(CMemoryStream* s) override;
    virtual void Load(CTemplateMenuRectangle* record);
    void Init() override;
    void Render() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    virtual void SetPos(int x, int y);
    virtual void SetSize(int w, int h);
    virtual void SetColor(const vantry::video::SColor& colour) { m_colour = colour; }
    virtual int GetRefRectW() const { return m_refW; }
    virtual int GetRefRectH() const { return m_refH; }
    void SetState(int state) { m_state = state; }

    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    int32_t m_layoutFrame = 0, m_layoutFrameModule = 0, m_sizeFrameModule = 0;
    bool m_startVisible = false, m_startEnabled = false;
    int32_t m_state = 0;
    int32_t m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    int32_t m_refX = 0, m_refY = 0, m_refW = 0, m_refH = 0;
    vantry::video::SColor m_colour = vantry::video::SColor(0, 0, 0, 0);
    vantry::core::rect<int> m_drawn = vantry::core::rect<int>(0, 0, 0, 0);
};

struct CTemplateMenuTexturePreview : SMenuSpritesBlock
{
    int32_t layoutFrame = 0, layoutFrameModule = 0;
    bool visible = false, enabled = false;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

class CMenuTexturePreview : public IMenuObject
{
public:
    CMenuTexturePreview();

    void Load(CMemoryStream* s) override;
    virtual void Load(CTemplateMenuTexturePreview* record);
    void Init() override;
    void Render() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    virtual void SetTexture(CSprite::TexturePtr texture) { m_texture = std::move(texture); }
    virtual void SetTexturePos(int x, int y);
    virtual void SetTextureSize(int w, int h);
    void SetState(int state) { m_state = state; }

    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    int32_t m_layoutFrame = 0, m_layoutFrameModule = 0;
    bool m_startVisible = false, m_startEnabled = false;
    int32_t m_state = 0;
    int32_t m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    CSprite::TexturePtr m_texture;
};
