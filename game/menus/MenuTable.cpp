/*
 * Draws a table with fixed header titles above rows that scroll, and keeps the texts and icons of
 * its cells. Load takes over a record with the columns, Init measures the row height from a sprite
 * frame, and SetUsedRows makes the cells, which must exist before the setters can fill them.
 * Touches move m_scroll directly; Update measures their speed while the finger is down, then lets
 * the rows glide and springs them back past either end. Render places the rows from m_scroll and
 * hands those in view to DrawRow, which uses the alignment methods to put icon and text side by
 * side.
 */
#include "game/menus/MenuTable.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/Font.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuManager.h"
#include "game/script/CLuaScriptManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

vantry::video::SColor ColourOf(uint32_t c)
{
    // The lowest byte goes first: 0x04030201 is passed on as 1, 2, 3, 4.
    return vantry::video::SColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24));
}

} // namespace

void CTemplateMenuTable::Load(CMemoryStream* s)
{
    SMenuFontsBlock::Load(s);
    SMenuSpritesBlock::Load(s);
    const int n = s->ReadInt();
    if (n < 0 || n > MENU_RECORD_LIST_LIMIT) {
        s->SetError();
        return;
    }
    columns.clear();
    // Widths and margins are pixels: bounded to the sprites' 16-bit range, so the layout's
    // sums and scaled conversions stay inside the int range.
    const auto pixels = [](int32_t v) { return std::clamp<int32_t>(v, -32768, 32767); };
    // Stops at the first stream error, so a short stream does not go on adding columns up to the
    // stated count.
    for (int i = 0; i < n && !s->HasError(); ++i) {
        CContainerColumn c;
        s->Read(c.title);
        c.width = pixels(s->ReadInt());
        c.alignment = s->ReadInt();
        c.margin = pixels(s->ReadInt());
        columns.push_back(c);
    }
    layoutFrame = s->ReadInt();
    layoutFrameModule = s->ReadInt();
    headerFrameModule = s->ReadInt();
    separatorFrame = s->ReadInt();
    evenRowFrame = s->ReadInt();
    selectedRowFrame = s->ReadInt();
    animation = s->ReadInt();
    s->Read(script);
    id = s->ReadInt();
    parentId = s->ReadInt();
}

CMenuTable::CMenuTable() : IMenuObject(MENU_TEMPLATE_TABLE)
{
    m_sprite = new CMenuSprite(this);
    m_runningSprite = new CMenuSprite(this);
}

CMenuTable::~CMenuTable()
{
    delete m_runningSprite;
    delete m_record;
}

void CMenuTable::Load(CMemoryStream* s)
{
    LoadKeptRecord<CTemplateMenuTable>(*this, s);
}

void CMenuTable::Load(CTemplateMenuTable* r)
{
    // The table owns its record and frees the old one here, so r must be a different object. The
    // cells are not resized to the new columns; SetUsedRows does that.
    delete m_record;
    m_record = r;
    m_id = r->id;
    JoinParent(r->parentId);
    m_layoutSprite = r->layoutSprite;
    m_animationSprite = r->animationSprite;
    m_layoutFrame = r->layoutFrame;
    m_layoutFrameModule = r->layoutFrameModule;
    m_headerFont = r->fonts.empty() ? 0 : r->fonts[0];
    m_animation = r->animation;
    m_selChangedHandler = LoadMenuHandler(r->script, "menu_button", m_id, "OnSelChanged");
}

CSprite* CMenuTable::AnimationSprite() const
{
    return CMenuManager::GetSprite(unsigned(m_animationSprite));
}

void CMenuTable::Init()
{
    CSprite* layout = CMenuManager::GetSprite(unsigned(m_layoutSprite));
    CSprite* animation = AnimationSprite();
    m_sprite->SetSprite(layout, animation, m_layoutFrame, m_layoutFrameModule);
    m_runningSprite->SetSprite(layout, animation, m_layoutFrame, m_layoutFrameModule);
    // This sprite is only a clock: cells with the running animation take their frame from it, so
    // they all turn in step.
    m_runningSprite->PlayAnim(MENU_TABLE_RUNNING_ANIM, true);
    SetState(0);
    CSprite::Rect16 r(0, 0, 0, 0);
    // The selected-row picture sets the height of every row. Without a sprite or a record the
    // rectangle stays empty and the height is 0; Render then draws no rows and a tap selects
    // nothing.
    if (animation && m_record)
        animation->GetFrameRect(r, m_record->selectedRowFrame, 0, 0, 0, 0, 0, false);
    m_rowHeight = int(float(r.LowerRightCorner.Y - r.UpperLeftCorner.Y) * GetDeviceScaleFactor());
}

