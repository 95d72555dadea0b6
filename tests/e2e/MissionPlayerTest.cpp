// A new player who walks into the mission's control room by touch and stands there in the open,
// never firing, headless on the real program: what the screen tells it while the drone and the
// soldiers shoot it down. On the frame a shot first takes health, the HUD draws where it came
// from (one of eight wedges round the screen's centre, the lit one brighter on the screen than
// the frame before, the other seven not) and flashes a red rim round the screen's edge; once the
// player is dead, the dead screen darkens the level, says in one line above its two buttons what
// killed the player (a soldier or the drone, in the sample set's words) and shows the buttons,
// restart from the checkpoint and the main menu. The pixels are read from the frames the
// program drew.
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The walk stick's centre on the 1024 x 600 screen, and a game frame of the headless run (its
// stepped clock).
constexpr int StickX = 116;
constexpr int StickY = 483;
constexpr int FrameMs = 33;
// The hit indicator's frames in the interface sprite: 8 the rim, 9 to 16 the wedges.
constexpr int OpenRimFrame = 8;
constexpr int OpenFirstWedge = 9;
constexpr int OpenWedges = 8;
// The part of a wedge's cell the wedge always covers: a disc round its centre.
constexpr int OpenWedgeProbeRadius = 6;
// The rim's probe: a band this deep along the screen's top and side edges, inside the rim.
constexpr int OpenRimProbeDepth = 8;

// Mean brightness (r + g + b) / 3 over a disc of the frame, in screen coordinates (y down).
float DiscBrightness(const e2e::SFramePixels& frame, int cx, int cy, int radius)
{
    double sum = 0.0;
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int x = cx + dx, y = cy + dy;
            if (dx * dx + dy * dy > radius * radius || x < 0 || y < 0 || x >= frame.Width || y >= frame.Height)
                continue;
            const unsigned char* p = frame.Rgba + (std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) + std::size_t(x)) * 4;
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++n;
        }
    return n > 0 ? float(sum / n) : 0.0f;
}

// Mean redness (r minus the mean of g and b) along the screen's left and right edges, a band
// `depth` wide from the middle third of their height (clear of the HUD's corner buttons).
float EdgeRedness(const e2e::SFramePixels& frame, int depth)
{
    double sum = 0.0;
    int n = 0;
    for (int y = frame.Height / 3; y < 2 * frame.Height / 3; ++y)
        for (int x : {0, frame.Width - depth})
            for (int dx = 0; dx < depth; ++dx) {
                const unsigned char* p =
                    frame.Rgba + (std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) + std::size_t(x + dx)) * 4;
                sum += p[0] - (p[1] + p[2]) / 2.0;
                ++n;
            }
    return n > 0 ? float(sum / n) : 0.0f;
}

// Mean brightness over a rectangle of the frame (screen coordinates, y down).
float RectBrightness(const e2e::SFramePixels& frame, int x0, int y0, int x1, int y1)
{
    double sum = 0.0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(frame.Height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.Width, x1); ++x) {
            const unsigned char* p = frame.Rgba + (std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) + std::size_t(x)) * 4;
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++n;
        }
    return n > 0 ? float(sum / n) : 0.0f;
}

// Pixels of a rectangle much brighter than the darkened screen: a button's face and caption.
int BrightPixels(const e2e::SFramePixels& frame, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(frame.Height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.Width, x1); ++x) {
            const unsigned char* p = frame.Rgba + (std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) + std::size_t(x)) * 4;
            n += (p[0] + p[1] + p[2]) / 3 >= 150;
        }
    return n;
}

// The walk by the stick into the control room, one in-game frame at a time: the stick is
// pressed on the 30th in-game frame, pushed forward over four frames (the player, facing the way
// on as the level starts it, walks ahead along +x)
// and let go at the armoury's trigger (x 56); once the level script has opened the control
// room's door (portal 3) it is pressed again ten frames later, dragged the same way and let go
// inside the room (x 64), where the player stands.
class CControlRoomWalk
{
public:
    // True on the frame the player comes to stand in the control room.
    bool Step(int inGameFrame, CLevel& level, const CGameObject& player)
    {
        if (m_phase == Stand)
            return false;
        const float x = player.GetPosition().X;
        const CZonePortal* door = level.GetZonesManager()->FindPortal(3);
        const bool walking = m_phase == WalkToTheArmoury || m_phase == WalkIn;
        if (walking && inGameFrame == m_pressAt)
            e2e::Finger(platform::SScriptStep::Touch, StickX, StickY);
        const int since = inGameFrame - m_pressAt;
        if (walking && since > 0 && since <= 4)
            e2e::Finger(platform::SScriptStep::Move, StickX, StickY - 15 * since);
        if (m_phase == WalkToTheArmoury && since > 4 && x >= 56.0f) {
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
            m_phase = WaitForTheDoor;
        }
        if (m_phase == WaitForTheDoor && door != nullptr && door->m_enabled) {
            m_phase = WalkIn;
            m_pressAt = inGameFrame + 10;
        }
        if (m_phase == WalkIn && since > 4 && x >= 64.0f) {
            e2e::Finger(platform::SScriptStep::Release, StickX, StickY - 60);
            m_phase = Stand;
            return true;
        }
        return false;
    }
    bool Arrived() const { return m_phase == Stand; }

private:
    enum EPhase { WalkToTheArmoury, WaitForTheDoor, WalkIn, Stand };
    EPhase m_phase = WalkToTheArmoury;
    int m_pressAt = 30;
};

