/*
 * Runs the music browser as a small state machine over the media player's query type, m_openGroup
 * and the scroll values. Touch and pad events arrive through onEvent: a release is matched to a
 * row and acted on at once, while the buttons are only read in Update, which also advances the
 * scrolling and the slide. OpenList is the one way back to a top list and resets what
 * ProcessTouched changed when it opened a group. Render draws the parent state first, then the
 * buttons and the clipped rows. The constructor attaches the events and switches the menus off,
 * and Release undoes both, so it has to run once per object.
 */
#include "game/states/GS_MusicBoxMenu.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CSongListView.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/cMediaPlayer.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/Font.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/LevelHooks.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

typedef vantry::core::position2d<short> MusicBoxPos;

// Media player query types.
const int MusicBoxArtists = 2;
const int MusicBoxSongs = 3;
const int MusicBoxPlaylists = 4;

MusicBoxPos MusicBoxCentre(const CButton& c)
{
    return MusicBoxPos(short((c.m_rect.UpperLeftCorner.X + c.m_rect.LowerRightCorner.X) / 2),
                       short((c.m_rect.UpperLeftCorner.Y + c.m_rect.LowerRightCorner.Y) / 2));
}

bool MusicBoxPlayingOrPaused(const cMediaPlayer* player)
{
    // Play state 1 is playing and 2 is paused; in other states the play button is neither updated
    // nor drawn.
    return player && (player->GetPlayState() == 1 || player->GetPlayState() == 2);
}

// The entry's name narrowed to one byte per character (the menu font has no others).
std::string MusicBoxNarrow(const wchar_t* text)
{
    std::string out;
    // A null text gives an empty string. Only the low byte of each character is kept, so one
    // beyond that range comes out as a different letter.
    for (; text && *text; ++text)
        out.push_back(char(*text));
    return out;
}

} // namespace

GS_MusicBoxMenu::GS_MusicBoxMenu(bool fromLevelButton) : m_fromLevelButton(fromLevelButton)
{
    if (CSpriteManager::Singleton)
        m_interfaceSprite = CSpriteManager::Singleton->GetSprite("interface.bsprite");
    if (cMediaPlayer::Singleton)
        m_entryCount = cMediaPlayer::Singleton->GetNumberOfGroups();
    // The panel is centred across and placed from the bottom edge. On a 1024 x 768 screen, if
    // Is1024x768Res holds, m_panelX is 307 / 2 = 153 and m_panelY is 768 - 372 - 54 = 342, so the
    // list spans x 296 to 727 and y 404 to 677.
    m_panelX = (g_ScreenW - 717) / 2;
    m_panelY = g_ScreenH - 372 - (Is1024x768Res() ? 54 : 0);
    m_listRect = vantry::core::rect<short>(short(m_panelX + 143), short(m_panelY + 62), short(m_panelX + 574),
                                           short(m_panelY + 335));
    Attach(true);
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->m_menusActive = false;
}

GS_MusicBoxMenu::~GS_MusicBoxMenu()
{
    // Release may already have been called by the owner; the flag keeps the buttons from being
    // deleted twice.
    if (!m_released)
        Release();
    Attach(false);
}

bool GS_MusicBoxMenu::isKindOf(int kind) const
{
    return kind == 22;
}

// Adds or removes this object as a receiver of both event types. m_attached records the current
// side, so a repeated call does nothing; Release and the destructor can therefore both detach.
void GS_MusicBoxMenu::Attach(bool on)
{
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    if (!bus || on == m_attached)
        return;
    if (on) {
        bus->attach(EvTouchScreenPress::TYPE, this);
        bus->attach(EvGamePad::TYPE, this);
    } else {
        bus->withdraw(EvTouchScreenPress::TYPE, this);
        bus->withdraw(EvGamePad::TYPE, this);
        bus->ClearRemovals();
    }
    m_attached = on;
}

void GS_MusicBoxMenu::HighLightSelection()
{
    // All three tabs first get their normal pair of frames, which clears the previous highlight.
    // The active tab then gets its second frame for both states, so it looks the same touched or
    // not. Without a player the type is 0 and no tab is lit.
    m_playlistsButton->SetFrame(115, 116);
    m_artistsButton->SetFrame(102, 103);
    m_songsButton->SetFrame(117, 118);
    const int type = cMediaPlayer::Singleton ? cMediaPlayer::Singleton->GetMainQueryType() : 0;
    if (type == MusicBoxPlaylists)
        m_playlistsButton->SetFrame(116, 116);
    else if (type == MusicBoxArtists)
        m_artistsButton->SetFrame(103, 103);
    else if (type == MusicBoxSongs)
        m_songsButton->SetFrame(118, 118);
}

