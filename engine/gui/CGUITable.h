// CGUITable: the table widget. It owns a vertical and a horizontal scroll bar (children that
// show only while the content does not fit), measures rows with the skin's default font and
// draws with the skin. Cells keep their full text and the text cut to the column with "...";
// rows are copied whole when they are sorted or swapped. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/gui/IGUITable.h"

#include <vector>

namespace vantry {
namespace gui {

class IGUIFont;
class IGUIScrollBar;

class CGUITable : public IGUITable
{
public:
    CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
              const core::rect<int>& rectangle, bool clip = true, bool drawBack = false,
              bool moveOverSelect = false);
    ~CGUITable() override;

    void addColumn(const wchar_t* caption, s32 columnIndex = -1) override;
    void removeColumn(u32 columnIndex) override;
    s32 getColumnCount() const override { return s32(Columns.size()); }
    bool setActiveColumn(s32 idx, bool doOrder = false) override;
    s32 getActiveColumn() const override { return ActiveColumn; }
    EGUI_ORDERING_MODE getActiveColumnOrdering() const override { return CurrentOrdering; }
    void setColumnWidth(u32 columnIndex, u32 width) override;
    void setResizableColumns(bool resizable) override { ResizableColumns = resizable; }
    bool hasResizableColumns() const override { return ResizableColumns; }
    void setColumnOrdering(u32 columnIndex, EGUI_COLUMN_ORDERING mode) override;
    s32 getSelected() const override { return Selected; }
    s32 getSelectedColumn() const override { return SelectedColumn; }
    s32 getRowCount() const override { return s32(Rows.size()); }
    void addRow(u32 rowIndex) override;
    void removeRow(u32 rowIndex) override;
    void clearRows() override;
    void swapRows(u32 rowIndexA, u32 rowIndexB) override;
    void orderRows(s32 columnIndex = -1, EGUI_ORDERING_MODE mode = EGOM_NONE) override;
    void getRowColumn(u32 x, u32 y, s32& row, s32& column) override;
    void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text) override;
    void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text,
                     video::SColor color) override;
    void setCellData(u32 rowIndex, u32 columnIndex, void* data) override;
    void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) override;
    const wchar_t* getCellText(u32 rowIndex, u32 columnIndex) const override;
    void* getCellData(u32 rowIndex, u32 columnIndex) const override;
    void clear() override;
    void setDrawFlags(s32 flags) override { DrawFlags = flags; }
    s32 getDrawFlags() const override { return DrawFlags; }
    void setSelectableColumn(bool selectable) override { SelectableColumn = selectable; }
    bool getSelectableColumn() const override { return SelectableColumn; }
    void refreshControls() override;
    void checkScrollbars() override;

    bool onEvent(const SEvent& event) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // For tests and the owner: the row height, the text a cell draws, a column's width and
    // header colour, the scroll bars.
    s32 getItemHeight() const { return ItemHeight; }
    const wchar_t* getCellBrokenText(u32 rowIndex, u32 columnIndex) const;
    video::SColor getCellColor(u32 rowIndex, u32 columnIndex) const;
    const wchar_t* getColumnName(u32 columnIndex) const;
    u32 getColumnWidth(u32 columnIndex) const;
    EGUI_COLUMN_ORDERING getColumnOrdering(u32 columnIndex) const;
    video::SColor getColumnTextColor(u32 columnIndex) const;
    IGUIScrollBar* getVerticalScrollBar() const { return VerticalScrollBar; }
    IGUIScrollBar* getHorizontalScrollBar() const { return HorizontalScrollBar; }

private:
    struct Cell
    {
        core::stringw Text;
        core::stringw BrokenText;
        video::SColor Color = video::SColor(0, 0, 0, 255);
        void* Data = nullptr;
    };
    struct Row
    {
        std::vector<Cell> Items;
    };
    struct Column
    {
        core::stringw Name;
        video::SColor TextColor = video::SColor(0, 0, 0, 255);
        u32 Width = 0;
        EGUI_COLUMN_ORDERING OrderingMode = EGCO_NONE;
    };

    void recalculateWidths();
    void recalculateHeights();
    bool dragColumnStart(s32 x, s32 y);
    bool dragColumnUpdate(s32 x);
    bool selectColumnHeader(s32 x, s32 y);
    void selectNew(s32 y, bool onlyHover);
    void selectColumn(s32 x, bool onlyHover);
    void breakText(const core::stringw& text, core::stringw& brokenText, u32 cellWidth);
    // Text colour of new cells and columns: the skin's button text, else opaque black.
    video::SColor defaultTextColor() const;
    // Caption width plus padding on both sides (0 for the text without a font).
    u32 minimumColumnWidth(const Column& column) const;
    s32 textWidth(const wchar_t* text) const;
    bool cellExists(u32 rowIndex, u32 columnIndex) const;
    // Index of the column whose span holds x (left edge in, right edge out), -1 for none.
    s32 columnAt(s32 x) const;
    s32 scrollPos(const IGUIScrollBar* bar) const;
    bool forwardToScrollBars(const SEvent& event);
    void swapRowsAt(u32 a, u32 b);

    std::vector<Column> Columns;
    std::vector<Row> Rows;
    IGUIFont* Font = nullptr;
    IGUIScrollBar* VerticalScrollBar = nullptr;
    IGUIScrollBar* HorizontalScrollBar = nullptr;
    bool Clip = true;
    bool DrawBack = false;
    bool MoveOverSelect = false;
    bool Selecting = false;
    s32 CurrentResizedColumn = -1;
    s32 ResizeStart = 0;
    bool ResizableColumns = true;
    bool SelectableColumn = false;
    s32 ItemHeight = 0;
    s32 TotalItemHeight = 0;
    s32 TotalItemWidth = 0;
    s32 Selected = -1;
    s32 SelectedColumn = 0;
    s32 CellHeightPadding = 2;
    s32 CellWidthPadding = 5;
    s32 ActiveColumn = -1;
    EGUI_ORDERING_MODE CurrentOrdering = EGOM_NONE;
    s32 DrawFlags = EGTDF_ROWS | EGTDF_COLUMNS | EGTDF_ACTIVE_ROW;
};

} // namespace gui
} // namespace vantry
