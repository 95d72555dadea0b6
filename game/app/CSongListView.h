// CSongListView: the song list of the music box. This tablet draws nothing for it; it keeps
// the labels and their positions that the music-box screens set. Singleton created by the
// application after start-up and deleted when it quits. Main thread only.
#pragma once

#include <cwchar>

class CSongListView
{
public:
    static const int LABEL_COUNT = 9;
    static const int LABEL_SIZE = 256;

    CSongListView();
    ~CSongListView();
    CSongListView(const CSongListView&) = delete;
    CSongListView& operator=(const CSongListView&) = delete;

    static void Initialize() {}
    static void ShutDown() {}
    void Init() {}
    void SetVisible(bool visible);
    void ChangeOrientation() { m_orientation = m_orientation == 2 ? 0 : 2; }
    // Row i at offset + top + i * step + height / 2.
    void UpdateOffXY(int unused1, int offset, int unused2);
    // Rows outside 0 to 8 are ignored; texts are cut at 255 characters.
    void SetText(int row, const wchar_t* text);
    void SetTitleText(const wchar_t* text);

    int m_orientation = 2;
    int m_rowCount = 7;
    int m_width = 504;
    int m_rowHeight = 36;
    int m_rowStep = 37;
    int m_unused = 0;
    int m_top = 0;

    static CSongListView* Singleton;
};

extern wchar_t m_pLabelList[CSongListView::LABEL_COUNT][CSongListView::LABEL_SIZE];
extern int m_pLabelList_x[CSongListView::LABEL_COUNT];
extern int m_pLabelList_y[CSongListView::LABEL_COUNT];
extern wchar_t m_pTitleLabel[CSongListView::LABEL_SIZE];
extern bool m_pClipView_hidden;
extern bool m_pTitleLabel_hidden;
