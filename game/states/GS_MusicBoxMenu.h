// GS_MusicBoxMenu (kind 22): a browser over the user's music library (cMediaPlayer). Three tabs
// list the playlists, the artists or all songs; touching a playlist or an artist opens its
// songs (the old list slides out to the left), touching a song plays it and shadows the game's
// music, and the play button pauses and resumes. The list scrolls with the finger, coasts with
// a decaying speed and eases back when pulled past its ends. Drawn over the state below it.
//
// Without a media player (this tablet has none) the lists are empty and nothing plays. The
// open group is kept here (-1 while a top list is shown). Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

#include "engine/core/rect.h"

class CButtonSpr;
class CScrollBar;
class CSprite;

class GS_MusicBoxMenu : public vqGameState, public IEventRecv
{
public:
    static const int ENTRY_HEIGHT = 37;

    // fromLevelButton: opened by the level's playlist button (a confirm sound then).
    explicit GS_MusicBoxMenu(bool fromLevelButton = false);
    ~GS_MusicBoxMenu() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;
    virtual void ProcessOnMouseButtonUp();
    virtual void ProcessOnMouseButtonDown();

    void ProcessTouched(int entry);
    void HighLightSelection();

    // One frame of the list's scrolling: the scroll bar's delta dy, whether a finger is down
    // and the entry count move the offset, the target and the velocity (pixels, per frame).
    static void StepScroll(int dy, bool dragging, int entryCount, int& offset, int& target, int& velocity);
    // The lowest scroll offset for a list of entryCount entries (five show at once).
    static int LowestOffset(int entryCount);
    // The entry a release at (x, y) touches in the list drawn in listRect and scrolled by offset:
    // the row drawn under the finger (entry i from listRect's top + offset + 37 i, 37 high),
    // counted only inside the list's area, where the rows are drawn; -1 for none. The caller has
    // checked that the list stands still.
    static int HitEntry(int x, int y, const vantry::core::rect<short>& listRect, int offset, int firstEntry,
                        int entryCount);

    int m_entryCount = 0;
    int m_firstEntry = 0;
    int m_selectedEntry = -1;
    float m_slideX = 0.0f;
    float m_slideTarget = 0.0f;
    int m_scrollOffset = 0;
    int m_scrollTarget = 0;
    bool m_bDragging = false;
    int m_scrollVelocity = 0;
    int m_shownPlayState = 0;
    CButtonSpr* m_playlistsButton = nullptr;
    CButtonSpr* m_artistsButton = nullptr;
    CButtonSpr* m_songsButton = nullptr;
    CButtonSpr* m_backButton = nullptr;
    CButtonSpr* m_playButton = nullptr;
    CScrollBar* m_scrollBar = nullptr;
    CSprite* m_interfaceSprite = nullptr;
    int m_releaseX = 0;
    int m_releaseY = 0;
    int m_panelX = 0;
    int m_panelY = 0;
    vantry::core::rect<short> m_listRect;
    // The group whose songs are listed; -1 while the playlists, artists or songs are listed.
    int m_openGroup = -1;

private:
    void OpenList(int queryType, bool highlight);
    void ShowPlayPicture(bool playing);
    void DrawSongsList();
    void Attach(bool on);

    bool m_fromLevelButton = false;
    bool m_attached = false;
    bool m_released = false;
};
