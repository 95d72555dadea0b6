/*
 * Draws three kinds of menu text: a plain text, a scrolling text box and a credits roll built on
 * that box. A record read from the stream is copied into the object by Load, Init then resolves
 * the string name and turns sprite modules into pixel positions, and Render draws nothing while
 * the state is still 0. The text shown is either a string id or a run-time text set through
 * events. Text boxes share one static buffer, which Render fills with the wrapped text and Update
 * measures to know where scrolling wraps. The credits roll instead takes its extent from the
 * height its last Render added up.
 */
#include "game/menus/MenuTexts.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/Font.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// String ids of the credits, both ends included; the entry at CREDITS_VERSION_AFTER gets the
// application version appended.
const int CREDITS_FIRST = 451;
const int CREDITS_VERSION_AFTER = 453;
const int CREDITS_LAST = 539;
// Counts the terminating zero, so an entry holds at most 1023 characters.
const int CREDITS_BUFFER = 1024;

// A text event: the argument after the prefix when name starts with it.
bool EventArgument(const std::string& name, const char* prefix, std::string& argument)
{
    // The prefixes include their trailing space, so "SetStringId 5" does not match "SetString "
    // and the order of the tests in TextEvent does not matter. A name shorter than the prefix
    // compares unequal.
    const std::size_t n = std::strlen(prefix);
    if (name.compare(0, n, prefix) != 0)
        return false;
    argument = name.substr(n);
    return true;
}

int StringIdFromName(const std::string& name)
{
    return MenuStrings().GetStringIdFromName(name.c_str());
}

// Gives the point the text is aligned to, not its left or top edge; the font gets matching anchor
// flags. With start 100 and size 50, alignment 1 gives 125, alignment 2 gives 150 and other values
// give 100.
int Anchor(int start, int size, int alignment)
{
    return start + (alignment == 1 ? size / 2 : alignment == 2 ? size : 0);
}

// Sets a font's menu colour and palette for the life of the object.
class CFontStyle
{
public:
    // The font is dereferenced at once, so callers test it for null first. The object must stay in
    // scope until the last draw call that needs the style.
    CFontStyle(CFont* font, int index) : m_font(font), m_saved(font->m_color)
    {
        // The colour is unpacked from the lowest byte up: 0x11223344 passes 0x44, 0x33, 0x22, 0x11
        // in that order.
        const uint32_t c = CMenuManager::GetFontColor(unsigned(index));
        font->m_color = vantry::video::SColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16),
                                              uint8_t(c >> 24));
        font->SetPalette(CMenuManager::GetFontPalette(unsigned(index)));
    }
    ~CFontStyle()
    {
        // The font object is shared between widgets, so the style must not outlive the drawing.
        // The colour goes back to its saved value, while the palette goes to 0 whatever it was
        // before.
        m_font->SetPalette(0);
        m_font->m_color = m_saved;
    }
    // A copy would restore the font a second time, possibly in the middle of another widget's
    // drawing.
    CFontStyle(const CFontStyle&) = delete;
    CFontStyle& operator=(const CFontStyle&) = delete;

private:
    CFont* m_font;
    vantry::video::SColor m_saved;
};

CFont* MenuFont(int index)
{
    // Widgets store -1 when their record lists no font. The test must come before the cast, which
    // would turn -1 into a huge index.
    return index >= 0 ? CMenuManager::GetFont(unsigned(index)) : nullptr;
}

// The run-time text events shared by the text widgets; true when the event was one of them.
bool TextEvent(const std::string& name, int32_t& stringId, SMenuCustomText& custom)
{
    std::string argument;
    if (EventArgument(name, "SetStringId ", argument)) {
        // Choosing a string id drops the custom flag, otherwise CurrentText would go on preferring
        // the run-time text.
        stringId = std::atoi(argument.c_str());
        custom.custom = false;
        return true;
    }
    if (EventArgument(name, "SetString ", argument)) {
        stringId = StringIdFromName(argument);
        custom.custom = false;
        return true;
    }
    if (EventArgument(name, "SetText ", argument)) {
        // With a capacity of 0 the text is ignored and the old one stays, yet the event still
        // counts as handled.
        custom.Set(argument.c_str());
        return true;
    }
    return false;
}

const char* CurrentText(const SMenuCustomText& custom, int stringId)
{
    // Run-time text wins over the string id. Null means there is nothing to show, and callers skip
    // drawing.
    if (custom.custom)
        return custom.text.c_str();
    return stringId >= 0 ? MenuStrings().GetString(stringId) : nullptr;
}