struct SOpenRun
{
    int status = -1;
    std::string out;
    int standFrom = -1;        // the frame the player stood in the control room
    int firstHitAt = -1;       // the frame a shot first took health
    int indicator = -1;        // the indicator the level started then
    int indicatorAlpha = -1;
    std::array<float, OpenWedges> wedgeRise{};  // each wedge's brightness then, less the frame before
    float rimRise = 0.0f;      // the edges' redness then, less the frame before
    int deadAt = -1;           // the frame the dead screen came up
    int deadFrames = 0;
    float levelBrightness = -1.0f;  // the middle of the screen on the last frame in the level
    float deadBrightness = -1.0f;   // the same on the dead screen, after its fade
    int restartPixels = 0, menuPixels = 0;  // the buttons' bright pixels on the dead screen
    std::string causeLine;     // the line the dead screen shows
    std::string soldierWords, droneWords;  // the string pack's words for the two killers
    int causePixels = 0;       // bright pixels of the line's band on the dead screen
};

class MissionInTheOpenTest : public e2e::CRunFolderTest
{
protected:
    SOpenRun Play()
    {
        SOpenRun run;
        e2e::SMenuToLevel road;
        CControlRoomWalk walk;
        int inGameFrames = 0;
        float lastHealth = -1.0f;
        std::array<float, OpenWedges> wedgeBefore{};
        std::array<std::array<int, 2>, OpenWedges> wedgeAt{};
        float rimBefore = 0.0f;
        e2e::RealMicros() = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += FrameMs * 1000;
            const int top = e2e::MissionTopKind();
            road.Step(top, [this](const std::string& file, int x, int y) { ShotThenTap(file, x, y); });
            if (top == GSK_PLAYER_DEAD) {
                if (run.deadAt < 0)
                    run.deadAt = frame;
                ++run.deadFrames;
                DeadScreen(run);
                if (run.deadFrames == 60)
                    platform::ScriptExit();
                return;
            }
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
            if (top != GSK_INGAME || player == nullptr) {
                if (frame > 4000)
                    platform::ScriptExit();
                return;
            }
            ++inGameFrames;
            if (walk.Step(inGameFrames, *level, *player)) {
                run.standFrom = frame;
                lastHealth = player->GetHealth();
                // Where the interface sprite puts each wedge round the screen's centre.
                CSprite* sprite = CSpriteManager::Singleton != nullptr
                                      ? CSpriteManager::Singleton->GetSprite(CLevel::INTERFACE_SPRITE)
                                      : nullptr;
                for (int n = 0; n < OpenWedges && sprite != nullptr; ++n) {
                    CSprite::Rect16 r;
                    sprite->GetFrameRect(r, OpenFirstWedge + n, 0, 0, 0, 0, 0, false);
                    wedgeAt[std::size_t(n)] = {512 + (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                                               300 + (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2};
                }
            }
            if (!walk.Arrived())
                return;
            e2e::SFramePixels pixels;
            if (!e2e::ReadFrame(pixels))
                return;
            const float health = player->GetHealth();
            if (run.firstHitAt < 0 && health < lastHealth) {
                // The frame drawn after the shot's damage: what the HUD shows of it.
                run.firstHitAt = frame;
                run.indicator = level->m_interfaceEffectFrame;
                run.indicatorAlpha = level->m_interfaceEffectAlpha;
                for (int n = 0; n < OpenWedges; ++n)
                    run.wedgeRise[std::size_t(n)] =
                        DiscBrightness(pixels, wedgeAt[std::size_t(n)][0], wedgeAt[std::size_t(n)][1],
                                       OpenWedgeProbeRadius) -
                        wedgeBefore[std::size_t(n)];
                run.rimRise = EdgeRedness(pixels, OpenRimProbeDepth) - rimBefore;
                ShotThenTap("in-the-open-hit.png", -1, -1);
            }
            lastHealth = health;
            for (int n = 0; n < OpenWedges; ++n)
                wedgeBefore[std::size_t(n)] = DiscBrightness(pixels, wedgeAt[std::size_t(n)][0],
                                                             wedgeAt[std::size_t(n)][1], OpenWedgeProbeRadius);
            rimBefore = EdgeRedness(pixels, OpenRimProbeDepth);
            run.levelBrightness = RectBrightness(pixels, 312, 60, 712, 180);
            if (frame > 4000)
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        // OV_IN_THE_OPEN_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_IN_THE_OPEN_PICTURES");
        return run;
    }

    // The dead screen, after its fade: its pixels.
    void DeadScreen(SOpenRun& run)
    {
        if (run.deadFrames == 50) {
            e2e::SFramePixels pixels;
            if (e2e::ReadFrame(pixels)) {
                run.deadBrightness = RectBrightness(pixels, 312, 60, 712, 180);
                // The two buttons, 408 wide, at the screen's centre less 204 across and 57 and
                // 3 down from the middle.
                run.restartPixels = BrightPixels(pixels, 512 - 204, 300 - 57, 512 + 204, 300 - 7);
                run.menuPixels = BrightPixels(pixels, 512 - 204, 300 + 3, 512 + 204, 300 + 53);
                // The line above them, inside the screen.
                const int y = GS_PlayerDead::CauseLineY();
                run.causePixels = BrightPixels(pixels, 40, y - 16, 1024 - 40, y + 16);
            }
            Application* app = Application::GetInstance();
            if (auto* dead = dynamic_cast<GS_PlayerDead*>(app->CurrentState()))
                run.causeLine = dead->m_causeLine;
            const auto words = [app](const char* name) {
                const int id = app->GetStringIdFromName(name);
                const char* text = id >= 0 ? app->GetString(id) : nullptr;
                return std::string(text != nullptr ? text : "");
            };
            run.soldierWords = words("STR_DEAD_CAUSE_SOLDIER");
            run.droneWords = words("STR_DEAD_CAUSE_DRONE");
            ShotThenTap("in-the-open-dead.png", -1, -1);
        }
    }
};

TEST_F(MissionInTheOpenTest, AShotShowsItsSideAndAFlashAndTheDeadScreenOffersRestartAndMenu)
{
    const SOpenRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_GE(run.standFrom, 0) << "the player never stood in the control room";
    ASSERT_GE(run.firstHitAt, 0) << "nothing hurt the player";

    // The shot came from a side: one of the wedges, not the red flash of a hit from nowhere.
    EXPECT_GE(run.indicator, OpenFirstWedge);
    EXPECT_LT(run.indicator, OpenFirstWedge + OpenWedges);
    EXPECT_GT(run.indicatorAlpha, 0);
    if (run.indicator >= OpenFirstWedge && run.indicator < OpenFirstWedge + OpenWedges) {
        const std::size_t lit = std::size_t(run.indicator - OpenFirstWedge);
        EXPECT_GT(run.wedgeRise[lit], 20.0f) << "the wedge of the hit's side is not drawn";
        for (std::size_t n = 0; n < run.wedgeRise.size(); ++n) {
            if (n == lit)
                continue;
            EXPECT_LT(run.wedgeRise[n], run.wedgeRise[lit] / 2.0f) << "wedge " << n << " lit too";
        }
    }
    // And the screen's edges flash red.
    EXPECT_GT(run.rimRise, 10.0f) << "no red flash at the screen's edge";

    // Standing in the open, the player goes down, and the dead screen says what it offers.
    ASSERT_GE(run.deadAt, 0) << "the player never died in the open";
    ASSERT_GE(run.levelBrightness, 0.0f);
    ASSERT_GE(run.deadBrightness, 0.0f);
    EXPECT_LT(run.deadBrightness, 0.5f * run.levelBrightness + 20.0f) << "the level is not darkened";
    EXPECT_GT(run.restartPixels, 500) << "no restart button";
    EXPECT_GT(run.menuPixels, 500) << "no main menu button";
    // And what killed the player: one of the control room's enemies, in the sample set's words.
    EXPECT_FALSE(run.soldierWords.empty());
    EXPECT_FALSE(run.droneWords.empty());
    EXPECT_TRUE(run.causeLine == run.soldierWords || run.causeLine == run.droneWords) << run.causeLine;
    EXPECT_GT(run.causePixels, 100) << "the line is not drawn";
}

} // namespace

// The mission's first fight as a new player meets it, headless on the real program and by touch:
// PLAY, the walk stick down the rooms to the armoury's trigger, in through the control room's
// door once the level script has opened it, and there the player stands where it stopped and
// fights as a newcomer would, slower than the tuned runs: a second's look about, then a finger on
// FIRE, dragged to turn the view onto the nearest enemy still standing and tapped to shoot once it
// is on it (the drone first, then the soldiers). The player lives through
// the first seconds of the enemies' fire (counted in game frames, not in wall time), and,
// standing in the open all along, wins: the drone and both soldiers go down before it does.

namespace {

// How long a new player standing in the fight lives at least: ten seconds of game time.
constexpr int FightLeastAliveFrames = 10000 / FrameMs;
// The newcomer: a second spent looking about before the first touch on FIRE, then a drag of at
// most 6 pixels a frame to turn the view and a tap every 8 frames (four a second) once on target
// (the tuned runs drag twice as fast and tap twice as often).
constexpr int NewcomerLooksMs = 1000;
constexpr int NewcomerDragStep = 6;
constexpr int NewcomerTapEvery = 8;

struct SFirstFightRun
{
    int status = -1;
    std::string out;
    int frames = 0;
    int fightFrom = -1;       // the frame the player stood in the control room and began to fight
    int firstHurtAt = -1;     // the frame the enemies' fire first took health
    int deadAt = -1;          // the frame the player's health ran out (-1: never)
    int clearedAt = -1;       // the frame the drone and both soldiers were down
    float lowestHealth = 1000.0f;
    float fullHealth = 0.0f;
    bool stoodStill = true;   // the player stayed where it stopped all through the fight
};

class MissionFirstFightTest : public e2e::CRunFolderTest
{
protected:
    SFirstFightRun Play()
    {
        SFirstFightRun run;
        e2e::SMenuToLevel road;
        CControlRoomWalk walk;
        int inGameFrames = 0, fightStart = 0;  // the in-game frame the player began to fight
        vantry::core::vector3df standing;
        e2e::SRoomFight fight;
        // A fresh program's randomness: the game's seed (the drone's wander and bursts draw from
        // it) is the clock's time at start-up, which starts at 0 as a script's stepped clock does.
        e2e::RealMicros() = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            run.frames = frame;
            e2e::RealMicros() += FrameMs * 1000;
            const int top = e2e::MissionTopKind();
            road.Step(top, [this](const std::string& file, int x, int y) { ShotThenTap(file, x, y); });
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
            if (top == GSK_PLAYER_DEAD || (player != nullptr && player->IsDead())) {
                if (run.deadAt < 0)
                    run.deadAt = frame;
                platform::ScriptExit();
                return;
            }
            if (top != GSK_INGAME || player == nullptr) {
                if (frame > 3000)
                    platform::ScriptExit();
                return;
            }
            ++inGameFrames;
            if (walk.Step(inGameFrames, *level, *player)) {
                fightStart = inGameFrames;
                run.fightFrom = frame;
                run.fullHealth = player->GetMaxHealth();
            }
            if (walk.Arrived()) {
                // A frame for the walk to come to rest, then where it stands is held.
                if (inGameFrames == fightStart + 5)
                    standing = player->GetPosition();
                else if (inGameFrames > fightStart + 5 && standing.getDistanceFrom(player->GetPosition()) > 0.3f)
                    run.stoodStill = false;
                run.lowestHealth = std::min(run.lowestHealth, player->GetHealth());
                if (run.firstHurtAt < 0 && player->GetHealth() < player->GetMaxHealth())
                    run.firstHurtAt = frame;
                if (run.clearedAt < 0 && inGameFrames >= fightStart + NewcomerLooksMs / FrameMs) {
                    CGameObject* enemy = e2e::NextRoomEnemy(*level);
                    if (enemy == nullptr) {
                        e2e::EndFight(fight);
                        run.clearedAt = frame;
                    } else {
                        e2e::AimAndFireStep(*level, *player, inGameFrames - fightStart, fight, *enemy,
                                            enemy->GetID() == e2e::MissionDroneId ? 0.6f : 0.4f, NewcomerDragStep,
                                            NewcomerTapEvery);
                    }
                }
                if (run.clearedAt >= 0 && frame >= run.clearedAt + 30)
                    platform::ScriptExit();
            }
            if (frame > 3000)
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        // OV_FIRST_FIGHT_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_FIRST_FIGHT_PICTURES");
        return run;
    }
};

TEST_F(MissionFirstFightTest, ANewPlayerStandingAndFiringByTouchLivesThroughTheFirstSecondsAndWins)
{
    const SFirstFightRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    ASSERT_GE(run.fightFrom, 0) << "the player never stood in the control room";
    EXPECT_EQ(sampledata::MissionPlayerHealth, run.fullHealth);
    // The enemies do fire at the player: the fight is a fight.
    ASSERT_GE(run.firstHurtAt, 0) << "nothing hurt the player";
    EXPECT_LT(run.lowestHealth, run.fullHealth);
    EXPECT_TRUE(run.stoodStill) << "the player did not stand where it stopped";
    // Alive for at least the first ten seconds of game time from the first step into the room
    // (or until the room was clear), and the room cleared before the player went down.
    if (run.deadAt >= 0) {
        EXPECT_GE(run.deadAt - run.fightFrom, FightLeastAliveFrames)
            << "dead " << (run.deadAt - run.fightFrom) * FrameMs << " ms into the fight, first hurt at "
            << (run.firstHurtAt - run.fightFrom) * FrameMs << " ms";
    }
    EXPECT_LT(run.deadAt, 0) << "the player died " << (run.deadAt - run.fightFrom) * FrameMs
                             << " ms into the fight (lowest health " << run.lowestHealth << ")";
    ASSERT_GE(run.clearedAt, 0) << "the room was not cleared";
    std::printf("The first fight: cleared %d ms into it, the player's lowest health %.0f of %.0f\n",
                (run.clearedAt - run.fightFrom) * FrameMs, run.lowestHealth, run.fullHealth);
}

} // namespace

// The OBJECTIVES page as a new player opens it at each step of the mission's start, headless on
// the real program and by touch: the device's back key opens the in-game menu, whose first page
// lists the objective of the moment, and RESUME goes back to play. It is opened as the level
// starts (reach the control room), once the script has opened the control room's door (clear it)
// and once the drone and both soldiers are down (done), each time on the frame after the level's
// objective changed.

namespace {

struct SObjectivesPageRun
{
    int status = -1;
    std::string out;
    // Each time the page was opened: the level's objective then (its name in the level's texts)
    // and what the page lists, each objective's lines joined by spaces.
    std::vector<std::string> objectives;
    std::vector<std::vector<std::string>> listed;
    std::vector<std::string> expectedTexts;  // the level's text of each objective
    bool died = false;
};

class MissionObjectivesPageTest : public e2e::CRunFolderTest
{
protected:
    SObjectivesPageRun Play()
    {
        SObjectivesPageRun run;
        e2e::SMenuToLevel road;
        CControlRoomWalk walk;
        e2e::SRoomFight fight;
        int inGameFrames = 0, menuFrames = 0, lastObjective = -2;
        bool opening = false;
        static const char* const Names[] = {"STR_MISSION01_OBJ_DOOR", "STR_MISSION01_OBJ_CLEAR",
                                            "STR_MISSION01_OBJ_DONE"};
        e2e::RealMicros() = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += FrameMs * 1000;
            if (frame > 4000)
                return platform::ScriptExit();
            Application* app = Application::GetInstance();
            vqGameState* state = app->CurrentState();
            if (state != nullptr && state->isKindOf(GSK_INGAME_MENU)) {
                ++menuFrames;
                auto* menu = dynamic_cast<GS_InGameMenu*>(state);
                if (menuFrames == 4 && menu != nullptr && menu->m_objectivesDisplay != nullptr) {
                    std::vector<std::string> texts;
                    for (const std::vector<std::string>& lines : menu->m_objectivesDisplay->GetObjectiveTexts()) {
                        std::string text;
                        for (const std::string& line : lines)
                            text += (text.empty() ? "" : " ") + line;
                        std::replace(text.begin(), text.end(), '\n', ' ');
                        texts.push_back(text);
                    }
                    run.listed.push_back(texts);
                    ShotThenTap("objectives-" + std::to_string(run.listed.size()) + ".png", -1, -1);
                }
                if (menuFrames == 8)
                    e2e::Finger(platform::SScriptStep::Tap, 158, 569);  // RESUME
                return;
            }
            menuFrames = 0;
            opening = false;
            const int top = e2e::MissionTopKind();
            road.Step(top, [this](const std::string& file, int x, int y) { ShotThenTap(file, x, y); });
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
            if (top == GSK_PLAYER_DEAD || (player != nullptr && player->IsDead())) {
                run.died = true;
                return platform::ScriptExit();
            }
            if (top != GSK_INGAME || player == nullptr)
                return;
            ++inGameFrames;
            // A new objective: the menu opens on the next frame (the back key).
            const CStrings* texts = app->m_levelStrings;
            if (texts != nullptr && level->m_objectiveStringId != lastObjective && !opening) {
                lastObjective = level->m_objectiveStringId;
                for (const char* name : Names)
                    if (texts->GetStringIdFromName(name) == lastObjective) {
                        run.objectives.push_back(name);
                        const char* text = texts->GetString(lastObjective);
                        run.expectedTexts.push_back(text != nullptr ? text : "");
                        opening = true;
                        platform::SScriptStep key;
                        key.Kind = platform::SScriptStep::Key;
                        key.Frame = platform::ScriptFrame() + 1;
                        key.Code = 139;
                        platform::AddScriptStep(key);
                    }
                if (run.objectives.size() == std::size(Names) && !opening)
                    return platform::ScriptExit();
                if (opening)
                    return;
            }
            if (run.listed.size() == std::size(Names))
                return platform::ScriptExit();
            // The walk into the control room and its fight, played on between the openings.
            walk.Step(inGameFrames, *level, *player);
            if (walk.Arrived() && run.objectives.size() < std::size(Names))
                e2e::RoomFightStep(*level, *player, inGameFrames, fight);
        };
        run.status = PlayGame(options, run.out);
        KeepRunPictures("OV_OBJECTIVES_PICTURES");
        return run;
    }
};

TEST_F(MissionObjectivesPageTest, TheObjectivesPageListsTheObjectiveOfTheMomentEachTimeItIsOpened)
{
    const SObjectivesPageRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_FALSE(run.died) << "the player died before the room was clear";
    ASSERT_EQ((std::vector<std::string>{"STR_MISSION01_OBJ_DOOR", "STR_MISSION01_OBJ_CLEAR", "STR_MISSION01_OBJ_DONE"}),
              run.objectives);
    ASSERT_EQ(run.objectives.size(), run.listed.size()) << "the page was not opened at every step";
    for (std::size_t i = 0; i < run.listed.size(); ++i) {
        ASSERT_FALSE(run.expectedTexts[i].empty()) << run.objectives[i];
        EXPECT_EQ(std::vector<std::string>{run.expectedTexts[i]}, run.listed[i])
            << "the page opened at " << run.objectives[i] << " lists another objective";
        // And draws it under its header: a row across the objective's first line holds the
        // light pixels of its letters.
        e2e::SPicture page;
        ASSERT_TRUE(page.Read(m_root + "/objectives-" + std::to_string(i + 1) + ".png")) << run.objectives[i];
        int light = 0;
        for (int x = 360; x < 710; ++x) {
            const std::array<int, 3> c = page.At(x, 375);
            light += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
        }
        EXPECT_GE(light, 8) << "the page opened at " << run.objectives[i] << " draws no objective";
    }
}

} // namespace