// Shows a top list from its beginning: closes any open group, points the player at queryType and
// drops selection and scrolling. The count is read after Reset so that it belongs to the new list.
// highlight is false when going back from a group, where the active tab has not changed.
void GS_MusicBoxMenu::OpenList(int queryType, bool highlight)
{
    cMediaPlayer* player = cMediaPlayer::Singleton;
    m_openGroup = -1;
    if (player) {
        player->SetMainQueryType(queryType);
        player->Reset(queryType);
        player->SetTitleName(queryType == MusicBoxPlaylists ? L"Playlists" : queryType == MusicBoxArtists ? L"Artists" : L"Songs");
        m_entryCount = player->GetNumberOfGroups();
    } else {
        m_entryCount = 0;
    }
    m_firstEntry = 0;
    m_selectedEntry = -1;
    m_scrollOffset = m_scrollTarget = m_scrollVelocity = 0;
    if (highlight)
        HighLightSelection();
}

void GS_MusicBoxMenu::ShowPlayPicture(bool playing)
{
    if (playing)
        m_playButton->SetFrame(111, 112);
    else
        m_playButton->SetFrame(109, 110);
}

int GS_MusicBoxMenu::Create()
{
    CSprite* s = m_interfaceSprite;
    m_playlistsButton = new CButtonSpr(0, 22, s, 115, 116, 135, 1, 17, 0, 0);
    m_artistsButton = new CButtonSpr(g_ScreenW / 2 - 150, -78, s, 102, 103, 136, 1, 17, 0, 0);
    m_songsButton = new CButtonSpr(g_ScreenW - 180, -78, s, 117, 118, 137, 1, 17, 0, 0);
    m_playButton = new CButtonSpr(m_panelX + 10, m_panelY, s, 109, 110, -1, 1, 17, 0, 0);
    m_backButton = new CButtonSpr(m_panelX + 20, m_panelY + 270, s, 88, 89, -1, 3, 17, 0, 0);
    m_scrollBar = new CScrollBar(m_panelX, m_panelY, s, 108, 108, 0);
    cMediaPlayer* player = cMediaPlayer::Singleton;
    // The buttons must exist by now, because highlighting writes to the tabs. The player's last
    // query type is kept, so the menu reopens on the same tab.
    OpenList(player ? player->GetMainQueryType() : MusicBoxSongs, true);
    if (player && player->GetPlayState() == 1) {
        ShowPlayPicture(true);
        m_shownPlayState = 1;
    } else if (player && player->GetPlayState() == 2) {
        ShowPlayPicture(false);
        m_shownPlayState = 2;
    }
    if (CSongListView::Singleton && player) {
        wchar_t name[128] = {};
        player->GetCurrentPlayingName(name, 128);
        CSongListView::Singleton->SetTitleText(name);
    }
    Application* app = Application::GetInstance();
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    // Release resumes the sounds under the same m_top test, so the two conditions should be
    // changed together.
    if (app->m_top == 1 && sound) {
        sound->PauseAllNonMusic();
        if (m_fromLevelButton)
            sound->Play("sfx_menu_confirm.wav", false, 0, 0, false);
    }
    return 0;
}

int GS_MusicBoxMenu::LowestOffset(int entryCount)
{
    // Five entries or fewer give 0, so a short list has no room to scroll. Twelve entries give -37
    // * 7 = -259, which puts the eighth entry at the top.
    return -ENTRY_HEIGHT * std::max(0, entryCount - 5);
}

void GS_MusicBoxMenu::StepScroll(int dy, bool dragging, int entryCount, int& offset, int& target, int& velocity)
{
    // A finger movement sets the speed directly; without one it falls by a twentieth a frame.
    // Integer division rounds toward zero, so 40 becomes 38, then 36, and 1 becomes 0: coasting
    // always ends, which the tap test in ProcessOnMouseButtonUp relies on.
    velocity = dy != 0 ? dy : velocity * 19 / 20;
    if (velocity >= 40)
        velocity = 40;
    else if (velocity <= -40)
        velocity = -40;
    offset += velocity;
    // While the list moves the target follows it, so the easing below has no pull until an end is
    // reached.
    if (velocity != 0)
        target = offset;
    const int lowest = LowestOffset(entryCount);
    // Easing works only toward an end and only with the finger up. With lowest -259 and offset
    // -280, the next frames give -273, -268, -265 and so on to -259.
    if (!dragging && (target == 0 || target == lowest))
        offset = (7 * offset + 3 * target) / 10;
    if (dragging)
        target = offset;
    // Past an end the speed is cancelled and the target pinned to that end, but the offset stays
    // where it was pulled. A held finger can thus keep the list beyond its end, and letting go
    // starts the easing.
    if (offset < lowest) {
        target = lowest;
        velocity = 0;
    }
    if (offset > 0) {
        target = 0;
        velocity = 0;
    }
}

