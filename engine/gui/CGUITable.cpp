/*
 * Implements a grid of text cells with a header, scroll bars, sorting, column resizing and mouse
 * selection. Adding or removing columns or rows ends in recalculateWidths or recalculateHeights,
 * whose totals steer checkScrollbars, the hit tests and the drawing. A cell keeps its full text
 * beside a shortened form that breakText fits to the column and draw shows, so a new text or width
 * needs a new fit. Mouse presses go through onEvent to the scroll bars, then a column edge, then
 * the header. A row must hold one cell per column, because cells are indexed by column without a
 * further check.
 */
#include "engine/gui/CGUITable.h"

#include "engine/core/SEvent.h"
#include "engine/gui/GUIMath.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUIScrollBar.h"
#include "engine/io/IAttributes.h"

#include <utility>

namespace vantry {
namespace gui {

// The place of a literal is the value of its enumerator, since deserializeAttributes casts the
// index found back to the enum. Keep the order of EGUI_COLUMN_ORDERING.
const char* const GUIColumnOrderingNames[] = {"none",    "custom", "ascend", "descend",
                                              "ascend_descend", nullptr};
// Catches an enumerator without a literal, but not literals in the wrong order.
static_assert(sizeof(GUIColumnOrderingNames) / sizeof(GUIColumnOrderingNames[0]) ==
                  EGCO_COUNT + 1,
              "one literal per column ordering and the closing null");

// The same rule holds here: the index in this array is the ordering mode.
const char* const GUIOrderingModeNames[] = {"none", "ascending", "descending", nullptr};
static_assert(sizeof(GUIOrderingModeNames) / sizeof(GUIOrderingModeNames[0]) == EGOM_COUNT + 1,
              "one literal per ordering mode and the closing null");

namespace {


// Code-value order; on an equal common part the shorter text is less.
bool textLess(const core::stringw& a, const core::stringw& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // Compared as unsigned values, so the result does not depend on whether wchar_t is signed.
    // Capitals come first: "Z" (90) is less than "a" (97).
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return u32(a[i]) < u32(b[i]);
    // Reached when one text begins with the other: "ab" comes before "abc". Equal texts give
    // false, as a strict order requires.
    return a.size() < b.size();
}

// The attribute names of a column's and a cell's values: one byte per index for indices 1 to
// 255, a distinct decimal form for index 0 and from 256 on (see indexedName).
core::stringc columnKey(u32 i, const char* what, bool distinct)
{
    // In the old form index 257 wraps to 1 and shares the name of column 1; the distinct form
    // keeps them apart.
    return indexedName("Column", distinct ? i : i % 256, distinct) + what;
}

core::stringc cellKey(u32 r, u32 c, const char* what, bool distinct)
{
    return indexedName("Row", distinct ? r : r % 256, distinct) +
           indexedName("cell", distinct ? c : c % 256, distinct) + what;
}

// The distinct name when the set has it, else the one-byte name that older files carry.
core::stringc keyToRead(io::IAttributes* in, const core::stringc& distinct,
                        const core::stringc& old)
{
    // Decided for one attribute at a time, so a set that mixes both kinds of name can still be
    // read.
    return in->existsAttribute(distinct.c_str()) ? distinct : old;
}

} // namespace

CGUITable::CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                     const core::rect<int>& rectangle, bool clip, bool drawBack,
                     bool moveOverSelect)
    : IGUITable(environment, parent, id, rectangle), Clip(clip), DrawBack(drawBack),
      MoveOverSelect(moveOverSelect)
{
    if (Environment) {
        // The rectangles are placeholders; checkScrollbars sets the real place once a bar is
        // needed.
        VerticalScrollBar =
            Environment->addScrollBar(false, core::rect<int>(0, 0, 100, 100), this, -1);
        HorizontalScrollBar =
            Environment->addScrollBar(true, core::rect<int>(0, 0, 100, 100), this, -1);
    }
    for (IGUIScrollBar* bar : {VerticalScrollBar, HorizontalScrollBar}) {
        if (!bar)
            continue;
        // The table's own reference, dropped in the destructor.
        bar->grab();
        bar->setNotClipped(false);
        bar->setSubElement(true);
    }
    // Comes after the bars exist, because checkScrollbars does nothing unless it has both. This
    // call also takes the font and the row height from the skin.
    refreshControls();
}

CGUITable::~CGUITable()
{
    if (VerticalScrollBar)
        VerticalScrollBar->drop();
    if (HorizontalScrollBar)
        HorizontalScrollBar->drop();
    // Matches the grab in recalculateHeights.
    if (Font)
        Font->drop();
}

video::SColor CGUITable::defaultTextColor() const
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    return skin ? skin->getColor(EGDC_BUTTON_TEXT) : video::SColor(0, 0, 0, 255);
}

s32 CGUITable::textWidth(const wchar_t* text) const
{
    // Gives 0 until recalculateHeights has taken a font, so a column made before that gets its
    // width from the padding alone.
    return Font ? Font->getDimension(text).Width : 0;
}

u32 CGUITable::minimumColumnWidth(const Column& column) const
{
    // Room for the caption with padding on both sides: a caption 40 wide with a padding of 5 gives
    // 50.
    return u32(boundedSize(s64(textWidth(column.Name.c_str())) + 2 * s64(CellWidthPadding)));
}

bool CGUITable::cellExists(u32 rowIndex, u32 columnIndex) const
{
    return rowIndex < Rows.size() && columnIndex < Columns.size();
}

s32 CGUITable::scrollPos(const IGUIScrollBar* bar) const
{
    // A hidden bar keeps its old position, so it counts as 0 here; otherwise a table that no
    // longer overflows would stay shifted.
    return bar && bar->isVisible() ? bar->getPos() : 0;
}