void CMenuTable::SetState(int state)
{
    m_state = state;
    m_sprite->PlayAnim(m_animation, state == 0);
}

void CMenuTable::SetEnabled(bool enabled)
{
    const vantry::video::SColor c = enabled ? vantry::video::SColor(255, 255, 255, 255)
                                            : vantry::video::SColor(0, 0, 0, 255);
    m_sprite->m_color = c;
    m_runningSprite->m_color = c;
    if (m_enabled != enabled)
        IMenuObject::SetEnabled(enabled);
}

void CMenuTable::SetVisible(bool visible)
{
    if (m_visible != visible)
        IMenuObject::SetVisible(visible);
}

// Cells --------------------------------------------------------------------------------------

void CMenuTable::SetUsedRows(int rows)
{
    const int columns = GetColumnCount();
    if (rows < 0)
        rows = 0;
    // A table without columns keeps no cells but still draws its rows: they are bounded too.
    const int perRow = columns > 0 ? columns : 1;
    // Dividing the limit, instead of multiplying rows by columns, keeps a huge row count from
    // overflowing. With 4 columns, a quarter of the limit is the most rows a table can have.
    if (rows > MENU_TABLE_CELL_LIMIT / perRow)
        rows = MENU_TABLE_CELL_LIMIT / perRow;
    const std::size_t old = m_cells.size();
    m_cells.resize(std::size_t(rows) * std::size_t(columns));
    // Only the added cells are reset; those that were there keep their contents while the column
    // count stays the same. A caller that wants an empty table must go to 0 rows first or reset
    // the cells itself.
    for (std::size_t i = old; i < m_cells.size(); ++i)
        ResetCell(int(i));
    m_usedRows = rows;
}

void CMenuTable::ResetCell(int index)
{
    if (index < 0 || std::size_t(index) >= m_cells.size())
        return;
    SMenuTableCell cell;
    // The record's first font is the header's and the second is for cells. With fewer than two
    // fonts the cells use font 0.
    cell.font = m_record && m_record->fonts.size() > 1 ? m_record->fonts[1] : 0;
    m_cells[std::size_t(index)] = cell;
}

// The setters and getters go through this one check, so a row or column out of range is ignored by
// the setters and gives a default from the getters. The pointer is good only until SetUsedRows
// resizes the cells.
SMenuTableCell* CMenuTable::Cell(int row, int column)
{
    if (row < 0 || row >= m_usedRows || column < 0 || column >= GetColumnCount())
        return nullptr;
    const std::size_t i = std::size_t(GetCellIdx(row, column));
    // Needed besides the range check above: a record loaded later may have more columns than the
    // cells were made for.
    return i < m_cells.size() ? &m_cells[i] : nullptr;
}

const SMenuTableCell* CMenuTable::GetCell(int row, int column) const
{
    // The cast only lets both versions share one lookup; Cell itself changes nothing.
    return const_cast<CMenuTable*>(this)->Cell(row, column);
}

void CMenuTable::SetCell(int row, int column, const SMenuTableCell& cell)
{
    if (SMenuTableCell* c = Cell(row, column))
        *c = cell;
}

void CMenuTable::SetCellText(int row, int column, const char* text)
{
    SMenuTableCell* c = Cell(row, column);
    if (!c)
        return;
    c->text = text ? text : "";
    int w = 0, h = 0;
    // Measured with the font the cell has now, so the font must be chosen before the text. A
    // missing font gives size 0.
    if (CFont* font = c->font >= 0 ? CMenuManager::GetFont(unsigned(c->font)) : nullptr)
        font->GetStringSize(c->text.c_str(), &w, &h, nullptr);
    c->textWidth = int(float(w) * GetDeviceScaleFactor());
    c->textHeight = h;
}