void GS_MusicBoxMenu::Update()
{
    cMediaPlayer* player = cMediaPlayer::Singleton;
    if (LevelHooks::Get().InMatch()) {
        // The match below keeps running while this menu is open. Its update may pop and delete
        // this state, so the stack is searched for this pointer before any member is used again.
        if (vqGameState* parent = GetParent(0)) {
            parent->Update();
            const Application* app = Application::GetInstance();
            bool stands = false;
            for (int i = 0; i < app->GetStateCount(); ++i)
                stands = stands || app->GetState(i) == this;
            if (!stands)
                return; // the match changed the stack: nothing of this state is touched
        }
    }
    // Catches a change of play state that did not come from this menu. Code here that starts or
    // pauses playback sets m_shownPlayState itself, so it does not trigger this branch.
    if (player && player->GetPlayState() != m_shownPlayState && MusicBoxPlayingOrPaused(player)) {
        ShowPlayPicture(player->GetPlayState() == 1);
        m_shownPlayState = player->GetPlayState();
        player->UpdateCurrentPlayingName();
    }
    if (MusicBoxPlayingOrPaused(player)) {
        m_playButton->Update();
        if (CSongListView::Singleton) {
            wchar_t name[128] = {};
            player->GetCurrentPlayingName(name, 128);
            CSongListView::Singleton->SetTitleText(name);
        }
    }
    m_backButton->Update();
    m_playlistsButton->Update();
    m_artistsButton->Update();
    m_songsButton->Update();
    const int type = player ? player->GetMainQueryType() : 0;
    // At most one tab acts per frame, and the tab already shown is ignored. Touching it while one
    // of its groups is open therefore does not close the group; the back button does.
    if (m_playlistsButton->Pressed() && type != MusicBoxPlaylists)
        OpenList(MusicBoxPlaylists, true);
    else if (m_artistsButton->Pressed() && type != MusicBoxArtists)
        OpenList(MusicBoxArtists, true);
    else if (m_songsButton->Pressed() && type != MusicBoxSongs)
        OpenList(MusicBoxSongs, true);
    m_scrollBar->Update();
    StepScroll(m_scrollBar->GetDY(), m_bDragging, m_entryCount, m_scrollOffset, m_scrollTarget, m_scrollVelocity);
    // Each frame covers a tenth of the remaining way. At width 1024 the target is about -853.3, so
    // m_slideX goes to -85.3, then -162.1. Once within 0.01 both values return to 0, which also
    // ends the sliding mode in DrawSongsList.
    m_slideX = (m_slideTarget + 9.0f * m_slideX) * 0.1f;
    if (std::abs(m_slideX - m_slideTarget) < 0.01f)
        m_slideX = m_slideTarget = 0.0f;
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (m_playButton->Pressed() && player) {
        if (player->GetPlayState() == 1) {
            // Pausing lifts the shadow from the game's music and resuming puts it back, so the two
            // calls must stay paired with the player's state.
            player->Pause();
            m_shownPlayState = 2;
            if (sound)
                sound->ShadowMusic(false, 4);
            ShowPlayPicture(false);
        } else if (player->GetPlayState() == 2) {
            player->Play();
            m_shownPlayState = 1;
            if (sound)
                sound->ShadowMusic(true, 4);
            ShowPlayPicture(true);
        }
        return;
    }
    if (m_backButton->Pressed()) {
        const int current = player ? player->GetMainQueryType() : 0;
        // Inside an open group, back returns to the list of playlists or artists; from a top list
        // it closes the menu.
        if (m_openGroup >= 0 && (current == MusicBoxPlaylists || current == MusicBoxArtists)) {
            OpenList(current, false);
            return;
        }
        Application::GetInstance()->PopState(); // deletes this state: nothing after it
    }
}