// A size or position in pixels from data, bounded to the sprites' 16-bit range, so scaling it
// and adding to it stay inside the int range.
int32_t BoundedPixels(int32_t pixels)
{
    return pixels < -32768 ? -32768 : (pixels > 32767 ? 32767 : pixels);
}

// The record's capacity, bounded: data cannot make a run-time text take more.
int32_t BoundedCapacity(int32_t capacity)
{
    // A negative capacity becomes 0, which makes SMenuCustomText::Set refuse run-time text.
    return capacity < 0 ? 0 : (capacity > MENU_TEXT_CAPACITY_LIMIT ? MENU_TEXT_CAPACITY_LIMIT
                                                                     : capacity);
}

} // namespace

// A longer text is cut at the capacity, and back to the start of a UTF-8 sequence it would
// split.
void SMenuCustomText::Set(const char* value)
{
    if (capacity <= 0 || !value)
        return;
    std::size_t n = std::strlen(value);
    if (n > std::size_t(capacity)) {
        n = std::size_t(capacity);
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence. With capacity 4 and "abc" followed
        // by a two-byte character, value[4] is a continuation byte, so n steps back to 3 and "abc"
        // is kept. Reading value[n] stays in bounds because n is below the string's length here.
        while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80)
            --n;
    }
    text.assign(value, n);
    custom = true;
}

// Text -----------------------------------------------------------------------------------------

