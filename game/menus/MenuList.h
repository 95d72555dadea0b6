// CMenuList (template 31010): a container whose children scroll together once the finger has
// dragged 2 pixels (the children's own touches are then cancelled); each child's menu sprite
// takes the list's scroll as its offset. The scroll never goes below 0. Main thread only.
#pragma once

#include "game/menus/MenuObjects.h"

class CMenuList : public CMenuContainer
{
public:
    CMenuList();

    void Load(CMemoryStream* s) override;
    void Init() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnEvent(const std::string& name, float value) override;
    virtual float GetScrollX() const { return m_scrollPosX; }
    virtual float GetScrollY() const { return m_scrollPosY; }

    void UpdateScrollX(float dx);
    void UpdateScrollY(float dy);

    int32_t m_layoutFrame = 0;
    int32_t m_kept[2] = {0, 0};
    bool m_scrollX = false, m_scrollY = false;
    bool m_dragging = false;
    int32_t m_layoutSprite = 0;
    float m_touchStartX = 0, m_touchStartY = 0, m_lastTouchX = 0, m_lastTouchY = 0;
    float m_unused = 0;
    float m_scrollPosX = 0, m_scrollPosY = 0;

private:
    void Drag(float x, float y);
};