// The player's powers in the sample mission, headless on the real program: in the landing bay
// the HUD shows the melee button (the one special power the mission's player has from the
// start) and the grenade's slot (no grenades yet); a tap on the melee button puts the pistol
// away, shows the arms for the strike's swing and hides them again, brings the pistol back,
// takes the strike's health cost once and starts its cool-down, during which it cannot be used
// again. Two runs of the same script give the same frames.

namespace {

// What one run saw of the power, frame by frame from the tap on.
struct SPowerRun
{
    bool tapped = false;
    int tapFrame = -1;                 // in-game frame of the tap
    bool buttonShownBefore = false;    // the melee button enabled with one frame
    int specialSlots = 0;
    int specialType = -1;
    bool meleeAvailable = false;
    int grenadeSlot = -1;
    int grenadeAmmo = -1;
    bool grenadeSprite = false;
    float healthBefore = 0.0f;
    float healthAfterUse = 0.0f;       // when the arms hide again
    int armsShownAt = -1;              // in-game frame the arms first show
    int armsHiddenAt = -1;             // and hide again
    bool weaponHiddenWhileArms = true; // the pistol out of sight on every frame the arms show
    bool weaponBackAfter = false;      // the pistol shown again once the arms hide
    int cooldownAtStart = 0;           // the cool-down on the frame the arms show
    bool usableDuringCooldown = true;
    std::vector<std::uint64_t> hashes; // every in-game frame's picture
};

class MissionPowerTest : public e2e::CRunFolderTest
{
protected:
    SPowerRun Play()
    {
        SPowerRun run;
        int inGame = 0;
        e2e::SMenuToLevel road;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            road.Step(top, &ShotThenTap);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            PlayerComponent* control = level ? level->GetPlayerComponent() : nullptr;
            if (top != GSK_INGAME || player == nullptr || control == nullptr)
                return frame > 2000 ? platform::ScriptExit() : void();
            ++inGame;
            Watch(run, *level, *player, *control, inGame);
            if (inGame > 160 || frame > 2000)
                platform::ScriptExit();
        };
        const int status = PlayGame(options, m_out);
        EXPECT_EQ(0, status) << m_out;
        return run;
    }

