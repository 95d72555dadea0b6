/*
 * Implements the widget base, the record blocks, the container, the sprite animation player and
 * the screens of the menu system. Init, updates, touches and events enter at a screen and pass
 * down the tree of children, each container handing them to its own children. A widget draws
 * through CMenuSprite, which reads its position and rectangles from a layout sprite and its frames
 * from an animation sprite. A screen also runs two separate machines: an animation state (enter,
 * idle, exit) and a slot move that places and fades its quad. Both need repeated updates, and a
 * screen needs Load before Init, since Init uses the sprite and frame numbers read there.
 */
#include "game/menus/MenuObjects.h"

#include "engine/core/IDevice.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/Font.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/menus/MenuList.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Sprite.h"
#include "game/render/CRTTObject.h"
#include "game/script/CLuaScriptManager.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

// Milliseconds per animation tick, 1000 / 24, so frame durations are counted in 24ths of a second.
const float CMenuSprite::k_menuSpriteAnimFrameTime = 41.666668f;

namespace {

CMenuManager* Manager()
{
    return CMenuManager::Singleton;
}

// Runs fn over a copy of the children, so children added or removed meanwhile do not disturb
// the walk (removed children are deleted only after the menu update).
template <class TFn>
void EachChild(const std::vector<IMenuObject*>& children, TFn fn)
{
    const std::vector<IMenuObject*> copy = children;
    for (IMenuObject* child : copy)
        fn(child);
}

void Begin2D()
{
    if (vantry::video::IVideoDriver* driver = MenuVideoDriver())
        driver->beginScene2D();
}

void End2D()
{
    if (vantry::video::IVideoDriver* driver = MenuVideoDriver())
        driver->endScene2D();
}

} // namespace

// The device's driver comes first, the scene manager's is the fallback. The result is null when
// neither exists, so callers have to test it.
vantry::video::IVideoDriver* MenuVideoDriver()
{
    if (g_device && g_device->getVideoDriver())
        return g_device->getVideoDriver();
    return g_sceneManager ? g_sceneManager->getVideoDriver() : nullptr;
}

// IMenuObject --------------------------------------------------------------------------------

IMenuObject::~IMenuObject()
{
    // The sprite belongs to the widget; derived classes must not delete it as well.
    delete m_sprite;
}

// Walks upwards from the parent, so the nearest matching ancestor wins and the object itself is
// not considered.
CMenuContainer* IMenuObject::FindParentByTemplateId(int templateId) const
{
    for (CMenuContainer* p = m_parent; p; p = p->m_parent)
        if (p->m_templateId == templateId)
            return p;
    return nullptr;
}

// Searches the parent and everything below it, not the whole menu. An object without a parent
// finds nothing.
IMenuObject* IMenuObject::FindObjectLocal(int id) const
{
    return m_parent ? m_parent->FindObject(id) : nullptr;
}

CMenuContainer* IMenuObject::FindContainerGlobal(int id)
{
    return Manager() ? Manager()->FindContainer(id) : nullptr;
}

// The container has to be findable when this runs; with an unknown id the object is left without
// this parent and no error is reported.
void IMenuObject::JoinParent(int parentId)
{
    if (CMenuContainer* container = FindContainerGlobal(parentId))
        container->AddChild(this);
}

// Converts the point in place to the widget's coordinates. Under a screen the screen does the
// projection, and false means the touch missed its quad, with x and y left as they were. Without a
// screen parent only the device scale is applied.
bool MenuTouchPoint(const IMenuObject* widget, float& x, float& y)
{
    if (CMenuContainer* screen = widget->GetScreenParent()) {
        float sx = 0, sy = 0;
        if (!static_cast<CMenuScreen*>(screen)->ScreenCoordsToProjectedScreen(x, y, sx, sy))
            return false;
        x = sx;
        y = sy;
        return true;
    }
    x *= GetDeviceScaleFactor();
    y *= GetDeviceScaleFactor();
    return true;
}

// The font object is shared, so its colour is saved and put back around the draw; otherwise the
// grey of a disabled text would carry over to the next user of the font. A negative index, missing
// font or null text draws nothing.
void DrawMenuText(int fontIndex, const char* text, int x, int y, int anchor, bool enabled)
{
    CFont* font = fontIndex >= 0 ? CMenuManager::GetFont(unsigned(fontIndex)) : nullptr;
    if (!text || !font)
        return;
    const vantry::video::SColor saved = font->m_color;
    if (enabled) {
        // The packed colour holds its first component in the lowest byte: 0xFF0000C8 becomes (200,
        // 0, 0, 255).
        const uint32_t c = CMenuManager::GetFontColor(unsigned(fontIndex));
        font->m_color = vantry::video::SColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16),
                                              uint8_t(c >> 24));
    } else {
        font->m_color = vantry::video::SColor(80, 80, 80, 255);
    }
    font->SetPalette(CMenuManager::GetFontPalette(unsigned(fontIndex)));
    font->DrawString(text, x, y, anchor, 255, 0, 65536, nullptr);
    font->SetPalette(0);
    font->m_color = saved;
}

