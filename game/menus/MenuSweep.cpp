/*
 * Runs a carousel of pictures and texts that a finger drags sideways. Load copies a record's
 * fields and Init turns its names into ids, so Init must come after Load. The touch handlers
 * mostly note the finger in m_anchor and m_drag; Update turns that into m_offset, the sideways
 * shift, and changes the selection once the shift passes one width. Render reads the same fields
 * and draws the selected item with the neighbour that is coming in, inside a clip it must lift
 * again. Whether an item is locked is asked through one shared object with a default that leaves
 * everything open.
 */
#include "game/menus/MenuSweep.h"

#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/Font.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Sprite.h"
#include "game/script/CLuaScriptManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

const int PERK_CATEGORY = 4;
const int COUNT_CATEGORY = 5;
const int LAST_PERKS_TEXT = 869;
// Counts a closing zero as well, so BuildItemText cuts a text to 255 characters.
const int TEXT_CAPACITY = 256;

// Since nothing is locked here, the level and the perk count are not reached when an item text is
// built. GetSlotRank can still be asked, by a sweep whose whole slot is locked, and then 0 is
// shown.
class CAllOpen : public ISweepUnlocks
{
public:
    bool IsSelectionUnlock(int, int) override { return true; }
    int GetLevelUnlock(int, int) override { return 0; }
    int GetPerkId(int) override { return -1; }
    int GetPerkCount() override { return 0; }
    int GetPerkValue(int) override { return 0; }
    int GetSlotRank(int) override { return 0; }
};

CAllOpen g_allOpen;
// Borrowed, not owned: nothing here deletes it. Whoever installs an object must call
// SetSweepUnlocks(nullptr) before destroying it, or the next sweep to draw uses a dead pointer.
ISweepUnlocks* g_unlocks = nullptr;

// item + step wrapped into 0 .. n - 1, in 64 bits: a selection from data may be any int.
int WrapItem(int item, int step, int n)
{
    // The remainder keeps the sign of the dividend, so a negative one needs n added. With n = 5,
    // item 0 and step -1 give -1 and then 4; item 4 and step 1 give 0. n must be above zero, which
    // the callers check first.
    const long long m = (static_cast<long long>(item) + step) % n;
    return int(m < 0 ? m + n : m);
}

bool ReadList(CMemoryStream* s, int& n)
{
    n = s->ReadInt();
    // A bad count marks the stream as failed before a loop or an allocation can depend on it. n
    // still holds the bad number then, so callers must stop on false.
    if (n < 0 || n > MENU_RECORD_LIST_LIMIT) {
        s->SetError();
        return false;
    }
    return true;
}

} // namespace

ISweepUnlocks& SweepUnlocks()
{
    return g_unlocks ? *g_unlocks : g_allOpen;
}

void SetSweepUnlocks(ISweepUnlocks* unlocks)
{
    g_unlocks = unlocks;
}

// Scans the text by hand and gives the printer only a conversion rebuilt from checked characters.
// "Lv %03d/%d" with 7 becomes "Lv 007/%d": the first conversion is filled, the second is copied
// because the value has been used. A null format gives an empty string.
std::string MenuFormatInt(const char* format, int value)
{
    std::string out;
    bool filled = false;
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Flags and a width, then d or i: the one conversion a text may hold.
        const char* q = p + 1;
        // The test for the end must come first, because strchr also finds the closing zero and the
        // scan would run past the text.
        while (*q && std::strchr("-+ 0#", *q))
            ++q;
        const char* digits = q;
        while (*q && std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
        // A width of at most three digits: wider ones overflow the printer's width.
        if (!filled && (*q == 'd' || *q == 'i') && q - p < 16 && q - digits <= 3) {
            // Holds the percent sign, flags and width without the letter, so "%i" is printed as
            // "%d" too.
            const std::string conversion(p, std::size_t(q - p));
            char buffer[64];
            if (std::snprintf(buffer, sizeof(buffer), (conversion + "d").c_str(), value) >= 0)
                out += buffer;
            filled = true;
            // Leaves p on the conversion letter; the loop's own increment then steps past it.
            p = q;
            continue;
        }
        out += *p;
    }
    return out;
}

