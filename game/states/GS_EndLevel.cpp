/*
 * Closes a completed level and shows its results. Create does the lasting work in a fixed order
 * (campaign step, achievements, saves) and then builds the widgets, so it has to run before Update
 * or Render, which use them unchecked. Update and Render share the scroll state: Update moves
 * m_scroll and clamps it to m_minScroll, which Render works out afresh from the height it has just
 * drawn. The screen is left through a button: the upgrades are pushed on top of it, while the way
 * to the menus clears the whole stack and deletes it.
 */
#include "game/states/GS_EndLevel.h"

#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CScrollBar.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Upgrades.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cstdio>

GS_EndLevel::GS_EndLevel(const char* nextLevel) : m_nextLevel(nextLevel ? nextLevel : "")
{
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        m_interfaceSprite = sprites->GetSprite("interface.bsprite");
        m_font = sprites->GetFont("menu_font_medium.bsprite");
        m_titleFont = m_font;
    }
    // The width of one space is measured once here; the statistics rows use it as the gap between
    // a label and its value.
    if (m_font) {
        int height = 0;
        m_font->GetStringSize(" ", &m_spaceWidth, &height, nullptr);
    }
    // Centres a layout 720 wide: a screen width of 1024 gives 152, and 854 gives 67.
    m_left = (g_ScreenW - 720) / 2;
}

// Covers a screen destroyed without Release. After Release, m_attached is false and the widget
// pointers are null, so both steps do nothing.
GS_EndLevel::~GS_EndLevel()
{
    DeleteWidgets();
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

bool GS_EndLevel::isKindOf(int kind) const
{
    return kind == GSK_END_LEVEL;
}

// Each call moves the campaign on by a level when saving is on, so it must run once per completed
// level. The next level is settled first, since whether m_nextLevel is empty decides between
// finishing the campaign and saving for another level. The two flags set on the way then choose
// which button works.
int GS_EndLevel::Create()
{
    Application* app = Application::GetInstance();
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
        m_attached = true;
    }
    if (CUpgradesManager::Singleton)
        CUpgradesManager::Singleton->Save();
    // Runs before app->Save below, so the weapon is already unavailable when the save is written.
    // A negative index means the manager does not know the weapon, and there is nothing to take
    // away.
    if (CWeaponManager* weapons = CWeaponManager::GetInstance()) {
        const int index = weapons->GetWeaponIndexById(LEVEL_ONLY_WEAPON);
        if (index >= 0)
            weapons->SetWeaponAvailable(index, false);
    }
    const bool noSaveToDisk = app->m_noSaveToDisk;
    CLevelsManager* levels = CLevelsManager::Singleton;
    // With saving on, the name given to the constructor is dropped and the campaign alone decides.
    // GoToNextLevel changes the current level, so UnlockCrtLevel and GetCrtLevel after it refer to
    // the level to come. If there is none, the name stays empty, which is read below as the end of
    // the campaign.
    if (!noSaveToDisk) {
        m_nextLevel.clear();
        if (levels && levels->GoToNextLevel() && levels->IsCrtLevelValid()) {
            levels->UnlockCrtLevel();
            m_nextLevel = levels->GetLevelFileName(levels->GetCrtLevel());
        }
    }
    app->DeleteSaveGame();
    m_noSave = false;
    m_campaignFinished = false;
    if (noSaveToDisk) {
        m_noSave = true;
    } else {
        if (CGameTrophy::Singleton)
            CGameTrophy::Singleton->CheckEndLevelTrophy();
        if (m_nextLevel.empty()) {
            // The finished campaign opens the hardest difficulty, kept in the settings.
            m_campaignFinished = true;
            if (CGameSettings::Singleton) {
                CGameSettings::Singleton->m_hardUnlocked = true;
                CGameSettings::Singleton->Save();
            }
            if (CGameTrophy::Singleton)
                CGameTrophy::Singleton->CheckEndGameTrophy();
            app->DeleteLevelSaveGame();
        } else {
            if (CGameSettings::Singleton)
                CGameSettings::Singleton->Save();
            app->Save(m_nextLevel.c_str(), 1);
        }
        // Saved last, so that the results of both achievement checks above are included.
        if (CGameTrophy::Singleton)
            CGameTrophy::Singleton->Save();
    }
    m_menuButton = new CButtonSpr(-15, g_ScreenH - 59, m_interfaceSprite, 100, 101, 4, 1, 0x11, 0, 0);
    m_upgradesButton = new CButtonSpr(g_ScreenW - 393, g_ScreenH - 59, m_interfaceSprite, 100, 101, 6, 1, 0x11, 0, 0);
    // On these two screen sizes the bar starts 40 lower (50 instead of 10); Render moves the
    // statistics down by the same 40, and the two must stay in step.
    const bool tall = g_ScreenW == 1024 && (g_ScreenH == 768 || g_ScreenH == 600);
    m_scrollBar = new CScrollBar(m_left, tall ? 50 : 10, m_interfaceSprite, 107, 107, 0);
    // Only one way on is left open. After an ordinary saved level the menu button is off; without
    // saves or after the last level the upgrades button is off.
    if (!m_noSave && !m_campaignFinished)
        m_menuButton->SetEnabled(false);
    else
        m_upgradesButton->SetEnabled(false);
    if (AuvoSoundManager::Singleton) {
        AuvoSoundManager::Singleton->StopAllSounds();
        AuvoSoundManager::Singleton->Play("m_mission_completed.wav", false, 0, 0, false);
    }
    return 1;
}

