/*
 * Turns a button record into a live sprite button and runs it as a small state machine. Load
 * copies the record and joins the parent; Init then resolves the text, sprites and sound and
 * enters state 1. From there SetState picks an animation and the state that follows it, and Update
 * moves on when that animation ends. Touches go through Touch into states 2, 3 and 4, and the Lua
 * click handler starts when the animation of state 4 is over, not at the tap. The manager's
 * m_clickedButton is shared by the buttons and must be cleared when a button leaves state 4.
 */
#include "game/menus/MenuButton.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/Font.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Without an Application it answers -1 or null, the same values the button code treats as an
// unknown name and as no text.
class CApplicationStrings : public IMenuStrings
{
public:
    int GetStringIdFromName(const char* name) override
    {
        return Application::HasInstance() ? Application::GetInstance()->GetStringIdFromName(name)
                                          : -1;
    }
    const char* GetString(int id) override
    {
        return Application::HasInstance() && id >= 0 ? Application::GetInstance()->GetString(id)
                                                     : nullptr;
    }
};

IMenuStrings* s_strings = nullptr;

// Writes rest only on a match. The prefixes passed in end with a space, so "SetString " does not
// match "SetStringId 5".
bool StartsWith(const std::string& text, const char* prefix, std::string& rest)
{
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0)
        return false;
    rest = text.substr(n);
    return true;
}

enum { TOUCH_BEGAN, TOUCH_MOVED, TOUCH_ENDED };

} // namespace

IMenuStrings& MenuStrings()
{
    // Built on the first call; it answers whenever no other source is set.
    static CApplicationStrings application;
    return s_strings ? *s_strings : application;
}

void SetMenuStrings(IMenuStrings* strings)
{
    // The pointer is kept, not owned: the source must live until another one or null is set.
    s_strings = strings;
}

