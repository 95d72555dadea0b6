/*
 * Implements tutorial steps that unlock a control, point at it and wait until the player has used
 * it. Init, or OnDialogOKPressed, clears the matching action flag on the on-foot interface and
 * opens the gate or control; Update then polls that flag, the player's position or facing, or a
 * timer, and calls Finish. Several steps call their own OnDialogOKPressed straight from the
 * start-up code, so the action can be done while the dialog is still up. Skip leaves the taught
 * controls open before or after ending the step. The shield step differs in that it changes the
 * player's health itself.
 */
#include "game/controls/CLevelTutorialSteps.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ILevelTutorialHost.h"
#include "game/menus/SpriteManager.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const float TutorialRadToDeg = 57.295776f;

// Does nothing while the same sound is still playing, so callers may ask for it in every frame
// without stacking copies.
void TutorialPlayOnce(const char* name)
{
    AuvoSoundManager* s = AuvoSoundManager::Singleton;
    if (s && !s->IsPlaying(name))
        s->Play(name, false, 0, 1, false);
}

// A zero vector comes back unchanged, which avoids a division by zero.
vantry::core::vector3df TutorialNormalised(vantry::core::vector3df v)
{
    const float l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    if (l > 0.0f)
        v = vantry::core::vector3df(v.X / l, v.Y / l, v.Z / l);
    return v;
}

// Unsigned angle between two directions, 0 to 180 degrees, whatever their lengths: (2, 0, 0) and
// (0, 5, 0) give 90. A zero vector makes the dot product 0 and so also gives 90.
float TutorialAngleDeg(const vantry::core::vector3df& a, const vantry::core::vector3df& b)
{
    const vantry::core::vector3df na = TutorialNormalised(a), nb = TutorialNormalised(b);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const float d = std::max(-1.0f, std::min(1.0f, na.X * nb.X + na.Y * nb.Y + na.Z * nb.Z));
    return std::acos(d) * TutorialRadToDeg;
}

} // namespace

// --- Shared helpers ------------------------------------------------------------------------

CLevelTutorialStep::~CLevelTutorialStep() = default;

// Read from the settings at each call, so a scheme change in mid-step is seen here; 0 is used when
// there are no settings.
int CLevelTutorialStep::LiveSchemeIndex()
{
    return CGameSettings::Singleton ? CGameSettings::Singleton->m_controlScheme : 0;
}

CLevelInterfaceNormal* CLevelTutorialStep::OnFoot() const
{
    return m_level ? m_level->GetOnFootInterface() : nullptr;
}

CBaseControlScheme* CLevelTutorialStep::OnFootScheme() const
{
    CLevelInterfaceNormal* foot = OnFoot();
    return foot ? foot->GetControlScheme() : nullptr;
}

// A number from the step's record, or 0 when there is no level or the field cannot be read.
// Thresholds then become 0 too: the move step, for one, would end at the first movement.
int CLevelTutorialStep::Field(int field) const
{
    int value = 0;
    if (!m_level || !m_level->GetTutorialField(field, value))
        return 0;
    return value;
}

void CLevelTutorialStep::ShowArrow(int anim, int x, int y, bool loop)
{
    CSprite* sprite = CSpriteManager::Singleton
                          ? CSpriteManager::Singleton->GetSprite("tutorial.bsprite")
                          : nullptr;
    m_arrow.reset(new CSpriteInstance(x, y, sprite));
    m_arrow->SetAnim(anim);
    if (loop)
        m_arrow->m_flags |= CSpriteInstance::FLAG_LOOP;
}

// A null control leaves any earlier arrow in place.
void CLevelTutorialStep::ShowArrowAt(int anim, CButton* control, bool loop)
{
    if (control)
        ShowArrow(anim, control->m_pos.X, control->m_pos.Y, loop);
}

