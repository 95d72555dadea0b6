// The interface part of the level's 2D layer that the level draws itself: the crosshair of the
// player's current mode, the second fire's cooldown over the shoot control, the markers of
// enemy grenades about to go off near the player, the shield gauge, the tinted interface
// effect and the red low-health pulse.
#include "game/level/CLevel.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGmObjPool.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <cmath>

namespace {

// Paints overlays from state the level keeps between frames, and steps some of that state while
// painting. The methods that paint frames share one interface sprite and give up quietly when the
// sprite, the player or a needed record is absent. DrawCrosshair and DrawCooldown look for an
// enabled machine gun first, then a mech, then the carried weapon. DrawLowHealth moves
// m_lowHealthAlpha on through StepLowHealth, and DrawInterfaceEffect reads it to decide whether to
// paint the low-health frame itself. Both tint the sprite and set it back to white afterwards,
// because the tint stays on the sprite object.
int InterfaceScreenW() { return g_ScreenW > 0 ? g_ScreenW : 1024; }
int InterfaceScreenH() { return g_ScreenH > 0 ? g_ScreenH : 600; }

// The frame's time as the game runs it: the elapsed time scaled by the time factors (bullet
// time slows the layer's fades with everything else).
int InterfaceFrameMs()
{
    // With no application the step is 0, so the fades hold still.
    return Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
}

CSprite* InterfaceLayerSprite()
{
    return CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(CLevel::INTERFACE_SPRITE) : nullptr;
}

// Null for a null player, for a player without the component (dynamic_cast passes null through)
// and for a component that is switched off, so callers can try one mode after another with a
// single test each.
template <class T>
T* InterfaceEnabledMode(const CGameObject* player)
{
    if (player == nullptr)
        return nullptr;
    T* mode = dynamic_cast<T*>(player->GetComponent(T::TYPE));
    return mode != nullptr && mode->IsEnabled() ? mode : nullptr;
}

// Used by the low-health pulse and also as the layer under another interface effect.
constexpr int LowHealthFrame = 8;
constexpr int CooldownFrame = 7;
constexpr int GrenadeMarkerFrame = 142;
constexpr int HeavyHurtEffect = 1;

} // namespace

void CLevel::EnableUpperInterface(bool on)
{
    // The flag is stored as well as passed on, because UpdateShieldGauges stops filling the gauges
    // while it is off. An interface of another type is simply not told.
    m_upperInterfaceVisible = on;
    if (auto* normal = dynamic_cast<CLevelInterfaceNormal*>(m_normalInterface))
        normal->EnableUpperInterface(on);
}

void CLevel::DrawCrosshair(int alpha)
{
    // An enabled mode draws its own crosshair and ends the method, so the carried weapon's
    // crosshair never shows on top of it.
    if (auto* gun = InterfaceEnabledMode<CPlayerMachineGunComponent>(m_player)) {
        gun->DrawTargetCrossHair(alpha);
        return;
    }
    if (auto* mech = InterfaceEnabledMode<CPlayerMechComponent>(m_player)) {
        mech->DrawTargetCrosshair(alpha);
        return;
    }
    const PlayerComponent* player = GetPlayerComponent();
    CWeaponManager* weapons = player != nullptr ? player->GetWeaponManager() : nullptr;
    // Only the carried weapon's crosshair is held back during the heavy hurt effect; the two modes
    // above draw theirs regardless.
    if (weapons != nullptr && m_postEffectId != HeavyHurtEffect)
        weapons->DrawTargetCrossHair(alpha);
}