// The read order is the record's layout. The blocks and fields follow each other without tags, so
// a read that is moved or dropped shifts every value after it.
void CTemplateMenuAnimatedButton::Load(CMemoryStream* s)
{
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    SMenuOptionTextsBlock::Load(s);
    SMenuAlignBlock::Load(s);
    s->Read(clickSound);
    s->Read(script);
    reserved = s->ReadInt();
    reservedFlag = s->ReadChar() != 0;
    visible = s->ReadChar() != 0;
    enabled = s->ReadChar() != 0;
    s->Read(text);
    layoutFrame = s->ReadInt();
    layoutFrameModule = s->ReadInt();
    for (int32_t& a : animations)
        a = s->ReadInt();
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuAnimatedButton::CMenuAnimatedButton() : IMenuObject(MENU_TEMPLATE_BUTTON)
{
    m_sprite = new CMenuSprite(this);
}

CMenuAnimatedButton::~CMenuAnimatedButton()
{
    // A button deleted in the middle of its click would leave its id in m_clickedButton, and
    // CanSendTouchEvents refuses touches while an id stands there.
    CMenuManager* m = CMenuManager::Singleton;
    if (m && m->m_clickedButton == m_id && m_state == 4)
        m->m_clickedButton = -1;
}

void CMenuAnimatedButton::Load(CMemoryStream* s)
{
    // The record is read whole before anything is applied, so a record cut short leaves the button
    // without id or parent.
    CTemplateMenuAnimatedButton record;
    record.Load(s);
    if (s->HasError())
        return; // the loader frees the button: its record was cut short
    Load(&record);
}

void CMenuAnimatedButton::Load(CTemplateMenuAnimatedButton* r)
{
    m_id = r->id;
    // The id is set before the button joins its parent, and the click handler below is looked up
    // with it too.
    JoinParent(r->parentId);
    m_visibleAtStart = r->visible;
    m_enabledAtStart = r->enabled;
    m_font = r->fonts.empty() ? -1 : r->fonts[0];
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_align.vertical = r->vertical;
    m_align.horizontal = r->horizontal;
    m_textName = r->text;
    m_clickSoundName = r->clickSound;
    m_layoutFrame = r->layoutFrame;
    m_layoutFrameModule = r->layoutFrameModule;
    for (int i = 0; i < 5; ++i)
        m_animations[i] = r->animations[i];
    m_reserved = r->reserved;
    m_reservedFlag = r->reservedFlag;
    m_alternatives.clear();
    // Names without a string id are left out, so m_alternativeCount can be smaller than the number
    // of texts in the record. Three names with one unknown give a cycle of two.
    for (const std::string& name : r->texts) {
        const int id = MenuStrings().GetStringIdFromName(name.c_str());
        if (id >= 0)
            m_alternatives.push_back(id);
    }
    m_alternativeCount = int32_t(m_alternatives.size());
    m_alternativeIndex = 0;
    m_clickHandler = LoadMenuHandler(r->script, "menu_button", m_id, "OnClick");
}

// Runs after Load, and after the sprites are loaded, since it looks them up by the indices that
// Load stored. State 1 comes last because it plays an animation on the sprite set here.
void CMenuAnimatedButton::Init()
{
    m_stringId = MenuStrings().GetStringIdFromName(m_textName.c_str());
    m_sprite->SetSprite(CMenuManager::GetSprite(unsigned(m_layoutSprite)),
                        CMenuManager::GetSprite(unsigned(m_animationSprite)), m_layoutFrame,
                        m_layoutFrameModule);
    m_clickSound = AuvoSoundManager::Singleton
                       ? AuvoSoundManager::Singleton->GetSoundIdFromName(m_clickSoundName.c_str())
                       : nullptr;
    SetEnabled(m_enabledAtStart);
    SetVisible(m_visibleAtStart);
    SetState(1);
}

// The one place that changes m_state, so the manager's m_clickedButton stays in step: state 4
// claims it, and any other state releases it if this button holds it. m_nextState is what Update
// enters when the animation ends. A number outside 0 to 5 is stored but changes neither animation
// nor next state.
void CMenuAnimatedButton::SetState(int state)
{
    CMenuManager* m = CMenuManager::Singleton;
    if (state == 4) {
        if (m)
            m->m_clickedButton = m_id;
    } else if (m && m->m_clickedButton == m_id) {
        m->m_clickedButton = -1;
    }
    m_state = state;
    switch (state) {
    case 0:
        m_nextState = 0;
        break;
    case 1:
        m_sprite->PlayAnim(m_animations[0], false);
        m_nextState = 2;
        break;
    case 2:
        m_sprite->PlayAnim(m_animations[1], true);
        m_nextState = 3;
        break;
    case 3:
        m_sprite->PlayAnim(m_animations[2], true);
        m_nextState = 3;
        break;
    case 4:
        m_sprite->PlayAnim(m_animations[3], false);
        m_nextState = 2;
        break;
    case 5:
        m_sprite->PlayAnim(m_animations[4], false);
        m_nextState = 0;
        break;
    default:
        break;
    }
}

void CMenuAnimatedButton::SetAnimations(int anim)
{
    SetAnimations(anim, anim, anim, anim, anim);
}

void CMenuAnimatedButton::SetAnimations(int a1, int a2, int a3, int a4, int a5)
{
    const int32_t a[5] = {a1, a2, a3, a4, a5};
    for (int i = 0; i < 5; ++i)
        m_animations[i] = a[i];
    // Entering the current state again plays the new animation at once instead of at the next
    // change of state.
    SetState(m_state);
}

void CMenuAnimatedButton::Update(int dt)
{
    m_sprite->Update(dt);
    if (!m_sprite->IsFinished())
        return;
    // Outside a click the end of an animation just leads on: 1 to 2, 2 to 3, 5 to 0, while 3 and 0
    // repeat themselves.
    if (m_state != 4) {
        SetState(m_nextState);
        return;
    }
    // The click is released before its handler starts, so the script meets a button back in state
    // 2 and m_clickedButton free.
    SetState(2);
    m_sprite->Update(0);
    CMenuManager* m = CMenuManager::Singleton;
    if (!m || !m->GetTopScreen())
        return;
    // The text moves on before the handler starts, and wraps: with three alternatives, index 2 is
    // followed by 0. A fixed string id switches the cycle off.
    if (m_stringId < 0 && m_alternativeCount > 0)
        m_alternativeIndex = (m_alternativeIndex + 1) % m_alternativeCount;
    if (m_clickHandler >= 0 && CLuaScriptManager::Singleton)
        CLuaScriptManager::Singleton->StartFunction(m_clickHandler, 0, nullptr, m_id);
    m->ConstructZeusArray(true);
}

const char* CMenuAnimatedButton::GetCurrentText() const
{
    // A fixed string id wins over the alternatives. With neither, the result is null.
    int id = m_stringId;
    if (id < 0) {
        if (m_alternativeIndex < 0 || m_alternativeIndex >= m_alternativeCount)
            return nullptr;
        id = m_alternatives[size_t(m_alternativeIndex)];
    }
    return MenuStrings().GetString(id);
}

int CMenuAnimatedButton::GetTextAnchorX() const
{
    const int w = m_sprite->GetTextRectW();
    // Moves the anchor inside the text rectangle by the alignment: for a width of 100, value 1
    // adds 50, value 2 adds 100, and any other value adds 0.
    const int add = m_align.horizontal == 1 ? w / 2 : m_align.horizontal == 2 ? w : 0;
    return m_sprite->GetTextRectX() + add + m_sprite->GetLayoutRectX() +
           m_sprite->GetCurrentAFrameOffsetX();
}

int CMenuAnimatedButton::GetTextAnchorY() const
{
    const int h = m_sprite->GetTextRectH();
    const int add = m_align.vertical == 1 ? h / 2 : m_align.vertical == 2 ? h : 0;
    return m_sprite->GetTextRectY() + add + m_sprite->GetLayoutRectY() +
           m_sprite->GetCurrentAFrameOffsetY();
}

int CMenuAnimatedButton::GetTextAlign() const
{
    return m_align.AnchorFlags();
}

void CMenuAnimatedButton::Render()
{
    if (!m_visible || m_state == 0)
        return;
    m_sprite->Render();
    DrawMenuText(m_font, GetCurrentText(), GetTextAnchorX(), GetTextAnchorY(), GetTextAlign(),
                 m_enabled);
}

void CMenuAnimatedButton::Touch(float x, float y, int phase)
{
    // Touches count in states 2 and 3 alone, so a button that is still appearing or already
    // clicked ignores them.
    if (!m_enabled || !m_visible || (m_state != 2 && m_state != 3))
        return;
    if (!MenuTouchPoint(this, x, y)) {
        SetState(2);
        return;
    }
    const bool inside = MenuRectContains(m_sprite->GetCollisionRect(), x, y);
    // Began and moved are handled alike: a finger that lands outside and slides in presses the
    // button, and one that slides out releases it without a click.
    if (phase != TOUCH_ENDED) {
        SetState(inside ? 3 : 2);
        return;
    }
    if (inside) {
        if (AuvoSoundManager::Singleton && m_clickSound)
            AuvoSoundManager::Singleton->Play(m_clickSound, false, 0, 1, false);
        SetState(4);
    } else {
        SetState(2);
    }
}

void CMenuAnimatedButton::OnTouchBegan(float x, float y)
{
    Touch(x, y, TOUCH_BEGAN);
}

void CMenuAnimatedButton::OnTouchMoved(float x, float y)
{
    Touch(x, y, TOUCH_MOVED);
}

void CMenuAnimatedButton::OnTouchEnded(float x, float y)
{
    Touch(x, y, TOUCH_ENDED);
}

void CMenuAnimatedButton::OnTouchCancelled()
{
    // Returns to state 2 without passing through 4, so a cancelled touch starts no handler.
    if (m_enabled && m_visible && (m_state == 2 || m_state == 3))
        SetState(2);
}

void CMenuAnimatedButton::OnEvent(const std::string& name, float)
{
    std::string arg;
    if (StartsWith(name, "SetSprite ", arg)) {
        // The extension is optional in the event: "SetSprite abc" and "SetSprite abc.bsprite" ask
        // for the same sprite.
        if (arg.find(".bsprite") == std::string::npos)
            arg += ".bsprite";
        m_sprite->SetDisplaySprite(CSpriteManager::Singleton
                                       ? CSpriteManager::Singleton->GetSprite(arg.c_str())
                                       : nullptr);
    } else if (StartsWith(name, "SetAllAnimationsId ", arg)) {
        SetAnimations(std::atoi(arg.c_str()));
    } else if (StartsWith(name, "SetStringId ", arg)) {
        m_stringId = std::atoi(arg.c_str());
    } else if (StartsWith(name, "SetString ", arg)) {
        // A name with no string id gives a negative value here, and the text falls back to the
        // alternatives.
        m_stringId = MenuStrings().GetStringIdFromName(arg.c_str());
    }
}

void CMenuAnimatedButton::SetEnabled(bool enabled)
{
    // The colour is set before the flags are compared, so the call from Init tints the sprite even
    // when the enabled flag already has that value.
    m_sprite->m_color = enabled ? vantry::video::SColor(255, 255, 255, 255)
                                : vantry::video::SColor(80, 80, 80, 255);
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

void CMenuAnimatedButton::SetVisible(bool visible)
{
    if (m_visible != visible)
        IMenuObject::SetVisible(visible);
}

bool CMenuAnimatedButton::IsSelectable()
{
    // These ids are refused even when the button is visible, enabled and has a click sound name
    // with an underscore.
    static const int arrows[] = {1006, 1007, 31912, 31913, 1111, 1112, 31161, 31162};
    if (!m_visible || !m_enabled || m_clickSoundName.find('_') == std::string::npos)
        return false;
    for (int a : arrows)
        if (a == m_id)
            return false;
    return true;
}

void CMenuAnimatedButton::OnKeyReleased(int key)
{
    if (key == 8)
        SetState(4);
}
