// A player's finger in a match, as a person plays it on the sample set's match level (the Yard):
// the walk stick leaned towards a place (through the doorways of the yard's walls), the view
// dragged onto a point, FIRE or the special power (a match's melee) tapped, and the in-game
// menu's way out. Each call is one frame of
// the finger; the finger reads the game's state to steer (where the player stands, where it
// looks), and only touches and keys go in. For the end-to-end runs of the LAN and online roads.
#pragma once

#include "game/app/Application.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CTabControl.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_InGameMenu.h"
#include "platform/ScriptRunner.h"
#include "tests/e2e/MissionSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace e2e {

using MatchVector = vantry::core::vector3df;

// The yard's walls across its length, each with a doorway on the middle line (y 0).
constexpr float MatchYardWalls[3] = {20.0f, 40.0f, 60.0f};
// Where a finger drags the view: the right half's middle, clear of the buttons.
constexpr int MatchLookX = 560, MatchLookY = 260;

// The middle of a screen rectangle.
inline void MatchCentre(const vantry::core::rect<short>& r, int& x, int& y)
{
    x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
    y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
}

// The level's on-foot control layout, or null.
inline CBaseControlScheme* MatchScheme()
{
    CLevel* level = CLevel::GetLevel();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    CLevelInterfaceNormal* normal = interfaces != nullptr ? interfaces->Normal() : nullptr;
    return normal != nullptr ? normal->GetControlScheme() : nullptr;
}

// The special-power selector of the level's on-foot controls (a tap uses the power it shows:
// in a match, the melee), or null.
inline CButtonSweep* MatchSpecialPowerButton()
{
    CLevel* level = CLevel::GetLevel();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    CLevelInterfaceNormal* normal = interfaces != nullptr ? interfaces->Normal() : nullptr;
    return normal != nullptr ? normal->GetSpecialPowerSelector() : nullptr;
}

// The yaw (degrees; 0 faces +y and turns towards -x) and elevation (degrees up) of a direction.
inline void MatchBearing(const MatchVector& d, float& yaw, float& up)
{
    yaw = std::atan2(-d.X, d.Y) * 180.0f / 3.14159265f;
    up = std::atan2(d.Z, std::sqrt(d.X * d.X + d.Y * d.Y)) * 180.0f / 3.14159265f;
}

// An angle brought to -180 to 180 degrees.
inline float MatchWrap(float a)
{
    return std::remainder(a, 360.0f);
}

// The one finger of a player's device: where it is down (if it is), and what it does there.
struct SMatchFinger
{
    enum EUse { NONE, STICK, LOOK };
    EUse use = NONE;
    int x = 0, y = 0;
    int originX = 0, originY = 0;
    int liftedAt = -100;  // the frame it last lifted or tapped

    void Lift(int frame)
    {
        if (use != NONE)
            Finger(platform::SScriptStep::Release, x, y);
        use = NONE;
        liftedAt = frame;
    }
    // Down for that use at (x, y), after lifting from another use; false on the frame it lifted.
    bool Down(EUse wanted, int atX, int atY, int frame)
    {
        if (use == wanted)
            return true;
        if (use != NONE) {
            Lift(frame);
            return false;
        }
        if (frame - liftedAt < 2)
            return false;
        use = wanted;
        x = originX = atX;
        y = originY = atY;
        Finger(platform::SScriptStep::Touch, x, y);
        return false;
    }
    void MoveTo(int toX, int toY)
    {
        if (toX == x && toY == y)
            return;
        x = toX;
        y = toY;
        Finger(platform::SScriptStep::Move, x, y);
    }
};

// One frame of walking towards `to` by the walk stick: the finger holds the stick and leans it
// towards the place, as far as the stick goes, whatever way the view faces. True once the
// player stands within `near` of it (the finger lifted).
inline bool MatchWalkStep(const CGameObject& self, const MatchVector& to, float near, SMatchFinger& finger, int frame)
{
    MatchVector d = to - self.GetPosition();
    d.Z = 0.0f;
    if (d.getLength() < near) {
        if (finger.use == SMatchFinger::STICK)
            finger.Lift(frame);
        return true;
    }
    CBaseControlScheme* scheme = MatchScheme();
    CButton* stick = scheme != nullptr ? scheme->GetMoveControl() : nullptr;
    if (stick == nullptr)
        return false;
    int cx = 0, cy = 0;
    MatchCentre(stick->m_rect, cx, cy);
    if (!finger.Down(SMatchFinger::STICK, cx, cy, frame))
        return false;
    const float yaw = self.GetRotation().Z * 3.14159265f / 180.0f;
    const float length = d.getLength();
    const float right = (d.X * std::cos(yaw) + d.Y * std::sin(yaw)) / length;
    const float ahead = (-d.X * std::sin(yaw) + d.Y * std::cos(yaw)) / length;
    // Slower over the last unit, so that it stops near the place.
    const float reach = length < 1.0f ? 25.0f : 50.0f;
    finger.MoveTo(cx + int(std::lround(reach * right)), cy - int(std::lround(reach * ahead)));
    return false;
}

