// GS_OnlinePlayerEvolve: the evolution screen. "StartEvolving" asks the leaderboard to evolve the
// account; the result is shown once, as the done screen 31185 or the failed screen 31187, also
// when the leaderboard already holds it as the screen opens. A done evolution becomes the
// multiplayer manager's XP, evolution count and level. Pushed by the online menu. Main thread
// only.
#pragma once

#include "game/states/GS_Menu.h"

class GS_OnlinePlayerEvolve : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_DONE = 31185;
    static constexpr int SCREEN_FAILED = 31187;

    int Create() override { return 1; }
    void Update() override;

    // -1 until the evolution has ended, then 6 (done) or 9 (failed).
    int m_result = -1;
};
