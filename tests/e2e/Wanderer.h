// The wanderer: a seeded pseudo-random player of the single-player roads (the mission and each
// proving level) and of the LAN match (the host alone, or a host and a client, each a program of
// its own: WanderMatchTest.cpp), played on the real program through the platform's event stream
// only: the
// script runner's finger (one contact) and the device's menu and back keys. From the menus it
// takes its road's way into the level (PLAY, or PROVING GROUNDS and the level's button), taps the
// splash and the loading screen away; in the level it walks (drags the walk stick), turns (look
// drags), fires, fights the nearest enemy with FIRE held and dragged, taps and holds each control
// the screen has registered, taps anywhere, opens the in-game menu; in every other screen (the
// in-game menu and its pages, the confirm box, the death screen, the end of the level) it taps
// the controls that screen has, now and then the back key: so it changes the options (the
// left-handed switch, the control scheme), restarts, dies and restarts, leaves for the menus and
// comes back. The game's randomness starts from the stepped clock's 0 as every run's does, the
// wanderer's from its seed: a seed replays frame for frame.
//
// It reads the game's state to choose where a finger goes and to check, every frame:
// - no screen that no touch changes for 20 s (the frame's picture the same all that time);
// - the player inside a zone of the level (3 s outside is a player lost out of the level);
// - the walk stick walks: four drags in turn from its centre with the player on foot and the
//   stick live, and the player not moved by any, is a stick that does not walk;
// - FIRE fires: two presses in turn with rounds in the clip and the rounds the same after each;
// - each time a level is entered (the first time, after RESTART or a death), the objective it
//   shows names a target that is there (alive) and in a zone the player's zone leads to;
// - memory: the resident size at each entry after the second no more than 96 MB over the
//   second's (the first builds the caches every later one reuses);
// - the game's own frame cost: the main thread's CPU time for a frame (the program's update and
//   draw, the software rasteriser included, the wanderer's own reading of the pixels not) outside
//   the loading screen, over the limit given (off by default: speed is not a test's business, the
//   long runs of scripts/wander.sh set 250 ms). Under a stepped clock every frame is 33 ms of game
//   time whatever it costs, so the cost a player would feel is what the frame took to compute.
// At the run's end the output is checked to be warnings and errors in the logger's form only. A
// failure names the road, the seed, the frame and what broke, and ends the run; a crash or an
// abort prints the same heading on the way down.
#pragma once

#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/MenuManager.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/level/CLevelsManager.h"
#include "game/objects/CGameObject.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/ScriptRunner.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace e2e {

// A road the wanderer plays: its name, and the level file its proving-grounds button starts
// ("" for the mission, which PLAY starts), or a LAN match hosted (the host alone in the Yard:
// LOCAL GAME, then HOST A MATCH; its test gives it a network of its own).
struct SWanderRoad
{
    const char* name;
    const char* lvc;
    bool lanHost = false;
};
inline constexpr SWanderRoad WanderRoads[] = {
    {"mission", ""},           {"proving", "proving01.lvc"}, {"range", "proving02.lvc"},
    {"pit", "proving03.lvc"},  {"track", "proving04.lvc"},   {"armoury", "proving05.lvc"},
    {"yard", "", true},
    // A LAN match with a host and a client, each a program of its own (WanderMatchTest.cpp):
    // the wanderer plays each, and the match's own steps (the way into the match, leaving it,
    // joining again) are taken by the program's part.
    {"lan", "", true},
};

inline const SWanderRoad* FindWanderRoad(const std::string& name)
{
    for (const SWanderRoad& road : WanderRoads)
        if (name == road.name)
            return &road;
    return nullptr;
}

// An objective a level's script shows and what it asks the player to reach or put down: any of
// `ids` (0 ends the list) there, and alive when `alive`.
struct SObjectiveTarget
{
    const char* objective;  // its name in the level's table of strings
    int ids[3];
    bool alive;
};
inline constexpr SObjectiveTarget ObjectiveTargets[] = {
    {"STR_PROVING01_OBJ_PAD", {911, 0, 0}, false},      // the teleport
    {"STR_PROVING01_OBJ_CANNON", {941, 0, 0}, true},    // the cannon
    {"STR_PROVING02_OBJ_TURRET", {1101, 0, 0}, true},   // the laser turret
    {"STR_PROVING02_OBJ_SENTRY", {1102, 0, 0}, true},   // the gun emplacement
    {"STR_PROVING02_OBJ_SQUAD", {1103, 1104, 0}, true}, // the squad
    {"STR_PROVING02_OBJ_JUMPER", {1105, 0, 0}, true},   // the jumping soldier
    {"STR_PROVING02_OBJ_MECH", {1106, 0, 0}, true},     // the mech
};

struct SWanderOptions
{
    std::string road = "proving";
    std::uint64_t seed = 1;
    int frames = 3000;            // program frames (33 ms of the stepped clock each)
    std::string shots;            // a folder for pictures ("" none): one every `shotEvery` frames and the failure's
    int shotEvery = 30;
    double frameMsLimit = 0.0;    // the frame cost's bound (0: measured, not checked)
    bool log = false;             // keep a line on the player every 150 frames
    std::string who;              // the program's part in a match ("host", "client"), for the headings
};