void CLevel::DrawCooldown()
{
    // A mode's weapon is taken as it is, while the carried weapon counts only if it has a second
    // fire. An enabled mode without a weapon leaves this null and does not fall back to the
    // carried one.
    const CWeaponComponent* weapon = nullptr;
    if (auto* gun = InterfaceEnabledMode<CPlayerMachineGunComponent>(m_player)) {
        weapon = gun->GetGunWeapon();
    } else if (auto* mech = InterfaceEnabledMode<CPlayerMechComponent>(m_player)) {
        weapon = mech->GetMechWeapon();
    } else if (const PlayerComponent* player = GetPlayerComponent()) {
        const CWeaponManager* weapons = player->GetWeaponManager();
        const CWeaponComponent* current = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        if (current != nullptr && current->HasSecondaryFire())
            weapon = current;
    }
    const auto* current = dynamic_cast<CLevelInterfaceCommon*>(m_currentInterface);
    CBaseControlScheme* scheme = current != nullptr ? current->GetControlScheme() : nullptr;
    CButton* shoot = scheme != nullptr ? scheme->GetShootControl() : nullptr;
    CSprite* sprite = InterfaceLayerSprite();
    if (weapon == nullptr || shoot == nullptr || !shoot->IsEnabled() || sprite == nullptr)
        return;
    // The fraction becomes a height in pixels: 0.5 gives int(52.5) = 52, a band from 52 above the
    // control's centre down to about the centre. Anything below 1/105 truncates to 0 and draws
    // nothing.
    const int p = int(weapon->GetRemainingCooldownPercent(1) * 105.0f);
    if (p <= 0)
        return;
    // The overlay shows as a band that shrinks from below as the cooldown runs out.
    CSprite::SetClip(0, shoot->m_pos.Y - 52, InterfaceScreenW(), p, false);
    sprite->PaintFrame(CooldownFrame, shoot->m_pos.X, shoot->m_pos.Y, 0, 0, 0, 255);
    // The clip would otherwise cut whatever is painted next.
    CSprite::ResetClip();
}

bool CLevel::GrenadeMarker(const vantry::core::vector3df& player, const vantry::core::vector3df& forward,
                           const vantry::core::vector3df& grenade, float radius, int screenW, int screenH, int& x,
                           int& y, int& alpha)
{
    // The range test uses the full 3D distance, but the direction below uses only X and Y, so a
    // height difference dims the marker without turning it.
    const vantry::core::vector3df d = grenade - player;
    const float d2 = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
    // A radius below 1 truncates to 0 here, and the test below then fails for every distance,
    // which also keeps the division for alpha away from zero.
    const int r2 = int(radius * radius);
    if (!(d2 < float(r2)))
        return false;
    vantry::core::vector2df dir(d.X, d.Y);
    vantry::core::vector2df look(forward.X, forward.Y);
    dir.normalize();
    look.normalize();
    // Rounding can push the product of two unit vectors slightly past 1, where acos gives NaN.
    const float dot = std::max(-1.0f, std::min(1.0f, dir.X * look.X + dir.Y * look.Y));
    // acos gives only the size of the angle; the sign of the cross product picks the side. Looking
    // along +Y with the grenade at +X, a is +90 degrees and the marker lands 110 pixels right of
    // the centre. Straight ahead it lands 110 above.
    float a = std::acos(dot);
    if (look.Y * dir.X - look.X * dir.Y < 0.0f)
        a = -a;
    x = screenW / 2 + int(110.0f * std::sin(a));
    y = screenH / 2 - int(110.0f * std::cos(a));
    // Nearer means more opaque: radius 10 and distance 5 give 255 - int(25 * 255 / 100) = 192.
    alpha = 255 - int(d2 * 255.0f / float(r2));
    return true;
}

void CLevel::DrawGrenades()
{
    CSprite* sprite = InterfaceLayerSprite();
    if (sprite == nullptr || m_player == nullptr || !m_objectManager)
        return;
    const bool match = m_matchManager != nullptr;
    const auto* record = dynamic_cast<const CComponentEnemyGrenades*>(m_objectManager->GetComponentTemplateFromObject(
        match ? ENEMY_GRENADES_MP_TEMPLATE : ENEMY_GRENADES_TEMPLATE, 98));
    if (record == nullptr)
        return;
    for (const int templateId : record->m_grenadeTemplates) {
        const CGmObjPool* pool = GetPoolForTemplateID(templateId);
        if (pool == nullptr)
            continue;
        // A slot within the used count can still be null, or hold an object without a grenade
        // component; both are passed over.
        for (unsigned i = 0; i < pool->Used(); ++i) {
            const CGameObject* object = pool->Slot(i);
            const auto* grenade = object != nullptr
                                      ? dynamic_cast<const CGrenadeComponent*>(object->GetComponent(CGrenadeComponent::TYPE))
                                      : nullptr;
            int x = 0, y = 0, alpha = 0;
            if (grenade != nullptr &&
                GrenadeMarker(m_player->GetPosition(), m_player->m_axisY, object->GetPosition(),
                              float(grenade->GetDamageRadius()), InterfaceScreenW(), InterfaceScreenH(), x, y, alpha))
                sprite->PaintFrame(GrenadeMarkerFrame, x, y, 0, 0, 0, alpha);
        }
    }
}