// Drops the avatar but leaves iconAnim alone, so a cell can show a frame and an animation
// together. Without measure, or with a negative frame, the old icon size stays and keeps its space
// beside the text.
void CMenuTable::SetCellIconFrame(int row, int column, int frame, bool measure)
{
    SMenuTableCell* c = Cell(row, column);
    if (!c)
        return;
    c->iconFrame = frame;
    c->avatar.reset();
    CSprite* sprite = AnimationSprite();
    if (frame >= 0 && measure && sprite) {
        CSprite::Rect16 r(0, 0, 0, 0);
        sprite->GetFrameRect(r, frame, 0, 0, 0, 0, 0, false);
        c->iconWidth = int(float(r.LowerRightCorner.X - r.UpperLeftCorner.X) * GetDeviceScaleFactor());
        c->iconHeight = int(float(r.LowerRightCorner.Y - r.UpperLeftCorner.Y) * GetDeviceScaleFactor());
    }
}

void CMenuTable::SetCellIconAnim(int row, int column, int anim, bool measure)
{
    SMenuTableCell* c = Cell(row, column);
    if (!c)
        return;
    c->iconAnim = anim;
    c->avatar.reset();
    CSprite* sprite = AnimationSprite();
    // An animation is measured by its first frame, so one without frames has to be skipped.
    if (anim >= 0 && measure && sprite && sprite->GetAnimFrameCount(anim) > 0) {
        CSprite::Rect16 r(0, 0, 0, 0);
        sprite->GetFrameRect(r, sprite->GetAFrameFrame(anim, 0), 0, 0, 0, 0, 0, false);
        c->iconWidth = int(float(r.LowerRightCorner.X - r.UpperLeftCorner.X) * GetDeviceScaleFactor());
        c->iconHeight = int(float(r.LowerRightCorner.Y - r.UpperLeftCorner.Y) * GetDeviceScaleFactor());
    }
}

void CMenuTable::SetCellIconAvatar(int row, int column, const CSprite::TexturePtr& texture,
                                   bool measure)
{
    SMenuTableCell* c = Cell(row, column);
    if (!c)
        return;
    c->iconFrame = -1;
    c->iconAnim = -1;
    c->avatar = texture;
    // An avatar is a square as high as a row. The height comes from Init, so measuring has to wait
    // until after it.
    if (measure)
        c->iconWidth = c->iconHeight = m_rowHeight;
}

// Changes the font but does not measure again: textWidth keeps the old font's value until
// SetCellText runs, and centred icons are placed by it.
void CMenuTable::SetRowFont(int row, unsigned font)
{
    for (int column = 0; column < GetColumnCount(); ++column)
        if (SMenuTableCell* c = Cell(row, column))
            c->font = int32_t(font);
}

// The pointer belongs to the cell and becomes invalid when its text changes or the rows are
// resized. Null means no such cell, while an empty cell gives "".
const char* CMenuTable::GetCellText(int row, int column) const
{
    const SMenuTableCell* c = GetCell(row, column);
    return c ? c->text.c_str() : nullptr;
}

int CMenuTable::GetCellIconFrame(int row, int column) const
{
    const SMenuTableCell* c = GetCell(row, column);
    return c ? c->iconFrame : -1;
}

int CMenuTable::GetCellIconAnim(int row, int column) const
{
    const SMenuTableCell* c = GetCell(row, column);
    return c ? c->iconAnim : -1;
}

CSprite::TexturePtr CMenuTable::GetCellIconAvatar(int row, int column) const
{
    const SMenuTableCell* c = GetCell(row, column);
    return c ? c->avatar : CSprite::TexturePtr();
}

// Layout of a column -------------------------------------------------------------------------

const CContainerColumn* CMenuTable::Column(int column) const
{
    return m_record && column >= 0 && column < GetColumnCount()
               ? &m_record->columns[std::size_t(column)]
               : nullptr;
}

int CMenuTable::GetTextAlign(int column) const
{
    const CContainerColumn* c = Column(column);
    const int alignment = c ? c->alignment : 0;
    // Alignment values other than 1 and 2 are treated like 0, here and in the text offset below.
    return alignment == 1 ? 17 : alignment == 2 ? 18 : 16;
}

