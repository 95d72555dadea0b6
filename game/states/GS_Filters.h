// GS_Filters: the level of the room search's filter, "any level" (-1) included. With capture
// the flag (option 3 of the screen's mode button, whose option 0 is any mode) only its levels
// 1, 6, 7, 8 and 9 can be chosen; the mode is read from the button each time, not from the match
// choices of the menus. The level button shows the level's title string, or string 283 for any
// level. Pushed by the room search. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

class CMenuAnimatedButton;

class GS_Filters : public GS_NewBaseMenu
{
public:
    static constexpr int MODE_BUTTON = 31207;
    static constexpr int LEVEL_BUTTON = 31209;
    static constexpr int ANY_LEVEL_STRING = 283;
    // The mode button's option of capture the flag.
    static constexpr int CTF_MODE = 3;
    static const int m_mpCTFLevels[5];

    GS_Filters();
    int Create() override { return 1; }
    void Update() override;

    // The first capture-the-flag level not below i; -1 below 0 or above 9.
    virtual int GetCTFLevel(int i) const;
    // The first multiplayer level whose title string is id, or -1.
    virtual int GetLevelIdxByStringId(int id) const;
    // The level after `level` for a game mode among `levels` multiplayer levels: past the last
    // comes -1 (any level), and capture the flag keeps to its own levels.
    int NextLevel(int level, int gameMode, int levels) const;
    // The string the level button shows for a level.
    static int LevelStringId(int level);
    // The screen's choices as the screen and the search script read them, whether the two
    // objects are animated buttons or a selector and a text: the mode option (0 any mode, n the
    // mode n - 1; 0 without the object) and the string id the level object shows (-1 without).
    static int ModeOption();
    static int ShownLevelStringId();

    int m_level = -1;
    CMenuAnimatedButton* m_levelButton = nullptr;

private:
    void ShowLevel();
};