void CLevelTutorialStep::Draw()
{
    DrawDialog();
    if (m_arrow) {
        // The arrow advances here and not in Update, so its speed follows the drawing and it
        // stands still while the step is not drawn.
        m_arrow->UpdateAnim();
        m_arrow->PaintAnim();
    }
}

void CLevelTutorialStep::SkipAndFinish()
{
    if (m_level)
        m_level->SetCinematicBars(false, 0);
    Finish(true);
}

// --- Move ----------------------------------------------------------------------------------

CLevelTutorialMove::CLevelTutorialMove(ILevelTutorialHost* level) : CLevelTutorialStep(level)
{
    m_pages[0] = Scheme8() ? 68 : 3;
}

void CLevelTutorialMove::Init()
{
    InitDialog(m_pages, 1, false, 1000, true);
    vantry::core::vector3df target;
    if (m_level && m_level->FindObject(Field(3), target)) {
        // Turn the player to face the object, level: by the difference of the two headings.
        // The yaw of the shortest-arc rotation between the two directions is the same for an
        // object level with the player, but for one above or below the rotation is tilted and
        // its yaw leaves the player looking past the object (by 12.6 degrees for one at 27
        // degrees up, a quarter turn away).
        const vantry::core::vector3df p = m_level->GetPlayerPosition();
        const vantry::core::vector3df f = m_level->GetPlayerFacing();
        float yaw = (std::atan2(target.Y - p.Y, target.X - p.X) - std::atan2(f.Y, f.X)) *
                    TutorialRadToDeg;
        // Both headings lie within -180..180, so their difference lies within -360..360 and one
        // addition brings it to 0..360. A target at -170 and a facing of 170 give -340, which
        // becomes a turn of 20.
        if (yaw < 0.0f)
            yaw += 360.0f;
        m_level->RotatePlayerYaw(yaw);
        // Turning by the negated current pitch brings the view level.
        m_level->RotatePlayerPitch(-m_level->GetPlayerPitch());
        m_level->ResetPlayerControl();
    } else {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "'Tutorial move' waypoint not found!!!");
    }
    m_active = false;
    // Starts the exercise at once, without waiting for the dialog. It must follow the turning
    // above, and should OK call it again later, the distance is measured afresh from where the
    // player then stands.
    CLevelTutorialMove::OnDialogOKPressed();
}

void CLevelTutorialMove::OnDialogOKPressed()
{
    if (m_level)
        m_start = m_level->GetPlayerPosition();
    m_active = true;
    CBaseControlScheme* current = m_level ? m_level->GetCurrentScheme() : nullptr;
    // The arrow points into the scheme in use, whereas the control is enabled on the on-foot
    // interface's own scheme.
    if (!Scheme8() && current)
        ShowArrowAt(0, current->GetMoveControl(), true);
    if (CBaseControlScheme* scheme = OnFootScheme())
        scheme->EnableMoveControl(true);
}

void CLevelTutorialMove::Update(float ms)
{
    UpdateDialog(ms);
    if (!m_active || !m_level)
        return;
    const vantry::core::vector3df p = m_level->GetPlayerPosition();
    const float dx = p.X - m_start.X, dy = p.Y - m_start.Y, dz = p.Z - m_start.Z;
    // Straight-line distance from the start, height included, not the length of the path walked.
    // With a field value of 3, being at (2, 2, 0) from the start is 2.83 and goes on; (3, 1, 0) is
    // 3.16 and finishes.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > float(Field(2)))
        Finish(true);
}

void CLevelTutorialMove::Draw()
{
    CLevelTutorialStep::Draw();
    // Checked after the base has drawn, so the arrow is gone from the next drawing on.
    if (m_arrow && m_level && m_level->PlayerWalkedThisFrame())
        DeleteArrow();
}

void CLevelTutorialMove::Skip()
{
    if (CBaseControlScheme* scheme = OnFootScheme())
        scheme->EnableMoveControl(true);
    EnableOnFootControls();
    SkipAndFinish();
}

