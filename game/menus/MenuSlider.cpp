/*
 * Implements two touch widgets of the 2D menus, a slider and an on/off switch, which play sounds
 * and start script handlers when the player uses them. Load copies a parsed record and resolves
 * the handlers; Init then looks up strings, sprites and sounds by the stored names and enters the
 * idle state. The slider computes its value from the knob's position, so setting a value means
 * moving the knob. The switch keeps its value in m_on and uses m_state for the idle or pressed
 * look. Changes that come in through OnEvent alter the value without starting a handler.
 */
#include "game/menus/MenuSlider.h"

#include "game/app/CMemoryStream.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Sprite.h"
#include "game/script/CLuaScriptManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <cmath>
#include <cstdio>

namespace {

void StartHandler(int handler, int owner)
{
    // A negative reference stands for no handler, so widgets can call this without checking first.
    // The owner is the id of the widget that starts the function.
    if (handler >= 0 && CLuaScriptManager::Singleton)
        CLuaScriptManager::Singleton->StartFunction(handler, 0, nullptr, owner);
}

void PlaySound(SoundId sound)
{
    // A null sound is skipped, which pairs with SoundFromName returning null when there is no
    // sound manager.
    if (AuvoSoundManager::Singleton && sound)
        AuvoSoundManager::Singleton->Play(sound, false, 0, 1, false);
}

SoundId SoundFromName(const std::string& name)
{
    return AuvoSoundManager::Singleton
               ? AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str())
               : nullptr;
}

// The top-left corner of a frame module's rectangle in the layout sprite.
void LabelPosition(int layoutSprite, int frame, int frameModule, int16_t& x, int16_t& y)
{
    const CSprite::Rect16 r = MenuFModuleRect(layoutSprite, frame, frameModule);
    x = r.UpperLeftCorner.X;
    y = r.UpperLeftCorner.Y;
}

} // namespace

// Slider ---------------------------------------------------------------------------------------

