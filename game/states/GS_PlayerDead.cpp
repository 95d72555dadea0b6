/*
 * Runs the two screens that follow the player's death. The dead screen chooses its line in Create,
 * counts m_fadeTimer down in Update and then enables its buttons; Render takes both the backdrop's
 * colour and the text's opacity from that same timer. The respawn screen is a small state machine
 * on m_frame and m_done: one idle update, a setup, one reset step per update, then the pop to the
 * in-game state. The dead screen's Create must come before its Update and Render, which use
 * m_buttons without a null check.
 */
#include "game/states/GS_PlayerDead.h"

#include "engine/core/ITimer.h"
#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonAnim.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_Confirm.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"
#include "game/weapons/DeathCause.h"

#include <algorithm>
#include <cstdio>
#include <vector>

SButtonNavTouch GS_PlayerDead::s_touch;

namespace {

CSprite* DeadInterfaceSprite()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
}

// The font of the line: the level-flow screens' own.
const char* const DeadLineFont = "menu_font_medium.bsprite";
// The line keeps this far from the screen's sides, wrapped if it must.
const int DeadLineMargin = 40;

} // namespace

// The id is looked up once, here. Without a sound manager it keeps its null initial value, and
// Update and Release skip the music on a null id.
GS_PlayerDead::GS_PlayerDead()
{
    if (AuvoSoundManager::Singleton)
        m_musicId = AuvoSoundManager::Singleton->GetSoundIdFromName("m_mission_failed.qmf");
}