    void Watch(SPowerRun& run, CLevel& level, CGameObject& player, PlayerComponent& control, int inGame)
    {
        CPowerManager* powers = control.GetPowerManager();
        CWeaponManager* weapons = control.GetWeaponManager();
        auto* health = dynamic_cast<CHealthComponent*>(player.GetComponent(CHealthComponent::TYPE));
        CLevelInterfaceNormal* hud = level.GetInterfaces() ? level.GetInterfaces()->Normal() : nullptr;
        if (powers == nullptr || weapons == nullptr || health == nullptr || hud == nullptr)
            return;
        CButtonSweep* button = hud->GetSpecialPowerSelector();
        if (inGame > 20)
            run.hashes.push_back(FrameHash());
        // The pistol drawn and still; the HUD as the level set it up; then a tap on the button.
        if (inGame == 30) {
            run.buttonShownBefore = button->IsEnabled() && button->GetFramesCount() == 1;
            run.specialSlots = powers->GetSpecialPowersSlotsCount();
            run.specialType = powers->GetPowerTypeOnSlot(0);
            run.meleeAvailable = powers->CanUseSpecialPower(0);
            run.grenadeSlot = powers->GetPowerSlot(CPowerManager::POWER_GRENADE);
            run.grenadeAmmo = powers->GetNormalPowerCrtAmmo(run.grenadeSlot);
            run.grenadeSprite = powers->GetNormalPowerSprite(0) != nullptr;
            run.healthBefore = health->GetHealth();
            const auto& r = button->m_rect;
            ShotThenTap("before.png", (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                        (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
            run.tapped = true;
            run.tapFrame = inGame + 2;
        }
        if (!run.tapped || inGame <= run.tapFrame)
            return;
        const bool arms = powers->GetPowerObject() != nullptr && powers->GetPowerObject()->IsVisible();
        if (arms && run.armsShownAt < 0) {
            run.armsShownAt = inGame;
            run.cooldownAtStart = powers->GetCooldown(0);
            ShotThenTap("swing.png", -1, -1);
        }
        if (arms && weapons->IsWeaponVisible())
            run.weaponHiddenWhileArms = false;
        if (run.armsShownAt > 0 && !arms && run.armsHiddenAt < 0) {
            run.armsHiddenAt = inGame;
            run.healthAfterUse = health->GetHealth();
        }
        if (run.armsHiddenAt > 0 && inGame == run.armsHiddenAt + 10) {
            run.weaponBackAfter = weapons->IsWeaponVisible();
            run.usableDuringCooldown = powers->CanUsePower(true);
        }
    }

    // The picture on screen now (the back buffer the frame was drawn to), hashed.
    static std::uint64_t FrameHash() { return e2e::FrameHash(); }

    std::string m_out;
};

TEST_F(MissionPowerTest, TheMeleeButtonPutsThePistolAwaySwingsTheArmsAndChargesItsCostOnce)
{
    const SPowerRun run = Play();
    ASSERT_TRUE(run.tapped) << "the level never ran:\n" << m_out;

    // The mission's player: one special power, melee, ready; one grenade slot, empty.
    EXPECT_EQ(1, run.specialSlots);
    EXPECT_EQ(CPowerManager::POWER_MELEE, run.specialType);
    EXPECT_TRUE(run.meleeAvailable);
    EXPECT_TRUE(run.buttonShownBefore) << "the HUD shows no melee button";
    EXPECT_EQ(0, run.grenadeSlot);
    EXPECT_EQ(0, run.grenadeAmmo);
    EXPECT_TRUE(run.grenadeSprite) << "the grenade's HUD sprite did not load";
    // The pictures: before the tap the button's plate with the strike's face on it and the floor
    // where the arms will be; in the swing the arms at the bottom of the screen and the plate
    // without the face (the strike cooling down).
    e2e::SPicture before, swing;
    ASSERT_TRUE(before.Read(m_root + "/before.png"));
    ASSERT_TRUE(swing.Read(m_root + "/swing.png"));
    const std::array<int, 3> plate = {200, 64, 48}, face = {72, 176, 88},
                             floor = e2e::Rgb(e2e::RoomLook(e2e::MissionBay).floor);
    // The button's plate stands right of its place (W - 116, H - 224), its middle at (976, 416),
    // clear of FIRE.
    EXPECT_TRUE(e2e::Near(before.At(976, 416), face, 8)) << "no melee face on the button";
    EXPECT_TRUE(e2e::Near(before.At(976, 386), plate, 8)) << "no power button";
    EXPECT_TRUE(e2e::Near(swing.At(976, 416), plate, 8)) << "the face stays while the strike cools down";
    EXPECT_TRUE(e2e::Near(before.At(240, 560), floor, 8));
    EXPECT_FALSE(e2e::Near(swing.At(240, 560), floor, 8)) << "no arms in the swing";
    KeepRunPictures("OV_POWER_PICTURES");

    // The tap: the pistol is put away first (its lowering takes a few frames), then the arms
    // swing and hide, and the pistol comes back.
    ASSERT_GT(run.armsShownAt, run.tapFrame) << "the arms never showed:\n" << m_out;
    EXPECT_LE(run.armsShownAt, run.tapFrame + 10);
    EXPECT_TRUE(run.weaponHiddenWhileArms);
    ASSERT_GT(run.armsHiddenAt, run.armsShownAt) << "the arms never hid again";
    // The melee state lasts 400 ms: thirteen frames of the run's 33 ms, and one to notice its end.
    EXPECT_GE(run.armsHiddenAt - run.armsShownAt, 12);
    EXPECT_LE(run.armsHiddenAt - run.armsShownAt, 14);
    EXPECT_TRUE(run.weaponBackAfter) << "the pistol did not come back";
    // The cost once, though the swing strikes three times; the cool-down from the swing's start.
    EXPECT_FLOAT_EQ(run.healthBefore - float(sampledata::SampleMeleeHealthCost), run.healthAfterUse);
    EXPECT_EQ(sampledata::SampleMeleeCooldownMs, run.cooldownAtStart);
    EXPECT_FALSE(run.usableDuringCooldown);
}

TEST_F(MissionPowerTest, TwoRunsOfTheSameTapGiveTheSameFrames)
{
    const SPowerRun first = Play();
    const SPowerRun second = Play();
    ASSERT_FALSE(first.hashes.empty());
    EXPECT_EQ(first.armsShownAt, second.armsShownAt);
    EXPECT_EQ(first.hashes, second.hashes);
}

} // namespace

// A shot in the mission, heard and seen: the real program with its sound stepped into a
// recording; in the landing bay a tap on FIRE fires the pistol (a round leaves its clip), the
// recording gets louder for the shot's moment than it was just before (the level's music plays
// under both), and, once a drag has turned the view away from where the level started it, the frame of the shot shows the crosshair at the middle of the view and the
// muzzle flash at the barrel's mouth, which neither the frame before the press nor one a few
// frames after the shot shows.

namespace {

class MissionShotSoundTest : public e2e::CSteppedSoundTest
{
protected:
    void Play()
    {
        int inGame = 0;
        e2e::SMenuToLevel road;
        ASSERT_TRUE(platform::PcmStartRecording(nullptr));
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            const int top = StepMissionFrame(road);
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr) {
                ++inGame;
                // First a drag on the free right side of the screen turns the view, so the
                // shot is fired facing away from where the level started it.
                if (inGame == 4) {
                    m_yawBefore = level->GetPlayer()->GetRotation().Z;
                    e2e::Finger(platform::SScriptStep::Touch, TurnX, TurnY);
                } else if (inGame > 4 && inGame <= 4 + TurnSteps) {
                    e2e::Finger(platform::SScriptStep::Move, TurnX + 10 * (inGame - 4), TurnY);
                } else if (inGame == 5 + TurnSteps) {
                    e2e::Finger(platform::SScriptStep::Release, TurnX + 10 * TurnSteps, TurnY);
                }
                if (inGame == 38)
                    m_yawAfter = level->GetPlayer()->GetRotation().Z;
                if (inGame == 39)
                    ShotThenTap("before.png", -1, -1);
                if (inGame == 40) {
                    m_clipBefore = PistolClip();
                    m_beforeShot = platform::PcmGetRecording().size();
                    CLevelInterfaces* interfaces = level->GetInterfaces();
                    CLevelInterfaceNormal* normal = interfaces ? interfaces->Normal() : nullptr;
                    CBaseControlScheme* scheme = normal ? normal->GetControlScheme() : nullptr;
                    if (CButton* fire = scheme ? scheme->GetShootControl() : nullptr) {
                        const int x = (fire->m_rect.UpperLeftCorner.X + fire->m_rect.LowerRightCorner.X) / 2;
                        const int y = (fire->m_rect.UpperLeftCorner.Y + fire->m_rect.LowerRightCorner.Y) / 2;
                        e2e::Finger(platform::SScriptStep::Touch, x, y);
                        m_pressedAt = inGame + 1;
                    }
                }
                if (m_pressedAt > 0 && inGame == m_pressedAt + 1)
                    ShotThenTap("shot.png", -1, -1);
                if (m_pressedAt > 0 && inGame == m_pressedAt + 6)
                    ShotThenTap("after.png", -1, -1);
                if (m_pressedAt > 0 && inGame == m_pressedAt + 12) {
                    m_clipAfter = PistolClip();
                    platform::ScriptExit();
                }
            }
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        m_sound = platform::PcmGetRecording();
    }

    static int PistolClip()
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        const int pistol = weapons ? weapons->GetWeaponIndexById(sampledata::MissionPistol) : -1;
        return pistol >= 0 && weapons->GetWeapon(pistol) ? weapons->GetWeapon(pistol)->GetClipAmmo(0) : -1;
    }

    static constexpr int TurnX = 560, TurnY = 260, TurnSteps = 25;
    int m_status = -1;
    std::string m_out;
    float m_yawBefore = 0.0f, m_yawAfter = 0.0f;
    int m_pressedAt = 0;
    int m_clipBefore = -1, m_clipAfter = -1;
    std::size_t m_beforeShot = 0;
    std::vector<std::int16_t> m_sound;
};

TEST_F(MissionShotSoundTest, AShotIsHeardInTheRecordingAndSeenByTheCrosshairAndTheMuzzleFlash)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_GT(m_pressedAt, 0) << "no FIRE button:\n" << m_out;
    const float turned = std::fabs(std::remainder(m_yawAfter - m_yawBefore, 360.0f));
    EXPECT_GT(turned, 30.0f) << "the drag did not turn the view";
    EXPECT_EQ(m_clipBefore - 1, m_clipAfter) << "the tap on FIRE fired no round";
    // The loudest 20 ms of the 0.4 s before the press and of the 0.4 s from it (the shot
    // follows the press within a frame or two and lasts 0.18 s); interleaved stereo samples.
    const std::size_t slice = std::size_t(0.02 * platform::PcmRate) * 2;
    const std::size_t span = 20 * slice;
    ASSERT_GT(m_beforeShot, span);
    ASSERT_GT(m_sound.size(), m_beforeShot + span);
    const auto loudest = [&](std::size_t from) {
        double most = 0.0;
        for (std::size_t at = from; at + slice <= from + span; at += slice)
            most = std::max(most, e2e::Rms(m_sound, at, at + slice));
        return most;
    };
    const double before = loudest(m_beforeShot - span);
    const double shot = loudest(m_beforeShot);
    EXPECT_GT(shot, before * 2.0) << "no shot heard: " << before << " before, " << shot << " after";
    e2e::SPicture picture;
    ASSERT_TRUE(picture.Read(m_root + "/shot.png")) << m_out;
    EXPECT_TRUE(e2e::Near(picture.At(picture.Width / 2, picture.Height / 2), {255, 255, 255}, 12))
        << "no crosshair at the middle of the shot's frame";
    // The flash: its colour in the view's lower right, where the barrel reaches in.
    const auto flashPixels = [](const e2e::SPicture& p) {
        const int(&c)[3] = sampledata::MissionMuzzleFlashColour;
        int count = 0;
        for (int y = p.Height / 2; y < p.Height; ++y)
            for (int x = p.Width / 2; x < p.Width; ++x)
                count += e2e::Near(p.At(x, y), {c[0], c[1], c[2]}, 30) ? 1 : 0;
        return count;
    };
    EXPECT_GT(flashPixels(picture), 1000) << "no muzzle flash in the shot's frame";
    e2e::SPicture beforePress, afterFlash;
    ASSERT_TRUE(beforePress.Read(m_root + "/before.png"));
    ASSERT_TRUE(afterFlash.Read(m_root + "/after.png"));
    EXPECT_EQ(0, flashPixels(beforePress)) << "a flash before the shot";
    EXPECT_EQ(0, flashPixels(afterFlash)) << "the flash stayed on after the shot";
}

} // namespace