// --- Rotate --------------------------------------------------------------------------------

CLevelTutorialRotate::CLevelTutorialRotate(ILevelTutorialHost* level) : CLevelTutorialStep(level)
{
    m_pages[0] = 1;
    m_pages[1] = Scheme8() ? 67 : 2;
}

void CLevelTutorialRotate::OnDialogOKPressed()
{
    m_hasTarget = m_level && m_level->FindObject(Field(3), m_target);
    CBaseControlScheme* current = m_level ? m_level->GetCurrentScheme() : nullptr;
    // With a target the arrow plays once, because Update waits for the end of animation 6 to
    // switch to 11; without one there is nothing to switch to and it loops.
    if (!Scheme8()) {
        if (LiveSchemeIndex() == 2 && current)
            ShowArrowAt(0, current->GetRotateControl(), !m_hasTarget);
        else if (LiveSchemeIndex() != 2)
            ShowArrow(6, g_ScreenW / 2, g_ScreenH / 2, !m_hasTarget);
    }
    if (!m_hasTarget) {
        // Without a target the step measures how far the player turns away from this facing.
        if (m_level)
            m_savedFacing = m_level->GetPlayerFacing();
        vantry::os::Printer::logf(vantry::ELL_WARNING, "RotateToObjectID object not found!");
    }
    if (CBaseControlScheme* scheme = OnFootScheme())
        scheme->EnableRotateControl(true);
    m_active = true;
}

void CLevelTutorialRotate::Update(float ms)
{
    // The dialog opens late: Init only resets the flag, and each Update returns here until the HUD
    // gate is open and the HUD delay is below 1.
    if (!m_dialogStarted) {
        if (!m_level || !m_level->IsGateOpen(ILevelTutorialHost::GATE_HUD) ||
            m_level->GetHudDelay() >= 1)
            return;
        m_dialogStarted = true;
        InitDialog(m_pages, 2, false, 1000, true);
        CLevelTutorialRotate::OnDialogOKPressed();
    }
    UpdateDialog(ms);
    if (m_arrow && m_arrow->m_anim == 6 && m_arrow->IsAnimEnded() && m_hasTarget) {
        m_arrow->SetAnim(11);
        m_arrow->m_flags |= CSpriteInstance::FLAG_LOOP;
    }
    if (!m_active || !m_level)
        return;
    const vantry::core::vector3df facing = m_level->GetPlayerFacing();
    if (m_hasTarget) {
        const vantry::core::vector3df p = m_level->GetPlayerPosition();
        // The direction to the target is taken from the player's present position, so walking
        // changes the angle as well as turning does.
        const float angle = TutorialAngleDeg(m_target - p, facing);
        // The two limits latch separately and are not cleared when the player turns away. With
        // limits of 30 and 10 degrees, an angle of 20 sets the first and a later 8 sets the
        // second, which ends the step.
        if (angle < float(Field(4)))
            m_firstAngle = true;
        if (angle < float(Field(5)))
            m_secondAngle = true;
    } else if (TutorialAngleDeg(facing, m_savedFacing) >= float(Field(6))) {
        // Turning far enough in any direction counts for both limits. This is the angle between
        // two facings, not the turning added up: after a full circle it is back at 0, and it
        // cannot exceed 180.
        m_firstAngle = m_secondAngle = true;
    }
    if (m_firstAngle && m_secondAngle) {
        m_active = false;
        Finish(true);
    }
}

void CLevelTutorialRotate::Draw()
{
    // The dialog is left out while a post effect is set (an id other than -1), but the arrow is
    // still drawn.
    if (!m_level || m_level->GetPostEffectId() == -1)
        DrawDialog();
    if (m_arrow) {
        m_arrow->UpdateAnim();
        m_arrow->PaintAnim();
    }
}