// What a run met.
struct SWanderReport
{
    std::string failure;  // "" when every check held
    int frames = 0;
    int levelsEntered = 0;
    int deaths = 0;
    int menusOpened = 0;       // the in-game menu
    int menuTaps = 0;          // taps on the controls of screens other than the level
    int restarts = 0;          // levels entered again after the first
    int walks = 0, looks = 0, fires = 0, fights = 0, buttons = 0, taps = 0;
    int mainMenus = 0;         // returns to the main menu from a level
    double worstFrameMs = 0.0; // the worst frame cost outside the loading screen
    int worstFrame = -1;
    long firstRssKb = 0, lastRssKb = 0;
    std::uint64_t trace = 1469598103934665603ull;  // a hash of every sampled frame's picture, to compare replays
    std::string out;
    std::string log;
    int status = -1;
    bool skipped = false;  // a LAN road with no network of the test's own

    std::string Summary() const
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "%d frames, %d level entries (%d again), %d deaths, in-game menu opened %d times, "
                      "%d taps on other screens' controls, %d returns to the main menu; walks %d, looks %d, "
                      "fire presses %d, fights %d, controls held %d, taps %d; worst frame %.1f ms (frame %d); "
                      "resident %ld kB at the second entry, %ld kB at the last; trace %016llx",
                      frames, levelsEntered, restarts, deaths, menusOpened, menuTaps, mainMenus, walks, looks, fires,
                      fights, buttons, taps, worstFrameMs, worstFrame, firstRssKb, lastRssKb,
                      static_cast<unsigned long long>(trace));
        return text;
    }
};

// The heading a crash prints: kept up to date every frame.
inline char* WanderCrashHeading()
{
    static char heading[256] = "";
    return heading;
}

