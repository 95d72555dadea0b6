// What the end-to-end runs of the sample mission share: the rooms' colours, the top state by
// its kind, a finger of the script at the next frame, and the fight with the control room's
// drone and soldiers by touch.
#pragma once

#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/CGameObject.h"
#include "tests/e2e/E2EFixture.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace e2e {

// The mission's rooms by their place in the row, and a colour of their looks as a picture's.
constexpr int MissionBay = 0, MissionCorridor = 1, MissionArmoury = 2, MissionControlRoom = 3, MissionGarage = 4;
inline const sampledata::SMissionRoomLook& RoomLook(int room)
{
    return sampledata::MissionRooms[room].look;
}
inline std::array<int, 3> Rgb(const std::array<std::uint8_t, 3>& c)
{
    return {c[0], c[1], c[2]};
}

// The checkpoint respawn's state (it has no kind name of its own).
constexpr int MissionRespawnKind = 24;
// The mission's drone, in the control room.
constexpr int MissionDroneId = 601;
// The control room's door: a panel in the doorway that the level script hides to open it.
constexpr int MissionDoorId = 351;

// The top state by the kinds a mission run passes through (0: none, -1: another).
inline int MissionTopKind()
{
    if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
        return 0;
    for (int kind : std::initializer_list<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU, GSK_LOADING,
                                               GSK_INGAME, GSK_END_LEVEL, GSK_PLAYER_DEAD, MissionRespawnKind})
        if (Application::GetInstance()->CurrentState()->isKindOf(kind))
            return kind;
    return -1;
}

// A finger of the script at the next frame.
inline void Finger(platform::SScriptStep::EKind kind, int x, int y)
{
    platform::SScriptStep step;
    step.Kind = kind;
    step.Frame = platform::ScriptFrame() + 1;
    step.X = x;
    step.Y = y;
    platform::AddScriptStep(step);
}

// The road from the splash to the level that the mission's shorter runs share: the splash's
// picture and tap, PLAY on the menu, a picture of every eighth loading frame. Step runs once a
// frame with the frame's top state kind; `shotThenTap(file, x, y)` is the fixture's.
struct SMenuToLevel
{
    int splash = 0, menu = 0, loading = 0;
    bool pressed = false;

    template <class TShotThenTap>
    void Step(int top, TShotThenTap shotThenTap)
    {
        if (top == GSK_SPLASH && ++splash == 3)
            shotThenTap("splash.png", 512, 300);
        if (top == GSK_MENU && ++menu == 10 && !pressed) {
            pressed = true;
            shotThenTap("menu.png", sampledata::PlayButton.x, sampledata::PlayButton.y);
        }
        if (top == GSK_LOADING && ++loading % 8 == 0)
            shotThenTap("loading.png", 512, 300);
    }
};

// The control room's soldiers, who take cover behind its crates.
constexpr int MissionSoldierIds[2] = {621, 622};

// The finger of the fight: where it is on the FIRE button (or not down), and the enemy it aims
// at (0: none yet).
struct SRoomFight
{
    bool down = false;
    int x = 0, y = 0;
    int centreX = 0, centreY = 0;  // FIRE's centre, once found
    int target = 0;
};

// The bearing from one point to another as a yaw (degrees; yaw 0 faces +y and turns towards -x).
inline float YawTowards(const vantry::core::vector3df& from, const vantry::core::vector3df& to)
{
    return std::atan2(-(to.X - from.X), to.Y - from.Y) * 180.0f / 3.14159265f;
}

// How far the player must turn to face `to` (degrees, -180 to 180; positive turns towards -x).
inline float YawError(const CGameObject& player, const vantry::core::vector3df& to)
{
    float error = YawTowards(player.GetPosition(), to) - player.GetRotation().Z;
    while (error > 180.0f)
        error -= 360.0f;
    while (error < -180.0f)
        error += 360.0f;
    return error;
}

// The first of the control room's enemies still standing: the drone, then the soldiers in turn
// (null once all are down).
inline CGameObject* NextRoomEnemy(CLevel& level)
{
    for (int id : {MissionDroneId, MissionSoldierIds[0], MissionSoldierIds[1]}) {
        CGameObject* enemy = level.FindObjectInRooms(id);
        if (enemy != nullptr && !enemy->IsDead() && enemy->GetHealth() > 0.0f)
            return enemy;
    }
    return nullptr;
}

