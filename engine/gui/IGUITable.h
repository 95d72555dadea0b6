// IGUITable: a grid of text cells under one row of column headers. Rows are selected with the
// mouse (and optionally a column too), header edges resize their columns, and a header click
// makes its column active and sorts the rows by its cells' texts. Every change of selection or
// header raises a table event at the parent. Cells also carry a colour and a caller's pointer
// that the table never follows.
#pragma once

#include "engine/gui/IGUIElement.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace gui {

// What a click on a column's header does.
enum EGUI_COLUMN_ORDERING : s32
{
    EGCO_NONE = 0,
    // No sorting; the parent hears a header-changed event and sorts as it likes.
    EGCO_CUSTOM,
    EGCO_ASCENDING,
    EGCO_DESCENDING,
    // Alternates, starting with ascending.
    EGCO_FLIP_ASCENDING_DESCENDING,
    EGCO_COUNT
};
extern const char* const GUIColumnOrderingNames[];

enum EGUI_ORDERING_MODE : s32
{
    EGOM_NONE = 0,
    EGOM_ASCENDING,
    EGOM_DESCENDING,
    EGOM_COUNT
};
extern const char* const GUIOrderingModeNames[];

// Bits of the draw flags.
enum EGUI_TABLE_DRAW_FLAGS : s32
{
    EGTDF_ROWS = 1,
    EGTDF_COLUMNS = 2,
    EGTDF_ACTIVE_ROW = 4,
    EGTDF_COUNT
};

class IGUITable : public IGUIElement
{
public:
    IGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
           const core::rect<int>& rectangle)
        : IGUIElement(EGUIET_TABLE, environment, parent, id, rectangle)
    {
    }

    // A negative index, or one not below the count, appends.
    virtual void addColumn(const wchar_t* caption, s32 columnIndex = -1) = 0;
    virtual void removeColumn(u32 columnIndex) = 0;
    virtual s32 getColumnCount() const = 0;
    // False for an index that names no column; with doOrder the column's ordering is applied.
    virtual bool setActiveColumn(s32 idx, bool doOrder = false) = 0;
    virtual s32 getActiveColumn() const = 0;
    virtual EGUI_ORDERING_MODE getActiveColumnOrdering() const = 0;
    // Never below the caption's width plus the padding on both sides.
    virtual void setColumnWidth(u32 columnIndex, u32 width) = 0;
    virtual void setResizableColumns(bool resizable) = 0;
    virtual bool hasResizableColumns() const = 0;
    virtual void setColumnOrdering(u32 columnIndex, EGUI_COLUMN_ORDERING mode) = 0;
    virtual s32 getSelected() const = 0;
    virtual s32 getSelectedColumn() const = 0;
    virtual s32 getRowCount() const = 0;
    // Appends when the index equals the count; ignored past it.
    virtual void addRow(u32 rowIndex) = 0;
    virtual void removeRow(u32 rowIndex) = 0;
    virtual void clearRows() = 0;
    virtual void swapRows(u32 rowIndexA, u32 rowIndexB) = 0;
    // Column -1 is the active column; a column that does not exist sorts nothing.
    virtual void orderRows(s32 columnIndex = -1, EGUI_ORDERING_MODE mode = EGOM_NONE) = 0;
    // The row and column under a screen point; row -1 below the rows, column unchanged
    // where no column is.
    virtual void getRowColumn(u32 x, u32 y, s32& row, s32& column) = 0;
    // The colour becomes the skin's button text colour.
    virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text) = 0;
    virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text,
                             video::SColor color) = 0;
    virtual void setCellData(u32 rowIndex, u32 columnIndex, void* data) = 0;
    virtual void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) = 0;
    // Null for a cell that does not exist.
    virtual const wchar_t* getCellText(u32 rowIndex, u32 columnIndex) const = 0;
    virtual void* getCellData(u32 rowIndex, u32 columnIndex) const = 0;
    virtual void clear() = 0;
    virtual void setDrawFlags(s32 flags) = 0;
    virtual s32 getDrawFlags() const = 0;
    virtual void setSelectableColumn(bool selectable) = 0;
    virtual bool getSelectableColumn() const = 0;
    // After the table's size changed: lays out the scroll bars and sizes anew.
    virtual void refreshControls() = 0;
    virtual void checkScrollbars() = 0;
};

} // namespace gui
} // namespace vantry