inline void WanderCrashHandler(int signal)
{
    const char* heading = WanderCrashHeading();
    const char* what = signal == SIGABRT ? ": the program aborted\n" : ": the program crashed\n";
    ssize_t ignored = write(2, heading, std::strlen(heading));
    ignored = write(2, what, std::strlen(what));
    (void)ignored;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The resident size of this process (kB).
inline long ResidentKb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

class CWanderer
{
public:
    static constexpr int ScreenW = 1024, ScreenH = 600;
    static constexpr int FrameMs = 33;
    static constexpr int DeadEndFrames = 20000 / FrameMs;  // 20 s
    static constexpr int OutsideFrames = 3000 / FrameMs;   // 3 s
    static constexpr int HashEvery = 10;

    CWanderer(const SWanderOptions& options, SWanderReport& report)
        : m_options(options), m_report(report), m_rng(Mix(options.seed ^ 0x632BE59BD9B4E019ull))
    {
        m_road = FindWanderRoad(options.road);
    }

    bool Known() const { return m_road != nullptr; }

    // One frame of the program, its clock just gone on: the checks, then the finger's next step.
    void Frame(int frame)
    {
        const double now = ThreadCpuMs();
        m_frame = frame;
        m_report.frames = frame;
        std::snprintf(WanderCrashHeading(), 256, "wanderer on the %s road%s%s%s, seed %llu, frame %d",
                      m_options.road.c_str(), m_options.who.empty() ? "" : " (", m_options.who.c_str(),
                      m_options.who.empty() ? "" : ")", static_cast<unsigned long long>(m_options.seed), frame);
        const int top = TopKind();
        // The frame's cost: the program's time since the last call, less the wanderer's own.
        const auto loading = [](int kind) {
            return kind == GSK_LOADING || kind == GSK_LOAD_MENU || kind == GSK_LOGO || kind == GSK_INTRO || kind == 0;
        };
        // (The time from the end of the wanderer's last call to the start of this one: the
        // wanderer's own reading and hashing of pixels is outside it; a frame that saved a
        // picture is not measured.)
        const bool shotSaved = frame == m_shotFrame || frame == m_shotFrame + 1;
        if (m_lastCpu > 0.0 && !loading(m_lastTop) && !loading(top) && !shotSaved) {
            const double cost = now - m_lastCpu;
            if (cost > m_report.worstFrameMs) {
                m_report.worstFrameMs = cost;
                m_report.worstFrame = frame - 1;
            }
            if (m_options.frameMsLimit > 0.0 && cost > m_options.frameMsLimit)
                Fail("frame " + std::to_string(frame - 1) + " took " + std::to_string(int(cost)) +
                     " ms of the program's time outside the loading screen (over " +
                     std::to_string(int(m_options.frameMsLimit)) + " ms)");
        }
        if (top != m_lastTop && m_options.log)
            m_report.log += "frame " + std::to_string(frame) + ": screen " + std::to_string(top) + "\n";
        if (top != m_lastTop) {
            // A new screen: the finger's act ends with it (a finger left down on a screen gone is
            // lifted on the new one).
            EndAct();
            m_topFrames = 0;
            // A level entered anew: after its loading, or a death's restart (from the death
            // screen, the confirm box or the checkpoint's respawn).
            if (top == GSK_LOADING || top == GSK_PLAYER_DEAD || top == MissionRespawnKind)
                m_loadingSeen = true;
            if (top == GSK_PLAYER_DEAD)
                ++m_report.deaths;
            if (top == GSK_INGAME_MENU)
                ++m_report.menusOpened;
            if (top == GSK_MENU && m_lastTop != 0 && m_report.levelsEntered > 0)
                ++m_report.mainMenus;
        }
        m_lastTop = top;
        ++m_topFrames;
        if (m_failed) {
            if (++m_afterFailure == 2)
                platform::ScriptExit();
            m_lastCpu = ThreadCpuMs();
            return;
        }
        if (frame >= m_options.frames) {
            platform::ScriptExit();
            m_lastCpu = ThreadCpuMs();
            return;
        }
        if (!m_options.shots.empty() && frame % m_options.shotEvery == 0)
            Shot("f" + Padded(frame) + ".png");
        CheckScreenChanges(frame);
        CLevel* level = CLevel::GetLevel();
        CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
        if (top == GSK_INGAME && player != nullptr) {
            if (m_loadingSeen) {
                m_loadingSeen = false;
                ++m_report.levelsEntered;
                if (m_report.levelsEntered > 1)
                    ++m_report.restarts;
                m_entryFrames = 0;
            }
            ++m_entryFrames;
            if (m_options.log && frame % 150 == 0) {
                const auto& p = player->GetPosition();
                CZonesManager* zones = level->GetZonesManager();
                CZone* zone = zones != nullptr ? zones->GetZoneFromPos(p) : nullptr;
                char line[200];
                std::snprintf(line, sizeof(line),
                              "frame %d: at (%.1f, %.1f, %.1f) zone %d, health %.0f, objective %d, on foot %d\n", frame,
                              p.X, p.Y, p.Z, zone != nullptr ? zone->m_id : -1, player->GetHealth(),
                              level->m_objectiveStringId, int(OnFoot(*level)));
                m_report.log += line;
            }
            InGame(*level, *player);
        } else {
            OtherScreen(top);
        }
        m_lastCpu = ThreadCpuMs();
    }

    // The checks of the run's end.
    void End()
    {
        if (m_failed)
            return;
        const std::string why = OutputNotWarningsAndErrorsOnly(m_report.out);
        if (!why.empty())
            m_report.failure = Heading(m_frame) + ": an output line outside the logger's form: " + why;
    }

    bool Failed() const { return m_failed; }

    // A match's program takes some steps of its own (the way into the match, leaving, joining
    // again, walking up to the other player): `takeOver` is asked every frame after the checks,
    // and when it answers true it has played the frame (it lifts the wanderer's finger first by
    // LiftFinger, and counts its touches by Touched). `nowMs` gives the game's clock when it is
    // not the stepped one (a match's programs run on the real clock together).
    std::function<bool(int top)> takeOver;
    std::function<long long()> nowMs;
    void LiftFinger() { EndAct(); }
    void Touched() { ++m_touchesSince; }
    // A failure found by the program's own checks.
    void Fail(const std::string& what)
    {
        if (m_failed)
            return;
        m_failed = true;
        const double minutes = double(m_frame + 30) * FrameMs / 60000.0;
        char replay[128];
        std::snprintf(replay, sizeof(replay), "scripts/wander.sh %s %llu %.2f <folder for pictures>",
                      m_options.road.c_str(), static_cast<unsigned long long>(m_options.seed), minutes);
        m_report.failure = Heading(m_frame) + ": " + what + "\nreplay: " + replay;
        EndAct();
        if (!m_options.shots.empty())
            Shot("failure-" + Padded(m_frame) + ".png");
    }
    int TopKindNow() const { return TopKind(); }

private:
    // --- the top screen ---
    static int TopKind()
    {
        if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
            return 0;
        vqGameState* top = Application::GetInstance()->CurrentState();
        for (int kind : {int(GSK_INGAME_MENU), int(GSK_CONFIRM), int(GSK_PLAYER_DEAD), int(GSK_END_LEVEL),
                         int(GSK_LOADING), int(GSK_LOGO), int(GSK_INTRO), int(GSK_LOAD_MENU), int(GSK_SPLASH),
                         int(GSK_MENU), int(GSK_INGAME), MissionRespawnKind})
            if (top->isKindOf(kind))
                return kind;
        return -1;
    }

    // The enabled buttons the top screen has registered for touches, on the screen.
    static std::vector<CButton*> ScreenButtons()
    {
        std::vector<CButton*> buttons;
        if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
            return buttons;
        for (TouchScreenBase* control : Application::GetInstance()->CurrentState()->m_controls) {
            auto* button = dynamic_cast<CButton*>(control);
            if (button == nullptr || !button->IsEnabled())
                continue;
            const auto& r = button->m_rect;
            if (r.LowerRightCorner.X <= r.UpperLeftCorner.X || r.LowerRightCorner.Y <= r.UpperLeftCorner.Y)
                continue;
            if (r.LowerRightCorner.X <= 0 || r.LowerRightCorner.Y <= 0 || r.UpperLeftCorner.X >= ScreenW ||
                r.UpperLeftCorner.Y >= ScreenH)
                continue;
            buttons.push_back(button);
        }
        return buttons;
    }

    static std::pair<int, int> Centre(const CButton& b)
    {
        const int x = (b.m_rect.UpperLeftCorner.X + b.m_rect.LowerRightCorner.X) / 2;
        const int y = (b.m_rect.UpperLeftCorner.Y + b.m_rect.LowerRightCorner.Y) / 2;
        return {std::clamp(x, 1, ScreenW - 2), std::clamp(y, 1, ScreenH - 2)};
    }

    // --- randomness ---
    // The generator's step (a 64-bit counter through a mixing function); the seed is mixed
    // first, so that two seeds start in places of the sequence far apart.
    static std::uint64_t Mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t Next() { return Mix(m_rng += 0x9E3779B97F4A7C15ull); }
    int Below(int n) { return n <= 1 ? 0 : int(Next() % std::uint64_t(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }

    // --- fingers and keys ---
    // The wanderer keeps its places as the game lays its controls out; a person touches where
    // they are drawn, which the screen turned upside down (the options' screen setting) puts
    // at the opposite corner: the finger goes there, and the game turns it back.
    static void ScreenFinger(platform::SScriptStep::EKind kind, int x, int y)
    {
        if (CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_orientation == 2) {
            x = ScreenW - x;
            y = ScreenH - y;
        }
        platform::SScriptStep step;
        step.Kind = kind;
        step.Frame = platform::ScriptFrame() + 1;
        step.X = std::clamp(x, 0, ScreenW - 1);
        step.Y = std::clamp(y, 0, ScreenH - 1);
        platform::AddScriptStep(step);
    }
    void Down(int x, int y)
    {
        ScreenFinger(platform::SScriptStep::Touch, x, y);
        m_down = true;
        m_fx = x;
        m_fy = y;
    }
    void MoveTo(int x, int y)
    {
        m_fx = std::clamp(x, 0, ScreenW - 1);
        m_fy = std::clamp(y, 0, ScreenH - 1);
        ScreenFinger(platform::SScriptStep::Move, m_fx, m_fy);
    }
    void Up()
    {
        if (m_down)
            ScreenFinger(platform::SScriptStep::Release, m_fx, m_fy);
        m_down = false;
    }
    void Tap(int x, int y) { ScreenFinger(platform::SScriptStep::Tap, x, y); }
    void Key(int code)
    {
        platform::SScriptStep key;
        key.Kind = platform::SScriptStep::Key;
        key.Frame = platform::ScriptFrame() + 1;
        key.Code = code;
        platform::AddScriptStep(key);
    }
    void Shot(const std::string& name)
    {
        platform::SScriptStep shot;
        shot.Kind = platform::SScriptStep::Shot;
        shot.Frame = platform::ScriptFrame() + 1;
        shot.File = m_options.shots + "/" + name;
        platform::AddScriptStep(shot);
        m_shotFrame = m_frame + 1;
    }
    static std::string Padded(int n)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%06d", n);
        return text;
    }

    // --- failures ---
    std::string Heading(int frame) const
    {
        return "wanderer on the " + m_options.road + " road" + (m_options.who.empty() ? "" : " (" + m_options.who + ")") +
               ", seed " + std::to_string(m_options.seed) + ", frame " +
               std::to_string(frame) + " (level entry " + std::to_string(m_report.levelsEntered) + ", its frame " +
               std::to_string(m_entryFrames) + ")";
    }
    // --- checks ---
    // The picture sampled every few frames: the same for 20 s with the wanderer touching is a
    // screen no touch changes.
    void CheckScreenChanges(int frame)
    {
        if (frame % HashEvery != 0)
            return;
        const std::uint64_t hash = FrameHash();
        m_report.trace = (m_report.trace ^ hash) * 1099511628211ull;
        const long long now = nowMs ? nowMs() : (long long)frame * FrameMs;
        if (hash != m_sameHash) {
            m_sameHash = hash;
            m_sameSince = now;
            m_touchesSince = 0;
            return;
        }
        if (now - m_sameSince >= (long long)DeadEndFrames * FrameMs && m_touchesSince >= 5)
            Fail("a dead end: the screen (top state kind " + std::to_string(m_lastTop) + ") has not changed for " +
                 std::to_string((now - m_sameSince) / 1000) + " s through " + std::to_string(m_touchesSince) +
                 " touches and keys");
    }

    static bool OnFoot(CLevel& level)
    {
        CLevelInterfaces* interfaces = level.GetInterfaces();
        return interfaces != nullptr && interfaces->Normal() != nullptr &&
               level.m_currentInterface == static_cast<ILevelInterface*>(interfaces->Normal());
    }
    static CBaseControlScheme* Scheme(CLevel& level)
    {
        CLevelInterfaces* interfaces = level.GetInterfaces();
        return interfaces != nullptr && interfaces->Normal() != nullptr ? interfaces->Normal()->GetControlScheme()
                                                                        : nullptr;
    }
    static CButton* LiveControl(CButton* control)
    {
        return control != nullptr && control->IsEnabled() ? control : nullptr;
    }
    CButton* Stick(CLevel& level) const
    {
        CBaseControlScheme* scheme = Scheme(level);
        return scheme != nullptr && CBaseControlScheme::m_bMoveControlEnabled ? LiveControl(scheme->GetMoveControl())
                                                                              : nullptr;
    }
    CButton* Fire(CLevel& level) const
    {
        CBaseControlScheme* scheme = Scheme(level);
        return scheme != nullptr && CBaseControlScheme::m_bShootControlEnabled
                   ? LiveControl(scheme->GetShootControl())
                   : nullptr;
    }
    // Whether the current weapon would fire at a press now: it can fire (a round in the clip, no
    // fire clip, reload or lowering playing) and no weapon change is under way.
    static bool ReadyToFire()
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        return weapon != nullptr && !weapons->IsChangeRequested() && weapon->CanFire(0);
    }

    static int Rounds(int& clip, int& weaponId)
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        if (weapon == nullptr) {
            clip = 0;
            weaponId = -1;
            return -1;
        }
        clip = weapon->GetClipAmmo(0);
        weaponId = weapons->GetCurrentWeaponIndex();
        return weapon->GetClipAmmo(0) + weapon->GetReserveAmmo(0);
    }

    void CheckZone(CLevel& level, CGameObject& player)
    {
        CZonesManager* zones = level.GetZonesManager();
        if (zones == nullptr || zones->GetZones().empty() || player.IsDead() || player.GetHealth() <= 0.0f) {
            m_outside = 0;
            return;
        }
        if (zones->GetZoneFromPos(player.GetPosition()) != nullptr) {
            m_outside = 0;
            return;
        }
        if (++m_outside >= OutsideFrames) {
            const auto& p = player.GetPosition();
            char text[160];
            std::snprintf(text, sizeof(text),
                          "the player has stood outside every zone of the level for 3 s, at (%.1f, %.1f, %.1f)",
                          p.X, p.Y, p.Z);
            Fail(text);
        }
    }

    // Whether zone `to` is `from` or reached from it through the level's portals (open or not:
    // a door may open later).
    static bool ZoneLeadsTo(CZonesManager& zones, int from, int to)
    {
        std::set<int> seen{from};
        std::vector<int> open{from};
        while (!open.empty()) {
            const int zone = open.back();
            open.pop_back();
            if (zone == to)
                return true;
            for (const auto& portal : zones.GetPortals()) {
                int next = portal->m_zoneAId == zone ? portal->m_zoneBId
                                                     : (portal->m_zoneBId == zone ? portal->m_zoneAId : -1);
                if (next >= 0 && seen.insert(next).second)
                    open.push_back(next);
            }
        }
        return false;
    }

    // What is wrong with the objective the level shows: its target not there or out of reach
    // ("" when one is there and in reach, or the objective asks for no target).
    static std::string ObjectiveTargetMissing(CLevel& level, CGameObject& player)
    {
        const CStrings* texts = Application::GetInstance()->m_levelStrings;
        if (texts == nullptr || level.m_objectiveStringId < 0)
            return "";
        for (const SObjectiveTarget& target : ObjectiveTargets) {
            if (level.m_objectiveStringId != texts->GetStringIdFromName(target.objective))
                continue;
            CZonesManager* zones = level.GetZonesManager();
            CZone* playerZone = zones != nullptr ? zones->GetZoneFromPos(player.GetPosition()) : nullptr;
            std::string missing;
            for (int id : target.ids) {
                if (id == 0)
                    break;
                CGameObject* object = level.FindObjectInRooms(id);
                const bool there = object != nullptr && object->IsEnabled() &&
                                   (!target.alive || (!object->IsDead() && object->GetHealth() > 0.0f));
                if (!there) {
                    missing += " object " + std::to_string(id) + (object == nullptr ? " is not in the level"
                                                                  : object->IsDead() || object->GetHealth() <= 0.0f
                                                                      ? " is down"
                                                                      : " is put away");
                    continue;
                }
                CZone* zone = zones != nullptr ? zones->GetZoneFromPos(object->GetPosition()) : nullptr;
                if (playerZone != nullptr && zone != nullptr && !ZoneLeadsTo(*zones, playerZone->m_id, zone->m_id)) {
                    missing += " object " + std::to_string(id) + " is in zone " + std::to_string(zone->m_id) +
                               ", which no way leads to from the player's zone " + std::to_string(playerZone->m_id);
                    continue;
                }
                return "";  // one target there and in reach
            }
            return std::string("the objective shown, ") + target.objective + ", has no target to reach:" + missing;
        }
        return "";
    }

    // The objective two seconds into a level entry, and again three seconds later if it had no
    // target then (the level's script moves it on a moment after a target goes down).
    void CheckObjectiveTarget(CLevel& level, CGameObject& player)
    {
        if (m_entryFrames == 60) {
            m_objectiveMissing = ObjectiveTargetMissing(level, player);
            m_objectiveAtCheck = level.m_objectiveStringId;
        } else if (m_entryFrames == 150 && !m_objectiveMissing.empty() &&
                   level.m_objectiveStringId == m_objectiveAtCheck) {
            const std::string missing = ObjectiveTargetMissing(level, player);
            if (!missing.empty())
                Fail(missing + " (" + (m_report.levelsEntered > 1 ? "after a restart" : "as the level starts") +
                     ", for 3 s)");
        }
    }

    void CheckMemory()
    {
        const long rss = ResidentKb();
        if (m_report.levelsEntered == 2)
            m_report.firstRssKb = rss;
        m_report.lastRssKb = rss;
        if (m_report.levelsEntered > 2 && m_report.firstRssKb > 0 && rss > m_report.firstRssKb + 96 * 1024)
            Fail("memory grows across restarts: " + std::to_string(rss) + " kB resident at level entry " +
                 std::to_string(m_report.levelsEntered) + ", " + std::to_string(m_report.firstRssKb) +
                 " kB at the second");
    }

    // --- acts ---
    enum EAct { NONE, WALK, LOOK, FIRE, FIGHT, HOLD, WAIT };

    void EndAct()
    {
        Up();
        m_act = NONE;
        m_actFrames = 0;
    }

    void InGame(CLevel& level, CGameObject& player)
    {
        CheckZone(level, player);
        CheckObjectiveTarget(level, player);
        if (m_entryFrames == 60)
            CheckMemory();
        if (m_failed || (takeOver && takeOver(GSK_INGAME)))
            return;
        if (m_act == NONE)
            ChooseAct(level, player);
        StepAct(level, player);
    }

    void ChooseAct(CLevel& level, CGameObject& player)
    {
        m_actFrames = 0;
        const int roll = Below(100);
        CButton* stick = Stick(level);
        CButton* fire = Fire(level);
        if (roll < 34 && stick != nullptr) {
            m_act = WALK;
            // Forward most often, as players do; else any way.
            const double angle = Chance(50) ? -1.5708 + (Below(61) - 30) * 0.01 : Below(628) * 0.01;
            const int reach = Between(30, 60);
            m_walkDx = int(std::cos(angle) * reach);
            m_walkDy = int(std::sin(angle) * reach);
            m_actLength = Between(10, 120);
            m_walkFrom = player.GetPosition();
            m_walkStick = Centre(*stick);
            ++m_report.walks;
        } else if (roll < 50) {
            m_act = LOOK;
            m_actLength = Between(6, 40);
            m_lookStepX = Between(-14, 14);
            m_lookStepY = Chance(30) ? Between(-4, 4) : 0;
            ++m_report.looks;
        } else if (roll < 60 && fire != nullptr) {
            m_act = FIRE;
            m_actLength = Chance(50) ? Between(2, 8) * 4 : Between(10, 60);
            m_fireTaps = m_actLength < 33 && Chance(70);
            m_roundsBefore = Rounds(m_clipBefore, m_weaponBefore);
            m_readyPresses = 0;
            ++m_report.fires;
        } else if (roll < 72 && fire != nullptr && NearestEnemy(level, player) != nullptr) {
            m_act = FIGHT;
            m_actLength = Between(60, 240);
            ++m_report.fights;
        } else if (roll < 88) {
            m_act = HOLD;
            const std::vector<CButton*> buttons = ScreenButtons();
            if (buttons.empty()) {
                m_act = WAIT;
                m_actLength = Between(5, 30);
                return;
            }
            const CButton& button = *buttons[std::size_t(Below(int(buttons.size())))];
            const auto [x, y] = Centre(button);
            m_holdX = x;
            m_holdY = y;
            m_actLength = Chance(50) ? 1 : Between(2, 45);
            m_holdDrag = Chance(25);
            ++m_report.buttons;
        } else if (roll < 93) {
            m_act = HOLD;
            m_holdX = Between(0, ScreenW - 1);
            m_holdY = Between(0, ScreenH - 1);
            m_actLength = 1;
            m_holdDrag = false;
            ++m_report.taps;
        } else if (roll < 98) {
            Key(Chance(80) ? platform_KeyMenu : platform_KeyBack);
            ++m_touchesSince;
            m_act = WAIT;
            m_actLength = 3;
        } else {
            m_act = WAIT;
            m_actLength = Between(10, 60);
        }
    }

    void StepAct(CLevel& level, CGameObject& player)
    {
        const int n = m_actFrames++;
        switch (m_act) {
        case NONE:
            return;
        case WALK: {
            CButton* stick = Stick(level);
            if (stick == nullptr) {
                EndAct();
                return;
            }
            const auto [x, y] = m_walkStick;
            if (n == 0) {
                Down(x, y);
                ++m_touchesSince;
            } else if (n <= 4) {
                MoveTo(x + m_walkDx * n / 4, y + m_walkDy * n / 4);
            } else if (n >= m_actLength) {
                const float moved = player.GetPosition().getDistanceFrom(m_walkFrom);
                const bool checked = OnFoot(level) && !player.IsDead() && m_actLength >= 20 &&
                                     std::hypot(double(m_walkDx), double(m_walkDy)) >= 30.0;
                if (checked && moved < 0.2f) {
                    m_stuckDirs.insert(DirectionOf(m_walkDx, m_walkDy));
                    if (++m_stuckWalks >= 4 && m_stuckDirs.size() >= 3) {
                        char text[240];
                        std::snprintf(text, sizeof(text),
                                      "the walk stick does not walk: %d drags in turn from its centre (%d, %d), "
                                      "%d ways round, moved the player %.2f at most (the player on foot, the "
                                      "stick live)",
                                      m_stuckWalks, x, y, int(m_stuckDirs.size()), m_stuckMost);
                        Fail(text);
                        return;
                    }
                    m_stuckMost = std::max(m_stuckMost, moved);
                } else if (checked) {
                    m_stuckWalks = 0;
                    m_stuckMost = 0.0f;
                    m_stuckDirs.clear();
                }
                EndAct();
            }
            return;
        }
        case LOOK: {
            if (n == 0) {
                const auto [x, y] = LookPlace(level);
                Down(x, y);
                ++m_touchesSince;
            } else if (n >= m_actLength) {
                EndAct();
            } else {
                MoveTo(m_fx + m_lookStepX, m_fy + m_lookStepY);
            }
            return;
        }
        case FIRE: {
            CButton* fire = Fire(level);
            if (fire == nullptr) {
                EndAct();
                return;
            }
            const auto [x, y] = Centre(*fire);
            if (m_fireTaps) {
                if (n % 4 == 0)
                    Down(x, y), ++m_touchesSince, m_readyPresses += ReadyToFire() ? 1 : 0;
                else if (n % 4 == 2)
                    Up();
            } else if (n == 0) {
                Down(x, y);
                ++m_touchesSince;
                m_readyPresses += ReadyToFire() ? 1 : 0;
            } else if (n < m_actLength && Chance(20)) {
                MoveTo(m_fx + Between(-6, 6), m_fy + Between(-3, 3));
            }
            if (n >= m_actLength + 8) {  // the shots of the last press have gone
                int clip = 0, weapon = -1;
                const int rounds = Rounds(clip, weapon);
                // (With the walk stick gone, the player is held: the catcher's FIRE fights back.)
                // A press is a shot only when the weapon is ready for one: one made while the
                // last shot's fire clip still plays, a reload runs or the weapon is lowered (a
                // power used, a weapon change) is dropped, and a finger held on does not fire
                // when the weapon is ready again (a press fires, a hold fires only a weapon of
                // continuous fire). The check counts the presses made with the weapon ready.
                const bool checked = OnFoot(level) && Stick(level) != nullptr && !player.IsDead() && m_clipBefore > 0 &&
                                     weapon == m_weaponBefore && m_roundsBefore >= 0 && m_readyPresses > 0;
                if (checked && rounds == m_roundsBefore) {
                    if (++m_dryFires >= 2) {
                        Fail("FIRE does not fire: two presses in turn at (" + std::to_string(x) + ", " +
                             std::to_string(y) + "), made with the weapon ready and " + std::to_string(m_clipBefore) +
                             " rounds in the clip, left them as they were");
                        return;
                    }
                } else if (checked) {
                    m_dryFires = 0;
                }
                EndAct();
            } else if (n == m_actLength) {
                Up();
            }
            return;
        }
        case FIGHT: {
            CGameObject* enemy = NearestEnemy(level, player);
            CButton* fire = Fire(level);
            if (enemy == nullptr || n >= m_actLength || fire == nullptr) {
                EndAct();
                return;
            }
            FightStep(player, *fire, *enemy, n);
            return;
        }
        case HOLD: {
            if (n == 0) {
                Down(m_holdX, m_holdY);
                ++m_touchesSince;
            } else if (n >= m_actLength) {
                EndAct();
            } else if (m_holdDrag) {
                MoveTo(m_fx + Between(-12, 12), m_fy + Between(-12, 12));
            }
            return;
        }
        case WAIT:
            if (n >= m_actLength)
                EndAct();
            return;
        }
    }

    // One frame of a fight by FIRE: the finger put on it, dragged to turn the player onto the
    // enemy, lifted and put down again to shoot once on target, and at the end of its drag.
    void FightStep(CGameObject& player, CButton& fire, CGameObject& enemy, int n)
    {
        const auto [cx, cy] = Centre(fire);
        if (!m_down) {
            Down(cx, cy);
            ++m_touchesSince;
            return;
        }
        const float error = YawError(player, enemy.GetPosition());
        const float distance = std::sqrt(enemy.GetPosition().getDistanceFromSQ(player.GetPosition()));
        const float tolerance = std::max(1.0f, std::atan2(0.5f, distance) * 180.0f / 3.14159265f);
        if (std::fabs(error) < tolerance) {
            if (n % 4 == 0)
                Up();
            return;
        }
        const int step = std::max(-12, std::min(12, int(-error)));
        if (step == 0 || m_fx + step < cx - 90 || m_fx + step > cx + 90) {
            Up();
            return;
        }
        MoveTo(m_fx + step, m_fy);
    }

    static int DirectionOf(int dx, int dy)
    {
        return std::abs(dx) > std::abs(dy) ? (dx > 0 ? 1 : 3) : (dy > 0 ? 2 : 0);
    }

    // A place to put the look finger: in the look control when the layout has one, on no other
    // control.
    std::pair<int, int> LookPlace(CLevel& level)
    {
        const std::vector<CButton*> buttons = ScreenButtons();
        CBaseControlScheme* scheme = Scheme(level);
        CButton* look = scheme != nullptr ? scheme->GetRotateControl() : nullptr;
        for (int tries = 0; tries < 20; ++tries) {
            int x = Between(200, ScreenW - 200), y = Between(120, ScreenH - 120);
            if (look != nullptr && look->IsEnabled() && look->m_rect.getWidth() > 0) {
                x = Between(look->m_rect.UpperLeftCorner.X, look->m_rect.LowerRightCorner.X - 1);
                y = Between(look->m_rect.UpperLeftCorner.Y, look->m_rect.LowerRightCorner.Y - 1);
            }
            bool onAnother = false;
            for (CButton* b : buttons)
                onAnother = onAnother || (b != look && b->m_rect.isPointInside({short(x), short(y)}));
            if (!onAnother)
                return {x, y};
        }
        return {ScreenW / 2, ScreenH / 2 - 60};
    }

    // The nearest thing of another side than the player's that can be hurt and stands, in the
    // player's zone (or with no zone) and within 30 units.
    static CGameObject* NearestEnemy(CLevel& level, CGameObject& player)
    {
        CGameObject* nearest = nullptr;
        float best = 30.0f * 30.0f;
        CZonesManager* zones = level.GetZonesManager();
        if (zones == nullptr)
            return nullptr;
        CZone* zone = player.GetZone();
        for (const auto& z : zones->GetZones()) {
            if (zone != nullptr && z.get() != zone)
                continue;
            for (CGameObject* o : z->m_objects) {
                if (o == nullptr || o == &player || o->IsPlayer() || o->m_team == 1 || !o->IsEnabled() ||
                    !o->IsVisible() || o->IsDead() || o->GetHealth() <= 0.0f ||
                    o->GetComponent(CHealthComponent::TYPE) == nullptr)
                    continue;
                const float d = o->GetPosition().getDistanceFromSQ(player.GetPosition());
                if (d < best) {
                    best = d;
                    nearest = o;
                }
            }
        }
        return nearest;
    }

    // --- the screens around the level ---
    void OtherScreen(int top)
    {
        if (m_down && top != GSK_INGAME)
            Up();
        if (takeOver && takeOver(top))
            return;
        switch (top) {
        case GSK_SPLASH:
        case GSK_LOADING:
        case GSK_LOGO:
        case GSK_INTRO:
            if (m_topFrames % 8 == 3) {
                Tap(ScreenW / 2, ScreenH / 2);
                ++m_touchesSince;
            }
            return;
        case GSK_MENU:
            MainMenu();
            return;
        case -1:
            // The host's way into its match passes the list of hosts, which goes on by itself.
            if (m_road->lanHost && dynamic_cast<GS_ClientWaitingRoom*>(Application::GetInstance()->CurrentState()) &&
                m_topFrames < 300)
                return;
            break;
        case GSK_INGAME:
        case GSK_LOAD_MENU:
        case MissionRespawnKind:
        case 0:
            return;
        default:
            break;
        }
        // The in-game menu, its pages, the confirm box, the death screen, the end of the level,
        // any other: a tap on one of its controls every few frames, now and then the back key or
        // a tap anywhere; in the in-game menu, after a while, the menu key that closes it.
        if (m_topFrames % 10 != 9)
            return;
        if (top == GSK_INGAME_MENU && m_topFrames > 300 && Chance(30)) {
            Key(platform_KeyMenu);
            ++m_touchesSince;
            return;
        }
        const int roll = Below(100);
        if (roll < 6) {
            Key(platform_KeyBack);
        } else if (roll < 14) {
            Tap(Between(0, ScreenW - 1), Between(0, ScreenH - 1));
        } else {
            const std::vector<CButton*> buttons = ScreenButtons();
            if (buttons.empty()) {
                Tap(Between(0, ScreenW - 1), Between(0, ScreenH - 1));
            } else {
                const auto [x, y] = Centre(*buttons[std::size_t(Below(int(buttons.size())))]);
                Tap(x, y);
                ++m_report.menuTaps;
            }
        }
        ++m_touchesSince;
    }

    // The main menu: the road's way into its level, PLAY or PROVING GROUNDS and the level's
    // button; if the screen did not move on, the back key and again.
    void MainMenu()
    {
        const int n = m_topFrames;
        if (m_road->lanHost) {
            // LOCAL GAME, then HOST A MATCH, each once its screen has stood a while.
            CMenuManager* menus = CMenuManager::Singleton;
            const int screen = menus != nullptr ? menus->GetTopScreenId() : 0;
            if (n % 40 != 20)
                return;
            if (screen == sampledata::MainScreenId)
                Tap(sampledata::MainLocalGameButton.x, sampledata::MainLocalGameButton.y);
            else if (screen == sampledata::LocalGameScreenId)
                Tap(sampledata::LocalHostButton.x, sampledata::LocalHostButton.y);
            else
                Key(platform_KeyBack);
            ++m_touchesSince;
            return;
        }
        int slot = -1;
        if (m_road->lvc[0] != '\0')
            if (CLevelsManager* levels = CLevelsManager::Singleton)
                for (int i = 0; i < levels->GetLevelsCount() && slot < 0; ++i)
                    if (std::string(m_road->lvc) == levels->GetLevelFileName(i))
                        slot = i;
        const int cycle = n % 150;
        if (cycle == 10) {
            if (m_road->lvc[0] == '\0')
                Tap(sampledata::PlayButton.x, sampledata::PlayButton.y);
            else
                Tap(sampledata::ProvingMenuButton.x, sampledata::ProvingMenuButton.y);
            ++m_touchesSince;
        } else if (cycle == 40 && slot >= 0) {
            const sampledata::SPoint button = sampledata::ProvingSlotButton(slot);
            Tap(button.x, button.y);
            ++m_touchesSince;
        } else if (cycle == 120) {
            Key(platform_KeyBack);
            Tap(sampledata::BackButton.x, sampledata::BackButton.y);
            ++m_touchesSince;
        }
    }

    static constexpr int platform_KeyMenu = 139;
    static constexpr int platform_KeyBack = 158;

    SWanderOptions m_options;
    SWanderReport& m_report;
    const SWanderRoad* m_road = nullptr;
    std::uint64_t m_rng;
    int m_frame = 0;
    int m_lastTop = 0;
    int m_topFrames = 0;
    bool m_loadingSeen = true;
    int m_entryFrames = 0;
    bool m_failed = false;
    int m_afterFailure = 0;
    double m_lastCpu = 0.0;
    int m_shotFrame = -1;  // the frame whose end saves a picture
    // The finger.
    bool m_down = false;
    int m_fx = 0, m_fy = 0;
    int m_touchesSince = 0;
    // The screen's sampled picture and since when it has been the same.
    std::uint64_t m_sameHash = 0;
    long long m_sameSince = 0;  // ms of the game's clock
    int m_outside = 0;
    std::string m_objectiveMissing;
    int m_objectiveAtCheck = -1;
    // The act.
    EAct m_act = NONE;
    int m_actFrames = 0, m_actLength = 0;
    int m_walkDx = 0, m_walkDy = 0;
    std::pair<int, int> m_walkStick{0, 0};
    vantry::core::vector3df m_walkFrom;
    int m_stuckWalks = 0;
    float m_stuckMost = 0.0f;
    std::set<int> m_stuckDirs;
    int m_lookStepX = 0, m_lookStepY = 0;
    bool m_fireTaps = false;
    int m_roundsBefore = -1, m_clipBefore = 0, m_weaponBefore = -1, m_dryFires = 0;
    int m_readyPresses = 0;  // the presses of a FIRE act made with the weapon ready (ReadyToFire)
    int m_holdX = 0, m_holdY = 0;
    bool m_holdDrag = false;
};

} // namespace e2e