// The next place on the way to `to` across the yard: before the nearest wall between, the point
// 3 units short of its doorway on the middle line (y 0); from there, 3 units through it.
inline MatchVector MatchYardWaypoint(const MatchVector& at, const MatchVector& to)
{
    const float way = to.X > at.X ? 1.0f : -1.0f;
    float nearest = 0.0f;
    bool crosses = false;
    for (const float wall : MatchYardWalls)
        if ((at.X - wall) * (to.X - wall) < 0.0f && (!crosses || std::fabs(wall - at.X) < std::fabs(nearest - at.X))) {
            nearest = wall;
            crosses = true;
        }
    if (!crosses)
        return to;
    const MatchVector before(nearest - 3.0f * way, 0.0f, 0.0f);
    const bool atDoor = std::fabs(at.Y) < 0.8f && (at.X - before.X) * way > -0.8f;
    return atDoor ? MatchVector(nearest + 3.0f * way, 0.0f, 0.0f) : before;
}

// How far the view is off a point: yaw and elevation errors in degrees.
inline void MatchAimError(const CGameObject& self, const MatchVector& point, float& dYaw, float& dUp)
{
    const MatchVector eye = self.GetPosition() + MatchVector(0.0f, 0.0f, self.GetHeight());
    vantry::core::quaternion look;
    self.GetQuaternionRotation(look);
    float yaw = 0, up = 0, wantYaw = 0, wantUp = 0;
    MatchBearing(look * MatchVector(0.0f, 1.0f, 0.0f), yaw, up);
    MatchBearing(point - eye, wantYaw, wantUp);
    dYaw = MatchWrap(wantYaw - yaw);
    dUp = wantUp - up;
}

// One frame of dragging the view onto `point` (within `tolerance` degrees each way; `yawOnly`
// turns the yaw alone): a finger on the look area moves by the error left, at most 12 pixels a
// frame, and lifts and comes down again at the end of its drag. True once on it, the finger
// lifted.
inline bool MatchAimStep(const CGameObject& self, const MatchVector& point, float tolerance, bool yawOnly,
                         SMatchFinger& finger, int frame)
{
    float dYaw = 0, dUp = 0;
    MatchAimError(self, point, dYaw, dUp);
    if (yawOnly)
        dUp = 0.0f;
    if (std::fabs(dYaw) < tolerance && std::fabs(dUp) < tolerance) {
        if (finger.use == SMatchFinger::LOOK)
            finger.Lift(frame);
        return true;
    }
    if (!finger.Down(SMatchFinger::LOOK, MatchLookX, MatchLookY, frame))
        return false;
    // A drag to the right turns towards -x (lower yaw), a drag up looks up.
    const int mx = std::max(-12, std::min(12, int(std::lround(-dYaw))));
    const int my = std::max(-12, std::min(12, int(std::lround(-dUp))));
    if ((mx == 0 && my == 0) || std::abs(finger.x + mx - finger.originX) > 200 ||
        std::abs(finger.y + my - finger.originY) > 150) {
        finger.Lift(frame);
        return false;
    }
    finger.MoveTo(finger.x + mx, finger.y + my);
    return false;
}

// A tap on the middle of a button.
inline void MatchTap(const CButton& button)
{
    int x = 0, y = 0;
    MatchCentre(button.m_rect, x, y);
    Finger(platform::SScriptStep::Tap, x, y);
}

// The device's back key pressed and let go at the next frame.
inline void MatchBackKey()
{
    platform::SScriptStep key;
    key.Kind = platform::SScriptStep::Key;
    key.Frame = platform::ScriptFrame() + 1;
    key.Code = 12;
    platform::AddScriptStep(key);
}

// A player leaving by its in-game menu: the back key opens it, a tap on its options page's
// header, a tap on its quit button, and the back key answers the box that asks (yes). One step
// a call, once the step before has had a few frames.
struct SMatchLeave
{
    bool menuOpened = false, quitPressed = false, confirmed = false;
    int lastStep = -100;

    void Step(const std::string& top, int frame)
    {
        if (frame - lastStep < 8)
            return;
        vqGameState* state = Application::GetInstance()->CurrentState();
        if (!menuOpened && top == "in-game") {
            menuOpened = true;
            lastStep = frame;
            MatchBackKey();
        } else if (auto* menu = !quitPressed ? dynamic_cast<GS_InGameMenu*>(state) : nullptr) {
            // The menu opens on its first page: the options page's header first, then its quit.
            lastStep = frame;
            if (menu->m_tabControl->GetCurrentTab() != menu->m_optionsTabIndex) {
                MatchTap(*menu->m_tabControl->GetTab(menu->m_optionsTabIndex));
            } else {
                quitPressed = true;
                MatchTap(*menu->m_quitButton);
            }
        } else if (quitPressed && !confirmed && dynamic_cast<GS_Confirm*>(state) != nullptr) {
            confirmed = true;
            lastStep = frame;
            MatchBackKey();
        }
    }
};

// The kill line the HUD shows now (none without a level): killer and victim as its feed names
// them.
inline CLevel::SMpFeedLine MatchFeedLine(MpManager& mp)
{
    const CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return {};
    bool assigned[MpManager::MAX_PLAYERS] = {};
    int teams[MpManager::MAX_PLAYERS] = {};
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        assigned[id] = mp.MP_IsPlayerAssigned(id);
        const MpPlayer* p = mp.GetPlayer(id);
        teams[id] = p != nullptr ? p->m_team : 0;
    }
    return level->GetMpFeedLine(0, mp.m_nPlayerIdx, assigned, teams);
}

} // namespace e2e
