/*
 * Assembles the touch and motion controls of the player's selectable layouts. A constructor
 * creates the controls and registers the movable ones with their default positions; SetEnabled
 * then decides which are live, and Draw paints the visible ones. Layouts 0, 2, 4, 7 and 8 combine
 * the switch with static permission flags of CBaseControlScheme, read at the moment of the call,
 * so a changed flag takes effect with the next SetEnabled. Layouts 2, 4 and 7 can be mirrored for
 * left-handed players. Each layout owns its controls through raw pointers, so a control added to a
 * constructor needs its delete in the destructor.
 */
#include "game/controls/ControlSchemes.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/controls/AccelerometerControl.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/InputEvents.h"
#include "game/menus/SpriteManager.h"

using Rect16 = vantry::core::rect<short>;
using B = CBaseControlScheme;

namespace {

// Default positions shared by the layouts (the fire button's comes from the screen size).
int FireX() { return g_ScreenW - 149; }
// These are functions, not constants, so that the screen size is read when a layout is built. On a
// 480 by 320 screen the fire button stands at 331, 167.
int FireY() { return g_ScreenH - 153; }
int WalkX() { return 116; }
int WalkY() { return g_ScreenH - 117; }
int JumpX() { return g_ScreenW - 96; }
int JumpY() { return g_ScreenH - 99; }
// The inset matters only on a 1024x768 screen: 70 gives x 954 and y 628, 100 gives 924 and 598.
// Elsewhere both insets give the same place.
int SecondFireX(int inset768) { return Is1024x768Res() ? g_ScreenW - inset768 : g_ScreenW - 135; }
int SecondFireY(int inset768)
{
    // The 768 insets are 70/140 and 100/170: y goes up by 70 more than x.
    return Is1024x768Res() ? g_ScreenH - (inset768 + 70) : g_ScreenH - 255;
}

bool GyroOption()
{
    // Without loaded settings the gyroscope counts as switched off.
    return CGameSettings::Singleton && CGameSettings::Singleton->m_useGyroscope;
}

void ShellGyroscope(bool on)
{
    if (Application::HasInstance())
        Application::GetInstance()->EnableGyroscope(on);
}

void ShellAccelerometer(bool on)
{
    if (Application::HasInstance())
        Application::GetInstance()->EnableAccelerometer(on);
}

CButtonShoot* MakeFire()
{
    return new CButtonShoot(FireX(), FireY(), 106, 108, EV_FIRE_PRESSED, EV_FIRE_RELEASED);
}

CButtonShoot* MakeSecondFire(int inset768)
{
    // The caller must pass the same inset to AddMovable, or the registered default position would
    // differ from where the button is created.
    return new CButtonShoot(SecondFireX(inset768), SecondFireY(inset768), 90, 90,
                            EV_FIRE2_PRESSED, EV_FIRE2_RELEASED);
}

CButtonSpr* MakeJump()
{
    // Without a sprite manager the button is still created, with a null sprite, so the layouts
    // never have to check m_jump.
    CSprite* sprite =
        CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                                  : nullptr;
    return new CButtonSpr(JumpX(), JumpY(), sprite, 78, 79, -1, 0, 17, 0, 0);
}

template <class T>
T* High(T* control)
{
    // Meant for buttons and sticks that share the screen with a control covering all or half of
    // it, so that a touch on the button is not left to the large area. It returns the same pointer
    // with its own type, so a creation can be wrapped in place.
    control->m_priority = ETP_HIGH;
    return control;
}

void DrawIfEnabled(CButton* c, int alpha)
{
    if (c->IsEnabled())
        c->Draw(alpha);
}

} // namespace

// Settings values with no selectable layout fall back to 0: 6, 7, anything negative and anything
// above 8. So 5 stays 5 and 8 stays 8, but 7 becomes 0.
int SelectControlSchemeIndex(int settingsIndex)
{
    return (settingsIndex >= 0 && settingsIndex <= 5) || settingsIndex == 8 ? settingsIndex : 0;
}

// ---- 0: look stick, tilt to move, fire ----

