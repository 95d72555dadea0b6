/*
 * Holds the label texts, row positions and hidden flags in file-level variables that the header
 * exports, while the object keeps the layout numbers from which UpdateOffXY computes the row
 * positions.
 */
#include "game/app/CSongListView.h"

#include "game/app/AppGlobals.h"

CSongListView* CSongListView::Singleton = nullptr;
wchar_t m_pLabelList[CSongListView::LABEL_COUNT][CSongListView::LABEL_SIZE] = {};
int m_pLabelList_x[CSongListView::LABEL_COUNT] = {};
int m_pLabelList_y[CSongListView::LABEL_COUNT] = {};
wchar_t m_pTitleLabel[CSongListView::LABEL_SIZE] = {};
bool m_pClipView_hidden = true;
bool m_pTitleLabel_hidden = true;

namespace {

void CopyLabel(wchar_t* out, const wchar_t* text)
{
    int n = 0;
    // Stopping at n + 1 leaves room for the terminator; a null text gives an empty label.
    for (; text && text[n] && n + 1 < CSongListView::LABEL_SIZE; ++n)
        out[n] = text[n];
    out[n] = L'\0';
}

} // namespace

// g_ScreenH must be set before construction: a height of 800 gives a top of 305.
CSongListView::CSongListView() : m_top(int(float(g_ScreenH) / 2.62f))
{
    m_pClipView_hidden = true;
    m_pTitleLabel_hidden = true;
    Singleton = this;
}

CSongListView::~CSongListView()
{
    if (Singleton == this)
        Singleton = nullptr;
}

void CSongListView::SetVisible(bool visible)
{
    m_pClipView_hidden = !visible;
    m_pTitleLabel_hidden = !visible;
}

void CSongListView::UpdateOffXY(int unused1, int offset, int unused2)
{
    (void)unused1;
    (void)unused2;
    // m_rowCount is public and may exceed the arrays, hence the second bound. With offset 0, top
    // 305 and the default sizes, row 2 gets 305 + 74 + 18 = 397.
    for (int i = 0; i < m_rowCount && i < LABEL_COUNT; ++i)
        m_pLabelList_y[i] = offset + m_top + i * m_rowStep + m_rowHeight / 2;
}

void CSongListView::SetText(int row, const wchar_t* text)
{
    if (row >= 0 && row < LABEL_COUNT)
        CopyLabel(m_pLabelList[row], text);
}

void CSongListView::SetTitleText(const wchar_t* text)
{
    CopyLabel(m_pTitleLabel, text);
}
