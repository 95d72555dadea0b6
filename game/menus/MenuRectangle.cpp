/*
 * Loads, lays out and draws two passive menu widgets: a rectangle of one colour and a picture with
 * a replaceable texture. Both take the same path: a stream record is parsed into a template struct
 * and copied into the widget, then Init turns frame modules of the layout sprite into a position
 * and size. Init also applies the loaded enabled and visible flags and sets m_state to 1; while
 * m_state is 0, Render draws nothing.
 */
#include "game/menus/MenuRectangle.h"

#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/MenuManager.h"

namespace {

void PlaceSprite(CMenuSprite* sprite, int layout, int animation, int frame, int frameModule)
{
    sprite->SetSprite(CMenuManager::GetSprite(unsigned(layout)),
                      CMenuManager::GetSprite(unsigned(animation)), frame, frameModule);
}

} // namespace

// Rectangle ------------------------------------------------------------------------------------

void CTemplateMenuRectangle::Load(CMemoryStream* s)
{
    // The reads follow the field order of the record in the stream, so adding, dropping or
    // swapping one shifts the values read after it.
    SMenuSpritesBlock::Load(s);
    for (uint8_t& c : colour)
        s->Read(c);
    layoutFrame = s->ReadInt();
    layoutFrameModule = s->ReadInt();
    sizeFrameModule = s->ReadInt();
    s->Read(visible);
    s->Read(enabled);
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuRectangle::CMenuRectangle() : IMenuObject(MENU_TEMPLATE_RECTANGLE)
{
    m_sprite = new CMenuSprite(this);
}

void CMenuRectangle::Load(CMemoryStream* s)
{
    CTemplateMenuRectangle record;
    record.Load(s);
    // A record that fails to read is dropped whole: the widget keeps its defaults and joins no
    // parent.
    if (!s->HasError())
        Load(&record);
}

void CMenuRectangle::Load(CTemplateMenuRectangle* r)
{
    m_id = r->id;
    JoinParent(r->parentId);
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_colour = vantry::video::SColor(r->colour[0], r->colour[1], r->colour[2], r->colour[3]);
    m_layoutFrame = r->layoutFrame;
    m_layoutFrameModule = r->layoutFrameModule;
    m_sizeFrameModule = r->sizeFrameModule;
    m_startVisible = r->visible;
    m_startEnabled = r->enabled;
}

void CMenuRectangle::Init()
{
    const float f = GetDeviceScaleFactor();
    PlaceSprite(m_sprite, m_layoutSprite, m_animationSprite, m_layoutFrame, m_layoutFrameModule);
    // Layout coordinates are divided by the device scale factor: with a factor of 2, a left edge
    // at 100 gives m_x = 50. The m_ref copies keep the laid-out values, since SetPos and SetSize
    // leave them alone.
    m_x = m_refX = int(float(m_sprite->GetLayoutRectX()) / f);
    m_y = m_refY = int(float(m_sprite->GetLayoutRectY()) / f);
    CSprite::Rect16 b(0, 0, 0, 0);
    if (CSprite* layout = CMenuManager::GetSprite(unsigned(m_layoutSprite)))
        layout->GetFModuleRect(b, m_layoutFrame, m_sizeFrameModule, 0, 0, 0);
    // The size module supplies the right and bottom edges, while left and top come from the layout
    // module. With a factor of 2, a right edge at 300 and m_x = 50, the width is 150 - 50 = 100.
    m_w = m_refW = int(float(b.LowerRightCorner.X) / f) - m_x;
    m_h = m_refH = int(float(b.LowerRightCorner.Y) / f) - m_y;
    m_drawn = vantry::core::rect<int>(m_x, m_y, m_x + m_w, m_y + m_h);
    SetEnabled(m_startEnabled);
    SetVisible(m_startVisible);
    m_state = 1;
}

void CMenuRectangle::SetEnabled(bool enabled)
{
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

void CMenuRectangle::SetVisible(bool visible)
{
    if (m_visible != visible)
        IMenuObject::SetVisible(visible);
}

void CMenuRectangle::SetPos(int x, int y)
{
    m_x = x;
    m_y = y;
    // Render takes its geometry from m_drawn alone, so a move must rebuild it: SetPos(10, 20) on a
    // 100 by 30 rectangle gives the corners (10, 20) and (110, 50).
    m_drawn = vantry::core::rect<int>(x, y, x + m_w, y + m_h);
}

void CMenuRectangle::SetSize(int w, int h)
{
    m_w = w;
    m_h = h;
    m_drawn = vantry::core::rect<int>(m_x, m_y, m_x + w, m_y + h);
}

void CMenuRectangle::Render()
{
    if (m_visible && m_state != 0)
        CSprite::DrawRectangle(m_colour, m_drawn);
}

// Texture preview ------------------------------------------------------------------------------

void CTemplateMenuTexturePreview::Load(CMemoryStream* s)
{
    SMenuSpritesBlock::Load(s);
    layoutFrame = s->ReadInt();
    layoutFrameModule = s->ReadInt();
    s->Read(visible);
    s->Read(enabled);
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuTexturePreview::CMenuTexturePreview() : IMenuObject(MENU_TEMPLATE_TEXTURE_PREVIEW)
{
    m_sprite = new CMenuSprite(this);
}

void CMenuTexturePreview::Load(CMemoryStream* s)
{
    CTemplateMenuTexturePreview record;
    record.Load(s);
    if (!s->HasError())
        Load(&record);
}

void CMenuTexturePreview::Load(CTemplateMenuTexturePreview* r)
{
    m_id = r->id;
    JoinParent(r->parentId);
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_layoutFrame = r->layoutFrame;
    m_layoutFrameModule = r->layoutFrameModule;
    m_startVisible = r->visible;
    m_startEnabled = r->enabled;
}

void CMenuTexturePreview::Init()
{
    PlaceSprite(m_sprite, m_layoutSprite, m_animationSprite, m_layoutFrame, m_layoutFrameModule);
    // These values stay as the sprite gives them, with no division by the scale factor, until
    // SetTexturePos or SetTextureSize replaces them.
    m_x = m_sprite->GetLayoutRectX();
    m_y = m_sprite->GetLayoutRectY();
    m_w = m_sprite->GetLayoutRectW();
    m_h = m_sprite->GetLayoutRectH();
    SetEnabled(m_startEnabled);
    SetVisible(m_startVisible);
    m_state = 1;
}

void CMenuTexturePreview::SetEnabled(bool enabled)
{
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

void CMenuTexturePreview::SetVisible(bool visible)
{
    if (m_visible != visible)
        IMenuObject::SetVisible(visible);
}

void CMenuTexturePreview::SetTexturePos(int x, int y)
{
    m_x = x;
    m_y = y;
}

void CMenuTexturePreview::SetTextureSize(int w, int h)
{
    m_w = w;
    m_h = h;
}

void CMenuTexturePreview::Render()
{
    // Neither Load nor Init sets a texture, so nothing appears before SetTexture has supplied one.
    if (m_visible && m_state != 0 && m_texture)
        CMenuManager::PaintAvatar(m_texture, m_x, m_y, m_w, m_h, 0);
}