// Does the clean-up for a state destroyed without Release. After Release m_buttons is null and
// m_attached false, so nothing is deleted or withdrawn twice. The withdrawal matters because the
// event manager was given this object's own pointer.
GS_PlayerDead::~GS_PlayerDead()
{
    delete m_buttons;
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

bool GS_PlayerDead::isKindOf(int kind) const
{
    return kind == GSK_PLAYER_DEAD;
}

int GS_PlayerDead::Create()
{
    // m_attached records that the registration really took place; without a manager here it stays
    // false and no withdrawal is tried later.
    if (GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->attach(EvTouchScreenPress::TYPE, this);
        m_attached = true;
    }
    CSprite* sprite = DeadInterfaceSprite();
    m_buttons = new CMenuButtons();
    // Sound kind 2: a press is reported at once, without the buttons sliding away.
    m_buttons->AddButton(new CButtonAnim(g_ScreenW / 2 - 204, g_ScreenH / 2 - 57, sprite, 2, 3, 4, 406, 2, -1, -1, 0));
    m_buttons->AddButton(new CButtonAnim(g_ScreenW / 2 - 204, g_ScreenH / 2 + 3, sprite, 2, 3, 4, 4, 2, -1, -1, 1));
    m_buttons->SetEnabled(0, false);
    m_buttons->SetEnabled(1, false);
    m_selected = -2;
    m_causeLine.clear();
    if (const CLevel* level = CLevel::GetLevel()) {
        const int cause = LevelHooks::Get().PlayerDeathCause(*level);
        // A death the level's script dealt is explained by what the level says at that moment:
        // its objective (the lap is over); without one, the plain words.
        if (cause == DEATH_CAUSE_PLAIN)
            m_causeLine = ScriptDeathLine(*level);
        // Other causes come here directly, a plain one only when the objective gave no text. The
        // line may still be empty, and Render then draws none.
        if (m_causeLine.empty())
            m_causeLine = CauseLine(cause);
    }
    return 1;
}

// The objective's id is resolved in the level's own string table, not through the application's
// lookup that CauseLine uses. A negative id, a missing table or a missing text gives an empty
// string, which sends Create on to CauseLine.
std::string GS_PlayerDead::ScriptDeathLine(const CLevel& level)
{
    if (!Application::HasInstance() || level.m_objectiveStringId < 0)
        return std::string();
    const CStrings* texts = Application::GetInstance()->m_levelStrings;
    const char* text = texts != nullptr ? texts->GetString(level.m_objectiveStringId) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

// Goes from the cause to a text name, from the name to a string id and from the id to the text; a
// gap at any link gives an empty string.
std::string GS_PlayerDead::CauseLine(int cause)
{
    const char* name = DeathCauseTextName(cause);
    if (name == nullptr || !Application::HasInstance())
        return std::string();
    Application* app = Application::GetInstance();
    const int id = app->GetStringIdFromName(name);
    const char* text = id >= 0 ? app->GetString(id) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

int GS_PlayerDead::CauseLineY()
{
    // 32 pixels above the restart button's top; on a screen too short for that, half way down
    // to it from the screen's top.
    const int buttonTop = g_ScreenH / 2 - 57;
    // At a screen height of 320 the button's top is 103 and the result max(51, 71) = 71; at 200 it
    // is 43 and the result max(21, 11) = 21.
    return std::max(buttonTop / 2, buttonTop - 32);
}

void GS_PlayerDead::Update()
{
    Application* app = Application::GetInstance();
    m_buttons->Update();
    if (m_fadeTimer > 0.0f) {
        m_fadeTimer -= float(app->m_frameStep);
        // Reached once per fade, since the timer is then held at 0 and the outer test fails. With
        // 10 ms left and a step of 50 the timer falls to -40 and is set back to 0.
        if (m_fadeTimer <= 0.0f) {
            m_fadeTimer = 0.0f;
            if (AuvoSoundManager::Singleton) {
                // Stopping has to come before Play, or the music just started would be stopped as
                // well.
                AuvoSoundManager::Singleton->StopAllSounds();
                if (m_musicId)
                    AuvoSoundManager::Singleton->Play(m_musicId, false, 0, 0, false);
            }
            m_buttons->SetEnabled(0, true);
            m_buttons->SetEnabled(1, true);
        }
    }
    if (m_buttons->Pressed(0)) {
        app->PopState(); // deletes this state: only the level from here on
        if (CLevel* level = CLevel::GetLevel())
            LevelHooks::Get().RestartLevel(*level, true);
        // The return is needed because the code below reads m_buttons, a member of the deleted
        // state.
        return;
    }
    if (m_buttons->Pressed(1)) {
        m_buttons->Reset();
        app->PushState(new GS_Confirm(105, GS_Confirm::ACTION_QUIT, false));
    }
}

void GS_PlayerDead::FadeColour(std::uint8_t out[4]) const
{
    // With 500 ms left t is 0.5 and the colour (10, 10, 10, 100). The clamp holds the colour at an
    // end value if the timer is outside 0 to FADE_MS.
    const float t = std::min(std::max(1.0f - m_fadeTimer / FADE_MS, 0.0f), 1.0f);
    for (int i = 0; i < 4; ++i) {
        const float v = float(m_fadeFrom[i]) + t * (float(m_fadeTo[i]) - float(m_fadeFrom[i]));
        out[i] = std::uint8_t(std::min(std::max(v, 0.0f), 255.0f));
    }
}

void GS_PlayerDead::Render()
{
    // The parent is drawn first because the darkening rectangle is translucent and goes over it.
    if (vqGameState* parent = GetParent(0))
        parent->Render();
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    std::uint8_t c[4];
    FadeColour(c);
    driver->beginScene2D();
    CSprite::DrawRectangle(vantry::video::SColor(c[0], c[1], c[2], c[3]), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    CFont* font = m_causeLine.empty() || !CSpriteManager::Singleton ? nullptr : CSpriteManager::Singleton->GetFont(DeadLineFont);
    if (font) {
        // The line comes in with the darkening: its opacity follows the fade's.
        const float t = std::min(std::max(1.0f - m_fadeTimer / FADE_MS, 0.0f), 1.0f);
        // Twice the text's length plus 16 bytes leaves room for what the wrapping may add: 30
        // characters give 76 bytes.
        std::vector<char> wrapped(m_causeLine.size() * 2 + 16);
        font->SplitText(m_causeLine.c_str(), wrapped.data(), int(wrapped.size()), g_ScreenW - 2 * DeadLineMargin, ' ');
        font->SetPalette(0);
        // With 250 ms left t is 0.75 and the opacity 191. The text ends at 255, while the backdrop
        // stops at its own end value of 200.
        font->DrawString(wrapped.data(), g_ScreenW / 2, CauseLineY(), CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER,
                         static_cast<unsigned char>(255.0f * t), 0, CFont::WHOLE_TEXT, nullptr);
    }
    m_buttons->Draw();
    driver->endScene2D();
}

void GS_PlayerDead::Resume()
{
    if (m_buttons)
        m_buttons->Reset();
    m_selected = -2;
}

void GS_PlayerDead::Release()
{
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
        m_attached = false;
    }
    if (AuvoSoundManager::Singleton && m_musicId)
        AuvoSoundManager::Singleton->Stop(m_musicId, 200);
    delete m_buttons;
    m_buttons = nullptr;
    m_selected = -2;
}

void GS_PlayerDead::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (m_buttons)
        HandleButtonNav(event, *m_buttons, m_selected, s_touch);
}

// --- GS_Respawn ---

bool GS_Respawn::isKindOf(int kind) const
{
    return kind == 24;
}

// The bar's sprite is fetched only if its load succeeded. Otherwise m_barSprite stays null, Render
// draws plain black and Release skips the unload.
int GS_Respawn::Create()
{
    m_frame = 0;
    m_done = false;
    if (CSpriteManager* sprites = CSpriteManager::Singleton)
        if (sprites->LoadSprite("loading_bar.bsprite", "loading_bar.tga", false) >= 0)
            m_barSprite = sprites->GetSprite("loading_bar.bsprite");
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->StopAllMusics();
    return 1;
}

void GS_Respawn::Update()
{
    Application* app = Application::GetInstance();
    // The first update only advances the counter, so the screen can be drawn once before the reset
    // work begins.
    if (m_frame == 0) {
        m_frame = 1;
        return;
    }
    CLevel* level = CLevel::GetLevel();
    LevelHooks& hooks = LevelHooks::Get();
    if (m_frame == 1) {
        m_startTime = app->m_gameTime;
        if (level)
            level->SetCurrentSpawnPointId(m_startPoint);
        // An id of -1 means no start point was chosen, so the shared flag is left as it was.
        if (m_startPoint != -1)
            CSpawnPointObject::startPointSet = true;
        if (level)
            hooks.InitRespawnStep(*level);
        m_stepTotal = 2;
        if (AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->StopAllSounds();
        // The frame limit is raised so that the steps, one per update, are not held back by it; it
        // returns to 20 when the respawn ends or the state is released.
        app->SetTargetFPS(1000);
    }
    // Moving past 1 keeps the setup from running again. The first reset step still follows in this
    // same call.
    ++m_frame;
    if (m_done) {
        app->SetTargetFPS(20);
        app->m_lastRealTime = app->m_device && app->m_device->getTimer() ? app->m_device->getTimer()->getRealTime()
                                                                       : vantry::os::Timer::getRealTime();
        // The times are stored and logged before the pop, because they are members of the state it
        // deletes.
        m_endTime = app->m_gameTime;
        vantry::os::Printer::logf("Time is %d ", m_endTime - m_startTime);
        app->PopToState(GSK_INGAME); // deletes this state: only the level from here on
        if (CLevel* current = CLevel::GetLevel())
            hooks.RespawnInit(*current);
        return;
    }
    // The step's false result ends the work, but the pop waits for the next update. Without a
    // level the screen finishes the same way, with no steps run.
    if (!level || !hooks.RespawnStep(*level))
        m_done = true;
}

int GS_Respawn::BarSegments(int frame, int stepTotal)
{
    if (stepTotal <= 0)
        return 0;
    const int p = (100 * frame) / stepTotal;
    // The bar is 372 pixels wide with 20 pixels to a segment. Frame 1 of 2 is 50 percent, 186
    // pixels, so 9 segments; 100 percent gives 18.6, cut to 18, the same as the cap above 100.
    return p > 100 ? 18 : int(float(p) * 372.0f / 100.0f / 20.0f);
}

void GS_Respawn::Render()
{
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 255), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    if (m_barSprite) {
        const int x0 = (g_ScreenW - 372) / 2;
        const int y = g_ScreenH - 50;
        m_barSprite->PaintFrame(0, x0, y, 0, 0, 0, 255);
        const int n = BarSegments(m_frame, m_stepTotal);
        if (n >= 1) {
            for (int i = 0; i < n - 1; ++i)
                m_barSprite->PaintFrame(1, x0 + 20 * i, y, 0, 0, 0, 255);
            // The last segment has its own frame and sits 2 pixels further left when others
            // precede it. For n = 18, 17 pieces start at x0 to x0 + 320 and the end piece at x0 +
            // 338.
            m_barSprite->PaintFrame(2, x0 + 20 * (n - 1) - (n == 1 ? 0 : 2), y, 0, 0, 0, 255);
        }
    }
    driver->endScene2D();
}

void GS_Respawn::Release()
{
    if (CSpriteManager::Singleton && m_barSprite)
        CSpriteManager::Singleton->UnloadSprite("loading_bar.bsprite");
    m_barSprite = nullptr;
    // The stack's own destructor releases its states after the application has gone.
    if (!Application::HasInstance())
        return;
    Application* app = Application::GetInstance();
    if (vantry::video::IVideoDriver* driver = app->GetVideoDriver())
        driver->removeUnused();
    // Also restores the limit when the state is released before its last update could do so.
    app->SetTargetFPS(20);
}
