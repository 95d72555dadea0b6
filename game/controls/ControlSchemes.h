// The eight control layouts of play. The level builds one of each (ControlScheme,
// ControlScheme1, 2, 3, 4, 5, 7, 8, in that order), disables each at once, and its interface
// enables the one the settings' layout index selects (SelectControlSchemeIndex below):
//   0 ControlScheme   look stick, tilt to move, fire
//   1 ControlScheme1  walk stick, tilt to look, fire
//   2 ControlScheme2  walk and look sticks, gyroscope look, tap anywhere to fire, second fire,
//                     jump
//   3 ControlScheme3  tilt to look, fire, forward/left/right buttons
//   4 ControlScheme4  walk stick, drag anywhere to look, gyroscope look, fire, second fire,
//                     jump
//   5 ControlScheme7  floating move stick on one half, drag to look on the other, gyroscope
//                     look, fire, second fire, jump
//   8 ControlScheme8  drag anywhere to look only
// ControlScheme5 (walk stick, fire, arc rotate) is built and saved but no index selects it.
// Positions are for the 1024 x 600 screen, relative to its width W and height H; layouts 2, 4,
// 7 and 8 mirror for left-handed play. Sticks and buttons of layouts 2, 4 and 7 take touch
// priority 1 so that they win over the full-screen and half-screen areas (priority 0).
// Main thread only.
#pragma once

#include "game/controls/CBaseControlScheme.h"

class AnalogJoystick;
class AngularRotateControl;
class CButtonShoot;
class CButtonSpr;
class CButtonMoveF;
class CButtonMoveL;
class CButtonMoveR;
class FullScreenRotateJoystick;
class FullScreenShoot;
class MobileAnalogJoystick;
class MoveAccelerometer;
class RotateAccelerometer;
class RotateGyroscope;
class WalkJoystick;

// The settings' layout index to the index used to pick a layout: 0 to 5 and 8 stay, any other
// value becomes 0 (and the caller writes 0 back to the settings).
int SelectControlSchemeIndex(int settingsIndex);

class ControlScheme : public CBaseControlScheme
{
public:
    ControlScheme();
    ~ControlScheme() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;

    AnalogJoystick* m_lookStick = nullptr;
    MoveAccelerometer* m_tiltMove = nullptr;
    CButtonShoot* m_fire = nullptr;
};

class ControlScheme1 : public CBaseControlScheme
{
public:
    ControlScheme1();
    ~ControlScheme1() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;

    WalkJoystick* m_walkStick = nullptr;
    RotateAccelerometer* m_tiltLook = nullptr;
    CButtonShoot* m_fire = nullptr;
};

class ControlScheme2 : public CBaseControlScheme
{
public:
    ControlScheme2();
    ~ControlScheme2() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;
    CButton* GetMoveControl() override;
    CButton* GetRotateControl() override;
    CButton* GetShootControl() override;
    CButton* GetSecondShootControl() override;
    CButton* GetJumpControl() override;
    void SetLeftHanded(bool on) override;

    RotateGyroscope* m_gyroLook = nullptr;
    AnalogJoystick* m_lookStick = nullptr;
    WalkJoystick* m_walkStick = nullptr;
    CButtonShoot* m_fire = nullptr;
    CButtonShoot* m_secondFire = nullptr;
    FullScreenShoot* m_tapFire = nullptr;
    CButtonSpr* m_jump = nullptr;

protected:
    void ShowHandedness(bool on) override;
};

class ControlScheme3 : public CBaseControlScheme
{
public:
    ControlScheme3();
    ~ControlScheme3() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;

    RotateAccelerometer* m_tiltLook = nullptr;
    CButtonShoot* m_fire = nullptr;
    CButtonMoveF* m_forward = nullptr;
    CButtonMoveL* m_left = nullptr;
    CButtonMoveR* m_right = nullptr;
};

// Layouts 4 and 8 share their controls; 8 keeps only the drag-to-look area live.
class ControlScheme4 : public CBaseControlScheme
{
public:
    ControlScheme4();
    ~ControlScheme4() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;
    CButton* GetMoveControl() override;
    CButton* GetRotateControl() override;
    CButton* GetShootControl() override;
    CButton* GetSecondShootControl() override;
    CButton* GetJumpControl() override;
    void SetLeftHanded(bool on) override;
    void SetFullScreen(int width, int height) override;

    RotateGyroscope* m_gyroLook = nullptr;
    WalkJoystick* m_walkStick = nullptr;
    CButtonShoot* m_fire = nullptr;
    CButtonShoot* m_secondFire = nullptr;
    FullScreenRotateJoystick* m_dragLook = nullptr;
    CButtonSpr* m_jump = nullptr;

protected:
    void ShowHandedness(bool on) override;
    // The second fire button's x from the right edge on a 1024 x 768 screen.
    explicit ControlScheme4(int secondFireInset768);
    void SetLive(bool walk, bool fire, bool second, bool jump, bool gyro, bool drag);
};

class ControlScheme5 : public CBaseControlScheme
{
public:
    ControlScheme5();
    ~ControlScheme5() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;

    WalkJoystick* m_walkStick = nullptr;
    CButtonShoot* m_fire = nullptr;
    AngularRotateControl* m_arc = nullptr;
};

class ControlScheme7 : public CBaseControlScheme
{
public:
    ControlScheme7();
    ~ControlScheme7() override;
    void Draw(int alpha) override;
    void SetEnabled(bool on) override;
    CButton* GetMoveControl() override;
    CButton* GetRotateControl() override;
    CButton* GetShootControl() override;
    CButton* GetSecondShootControl() override;
    CButton* GetJumpControl() override;
    void SetLeftHanded(bool on) override;

    RotateGyroscope* m_gyroLook = nullptr;
    MobileAnalogJoystick* m_moveStick = nullptr;
    CButtonShoot* m_fire = nullptr;
    CButtonShoot* m_secondFire = nullptr;
    FullScreenRotateJoystick* m_dragLook = nullptr;
    CButtonSpr* m_jump = nullptr;

protected:
    void ShowHandedness(bool on) override;
};

class ControlScheme8 : public ControlScheme4
{
public:
    ControlScheme8();
    void SetEnabled(bool on) override;
};