void CTemplateMenuText::Load(CMemoryStream* s)
{
    // The reads must follow the order of the fields in the stream; swapping two of them shifts no
    // bytes but fills the wrong fields.
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    SMenuAlignBlock::Load(s);
    s->Read(text);
    layoutFrame = s->ReadInt();
    frameModule = s->ReadInt();
    capacity = s->ReadInt();
    widthLimit = s->ReadInt();
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuText::CMenuText() : IMenuObject(MENU_TEMPLATE_TEXT) {}

void CMenuText::Load(CMemoryStream* s)
{
    CTemplateMenuText record;
    record.Load(s);
    // The record is applied only after a complete read, so a short or damaged stream leaves the
    // widget as it was.
    if (!s->HasError())
        Load(&record);
}

void CMenuText::Load(CTemplateMenuText* r)
{
    m_id = r->id;
    JoinParent(r->parentId);
    m_font = r->fonts.empty() ? -1 : r->fonts[0];
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_align.vertical = r->vertical;
    m_align.horizontal = r->horizontal;
    m_textName = r->text;
    m_layoutFrame = r->layoutFrame;
    m_frameModule = r->frameModule;
    m_custom.capacity = BoundedCapacity(r->capacity);
    m_widthLimit = BoundedPixels(r->widthLimit);
}

void CMenuText::Init()
{
    // Needs the values copied by Load: the string name and the sprite, frame and module numbers.
    m_stringId = StringIdFromName(m_textName);
    m_custom.text.clear();
    const CSprite::Rect16 r = MenuFModuleRect(m_layoutSprite, m_layoutFrame, m_frameModule);
    m_x = r.UpperLeftCorner.X;
    m_y = r.UpperLeftCorner.Y;
    m_w = r.LowerRightCorner.X - r.UpperLeftCorner.X;
    m_h = r.LowerRightCorner.Y - r.UpperLeftCorner.Y;
    m_state = 1;
}

int CMenuText::GetTextAnchorX() const
{
    return Anchor(m_x, m_w, m_align.horizontal);
}

int CMenuText::GetTextAnchorY() const
{
    return Anchor(m_y, m_h, m_align.vertical);
}

int CMenuText::GetTextAlign() const
{
    return m_align.AnchorFlags();
}

const char* CMenuText::GetCurrentText() const
{
    return CurrentText(m_custom, m_stringId);
}

void CMenuText::Render()
{
    if (!m_visible || m_state == 0)
        return;
    const char* text = GetCurrentText();
    CFont* font = MenuFont(m_font);
    if (!text || !font)
        return;
    CFontStyle style(font, m_font);
    // A limit below 1 means no width limit, and the text goes through the plain draw call. The
    // Korean lift of 10 pixels applies to this branch only.
    if (m_widthLimit < 1) {
        const int lift = CFont::GetLanguage() == APP_LANG_KOREAN ? 10 : 0;
        font->DrawString(text, GetTextAnchorX(), GetTextAnchorY() - lift, GetTextAlign(), 255, 0,
                         65536, nullptr);
    } else {
        // The limit is kept in unscaled pixels and scaled here. Load has already bounded it to the
        // 16-bit range.
        const int limit = int(float(m_widthLimit) * GetDeviceScaleFactor());
        font->DrawStringLimitWidth(text, GetTextAnchorX(), GetTextAnchorY(), GetTextAlign(), limit,
                                   255, 0, 65536, nullptr);
    }
}

void CMenuText::OnEvent(const std::string& name, float)
{
    TextEvent(name, m_stringId, m_custom);
}

// Text box -------------------------------------------------------------------------------------

char CMenuTextBox::m_pTextSplitted[CMenuTextBox::SPLIT_CAPACITY] = {};

void CTemplateMenuTextBox::Load(CMemoryStream* s)
{
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    SMenuAlignBlock::Load(s);
    s->Read(text);
    layoutFrame = s->ReadInt();
    topLeftModule = s->ReadInt();
    bottomRightModule = s->ReadInt();
    s->Read(scrollX);
    s->Read(scrollY);
    speedX = s->ReadFloat();
    speedY = s->ReadFloat();
    s->Read(reserved[0]);
    s->Read(reserved[1]);
    wrapX = s->ReadInt();
    wrapY = s->ReadInt();
    capacity = s->ReadInt();
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuTextBox::CMenuTextBox(int templateId) : IMenuObject(templateId) {}

void CMenuTextBox::Load(CMemoryStream* s)
{
    CTemplateMenuTextBox record;
    record.Load(s);
    if (!s->HasError())
        Load(&record);
}

void CMenuTextBox::Load(CTemplateMenuTextBox* r)
{
    const float f = GetDeviceScaleFactor();
    m_id = r->id;
    JoinParent(r->parentId);
    m_font = r->fonts.empty() ? -1 : r->fonts[0];
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_align.vertical = r->vertical;
    m_align.horizontal = r->horizontal;
    m_textName = r->text;
    m_layoutFrame = r->layoutFrame;
    m_topLeftModule = r->topLeftModule;
    m_bottomRightModule = r->bottomRightModule;
    m_scrollX = r->scrollX;
    m_scrollY = r->scrollY;
    // Speeds are scaled to the device here, so Update can treat them as device pixels per second.
    m_speedX = r->speedX * f;
    m_speedY = r->speedY * f;
    m_reserved[0] = r->reserved[0];
    m_reserved[1] = r->reserved[1];
    m_wrapX = int32_t(float(BoundedPixels(r->wrapX)) * f);
    m_wrapY = int32_t(float(BoundedPixels(r->wrapY)) * f);
    m_custom.capacity = BoundedCapacity(r->capacity);
}

void CMenuTextBox::Init()
{
    const float f = GetDeviceScaleFactor();
    m_stringId = StringIdFromName(m_textName);
    m_custom.text.clear();
    const CSprite::Rect16 a = MenuFModuleRect(m_layoutSprite, m_layoutFrame, m_topLeftModule);
    const CSprite::Rect16 b = MenuFModuleRect(m_layoutSprite, m_layoutFrame, m_bottomRightModule);
    // Two modules mark opposite corners: the area runs from the upper left of the first to the
    // lower right of the second. Touches are tested against this rectangle, while clipping and
    // anchoring use the separate position and size below.
    m_area = vantry::core::rect<int16_t>(a.UpperLeftCorner.X, a.UpperLeftCorner.Y,
                                         b.LowerRightCorner.X, b.LowerRightCorner.Y);
    m_areaX = a.UpperLeftCorner.X;
    m_areaY = a.UpperLeftCorner.Y;
    m_areaW = int16_t(b.LowerRightCorner.X - a.UpperLeftCorner.X);
    m_areaH = int16_t(b.LowerRightCorner.Y - a.UpperLeftCorner.Y);
    m_state = 1;
    m_scrollPosX = float(m_wrapX) * f;
    m_scrollPosY = float(m_wrapY) * f;
}

int CMenuTextBox::GetTextAnchorX() const
{
    return Anchor(m_areaX, m_areaW, m_align.horizontal);
}

int CMenuTextBox::GetTextAnchorY() const
{
    return Anchor(m_areaY, m_areaH, m_align.vertical);
}

const char* CMenuTextBox::GetCurrentText() const
{
    return CurrentText(m_custom, m_stringId);
}

void CMenuTextBox::SetStringById(int id)
{
    m_stringId = id;
    m_custom.custom = false;
}

void CMenuTextBox::UpdateScrollX(float dx)
{
    // The scroll flags gate dragging only; the automatic movement in Update does not look at them.
    if (m_scrollX)
        m_scrollPosX += dx;
}

void CMenuTextBox::UpdateScrollY(float dy)
{
    if (m_scrollY)
        m_scrollPosY += dy;
}

// The text leaves one side of the area and comes back from the other: an offset past the
// text's extent on one side moves to the wrap position on the other.
// A step longer than the whole cycle (a speed from data) is folded into the cycle, and a
// position that is not finite or has no cycle to fold into restarts at the wrap position, so
// the drawn position stays far inside the int range.
static float FoldIntoCycle(float scroll, float low, float high)
{
    // NaN would pass through the comparisons below as false, so it is caught first.
    if (!std::isfinite(scroll))
        return high;
    if (scroll >= low && scroll <= high)
        return scroll;
    const float period = high - low;
    // Written as a negated test so that a NaN period is rejected along with zero and negative
    // ones.
    if (!(period > 0.0f) || !std::isfinite(period))
        return high;
    // fmod keeps the sign of its first argument, hence the correction. With low -100, high 50 and
    // scroll -430, the period is 150, fmod(-330, 150) is -30, adding 150 gives 120 and the result
    // is 20, exactly three periods from -430.
    float r = std::fmod(scroll - low, period);
    if (r < 0.0f)
        r += period;
    return low + r;
}

// The overshoot is carried across, so the movement does not jerk at the wrap. With extent 100 and
// wrap 50, -110 becomes 40 and 60 becomes -90.
static float WrapRound(float scroll, float extent, float wrap)
{
    if (scroll < -extent)
        return FoldIntoCycle(wrap - (-scroll - extent), -extent, wrap);
    if (scroll > wrap)
        return FoldIntoCycle(-extent + (scroll - wrap), -extent, wrap);
    return FoldIntoCycle(scroll, -extent, wrap);
}

void CMenuTextBox::Update(int ms)
{
    // A finger on the box stops the automatic movement, but wrapping below still applies to
    // dragged positions. A speed of 30 over 16 ms moves the text by 0.48 pixels.
    if (!m_touching) {
        m_scrollPosY += float(ms) / 1000.0f * m_speedY;
        m_scrollPosX += float(ms) / 1000.0f * m_speedX;
    }
    // Without a font or text the extent stays 0. When the wrap distance is 0 as well, there is no
    // cycle and the position is held at 0.
    int w = 0, h = 0;
    CFont* font = MenuFont(m_font);
    if (font && (m_custom.custom || m_stringId >= 0))
        font->GetStringSize(m_pTextSplitted, &w, &h, nullptr);
    m_scrollPosY = WrapRound(m_scrollPosY, float(h), float(m_wrapY));
    m_scrollPosX = WrapRound(m_scrollPosX, float(w), float(m_wrapX));
}

void CMenuTextBox::Render()
{
    if (!m_visible || m_state == 0)
        return;
    CSprite::SetClip(m_areaX, m_areaY, m_areaW, m_areaH, false);
    const char* text = GetCurrentText();
    CFont* font = MenuFont(m_font);
    if (text && font) {
        // Wraps 10 pixels narrower than the area. The result stays in the static buffer, where the
        // next Update measures it.
        font->SplitText(text, m_pTextSplitted, SPLIT_CAPACITY, m_areaW - 10, ' ');
        CFontStyle style(font, m_font);
        font->DrawString(m_pTextSplitted, int(float(GetTextAnchorX()) + m_scrollPosX),
                         int(float(GetTextAnchorY()) + m_scrollPosY), GetTextAlign(), 255, 0,
                         65536, nullptr);
    }
    // The clip is set through static calls and outlives this widget, so it must be reset even when
    // no text was drawn.
    CSprite::ResetClip();
}

void CMenuTextBox::OnTouchBegan(float x, float y)
{
    // The hit test works on copies that it may change. The incoming coordinates are the ones
    // stored, since Drag subtracts them from later incoming ones.
    float cx = x, cy = y;
    if (!MenuTouchPoint(this, cx, cy) || !MenuRectContains(m_area, cx, cy))
        return;
    m_touchStartX = m_lastTouchX = x;
    m_touchStartY = m_lastTouchY = y;
    m_touching = true;
}

void CMenuTextBox::Drag(float x, float y)
{
    // Moves by the difference from the last point, not from the start: going from 200 to 185
    // scrolls by -15. The last point must be updated after both differences are taken.
    UpdateScrollX(x - m_lastTouchX);
    UpdateScrollY(y - m_lastTouchY);
    m_lastTouchX = x;
    m_lastTouchY = y;
}

void CMenuTextBox::OnTouchMoved(float x, float y)
{
    if (m_touching)
        Drag(x, y);
}

void CMenuTextBox::OnTouchEnded(float x, float y)
{
    if (!m_touching)
        return;
    // The final movement is applied before the flag is cleared and automatic scrolling resumes.
    Drag(x, y);
    m_touching = false;
}

void CMenuTextBox::OnEvent(const std::string& name, float)
{
    if (TextEvent(name, m_stringId, m_custom))
        return;
    // Only the first 11 characters are compared, so anything may follow the name.
    if (name.compare(0, 11, "ResetScroll") == 0) {
        m_scrollPosX = float(m_wrapX);
        m_scrollPosY = float(m_wrapY);
    }
}

// About box ------------------------------------------------------------------------------------

void CMenuAboutTextBox::Update(int ms)
{
    if (!m_touching)
        m_scrollPosY += float(ms) / 1000.0f * m_speedY;
    // The height comes from the last Render, so the credits must be drawn before their real length
    // takes part in wrapping.
    const float T = float(m_totalHeight);
    const float V = float(m_wrapY);
    // The cycle spans T + 2V because Render adds V to the position once more. With T 1000 and V
    // 300 it runs from -1300 to 300, and -1310 comes back as 290.
    if (m_scrollPosY < -V - T)
        m_scrollPosY = V - (-m_scrollPosY - T - V);
    else if (m_scrollPosY > V)
        m_scrollPosY = (-V - T) + (m_scrollPosY - V);
    // Catches steps longer than a whole cycle, which a single wrap above leaves out of range.
    m_scrollPosY = FoldIntoCycle(m_scrollPosY, -V - T, V);
}

void CMenuAboutTextBox::Render()
{
    if (CFont::GetLanguage() == APP_LANG_KOREAN && CSpriteManager::Singleton) {
        if (CSprite* sprite = CSpriteManager::Singleton->GetSprite("menu_elements2.bsprite")) {
            if (Is1024x600Res())
                sprite->PaintFrame(331, g_ScreenW - 400, 50, 0, 0, 0, 255);
            else
                sprite->PaintFrame(331, g_ScreenW - 300, 0, 0, 0, 0, 255);
        }
    }
    CFont* font = MenuFont(m_font);
    if (!m_visible || m_state == 0 || !font)
        return;
    CSprite::SetClip(m_areaX, m_areaY, m_areaW, m_areaH, false);
    const int x = GetTextAnchorX();
    // Kept apart from y so that the total height can be taken as a difference after the loop.
    const int startY = int(float(GetTextAnchorY()) + m_scrollPosY + float(m_wrapY));
    int y = startY;
    CFontStyle style(font, m_font);
    // Zero-filled, so the version entry simply ends without a number when there is no application
    // instance.
    char version[64] = {};
    if (Application::HasInstance())
        Application::GetInstance()->GetVersion(version, sizeof(version));
    for (int id = CREDITS_FIRST; id <= CREDITS_LAST; ++id) {
        // A string that is not found becomes an empty entry and, unless it is the last one, still
        // adds its line breaks.
        std::string block = MenuStrings().GetString(id) ? MenuStrings().GetString(id) : "";
        if (id == CREDITS_VERSION_AFTER) {
            // Adds a space before the version only when the entry does not already end in one.
            if (block.empty() || block.back() != ' ')
                block += ' ';
            block += version;
            block += "\n\n";
        } else if (id != CREDITS_LAST) {
            block += "\n\n";
        }
        // Both buffers hold 1024 bytes: a longer entry is cut.
        if (block.size() >= std::size_t(CREDITS_BUFFER))
            block.resize(std::size_t(CREDITS_BUFFER - 1));
        char wrapped[CREDITS_BUFFER];
        font->SplitText(block.c_str(), wrapped, CREDITS_BUFFER, m_areaW, ' ');
        int w = 0, h = 0;
        font->GetStringSize(wrapped, &w, &h, nullptr);
        // Entries wholly above or below the area are not drawn. With the area from 50 to 450, an
        // entry at y 20 of height 40 is drawn, and one at y 460 is not.
        if (y + h >= m_areaY && m_areaY + m_areaH >= y)
            font->DrawString(wrapped, x, y, GetTextAlign(), 255, 0, 65536, nullptr);
        // Advances for skipped entries too; otherwise later entries would move up and the total
        // height would change with the scroll position.
        y += h;
    }
    m_totalHeight = y - startY;
    CSprite::ResetClip();
}
