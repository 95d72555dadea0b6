// CMenuSlider (template 4109): a knob dragged along a bar between a minimum and a maximum, with a
// label and a Lua handler ("Obj%d_OnSlide") started while it moves. CMenuSwitch (template
// 31007): an on/off toggle with a label, an "on" and an "off" text and a handler for each
// direction ("Obj%d_OnSwitchOn", "Obj%d_OnSwitchOff"). Main thread only.
#pragma once

#include "game/menus/MenuObjects.h"
#include "game/sound/SoundId.h"

#include <string>

// The record carries names for the label, the sound and the script, but plain numbers for frames
// and animations. CMenuSlider has room for both the label and sound names and what they resolve
// to, so a change to one of these fields usually touches both types.
struct CTemplateMenuSlider : SMenuFontsBlock, SMenuSpritesBlock
{
    std::string label;
    int32_t layoutFrame = 0, barFrameModule = 0, knobFrameModule = 0, labelFrameModule = 0;
    int32_t barAnim = 0, knobIdleAnim = 0, knobDragAnim = 0;
    std::string slideSound;
    std::string script;
    float minimum = 0.0f, maximum = 1.0f;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

class CMenuSlider : public IMenuObject
{
public:
    CMenuSlider();
    ~CMenuSlider() override;

    void Load(CMemoryStream* s) override;
    void Load(CTemplateMenuSlider* record);
    void Init() override;
    void Update(int dt) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnEvent(const std::string& name, float value) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    // Visibility alone decides: m_enabled is not looked at here, whereas CMenuSwitch below also
    // needs it. A disabled slider that is still visible therefore stays selectable.
    bool IsSelectable() override { return m_visible; }
    // State 1 is the one that counts as active, and SetActive asks for that same number, so the
    // two must change together.
    bool IsActive() override { return m_state == 1; }
    void SetActive(bool active) override { SetState(active ? 1 : 0); }
    void OnKeyReleased(int key) override;

    void SetState(int state);
    // The knob's value; the minimum when the bar leaves the knob no room or the range is empty.
    float GetValue() const;
    void SetValue(float value);
    void UpdateSlider(int x, int y);
    CMenuSprite* GetKnobSprite() const { return m_knob; }

    int32_t m_font = -1;
    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    std::string m_labelName;
    int32_t m_layoutFrame = 0, m_barFrameModule = 0, m_knobFrameModule = 0;
    int32_t m_labelFrameModule = 0;
    std::string m_slideSoundName;
    int32_t m_state = 0;
    int32_t m_barAnim = 0, m_knobIdleAnim = 0, m_knobDragAnim = 0;
    float m_minimum = 0.0f, m_maximum = 1.0f;
    // Starts at -1, outside the range of real handlers; the sweep's code likewise starts a handler
    // only when its id is not negative.
    int32_t m_slideHandler = -1;
    CMenuSprite* m_knob = nullptr;
    SoundId m_slideSound = nullptr;
    int32_t m_labelId = -1;
    int16_t m_labelX = 0, m_labelY = 0;

private:
    bool OnSlider(float x, float y) const;
    void StartHandler();
};

struct CTemplateMenuSwitch : SMenuFontsBlock, SMenuSpritesBlock
{
    std::string sound, script;
    bool on = false;
    std::string label, onText, offText;
    int32_t layoutFrame = 0, layoutFrameModule = 0, labelFrameModule = 0;
    int32_t onIdle = 0, onPressed = 0, offIdle = 0, offPressed = 0;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

// The number for "active" differs from the slider's: here it is 2, and SetActive(false) asks for 1
// rather than 0. Code that compares m_state directly cannot be shared between the two classes.
class CMenuSwitch : public IMenuObject
{
public:
    CMenuSwitch();

    void Load(CMemoryStream* s) override;
    // Virtual, unlike the slider's counterpart, so a derived class can replace the way a record is
    // taken over. An override must keep the exact parameter type, or it hides this method instead
    // of replacing it.
    virtual void Load(CTemplateMenuSwitch* record);
    void Init() override;
    void Update(int dt) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnTouchCancelled() override;
    void OnEvent(const std::string& name, float value) override;
    void SetEnabled(bool enabled) override;
    // Needs a visible and enabled switch, and the id 31090 is refused even then. A switch given
    // that id can never be selected, whatever its state.
    bool IsSelectable() override { return m_visible && m_enabled && m_id != 31090; }
    bool IsActive() override { return m_state == 2; }
    void SetActive(bool active) override { SetState(active ? 2 : 1); }
    void OnKeyReleased(int key) override;

    void SetState(int state);
    void SetOnOffState(bool on);
    int GetOnOffTextAnchorX() const;
    int GetOnOffTextAnchorY() const;

    int32_t m_labelFont = -1, m_onFont = -1, m_offFont = -1;
    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    // The on/off position is kept apart from m_state. IsActive looks at m_state alone, so a switch
    // that is on need not be active.
    bool m_on = false;
    std::string m_soundName, m_labelName, m_onTextName, m_offTextName;
    int32_t m_layoutFrame = 0, m_layoutFrameModule = 0, m_labelFrameModule = 0;
    int32_t m_onIdle = 0, m_onPressed = 0, m_offIdle = 0, m_offPressed = 0;
    SoundId m_sound = nullptr;
    int32_t m_labelId = -1, m_onTextId = -1, m_offTextId = -1;
    int32_t m_state = 0;
    int32_t m_nextState = 0;
    int16_t m_labelX = 0, m_labelY = 0, m_onX = 0, m_onY = 0, m_offX = 0, m_offY = 0;
    // One handler for each direction, both -1 until set, so a script may supply one without the
    // other.
    int32_t m_onHandler = -1, m_offHandler = -1;

private:
    void Toggle();
    void Touch(float x, float y, bool ended);
};