ControlScheme::ControlScheme()
{
    m_lookStick = new AnalogJoystick(60, 250);
    m_tiltMove = new MoveAccelerometer();
    m_fire = MakeFire();
    // The positions repeat those given to the constructors above; change both together.
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_lookStick, 60, 250);
}

ControlScheme::~ControlScheme()
{
    delete m_lookStick;
    delete m_tiltMove;
    delete m_fire;
}

void ControlScheme::SetEnabled(bool on)
{
    if (on) {
        // Tilt moves the player here, so the gyroscope is turned off while the layout is live.
        // Switching the layout off hands the gyroscope back to the player's option below.
        ShellGyroscope(false);
        m_lookStick->SetEnabled(B::m_bRotateControlEnabled);
        m_tiltMove->SetEnabled(B::m_bMoveControlEnabled);
        // The sensor follows the move permission, not just the layout: with movement forbidden
        // there is no use for its readings.
        ShellAccelerometer(B::m_bMoveControlEnabled);
        m_fire->SetEnabled(B::m_bShootControlEnabled);
        return;
    }
    ShellGyroscope(GyroOption());
    m_lookStick->SetEnabled(false);
    m_tiltMove->SetEnabled(false);
    ShellAccelerometer(false);
    m_fire->SetEnabled(false);
}

void ControlScheme::Draw(int alpha)
{
    // Nothing is painted while the settings select layout 8, even if this layout's controls are
    // live.
    if (CGameSettings::Singleton && CGameSettings::Singleton->m_controlScheme == 8)
        return;
    DrawIfEnabled(m_lookStick, alpha);
    DrawIfEnabled(m_fire, alpha);
}

// ---- 1: walk stick, tilt to look, fire ----

ControlScheme1::ControlScheme1()
{
    m_walkStick = new WalkJoystick(WalkX(), WalkY());
    m_tiltLook = new RotateAccelerometer();
    m_fire = MakeFire();
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_walkStick, WalkX(), WalkY());
}

ControlScheme1::~ControlScheme1()
{
    delete m_walkStick;
    delete m_tiltLook;
    delete m_fire;
}

void ControlScheme1::SetEnabled(bool on)
{
    // Everything follows the one switch; the permission flags are not consulted in this layout.
    // The accelerometer runs exactly while tilt-to-look is on.
    m_walkStick->SetEnabled(on);
    m_tiltLook->SetEnabled(on);
    ShellAccelerometer(on);
    m_fire->SetEnabled(on);
}

void ControlScheme1::Draw(int alpha)
{
    m_walkStick->Draw(alpha);
    m_fire->Draw(alpha);
}

// ---- 2: walk and look sticks, gyroscope, tap to fire, second fire, jump ----

ControlScheme2::ControlScheme2()
{
    m_gyroLook = new RotateGyroscope();
    // The sticks and buttons get high priority because m_tapFire takes taps anywhere; otherwise a
    // touch on a stick could also count as a shot.
    m_lookStick = High(new AnalogJoystick(g_ScreenW - 175, g_ScreenH - 107));
    m_walkStick = High(new WalkJoystick(WalkX(), WalkY()));
    m_fire = High(MakeFire());
    m_secondFire = High(MakeSecondFire(70));
    m_tapFire = new FullScreenShoot();
    m_jump = High(MakeJump());
    m_mirrors = true;
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_secondFire, SecondFireX(70), SecondFireY(70));
    AddMovable(m_walkStick, WalkX(), WalkY());
    AddMovable(m_lookStick, g_ScreenW - 175, g_ScreenH - 107);
    AddMovable(m_jump, JumpX(), JumpY());
}

ControlScheme2::~ControlScheme2()
{
    delete m_gyroLook;
    delete m_lookStick;
    delete m_walkStick;
    delete m_fire;
    delete m_secondFire;
    delete m_tapFire;
    delete m_jump;
}