// The reads follow the stream's layout, so their order must not change. A bad list count returns
// early and leaves the later fields as they were.
void CTemplateMenuSweep::Load(CMemoryStream* s)
{
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    int n = 0;
    if (!ReadList(s, n))
        return;
    itemFrames.clear();
    for (int i = 0; i < n && !s->HasError(); ++i)
        itemFrames.push_back(s->ReadInt());
    textFrameModule = s->ReadInt();
    // The texts have their own count, which need not match the number of frames. Code that uses an
    // item index must therefore check it against the list it reads.
    if (!ReadList(s, n))
        return;
    itemTexts.clear();
    for (int i = 0; i < n && !s->HasError(); ++i) {
        std::string t;
        s->Read(t);
        itemTexts.push_back(t);
    }
    id = s->ReadInt();
    parentId = s->ReadInt();
    s->Read(label);
    textFrame = s->ReadInt();
    labelFrameModule = s->ReadInt();
    s->Read(lockedText);
    reserved = s->ReadInt();
    s->Read(sound);
    layoutFrame = s->ReadInt();
    layoutFrameModule = s->ReadInt();
    animation = s->ReadInt();
    lockedSlotFrame = s->ReadInt();
    lockedItemFrame = s->ReadInt();
    category = s->ReadInt();
    // A margin is pixels: bounded to the sprites' 16-bit range, so the clip's sums stay
    // inside the int range.
    clipMargin = std::clamp<int32_t>(s->ReadInt(), -32768, 32767);
    speed = s->ReadFloat();
    initialItem = s->ReadInt();
    s->Read(script);
}

CMenuSweep::CMenuSweep() : IMenuObject(MENU_TEMPLATE_SWEEP)
{
    m_sprite = new CMenuSprite(this);
}

CMenuSweep::~CMenuSweep()
{
    delete m_record;
}

void CMenuSweep::Load(CMemoryStream* s)
{
    LoadKeptRecord<CTemplateMenuSweep>(*this, s);
}

void CMenuSweep::Load(CTemplateMenuSweep* r)
{
    // The sweep owns its record and frees the previous one first, so r must not be the record it
    // already holds.
    delete m_record;
    m_record = r;
    m_id = r->id;
    JoinParent(r->parentId);
    m_font = r->fonts.empty() ? 0 : r->fonts[0];
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_labelName = r->label;
    m_lockedTextName = r->lockedText;
    m_layoutFrame = r->layoutFrame;
    m_layoutFrameModule = r->layoutFrameModule;
    m_textFrame = r->textFrame;
    m_labelFrameModule = r->labelFrameModule;
    m_soundName = r->sound;
    m_animation = r->animation;
    m_clipMargin = r->clipMargin;
    m_speed = r->speed;
    m_textFrameModule = r->textFrameModule;
    m_lockedSlotFrame = r->lockedSlotFrame;
    m_lockedItemFrame = r->lockedItemFrame;
    m_category = r->category;
    // Taken unchecked from the data. -1 means nothing is selected; other values out of range are
    // caught where the item is drawn and are wrapped into range by the next step.
    m_selected = r->initialItem;
    // Passes m_id, so the id has to be set before this call.
    m_selChangedHandler = LoadMenuHandler(r->script, "menu_button", m_id, "OnSelChanged");
}

void CMenuSweep::Init()
{
    m_labelId = MenuStrings().GetStringIdFromName(m_labelName.c_str());
    m_sprite->SetSprite(CMenuManager::GetSprite(unsigned(m_layoutSprite)),
                        CMenuManager::GetSprite(unsigned(m_animationSprite)), m_layoutFrame,
                        m_layoutFrameModule);
    const CSprite::Rect16 label = MenuFModuleRect(m_layoutSprite, m_textFrame, m_labelFrameModule);
    m_labelX = label.UpperLeftCorner.X;
    m_labelY = label.UpperLeftCorner.Y;
    m_sound = AuvoSoundManager::Singleton
                  ? AuvoSoundManager::Singleton->GetSoundIdFromName(m_soundName.c_str())
                  : nullptr;
    // Starts the animation, so it has to follow SetSprite above.
    SetState(0);
    // Cleared first so that a second Init does not append the ids again and shift the list against
    // the items.
    m_itemTextIds.clear();
    if (m_record)
        for (const std::string& name : m_record->itemTexts)
            m_itemTextIds.push_back(MenuStrings().GetStringIdFromName(name.c_str()));
    const CSprite::Rect16 text = MenuFModuleRect(m_layoutSprite, m_textFrame, m_textFrameModule);
    m_textX = text.UpperLeftCorner.X;
    m_textY = text.UpperLeftCorner.Y;
    m_lockedTextId = MenuStrings().GetStringIdFromName(m_lockedTextName.c_str());
}