// The player's jump and landing in the sample mission, heard: the real program with its sound
// engine stepped frame by frame into an in-memory recording of what the device got. The level
// starts with the player a metre above the landing bay's floor: its drop ends with the landing's
// tone. Later the jump key lifts the player about a metre with the jump's tone (each tone at a
// pitch the level's music never reaches); while it stands still, neither sounds.

namespace {

// The game pad's jump key.
constexpr int JumpKey = 8;

// What the run saw: where in the recording the landing, the quiet and the jump happened.
struct SJumpRun
{
    bool jumped = false;
    std::size_t landMark = 0;   // when the player first stood, after the start's drop
    float dropTop = -1e9f;      // the highest point of that drop
    float floorZ = 0.0f;
    std::size_t quietMark = 0;  // standing still, a while later
    std::size_t jumpMark = 0;   // when the jump left the floor
    float jumpTop = -1e9f;      // the highest point of the jump
    bool jumpLanded = false;    // on the floor again after it
};

class MissionJumpSoundTest : public e2e::CSteppedSoundTest
{
protected:
    SJumpRun Play()
    {
        SJumpRun run;
        int inGame = 0;
        e2e::SMenuToLevel road;
        EXPECT_TRUE(platform::PcmStartRecording(nullptr));
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            const int top = StepMissionFrame(road);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            PlayerComponent* control = level ? level->GetPlayerComponent() : nullptr;
            if (top != GSK_INGAME || player == nullptr || control == nullptr)
                return frame > 2000 ? platform::ScriptExit() : void();
            ++inGame;
            Watch(run, *player, *control, inGame);
            if (inGame > 120 || frame > 2000)
                platform::ScriptExit();
        };
        const int status = PlayGame(options, m_out);
        EXPECT_EQ(0, status) << m_out;
        return run;
    }