void ControlScheme2::SetEnabled(bool on)
{
    // This layout fires by tapping anywhere; its fire button is only placed, mirrored and
    // saved with the others. It is kept off: left live, it would fire from an invisible spot
    // in every layout, also where shooting is switched off.
    m_fire->SetEnabled(false);
    // The gyroscope needs the look permission and the player's option as well. The look stick does
    // not depend on the option, so looking around still works with the gyroscope off.
    m_gyroLook->SetEnabled(on && B::m_bRotateControlEnabled && GyroOption());
    m_lookStick->SetEnabled(on && B::m_bRotateControlEnabled);
    m_walkStick->SetEnabled(on && B::m_bMoveControlEnabled);
    m_secondFire->SetEnabled(on && B::m_bShootSecondControlEnabled);
    m_jump->SetEnabled(on && B::m_bJumpControlEnabled);
    m_tapFire->SetEnabled(on && B::m_bShootControlEnabled);
}

void ControlScheme2::Draw(int alpha)
{
    // Controls that are off are left out, so the player sees just what can be used. m_fire is
    // missing because this layout never enables it.
    DrawIfEnabled(m_lookStick, alpha);
    DrawIfEnabled(m_walkStick, alpha);
    DrawIfEnabled(m_secondFire, alpha);
    DrawIfEnabled(m_jump, alpha);
}

CButton* ControlScheme2::GetMoveControl() { return m_walkStick; }
CButton* ControlScheme2::GetRotateControl() { return m_lookStick; }
// The tap area is returned, not m_fire, since it is what fires in this layout.
CButton* ControlScheme2::GetShootControl() { return m_tapFire; }
CButton* ControlScheme2::GetSecondShootControl() { return m_secondFire; }
CButton* ControlScheme2::GetJumpControl() { return m_jump; }

void ControlScheme2::SetLeftHanded(bool on)
{
    // Mirroring is a toggle: a second pass would put the controls back on their old side. It
    // therefore runs only on a real change, and repeating the same value does nothing.
    if (on != m_leftHanded) {
        MirrorMovables();
        ShowHandedness(on);
    }
    m_leftHanded = on;
}

void ControlScheme2::ShowHandedness(bool on)
{
    // Takes the wanted state instead of toggling, so it can be repeated without harm.
    m_jump->FlipX(on);
}

// ---- 3: tilt to look, fire, move buttons ----

ControlScheme3::ControlScheme3()
{
    m_tiltLook = new RotateAccelerometer();
    m_fire = MakeFire();
    // The move buttons have fixed places, while the fire button follows the screen size.
    m_forward = new CButtonMoveF(450, 255);
    m_left = new CButtonMoveL(30, 160);
    m_right = new CButtonMoveR(450, 160);
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_forward, 450, 255);
    AddMovable(m_left, 30, 160);
    AddMovable(m_right, 450, 160);
}

ControlScheme3::~ControlScheme3()
{
    delete m_tiltLook;
    delete m_fire;
    delete m_forward;
    delete m_left;
    delete m_right;
}

void ControlScheme3::SetEnabled(bool on)
{
    m_tiltLook->SetEnabled(on);
    // The accelerometer feeds tilt-to-look, so the two are switched together.
    ShellAccelerometer(on);
    m_fire->SetEnabled(on);
    m_forward->SetEnabled(on);
    m_left->SetEnabled(on);
    m_right->SetEnabled(on);
}

void ControlScheme3::Draw(int alpha)
{
    m_fire->Draw(alpha);
    m_forward->Draw(alpha);
    m_left->Draw(alpha);
    m_right->Draw(alpha);
}

// ---- 4 (and 8): walk stick, drag to look, gyroscope, fire, second fire, jump ----

ControlScheme4::ControlScheme4() : ControlScheme4(70) {}