// ---- Columns ------------------------------------------------------------------------------

void CGUITable::addColumn(const wchar_t* caption, s32 columnIndex)
{
    Column column;
    column.Name = caption ? caption : L"";
    column.TextColor = defaultTextColor();
    // 15 more than minimumColumnWidth: a caption 40 wide with a padding of 5 gives 65.
    column.Width = u32(boundedSize(s64(textWidth(column.Name.c_str())) +
                                   2 * s64(CellWidthPadding) + 15));
    Cell cell;
    cell.Color = defaultTextColor();
    // A negative index, or one at or past the end, appends the column.
    if (columnIndex < 0 || u32(columnIndex) >= Columns.size()) {
        Columns.push_back(column);
        for (Row& row : Rows)
            row.Items.push_back(cell);
    } else {
        // The rows get their new cell at the same index, so that the cells stay under their own
        // columns.
        Columns.insert(Columns.begin() + columnIndex, column);
        for (Row& row : Rows)
            row.Items.insert(row.Items.begin() + columnIndex, cell);
    }
    // The first column becomes active without an event and without sorting.
    if (ActiveColumn == -1)
        ActiveColumn = 0;
    recalculateWidths();
}

void CGUITable::removeColumn(u32 columnIndex)
{
    if (columnIndex < Columns.size()) {
        Columns.erase(Columns.begin() + std::ptrdiff_t(columnIndex));
        // Has to go along with the column; otherwise later cells would slide under the wrong
        // captions.
        for (Row& row : Rows)
            row.Items.erase(row.Items.begin() + std::ptrdiff_t(columnIndex));
    }
    // If the column removed is the active one or stands before it, the active column falls back to
    // 0, or to -1 when none is left. No event is sent.
    if (s32(columnIndex) <= ActiveColumn)
        ActiveColumn = Columns.empty() ? -1 : 0;
    recalculateWidths();
}

bool CGUITable::setActiveColumn(s32 idx, bool doOrder)
{
    if (idx < 0 || u32(idx) >= Columns.size())
        return false;
    const s32 old = ActiveColumn;
    ActiveColumn = idx;
    // Without doOrder the active column changes but the rows and CurrentOrdering stay as they are.
    if (doOrder) {
        switch (Columns[u32(idx)].OrderingMode) {
        // The table does not sort a custom column itself: it sends the event, even when the column
        // was active already, and orderRows then returns at once for EGOM_NONE.
        case EGCO_CUSTOM:
            CurrentOrdering = EGOM_NONE;
            sendGUIEvent(EGUI_EVENT_TABLE_HEADER_CHANGED);
            break;
        case EGCO_ASCENDING:
            CurrentOrdering = EGOM_ASCENDING;
            break;
        case EGCO_DESCENDING:
            CurrentOrdering = EGOM_DESCENDING;
            break;
        case EGCO_FLIP_ASCENDING_DESCENDING:
            // CurrentOrdering belongs to the table, not to the column. From none the first call
            // gives ascending and the next descending, but if another column has just been sorted
            // ascending, this one starts with descending.
            CurrentOrdering =
                CurrentOrdering == EGOM_ASCENDING ? EGOM_DESCENDING : EGOM_ASCENDING;
            break;
        default:
            CurrentOrdering = EGOM_NONE;
            break;
        }
        orderRows(getActiveColumn(), CurrentOrdering);
    }
    // Sent after the sort, so a receiver finds the rows in their new order.
    if (idx != old)
        sendGUIEvent(EGUI_EVENT_TABLE_HEADER_CHANGED);
    return true;
}

void CGUITable::setColumnWidth(u32 columnIndex, u32 width)
{
    if (columnIndex < Columns.size()) {
        Column& column = Columns[columnIndex];
        const u32 minimum = minimumColumnWidth(column);
        // Callers and files may ask any width; the sums of widths stay in range.
        const u32 wanted = width > u32(MAX_GUI_EXTENT) ? u32(MAX_GUI_EXTENT) : width;
        // A column does not get narrower than its caption with padding: asked for 30 with a
        // minimum of 50, it becomes 50.
        column.Width = wanted > minimum ? wanted : minimum;
        // The shortened texts were fitted to the old width, so the cells of this column are fitted
        // again.
        for (Row& row : Rows)
            breakText(row.Items[columnIndex].Text, row.Items[columnIndex].BrokenText,
                      column.Width);
    }
    recalculateWidths();
}

void CGUITable::setColumnOrdering(u32 columnIndex, EGUI_COLUMN_ORDERING mode)
{
    if (columnIndex < Columns.size())
        Columns[columnIndex].OrderingMode = mode;
}

const wchar_t* CGUITable::getColumnName(u32 columnIndex) const
{
    // The pointer leads into the column's own string, so copy the name if it must outlast a change
    // of the columns.
    return columnIndex < Columns.size() ? Columns[columnIndex].Name.c_str() : nullptr;
}

u32 CGUITable::getColumnWidth(u32 columnIndex) const
{
    return columnIndex < Columns.size() ? Columns[columnIndex].Width : 0;
}

EGUI_COLUMN_ORDERING CGUITable::getColumnOrdering(u32 columnIndex) const
{
    return columnIndex < Columns.size() ? Columns[columnIndex].OrderingMode : EGCO_NONE;
}

video::SColor CGUITable::getColumnTextColor(u32 columnIndex) const
{
    return columnIndex < Columns.size() ? Columns[columnIndex].TextColor : video::SColor(0, 0, 0, 0);
}

// ---- Rows and cells -----------------------------------------------------------------------