    void Watch(SJumpRun& run, CGameObject& player, PlayerComponent& control, int inGame)
    {
        const std::size_t recorded = platform::PcmGetRecording().size();
        if (run.landMark == 0) {
            run.dropTop = std::max(run.dropTop, player.GetPosition().Z);
            if (control.GetState() == PlayerComponent::STATE_ON_GROUND) {
                run.landMark = recorded;
                run.floorZ = player.GetPosition().Z;
            }
        }
        if (inGame == 30)
            run.quietMark = recorded;
        if (inGame == 45) {
            // The game pad's jump key (the HUD's JUMP button asks the player the same).
            platform::SScriptStep key;
            key.Kind = platform::SScriptStep::Key;
            key.Frame = platform::ScriptFrame() + 1;
            key.Code = JumpKey;
            platform::AddScriptStep(key);
            run.jumped = true;
        }
        if (run.jumped && run.jumpMark == 0 && control.GetState() == PlayerComponent::STATE_IN_AIR)
            run.jumpMark = recorded;
        if (run.jumpMark != 0 && !run.jumpLanded) {
            run.jumpTop = std::max(run.jumpTop, player.GetPosition().Z);
            run.jumpLanded = control.GetState() == PlayerComponent::STATE_ON_GROUND;
        }
    }