void CLevelTutorialRotate::Skip()
{
    if (CBaseControlScheme* scheme = OnFootScheme())
        scheme->EnableRotateControl(true);
    SkipAndFinish();
    // Update waits on this gate before it opens the dialog, so a skip may come while it is still
    // closed.
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_HUD);
}

// --- Shoot ---------------------------------------------------------------------------------

CLevelTutorialShoot::CLevelTutorialShoot(ILevelTutorialHost* level) : CLevelTutorialStep(level)
{
    m_pages[0] = Scheme8() ? 69 : 4;
}

void CLevelTutorialShoot::Init()
{
    InitDialog(m_pages, 1, false, 500, false);
    if (CLevelInterfaceNormal* foot = OnFoot())
        foot->m_shot = false;
    // Shooting is unlocked at once. The flag is cleared again in there, so if OK comes later, a
    // shot noted before it but not yet seen by Update does not count.
    CLevelTutorialShoot::OnDialogOKPressed();
}

void CLevelTutorialShoot::OnDialogOKPressed()
{
    if (m_level)
        m_level->SetWeaponVisible(true);
    CBaseControlScheme* current = m_level ? m_level->GetCurrentScheme() : nullptr;
    // Scheme 2 gets its arrow at the centre of the screen; the others get it on their shoot
    // control.
    if (!Scheme8()) {
        if (LiveSchemeIndex() == 2)
            ShowArrow(9, g_ScreenW / 2, g_ScreenH / 2, true);
        else if (current)
            ShowArrowAt(1, current->GetShootControl(), true);
    }
    // The three targets of the record are looked up by the level for its markers; the step's
    // end does not depend on them.
    if (CBaseControlScheme* scheme = OnFootScheme())
        scheme->EnableShootControl(true);
    if (CLevelInterfaceNormal* foot = OnFoot())
        foot->m_shot = false;
}

void CLevelTutorialShoot::Update(float ms)
{
    UpdateDialog(ms);
    CLevelInterfaceNormal* foot = OnFoot();
    if (foot && foot->m_shot)
        Finish(true);
}

void CLevelTutorialShoot::Skip()
{
    if (m_level)
        m_level->SetWeaponVisible(true);
    if (CBaseControlScheme* scheme = OnFootScheme())
        scheme->EnableShootControl(true);
    EnableOnFootControls();
    SkipAndFinish();
}

// --- Reload and change weapon --------------------------------------------------------------

CLevelTutorialReload::CLevelTutorialReload(ILevelTutorialHost* level) : CLevelTutorialStep(level)
{
    m_pages[0] = Scheme8() ? 70 : 5;
}

void CLevelTutorialReload::Init()
{
    InitDialog(m_pages, 1, false, 1000, true);
    CLevelInterfaceNormal* foot = OnFoot();
    if (!Scheme8() && foot) {
        const vantry::core::rect<short>& r = foot->GetWeaponSelector()->m_rect;
        // The arrow goes to the middle of the selector's rectangle: edges at 100 and 160 give 130.
        ShowArrow(13, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                  (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2, true);
    }
    m_active = true;
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_WEAPON_BUTTONS);
    // Cleared at the start so that an earlier reload does not end the step.
    if (foot)
        foot->m_reloaded = false;
    EnableOnFootControls();
}

// A negative timer means not running, as before OK starts it at 2000. Usually the last step
// overshoots: 10 less 16 ms stores -6 and returns true, and the next call returns false, so the
// caller must act on the result at once. Fractions are cut off, 2000 less 16.6 being kept as 1983.
bool CLevelTutorialReload::EndTimerExpired(float ms)
{
    if (m_endTimer < 0)
        return false;
    m_endTimer = int(float(m_endTimer) - ms);
    return m_endTimer < 1;
}