void CGUITable::addRow(u32 rowIndex)
{
    // An index equal to the row count appends; a larger one is ignored, unlike in addColumn, which
    // appends then.
    if (rowIndex > Rows.size())
        return;
    Row row;
    Cell cell;
    cell.Color = defaultTextColor();
    // One cell per column from the start, since the cell methods test the column against Columns
    // and not against the row.
    row.Items.assign(Columns.size(), cell);
    Rows.insert(Rows.begin() + std::ptrdiff_t(rowIndex), std::move(row));
    recalculateHeights();
}

void CGUITable::removeRow(u32 rowIndex)
{
    if (rowIndex >= Rows.size())
        return;
    Rows.erase(Rows.begin() + std::ptrdiff_t(rowIndex));
    // Keeps the selection inside the list: with 5 rows and row 4 selected, a removal leaves 3.
    // Removing the last remaining row leaves -1, no selection.
    if (Selected >= s32(Rows.size()))
        Selected = s32(Rows.size()) - 1;
    recalculateHeights();
}

void CGUITable::clearRows()
{
    Rows.clear();
    // Set back by hand, as the old position would refer to rows that are gone.
    if (VerticalScrollBar)
        VerticalScrollBar->setPos(0);
    recalculateHeights();
}

void CGUITable::clear()
{
    Rows.clear();
    Columns.clear();
    if (VerticalScrollBar)
        VerticalScrollBar->setPos(0);
    if (HorizontalScrollBar)
        HorizontalScrollBar->setPos(0);
    // Both totals have to be reckoned again, because the rows and the columns are gone together.
    recalculateHeights();
    recalculateWidths();
}

// Does not check its indices: swapRows tests them first, and orderRows stays inside the list by
// its loop bounds.
void CGUITable::swapRowsAt(u32 a, u32 b)
{
    std::swap(Rows[a], Rows[b]);
    // The selection follows its row, so sorting does not move it to another row's content.
    if (Selected == s32(a))
        Selected = s32(b);
    else if (Selected == s32(b))
        Selected = s32(a);
}

void CGUITable::swapRows(u32 rowIndexA, u32 rowIndexB)
{
    if (rowIndexA < Rows.size() && rowIndexB < Rows.size())
        swapRowsAt(rowIndexA, rowIndexB);
}

void CGUITable::orderRows(s32 columnIndex, EGUI_ORDERING_MODE mode)
{
    // -1 stands for the active column, which may itself be -1 in a table without columns; the next
    // test catches that.
    if (columnIndex == -1)
        columnIndex = getActiveColumn();
    if (columnIndex < 0 || u32(columnIndex) >= Columns.size())
        return;
    // Other modes leave the rows in their present order; no original order is kept to go back to.
    if (mode != EGOM_ASCENDING && mode != EGOM_DESCENDING)
        return;
    const u32 c = u32(columnIndex);
    // The loops below add 1 to the index rather than take 1 from n: n is unsigned, and with no
    // rows n - 1 would wrap to a huge value.
    const std::size_t n = Rows.size();
    // A bubble sort: equal texts never change places, so rows of equal texts keep their order.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // After pass i the last i rows are in place, so they are left out. Ascending, c, a, b
        // becomes a, c, b and then a, b, c within the first pass.
        for (std::size_t j = 0; j + 1 < n - i; ++j) {
            const core::stringw& upper = Rows[j].Items[c].Text;
            const core::stringw& lower = Rows[j + 1].Items[c].Text;
            // Descending exchanges the arguments instead of negating the result, since a negated
            // textLess would also swap equal texts.
            const bool exchange =
                mode == EGOM_ASCENDING ? textLess(lower, upper) : textLess(upper, lower);
            if (exchange)
                swapRowsAt(u32(j), u32(j + 1));
        }
    }
}

void CGUITable::setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text)
{
    if (!cellExists(rowIndex, columnIndex))
        return;
    Cell& cell = Rows[rowIndex].Items[columnIndex];
    cell.Text = text ? text : L"";
    // Fitted at once, because draw shows BrokenText and not Text.
    breakText(cell.Text, cell.BrokenText, Columns[columnIndex].Width);
    // Replaces a colour given earlier through setCellColor; the overload with a colour avoids
    // that.
    if (IGUISkin* skin = Environment ? Environment->getSkin() : nullptr)
        cell.Color = skin->getColor(EGDC_BUTTON_TEXT);
}

void CGUITable::setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text,
                            video::SColor color)
{
    if (!cellExists(rowIndex, columnIndex))
        return;
    Cell& cell = Rows[rowIndex].Items[columnIndex];
    cell.Text = text ? text : L"";
    // Fitted with the column's present width; setColumnWidth repeats this when the width changes.
    breakText(cell.Text, cell.BrokenText, Columns[columnIndex].Width);
    cell.Color = color;
}

void CGUITable::setCellData(u32 rowIndex, u32 columnIndex, void* data)
{
    if (cellExists(rowIndex, columnIndex))
        Rows[rowIndex].Items[columnIndex].Data = data;
}

void CGUITable::setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color)
{
    if (cellExists(rowIndex, columnIndex))
        Rows[rowIndex].Items[columnIndex].Color = color;
}

const wchar_t* CGUITable::getCellText(u32 rowIndex, u32 columnIndex) const
{
    // Null tells a missing cell from an empty one, which gives an empty string. The pointer leads
    // into the cell, so copy the text before the cell changes.
    return cellExists(rowIndex, columnIndex) ? Rows[rowIndex].Items[columnIndex].Text.c_str()
                                             : nullptr;
}

void* CGUITable::getCellData(u32 rowIndex, u32 columnIndex) const
{
    return cellExists(rowIndex, columnIndex) ? Rows[rowIndex].Items[columnIndex].Data : nullptr;
}

