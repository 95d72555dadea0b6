/*
 * Runs a wrapping strip of pictures that follows a sideways drag. The base touch code supplies
 * m_dragDelta; Update copies it to m_offset while held, and after the lift animates the offset
 * back to rest or on to a neighbour. Step changes the selection and notifies the owner, and
 * DrawToNode turns the index and offset into one or two frames on the HUD node. The frame, value
 * and sprite lists run in parallel and share m_current as index.
 */
#include "game/controls/CButtonHudSweep.h"

#include "game/app/AppGlobals.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>

// The threshold comes from the base constructor's box, 20 wide, so it is 5.
CButtonHudSweep::CButtonHudSweep(int soundKind) : CButton(0, 0, soundKind, -1)
{
    // A swipe often ends outside the rectangle; this still counts it as a release, and Update then
    // tells taps from swipes.
    m_releaseAnywhere = true;
    // Fixed from the rectangle the button has now; a later rectangle does not change it.
    m_threshold = (m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X) / 4;
}

void CButtonHudSweep::Init(CHud* hud, CHudSweepControlNode* node, int x, int y)
{
    m_hud = hud;
    m_node = node;
    CSprite* sprite = CSpriteManager::Singleton
                          ? CSpriteManager::Singleton->GetSprite("hud3d.bsprite")
                          : nullptr;
    if (!sprite) {
        // Laid out around 0, where the constructor put m_pos, so the setters below carry it to (x,
        // y): x = 300 gives 250 to 350.
        SetRect(vantry::core::rect<short>(-50, -17, 50, 23));
        SetPosX(short(x));
        SetPosY(short(y));
        return;
    }
    CSprite::Rect16 r;
    sprite->GetFrameRect(r, 13, 0, 0, 0, 0, 0, false);
    int x1 = r.UpperLeftCorner.X, y1 = r.UpperLeftCorner.Y;
    int x2 = r.LowerRightCorner.X, y2 = r.LowerRightCorner.Y;
    // Here x is shifted and not scaled, which keeps the width and the distance to the right edge
    // of a 480 wide layout: 400 becomes 944.
    if (g_ScreenW == 1024 && g_ScreenH == 768) {
        x1 += g_ScreenW - 480;
        x2 += g_ScreenW - 480;
        y1 -= 4;
        y2 = g_ScreenH * y2 / 320;
    } else {
        // Multiplying before dividing keeps the fraction: on a screen 800 wide, 400 becomes 666,
        // while 800 / 480 first would round down to 1.
        x1 = g_ScreenW * x1 / 480;
        x2 = g_ScreenW * x2 / 480;
        y1 = g_ScreenH * y1 / 320;
        y2 = g_ScreenH * y2 / 320;
    }
    SetRect(vantry::core::rect<short>(short(x1), short(y1), short(x2), short(y2)));
}

void CButtonHudSweep::AddFrame(CSprite* sprite, int frame, int value)
{
    m_sprites.push_back(sprite);
    m_frames.push_back(frame);
    // The frame is already in the list, so size minus one is its own index: the third frame added
    // with -1 gets the value 2.
    m_values.push_back(value == -1 ? int(m_frames.size()) - 1 : value);
}

void CButtonHudSweep::ClearFrames()
{
    // Swapping with an empty vector also gives up the storage. m_current is left as it is;
    // GetCurrentSelection and Update check it against the lists.
    std::vector<int>().swap(m_frames);
    std::vector<int>().swap(m_values);
    std::vector<CSprite*>().swap(m_sprites);
}

int CButtonHudSweep::GetCurrentSelection()
{
    if (m_current == -1)
        return -1;
    if (m_current >= 0 && std::size_t(m_current) < m_values.size())
        return m_values[std::size_t(m_current)];
    m_current = -1;
    return -1;
}

void CButtonHudSweep::SetCurrentSelection(int value)
{
    m_current = 0;
    for (std::size_t i = 1; i < m_values.size(); ++i) {
        // The test on the first value lets index 0 win over later duplicates: with 5, 7, 5, asking
        // for 5 gives 0, 7 gives 1 and 9 falls back to 0. The sweep callback is not called.
        if (m_values[i] == value && m_values[0] != value) {
            m_current = int(i);
            return;
        }
    }
}

void CButtonHudSweep::touchBegan(const vantry::core::position2d<short>& pos, long id)
{
    if (m_customizeMode || m_active)
        return;
    m_touchId = int(id);
    // Each touch starts as a possible tap until Step marks it as a sweep.
    m_changed = false;
    m_active = true;
    m_touchStart = pos;
    RaisePressEvent();
}

void CButtonHudSweep::ResetTouch()
{
    CButton::ResetTouch();
    // Puts the strip at rest immediately, with no snap animation.
    m_offset = 0;
    m_changed = false;
}