// Loads the script first, so that a function it defines can then be found by name: id 1045 with
// suffix "OnEnter" looks up "Obj1045_OnEnter". Returns -1, meaning no handler, without Lua or with
// an empty script.
int LoadMenuHandler(const std::string& script, const char* chunk, int id, const char* suffix)
{
    if (!CLuaScriptManager::Singleton || script.empty())
        return -1;
    CLuaScriptManager& lua = *CLuaScriptManager::Singleton;
    lua.LoadFromBuffer(script.data(), int(script.size()), chunk, true);
    char name[64];
    std::snprintf(name, sizeof(name), "Obj%d_%s", id, suffix);
    return lua.GetFuncRef(name);
}

// A missing sprite gives the all-zero rectangle.
vantry::core::rect<int16_t> MenuFModuleRect(int sprite, int frame, int frameModule)
{
    vantry::core::rect<int16_t> r(0, 0, 0, 0);
    if (CSprite* s = CMenuManager::GetSprite(unsigned(sprite)))
        s->GetFModuleRect(r, frame, frameModule, 0, 0, 0);
    return r;
}

// Fractions are cut off before the test and both edges belong to the rectangle: with X from 10 to
// 20, x = 20.9 is inside and x = 21 is outside.
bool MenuRectContains(const vantry::core::rect<int16_t>& r, float x, float y)
{
    const int ix = int(x), iy = int(y);
    return r.UpperLeftCorner.X <= ix && ix <= r.LowerRightCorner.X && r.UpperLeftCorner.Y <= iy &&
           iy <= r.LowerRightCorner.Y;
}

// Record blocks ------------------------------------------------------------------------------

void SMenuFontsBlock::Load(CMemoryStream* s)
{
    // The count comes from the file, so it is checked before anything is appended. A bad count
    // marks the stream as failed, and the loop below also stops at the first read error.
    const int n = s->ReadInt();
    fonts.clear();
    if (n < 0 || n > MENU_RECORD_LIST_LIMIT) {
        s->SetError();
        return;
    }
    for (int i = 0; i < n && !s->HasError(); ++i)
        fonts.push_back(s->ReadInt());
}

void SMenuSpritesBlock::Load(CMemoryStream* s)
{
    layoutSprite = s->ReadInt();
    animationSprite = s->ReadInt();
}

void SMenuOptionTextsBlock::Load(CMemoryStream* s)
{
    const int n = s->ReadInt();
    texts.clear();
    // Same bounds as for the font list; a refused count leaves the list empty and the stream in
    // error.
    if (n < 0 || n > MENU_RECORD_LIST_LIMIT) {
        s->SetError();
        return;
    }
    for (int i = 0; i < n && !s->HasError(); ++i) {
        std::string t;
        s->Read(t);
        texts.push_back(t);
    }
}

void SMenuAlignBlock::Load(CMemoryStream* s)
{
    vertical = s->ReadInt();
    horizontal = s->ReadInt();
}

// Combines both alignments into one anchor value: vertical 2 and horizontal 1 give 32 + 1 = 33.
// Any value other than 1 or 2 adds nothing.
int SMenuAlignBlock::AnchorFlags() const
{
    int flags = vertical == 1 ? 16 : vertical == 2 ? 32 : 0;
    if (horizontal == 1)
        flags += 1;
    else if (horizontal == 2)
        flags += 2;
    return flags;
}

// CMenuContainer -----------------------------------------------------------------------------

CMenuContainer::~CMenuContainer()
{
    // The container owns its children. This walks the live list, so a child's destructor must not
    // call RemoveChild on it.
    for (IMenuObject* child : m_children)
        delete child;
}

void CMenuContainer::Init()
{
    EachChild(m_children, [](IMenuObject* c) { c->Init(); });
}

void CMenuContainer::Update(int dt)
{
    // Queued events are delivered before the children update, so their effects already count in
    // this frame.
    SendSyncEvents();
    EachChild(m_children, [dt](IMenuObject* c) { c->Update(dt); });
}

void CMenuContainer::Render()
{
    EachChild(m_children, [](IMenuObject* c) {
        if (c->m_enabled)
            c->Render();
    });
}

// No hit test is made here: each child receives the point and has to decide itself whether it was
// touched.
void CMenuContainer::OnTouchBegan(float x, float y)
{
    EachChild(m_children, [=](IMenuObject* c) { c->OnTouchBegan(x, y); });
}

void CMenuContainer::OnTouchEnded(float x, float y)
{
    EachChild(m_children, [=](IMenuObject* c) { c->OnTouchEnded(x, y); });
}

void CMenuContainer::OnTouchMoved(float x, float y)
{
    EachChild(m_children, [=](IMenuObject* c) { c->OnTouchMoved(x, y); });
}

void CMenuContainer::OnTouchCancelled()
{
    EachChild(m_children, [](IMenuObject* c) { c->OnTouchCancelled(); });
}

// The value is not passed on; children receive 0.
void CMenuContainer::OnEvent(const std::string& name, float)
{
    EachChild(m_children, [&](IMenuObject* c) { c->OnEvent(name, 0.0f); });
}

// Goes straight to the children and does not pass through this object's own OnEvent.
void CMenuContainer::raiseAsyncEvent(const std::string& name)
{
    EachChild(m_children, [&](IMenuObject* c) { c->OnEvent(name, 0.0f); });
}