const wchar_t* CGUITable::getCellBrokenText(u32 rowIndex, u32 columnIndex) const
{
    // The text as drawn, perhaps cut and ended with "...", in contrast to getCellText.
    return cellExists(rowIndex, columnIndex)
               ? Rows[rowIndex].Items[columnIndex].BrokenText.c_str()
               : nullptr;
}

video::SColor CGUITable::getCellColor(u32 rowIndex, u32 columnIndex) const
{
    return cellExists(rowIndex, columnIndex) ? Rows[rowIndex].Items[columnIndex].Color
                                             : video::SColor(0, 0, 0, 0);
}

void CGUITable::breakText(const core::stringw& text, core::stringw& brokenText, u32 cellWidth)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUIFont* font = skin ? skin->getFont() : nullptr;
    // Without a font nothing can be measured, and brokenText keeps its former content.
    if (!skin || !Font || !font)
        return;
    // Example: a cell 60 wide with a padding of 5 leaves 50. If "..." is 9 wide and the letters 8,
    // six letters fit alone but five fit beside the dots, so "abcdefgh" becomes "abcde...".
    const s64 maxLength = s64(cellWidth) - 2 * s64(CellWidthPadding);
    const s64 maxLengthDots = maxLength - font->getDimension(L"...").Width;
    core::stringw line;
    core::stringw lineDots;
    s64 pos = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A line break ends the text as a lack of room does: "ab", a break and "cd" show as
        // "ab...".
        if (c == L'\n')
            break;
        // getDimension takes a closed string, so the single character gets a closing zero.
        const wchar_t one[2] = {c, 0};
        pos += font->getDimension(one).Width;
        if (pos > maxLength)
            break;
        line += c;
        // The longest beginning that still leaves room for "...".
        if (font->getDimension(line.c_str()).Width <= maxLengthDots)
            lineDots = line;
    }
    // i short of the end means that the loop stopped early. In a cell narrower than its two
    // paddings a text that is not empty becomes "..." alone, while an empty text stays empty.
    brokenText = i < text.size() ? lineDots + L"..." : line;
}

// ---- Sizes and scroll bars ----------------------------------------------------------------

void CGUITable::recalculateHeights()
{
    TotalItemHeight = 0;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUIFont* font = skin ? skin->getFont() : nullptr;
    // The font and row height are taken anew only when the skin gives another font. A changed
    // CellHeightPadding alone has no effect here, which is why deserializeAttributes lets the font
    // go first.
    if (font != Font) {
        if (Font)
            Font->drop();
        Font = font;
        // Stays 0 without a font; methods that divide by the row height test for that.
        ItemHeight = 0;
        if (Font) {
            // The height of "A" with padding above and below: 14 with a padding of 2 gives 18. The
            // header has the same height.
            ItemHeight =
                boundedSize(s64(Font->getDimension(L"A").Height) + 2 * s64(CellHeightPadding));
            Font->grab();
        }
    }
    // Multiplied in 64 bits and then bounded, so many rows cannot overflow the total.
    TotalItemHeight = boundedTotal(s64(ItemHeight) * s64(Rows.size()));
    checkScrollbars();
}

void CGUITable::recalculateWidths()
{
    // Summed in 64 bits for the same reason as the heights.
    s64 total = 0;
    for (const Column& column : Columns)
        total += column.Width;
    TotalItemWidth = boundedTotal(total);
    checkScrollbars();
}

void CGUITable::checkScrollbars()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin || !VerticalScrollBar || !HorizontalScrollBar)
        return;
    // Remembered before both bars are hidden: a bar that was on show keeps its position below,
    // while one that newly appears starts at 0.
    const bool wasHorizontal = HorizontalScrollBar->isVisible();
    const bool wasVertical = VerticalScrollBar->isVisible();
    HorizontalScrollBar->setVisible(false);
    VerticalScrollBar->setVisible(false);

    const s32 S = skin->getSize(EGDS_SCROLLBAR_SIZE);
    const s64 L = AbsoluteRect.UpperLeftCorner.X;
    const s64 T = AbsoluteRect.UpperLeftCorner.Y;
    const s64 R = AbsoluteRect.LowerRightCorner.X;
    s64 B = AbsoluteRect.LowerRightCorner.Y;
    const s64 clientWidth = R - (L + 1);
    // Columns 250 wide in a client width of 199 give a maximum of 51, the part out of view. The
    // bar takes its height from the bottom, so this comes before the test of the rows.
    if (TotalItemWidth > clientWidth) {
        B -= S;
        HorizontalScrollBar->setVisible(true);
        HorizontalScrollBar->setMax(saturateToInt(TotalItemWidth - clientWidth));
    }
    // The header row and 2 more units are not available to the rows.
    const s64 clientHeight = B - (T + ItemHeight + 2);
    if (TotalItemHeight > clientHeight) {
        VerticalScrollBar->setVisible(true);
        VerticalScrollBar->setMax(saturateToInt(TotalItemHeight - clientHeight));
        // The vertical bar narrows the room, so columns that fitted before may overflow now. With
        // a client width of 199 and S = 16, a total of 190 fits at first but not in 183, which
        // gives a maximum of 7.
        if (!HorizontalScrollBar->isVisible() && TotalItemWidth > clientWidth - S) {
            HorizontalScrollBar->setVisible(true);
            HorizontalScrollBar->setMax(saturateToInt(TotalItemWidth - (clientWidth - S)));
        }
    }

    // The bars are placed relative to the table, whereas the tests above use its absolute
    // rectangle.
    const s32 rw = RelativeRect.getWidth();
    const s32 rh = RelativeRect.getHeight();
    if (VerticalScrollBar->isVisible()) {
        if (!wasVertical)
            VerticalScrollBar->setPos(0);
        // When both bars show, each stops short of the other and leaves the corner free. In a
        // table 200 wide with S = 16 the vertical bar spans 184 to 199.
        const s32 bottom = HorizontalScrollBar->isVisible() ? rh - 1 - S : rh - 1;
        VerticalScrollBar->setRelativePosition(core::rect<int>(rw - S, 1, rw - 1, bottom));
    }
    if (HorizontalScrollBar->isVisible()) {
        if (!wasHorizontal)
            HorizontalScrollBar->setPos(0);
        const s32 right = VerticalScrollBar->isVisible() ? rw - 1 - S : rw - 1;
        HorizontalScrollBar->setRelativePosition(core::rect<int>(1, rh - S, right, rh - 1));
    }
}

