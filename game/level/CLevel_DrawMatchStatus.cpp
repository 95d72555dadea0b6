// The match overlays that tell this device's own state: a client's connection icons (how many
// of its own samples came back, how far the drawn positions lead), the low-connection warning,
// the countdown before a client leaves a host it cannot reach, the name and connection marker
// of the player aimed at, and the timers of the local player's match power-ups. Everything
// reads the multiplayer manager's state; nothing is drawn outside a match.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/IntRange.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

int StatusScreenW() { return g_ScreenW > 0 ? g_ScreenW : 1024; }
int StatusScreenH() { return g_ScreenH > 0 ? g_ScreenH : 600; }

CFont* StatusFont(const char* name)
{
    if (CSpriteManager::Singleton == nullptr || !CSpriteManager::Singleton->ExistsFont(name))
        return nullptr;
    return CSpriteManager::Singleton->GetFont(name);
}

CSprite* StatusSprite()
{
    return CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(CLevel::INTERFACE_SPRITE) : nullptr;
}

std::string StatusString(int id)
{
    if (!Application::HasInstance())
        return std::string();
    const char* text = Application::GetInstance()->GetString(id);
    return text != nullptr ? text : "";
}

// The name of a player id's details slot, as it stands (a peer's text, never a format).
std::string StatusPlayerName(const MpManager& manager, int id)
{
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const MpManager::SPlayerDetails& slot = manager.GetSlot(i);
        if (slot.used != 0 && slot.playerId == id)
            return std::string(slot.name, strnlen(slot.name, sizeof slot.name));
    }
    return std::string();
}

} // namespace

void CLevel::GetLossLagPlacement(int screenW, int screenH, float& scale, int& shift, int& row)
{
    struct SPlacement { int w, h; float scale; int shift, row; };
    static const SPlacement placements[] = {
        {1024, 600, 2.1333334f, -30, 9},
        {1024, 768, 1.0666667f, -10, 6},
        {854, 480, 1.7791667f, -10, 7},
        {800, 480, 1.6666666f, -10, 7},
    };
    scale = 1.0f, shift = 0, row = 5;
    for (const SPlacement& p : placements) {
        if (p.w == screenW && p.h == screenH) {
            scale = p.scale, shift = p.shift, row = p.row;
            return;
        }
    }
}

void CLevel::RenderLossLagStatus()
{
    if (m_matchManager == nullptr || !m_matchManager->IsMultiplayerGame())
        return;
    MpManager& manager = *m_matchManager;
    if (manager.IsServer()) {
        // The host rates nobody's connection to itself: its counters only restart.
        manager.m_ownEchoes = 0;
        manager.m_renderLagSum = 0;
        manager.m_renderLagCount = 0;
        return;
    }
    // A client hears its own samples back from the host about seven times in 500 ms; the
    // drawn positions lead the render time by about one send period (66 ms) when all is well.
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (now - manager.m_lagStatsResetTime >= LOSS_PERIOD_MS) {
        manager.m_receptionPercent = 100 * manager.m_ownEchoes / 7;
        manager.MP_ClientResetLagLossStats();
    }
    if (manager.m_renderLagCount > 40) {
        // The lags come from times peers sent: their sum is kept in 64 bits, the share held in an int.
        manager.m_delayPercent = IntFromWide(100 * (manager.m_renderLagSum / manager.m_renderLagCount) / 66);
        manager.m_renderLagSum = 0;
        manager.m_renderLagCount = 0;
    }
    CSprite* sprite = StatusSprite();
    if (sprite == nullptr)
        return;
    const int w = StatusScreenW();
    float s = 1.0f;
    int d = 0, y = 0;
    GetLossLagPlacement(w, StatusScreenH(), s, d, y);
    sprite->m_color = QualityColor(manager.m_receptionPercent);
    sprite->PaintFrame(153, int(float(w / 2) - 115.0f * s + float(d)), y, 0, 0, 0, 255);
    if (manager.MP_GetPlayersNb() > 1) {
        sprite->m_color = QualityColor(std::clamp(manager.m_delayPercent, 0, 100));
        sprite->PaintFrame(153, int(float(w / 2) - 105.0f * s + float(d)), y, 0, 0, 0, 255);
    }
    sprite->m_color = vantry::video::SColor(255, 255, 255, 255);
}