// One frame of a fight against `enemy`: a finger put on FIRE, dragged to turn the player onto
// it (at most `dragStep` pixels a frame), lifted and put down again to shoot (a shot a press,
// on every `tapEvery`-th frame), and lifted at the end of its drag. On target when the shot
// passes within `radius` of the enemy's position (at least a degree either way). True on a
// frame the player faces it within that.
inline bool AimAndFireStep(CLevel& level, CGameObject& player, int frame, SRoomFight& fight, CGameObject& enemy,
                           float radius, int dragStep = 12, int tapEvery = 4)
{
    fight.target = enemy.GetID();
    if (fight.centreX == 0) {
        CLevelInterfaces* interfaces = level.GetInterfaces();
        CLevelInterfaceNormal* normal = interfaces ? interfaces->Normal() : nullptr;
        CBaseControlScheme* scheme = normal ? normal->GetControlScheme() : nullptr;
        CButton* fire = scheme ? scheme->GetShootControl() : nullptr;
        if (fire == nullptr)
            return false;
        fight.centreX = (fire->m_rect.UpperLeftCorner.X + fire->m_rect.LowerRightCorner.X) / 2;
        fight.centreY = (fire->m_rect.UpperLeftCorner.Y + fire->m_rect.LowerRightCorner.Y) / 2;
    }
    if (!fight.down) {
        fight.x = fight.centreX;
        fight.y = fight.centreY;
        Finger(platform::SScriptStep::Touch, fight.x, fight.y);
        fight.down = true;
        return false;
    }
    const float error = YawError(player, enemy.GetPosition());
    const float distance = std::sqrt(enemy.GetPosition().getDistanceFromSQ(player.GetPosition()));
    const float tolerance = std::max(1.0f, std::atan2(radius, distance) * 180.0f / 3.14159265f);
    if (std::fabs(error) < tolerance) {
        // On target: the finger lifts and taps FIRE again, a shot a press.
        if (frame % tapEvery == 0) {
            Finger(platform::SScriptStep::Release, fight.x, fight.y);
            fight.down = false;
        }
        return true;
    }
    const int step = std::max(-dragStep, std::min(dragStep, int(-error)));
    if (step == 0 || fight.x + step < fight.centreX - 90 || fight.x + step > fight.centreX + 90) {
        // At the end of the drag (or a turn finer than a pixel): the finger lifts and comes down
        // on the button again.
        Finger(platform::SScriptStep::Release, fight.x, fight.y);
        fight.down = false;
        return false;
    }
    fight.x += step;
    Finger(platform::SScriptStep::Move, fight.x, fight.y);
    return false;
}

// One frame of turning the player onto `to` without firing: a finger put down on the look area
// at (x, y) and dragged (lifted and put down again at the end of its drag). True once the player
// faces it within `tolerance` degrees, the finger lifted.
inline bool TurnTowardsStep(CGameObject& player, const vantry::core::vector3df& to, SRoomFight& drag, int x, int y,
                            float tolerance)
{
    const float error = YawError(player, to);
    if (std::fabs(error) < tolerance) {
        if (drag.down)
            Finger(platform::SScriptStep::Release, drag.x, drag.y);
        drag.down = false;
        return true;
    }
    if (!drag.down) {
        drag.x = x;
        drag.y = y;
        Finger(platform::SScriptStep::Touch, drag.x, drag.y);
        drag.down = true;
        return false;
    }
    const int step = std::max(-12, std::min(12, int(-error)));
    if (step == 0 || drag.x + step < x - 200 || drag.x + step > x + 200) {
        Finger(platform::SScriptStep::Release, drag.x, drag.y);
        drag.down = false;
        return false;
    }
    drag.x += step;
    Finger(platform::SScriptStep::Move, drag.x, drag.y);
    return false;
}

// Lifts the fight's finger when it is down.
inline void EndFight(SRoomFight& fight)
{
    if (fight.down)
        Finger(platform::SScriptStep::Release, fight.x, fight.y);
    fight.down = false;
    fight.target = 0;
}

// One frame of the control room's fight: the next enemy still standing is aimed at and shot
// (the drone's 0.6 units, a soldier's chest 0.4). True once the drone and both soldiers are
// down (the finger lifted).
inline bool RoomFightStep(CLevel& level, CGameObject& player, int frame, SRoomFight& fight)
{
    CGameObject* enemy = NextRoomEnemy(level);
    if (enemy == nullptr) {
        EndFight(fight);
        return true;
    }
    AimAndFireStep(level, player, frame, fight, *enemy, enemy->GetID() == MissionDroneId ? 0.6f : 0.4f);
    return false;
}

} // namespace e2e