void CLevelTutorialReload::Update(float ms)
{
    UpdateDialog(ms);
    CHud* hud = m_level ? m_level->GetHud() : nullptr;
    // Hands the arrow's current picture to the HUD's weapon carousel in each update, so that the
    // carousel's copy keeps up with the animation advanced by Draw.
    if (m_arrow && hud && hud->GetWeaponsSweepControlNode())
        hud->GetWeaponsSweepControlNode()->InitFrame(0, m_arrow->m_sprite,
                                                     m_arrow->GetCurrentFrame(), 0.0f, 1.0f);
    const bool expired = EndTimerExpired(ms);
    if (!m_active || !m_level)
        return;
    CLevelInterfaceNormal* foot = OnFoot();
    // The flag alone is not enough: the loaded ammunition must also have reached its maximum, so
    // with 12 of 30 rounds the step goes on. The timer started by OK ends it regardless.
    const bool reloaded = foot && foot->m_reloaded &&
                          m_level->GetLoadedAmmo() == m_level->GetMaxRechargeAmmo();
    if (reloaded || expired) {
        m_active = false;
        Finish(true);
    }
}

void CLevelTutorialReload::Skip()
{
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_WEAPON_BUTTONS);
    EnableOnFootControls();
    SkipAndFinish();
}

// Takes its end timer, OK handling and Skip from the reload step; the base constructor's page is
// replaced here.
CLevelTutorialChangeWeapon::CLevelTutorialChangeWeapon(ILevelTutorialHost* level)
    : CLevelTutorialReload(level)
{
    m_pages[0] = Scheme8() ? 71 : 6;
}

void CLevelTutorialChangeWeapon::Init()
{
    InitDialog(m_pages, 1, false, 1000, true);
    // The hint is a HUD animation here, not an arrow.
    if (CHud* hud = m_level ? m_level->GetHud() : nullptr)
        hud->SetTutorialAnimation(1);
    m_active = true;
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_WEAPON_BUTTONS);
    if (CLevelInterfaceNormal* foot = OnFoot())
        foot->m_weaponChanged = false;
    EnableOnFootControls();
}

void CLevelTutorialChangeWeapon::Update(float ms)
{
    UpdateDialog(ms);
    const bool expired = EndTimerExpired(ms);
    if (!m_active)
        return;
    CLevelInterfaceNormal* foot = OnFoot();
    // Either a weapon change or the timer running out 2000 ms after OK ends the step; no
    // ammunition check applies here.
    if ((foot && foot->m_weaponChanged) || expired) {
        m_active = false;
        Finish(true);
    }
}

// --- Shield --------------------------------------------------------------------------------

CLevelTutorialShield::CLevelTutorialShield(ILevelTutorialHost* level) : CLevelTutorialStep(level) {}

void CLevelTutorialShield::Init()
{
    InitDialog(m_pages, 1, false, 1000, true);
    // The arrow does not loop, because Update takes the end of its animation as the signal to open
    // the HUD gate. Under scheme 8 there is no arrow, and the gate waits for OK or Skip.
    if (!Scheme8())
        ShowArrow(3, g_ScreenW / 2, 12, false);
}

// Init does not call this, so the health drain starts only once the dialog is confirmed.
void CLevelTutorialShield::OnDialogOKPressed()
{
    DeleteArrow();
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_HUD);
    m_draining = true;
}