ControlScheme4::ControlScheme4(int secondFireInset768)
{
    // The inset is a parameter because layout 8 reuses this constructor with 100 instead of 70. It
    // goes to both MakeSecondFire and AddMovable, which keeps the created and the registered
    // position equal.
    m_gyroLook = new RotateGyroscope();
    m_walkStick = High(new WalkJoystick(WalkX(), WalkY()));
    m_fire = High(MakeFire());
    m_secondFire = High(MakeSecondFire(secondFireInset768));
    // Neither high priority nor movable: it takes the drags that the buttons and the walk stick
    // leave over.
    m_dragLook = new FullScreenRotateJoystick();
    m_jump = High(MakeJump());
    m_mirrors = true;
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_secondFire, SecondFireX(secondFireInset768), SecondFireY(secondFireInset768));
    AddMovable(m_walkStick, WalkX(), WalkY());
    AddMovable(m_jump, JumpX(), JumpY());
}

ControlScheme4::~ControlScheme4()
{
    delete m_gyroLook;
    delete m_walkStick;
    delete m_fire;
    delete m_secondFire;
    delete m_dragLook;
    delete m_jump;
}

void ControlScheme4::SetLive(bool walk, bool fire, bool second, bool jump, bool gyro, bool drag)
{
    // Six flags of the same type are easy to swap: the order is walk, fire, second fire, jump,
    // gyroscope, drag. Each control is set on every call, so nothing stays live from an earlier
    // state.
    m_walkStick->SetEnabled(walk);
    m_fire->SetEnabled(fire);
    m_secondFire->SetEnabled(second);
    m_jump->SetEnabled(jump);
    m_gyroLook->SetEnabled(gyro);
    m_dragLook->SetEnabled(drag);
}

void ControlScheme4::SetEnabled(bool on)
{
    // Drag and gyroscope share the look permission, but only the gyroscope also needs the player's
    // option. With the option off, dragging still turns the view.
    SetLive(on && B::m_bMoveControlEnabled, on && B::m_bShootControlEnabled,
            on && B::m_bShootSecondControlEnabled, on && B::m_bJumpControlEnabled,
            on && B::m_bRotateControlEnabled && GyroOption(), on && B::m_bRotateControlEnabled);
}

void ControlScheme4::Draw(int alpha)
{
    DrawIfEnabled(m_walkStick, alpha);
    DrawIfEnabled(m_fire, alpha);
    DrawIfEnabled(m_secondFire, alpha);
    DrawIfEnabled(m_jump, alpha);
}

CButton* ControlScheme4::GetMoveControl() { return m_walkStick; }
// The drag area stands for looking here; the gyroscope has no getter of its own among these.
CButton* ControlScheme4::GetRotateControl() { return m_dragLook; }
CButton* ControlScheme4::GetShootControl() { return m_fire; }
CButton* ControlScheme4::GetSecondShootControl() { return m_secondFire; }
CButton* ControlScheme4::GetJumpControl() { return m_jump; }

void ControlScheme4::SetLeftHanded(bool on)
{
    // Only a change may mirror, as in layout 2; the drag area is not registered as movable and
    // stays where it is.
    if (on != m_leftHanded) {
        MirrorMovables();
        ShowHandedness(on);
    }
    m_leftHanded = on;
}

void ControlScheme4::ShowHandedness(bool on)
{
    m_jump->FlipX(on);
}

void ControlScheme4::SetFullScreen(int width, int height)
{
    // The area starts at the top left corner. The sizes are cut to short, so they must not exceed
    // 32767.
    m_dragLook->SetRect(Rect16(0, 0, short(width), short(height)));
}

ControlScheme8::ControlScheme8() : ControlScheme4(100) {}

void ControlScheme8::SetEnabled(bool on)
{
    // Dragging to look is all that stays live, and even the gyroscope is off whatever the option
    // says. The other controls still exist, because the base class creates, registers and deletes
    // them.
    SetLive(false, false, false, false, false, on && B::m_bRotateControlEnabled);
}

// ---- 5: walk stick, fire, arc rotate ----

ControlScheme5::ControlScheme5()
{
    m_walkStick = new WalkJoystick(WalkX(), WalkY());
    m_fire = MakeFire();
    // The arc is not registered as movable, so only the fire button and the walk stick have a
    // default position here.
    m_arc = new AngularRotateControl();
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_walkStick, WalkX(), WalkY());
}

ControlScheme5::~ControlScheme5()
{
    delete m_walkStick;
    delete m_fire;
    delete m_arc;
}