void CGUITable::refreshControls()
{
    // Has to come first, since checkScrollbars measures the absolute rectangle.
    updateAbsolutePosition();
    // A bar hidden here counts as newly shown in checkScrollbars, so its position goes back to 0.
    if (VerticalScrollBar)
        VerticalScrollBar->setVisible(false);
    if (HorizontalScrollBar)
        HorizontalScrollBar->setVisible(false);
    recalculateHeights();
    recalculateWidths();
}

// ---- Hit tests ----------------------------------------------------------------------------

s32 CGUITable::columnAt(s32 x) const
{
    s64 left = s64(AbsoluteRect.UpperLeftCorner.X) + 1 - scrollPos(HorizontalScrollBar);
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        const s64 right = left + Columns[i].Width;
        // The left edge belongs to the column and the right edge to the next. With the table at X
        // 0 and widths 50 and 60, x = 51 is column 1. A column of width 0 is not found.
        if (left <= x && x < right)
            return s32(i);
        left = right;
    }
    return -1;
}

void CGUITable::getRowColumn(u32 x, u32 y, s32& row, s32& column)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    const s64 T = AbsoluteRect.UpperLeftCorner.Y;
    // Above the rows both outputs keep what the caller put there, so set them before the call.
    if (!skin || s64(y) < T + ItemHeight)
        return;
    const s64 vpos = VerticalScrollBar ? VerticalScrollBar->getPos() : 0;
    // Distance from the top of the first row, scrolling included. With T = 0, a row height of 18
    // and no scrolling, y = 40 gives 21, which is row 1.
    const s64 offset = s64(y) - T - 1 - ItemHeight + vpos;
    row = -1;
    // Negative offsets are tested apart because division rounds towards zero: -1 / 18 would give
    // row 0.
    if (ItemHeight > 0 && offset >= 0 && offset / ItemHeight < s64(Rows.size()))
        row = s32(offset / ItemHeight);
    else if (ItemHeight == 0 && !Rows.empty())
        row = 0;
    // From the last column to the first; the first found wins.
    s64 left = s64(AbsoluteRect.UpperLeftCorner.X) + 1 - scrollPos(HorizontalScrollBar) +
               TotalItemWidth;
    // Counts down with an unsigned index: the test comes before the decrement, so the body still
    // runs for column 0. If no column matches, column keeps the caller's value.
    for (std::size_t i = Columns.size(); i-- > 0;) {
        left -= Columns[i].Width;
        if (left <= s64(x) && s64(x) < left + Columns[i].Width) {
            column = s32(i);
            return;
        }
    }
}

void CGUITable::selectNew(s32 y, bool onlyHover)
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    const s64 T = AbsoluteRect.UpperLeftCorner.Y;
    // A point in the header leaves the selection alone and sends nothing.
    if (!skin || s64(y) < T + ItemHeight)
        return;
    const s32 old = Selected;
    s64 selected = Selected;
    if (ItemHeight != 0) {
        const s64 vpos = VerticalScrollBar ? VerticalScrollBar->getPos() : 0;
        selected = (s64(y) - T - ItemHeight - 1 + vpos) / ItemHeight;
    }
    // A point below the last row selects the last row: with 5 rows a quotient of 8 becomes 4.
    if (selected >= s64(Rows.size()))
        selected = s64(Rows.size()) - 1;
    else if (selected < 0)
        selected = 0;
    Selected = s32(selected);
    // A second choice of the same row has an event of its own, so a receiver can tell it from a
    // change. With onlyHover the selection moves silently.
    if (!onlyHover)
        sendGUIEvent(Selected == old ? EGUI_EVENT_TABLE_SELECTED_AGAIN : EGUI_EVENT_TABLE_CHANGED);
}

void CGUITable::selectColumn(s32 x, bool onlyHover)
{
    if (!SelectableColumn)
        return;
    const s32 old = SelectedColumn;
    const s32 column = columnAt(x);
    // Beside the columns the former choice stays and no event goes out.
    if (column < 0)
        return;
    SelectedColumn = column;
    if (!onlyHover)
        sendGUIEvent(SelectedColumn == old ? EGUI_EVENT_TABLE_SELECTED_AGAIN : EGUI_EVENT_TABLE_CHANGED);
}

bool CGUITable::selectColumnHeader(s32 x, s32 y)
{
    // Covers the band of one row height at the top; points below it belong to the rows.
    if (s64(y) > s64(AbsoluteRect.UpperLeftCorner.Y) + ItemHeight)
        return false;
    const s32 column = columnAt(x);
    if (column < 0)
        return false;
    // doOrder is on, so a click on the header also sorts, and on a flip column it turns the order
    // round.
    setActiveColumn(column, true);
    return true;
}