void CMenuContainer::SendSyncEvents()
{
    std::vector<std::string> events;
    // The queue is emptied by the swap before delivery. An event a handler queues meanwhile lands
    // in the fresh list and waits for a later call, so the loop ends and its iterators stay valid.
    events.swap(m_events);
    for (const std::string& e : events)
        raiseAsyncEvent(e);
}

// The flag overwrites the state of the whole subtree: enabling a container also enables children
// that had been disabled one by one.
void CMenuContainer::SetEnabled(bool enabled)
{
    IMenuObject::SetEnabled(enabled);
    EachChild(m_children, [=](IMenuObject* c) { c->SetEnabled(enabled); });
}

// Depth first, starting with the container itself; if an id occurs twice, the first in child order
// is returned.
IMenuObject* CMenuContainer::FindObject(int id)
{
    if (id == m_id)
        return this;
    for (IMenuObject* c : m_children)
        if (IMenuObject* hit = c->FindObject(id))
            return hit;
    return nullptr;
}

CMenuContainer* CMenuContainer::FindContainer(int id)
{
    if (id == m_id)
        return this;
    for (IMenuObject* c : m_children)
        if (CMenuContainer* hit = c->FindContainer(id))
            return hit;
    return nullptr;
}

// Looks at direct children only, unlike FindObject.
IMenuObject* CMenuContainer::FindChild(int id)
{
    for (IMenuObject* c : m_children)
        if (c->m_id == id)
            return c;
    return nullptr;
}