void ControlScheme5::SetEnabled(bool on)
{
    // As in layout 1, the switch alone decides and the permission flags are not read.
    m_walkStick->SetEnabled(on);
    m_fire->SetEnabled(on);
    m_arc->SetEnabled(on);
}

void ControlScheme5::Draw(int alpha)
{
    m_walkStick->Draw(alpha);
    m_fire->Draw(alpha);
    m_arc->Draw(alpha);
}

// ---- 7: floating move stick and drag to look on the two halves ----

ControlScheme7::ControlScheme7()
{
    m_gyroLook = new RotateGyroscope();
    m_moveStick = new MobileAnalogJoystick();
    m_fire = High(MakeFire());
    m_secondFire = High(MakeSecondFire(100));
    m_dragLook = new FullScreenRotateJoystick();
    // Looking starts on the right half, the same area that ShowHandedness(false) gives it. At a
    // width of 480 it runs from 240 to 480.
    m_dragLook->SetRect(Rect16(short(g_ScreenW / 2), 0, short(g_ScreenW), short(g_ScreenH)));
    m_jump = High(MakeJump());
    m_mirrors = true;
    AddMovable(m_moveStick, 60, 250, false);
    AddMovable(m_fire, FireX(), FireY());
    AddMovable(m_secondFire, SecondFireX(100), SecondFireY(100));
    AddMovable(m_jump, JumpX(), JumpY());
}

ControlScheme7::~ControlScheme7()
{
    delete m_gyroLook;
    delete m_moveStick;
    delete m_fire;
    delete m_secondFire;
    delete m_dragLook;
    delete m_jump;
}

void ControlScheme7::SetEnabled(bool on)
{
    // Each control has its own permission, so movement can be off while looking and firing go on.
    // The gyroscope comes on top of dragging and does not replace it.
    m_gyroLook->SetEnabled(on && B::m_bRotateControlEnabled && GyroOption());
    m_moveStick->SetEnabled(on && B::m_bMoveControlEnabled);
    m_fire->SetEnabled(on && B::m_bShootControlEnabled);
    m_secondFire->SetEnabled(on && B::m_bShootSecondControlEnabled);
    m_jump->SetEnabled(on && B::m_bJumpControlEnabled);
    m_dragLook->SetEnabled(on && B::m_bRotateControlEnabled);
}

void ControlScheme7::Draw(int alpha)
{
    DrawIfEnabled(m_moveStick, alpha);
    DrawIfEnabled(m_fire, alpha);
    DrawIfEnabled(m_secondFire, alpha);
    DrawIfEnabled(m_jump, alpha);
}

CButton* ControlScheme7::GetMoveControl() { return m_moveStick; }
CButton* ControlScheme7::GetRotateControl() { return m_dragLook; }
CButton* ControlScheme7::GetShootControl() { return m_fire; }
CButton* ControlScheme7::GetSecondShootControl() { return m_secondFire; }
CButton* ControlScheme7::GetJumpControl() { return m_jump; }

void ControlScheme7::SetLeftHanded(bool on)
{
    // MirrorMovables moves the registered controls; the two touch halves are exchanged separately
    // by ShowHandedness. Both have to happen on the same change, or the buttons and halves would
    // disagree.
    if (on != m_leftHanded) {
        MirrorMovables();
        ShowHandedness(on);
    }
    m_leftHanded = on;
}

void ControlScheme7::ShowHandedness(bool on)
{
    m_jump->FlipX(on);
    // The halves meet at the middle without a gap: at a width of 480 they are 0 to 240 and 240 to
    // 480. A left-handed player moves on the right and looks on the left. The two controls must
    // always get opposite halves, or one drag would fall into both areas.
    const Rect16 left(0, 0, short(g_ScreenW / 2), short(g_ScreenH));
    const Rect16 right(short(g_ScreenW / 2), 0, short(g_ScreenW), short(g_ScreenH));
    m_moveStick->SetRect(on ? right : left);
    m_dragLook->SetRect(on ? left : right);
}