void CLevel::RenderLeaveCountdown()
{
    MpManager& manager = *m_matchManager;
    const int w = StatusScreenW();
    const int h = StatusScreenH();
    CSprite* sprite = StatusSprite();
    if (manager.m_lowConnectivity && sprite != nullptr && m_elapsedTime % 1000 < 500)
        sprite->PaintFrame(125, 10, 50, 0, 0, 0, 255);
    if (manager.m_quitCountdown < 0)
        return;
    // The count is stepped here, on the frames that draw it; the manager leaves at 0.
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (manager.m_quitCountdown > 0 && now - manager.m_quitCountdownStart > LEAVE_STEP_MS) {
        --manager.m_quitCountdown;
        manager.m_quitCountdownStart = now;
    }
    CFont* font = StatusFont("menu_font_sm.bsprite");
    if (font == nullptr)
        return;
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 127), vantry::core::rect<int>(w / 4, h / 2 - 20, 3 * w / 4, h / 2 + 20));
    const int centred = CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER;
    font->DrawString(StatusString(LEAVE_COUNTDOWN_STRING).c_str(), w / 2, h / 2, centred);
    if (manager.m_quitCountdown > 0)
        font->DrawString(std::to_string(manager.m_quitCountdown).c_str(), w / 2, h / 2 + 40, centred);
}

void CLevel::DrawAimedPlayer(CGameObject* aimed)
{
    if (m_matchManager == nullptr || aimed == nullptr || aimed == m_player)
        return;
    MpManager& manager = *m_matchManager;
    const MpPlayer* target = manager.GetMpPlayer(aimed);
    CFont* font = StatusFont("menu_font_sm.bsprite");
    if (target == nullptr || font == nullptr)
        return;
    int x = 0, y = 0;
    const vantry::core::vector3df top = aimed->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, aimed->GetHeight());
    if (!GetScreenCoordinatesFrom3DPosition(top, x, y, nullptr, false))
        return;
    y -= 10;
    font->DrawString(StatusPlayerName(manager, target->m_id).c_str(), x, y, CFont::ANCHOR_HCENTER | CFont::ANCHOR_BOTTOM);
    y -= 15;
    // The connection marker: the host's own rating, a client's as the host sent it.
    const int state = target->m_connectivityState;
    CSprite* sprite = StatusSprite();
    if (sprite != nullptr && (state == 1 || (state == 2 && m_elapsedTime % 1000 < 500)))
        sprite->PaintFrame(state == 1 ? 122 : 121, x, y, 0, 0, 0, 255);
}

void CLevel::RenderMultiplayerNames()
{
    if (m_matchManager == nullptr)
        return;
    MpManager& manager = *m_matchManager;
    const PlayerComponent* player = GetPlayerComponent();
    const CWeaponManager* weapons = player != nullptr ? player->GetWeaponManager() : nullptr;
    DrawAimedPlayer(weapons != nullptr ? weapons->GetAimTarget().m_target : nullptr);
    CFont* font = StatusFont("menu_font_sm.bsprite");
    CSprite* sprite = StatusSprite();
    const MpPlayer* local = manager.GetPlayer(manager.m_nPlayerIdx);
    if (local == nullptr)
        return;
    const int cx = StatusScreenW() / 2;
    struct STimer { std::int32_t ms; int frame; int iconX; int textX; };
    const STimer timers[] = {
        {local->m_doubleDamageTime, 146, cx - 21, cx - 5},
        {local->m_extraJumpTime, 149, cx + 21, cx + 37},
    };
    for (const STimer& t : timers) {
        if (t.ms < 1000)
            continue;
        if (sprite != nullptr)
            sprite->PaintFrame(t.frame, t.iconX, 50, 0, 0, 0, 255);
        if (font != nullptr)
            font->DrawString(std::to_string(t.ms / 1000).c_str(), t.textX, 82, CFont::ANCHOR_HCENTER);
    }
}