void CMenuContainer::AddChild(IMenuObject* child)
{
    // A child listed twice would be updated twice and deleted twice by the destructor, so
    // duplicates are ignored, as are null and the container itself.
    if (!child || child == this ||
        std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    child->SetParent(this);
    m_children.push_back(child);
}

// Only takes the pointer out of the list. The child is not deleted and its parent pointer is not
// cleared here, so the caller must see to both.
void CMenuContainer::RemoveChild(IMenuObject* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

// Centre of the collision rectangle, scroll and scale included, with a fixed shift to the right
// for sliders and switches. A rectangle from (100, 40) to (200, 80) gives (150, 60), or (206, 60)
// for a slider. A child without a sprite counts as an all-zero rectangle.
void CMenuContainer::CenterOf(IMenuObject* child, int& x, int& y)
{
    CMenuSprite::Rect16 r(0, 0, 0, 0);
    if (child->m_sprite)
        r = child->m_sprite->GetCollisionRect();
    x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
    y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
    if (child->m_templateId == MENU_TEMPLATE_SLIDER)
        x += 56;
    else if (child->m_templateId == MENU_TEMPLATE_SWITCH)
        x += 58;
}

// Searches through the manager rather than this container. An id below 1 or an unknown one yields
// (-1, -1).
void CMenuContainer::GetCenterPos(int id, int& x, int& y)
{
    IMenuObject* o = id >= 1 && Manager() ? Manager()->FindObject(id) : nullptr;
    if (!o) {
        x = y = -1;
        return;
    }
    CenterOf(o, x, y);
}

int CMenuContainer::ChildLengthSlow()
{
    int n = 0;
    for (IMenuObject* c : m_children)
        n += c->IsSelectable() ? 1 : 0;
    return n;
}

// Returns an array allocated with new[] that the caller must free with delete[], or null when
// nothing is selectable. Its length is not returned; it equals ChildLengthSlow.
int* CMenuContainer::GetSelectableItemIDs()
{
    const int n = ChildLengthSlow();
    if (n <= 0)
        return nullptr;
    int* ids = new int[size_t(n)];
    int i = 0;
    // The bound on i keeps the writes inside the array should a child answer differently than
    // during the count.
    for (IMenuObject* c : m_children)
        if (c->IsSelectable() && i < n)
            ids[i++] = c->m_id;
    return ids;
}

// Counts by kind only, whether or not the child is visible or enabled.
int CMenuContainer::ChildLength()
{
    int n = 0;
    for (IMenuObject* c : m_children) {
        const int t = c->m_templateId;
        n += (t == MENU_TEMPLATE_BUTTON || t == MENU_TEMPLATE_SLIDER || t == MENU_TEMPLATE_SWITCH)
                 ? 1
                 : 0;
    }
    return n;
}

// A slider counts as soon as it is visible, even when disabled; buttons and switches must be
// enabled as well.
int CMenuContainer::ChildVisbleLength()
{
    int n = 0;
    for (IMenuObject* c : m_children) {
        const int t = c->m_templateId;
        if (t == MENU_TEMPLATE_SLIDER && c->m_visible)
            ++n;
        else if ((t == MENU_TEMPLATE_BUTTON || t == MENU_TEMPLATE_SWITCH) && c->m_enabled &&
                 c->m_visible && c->m_id != 31090)
            ++n;
    }
    return n;
}

// The index is zero-based and runs over the children that pass the filter below, not over the
// child list. If it is out of range the outputs are left untouched, so callers should preset them.
void CMenuContainer::ChildPos(int index, int& x, int& y, int& id)
{
    int k = 0;
    for (IMenuObject* c : m_children) {
        const int t = c->m_templateId;
        bool counted = false;
        if (t == MENU_TEMPLATE_SLIDER)
            counted = c->m_visible;
        else if (t == MENU_TEMPLATE_BUTTON)
            counted = c->m_enabled && c->m_visible;
        else if (t == MENU_TEMPLATE_SWITCH)
            counted = c->m_enabled && c->m_visible && c->m_id != 31090;
        if (!counted)
            continue;
        if (k == index) {
            CenterOf(c, x, y);
            id = c->m_id;
            return;
        }
        ++k;
    }
}

// Here the index is the plain position in the child list, with no filter. Out of range leaves the
// outputs untouched.
void CMenuContainer::ChildPos5(int index, int& x, int& y, int& id)
{
    if (index < 0 || index >= int(m_children.size()))
        return;
    CenterOf(m_children[size_t(index)], x, y);
    id = m_children[size_t(index)]->m_id;
}

void CMenuContainer::HandleKeysReleased(int key)
{
    // Each row holds a container id, the object for key 0 and the object for key 1: in container
    // 1005, key 0 goes to 1006 and key 1 to 1007. Other containers and other keys do nothing.
    static const int table[4][3] = {
        {1005, 1006, 1007}, {31911, 31913, 31912}, {1110, 1111, 1112}, {31159, 31162, 31161}};
    if (key != 0 && key != 1)
        return;
    for (const auto& row : table) {
        if (row[0] != m_id)
            continue;
        if (IMenuObject* button = Manager() ? Manager()->FindObject(row[1 + key]) : nullptr)
            button->OnKeyReleased(8);
    }
}

// CMenuSprite --------------------------------------------------------------------------------

int CMenuSprite::GetFModuleIdx(int frame, int frameModule) const
{
    if (!m_layoutSprite || frameModule < 0 || frameModule > 0xFFFF)
        return -1; // the index comes from the file; the sprite checks the sum
    // The sprite numbers its modules across all frames: if a frame's first module is 120, its
    // module 3 is 123.
    return m_layoutSprite->GetFirstFModule(frame) + frameModule;
}

// Gives the frame that a module refers to when it stands for a whole frame, or -1 when it is an
// ordinary module or there is no layout sprite.
int CMenuSprite::GetHyperFrameFromFModule(int frame, int frameModule) const
{
    if (!m_layoutSprite)
        return -1;
    const int g = GetFModuleIdx(frame, frameModule);
    if (!(m_layoutSprite->GetFModuleFlags(g) & CSprite::FLAG_HYPER_FRAME))
        return -1;
    return m_layoutSprite->GetFModuleTarget(g);
}

// With a negative frame or module only the animation sprite is exchanged, and position and
// rectangles stay as they are.
void CMenuSprite::SetSprite(CSprite* layout, CSprite* animation, int frame, int frameModule)
{
    m_animSprite = animation;
    if (frame >= 0 && frameModule >= 0) {
        m_layoutSprite = layout;
        if (layout) {
            const int g = GetFModuleIdx(frame, frameModule);
            const int hyper = GetHyperFrameFromFModule(frame, frameModule);
            // An ordinary module supplies one rectangle that serves for layout, touch and text
            // alike.
            if (hyper < 0) {
                layout->GetFModuleRect(m_layoutRect, frame, frameModule, 0, 0, 0);
                m_posX = m_layoutRect.UpperLeftCorner.X;
                m_posY = m_layoutRect.UpperLeftCorner.Y;
                m_collisionRect = m_layoutRect;
                m_textRect = m_layoutRect;
            } else {
                m_posX = Cut16(layout->GetFModuleOffsetX(g));
                m_posY = Cut16(layout->GetFModuleOffsetY(g));
                m_layoutRect.UpperLeftCorner.X = m_posX;
                m_layoutRect.UpperLeftCorner.Y = m_posY;
                // In a referenced frame, module 0 gives the upper left touch corner, module 1 the
                // lower right and module 2 the text rectangle. With offset (100, 50), a first
                // corner of (0, 0) and a last corner of (80, 30), the touch area is (100, 50) to
                // (180, 80). The text rectangle is kept relative to the referenced frame.
                Rect16 a(0, 0, 0, 0), b(0, 0, 0, 0);
                const int count = layout->GetFrameModuleCount(hyper);
                if (count >= 1)
                    layout->GetFModuleRect(a, hyper, 0, 0, 0, 0);
                if (count >= 2)
                    layout->GetFModuleRect(b, hyper, 1, 0, 0, 0);
                if (count >= 3)
                    layout->GetFModuleRect(m_textRect, hyper, 2, 0, 0, 0);
                m_collisionRect = Rect16(Cut16(a.UpperLeftCorner.X + m_posX),
                                         Cut16(a.UpperLeftCorner.Y + m_posY),
                                         Cut16(b.LowerRightCorner.X + m_posX),
                                         Cut16(b.LowerRightCorner.Y + m_posY));
            }
        }
    }
    // Playback is reset because the old position need not exist in the new sprite. The duration
    // stays 0 until PlayAnim reads it, so PlayAnim has to follow.
    m_anim = 0;
    m_frame = 0;
    m_time = 0;
    m_duration = 0;
    m_accumulator = 0.0;
}

// A negative index or a missing animation sprite is ignored, leaving the current playback and its
// finished flag unchanged.
void CMenuSprite::PlayAnim(int anim, bool loop)
{
    if (anim < 0 || !m_animSprite)
        return;
    m_anim = anim;
    m_looping = loop;
    m_frame = 0;
    m_time = 0;
    m_accumulator = 0.0;
    m_duration = m_animSprite->GetAnimDuration(anim);
    m_finished = false;
}

void CMenuSprite::Update(int ms)
{
    if (m_anim < 0 || !m_animSprite)
        return;
    // A widget in a list follows the list's scroll.
    if (m_owner && m_owner->m_parent && m_owner->m_parent->m_templateId == MENU_TEMPLATE_LIST) {
        const CMenuList* list = static_cast<const CMenuList*>(m_owner->m_parent);
        m_scrollX = int32_t(list->GetScrollX());
        m_scrollY = int32_t(list->GetScrollY());
    }
    // Time is gathered in ticks; whole ticks move m_time and the fraction is carried over so that
    // no time is lost at uneven frame rates. Updates of 100 ms add 2.4 ticks each: the first
    // advances 2 and keeps 0.4, the second 2 and keeps 0.8, the third 3.
    m_accumulator += double(float(ms) / k_menuSpriteAnimFrameTime);
    const int n = int(m_accumulator);
    m_time += n;
    if (m_time < m_duration) {
        if (n > 0)
            m_accumulator -= n;
    } else if (m_looping) {
        if (m_duration <= 0)
            m_time = 0; // a looping animation without length holds its first frame
        // Subtracts as often as needed, since one long frame can span several rounds: with
        // duration 10, time 25 becomes 5.
        while (m_duration > 0 && m_time >= m_duration)
            m_time -= m_duration;
        if (n > 0)
            m_accumulator -= n;
    } else {
        // A one-shot animation stays on its last tick and reports that it is finished, which is
        // what drives the screen states.
        m_time = m_duration - 1;
        m_finished = true;
        m_accumulator = 0.0;
    }
    // Reached when a one-shot animation has no length (0 - 1 = -1): it is finished at once and
    // draws nothing.
    if (m_time < 0) {
        m_frame = -1;
        return;
    }
    // The current frame is the first whose summed durations exceed the time: with durations 3, 2
    // and 4, time 4 gives the sums 3 and 5, hence frame 1.
    int sum = 0;
    m_frame = -1;
    const int frames = m_animSprite->GetAnimFrameCount(m_anim);
    for (int k = 0; k < frames; ++k) {
        sum += m_animSprite->GetAFrameDuration(m_anim, k);
        if (sum > m_time) {
            m_frame = k;
            break;
        }
    }
    // In a looping animation without length no sum needs to exceed time 0, so the first frame is
    // chosen explicitly.
    if (m_frame < 0 && m_duration <= 0 && frames > 0)
        m_frame = 0;
}

void CMenuSprite::Render()
{
    if (m_anim < 0 || m_frame < 0 || !m_animSprite)
        return;
    // Other widgets may draw with the same sprite, so its colour is restored after painting.
    const vantry::video::SColor saved = m_animSprite->m_color;
    m_animSprite->m_color = m_color;
    m_animSprite->PaintAFrame(m_anim, m_frame, m_posX + m_scrollX, m_posY + m_scrollY, 0, 0, 0,
                              m_color.getAlpha());
    m_animSprite->m_color = saved;
}

void CMenuSprite::SetPos(int x, int y)
{
    // The shift has to be taken before the position is overwritten. The collision rectangle moves
    // with it: going from x = 100 to 120 turns 100..180 into 120..200.
    const int dx = x - m_posX, dy = y - m_posY;
    m_posX = Cut16(x);
    m_posY = Cut16(y);
    m_collisionRect = Rect16(Cut16(m_collisionRect.UpperLeftCorner.X + dx),
                             Cut16(m_collisionRect.UpperLeftCorner.Y + dy),
                             Cut16(m_collisionRect.LowerRightCorner.X + dx),
                             Cut16(m_collisionRect.LowerRightCorner.Y + dy));
}

// Scroll is added before scaling: an edge at 100 with scroll -20 and scale 0.5 ends up at 40.
// Touch tests thus follow a widget as its list scrolls.
CMenuSprite::Rect16 CMenuSprite::GetCollisionRect() const
{
    auto f = [this](int v, int scroll) { return Cut16(int(float(v + scroll) * m_scale)); };
    return Rect16(f(m_collisionRect.UpperLeftCorner.X, m_scrollX),
                  f(m_collisionRect.UpperLeftCorner.Y, m_scrollY),
                  f(m_collisionRect.LowerRightCorner.X, m_scrollX),
                  f(m_collisionRect.LowerRightCorner.Y, m_scrollY));
}

CMenuSprite::Rect16 CMenuSprite::GetLayoutRect() const
{
    return Rect16(Cut16(m_collisionRect.UpperLeftCorner.X + m_posX),
                  Cut16(m_collisionRect.UpperLeftCorner.Y + m_posY),
                  Cut16(m_collisionRect.LowerRightCorner.X + m_posX),
                  Cut16(m_collisionRect.LowerRightCorner.Y + m_posY));
}

int CMenuSprite::GetCurrentAFrameOffsetX() const
{
    return m_animSprite ? m_animSprite->GetAFrameOffsetX(m_anim, m_frame) : 0;
}

int CMenuSprite::GetCurrentAFrameOffsetY() const
{
    return m_animSprite ? m_animSprite->GetAFrameOffsetY(m_anim, m_frame) : 0;
}

// CMenuScreen --------------------------------------------------------------------------------

CMenuScreen::CMenuScreen(int templateId) : CMenuContainer(templateId)
{
    // Created here so that Init, Update and Render can use it without a null test; the base
    // destructor deletes it.
    m_sprite = new CMenuSprite(nullptr);
}

CMenuScreen::~CMenuScreen() = default;

// The order of the reads is the record's layout. Every field, the script included, must be read
// even when Lua is absent, or the following fields would be taken from the wrong place.
void CMenuScreen::Load(CMemoryStream* s)
{
    SMenuSpritesBlock sprites;
    sprites.Load(s);
    m_layoutSprite = sprites.layoutSprite;
    m_animationSprite = sprites.animationSprite;
    m_id = s->ReadInt();
    std::string script;
    s->Read(script);
    m_screen2dId = s->ReadInt();
    m_startScreen = s->ReadChar() != 0;
    m_showsWheel = s->ReadChar() != 0;
    m_showsLine = s->ReadChar() != 0;
    m_layoutFrame = s->ReadInt();
    m_layoutFrameModule = s->ReadInt();
    m_enterAnim = s->ReadInt();
    m_idleAnim = s->ReadInt();
    m_exitAnim = s->ReadInt();
    s->Read(m_dummySlotName);
    // After a read error the id and script cannot be relied on, so no script is run and no handler
    // is looked up.
    if (s->HasError() || script.empty() || !CLuaScriptManager::Singleton)
        return;
    CLuaScriptManager& lua = *CLuaScriptManager::Singleton;
    lua.LoadFromBuffer(script.data(), int(script.size()), "menu", true);
    char name[64];
    std::snprintf(name, sizeof(name), "Obj%d_OnEnter", m_id);
    m_onEnter = lua.GetFuncRef(name);
    std::snprintf(name, sizeof(name), "Obj%d_OnEnterFinished", m_id);
    m_onEnterFinished = lua.GetFuncRef(name);
    std::snprintf(name, sizeof(name), "Obj%d_OnExit", m_id);
    m_onExit = lua.GetFuncRef(name);
}

void CMenuScreen::Init()
{
    // The sprites must be set before SetState starts the enter animation, since SetSprite resets
    // playback and PlayAnim needs the animation sprite.
    m_sprite->SetSprite(CMenuManager::GetSprite(unsigned(m_layoutSprite)),
                        CMenuManager::GetSprite(unsigned(m_animationSprite)), m_layoutFrame,
                        m_layoutFrameModule);
    CMenuContainer::Init();
    SetState(1);
}

// State 1 plays the enter animation once and leads to 2; state 2 loops the idle animation; state 3
// plays the exit animation once and leads to 0, which starts nothing. Update makes the step to
// m_nextState when the animation reports its end.
void CMenuScreen::SetState(int state)
{
    m_state = state;
    switch (state) {
    case 0:
        m_nextState = 0;
        break;
    case 1:
        m_sprite->PlayAnim(m_enterAnim, false);
        m_nextState = 2;
        break;
    case 2:
        m_sprite->PlayAnim(m_idleAnim, true);
        m_nextState = 2;
        break;
    case 3:
        m_sprite->PlayAnim(m_exitAnim, false);
        m_nextState = 0;
        break;
    default:
        break;
    }
}

void CMenuScreen::Update(int dt)
{
    // The sprite advances first, so the state changes in the same frame in which its animation
    // ends.
    m_sprite->Update(dt);
    if (m_sprite->IsFinished())
        SetState(m_nextState);
    SendSyncEvents();
    CMenuContainer::Update(dt);
}

void CMenuScreen::Render()
{
    // Slot 0 with no time elapsed means the screen is gone or has not begun to move. A screen on
    // its way in is also in slot 0, but its timer is running, so it is drawn.
    if (m_currentSlot == 0 && m_slotTimer == 0)
        return;
    CMenuManager* m = Manager();
    const bool intoTexture = m && m->UsesCarousel() && m_rttScreen;
    if (intoTexture) {
        // The clip is set to the size of the target, as the screen is drawn into a texture here
        // and not to the display.
        CSprite::SetClip(0, 0, m->m_rttWidth, m->m_rttHeight, true);
        m_rttScreen->BeginRTT(true);
    } else {
        CSprite::ResetClip();
    }
    Begin2D();
    m_sprite->Render();
    // Disabled children are called too, unlike in CMenuContainer::Render, so their own Render
    // decides how they look.
    EachChild(m_children, [](IMenuObject* c) { c->Render(); });
    End2D();
    // Closed in the reverse order of opening, and the clip is lifted so that later drawing is not
    // cut to the texture's size.
    if (intoTexture) {
        m_rttScreen->EndRTT();
        CSprite::ResetClip();
    }
}

// Stack events are consumed here and turned into manager calls; everything else goes to the
// children. "goto_screen:1045" yields id 1045, while "goto_screen:" without a number does not
// match and is passed down. Closing only sets a mark on the manager, so the screen is not removed
// while it is handling the event.
void CMenuScreen::OnEvent(const std::string& name, float value)
{
    CMenuManager* m = Manager();
    int id = 0;
    if (name == "close_screen") {
        if (m)
            m->MarkTopScreenForClose();
    } else if (std::sscanf(name.c_str(), "goto_screen:%d", &id) == 1) {
        if (m)
            m->GoToMenuScreen(id);
    } else if (name == "prev_screen") {
        if (m)
            m->GoToPrevMenuScreen();
    } else {
        CMenuContainer::OnEvent(name, value);
    }
}

void CMenuScreen::SendSyncEvents()
{
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events)
        raiseAsyncEvent(e);
}

void CMenuScreen::SendGoToMenuEvent(int id)
{
    // An id of -1 means back to the previous screen; 31095 becomes "goto_screen:31095".
    raiseSyncEvent(id == -1 ? std::string("prev_screen") : "goto_screen:" + std::to_string(id));
}

void CMenuScreen::SendCloseScreenEvent()
{
    // This flag is separate from the event: UpdateNodeAnim reads it when the screen arrives in
    // slot 2 and then has it removed.
    m_closePending = true;
    raiseSyncEvent("close_screen");
}

void CMenuScreen::StartHandler(int handler)
{
    // A negative reference stands for a handler that the script did not define or that was never
    // loaded.
    if (handler >= 0 && CLuaScriptManager::Singleton)
        CLuaScriptManager::Singleton->StartFunction(handler, 0, nullptr, m_id);
}

// Without a matching dummy the result is the identity and duration 0, which UpdateNodeAnim treats
// as a move that completes at once.
void CMenuScreen::GetSlot(int slot, vantry::core::matrix4& transform, int& duration) const
{
    transform.makeIdentity();
    duration = 0;
    const CMenuScreenDummy* d =
        Manager() && slot >= 0 ? Manager()->GetMenuScreenDummy(unsigned(slot), m_dummySlotName)
                               : nullptr;
    if (d) {
        transform = d->GetTransform();
        duration = d->m_duration;
    }
}

// Needs a manager, which both callers check beforehand. Either member can be null afterwards, so
// later code tests them before use.
void CMenuScreen::TakeRTTNode(int slot)
{
    CMenuManager* m = Manager();
    m_rttScreen = m->GetNextAvailableRTTScreen();
    m_rttNode = m->GetNextAvailableRTTNode();
    if (!m_rttNode || !m_rttScreen)
        return;
    vantry::core::matrix4 transform;
    int duration = 0;
    GetSlot(slot, transform, duration);
    m_rttNode->setRelativeTransformation(transform);
    // The quad shows the texture's image part, centred on its node.
    const vantry::core::rect<float> r = m_rttScreen->GetTextureRect();
    // The offset puts the quad's upper left corner half a width to the left and half a height up
    // in Z: a 1024 x 600 image gives (-512, 0, 300). ScreenCoordsToProjectedScreen relies on this.
    m_rttNode->initNode(m_rttScreen->GetTexture(), r, m_rttScreen->GetTextureUV(),
                        vantry::core::vector3df(-(r.LowerRightCorner.X - r.UpperLeftCorner.X) * 0.5f,
                                                0.0f,
                                                (r.LowerRightCorner.Y - r.UpperLeftCorner.Y) * 0.5f));
    m_rttNode->setVisible(false); // drawn only by the manager's carousel pass
}

void CMenuScreen::OnEnterBegin()
{
    StartHandler(m_onEnter);
    // The screen starts as gone with the front as its target; the following UpdateNodeAnim calls
    // carry it there. The quad is placed at slot 0 to match.
    m_currentSlot = 0;
    m_targetSlot = 1;
    CMenuManager* m = Manager();
    if (m && m->UsesCarousel())
        TakeRTTNode(0);
    // Wheel and line are only hidden at this point; if the screen wants them they appear in
    // OnEnterFinished, once it has arrived.
    if (m && !m_showsWheel)
        m->HideAnimatedWheel();
    if (m && !m_showsLine)
        m->HideAnimatedLine();
    SetState(1);
}

void CMenuScreen::OnEnterFinished()
{
    StartHandler(m_onEnterFinished);
    if (CMenuManager* m = Manager()) {
        m->Show3DObject(31061, m_showsWheel);
        m->Show3DObject(31060, m_showsLine);
    }
}

void CMenuScreen::OnExitEnd()
{
    StartHandler(m_onExit);
    CMenuManager* m = Manager();
    // The flags of the screen now on top decide, so the stack must already have been changed when
    // this is called. Nothing is hidden here.
    CMenuScreen* top = m ? m->GetTopScreen() : nullptr;
    if (top && top->m_showsWheel)
        m->ShowAnimatedWheel();
    if (top && top->m_showsLine)
        m->ShowAnimatedLine();
}

void CMenuScreen::RefreshScreenNodes()
{
    CMenuManager* m = Manager();
    if (!m || !m->UsesCarousel())
        return;
    // Takes a new target and quad at the slot the screen is in. The colour is set to opaque
    // because TakeRTTNode does not set one and no move may be running to do it.
    TakeRTTNode(m_currentSlot);
    if (m_rttNode)
        m_rttNode->setColor(vantry::video::SColor(255, 255, 255, 255));
}

// Fades in from slot 0 to 1 and out from 1 to 0. Between the other slots alpha falls with depth,
// counted from 0 at the front. With k = -0.85 the divisor is 1.15: going from 1 to 2, alpha starts
// at 255, is 144 halfway and ends at 33; from 2 to 3 it soon reaches 0 and is clamped there.
void CMenuScreen::CalculateNodeAlpha(int from, int to, float t, float k)
{
    if (!m_rttNode)
        return;
    float a = 0.0f;
    if (from == 0 && to == 1) {
        a = t;
    } else if (from == 1 && to == 0) {
        a = 1.0f - t;
    } else {
        const float x = (from < to ? t : -t) + float(from - 1);
        const float y = x / (k + 2.0f);
        a = std::min(1.0f, std::max(0.0f, 1.0f - y));
    }
    m_rttNode->setColor(vantry::video::SColor(255, 255, 255, uint8_t(int(a * 255.0f))));
}

void CMenuScreen::UpdateNodeAnim(int dt)
{
    // Nothing to do when the screen is at its target; slots above 3 do not exist.
    if (m_currentSlot == m_targetSlot || m_targetSlot > 3)
        return;
    CMenuManager* m = Manager();
    const bool carousel = m && m->UsesCarousel();
    vantry::core::matrix4 from, to;
    int ignored = 0, duration = 0;
    GetSlot(m_currentSlot, from, ignored);
    GetSlot(m_targetSlot, to, duration);
    m_slotTimer += dt;
    float t = 1.0f;
    bool complete = true;
    // The target slot's duration sets the pace: 100 ms of 400 give t = 0.25. Without the carousel,
    // or with a duration below 1, t stays 1 and the move ends in this call.
    if (carousel && duration >= 1) {
        const float ratio = float(m_slotTimer) / float(duration);
        t = std::min(1.0f, std::max(0.0f, ratio));
        complete = ratio >= 1.0f;
    }
    if (carousel && m_rttNode) {
        vantry::core::matrix4 blend;
        for (unsigned i = 0; i < 16; ++i)
            blend[i] = from[i] + t * (to[i] - from[i]);
        m_rttNode->setRelativeTransformation(blend);
        CalculateNodeAlpha(m_currentSlot, m_targetSlot, t, -0.85f);
    }
    if (!complete)
        return;
    // Runs on each arrival at the front, whether the screen is new or returns from behind, so the
    // Lua handler can run more than once per screen.
    if (m_targetSlot == 1 && m_currentSlot != 1)
        OnEnterFinished();
    m_currentSlot = m_targetSlot;
    m_slotTimer = 0;
    // A closing screen is kept until it reaches slot 2. The flag is cleared first, the quad is
    // moved to slot 0 and made fully transparent, and only then is the manager told. The return
    // follows directly so that no member is touched after the removal.
    if (m_currentSlot == 2 && m_closePending && carousel) {
        m_closePending = false;
        if (m_rttNode) {
            vantry::core::matrix4 gone;
            GetSlot(0, gone, ignored);
            m_rttNode->setRelativeTransformation(gone);
            m_rttNode->setColor(vantry::video::SColor(255, 255, 255, 0));
        }
        m->RemoveClosedScreen();
        return;
    }
    // Arriving in slot 0 ends the way back, and the manager can finish the change.
    if (m_currentSlot == 0 && m)
        m->OnPrevMenuScreenEnd();
}

bool CMenuScreen::ScreenCoordsToProjectedScreen(float x, float y, float& outX, float& outY)
{
    CMenuManager* m = Manager();
    // Without a quad the screen is drawn directly, so the point is passed through unchanged and
    // counts as a hit.
    if (!m || !m->UsesCarousel() || !m_rttNode) {
        outX = x;
        outY = y;
        return true;
    }
    // The touched point of the screen's quad, within its texture.
    const vantry::core::line3d<float> ray = m->GetRayFromScreenCoordinates(int(x), int(y), nullptr);
    // The quad may have moved since it was last drawn, so its absolute position is brought up to
    // date before the ray is tested against it.
    m_rttNode->updateAbsolutePosition(false);
    float distance = FLT_MAX;
    vantry::core::vector3df world, local;
    if (!CMenuManager::IsSceneNodeSelectedFromRay(m_rttNode, ray, distance, &world, &local))
        return false;
    const vantry::core::vector3df& o = m_rttNode->getOffset();
    // Turns the hit into pixels from the upper left corner with y downwards: with offset (-512, 0,
    // 300), the quad's centre becomes (512, 300). On a miss the outputs are not written.
    outX = local.X - o.X;
    outY = o.Z - local.Z;
    return true;
}

// CMenuScreen2d ------------------------------------------------------------------------------

void CMenuScreen2d::Load(CMemoryStream* s)
{
    m_id = s->ReadInt();
}

void CMenuScreen2d::Render()
{
    // This kind of screen draws straight to the display, so a clip left by earlier drawing must be
    // lifted first.
    CSprite::ResetClip();
    Begin2D();
    CMenuContainer::Render();
    End2D();
}