void GS_EndLevel::Update()
{
    Application* app = Application::GetInstance();
    m_upgradesButton->Update();
    m_menuButton->Update();
    m_scrollBar->Update();
    // The scroll runs from m_minScroll (0 or negative) up to 0. Until the first Render m_minScroll
    // is 0, so nothing moves before the height is known.
    m_scroll += m_scrollBar->GetDY();
    if (m_scroll > 0)
        m_scroll = 0;
    if (m_scroll < m_minScroll)
        m_scroll = m_minScroll;
    if (m_upgradesButton->Pressed()) {
        // This screen stays on the stack under the upgrades, so the press is cleared; otherwise it
        // could still be pending when the player comes back.
        m_upgradesButton->ResetTouch();
        app->PushState(new GS_Upgrades());
        return;
    }
    if (m_menuButton->Pressed()) {
        // The flags are read and the new state is made before the stack is cleared; afterwards
        // only the locals app and menu are used.
        GS_LoadMenu* menu = new GS_LoadMenu(false, m_campaignFinished && !m_noSave);
        app->ClearStateStack(); // deletes this state: nothing after it
        app->PushState(menu);
        if (AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->Play("sfx_menu_confirm.wav", false, 0, 0, false);
    }
}

// Turns pad key 8 into a touch on the upgrades button, so Update needs just one Pressed() check
// for finger and pad. The null test covers events that arrive before Create or after Release, and
// a disabled button ignores the key.
void GS_EndLevel::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (event->m_type != EvGamePad::TYPE || !m_upgradesButton || !m_upgradesButton->IsEnabled())
        return;
    const EvGamePad* pad = static_cast<const EvGamePad*>(event);
    if (pad->m_key != 8)
        return;
    // The touch lands in the middle of the button: edges at 631 and 1009 give x 820. The sum is
    // made in int, so it cannot overflow a short.
    const vantry::core::rect<short>& r = m_upgradesButton->m_rect;
    const vantry::core::position2d<short> centre(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                                 short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2));
    if (pad->m_pressed)
        m_upgradesButton->touchBegan(centre, 0);
    else
        m_upgradesButton->touchEnded(centre, 0);
}

int GS_EndLevel::TitleY(int language)
{
    // The Asian fonts sit differently on their line; only the unscaled screen moves them.
    if (GetDeviceScaleFactor() != 1.0f)
        return 4;
    switch (language) {
    case 5:
    case 7:
        return 1;
    case 6:
        return 10;
    default:
        return 4;
    }
}

std::string GS_EndLevel::FormatLevelTime(int ms)
{
    if (ms < 0)
        ms = 0;
    char text[32];
    // Zeros are put in front by hand: 65000 ms is below 600000 and has 5 seconds, giving "01:05";
    // 754000 ms gives "12:34". From 6000000 ms on, the minutes simply take three digits.
    std::snprintf(text, sizeof(text), "%s%d:%s%d", ms < 600000 ? "0" : "", ms / 60000,
                  (ms % 60000) / 1000 < 10 ? "0" : "", (ms % 60000) / 1000);
    return text;
}

int GS_EndLevel::AccuracyPercent(int fired, int missed)
{
    if (fired <= 0)
        return 0;
    // For 30 shots with 11 missed this is 19 / 30, or 63.3, and the result is 63. More misses than
    // shots would give a negative figure, which the next test turns into 0.
    const float percent = float(fired - missed) / float(fired) * 100.0f;
    if (!(percent > 0.0f))
        return 0;
    return percent >= 100.0f ? 100 : int(percent);
}