// Moves the selection by one picture (+1 next, -1 previous, wrapping) and tells the owner.
void CButtonHudSweep::Step(int direction)
{
    const int n = int(m_frames.size());
    // Adding n before the second modulo handles stepping back from 0: with three pictures, -1
    // becomes 2. Needs at least one frame, which Update checks before calling.
    m_current = ((m_current + direction) % n + n) % n;
    m_changed = true;
    if (m_sweepCallback)
        m_sweepCallback(this, m_values[std::size_t(m_current)]);
}

void CButtonHudSweep::Update()
{
    // Runs first because the tap test below relies on Pressed being up to date.
    CButton::Update();
    const bool usable = !m_frames.empty() && m_current >= 0 && std::size_t(m_current) < m_frames.size();
    if (m_customizeMode || !usable) {
        if (usable)
            DrawToNode();
        return;
    }
    const int w = m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X;
    const int dt = GetFrameTime();
    if (m_active) {
        m_offset = m_dragDelta.X;
        // Past a full width the drag is rebased. With w = 100 and a drag of 130, the offset and
        // delta become 30 and the start moves by 100, so the next touchMoved continues from 30 and
        // does not step again.
        if (m_offset > w) {
            m_offset -= w;
            m_dragDelta.X = short(m_dragDelta.X - w);
            m_touchStart.X = short(m_touchStart.X + w);
            Step(-1);
        }
        if (m_offset < -w) {
            m_offset += w;
            m_touchStart.X = short(m_touchStart.X - w);
            m_dragDelta.X = short(m_dragDelta.X + w);
            Step(+1);
        }
    } else {
        int o = m_offset;
        // Below the threshold the strip slides back, above it the strip runs on until it passes
        // the width and steps. At 0.3 per ms, a 30 ms update takes an offset of 3 to 0 and one of
        // 20 to 29.
        if (o > 0 && o < m_threshold) {
            o = std::max(int(float(o) - m_snapSpeed * float(dt)), 0);
        } else if (o >= m_threshold && o > 0) {
            o = int(float(o) + m_snapSpeed * float(dt));
            if (o > w) {
                Step(-1);
                o = 0;
            }
        } else if (o < 0 && o > -m_threshold) {
            o = std::min(int(float(o) + m_snapSpeed * float(dt)), 0);
        } else if (o <= -m_threshold && o < 0) {
            o = int(float(o) - m_snapSpeed * float(dt));
            if (o < -w) {
                Step(+1);
                o = 0;
            }
        }
        m_offset = o;
    }
    // A tap is a click with the strip near rest and no step taken. m_changed rules out a swipe of
    // 102 over a width of 100, which also ends near rest, at 2.
    if (Pressed() && m_offset > -m_threshold && m_offset < m_threshold) {
        if (!m_changed && m_pressedNoSweepCallback)
            m_pressedNoSweepCallback(this);
        m_changed = false;
    }
    DrawToNode();
}

// Callers must make sure m_current is a valid index, since the lists are read unchecked.
void CButtonHudSweep::DrawToNode()
{
    if (!m_node)
        return;
    const int n = int(m_frames.size());
    const std::size_t i = std::size_t(m_current);
    // At least 1, so an empty rectangle cannot cause a division by zero.
    const int w = std::max(m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X, 1);
    if (m_offset == 0) {
        m_node->InitFrame(0, m_sprites[i], m_frames[i], 0.0f, 1.0f);
        m_node->SetFramesCount(1);
        m_node->SetTranslation(0.0f, 0.0f);
    } else if (m_offset > 0) {
        // An offset of 30 over a width of 100 gives t = -0.7: the previous picture gets a share of
        // 0.3 and the current one 0.7. The first InitFrame's result is passed on to the second.
        const float t = float(m_offset) / float(w) - 1.0f;
        const std::size_t p = std::size_t((m_current - 1 + n) % n);
        const int a = m_node->InitFrame(0, m_sprites[p], m_frames[p], 0.0f, t + 1.0f);
        const int b = m_node->InitFrame(1, m_sprites[i], m_frames[i], float(a), -t);
        m_node->SetFramesCount(2);
        m_node->SetTranslation(t, float(a + b));
    } else {
        // Mirrors the case above: an offset of -30 gives t = -0.3, so the current picture gets 0.7
        // and the next one 0.3.
        const float t = float(m_offset) / float(w);
        const std::size_t nx = std::size_t((m_current + 1) % n);
        const int a = m_node->InitFrame(0, m_sprites[i], m_frames[i], 0.0f, t + 1.0f);
        const int b = m_node->InitFrame(1, m_sprites[nx], m_frames[nx], float(a), -t);
        m_node->SetFramesCount(2);
        m_node->SetTranslation(t, float(a + b));
    }
}