bool CGUITable::dragColumnStart(s32 x, s32 y)
{
    if (!ResizableColumns || s64(y) > s64(AbsoluteRect.UpperLeftCorner.Y) + ItemHeight)
        return false;
    // From the right, so that a column of width 0 can still be grabbed.
    s64 edge = s64(AbsoluteRect.UpperLeftCorner.X) + 1 - scrollPos(HorizontalScrollBar) +
               TotalItemWidth;
    for (std::size_t i = Columns.size(); i-- > 0;) {
        // An edge can be caught from 3 units left of it to 2 right of it: an edge at 51 answers
        // from 48 to 53. The column to the left of the edge is the one resized.
        if (edge - 3 <= x && x <= edge + 2) {
            CurrentResizedColumn = s32(i);
            ResizeStart = x;
            return true;
        }
        edge -= Columns[i].Width;
    }
    return false;
}

bool CGUITable::dragColumnUpdate(s32 x)
{
    // The index is tested again at each step, because columns may have been removed since the drag
    // began.
    if (!ResizableColumns || CurrentResizedColumn < 0 ||
        u32(CurrentResizedColumn) >= Columns.size()) {
        CurrentResizedColumn = -1;
        return false;
    }
    // Adds the way since the last step: a width of 80 with the drag at 130 and x at 137 becomes
    // 87.
    const s64 width = s64(Columns[u32(CurrentResizedColumn)].Width) + (s64(x) - ResizeStart);
    setColumnWidth(u32(CurrentResizedColumn), u32(boundedSize(width)));
    // Moved along, as the width already contains this step; without it the next step would count
    // the same way twice.
    ResizeStart = x;
    return false;
}

// ---- Events -------------------------------------------------------------------------------

bool CGUITable::forwardToScrollBars(const SEvent& event)
{
    // The bars get mouse events from here only while the table itself has the focus.
    if (!Environment || !Environment->hasFocus(this))
        return false;
    const s32 x = event.MouseInput.X;
    const s32 y = event.MouseInput.Y;
    // Hidden bars are passed over. If the first bar does not take the event, the second is tried.
    for (IGUIScrollBar* bar : {VerticalScrollBar, HorizontalScrollBar})
        if (bar && bar->isVisible() && bar->getAbsolutePosition().isPointInside(core::position2d<s32>(x, y)) &&
            bar->onEvent(event))
            return true;
    return false;
}

bool CGUITable::onEvent(const SEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::onEvent(event);
    if (event.EventType == EET_GUI_EVENT) {
        // Ends a drag or selection in progress, as its release may go to another element.
        if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST) {
            Selecting = false;
            CurrentResizedColumn = -1;
        } else if (event.GUIEvent.EventType == EGUI_EVENT_SCROLL_BAR_CHANGED &&
                   event.GUIEvent.Caller &&
                   (event.GUIEvent.Caller == VerticalScrollBar ||
                    event.GUIEvent.Caller == HorizontalScrollBar)) {
            return true; // the positions are read when drawing
        }
        return IGUIElement::onEvent(event);
    }
    if (event.EventType != EET_MOUSE_INPUT_EVENT)
        return IGUIElement::onEvent(event);

    // The table's events go to the parent, which may remove the table meanwhile.
    grab();
    const s32 x = event.MouseInput.X;
    const s32 y = event.MouseInput.Y;
    bool taken = false;
    bool passOn = false;
    switch (event.MouseInput.Event) {
    case EMIE_LMOUSE_PRESSED_DOWN:
        taken = true;
        // The order matters: the zone around a column edge lies in the header, so testing the
        // header first would sort instead of starting a drag.
        if (forwardToScrollBars(event))
            break;
        if (dragColumnStart(x, y)) {
            if (Environment)
                Environment->setFocus(this);
            break;
        }
        if (selectColumnHeader(x, y))
            break;
        // From here to the release, moves inside the table select rows as well.
        Selecting = true;
        if (Environment)
            Environment->setFocus(this);
        break;
    case EMIE_LMOUSE_LEFT_UP:
        taken = true;
        // Cleared before anything else, so a drag ends wherever the button is released.
        CurrentResizedColumn = -1;
        Selecting = false;
        if (!AbsoluteRect.isPointInside(core::position2d<int>(x, y)) && Environment)
            Environment->removeFocus(this);
        if (forwardToScrollBars(event))
            break;
        // With selectable columns one release can send two events, one for the row and one for the
        // column.
        selectNew(y, false);
        selectColumn(x, false);
        break;
    case EMIE_MOUSE_MOVED:
        // Goes on to the selection test below, because MoveOverSelect works apart from dragging.
        if (CurrentResizedColumn >= 0)
            dragColumnUpdate(x);
        if ((Selecting || MoveOverSelect) &&
            AbsoluteRect.isPointInside(core::position2d<int>(x, y))) {
            // Not a silent hover: each such move sends an event, also when the row stays the same.
            selectNew(y, false);
            taken = true;
        } else {
            passOn = true;
        }
        break;
    case EMIE_MOUSE_WHEEL:
        taken = true;
        // A positive wheel value scrolls up: from 50 a value of 1 gives 40. Reckoned in 64 bits
        // and then brought into range.
        if (VerticalScrollBar)
            VerticalScrollBar->setPos(saturateToInt(
                s64(VerticalScrollBar->getPos()) - 10 * s64(truncToInt(event.MouseInput.Wheel))));
        break;
    default:
        passOn = true;
        break;
    }
    if (passOn)
        taken = IGUIElement::onEvent(event);
    // Matches the grab above, which is why the cases leave by break and not by return. The table
    // may be gone after this, so the result comes from a local variable.
    drop();
    return taken;
}

// ---- Drawing ------------------------------------------------------------------------------