// Draws the rows from y downwards and returns the y where the next block may start. It uses m_font
// unchecked, so the caller tests it. With y = 90 after an ordinary level the heading is at 90, the
// kills at 110 and the critical kills at 130; the weapon takes 150 if it is drawn, and the level
// time then stands at 210.
int GS_EndLevel::RenderStatistics(int y) const
{
    Application* app = Application::GetInstance();
    const int labelX = m_left + 100;
    const auto row = [&](int stringId, const std::string& value, int rowY) {
        const char* label = app->GetString(stringId);
        if (!label)
            return;
        int width = 0;
        int height = 0;
        m_font->GetStringSize(label, &width, &height, nullptr);
        m_font->DrawString(label, labelX, rowY, 0);
        m_font->DrawString(value.c_str(), labelX + width + m_spaceWidth, rowY, 0);
    };
    // The headings in the font's second palette, the figures in its first.
    m_font->SetPalette(1);
    if (m_campaignFinished) {
        if (const char* finished = app->GetString(542))
            m_font->DrawString(finished, g_ScreenW / 2, y - 20, CFont::ANCHOR_HCENTER);
        // The line about the finished campaign keeps the original place less 20, and everything
        // after it moves down by 20 to make room.
        y += 20;
    }
    if (const char* title = app->GetString(345))
        m_font->DrawString(title, m_left + 70, y, 0);
    m_font->SetPalette(0);
    const CGameTrophy* trophy = CGameTrophy::Singleton;
    if (trophy && trophy->m_nShotsFired == 0 && !m_noShotReported) {
        // No shot fired: said once, and the accuracy row reads 0% (the count is left as it is,
        // since a made-up count of shots with none missed would read 100%).
        vantry::os::Printer::logf("m_nStatsNbFire should not be 0!!!");
        m_noShotReported = true;
    }
    const SKillFigures kills = LevelKills(trophy);
    row(348, std::to_string(kills.kills), y + 20);
    row(349, std::to_string(kills.criticalKills), y + 40);
    // Without a favourite weapon the accuracy row moves up into its place, so no gap is left.
    const int a = RenderFavouriteWeapon(labelX, y + 60) ? y + 80 : y + 60;
    row(351, std::to_string(AccuracyPercent(trophy ? trophy->m_nShotsFired : 0, trophy ? trophy->m_nShotsMissed : 0)) + "%", a);
    row(737, std::to_string(CUpgradesManager::Singleton ? CUpgradesManager::Singleton->GetUpgradePoints() : 0), a + 20);
    const CLevel* level = CLevel::GetLevel();
    row(352, FormatLevelTime(level ? level->m_elapsedTime : 0), a + 40);
    return a + 40 + 2 * m_font->GetLineHeight();
}

GS_EndLevel::SKillFigures GS_EndLevel::LevelKills(const CGameTrophy* trophy)
{
    SKillFigures figures;
    if (trophy) {
        figures.kills = trophy->m_counters[CGameTrophy::PLAYER_KILLS];
        figures.criticalKills = trophy->m_counters[CGameTrophy::HEADSHOT_KILLS];
    }
    return figures;
}

// Starting from a count of 0 with a strict comparison rules out weapons without kills and keeps
// the first of equals. Counts of 5 for id 3 and 9 for ids 7 and 9 give 7, or 9 if `held` refuses
// 7. An empty `held` accepts every id.
int GS_EndLevel::FavouriteWeapon(const std::map<std::int32_t, std::int32_t>& counts,
                                 const std::function<bool(int id)>& held)
{
    int best = -1;
    std::int32_t bestCount = 0;
    for (const auto& entry : counts)  // ascending ids: the first of equal counts stays
        if (entry.second > bestCount && (!held || held(entry.first))) {
            best = entry.first;
            bestCount = entry.second;
        }
    return best;
}