// Gives the text's anchor from the column's left edge, leaving room for the icon. With width 200,
// margin 10, icon 30 and scale 1, alignment 0 gives 40, alignment 1 gives 125 and alignment 2
// gives 180. The header passes row -1, which has no cell and so no icon.
int CMenuTable::GetTextAlignOffsetX(int row, int column) const
{
    const CContainerColumn* c = Column(column);
    if (!c)
        return 0;
    const float f = GetDeviceScaleFactor();
    const SMenuTableCell* cell = row >= 0 ? GetCell(row, column) : nullptr;
    const int I = cell ? cell->iconWidth : 0;
    int offset = 0;
    if (c->alignment == 0)
        offset = I;
    else if (c->alignment == 1)
        offset = int(float(c->width) * f * 0.5f) + I / 2;
    else if (c->alignment == 2)
        offset = int(float(c->width) * f) - I;
    return offset + int(float(c->margin) * f);
}

// Matches the text offset so that icon and text meet. In the same column with a text 60 wide,
// alignment 1 gives 100 - 30 - 15 + 10 = 65: the icon covers 65 to 95, and a text centred on 125
// begins at 95. Change both methods together.
int CMenuTable::GetImgAlignOffsetX(int row, int column) const
{
    const CContainerColumn* c = Column(column);
    if (!c)
        return 0;
    const float f = GetDeviceScaleFactor();
    const SMenuTableCell* cell = row >= 0 ? GetCell(row, column) : nullptr;
    const int I = cell ? cell->iconWidth : 0;
    const int T = cell ? cell->textWidth : 0;
    int offset = 0;
    if (c->alignment == 1)
        offset = int(float(c->width) * f * 0.5f) - T / 2 - I / 2;
    else if (c->alignment == 2)
        offset = int(float(c->width) * f) - I;
    return offset + int(float(c->margin) * f);
}

// Motion and touches -------------------------------------------------------------------------

void CMenuTable::Update(int ms)
{
    m_sprite->Update(ms);
    m_runningSprite->Update(ms);
    const float dt = float(Application::HasInstance() ? Application::GetInstance()->m_frameStep
                                                      : ms);
    // Also keeps the speed below from being divided by zero.
    if (dt <= 0.0f)
        return;
    const CSprite::Rect16 area = m_sprite->GetCollisionRect();
    const float H = float(area.LowerRightCorner.Y - area.UpperLeftCorner.Y);
    // The content counts as at least as high as the view, so a short table has a single resting
    // place, at scroll 0. Otherwise the rows may rest between H - L and 0.
    const float L = std::max(float(m_usedRows) * float(m_rowHeight), H);
    float& s = m_scroll;
    float& v = m_velocity;
    if (m_touching) {
        // Tracks the finger's speed in pixels per millisecond: 12 pixels in 16 ms give 0.75. The
        // last value is left in place on release, and the rows glide on with it.
        v = (s - m_prevScroll) / dt;
        m_prevScroll = s;
        return;
    }
    // Pulled below the top, the rows are drawn back in proportion to the distance: 50 pixels and
    // 16 ms change the speed by -0.08. Damping works only on the way back, to soften the return.
    // Its factor is held to 1, so a long frame cannot turn the speed round.
    if (s > 0.5f) {
        v += s * dt * -0.0001f;
        if (v < 0)
            v -= std::min(dt * 0.0098f, 1.0f) * v;
    } else if (s + L - H < -0.5f) {
        // The same spring at the lower end. With content 500, view 300 and scroll -250, the last
        // row ends 50 pixels too high, so the speed grows by 0.08 in 16 ms.
        v += dt * (H - (s + L)) * 0.0001f;
        if (v > 0)
            v -= std::min(dt * 0.0098f, 1.0f) * v;
    } else {
        // Inside the limits only friction acts. It shrinks the speed by a fraction and would never
        // quite reach 0, so very small speeds are cut to a stop.
        v -= std::min(dt * 0.001f, 1.0f) * v;
        if (std::fabs(v) < 0.005f)
            v = 0;
    }
    s += dt * v;
    m_prevScroll = s;
}