void CLevelTutorialShield::Update(float ms)
{
    UpdateDialog(ms);
    if (m_arrow && m_arrow->IsAnimEnded()) {
        DeleteArrow();
        if (m_level)
            m_level->OpenGate(ILevelTutorialHost::GATE_HUD);
    }
    if (!m_level)
        return;
    if (m_draining) {
        // Repeated in every draining update, so that regeneration does not work against the drain.
        m_level->StopHealthRegeneration();
        const float h = m_level->GetHealth();
        if (h > 2.0f) {
            // Drains 75 points a second, scaled by the frame time: 16 ms take 1.2, so 100 becomes
            // 98.8. It stops at 2, which keeps the player alive.
            float next = h - ms * 75.0f * 0.001f;
            if (next <= 2.0f) {
                next = 2.0f;
                m_draining = false;
                m_refilling = true;
            }
            const float half = m_level->GetMaxHealth() * 0.5f;
            // True only in the update that crosses half: with a maximum of 100, going from 50.4 to
            // 49.2 sounds the warning, and the next update starts below half.
            if (next < half && h >= half)
                TutorialPlayOnce("sfx_shield_low.wav");
            m_level->SetHealth(next);
        } else {
            m_draining = false;
            m_refilling = true;
        }
    }
    // A separate test, not an else, so the refill begins in the same update that ends the drain:
    // health set to 2 above becomes 4 here.
    if (m_refilling) {
        // Adds 2 per update whatever the frame time, unlike the drain.
        const float next = m_level->GetHealth() + 2.0f;
        // Reaching the maximum exactly does not end the step. From 98 of 100 health is set to 100,
        // and the next update, seeing 102, holds it at 100 and finishes.
        if (next > m_level->GetMaxHealth()) {
            m_level->SetHealth(m_level->GetMaxHealth());
            m_refilling = false;
            Finish(false);
        } else {
            m_level->SetHealth(next);
            TutorialPlayOnce("sfx_health_restore.wav");
        }
    }
}

void CLevelTutorialShield::Skip()
{
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_HUD);
    EnableOnFootControls();
    SkipAndFinish();
}

// --- Jump, grenade, paralyze ----------------------------------------------------------------

void CLevelTutorialJump::Init()
{
    CLevelInterfaceNormal* foot = OnFoot();
    if (foot)
        foot->m_jumped = false;
    // This step has no scheme 8 version: nothing is set up, and the first Update finishes it.
    if (Scheme8())
        return;
    CBaseControlScheme* current = m_level ? m_level->GetCurrentScheme() : nullptr;
    if (current) {
        ShowArrowAt(m_level->IsLeftHanded() ? 5 : 4, current->GetJumpControl(), true);
        current->EnableJumpControl(true);
    }
    if (foot)
        foot->m_jumped = false;
}

void CLevelTutorialJump::Update(float ms)
{
    (void)ms;
    CLevelInterfaceNormal* foot = OnFoot();
    if (Scheme8() || (foot && foot->m_jumped))
        Finish(false);
}

void CLevelTutorialGrenade::Init()
{
    // Cleared before the gate opens, so only a throw made from now on ends the step.
    if (CLevelInterfaceNormal* foot = OnFoot())
        foot->m_grenadeThrown = false;
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_NORMAL_POWER);
    EnableOnFootControls();
    if (CHud* hud = m_level ? m_level->GetHud() : nullptr)
        hud->SetTutorialAnimation(2);
}

void CLevelTutorialGrenade::Update(float ms)
{
    (void)ms;
    CLevelInterfaceNormal* foot = OnFoot();
    if (foot && foot->m_grenadeThrown)
        Finish(true);
}

void CLevelTutorialParalyze::Init()
{
    CLevelInterfaceNormal* foot = OnFoot();
    if (foot)
        foot->m_specialPowerUsed = false;
    if (m_level)
        m_level->OpenGate(ILevelTutorialHost::GATE_SPECIAL_POWER);
    EnableOnFootControls();
    // The flag, the gate and the controls are handled above even when there is no selector for the
    // arrow to point at.
    if (foot && foot->GetSpecialPowerSelector()) {
        if (!Scheme8())
            ShowArrowAt(10, foot->GetSpecialPowerSelector(), true);
        foot->m_specialPowerUsed = false;
    }
}

void CLevelTutorialParalyze::Update(float ms)
{
    (void)ms;
    CLevelInterfaceNormal* foot = OnFoot();
    // Any use of the special power that sets this flag ends the step; which power it was is not
    // checked.
    if (foot && foot->m_specialPowerUsed)
        Finish(true);
}