void CLevel::UpdateShieldGauges()
{
    if (!m_hudGaugesEnabled || !m_upperInterfaceVisible || !m_gameHud || m_player == nullptr)
        return;
    const float health = m_player->GetHealth();
    const float maxHealth = m_player->GetMaxHealth();
    if (!(maxHealth > 0.0f))
        return;
    // The lowest 30 percent of health shows as an empty shield and the rest is stretched over the
    // whole gauge: 65 of 100 gives 35 / 70 = 0.5.
    m_gameHud->SetShieldPercent(health < 0.3f * maxHealth ? 0.0f : (health - 0.3f * maxHealth) / (0.7f * maxHealth));
    if (m_matchManager == nullptr)
        return;
    // A match's mega shield (the health a power-up granted above the maximum) fills its own
    // gauge over a full shield gauge.
    const float mega = m_matchManager->GetLocalMegaShield();
    if (mega > 0.0f) {
        // Replaces the value set above. Once the mega shield is used up, the other branch empties
        // its gauge, which would otherwise keep its last value.
        m_gameHud->SetShieldPercent(1.0f);
        m_gameHud->SetMegaShieldPercent(mega / 75.0f);
    } else {
        m_gameHud->SetMegaShieldPercent(0.0f);
    }
}

void CLevel::DrawInterfaceEffect()
{
    CSprite* sprite = InterfaceLayerSprite();
    // A negative alpha means that no effect is running.
    if (m_interfaceEffectAlpha < 0 || sprite == nullptr)
        return;
    const vantry::video::SColor white(255, 255, 255, 255);
    const int cx = InterfaceScreenW() / 2;
    const int cy = InterfaceScreenH() / 2;
    // Skipped while the pulse has a visible alpha or the effect is this very frame, so that the
    // frame is not painted twice.
    if (m_lowHealthAlpha <= 0 && m_interfaceEffectFrame != LowHealthFrame) {
        sprite->m_color = vantry::video::SColor(255, 0, 0, 255);
        sprite->PaintFrame(LowHealthFrame, cx, cy, 0, 0, 0, m_interfaceEffectAlpha);
    }
    sprite->m_color = m_interfaceEffectColor;
    sprite->PaintFrame(m_interfaceEffectFrame, cx, cy, 0, 0, 0, m_interfaceEffectAlpha);
    sprite->m_color = white;
    // Stepped after painting, so this frame shows the values as they stood before the step.
    UpdateInterfaceEffect(InterfaceFrameMs());
}

void CLevel::StepLowHealth(float health, float maxHealth, int frameMs)
{
    if (health <= 0.2f * maxHealth) {
        // Pulses between 100 and 255, turning at both ends.
        float alpha = float(m_lowHealthAlpha) + m_lowHealthSpeed * float(frameMs);
        if (alpha <= 99.0f) {
            alpha = 100.0f;
            m_lowHealthSpeed = 0.3f;
        } else if (alpha > 255.0f) {
            alpha = 255.0f;
            m_lowHealthSpeed = -0.3f;
        }
        m_lowHealthAlpha = int(alpha);
        return;
    }
    if (m_lowHealthAlpha > 0)
        m_lowHealthAlpha = std::max(0, int(float(m_lowHealthAlpha) - 0.3f * float(frameMs)));
    // Leaves the speed rising, so the next pulse starts upwards even if the last one ended on its
    // way down.
    m_lowHealthSpeed = 0.3f;
}

void CLevel::DrawLowHealth()
{
    CSprite* sprite = InterfaceLayerSprite();
    // A player without health (no health component) has nothing to warn about.
    if (m_player == nullptr || !(m_player->GetMaxHealth() > 0.0f))
        return;
    // Must use the same 20 percent limit as StepLowHealth. It is read before the step, which still
    // runs when the sprite is missing.
    const bool pulsing = m_player->GetHealth() <= 0.2f * m_player->GetMaxHealth();
    const bool showing = pulsing || m_lowHealthAlpha > 0;
    StepLowHealth(m_player->GetHealth(), m_player->GetMaxHealth(), InterfaceFrameMs());
    if (!showing || sprite == nullptr)
        return;
    sprite->m_color = vantry::video::SColor(255, 0, 0, 255);
    sprite->PaintFrame(LowHealthFrame, InterfaceScreenW() / 2, InterfaceScreenH() / 2, 0, 0, 0, m_lowHealthAlpha);
    sprite->m_color = vantry::video::SColor(255, 255, 255, 255);
}