void CTemplateMenuSlider::Load(CMemoryStream* s)
{
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    s->Read(label);
    layoutFrame = s->ReadInt();
    barFrameModule = s->ReadInt();
    knobFrameModule = s->ReadInt();
    labelFrameModule = s->ReadInt();
    barAnim = s->ReadInt();
    knobIdleAnim = s->ReadInt();
    knobDragAnim = s->ReadInt();
    s->Read(slideSound);
    s->Read(script);
    minimum = s->ReadFloat();
    maximum = s->ReadFloat();
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuSlider::CMenuSlider() : IMenuObject(MENU_TEMPLATE_SLIDER)
{
    m_sprite = new CMenuSprite(this);
    m_knob = new CMenuSprite(this);
}

CMenuSlider::~CMenuSlider()
{
    delete m_knob;
}

void CMenuSlider::Load(CMemoryStream* s)
{
    CTemplateMenuSlider record;
    record.Load(s);
    // The widget is filled only after the whole record has been read without error, so a failed
    // read cannot leave it half loaded.
    if (!s->HasError())
        Load(&record);
}

void CMenuSlider::Load(CTemplateMenuSlider* r)
{
    // The id has to be set before the handler lookup at the end of this method, which uses it.
    m_id = r->id;
    JoinParent(r->parentId);
    m_font = r->fonts.empty() ? -1 : r->fonts[0];
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_labelName = r->label;
    m_layoutFrame = r->layoutFrame;
    m_barFrameModule = r->barFrameModule;
    m_knobFrameModule = r->knobFrameModule;
    m_labelFrameModule = r->labelFrameModule;
    m_barAnim = r->barAnim;
    m_knobIdleAnim = r->knobIdleAnim;
    m_knobDragAnim = r->knobDragAnim;
    m_slideSoundName = r->slideSound;
    m_minimum = r->minimum;
    m_maximum = r->maximum;
    m_slideHandler = LoadMenuHandler(r->script, "menu_button", m_id, "OnSlide");
}

void CMenuSlider::Init()
{
    m_labelId = MenuStrings().GetStringIdFromName(m_labelName.c_str());
    CSprite* layout = CMenuManager::GetSprite(unsigned(m_layoutSprite));
    CSprite* animation = CMenuManager::GetSprite(unsigned(m_animationSprite));
    m_sprite->SetSprite(layout, animation, m_layoutFrame, m_barFrameModule);
    m_knob->SetSprite(layout, animation, m_layoutFrame, m_knobFrameModule);
    LabelPosition(m_layoutSprite, m_layoutFrame, m_labelFrameModule, m_labelX, m_labelY);
    m_slideSound = SoundFromName(m_slideSoundName);
    // Comes last because it plays animations on both sprites, which get their layout and animation
    // from the SetSprite calls above.
    SetState(0);
}

void CMenuSlider::SetState(int state)
{
    // State 0 is idle and 1 is dragging; OnTouchMoved moves the knob only in state 1. Another
    // value is stored but leaves the animations as they are.
    m_state = state;
    if (state == 0) {
        m_sprite->PlayAnim(m_barAnim, true);
        m_knob->PlayAnim(m_knobIdleAnim, true);
    } else if (state == 1) {
        m_sprite->PlayAnim(m_barAnim, false);
        m_knob->PlayAnim(m_knobDragAnim, false);
    }
}

void CMenuSlider::Update(int dt)
{
    m_sprite->Update(dt);
    m_knob->Update(dt);
}

// Converts the knob's centre to a share of its travel, which is the bar's width less the knob's.
// With a bar from 100 to 300, a knob 20 wide and m_posX = 200, room is 180 and t = (200 - 100 -
// 10) / 180 = 0.5, so limits of 0 and 10 give 5.
float CMenuSlider::GetValue() const
{
    const CMenuSprite::Rect16 B = m_sprite->GetCollisionRect();
    const CMenuSprite::Rect16 K = m_knob->GetCollisionRect();
    const int k = K.LowerRightCorner.X - K.UpperLeftCorner.X;
    const int room = (B.LowerRightCorner.X - B.UpperLeftCorner.X) - k;
    // A knob as wide as the bar would make the division below divide by zero, and equal limits
    // leave one possible value.
    if (room == 0 || m_maximum == m_minimum)
        return m_minimum;
    const float t = float(m_knob->m_posX - B.UpperLeftCorner.X - k / 2) / float(room);
    return m_minimum + (m_maximum - m_minimum) * t;
}

// The inverse of GetValue: with a bar from 100 to 300, a knob 20 wide and limits 0 and 10, the
// value 5 gives 110 + 180 * 5 / 10 = 200. The value is not held to the slider's limits, so callers
// that need that must check it themselves, as OnKeyReleased does. No handler is started.
void CMenuSlider::SetValue(float value)
{
    const CMenuSprite::Rect16 B = m_sprite->GetCollisionRect();
    const CMenuSprite::Rect16 K = m_knob->GetCollisionRect();
    const int k = K.LowerRightCorner.X - K.UpperLeftCorner.X;
    const int room = (B.LowerRightCorner.X - B.UpperLeftCorner.X) - k;
    const int left = B.UpperLeftCorner.X + k / 2;
    // Limits or values from the file that are not finite give no range either.
    if (room == 0 || m_maximum == m_minimum || !std::isfinite(m_maximum) ||
        !std::isfinite(m_minimum) || !std::isfinite(value)) {
        m_knob->SetPos(left, m_knob->m_posY); // no range: the knob rests at the left end
        return;
    }
    const double x = double(left) + double(room) * double(value - m_minimum) /
                                         double(m_maximum - m_minimum);
    // Keeps a value far outside the limits within the signed 16-bit range, since converting a
    // double too large for int is undefined.
    const double limited = x < -32768.0 ? -32768.0 : x > 32767.0 ? 32767.0 : x;
    m_knob->SetPos(int(limited), m_knob->m_posY);
}

void CMenuSlider::UpdateSlider(int x, int)
{
    // The knob is moved first and its rectangle read afterwards, so the test below sees the new
    // place. If it sticks out of the bar, it is pushed back by the excess: with a bar ending at
    // 300 and a knob 20 wide centred on x = 295, the right edge is 305 and the knob returns to
    // 290.
    m_knob->SetPos(x, m_knob->m_posY);
    const CMenuSprite::Rect16 B = m_sprite->GetCollisionRect();
    const CMenuSprite::Rect16 K = m_knob->GetCollisionRect();
    if (K.UpperLeftCorner.X < B.UpperLeftCorner.X)
        m_knob->SetPos(m_knob->m_posX + (B.UpperLeftCorner.X - K.UpperLeftCorner.X),
                       m_knob->m_posY);
    else if (K.LowerRightCorner.X > B.LowerRightCorner.X)
        m_knob->SetPos(m_knob->m_posX - (K.LowerRightCorner.X - B.LowerRightCorner.X),
                       m_knob->m_posY);
    // Runs on each call, even if the knob ends up where it was, so the handler may start many
    // times during one drag.
    StartHandler();
}

// The global qualifier is needed because this member hides the helper of the same name; without it
// the call would not compile.
void CMenuSlider::StartHandler()
{
    ::StartHandler(m_slideHandler, m_id);
}

bool CMenuSlider::OnSlider(float x, float y) const
{
    // The knob is tested as well as the bar, so a part of it that extends beyond the bar can still
    // be grabbed.
    return MenuRectContains(m_sprite->GetCollisionRect(), x, y) ||
           MenuRectContains(m_knob->GetCollisionRect(), x, y);
}

void CMenuSlider::OnTouchBegan(float x, float y)
{
    if (!MenuTouchPoint(this, x, y) || !OnSlider(x, y)) {
        SetState(0);
        return;
    }
    // A touch on the bar away from the knob also starts a drag, and the knob jumps to it at once.
    SetState(1);
    UpdateSlider(int(x), int(y));
    PlaySound(m_slideSound);
}

void CMenuSlider::OnTouchMoved(float x, float y)
{
    // OnSlider is not asked here, so a drag continues when the finger strays off the bar, and
    // UpdateSlider holds the knob at the end. Once the state has fallen to 0, later moves do not
    // resume the drag.
    if (!MenuTouchPoint(this, x, y))
        SetState(0);
    else if (m_state == 1)
        UpdateSlider(int(x), int(y));
    else
        SetState(0);
}

void CMenuSlider::OnTouchEnded(float x, float y)
{
    // A release off the slider keeps the position of the last move. The sound is stopped and the
    // idle state restored in either case.
    if (MenuTouchPoint(this, x, y) && OnSlider(x, y))
        UpdateSlider(int(x), int(y));
    if (AuvoSoundManager::Singleton && m_slideSound)
        AuvoSoundManager::Singleton->Stop(m_slideSound, 0);
    SetState(0);
}

void CMenuSlider::OnEvent(const std::string& name, float value)
{
    if (name == "SetValue")
        SetValue(value);
}

void CMenuSlider::SetEnabled(bool enabled)
{
    const vantry::video::SColor c = enabled ? vantry::video::SColor(255, 255, 255, 255)
                                            : vantry::video::SColor(0, 0, 0, 255);
    // The tint is written on each call, outside the change test, so the sprites match the flag
    // even when it already had this value.
    m_sprite->m_color = c;
    m_knob->m_color = c;
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

void CMenuSlider::SetVisible(bool visible)
{
    if (m_visible != visible)
        IMenuObject::SetVisible(visible);
}

void CMenuSlider::OnKeyReleased(int key)
{
    if (key != 0 && key != 1)
        return;
    // The step is 0.05 in the slider's own units, not a share of its range: with limits 0 and 1
    // and 180 pixels of travel it is about 9 pixels. SetValue does not stop at the limits, so the
    // result is read back and corrected below.
    SetValue(float(double(GetValue()) + (key == 0 ? -0.05 : 0.05)));
    if (key == 0 && GetValue() < m_minimum)
        SetValue(m_minimum);
    if (key == 1 && GetValue() > m_maximum)
        SetValue(m_maximum);
    StartHandler();
}

void CMenuSlider::Render()
{
    if (!m_visible)
        return;
    m_sprite->Render();
    m_knob->Render();
    if (m_labelId >= 0)
        DrawMenuText(m_font, MenuStrings().GetString(m_labelId), m_labelX, m_labelY, 0, true);
}

// Switch ---------------------------------------------------------------------------------------

void CTemplateMenuSwitch::Load(CMemoryStream* s)
{
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    s->Read(sound);
    s->Read(script);
    on = s->ReadChar() != 0;
    s->Read(label);
    s->Read(onText);
    s->Read(offText);
    layoutFrame = s->ReadInt();
    layoutFrameModule = s->ReadInt();
    labelFrameModule = s->ReadInt();
    onIdle = s->ReadInt();
    onPressed = s->ReadInt();
    offIdle = s->ReadInt();
    offPressed = s->ReadInt();
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuSwitch::CMenuSwitch() : IMenuObject(MENU_TEMPLATE_SWITCH)
{
    m_sprite = new CMenuSprite(nullptr);
}

void CMenuSwitch::Load(CMemoryStream* s)
{
    CTemplateMenuSwitch record;
    record.Load(s);
    if (!s->HasError())
        Load(&record);
}

void CMenuSwitch::Load(CTemplateMenuSwitch* r)
{
    m_id = r->id;
    JoinParent(r->parentId);
    // A font block shorter than three entries leaves the missing fonts unset (no text).
    m_labelFont = r->fonts.size() > 0 ? r->fonts[0] : -1;
    m_onFont = r->fonts.size() > 1 ? r->fonts[1] : -1;
    m_offFont = r->fonts.size() > 2 ? r->fonts[2] : -1;
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_on = r->on;
    m_soundName = r->sound;
    m_labelName = r->label;
    m_onTextName = r->onText;
    m_offTextName = r->offText;
    m_layoutFrame = r->layoutFrame;
    m_layoutFrameModule = r->layoutFrameModule;
    m_labelFrameModule = r->labelFrameModule;
    m_onIdle = r->onIdle;
    m_onPressed = r->onPressed;
    m_offIdle = r->offIdle;
    m_offPressed = r->offPressed;
    // The two handlers are found separately, the second by a name built from the id: id 12 looks
    // for Obj12_OnSwitchOff. Without a script or script manager, m_offHandler is left as it was.
    m_onHandler = LoadMenuHandler(r->script, "menu_switch", m_id, "OnSwitchOn");
    if (CLuaScriptManager::Singleton && !r->script.empty()) {
        char name[64];
        std::snprintf(name, sizeof(name), "Obj%d_OnSwitchOff", m_id);
        m_offHandler = CLuaScriptManager::Singleton->GetFuncRef(name);
    }
    // The record has no starting flags, unlike the rectangle's, so a loaded switch begins enabled
    // and visible.
    SetEnabled(true);
    SetVisible(true);
}

void CMenuSwitch::Init()
{
    m_labelId = MenuStrings().GetStringIdFromName(m_labelName.c_str());
    m_onTextId = MenuStrings().GetStringIdFromName(m_onTextName.c_str());
    m_offTextId = MenuStrings().GetStringIdFromName(m_offTextName.c_str());
    m_sprite->SetSprite(CMenuManager::GetSprite(unsigned(m_layoutSprite)),
                        CMenuManager::GetSprite(unsigned(m_animationSprite)), m_layoutFrame,
                        m_layoutFrameModule);
    LabelPosition(m_layoutSprite, m_layoutFrame, m_labelFrameModule, m_labelX, m_labelY);
    const int hyper = m_sprite->GetHyperFrameFromFModule(m_layoutFrame, m_layoutFrameModule);
    CSprite* layout = CMenuManager::GetSprite(unsigned(m_layoutSprite));
    // Modules 2 and 3 of the hyper frame give the text offsets for on and off. With fewer than
    // four modules the offsets keep their earlier values.
    if (hyper >= 0 && layout && layout->GetFrameModuleCount(hyper) >= 4) {
        CSprite::Rect16 r(0, 0, 0, 0);
        layout->GetFModuleRect(r, hyper, 2, 0, 0, 0);
        m_onX = r.UpperLeftCorner.X;
        m_onY = r.UpperLeftCorner.Y;
        layout->GetFModuleRect(r, hyper, 3, 0, 0, 0);
        m_offX = r.UpperLeftCorner.X;
        m_offY = r.UpperLeftCorner.Y;
    }
    m_sound = SoundFromName(m_soundName);
    SetState(1);
}

// State 1 is idle, 2 is pressed and 0 is inert: Render draws nothing and touches are ignored. The
// animation depends on m_on too, so m_on must be updated before this is called.
void CMenuSwitch::SetState(int state)
{
    m_state = state;
    if (state == 1) {
        m_sprite->PlayAnim(m_on ? m_onIdle : m_offIdle, true);
        m_nextState = 2;
    } else if (state == 2) {
        m_sprite->PlayAnim(m_on ? m_onPressed : m_offPressed, true);
        m_nextState = 1;
    } else if (state == 0) {
        m_nextState = 0;
    }
}

void CMenuSwitch::SetOnOffState(bool on)
{
    m_on = on;
    // Entering the current state again picks the animation for the new m_on. Unlike Toggle, this
    // plays no sound and starts no handler.
    SetState(m_state);
}

void CMenuSwitch::Update(int dt)
{
    m_sprite->Update(dt);
}

void CMenuSwitch::Toggle()
{
    // Flipped first, because both the idle animation and the choice of handler below read the new
    // value.
    m_on = !m_on;
    PlaySound(m_sound);
    SetState(1);
    StartHandler(m_on ? m_onHandler : m_offHandler, m_id);
}

void CMenuSwitch::Touch(float x, float y, bool ended)
{
    if (!m_enabled || !m_visible || (m_state != 1 && m_state != 2))
        return;
    // The cast below is valid only for a parent made from the screen template. With another
    // parent, or none, the point is not converted and counts as outside.
    CMenuContainer* screen = m_parent && m_parent->m_templateId == MENU_TEMPLATE_SCREEN
                                 ? m_parent
                                 : nullptr;
    float sx = 0, sy = 0;
    const bool converted =
        screen && static_cast<CMenuScreen*>(screen)->ScreenCoordsToProjectedScreen(x, y, sx, sy);
    const bool inside = converted && MenuRectContains(m_sprite->GetCollisionRect(), sx, sy);
    if (!ended) {
        // Sliding off the switch shows it idle again and sliding back presses it again; the value
        // changes only on release.
        SetState(inside ? 2 : 1);
        return;
    }
    if (inside)
        Toggle();
    // Covers a release outside, where Toggle has not run and the pressed look could otherwise
    // remain.
    SetState(1);
}

void CMenuSwitch::OnTouchBegan(float x, float y)
{
    Touch(x, y, false);
}

void CMenuSwitch::OnTouchMoved(float x, float y)
{
    Touch(x, y, false);
}

void CMenuSwitch::OnTouchEnded(float x, float y)
{
    Touch(x, y, true);
}

void CMenuSwitch::OnTouchCancelled()
{
    // Drops the pressed look without toggling, so a cancelled touch leaves the value alone.
    if (m_enabled && m_visible && (m_state == 1 || m_state == 2))
        SetState(1);
}

void CMenuSwitch::OnKeyReleased(int key)
{
    if (key == 8)
        Toggle();
}

void CMenuSwitch::OnEvent(const std::string& name, float)
{
    if (name == "SwitchOn")
        SetOnOffState(true);
    else if (name == "SwitchOff")
        SetOnOffState(false);
}

void CMenuSwitch::SetEnabled(bool enabled)
{
    m_sprite->m_color = enabled ? vantry::video::SColor(255, 255, 255, 255)
                                : vantry::video::SColor(80, 80, 80, 255);
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

int CMenuSwitch::GetOnOffTextAnchorX() const
{
    // Adding the current animation frame's offset lets the text move with the artwork: a layout at
    // 100, an offset of 30 and a frame shifted by 2 put it at 132.
    return m_sprite->GetLayoutRectX() + (m_on ? m_onX : m_offX) +
           m_sprite->GetCurrentAFrameOffsetX();
}

int CMenuSwitch::GetOnOffTextAnchorY() const
{
    return m_sprite->GetLayoutRectY() + (m_on ? m_onY : m_offY) +
           m_sprite->GetCurrentAFrameOffsetY();
}

void CMenuSwitch::Render()
{
    if (!m_visible || m_state == 0)
        return;
    m_sprite->Render();
    if (m_labelId >= 0)
        DrawMenuText(m_labelFont, MenuStrings().GetString(m_labelId), m_labelX, m_labelY, 0,
                     m_enabled);
    // Both texts must have been found, even though one is drawn at a time; otherwise neither state
    // shows text.
    if (m_onTextId >= 0 && m_offTextId >= 0)
        DrawMenuText(m_on ? m_onFont : m_offFont,
                     MenuStrings().GetString(m_on ? m_onTextId : m_offTextId),
                     GetOnOffTextAnchorX(), GetOnOffTextAnchorY(), 17, m_enabled);
}