void CMenuSweep::SetState(int state)
{
    m_state = state;
    m_sprite->PlayAnim(m_animation, state == 0);
}

void CMenuSweep::SetEnabled(bool enabled)
{
    m_sprite->m_color = enabled ? vantry::video::SColor(255, 255, 255, 255)
                                : vantry::video::SColor(0, 0, 0, 255);
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

void CMenuSweep::SetVisible(bool visible)
{
    if (m_visible != visible)
        IMenuObject::SetVisible(visible);
}

// Keys mark the sweep released and push the drag by one width; they do not step.
void CMenuSweep::OnKeyReleased(int key)
{
    if (key == 0 || key == 1) {
        m_released = true;
        // Update reads m_drag only in state 1. In state 0 this leaves the picture where it is, and
        // the next touch overwrites it.
        m_drag += Width();
    }
}

int CMenuSweep::Width() const
{
    const CSprite::Rect16 r = m_sprite->GetCollisionRect();
    return r.LowerRightCorner.X - r.UpperLeftCorner.X;
}

void CMenuSweep::Step(int direction)
{
    const int n = GetItemCount();
    if (n <= 0)
        return;
    // The selection is stored before the handler is started, so a script that asks for it gets the
    // new item. With an empty list neither happens.
    m_selected = WrapItem(m_selected, direction, n);
    if (m_selChangedHandler >= 0 && CLuaScriptManager::Singleton)
        CLuaScriptManager::Singleton->StartFunction(m_selChangedHandler, 0, nullptr, m_id);
}

void CMenuSweep::OnTouchBegan(float x, float y)
{
    if (!MenuTouchPoint(this, x, y) || !MenuRectContains(m_sprite->GetCollisionRect(), x, y)) {
        SetState(0);
        return;
    }
    SetState(1);
    m_drag = m_offset;
    m_released = false;
    // Chosen so that x minus the anchor equals the present shift, which lets a finger catch a
    // moving item without a jump. Touching at 300 with a shift of 40 gives anchor 260; moving to
    // 310 then gives a drag of 50.
    m_anchor = int(x) - m_offset;
}

void CMenuSweep::OnTouchMoved(float x, float y)
{
    if (!MenuTouchPoint(this, x, y) || m_state != 1) {
        SetState(0);
        return;
    }
    m_drag = int(x) - m_anchor;
}

void CMenuSweep::OnTouchEnded(float x, float y)
{
    const CSprite::Rect16 r = m_sprite->GetCollisionRect();
    if (MenuTouchPoint(this, x, y) && MenuRectContains(r, x, y) && m_sound &&
        AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->Play(m_sound, false, 0, 1, false);
    // A drag of at most 9 pixels counts as a tap. It only seeds the shift with 1 or -1, and Update
    // carries it on: the left half gives 1, slides right and brings the previous item, the right
    // half brings the next. This must run before m_drag and the state are reset below. After a
    // longer drag the shift is kept, and the slide finishes in its direction.
    if (m_state == 1 && m_drag >= -9 && m_drag <= 9)
        m_offset = m_anchor <= (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2 ? 1 : -1;
    m_drag = 0;
    m_released = true;
    SetState(0);
}

void CMenuSweep::Update(int ms)
{
    m_sprite->Update(ms);
    if (m_lockedSlot)
        return;
    if (m_released) {
        // The text runs left at 25 pixels a second at scale 1: 40 ms move the phase by -1. It
        // stands still while a finger holds the sweep.
        m_marqueePhase = float(double(m_marqueePhase) -
                               0.025 * double(ms) * double(GetDeviceScaleFactor()));
        // The phase is only used modulo a text's width: keep it far from the int range.
        if (m_marqueePhase < -1.0e6f)
            m_marqueePhase = 0.0f;
    }
    const int W = Width();
    if (m_state == 1) {
        if (m_selected == -1)
            return;
        m_offset = m_drag;
        // Once the shift passes a full width, the neighbour becomes the selected item and one
        // width is taken off, so nothing jumps on screen. With W = 200 and a drag of 210, the
        // previous item is selected at shift 10; the anchor grows by 200 so that the next touch
        // move also yields about 10. One call makes at most one step each way.
        if (m_offset > W) {
            Step(-1);
            m_drag -= W;
            m_offset -= W;
            m_anchor += W;
        }
        if (m_offset < -W) {
            Step(1);
            m_drag += W;
            m_offset += W;
            m_anchor -= W;
        }
        return;
    }
    // The speed comes from data: a step is never more than the width.
    const double step = double(ms) * double(m_speed);
    // At speed 0.5, 16 ms move the item 8 pixels. A speed that is not a number fails both
    // comparisons and gives 0, so the conversion to int stays in range.
    const int move = step > -double(W) && step < double(W) ? int(step) : 0;
    // The sign of the shift gives the direction of the slide, and 0 is rest. When the width is
    // passed, the neighbour already fills the view, so selecting it and setting the shift to 0
    // together keeps the picture steady.
    if (m_offset > 0) {
        m_offset += move;
        if (m_offset > W) {
            Step(-1);
            m_offset = 0;
        }
    } else if (m_offset < 0) {
        m_offset -= move;
        if (m_offset < -W) {
            Step(1);
            m_offset = 0;
        }
    }
}

// A locked item shows the level that opens it, or a fixed text if it is among the last three
// perks: with 20 perks those are items 17 to 19. An open item in categories 0 to 3 shows its text
// unchanged, category 4 fills in the perk's value and category 5 fills in 3. Other categories give
// an empty text.
std::string CMenuSweep::BuildItemText(int item) const
{
    ISweepUnlocks& unlocks = SweepUnlocks();
    IMenuStrings& strings = MenuStrings();
    std::string text;
    if (!unlocks.IsSelectionUnlock(m_category, item)) {
        const int perks = unlocks.GetPerkCount();
        if (m_category == PERK_CATEGORY && item >= perks - 3 && item < perks) {
            if (const char* t = strings.GetString(LAST_PERKS_TEXT))
                text = t;
        } else if (const char* f = strings.GetString(m_lockedTextId)) {
            text = MenuFormatInt(f, unlocks.GetLevelUnlock(m_category, item));
        }
    } else if (item >= 0 && item < int(m_itemTextIds.size())) {
        const char* s = strings.GetString(m_itemTextIds[std::size_t(item)]);
        if (s && m_category >= 0 && m_category <= 3)
            text = s;
        else if (s && m_category == PERK_CATEGORY)
            text = MenuFormatInt(s, unlocks.GetPerkValue(unlocks.GetPerkId(item)));
        else if (s && m_category == COUNT_CATEGORY)
            text = MenuFormatInt(s, 3);
    }
    if (text.size() >= std::size_t(TEXT_CAPACITY))
        text.resize(std::size_t(TEXT_CAPACITY - 1));
    return text;
}

void CMenuSweep::SetButtonClip(int extra)
{
    SetButtonClip(0, extra);
}

void CMenuSweep::SetButtonClip(int shift, int extra)
{
    const CSprite::Rect16 r = m_sprite->GetCollisionRect();
    const int W = r.LowerRightCorner.X - r.UpperLeftCorner.X;
    const int H = r.LowerRightCorner.Y - r.UpperLeftCorner.Y;
    // A width of 200 and a margin of 10 leave 180 pixels, starting 10 from the left. Large margins
    // would make this negative, hence the floor of 0 below.
    const int w = W - 2 * m_clipMargin + extra;
    CSprite::SetClip(r.UpperLeftCorner.X + m_clipMargin + shift, r.UpperLeftCorner.Y,
                     w > 0 ? w : 0, H, true);
}

void CMenuSweep::ResetButtonClip()
{
    CSprite::ResetClip();
}

void CMenuSweep::DrawItemPicture(int item, int x, int y) const
{
    CSprite* animation = CMenuManager::GetSprite(unsigned(m_animationSprite));
    // GetItemCount is 0 without a record, so this check also protects the use of m_record below.
    if (!animation || item < 0 || item >= GetItemCount())
        return;
    const bool open = SweepUnlocks().IsSelectionUnlock(m_category, item);
    animation->PaintFrame(open ? m_record->itemFrames[std::size_t(item)] : m_lockedItemFrame, x, y,
                          0, 0, 0, 255);
}

void CMenuSweep::DrawText(const std::string& text, int x, int y) const
{
    if (text.empty())
        return;
    DrawMenuText(m_font, text.c_str(), x, y, 0, true);
}

void CMenuSweep::Render()
{
    if (!m_visible || !m_record)
        return;
    const int x = m_sprite->GetLayoutRectX();
    const int y = m_sprite->GetLayoutRectY();
    const int tx = x + m_textX, ty = y + m_textY;
    if (m_lockedSlot) {
        if (m_labelId >= 0)
            DrawMenuText(m_font, MenuStrings().GetString(m_labelId), x + m_labelX, y + m_labelY, 16,
                         true);
        if (CSprite* animation = CMenuManager::GetSprite(unsigned(m_animationSprite)))
            animation->PaintFrame(m_lockedSlotFrame, x, y, 0, 0, 0, 255);
        if (const char* f = MenuStrings().GetString(m_lockedTextId))
            DrawText(MenuFormatInt(f, SweepUnlocks().GetSlotRank(m_category)), tx + m_offset, ty);
        return;
    }
    const int W = Width();
    const int n = GetItemCount();
    m_sprite->Render();
    SetButtonClip(0);
    if (m_selected != -1) {
        // During a drag m_drag may be newer than m_offset, which was last set in Update.
        DrawItemPicture(m_selected, x + (m_state == 1 ? m_drag : m_offset), y);
        // A shift to the right uncovers the left side, so the previous item is drawn one width to
        // the left: with W = 200 and shift 50 it stands at -150.
        if (n > 0 && m_offset > 0)
            DrawItemPicture(WrapItem(m_selected, -1, n), x + m_offset - W, y);
        else if (n > 0 && m_offset < 0)
            DrawItemPicture(WrapItem(m_selected, 1, n), x + m_offset + W, y);
    }
    if (m_labelId >= 0) {
        // The label may lie outside the item's clip, so the clip is lifted for it and set again
        // afterwards.
        ResetButtonClip();
        DrawMenuText(m_font, MenuStrings().GetString(m_labelId), x + m_labelX, y + m_labelY, 16,
                     true);
        SetButtonClip(0);
    }
    if (m_selected >= 0 && m_selected < int(m_itemTextIds.size()) &&
        m_itemTextIds[std::size_t(m_selected)] > 0) {
        const std::string text = BuildItemText(m_selected);
        CFont* font = CMenuManager::GetFont(unsigned(m_font));
        int w = 0, h = 0;
        if (font)
            font->GetStringSize(text.c_str(), &w, &h, nullptr);
        const float f = GetDeviceScaleFactor();
        const int gap = int(20.0f * f);
        // With W = 200, margin 10 and scale 1, the gap is 20 and 160 pixels are left; a longer
        // text scrolls.
        const int fit = int(float(W - gap) - 2.0f * float(m_clipMargin) * f);
        if (w > fit && w + gap > 0) {
            // The text repeats every w + gap pixels. For a text of 180 and a gap of 20, phase -250
            // gives -50, since the remainder keeps the sign. The test above also rules out a
            // division by zero.
            const int r = int(m_marqueePhase) % (w + gap);
            if (r >= 0) {
                DrawText(text, tx + m_offset + r, ty);
            } else {
                // During a slide the clip shrinks on the side where the neighbour enters, so the
                // repeated copies do not run over its text. A shift of 50 moves the left edge by
                // 50 and narrows the clip by 50.
                if (m_offset < 0)
                    SetButtonClip(0, m_offset);
                else if (m_offset > 0)
                    SetButtonClip(m_offset, -m_offset);
                DrawText(text, tx + m_offset + r, ty);
                DrawText(text, tx + m_offset + r + (w + gap), ty);
                DrawText(text, tx + m_offset + r - (w + gap), ty);
            }
        } else {
            DrawText(text, tx + m_offset, ty);
        }
        SetButtonClip(0);
        if (n > 0 && m_offset > 0)
            DrawText(BuildItemText(WrapItem(m_selected, -1, n)), tx + m_offset - W, ty);
        else if (n > 0 && m_offset < 0)
            DrawText(BuildItemText(WrapItem(m_selected, 1, n)), tx + m_offset + W, ty);
    }
    // The clip is shared by whatever is drawn next, so it must not outlive this call.
    ResetButtonClip();
}
