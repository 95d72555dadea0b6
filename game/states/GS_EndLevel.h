// GS_EndLevel (kind 5): the results screen of a completed single-player level, pushed over the
// in-game state when a level script ends the level successfully. Creating it advances the
// campaign, writes the saves and awards the end-of-level achievements (nothing of it while
// saving to disk is off); it then shows the level's statistics over the still-drawn level with
// two buttons: on to the upgrades after an ordinary level, back to the menus after the last
// level or without saves.
//
// The accuracy shown for a level without a shot is 0 %: the shot counter is left as it is.
// Under the kills, the weapon the player used most in the level (by kills counted per weapon,
// among the weapons the player still holds) shows its HUD sprite; under the statistics, the
// achievements earned in the level. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/vqGameState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CButtonSpr;
class CGameTrophy;
class CFont;
class CScrollBar;
class CSprite;

class GS_EndLevel : public vqGameState, public IEventRecv
{
public:
    // `nextLevel` is kept for callers that name it; Create sets it from the campaign.
    explicit GS_EndLevel(const char* nextLevel = "");
    ~GS_EndLevel() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Update() override;
    void Render() override;
    void Release() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // "MM:SS" of a level time in milliseconds (minutes beyond 99 as they come).
    // The title's y for the language index (the device scale factor 1 moves it by language).
    static int TitleY(int language);
    static std::string FormatLevelTime(int ms);
    // Percent of shots that hit, truncated, 0 to 100; 0 without a shot fired.
    static int AccuracyPercent(int fired, int missed);
    // The weapon id with the highest count above 0 among those `held` accepts (the lowest id
    // among equal counts); -1 for none.
    static int FavouriteWeapon(const std::map<std::int32_t, std::int32_t>& counts,
                               const std::function<bool(int id)>& held);
    // The level's kills by the player and, among them, the critical ones (the achievements
    // object counts both from the level's start); 0 without the object.
    struct SKillFigures
    {
        int kills = 0;
        int criticalKills = 0;
    };
    static SKillFigures LevelKills(const CGameTrophy* trophy);
    // The weapon a script gives for one level only: taken away when the level ends.
    static const int LEVEL_ONLY_WEAPON = 2012;

    std::string m_nextLevel;
    CScrollBar* m_scrollBar = nullptr;
    CSprite* m_interfaceSprite = nullptr;
    CFont* m_font = nullptr;
    CFont* m_titleFont = nullptr;
    CButtonSpr* m_upgradesButton = nullptr;
    CButtonSpr* m_menuButton = nullptr;
    bool m_noSave = false;
    bool m_campaignFinished = false;
    int m_scroll = 0;
    int m_minScroll = 0;
    // The missing-shots message has been printed (once per screen).
    mutable bool m_noShotReported = false;
    int m_spaceWidth = 0;
    int m_left = 0;

private:
    void DeleteWidgets();
    int RenderStatistics(int y) const;
    // Draws the favourite-weapon row at y when there is one; true when drawn.
    bool RenderFavouriteWeapon(int labelX, int y) const;
    bool m_attached = false;
};