void CGUITable::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    IGUIFont* font = skin ? skin->getFont() : nullptr;
    if (!font)
        return;

    const s32 S = skin->getSize(EGDS_SCROLLBAR_SIZE);
    const s32 L = AbsoluteRect.UpperLeftCorner.X;
    const s32 T = AbsoluteRect.UpperLeftCorner.Y;
    const s32 B = AbsoluteRect.LowerRightCorner.Y;
    // The area left inside the frame; the bars on show are taken off next, so nothing is drawn
    // beneath them.
    core::rect<int> tableArea(L + 1, T + 1, AbsoluteRect.LowerRightCorner.X, B);
    if (VerticalScrollBar && VerticalScrollBar->isVisible())
        tableArea.LowerRightCorner.X -= S;
    if (HorizontalScrollBar && HorizontalScrollBar->isVisible())
        tableArea.LowerRightCorner.Y -= S;
    const s32 headerBottom = tableArea.UpperLeftCorner.Y + ItemHeight;
    // The rows are clipped below the header, so a row scrolled halfway out does not paint over it.
    core::rect<int> clientClip(tableArea);
    clientClip.UpperLeftCorner.Y = headerBottom + 1;
    const s64 v = scrollPos(VerticalScrollBar);
    const s64 h = scrollPos(HorizontalScrollBar);

    skin->draw3DSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, DrawBack,
                           AbsoluteRect, Clip ? &AbsoluteClippingRect : nullptr);

    // Rows, only those that reach into the table.
    const s64 rowLeft = tableArea.UpperLeftCorner.X - h;
    const s64 rowRight = rowLeft + TotalItemWidth;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        // With headerBottom 19, a row height of 18 and v = 20, row 0 starts at 0 and row 1 at 18.
        const s64 top = s64(headerBottom) + 1 - v + s64(i) * ItemHeight;
        const s64 bottom = top + ItemHeight;
        // Later rows lie lower still, so the loop can end here, while rows above the table are
        // merely passed over. Both tests also come before top and bottom are narrowed to 32 bits.
        if (top > B)
            break;
        if (bottom < T)
            continue;
        const core::rect<int> row(saturateToInt(rowLeft), s32(top), saturateToInt(rowRight),
                                  s32(bottom));
        if (DrawFlags & EGTDF_ROWS) {
            core::rect<int> line(row);
            line.UpperLeftCorner.Y = line.LowerRightCorner.Y - 1;
            skin->draw2DRectangle(this, skin->getColor(EGDC_3D_SHADOW), line, &clientClip);
        }
        const bool selected = s32(i) == Selected;
        // Painted before the cells, so that their text lies on the highlight.
        if (selected && (DrawFlags & EGTDF_ACTIVE_ROW))
            skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), row, &clientClip);
        s64 x = rowLeft;
        for (std::size_t j = 0; j < Columns.size(); ++j) {
            const s64 w = Columns[j].Width;
            // Columns out of view are skipped, but x still advances for them below.
            if (x <= tableArea.LowerRightCorner.X && x + w >= tableArea.UpperLeftCorner.X) {
                const core::rect<int> text(s32(x) + CellWidthPadding, row.UpperLeftCorner.Y,
                                           s32(x + w) - CellWidthPadding,
                                           row.LowerRightCorner.Y);
                // The grey of a disabled table goes before the colour of the selected row, and
                // that goes before the cell's own colour.
                const video::SColor color = !IsEnabled ? skin->getColor(EGDC_GRAY_TEXT)
                                            : selected ? skin->getColor(EGDC_HIGH_LIGHT_TEXT)
                                                       : Rows[i].Items[j].Color;
                font->draw(Rows[i].Items[j].BrokenText.c_str(), text, color, false, true,
                           &clientClip);
            }
            x += w;
        }
    }

    // Header.
    s64 x = tableArea.UpperLeftCorner.X - h;
    const s32 top = tableArea.UpperLeftCorner.Y;
    for (std::size_t j = 0; j < Columns.size(); ++j) {
        const s64 w = Columns[j].Width;
        // Everything further right is out of view too.
        if (x > tableArea.LowerRightCorner.X)
            break;
        if (x + w >= tableArea.UpperLeftCorner.X) {
            const core::rect<int> header(s32(x), top, s32(x + w), headerBottom);
            skin->draw3DButtonPaneStandard(this, header, &tableArea);
            // The line runs from the header down to the end of the area, along the left edge of
            // the column.
            if (DrawFlags & EGTDF_COLUMNS)
                skin->draw2DRectangle(
                    this, skin->getColor(EGDC_3D_SHADOW),
                    core::rect<int>(s32(x), headerBottom + 1, s32(x) + 1,
                                    tableArea.LowerRightCorner.Y),
                    &tableArea);
            if (SelectableColumn && s32(j) == SelectedColumn)
                skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT),
                                      core::rect<int>(s32(x), top, s32(x + w),
                                                      tableArea.LowerRightCorner.Y),
                                      &tableArea);
            core::rect<int> caption(header);
            caption.UpperLeftCorner.X += CellWidthPadding;
            font->draw(Columns[j].Name.c_str(), caption,
                       skin->getColor(IsEnabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT), false, true,
                       &tableArea);
            // Only the active column carries the arrow. It points up for ascending and down
            // otherwise, also when no order is set.
            if (s32(j) == ActiveColumn)
                skin->drawIcon(this,
                               CurrentOrdering == EGOM_ASCENDING ? EGDI_CURSOR_UP
                                                                 : EGDI_CURSOR_DOWN,
                               core::position2d<int>(header.LowerRightCorner.X - 5 -
                                                         CellWidthPadding,
                                                     top + 7),
                               0, 0, false, &tableArea);
        }
        x += w;
    }
    // The rest of the header row.
    if (x < tableArea.LowerRightCorner.X)
        skin->draw3DButtonPaneStandard(
            this,
            core::rect<int>(s32(x), top, tableArea.LowerRightCorner.X, headerBottom),
            &tableArea);

    // Comes last, so that what the base class draws lies over the cells.
    IGUIElement::draw();
}