int GS_MusicBoxMenu::HitEntry(int x, int y, const vantry::core::rect<short>& listRect, int offset, int firstEntry,
                              int entryCount)
{
    // The rows are counted where DrawSongsList draws them (and clips them), so that on every
    // screen a tap opens or plays the entry whose name is under the finger.
    if (x < listRect.UpperLeftCorner.X || x >= listRect.LowerRightCorner.X || y < listRect.UpperLeftCorner.Y ||
        y >= listRect.LowerRightCorner.Y)
        return -1;
    // With the list's top at 404, offset -74 and y 420, fromTop is 420 - 330 = 90, and 90 / 37
    // selects row 2.
    const int fromTop = y - (listRect.UpperLeftCorner.Y + offset);
    // Needed before the division, which rounds toward zero: -10 / 37 would be 0 and pick the first
    // row from the gap above a list pulled down.
    if (fromTop < 0)
        return -1;
    const int i = fromTop / ENTRY_HEIGHT;
    return i < entryCount ? firstEntry + i : -1;
}

void GS_MusicBoxMenu::ProcessOnMouseButtonDown()
{
    // Set by a press anywhere on the screen, since onEvent does not test the position; it holds
    // back the easing until the release.
    m_bDragging = true;
}

void GS_MusicBoxMenu::ProcessOnMouseButtonUp()
{
    m_bDragging = false;
    // The speed is the one the last StepScroll left, so a release in the middle of a drag counts
    // as scrolling and not as a tap.
    if (m_scrollVelocity != 0)
        return; // a coasting list selects nothing
    const int entry = HitEntry(m_releaseX, m_releaseY, m_listRect, m_scrollOffset, m_firstEntry,
                               m_entryCount - m_firstEntry);
    if (entry >= 0)
        ProcessTouched(entry);
}

// An entry means two things: in the top list of artists or playlists it opens that group, anywhere
// else it is a song to play. Indexes outside the current count are dropped.
void GS_MusicBoxMenu::ProcessTouched(int entry)
{
    cMediaPlayer* player = cMediaPlayer::Singleton;
    if (!player || entry < 0 || entry >= m_entryCount)
        return;
    const int type = player->GetMainQueryType();
    if (m_openGroup < 0 && (type == MusicBoxArtists || type == MusicBoxPlaylists)) {
        // A target other than 0 starts the slide that brings the group's songs in.
        m_slideTarget = float(g_ScreenW) / 6.0f - float(g_ScreenW);
        wchar_t name[128] = {};
        // The name is read before Prepare(entry), after which the count is read again for the
        // group's songs. The scroll speed needs no reset, because a release gets here only when it
        // is 0.
        player->GetGroupName(entry, name, 128);
        player->SetTitleName(name);
        m_openGroup = entry;
        player->Prepare(entry);
        m_entryCount = player->GetNumberOfGroups();
        m_selectedEntry = -1;
        m_scrollOffset = m_scrollTarget = 0;
        return;
    }
    m_selectedEntry = entry;
    // Read before Play changes it: the game's music is shadowed only when playback starts, not
    // when one song replaces another.
    const bool wasPlaying = player->GetPlayState() == 1;
    if (m_openGroup >= 0 || type == MusicBoxSongs)
        player->Prepare();
    else
        player->SetPlaylistWithCurrentCollection();
    player->SetNowPlayingItem(entry);
    player->Play();
    m_shownPlayState = 1;
    if (!wasPlaying && AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->ShadowMusic(true, 4);
    if (CSongListView::Singleton) {
        wchar_t name[128] = {};
        player->GetGroupName(entry, name, 128);
        CSongListView::Singleton->SetTitleText(name);
    }
    ShowPlayPicture(true);
}

void GS_MusicBoxMenu::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    // After Release the buttons are gone, so late events are ignored.
    if (m_released)
        return;
    if (event->m_type == EvTouchScreenPress::TYPE) {
        const EvTouchScreenPress* touch = static_cast<const EvTouchScreenPress*>(event);
        if (touch->m_pressed) {
            ProcessOnMouseButtonDown();
        } else {
            m_releaseX = touch->m_x;
            m_releaseY = touch->m_y;
            ProcessOnMouseButtonUp();
        }
        return;
    }
    if (event->m_type != EvGamePad::TYPE)
        return;
    const EvGamePad* pad = static_cast<const EvGamePad*>(event);
    // Events are attached in the constructor but the button is made in Create, hence the null
    // test.
    if (pad->m_key != 12 || !m_backButton)
        return;
    if (pad->m_pressed) {
        // The pad key is turned into a touch at the button's centre, so Update sees the same press
        // as from a finger and the leaving logic stays in one place.
        m_backButton->touchBegan(MusicBoxCentre(*m_backButton), 0);
    } else {
        m_backButton->touchEnded(MusicBoxCentre(*m_backButton), 0);
        GS_InGameMenu::s_IGMCurrentMenuid = -2;
    }
}

