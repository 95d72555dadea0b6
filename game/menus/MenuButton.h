// CMenuAnimatedButton (template 3004): a sprite-animated button with a text, a click sound, a
// Lua click handler ("Obj%d_OnClick"), alternative texts it cycles through on each click when no
// fixed text is set, and string events that change its sprite, animations and text. States:
// 0 hidden, 1 appearing, 2 idle, 3 pressed, 4 clicked (touches wait until it ends), 5
// disappearing. Main thread only.
#pragma once

#include "game/menus/MenuObjects.h"
#include "game/sound/SoundId.h"

#include <string>
#include <vector>

struct CTemplateMenuAnimatedButton : SMenuFontsBlock,
                                     SMenuSpritesBlock,
                                     SMenuOptionTextsBlock,
                                     SMenuAlignBlock
{
    std::string clickSound;
    std::string script;
    int32_t reserved = 0;
    bool reservedFlag = false;
    bool visible = false;
    bool enabled = false;
    std::string text;
    int32_t layoutFrame = 0;
    int32_t layoutFrameModule = 0;
    int32_t animations[5] = {0, 0, 0, 0, 0};
    int32_t id = 0;
    int32_t parentId = 0;
    void Load(CMemoryStream* s);
};

// Where the menus take their texts: the application's string tables by default.
class IMenuStrings
{
public:
    virtual ~IMenuStrings() = default;
    virtual int GetStringIdFromName(const char* name) = 0;
    // Null when the id names no text.
    virtual const char* GetString(int id) = 0;
};
IMenuStrings& MenuStrings();
// Null restores the application's tables.
void SetMenuStrings(IMenuStrings* strings);

class CMenuAnimatedButton : public IMenuObject
{
public:
    CMenuAnimatedButton();
    ~CMenuAnimatedButton() override;

    void Load(CMemoryStream* s) override;
    void Init() override;
    void Update(int dt) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnTouchCancelled() override;
    void OnEvent(const std::string& name, float value) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    bool IsSelectable() override;
    bool IsActive() override { return m_state == 3 || m_state == 4; }
    void SetActive(bool active) override { SetState(active ? 3 : 2); }
    void OnKeyPressed(int) override {}
    void OnKeyReleased(int key) override;
    virtual void Load(CTemplateMenuAnimatedButton* record);

    void SetState(int state);
    void SetAnimations(int anim);
    void SetAnimations(int a1, int a2, int a3, int a4, int a5);
    void SetStringById(int id) { m_stringId = id; }
    int GetTextAnchorX() const;
    int GetTextAnchorY() const;
    int GetTextAlign() const;
    // The text drawn now, or null.
    const char* GetCurrentText() const;

    bool m_visibleAtStart = false;
    bool m_enabledAtStart = false;
    int32_t m_font = -1;
    int32_t m_layoutSprite = 0;
    int32_t m_animationSprite = 0;
    SMenuAlignBlock m_align;
    std::string m_textName;
    std::string m_clickSoundName;
    int32_t m_layoutFrame = 0;
    int32_t m_layoutFrameModule = 0;
    int32_t m_animations[5] = {0, 0, 0, 0, 0};
    int32_t m_reserved = 0;
    bool m_reservedFlag = false;
    int32_t m_stringId = -1;
    int32_t m_state = 0;
    int32_t m_nextState = 0;
    int32_t m_clickHandler = -1;
    SoundId m_clickSound = nullptr;
    std::vector<int32_t> m_alternatives;
    int32_t m_alternativeIndex = 0;
    int32_t m_alternativeCount = 0;

private:
    void Touch(float x, float y, int phase);
};
