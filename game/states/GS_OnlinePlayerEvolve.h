// GS_OnlinePlayerEvolve: the evolution screen. "StartEvolving" asks the leaderboard to evolve the
// account; the result is shown once, as the done screen 31185 or the failed screen 31187, also
// when the leaderboard already holds it as the screen opens. Pushed by the online menu. Main
// thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <functional>

class GS_OnlinePlayerEvolve : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_DONE = 31185;
    static constexpr int SCREEN_FAILED = 31187;

    // Where the evolved progression goes (XP and evolution count); the multiplayer manager
    // installs it. Without one the result is still shown.
    using ProgressionSink = std::function<void(int xp, int evolutions)>;
    static void SetProgressionSink(ProgressionSink sink);

    int Create() override { return 1; }
    void Update() override;

    // -1 until the evolution has ended, then 6 (done) or 9 (failed).
    int m_result = -1;
};