// The HUD sprite of the weapon (frame 0) stands for it; a weapon without one shows the label
// alone.
bool GS_EndLevel::RenderFavouriteWeapon(int labelX, int y) const
{
    const CGameTrophy* trophy = CGameTrophy::Singleton;
    const CWeaponManager* weapons = CWeaponManager::GetInstance();
    if (!trophy || !weapons)
        return false;
    const int id = FavouriteWeapon(trophy->m_killsByWeapon, [weapons](int weapon) { return weapons->HasWeapon(weapon); });
    if (id < 0)
        return false;
    const char* label = Application::GetInstance()->GetString(350);
    int width = 0;
    int height = 0;
    if (label) {
        m_font->GetStringSize(label, &width, &height, nullptr);
        m_font->DrawString(label, labelX, y, 0);
    }
    const CWeaponComponent* weapon = weapons->GetWeapon(weapons->GetWeaponIndexById(id));
    const CComponentWeapon* record = weapon ? weapon->GetRecord() : nullptr;
    CSprite* icon = record && CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(record->m_hudSprite.c_str())
                                                        : nullptr;
    if (icon && icon->GetFrameCount() > 0)
        icon->PaintFrame(0, m_left + 150 + width + m_spaceWidth, y + height / 2, 0, 0, 0, 255);
    // True even when the label or the icon could not be drawn: the row counts as used, and the
    // caller leaves its 20 pixels.
    return true;
}

// Draws the level below first, then the buttons, bar and title, and last the clipped statistics.
// The clip is set after the fixed parts so that only the scrolling text is cut.
void GS_EndLevel::Render()
{
    if (vqGameState* parent = GetParent(0))
        parent->Render();
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_upgradesButton->IsEnabled())
        m_upgradesButton->Draw(255);
    if (m_menuButton->IsEnabled())
        m_menuButton->Draw(255);
    m_scrollBar->Draw(255);
    const vantry::core::rect<short>& bar = m_scrollBar->m_rect;
    const int barTop = bar.UpperLeftCorner.Y;
    const int barHeight = bar.LowerRightCorner.Y - bar.UpperLeftCorner.Y;
    // This is the limit found by the previous Render, so the arrows appear one frame after the
    // statistics first overflow.
    if (m_minScroll != 0 && m_interfaceSprite) {
        // The statistics do not fit: arrows show that they scroll.
        m_interfaceSprite->PaintFrame(123, g_ScreenW / 2, barTop + 28, 0, 0, 0, 255);
        m_interfaceSprite->PaintFrame(124, g_ScreenW / 2, barTop + barHeight - 20, 0, 0, 0, 255);
    }
    if (m_titleFont)
        if (const char* title = Application::GetInstance()->GetString(344)) {
            m_titleFont->SetPalette(1);
            m_titleFont->DrawString(title, g_ScreenW / 2, TitleY(Application::GetInstance()->m_languageIndex),
                                    CFont::ANCHOR_HCENTER);
            // The title font and the statistics font are the same object, so the palette is put
            // back for whatever is drawn next.
            m_titleFont->SetPalette(0);
        }
    // The statistics scroll inside the bar's box, 20 pixels in from its top and bottom.
    CSprite::SetClip(0, barTop + 20, g_ScreenW, barHeight - 40, false);
    if (m_font) {
        const bool tall = g_ScreenW == 1024 && (g_ScreenH == 768 || g_ScreenH == 600);
        const int start = RenderStatistics(m_scroll + 90 + (tall ? 40 : 0));
        int end = start;
        if (CGameTrophy::Singleton) {
            const int below = CGameTrophy::Singleton->DrawEndLevelAchievements(m_left + 70, start, 20);
            // A returned y that is not below the start must not shorten the page, so the larger of
            // the two counts as its end.
            end = below > start ? below : start;
        }
        const int bottom = m_scrollBar->m_rect.LowerRightCorner.Y;
        // Since `end` already contains m_scroll, the scroll cancels out and the limit holds still
        // while the page moves. With bottom 300 and line height 20, an end of 400 at scroll 0
        // gives -170; at scroll -100 the end is 300 and the result is again -170. A page that fits
        // gives 0.
        m_minScroll = std::min(0, m_scroll - 50 + bottom - end - m_font->GetLineHeight());
    }
    // The clip is set through a static call, so it would cut later drawing by others if it were
    // left on.
    CSprite::ResetClip();
    driver->endScene2D();
}

void GS_EndLevel::DeleteWidgets()
{
    delete m_upgradesButton;
    delete m_menuButton;
    delete m_scrollBar;
    // Null pointers make a second call harmless and let onEvent see that the button is gone.
    m_upgradesButton = nullptr;
    m_menuButton = nullptr;
    m_scrollBar = nullptr;
}

void GS_EndLevel::Release()
{
    // Event delivery is stopped before the widgets go, since onEvent works on the upgrades button.
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
        m_attached = false;
    }
    DeleteWidgets();
}
