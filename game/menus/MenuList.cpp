/*
 * Keeps a scrolling container: it reads its record, sets its layout sprite and decides whether a
 * touch belongs to the children or to the scroll. A touch starts with the children; once it has
 * moved far enough they are cancelled and the rest of it goes to Drag, which changes the scroll
 * position on the axes the record allows.
 */
#include "game/menus/MenuList.h"

#include "game/app/CMemoryStream.h"
#include "game/menus/MenuManager.h"

#include <cmath>

CMenuList::CMenuList() : CMenuContainer(MENU_TEMPLATE_LIST)
{
    m_sprite = new CMenuSprite(this);
}

// The record is read in place: layout sprite, animation sprite (not used), layout frame, two
// kept integers, the two scrolling flags, object id, parent id.
void CMenuList::Load(CMemoryStream* s)
{
    m_layoutSprite = s->ReadInt();
    s->ReadInt();
    m_layoutFrame = s->ReadInt();
    m_kept[0] = s->ReadInt();
    m_kept[1] = s->ReadInt();
    s->Read(m_scrollX);
    s->Read(m_scrollY);
    const int id = s->ReadInt();
    const int parentId = s->ReadInt();
    if (s->HasError())
        return;
    m_id = id;
    JoinParent(parentId);
}

void CMenuList::Init()
{
    // The animation sprite is null because the list itself plays no animation; the sprite serves
    // for its layout rectangle.
    m_sprite->SetSprite(CMenuManager::GetSprite(unsigned(m_layoutSprite)), nullptr, m_layoutFrame,
                        1);
    CMenuContainer::Init();
}

void CMenuList::UpdateScrollX(float dx)
{
    if (m_scrollX)
        m_scrollPosX = std::fmax(0.0f, m_scrollPosX + dx);
}

void CMenuList::UpdateScrollY(float dy)
{
    if (m_scrollY)
        m_scrollPosY = std::fmax(0.0f, m_scrollPosY + dy);
}

void CMenuList::Drag(float x, float y)
{
    UpdateScrollX(x - m_lastTouchX);
    UpdateScrollY(y - m_lastTouchY);
    m_lastTouchX = x;
    m_lastTouchY = y;
}

void CMenuList::OnTouchBegan(float x, float y)
{
    // Start and last point begin equal; the start measures the threshold, the last point gives the
    // step of each drag.
    m_touchStartX = m_lastTouchX = x;
    m_touchStartY = m_lastTouchY = y;
    m_unused = 0;
    m_dragging = false;
    CMenuContainer::OnTouchBegan(x, y);
}

void CMenuList::OnTouchMoved(float x, float y)
{
    if (m_dragging) {
        Drag(x, y);
        return;
    }
    const float dx = x - m_touchStartX, dy = y - m_touchStartY;
    if (std::sqrt(dx * dx + dy * dy) >= 2.0f) {
        m_dragging = true;
        // The last point is left at the start until Drag runs, so the first drag covers the whole
        // way: from 10, over the threshold at 13, then to 15 scrolls by 5.
        CMenuContainer::OnTouchCancelled();
    } else {
        CMenuContainer::OnTouchMoved(x, y);
    }
}

void CMenuList::OnTouchEnded(float x, float y)
{
    if (m_dragging) {
        Drag(x, y);
        m_dragging = false;
    } else {
        CMenuContainer::OnTouchEnded(x, y);
    }
}

void CMenuList::OnEvent(const std::string& name, float)
{
    if (name != "layout_vertical")
        return;
    // Stacks the children from the list's top left corner. With a top of 100 and heights of 40 and
    // 30, they stand at 100 and 140. A child without a sprite takes no room.
    int x = m_sprite->GetLayoutRectX();
    int y = m_sprite->GetLayoutRectY();
    for (IMenuObject* child : m_children) {
        if (!child->m_sprite)
            continue;
        child->m_sprite->SetPos(x, y);
        y += child->m_sprite->GetLayoutRectH();
    }
}