void CMenuTable::OnTouchBegan(float x, float y)
{
    if (!MenuTouchPoint(this, x, y)) {
        SetState(0);
        return;
    }
    if (!MenuRectContains(m_sprite->GetCollisionRect(), x, y)) {
        SetState(0);
        return;
    }
    SetState(1);
    m_touching = true;
    m_tapPending = true;
    m_prevScroll = m_scroll;
    // A touch stops a glide at once, and m_prevScroll above is set to the present scroll so that
    // the first measured speed does not include earlier movement.
    m_velocity = 0;
    m_lastTouchY = int(y);
}

void CMenuTable::OnTouchMoved(float x, float y)
{
    if (!MenuTouchPoint(this, x, y) || m_state != 1) {
        SetState(0);
        return;
    }
    m_scroll += y - float(m_lastTouchY);
    m_lastTouchY = int(y);
}

void CMenuTable::OnTouchEnded(float x, float y)
{
    if (!MenuTouchPoint(this, x, y)) {
        SetState(0);
        // Must be cleared on this path too, or Update would go on measuring a finger that has left
        // and the rows would neither glide nor spring back.
        m_touching = false;
        return;
    }
    const CSprite::Rect16 area = m_sprite->GetCollisionRect();
    if (MenuRectContains(area, x, y) && m_tapPending && m_rowHeight > 0) {
        // Truncated toward zero: a tap just above the first row still selects it.
        const double q = (double(y) - (double(area.UpperLeftCorner.Y) + double(m_scroll))) /
                         double(m_rowHeight);
        // The range is tested before the conversion, so a far-off value cannot overflow the int.
        // With the area's top at 100, scroll -30 and rows 40 high, a tap at 190 gives 120 / 40 = 3
        // and selects row 3. A tap below the last row clears the selection.
        m_selected = q > -1.0 && q < double(m_usedRows) ? int(q) : -1;
    }
    SetState(0);
    m_touching = false;
}

void CMenuTable::OnEvent(const std::string& name, float value)
{
    // The row is not checked against the rows in use; a number without a row simply highlights
    // nothing.
    if (name == "SetSelected")
        m_selected = int(value);
}

// Painting -----------------------------------------------------------------------------------

void CMenuTable::DrawRow(int row, int y, const vantry::core::rect<int16_t>& area)
{
    CSprite* animation = AnimationSprite();
    const float f = GetDeviceScaleFactor();
    if (animation) {
        // The selected picture replaces the even-row picture instead of lying over it; odd rows
        // have no background of their own.
        if (row == m_selected)
            animation->PaintFrame(m_record->selectedRowFrame, area.UpperLeftCorner.X, y, 0, 0, 0,
                                  255);
        else if (row % 2 == 0)
            animation->PaintFrame(m_record->evenRowFrame, area.UpperLeftCorner.X, y, 0, 0, 0, 255);
    }
    // Kept as a float so that fractions from scaled widths add up correctly; two columns of 33 at
    // scale 1.5 end at 99, not 98.
    float x = float(area.UpperLeftCorner.X);
    for (int column = 0; column < GetColumnCount(); ++column) {
        const CContainerColumn& col = m_record->columns[std::size_t(column)];
        const SMenuTableCell* cell = GetCell(row, column);
        const int ix = int(x);
        if (cell) {
            CFont* font = cell->font >= 0 ? CMenuManager::GetFont(unsigned(cell->font)) : nullptr;
            if (font) {
                // The font is shared with other users, so its colour is put back after drawing.
                const vantry::video::SColor saved = font->m_color;
                font->m_color = ColourOf(CMenuManager::GetFontColor(unsigned(cell->font)));
                // The text gets what margin and icon leave over: width 200, margin 10 and icon 30
                // at scale 1 leave 160 pixels.
                const int limit = int(float(col.width - col.margin) * f) - cell->iconWidth;
                font->DrawStringLimitWidth(cell->text.c_str(), ix + GetTextAlignOffsetX(row, column),
                                           y + m_rowHeight / 2, GetTextAlign(column), limit, 255, 0,
                                           65536, nullptr);
                font->m_color = saved;
            }
            const int imageX = ix + GetImgAlignOffsetX(row, column);
            // The running animation takes the whole icon place: a frame or an avatar in the same
            // cell is not drawn with it. Other animations stay on their first frame.
            if (cell->iconAnim == MENU_TABLE_RUNNING_ANIM) {
                if (animation && m_runningSprite->m_frame >= 0)
                    animation->PaintAFrame(MENU_TABLE_RUNNING_ANIM, m_runningSprite->m_frame,
                                           imageX, y, 0, 0, 0, 255);
            } else {
                if (cell->iconFrame >= 0 && animation)
                    animation->PaintFrame(cell->iconFrame, imageX, y, 0, 0, 0, 255);
                if (cell->iconAnim >= 0 && animation)
                    animation->PaintAFrame(cell->iconAnim, 0, imageX, y, 0, 0, 0, 255);
                if (cell->avatar)
                    CMenuManager::PaintAvatar(cell->avatar, imageX, y, cell->iconWidth,
                                              cell->iconHeight, int(5.0f * f));
            }
        }
        // Advances even when the cell is missing, so the columns after it stay in place.
        x += float(col.width) * f;
    }
}