    std::string m_out;
};

TEST_F(MissionJumpSoundTest, TheStartsDropLandsWithItsSoundAndAJumpLeavesWithItsOwn)
{
    const SJumpRun run = Play();
    ASSERT_GT(run.landMark, 0u) << "the player never stood:\n" << m_out;
    EXPECT_GE(run.dropTop - run.floorZ, sampledata::MissionPlayerLandSoundHeight) << "no drop at the start";
    ASSERT_TRUE(run.jumped);
    ASSERT_GT(run.jumpMark, run.quietMark) << "the jump key never lifted the player off the floor";
    // The level is in metres: the jump rises about a metre and comes down.
    EXPECT_GT(run.jumpTop - run.floorZ, 0.8f) << "the jump stayed on the floor";
    EXPECT_LT(run.jumpTop - run.floorZ, 1.5f);
    EXPECT_TRUE(run.jumpLanded);

    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.25 * platform::PcmRate) * 2;
    ASSERT_GT(sound.size(), run.jumpMark + window);
    // Standing still: the music alone.
    const auto power = [&](std::size_t at, double hz) {
        // The frame that saw the change already mixed the sound's start.
        const std::size_t from = at > window / 4 ? at - window / 4 : 0;
        return e2e::PitchPower(sound, from, from + window, hz);
    };
    // Standing still: the music alone, neither tone. At the landing and at the jump each tone
    // stands far above the other's pitch (a sound of the level's start, wide in pitch, would
    // raise both).
    const double jumpQuiet = power(run.quietMark, sampledata::PlayerJumpToneHz);
    const double landAtLand = power(run.landMark, sampledata::PlayerLandToneHz);
    const double jumpAtLand = power(run.landMark, sampledata::PlayerJumpToneHz);
    const double jumpAtJump = power(run.jumpMark, sampledata::PlayerJumpToneHz);
    const double landAtJump = power(run.jumpMark, sampledata::PlayerLandToneHz);
    EXPECT_GT(landAtLand, 20.0 * (jumpAtLand + 1.0)) << "no landing sound";
    EXPECT_GT(jumpAtJump, 20.0 * (landAtJump + 1.0)) << "no jump sound";
    EXPECT_GT(jumpAtJump, 20.0 * (jumpQuiet + 1.0)) << "the jump's pitch sounds without a jump";
}

} // namespace