// ---- Attributes ---------------------------------------------------------------------------

void CGUITable::serializeAttributes(io::IAttributes* out,
                                    io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    // The reader needs the counts to know which column and cell names to ask for.
    out->addInt("ColumnCount", s32(Columns.size()), false);
    for (u32 i = 0; i < Columns.size(); ++i) {
        const Column& column = Columns[i];
        // Written under the distinct names only; the one-byte names are for reading.
        out->addString(columnKey(i, "name", true).c_str(), column.Name.c_str(), false);
        out->addColor(columnKey(i, "color", true).c_str(), column.TextColor, false);
        out->addInt(columnKey(i, "width", true).c_str(), s32(column.Width), false);
        out->addEnum(columnKey(i, "OrderingMode", true).c_str(), column.OrderingMode,
                     GUIColumnOrderingNames, false);
    }
    out->addInt("RowCount", s32(Rows.size()), false);
    for (u32 r = 0; r < Rows.size(); ++r) {
        for (u32 c = 0; c < Rows[r].Items.size(); ++c) {
            const Cell& cell = Rows[r].Items[c];
            // The full text is stored, not the shortened one, which deserializeAttributes makes
            // again for the stored width.
            out->addString(cellKey(r, c, "text", true).c_str(), cell.Text.c_str(), false);
            out->addColor(cellKey(r, c, "color", true).c_str(), cell.Color, false);
        }
    }
    out->addBool("Clip", Clip, false);
    out->addBool("DrawBack", DrawBack, false);
    out->addBool("MoveOverSelect", MoveOverSelect, false);
    out->addBool("ResizableColumns", ResizableColumns, false);
    out->addInt("CellWidthPadding", CellWidthPadding, false);
    out->addInt("CellHeightPadding", CellHeightPadding, false);
    out->addEnum("CurrentOrdering", CurrentOrdering, GUIOrderingModeNames, false);
    out->addInt("DrawFlags", DrawFlags, false);
}

void CGUITable::deserializeAttributes(io::IAttributes* in,
                                      io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    // Paddings first: the cells below are fitted with them.
    CellWidthPadding = boundedSize(in->getInt("CellWidthPadding"));
    CellHeightPadding = boundedSize(in->getInt("CellHeightPadding"));

    // Every column and every cell has attributes of its own: the counts cannot pass the set's.
    const u32 columns = boundedCount(in, in->getInt("ColumnCount"));
    u32 rows = boundedCount(in, in->getInt("RowCount"));
    // Dividing avoids a product that could overflow, and the test of columns avoids dividing by 0.
    // With 40 attributes and 4 columns, 1000 rows come down to 10.
    if (columns && rows > in->getAttributeCount() / columns)
        rows = in->getAttributeCount() / columns;

    Columns.clear();
    for (u32 i = 0; i < columns; ++i) {
        auto key = [&](const char* what) {
            return keyToRead(in, columnKey(i, what, true), columnKey(i, what, false));
        };
        Column column;
        column.Name = in->getStringW(key("name").c_str());
        column.TextColor = in->getColor(key("color").c_str());
        // Bounded but not raised to the caption's minimum, which setColumnWidth applies.
        column.Width = u32(boundedSize(in->getInt(key("width").c_str())));
        const s32 mode = in->getEnum(key("OrderingMode").c_str(), GUIColumnOrderingNames);
        // A missing or unknown literal gives no positive index and becomes EGCO_NONE.
        column.OrderingMode = mode > 0 ? EGUI_COLUMN_ORDERING(mode) : EGCO_NONE;
        Columns.push_back(column);
    }

    // The columns are complete by now, which the cells need, since each is fitted to the width of
    // its column.
    Rows.clear();
    for (u32 r = 0; r < rows; ++r) {
        Row row;
        for (u32 c = 0; c < columns; ++c) {
            auto key = [&](const char* what) {
                return keyToRead(in, cellKey(r, c, what, true), cellKey(r, c, what, false));
            };
            Cell cell;
            cell.Text = in->getStringW(key("text").c_str());
            breakText(cell.Text, cell.BrokenText, Columns[c].Width);
            cell.Color = in->getColor(key("color").c_str());
            row.Items.push_back(cell);
        }
        Rows.push_back(std::move(row));
    }

    ItemHeight = 0;
    TotalItemHeight = 0;
    TotalItemWidth = 0;
    // Let go only after the cells are fitted, because breakText does nothing without a font. With
    // Font null, recalculateHeights takes the font again and reckons the row height with the new
    // padding.
    if (Font)
        Font->drop();
    Font = nullptr;

    Clip = in->getBool("Clip");
    DrawBack = in->getBool("DrawBack");
    MoveOverSelect = in->getBool("MoveOverSelect");
    // A drag begun before the read would refer to a column of the old set.
    CurrentResizedColumn = -1;
    ResizeStart = 0;
    ResizableColumns = in->getBool("ResizableColumns");
    // The old indices belong to the replaced rows and columns, so nothing is selected or active
    // after a read.
    Selected = -1;
    ActiveColumn = -1;
    Selecting = false;
    // A missing or unknown literal is stored as "none", never as the -1 the lookup gives: -1 is
    // no ordering mode, and it sorts exactly as "none" does.
    const s32 ordering = in->getEnum("CurrentOrdering", GUIOrderingModeNames);
    CurrentOrdering = ordering > 0 ? EGUI_ORDERING_MODE(ordering) : EGOM_NONE;
    DrawFlags = in->getInt("DrawFlags");
    // Comes last, when the paddings, columns and rows are in place: it takes the font, sums the
    // sizes and sets the scroll bars.
    refreshControls();
}

} // namespace gui
} // namespace vantry