void CMenuTable::Render()
{
    if (!m_record)
        return;
    m_sprite->Render();
    CSprite* animation = AnimationSprite();
    if (animation)
        animation->PaintFModule(m_layoutFrame, m_record->headerFrameModule, 0, 0, 0, 0, 0, 255, 0);
    const vantry::core::rect<int16_t> area = m_sprite->GetCollisionRect();
    const float f = GetDeviceScaleFactor();
    CFont* headerFont = CMenuManager::GetFont(unsigned(m_headerFont));
    if (headerFont) {
        const vantry::video::SColor saved = headerFont->m_color;
        headerFont->m_color = ColourOf(CMenuManager::GetFontColor(unsigned(m_headerFont)));
        float x = 0;
        // Separators stand between columns, so there is one fewer than the columns: three columns
        // give two. An empty table gives none.
        for (int column = 0; column + 1 < GetColumnCount(); ++column) {
            x = float(int(x + float(m_record->columns[std::size_t(column)].width) * f));
            if (animation)
                animation->PaintFrame(m_record->separatorFrame, area.UpperLeftCorner.X + int(x),
                                      area.UpperLeftCorner.Y, 0, 0, 0, 255);
        }
        x = 0;
        for (int column = 0; column < GetColumnCount(); ++column) {
            const CContainerColumn& col = m_record->columns[std::size_t(column)];
            const char* title =
                MenuStrings().GetString(MenuStrings().GetStringIdFromName(col.title.c_str()));
            // A title without a string is skipped, but its width still counts, so later titles
            // stay over their columns.
            if (title)
                headerFont->DrawString(title,
                                       area.UpperLeftCorner.X + int(x) +
                                           GetTextAlignOffsetX(-1, column),
                                       area.UpperLeftCorner.Y - m_rowHeight / 2,
                                       GetTextAlign(column), 255, 0, 65536, nullptr);
            x += float(col.width) * f;
        }
        headerFont->m_color = saved;
    }
    const int width = area.LowerRightCorner.X - area.UpperLeftCorner.X;
    const int height = area.LowerRightCorner.Y - area.UpperLeftCorner.Y;
    // Set only after the header, because the titles stand half a row above the area and would be
    // cut off.
    CSprite::SetClip(area.UpperLeftCorner.X, area.UpperLeftCorner.Y, width, height, true);
    if (m_rowHeight > 0) {
        const int top = int(float(area.UpperLeftCorner.Y) + m_scroll);
        for (int row = 0; row < m_usedRows; ++row) {
            const int y = top + row * m_rowHeight;
            // Rows wholly out of view are skipped, while those partly in view are drawn and cut by
            // the clip. With the area's top at 100, scroll -30 and rows 40 high, row 0 runs from
            // 70 to 110 and is still drawn.
            if (y + m_rowHeight < area.UpperLeftCorner.Y || y >= area.LowerRightCorner.Y)
                continue;
            DrawRow(row, y, area);
        }
    }
    // Lifts the clip, which would otherwise also cut what is drawn after the table.
    CSprite::ResetClip();
}
