// CMenuTable (template 4110): rows of cells (a text and an optional sprite frame, animation or
// avatar icon) under column headers. The rows scroll with a flick that coasts under friction
// and springs back at both ends; a tap selects a row. Menu states fill the cells and read the
// selection back. Row and column counts are bounded (data and scripts cannot size the cell
// array past MENU_TABLE_CELL_LIMIT). Main thread only.
#pragma once

#include "engine/video/ITexture.h"
#include "game/menus/MenuObjects.h"
#include "game/menus/Sprite.h"

#include <string>
#include <vector>

struct CContainerColumn
{
    std::string title;
    int32_t width = 0, alignment = 0, margin = 0;
};

struct CTemplateMenuTable : SMenuFontsBlock, SMenuSpritesBlock
{
    std::vector<CContainerColumn> columns;
    int32_t layoutFrame = 0, layoutFrameModule = 0, headerFrameModule = 0;
    int32_t separatorFrame = 0, evenRowFrame = 0, selectedRowFrame = 0, animation = 0;
    std::string script;
    int32_t id = 0, parentId = 0;
    void Load(CMemoryStream* s);
};

struct SMenuTableCell
{
    int32_t font = 0;
    std::string text;
    int32_t iconFrame = -1;
    int32_t iconAnim = -1;
    CSprite::TexturePtr avatar;
    int32_t textWidth = 0, textHeight = 0, iconWidth = 0, iconHeight = 0;
};

// At most this many cells (rows times columns) are kept.
const int MENU_TABLE_CELL_LIMIT = 65536;
// The icon animation that shows the table's running animation instead of a first frame.
const int MENU_TABLE_RUNNING_ANIM = 177;

class CMenuTable : public IMenuObject
{
public:
    CMenuTable();
    ~CMenuTable() override;

    void Load(CMemoryStream* s) override;
    void Load(CTemplateMenuTable* record);
    void Init() override;
    void Update(int ms) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnTouchCancelled() override { m_touching = false; }
    void OnEvent(const std::string& name, float value) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;

    int GetColumnCount() const { return m_record ? int(m_record->columns.size()) : 0; }
    // Rows past what the cell limit allows for the columns are not made.
    void SetUsedRows(int rows);
    int GetUsedRows() const { return m_usedRows; }
    void ResetCell(int index);
    void ResetCell(int row, int column) { ResetCell(GetCellIdx(row, column)); }
    void SetCell(int row, int column, const SMenuTableCell& cell);
    void SetCellText(int row, int column, const char* text);
    void SetCellIconFrame(int row, int column, int frame, bool measure);
    void SetCellIconAnim(int row, int column, int anim, bool measure);
    void SetCellIconAvatar(int row, int column, const CSprite::TexturePtr& texture, bool measure);
    void SetRowFont(int row, unsigned font);
    // Null (or empty values) outside the used rows and the columns.
    const SMenuTableCell* GetCell(int row, int column) const;
    const char* GetCellText(int row, int column) const;
    int GetCellIconFrame(int row, int column) const;
    int GetCellIconAnim(int row, int column) const;
    CSprite::TexturePtr GetCellIconAvatar(int row, int column) const;
    // Negative for the header row (-1).
    int GetCellIdx(int row, int column) const { return row * GetColumnCount() + column; }
    void SetSelected(int row) { m_selected = row; }
    int GetSelected() const { return m_selected; }
    int GetTextAlign(int column) const;
    int GetTextAlignOffsetX(int row, int column) const;
    int GetImgAlignOffsetX(int row, int column) const;
    void SetState(int state);

    CTemplateMenuTable* m_record = nullptr;
    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    int32_t m_layoutFrame = 0, m_layoutFrameModule = 0;
    int32_t m_state = 0;
    int32_t m_animation = 0;
    int32_t m_selChangedHandler = -1;
    int32_t m_headerFont = 0;
    float m_scroll = 0, m_prevScroll = 0, m_velocity = 0;
    int32_t m_lastTouchY = 0;
    bool m_touching = false;
    bool m_tapPending = false;
    int32_t m_selected = -1;
    int32_t m_usedRows = 0;
    int32_t m_rowHeight = 0;
    std::vector<SMenuTableCell> m_cells;
    CMenuSprite* m_runningSprite = nullptr;

private:
    SMenuTableCell* Cell(int row, int column);
    const CContainerColumn* Column(int column) const;
    CSprite* AnimationSprite() const;
    void DrawRow(int row, int y, const vantry::core::rect<int16_t>& area);
};