void GS_MusicBoxMenu::Render()
{
    // The parent is drawn first so that the menu lies over it.
    if (vqGameState* parent = GetParent(0))
        parent->Render();
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_scrollBar->Draw(255);
    m_backButton->Draw(255);
    if (MusicBoxPlayingOrPaused(cMediaPlayer::Singleton))
        m_playButton->Draw(255);
    m_playlistsButton->Draw(255);
    m_artistsButton->Draw(255);
    m_songsButton->Draw(255);
    if (CSongListView::Singleton)
        CSongListView::Singleton->SetVisible(true);
    DrawSongsList();
    driver->endScene2D();
}

void GS_MusicBoxMenu::DrawSongsList()
{
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    cMediaPlayer* player = cMediaPlayer::Singleton;
    CFont* font = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite") : nullptr;
    CSongListView* view = CSongListView::Singleton;
    // Clips rows that are partly scrolled out of the list area. It has to be switched off at the
    // end, or later drawing would be clipped as well.
    driver->setScissorEnable(true);
    driver->setScissor(vantry::core::rect<int>(m_listRect.UpperLeftCorner.X, m_listRect.UpperLeftCorner.Y,
                                               m_listRect.LowerRightCorner.X, m_listRect.LowerRightCorner.Y));
    // The target is used because StepScroll keeps it between the two ends, even while the offset
    // is pulled past one. For target -100 and 12 entries, first is 100 / 37 = 2, so the loop draws
    // entries 1 to 7.
    int first = std::abs(m_scrollTarget) / ENTRY_HEIGHT;
    if (m_entryCount > 4)
        first = std::min(first, m_entryCount - 5);
    const int from = std::max(first - 1, 0);
    const int to = std::min(first + 6, m_entryCount);
    const int top = m_listRect.UpperLeftCorner.Y;
    const int centreX = (m_listRect.UpperLeftCorner.X + m_listRect.LowerRightCorner.X) / 2;
    const bool sliding = m_slideTarget != 0.0f;
    int label = 0;
    // label counts the view's text slots from 0 whatever entry comes first; the range holds seven
    // entries at most, matching the seven slots blanked below.
    for (int i = from; i < to; ++i, ++label) {
        wchar_t name[128] = {};
        if (player)
            player->GetGroupName(i, name, 128);
        if (view)
            view->SetText(label, name);
        if (i == m_selectedEntry && m_interfaceSprite)
            m_interfaceSprite->PaintFrame(114, centreX, m_scrollOffset + 1 + top + ENTRY_HEIGHT * i, 0, 0, 0, 255);
        if (font) {
            // During a slide the rows start from the screen's right edge and m_slideX, which is
            // negative, draws them in; at rest they begin at the list's left edge.
            const float x = float(sliding ? g_ScreenW : m_listRect.UpperLeftCorner.X) + m_slideX;
            font->DrawString(MusicBoxNarrow(name).c_str(), int(x), m_scrollOffset + 19 + top + ENTRY_HEIGHT * i, 16);
        }
        // The separator goes between two rows, so the last entry has none.
        if (i + 1 < m_entryCount && m_interfaceSprite)
            m_interfaceSprite->PaintFrame(113, centreX, m_scrollOffset + ENTRY_HEIGHT + top + ENTRY_HEIGHT * i, 0, 0, 0, 255);
    }
    // Unused slots are blanked, or names from a longer list would remain in the view.
    for (; view && label < 7; ++label)
        view->SetText(label, L"");
    if (view)
        view->UpdateOffXY(int(m_slideX), m_scrollOffset, 0);
    driver->setScissorEnable(false);
}

void GS_MusicBoxMenu::Release()
{
    if (m_released)
        return;
    // Set before the clean-up, so a second call returns at once and onEvent stops using the
    // buttons.
    m_released = true;
    Attach(false);
    if (CSongListView::Singleton)
        CSongListView::Singleton->SetVisible(false);
    delete m_playlistsButton;
    delete m_artistsButton;
    delete m_songsButton;
    delete m_playButton;
    delete m_backButton;
    delete m_scrollBar;
    m_playlistsButton = m_artistsButton = m_songsButton = m_playButton = m_backButton = nullptr;
    m_scrollBar = nullptr;
    if (Application::GetInstance()->m_top == 1 && AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->ResumeAllSounds();
    // Gives back what the constructor switched off; without it the menus would stay inactive after
    // this state closes.
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->m_menusActive = true;
}
