// Text widgets of the 2D menus. CMenuText (template 31013) draws one string aligned in a
// frame module's rectangle, optionally cut to a width. CMenuTextBox (31009) word-wraps a
// string into an area, can be dragged and scrolls by itself, wrapping round like a ticker.
// CMenuAboutTextBox (31012) rolls the credits (string-table entries 451 to 539, the version
// after 453). Texts set at run time are cut to the record's capacity. Main thread only.
#pragma once

#include "game/menus/MenuObjects.h"

#include <string>

struct CTemplateMenuText : SMenuFontsBlock, SMenuSpritesBlock, SMenuAlignBlock
{
    std::string text;
    int32_t layoutFrame = 0, frameModule = 0, capacity = 0, widthLimit = 0;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

// Run-time texts larger than this are not kept, whatever a record's capacity says.
const int MENU_TEXT_CAPACITY_LIMIT = 4096;

// The custom text of the text widgets: at most the record's capacity in bytes (cut at a
// character boundary of the UTF-8 text); none when the capacity is 0.
struct SMenuCustomText
{
    int32_t capacity = 0;
    std::string text;
    bool custom = false;
    void Set(const char* value);
};

class CMenuText : public IMenuObject
{
public:
    CMenuText();

    void Load(CMemoryStream* s) override;
    virtual void Load(CTemplateMenuText* record);
    void Init() override;
    void Render() override;
    void OnEvent(const std::string& name, float value) override;

    void SetState(int state) { m_state = state; }
    // Keeps a custom text shown.
    void SetStringId(int id) { m_stringId = id; }
    void SetCustomText(const char* text) { m_custom.Set(text); }
    int GetTextAnchorX() const;
    int GetTextAnchorY() const;
    int GetTextAlign() const;
    // The text drawn now: the custom text, the string of the id, or null.
    const char* GetCurrentText() const;

    int32_t m_font = -1;
    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    std::string m_textName;
    int32_t m_layoutFrame = 0, m_frameModule = 0;
    SMenuAlignBlock m_align;
    int32_t m_widthLimit = 0;
    int32_t m_stringId = -1;
    SMenuCustomText m_custom;
    int32_t m_state = 0;
    int32_t m_x = 0, m_y = 0, m_w = 0, m_h = 0;
};

struct CTemplateMenuTextBox : SMenuFontsBlock, SMenuSpritesBlock, SMenuAlignBlock
{
    std::string text;
    int32_t layoutFrame = 0, topLeftModule = 0, bottomRightModule = 0;
    bool scrollX = false, scrollY = false;
    float speedX = 0, speedY = 0;
    bool reserved[2] = {false, false};
    int32_t wrapX = 0, wrapY = 0, capacity = 0;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

class CMenuTextBox : public IMenuObject
{
public:
    explicit CMenuTextBox(int templateId = MENU_TEMPLATE_TEXT_BOX);

    void Load(CMemoryStream* s) override;
    virtual void Load(CTemplateMenuTextBox* record);
    void Init() override;
    void Update(int ms) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnEvent(const std::string& name, float value) override;
    // Clears a custom text.
    virtual void SetStringById(int id);

    void SetState(int state) { m_state = state; }
    void UpdateScrollX(float dx);
    void UpdateScrollY(float dy);
    int GetTextAnchorX() const;
    int GetTextAnchorY() const;
    int GetTextAlign() const { return m_align.AnchorFlags(); }
    const char* GetCurrentText() const;

    // The word-wrapped text of the text box drawn last, shared by all text boxes.
    static const int SPLIT_CAPACITY = 2048;
    static char m_pTextSplitted[SPLIT_CAPACITY];

    int32_t m_font = -1;
    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    std::string m_textName;
    int32_t m_layoutFrame = 0, m_topLeftModule = 0, m_bottomRightModule = 0;
    bool m_scrollX = false, m_scrollY = false;
    float m_speedX = 0, m_speedY = 0;
    bool m_reserved[2] = {false, false};
    int32_t m_wrapX = 0, m_wrapY = 0;
    SMenuAlignBlock m_align;
    int32_t m_stringId = -1;
    SMenuCustomText m_custom;
    int32_t m_state = 0;
    vantry::core::rect<int16_t> m_area = vantry::core::rect<int16_t>(0, 0, 0, 0);
    int16_t m_areaX = 0, m_areaY = 0, m_areaW = 0, m_areaH = 0;
    float m_touchStartX = 0, m_touchStartY = 0, m_lastTouchX = 0, m_lastTouchY = 0;
    float m_scrollPosX = 0, m_scrollPosY = 0;
    bool m_touching = false;

protected:
    void Drag(float x, float y);
};

class CMenuAboutTextBox : public CMenuTextBox
{
public:
    CMenuAboutTextBox() : CMenuTextBox(MENU_TEMPLATE_ABOUT_TEXT_BOX) {}
    void Update(int ms) override;
    void Render() override;

    int32_t m_totalHeight = 0;
};
