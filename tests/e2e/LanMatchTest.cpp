// Game processes play the match level "Yard" on 127.0.0.1: one hosts from the main menu, the
// others (one, then two) open the host list, join the host they find, load the level, sync their
// clocks, and all play until the host's rules see a kill reach the score limit and show the end
// of the match with the same scores everywhere. With two clients, positions flow every way,
// player 1 turns its view onto player 2's body and taps FIRE, a shot at a time, until player 2
// has less than a shot's health left: its weapon sends each shot, the host flies it against
// player 2's body (the sample set's remote player) and takes its health. Then player 1 walks
// straight at player 2 across the floor and taps the HUD's melee button: its device sends the
// blows, the host judges them against player 2's body and announces the melee kill, which every
// HUD shows as a kill line with the melee icon; player 2 turns
// twice early on, and player 1's device turns its body each time; player 2 asks to respawn,
// comes back on every device, walks back within the pistol's reach (through the doorways: the
// rooms it passes follow it by their portals) and falls again to player 1's shots at the score
// limit of two; then every player leaves the results for the menus, the host first (a client ends its
// match's communication as its results open, so it hears no goodbye there: its player continues
// by the results' button). Every player stands on its spawn room's floor a second into the
// match. In the capture-the-flag run the host's player walks onto the other team's flag and
// back onto its own, and every process ends with that one capture in its team's score. In the
// freeze run the host's rules freeze player 2 (which then neither fires nor moves, and only
// looks round) and then the host's own player: team 1 is all frozen, the round is team 2's,
// and the losers come back at spawn points; a second such round ends the match. In the
// last run the host's player quits in the middle of the match from its in-game menu: its
// goodbye reaches the client, which shows the lost connection and goes back to the menus by
// its button.
//
// The test re-runs its own program once per process (the processes' test below, told its part
// by the environment), each process the real program headless (OVGame, Application, the real states,
// transport and manager) in a run folder of its own with a real clock, talking through real UDP
// sockets. The transport's ports are the game's fixed ones, so the test first moves into a
// network namespace of its own (loopback only) that the processes inherit: programs running
// beside it under ctest -j never meet these ports. Without one the test is skipped.
//
// In the touch run each player goes by touches alone, from the main menu through the sample
// menus' local game screen: the host presses HOST A MATCH, the client JOIN A MATCH, the first
// row of the host list and JOIN. The other runs go by the screens' events: the client's process
// hands the host-list screen a table of its own (the screen's widgets may be set), which the
// screen fills from the discovery, selects the first row and presses Join. In the match of two the kill is the
// weapons' match hook on the host (what a lethal hit calls) naming the client's player: there
// the host spawns out of the pistol's reach.
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CTabControl.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/level/CZone.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_LoadMenu.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "platform/DeviceServices.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/NetworkFixture.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMatchPlayer.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const char* const LanRoleVar = "OV_LANMATCH_ROLE";
const char* const LanSetVar = "OV_LANMATCH_SAMPLE_SET";
const char* const LanOutVar = "OV_LANMATCH_OUT";
const char* const LanShotVar = "OV_LANMATCH_SHOTS";
const char* const LanHostRecordVar = "OV_LANMATCH_HOST_RECORD";
const char* const LanClientsVar = "OV_LANMATCH_CLIENTS";
const char* const LanModeVar = "OV_LANMATCH_MODE";
// The pistol's shots that empty a remote player's full health (100 points, 12 a hit).
const int LanShotsPerKill =
    int(std::ceil(sampledata::MatchRemotePlayerHealth / sampledata::MissionPlayerShotDamage));
static_assert(sampledata::MatchRemotePlayerHealth == sampledata::MissionPlayerHealth,
              "a player dies of as many shots on its own device as its host counts");
// The kill feed's icon of a kill by melee.
const int LanMeleeKillIcon = 139;

std::string LanEnv(const char* name)
{
    return e2e::EnvText(name);
}

using SLanRecord = e2e::SProcessRecord;

// The finger of a player who shoots another: its step (turn the view, put the finger on FIRE,
// lift it), where FIRE is, and the shots its weapon fired (counted by the rounds that left the
// clip; a respawn's full clip is not a shot).
struct SLanFire
{
    enum EStep { TURN, TURNING, PRESS, LIFT };
    EStep step = TURN;
    bool down = false;
    int centreX = 0, centreY = 0;
    int lastClip = -1;
    int shots = 0;
    vantry::core::vector3df aim; // where the last turn of the view went
};

// The player's weapon in hand, or null.
CWeaponComponent* LanWeaponInHand()
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    return weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
}

// Counts the rounds that left the weapon's clip since the last frame.
void LanCountShots(SLanFire& fire)
{
    const CWeaponComponent* weapon = LanWeaponInHand();
    const int clip = weapon != nullptr ? weapon->GetClipAmmo(0) : -1;
    if (clip >= 0 && fire.lastClip >= 0 && clip < fire.lastClip)
        fire.shots += fire.lastClip - clip;
    fire.lastClip = clip;
}

// The finger lifted, if it is down.
void LanFireLift(SLanFire& fire)
{
    if (fire.down)
        e2e::Finger(platform::SScriptStep::Release, fire.centreX, fire.centreY);
    fire.down = false;
    fire.step = SLanFire::TURN;
}

// One frame of this device's player shooting `target` as a person does: the view turns onto the
// other player's body where this device draws it (a short turn through the player's own look, as
// the automatic look-at makes it), then a finger taps FIRE, a shot a tap, and the view turns
// again before the next tap. The body is drawn a render delay behind the newest place its device
// sent, so a step it took just now shows later: when the body has moved during the turn, the
// view turns again before the finger comes down.
void LanFireStep(const MpPlayer& target, SLanFire& fire)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
    auto* look = self != nullptr ? dynamic_cast<PlayerComponent*>(self->GetComponent(PlayerComponent::TYPE)) : nullptr;
    CWeaponComponent* weapon = LanWeaponInHand();
    const CGameObject* body = target.GetObject();
    if (look == nullptr || weapon == nullptr || body == nullptr)
        return;
    if (fire.centreX == 0) {
        CLevelInterfaces* interfaces = level->GetInterfaces();
        CLevelInterfaceNormal* normal = interfaces ? interfaces->Normal() : nullptr;
        CBaseControlScheme* scheme = normal ? normal->GetControlScheme() : nullptr;
        CButton* button = scheme ? scheme->GetShootControl() : nullptr;
        if (button == nullptr)
            return;
        fire.centreX = (button->m_rect.UpperLeftCorner.X + button->m_rect.LowerRightCorner.X) / 2;
        fire.centreY = (button->m_rect.UpperLeftCorner.Y + button->m_rect.LowerRightCorner.Y) / 2;
    }
    // The middle of the other's body, half its eye height over its feet.
    const vantry::core::vector3df aim =
        body->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, self->GetHeight() * 0.5f);
    switch (fire.step) {
    case SLanFire::TURN:
        look->LookAt(aim, 150, 0);
        fire.aim = aim;
        fire.step = SLanFire::TURNING;
        break;
    case SLanFire::TURNING:
        if (!look->IsLookAtRunning())
            fire.step = aim.getDistanceFrom(fire.aim) > 0.5f ? SLanFire::TURN : SLanFire::PRESS;
        break;
    case SLanFire::PRESS:
        // A tap while the last shot still plays would be lost: the finger waits for the weapon.
        if (!weapon->CanFire(0))
            break;
        e2e::Finger(platform::SScriptStep::Touch, fire.centreX, fire.centreY);
        fire.down = true;
        fire.step = SLanFire::LIFT;
        break;
    case SLanFire::LIFT:
        LanFireLift(fire);
        break;
    }
}

// Calls its function when it goes out of scope, on every way out of a block.
struct SLanOnReturn
{
    std::function<void()> call;
    ~SLanOnReturn() { call(); }
};

// A height to the centimetre, as text ("0.05").
std::string LanRounded(float z)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(z));
    return text;
}

// Where FIRE is on this device's screen (once found, kept in `fire`); false without it.
bool LanFindFire(SLanFire& fire)
{
    if (fire.centreX != 0)
        return true;
    CLevel* level = CLevel::GetLevel();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    CLevelInterfaceNormal* normal = interfaces ? interfaces->Normal() : nullptr;
    CBaseControlScheme* scheme = normal ? normal->GetControlScheme() : nullptr;
    CButton* button = scheme ? scheme->GetShootControl() : nullptr;
    if (button == nullptr)
        return false;
    fire.centreX = (button->m_rect.UpperLeftCorner.X + button->m_rect.LowerRightCorner.X) / 2;
    fire.centreY = (button->m_rect.UpperLeftCorner.Y + button->m_rect.LowerRightCorner.Y) / 2;
    return true;
}

// One frame of this device's player while the host keeps it frozen: it taps FIRE; after 20
// frozen frames it notes what its controls allow, the rounds its weapon fired and how far it
// went. Freed, it notes that its controls came back.
void LanFrozenStep(const MpPlayer& me, SLanFire& fire, int& frozenFrames, bool& freedSeen,
                   vantry::core::vector3df& frozenAt, std::ofstream& out)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
    if (self == nullptr)
        return;
    LanCountShots(fire);
    if (!me.m_frozen) {
        if (frozenFrames > 0 && !freedSeen) {
            freedSeen = true;
            LanFireLift(fire);
            out << "fact freed-controls=move" << int(CBaseControlScheme::m_bMoveControlEnabled) << "-shoot"
                << int(CBaseControlScheme::m_bShootControlEnabled) << "\n" << std::flush;
        }
        frozenFrames = 0;
        return;
    }
    if (++frozenFrames == 1) {
        freedSeen = false;
        fire.shots = 0;
        frozenAt = self->GetPosition();
    }
    if (frozenFrames <= 20 && LanFindFire(fire)) {
        if (frozenFrames % 4 == 1) {
            e2e::Finger(platform::SScriptStep::Touch, fire.centreX, fire.centreY);
            fire.down = true;
        } else if (frozenFrames % 4 == 3) {
            LanFireLift(fire);
        }
    }
    if (frozenFrames == 20) {
        out << "fact frozen-controls=move" << int(CBaseControlScheme::m_bMoveControlEnabled) << "-shoot"
            << int(CBaseControlScheme::m_bShootControlEnabled) << "-look" << int(CBaseControlScheme::m_bRotateControlEnabled)
            << "\n";
        out << "fact frozen-shots=" << fire.shots << "\n";
        out << "fact frozen-moved=" << LanRounded(self->GetPosition().getDistanceFrom(frozenAt)) << "\n" << std::flush;
    }
}

// One frame of this device's player walking to `place` at 1 unit a frame, as a person walks: on
// the yard's middle line (y 0, where the doorways between its rooms are) while another room
// may lie between, then across. Its body passes the doorways, so its zone and the zone the
// level shows follow it by the portals. True once it stands there.
bool LanWalkTo(const vantry::core::vector3df& place)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
    if (self == nullptr)
        return false;
    const vantry::core::vector3df at = self->GetPosition();
    vantry::core::vector3df next(place.X, place.Y, at.Z);
    if (std::fabs(place.X - at.X) > 2.0f)
        next = std::fabs(at.Y) > 0.1f ? vantry::core::vector3df(at.X, 0.0f, at.Z) : vantry::core::vector3df(place.X, 0.0f, at.Z);
    vantry::core::vector3df step = next - at;
    if (step.getLength() < 0.01f)
        return true;
    if (step.getLength() > 1.0f)
        step.setLength(1.0f);
    self->SetPosition(at + step);
    return false;
}

// This device's player, when it stands more than 12 or less than 4 units from `other`, walks to
// 8 units beside it (across the room's width, towards the room's middle).
void LanWalkBeside(const vantry::core::vector3df& other)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
    if (self == nullptr)
        return;
    const float apart = self->GetPosition().getDistanceFrom(other);
    if (apart >= 4.0f && apart <= 12.0f)
        return;
    LanWalkTo(other + vantry::core::vector3df(0.0f, other.Y < 0.0f ? 8.0f : -8.0f, 0.0f));
}

// How many of a match's loading-screen lines (the player, the mode and the three rules; their
// bottoms at y = 150, 170 ... 230 from the top of the 600-pixel screen, from x = 28) show white
// text on the frame just drawn.
int LoadingMatchLinesDrawn()
{
    e2e::SFramePixels frame;
    if (!e2e::ReadFrame(frame) || frame.Height < 240 || frame.Width < 420)
        return 0;
    int lines = 0;
    for (int line = 0; line < 5; ++line) {
        int white = 0;
        for (int y = 150 + 20 * line - 18; y < 150 + 20 * line; ++y) {
            const unsigned char* row = frame.Rgba + std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) * 4;
            for (int x = 28; x < 420; ++x)
                white += row[4 * x] > 160 && row[4 * x + 1] > 160 && row[4 * x + 2] > 160;
        }
        lines += white > 40;
    }
    return lines;
}

// The yaws (degrees) player 2 turns to.
const float LanTurns[2] = {90.0f, 200.0f};
// A body's yaw as another device draws it is near the yaw its player turned to: the positions
// carry it in steps of 360 / 255 degrees, and the player's own look settles it by a degree or
// two.
bool LanNearYaw(float drawn, float turned)
{
    return std::fabs(std::remainder(drawn - turned, 360.0f)) < 4.0f;
}

// A finger's tap on a screen button: down on its middle, lifted two frames later.
struct SLanTap
{
    int releaseAt = -1, x = 0, y = 0;

    void Tap(const CButton& button, int frame)
    {
        x = (button.m_rect.UpperLeftCorner.X + button.m_rect.LowerRightCorner.X) / 2;
        y = (button.m_rect.UpperLeftCorner.Y + button.m_rect.LowerRightCorner.Y) / 2;
        e2e::Finger(platform::SScriptStep::Touch, x, y);
        releaseAt = frame + 2;
    }
    // Each frame: lifts the finger when its time has come.
    void Frame(int frame) const
    {
        if (frame == releaseAt)
            e2e::Finger(platform::SScriptStep::Release, x, y);
    }
};

// The finger of a player who closes in on another and strikes it with the melee power: how
// far it stops from the other's body, whether its view has turned onto it there, its taps on
// the HUD's special-power button, and the uses it started.
struct SLanMelee
{
    static constexpr float Apart = 1.5f;
    bool turned = false;
    SLanTap tap;
    int nextTapAt = 0;  // a use the power has not started yet is not asked for twice
    int uses = 0;
};

// One frame of this device's player finishing `target` by melee, as a person does: it walks
// straight at the other's body on the floor, at half a unit a frame, until it stands
// SLanMelee::Apart from it, turns its view onto the body's middle and taps the HUD's
// special-power button (the melee strike) whenever the power can be used again.
void LanMeleeStep(const MpPlayer& target, SLanMelee& melee, int frame)
{
    melee.tap.Frame(frame);
    CLevel* level = CLevel::GetLevel();
    CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
    PlayerComponent* look = level != nullptr ? level->GetPlayerComponent() : nullptr;
    const CGameObject* body = target.GetObject();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    CLevelInterfaceNormal* hud = interfaces != nullptr ? interfaces->Normal() : nullptr;
    if (self == nullptr || look == nullptr || body == nullptr || hud == nullptr || look->GetPowerManager() == nullptr)
        return;
    vantry::core::vector3df toward = body->GetPosition() - self->GetPosition();
    toward.Z = 0.0f;
    const float apart = toward.getLength();
    if (apart > SLanMelee::Apart + 0.05f) {
        toward.setLength(std::min(0.5f, apart - SLanMelee::Apart));
        self->SetPosition(self->GetPosition() + toward);
        melee.turned = false;
        return;
    }
    if (!melee.turned) {
        look->LookAt(body->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, self->GetHeight() * 0.5f), 150, 0);
        melee.turned = true;
        return;
    }
    const CButtonSweep* button = hud->GetSpecialPowerSelector();
    if (look->IsLookAtRunning() || frame < melee.nextTapAt || button == nullptr || !button->IsEnabled() ||
        !look->GetPowerManager()->CanUsePower(true))
        return;
    melee.tap.Tap(*button, frame);
    melee.nextTapAt = frame + 30;
    ++melee.uses;
}

// The feed's line on this device's HUD now, as a free-for-all shows it (none without a level).
CLevel::SMpFeedLine LanFeedLine(MpManager& mp)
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

// A player who goes to the match by touches alone, where the sample menus put their buttons:
// LOCAL GAME on the main menu, then HOST A MATCH; or JOIN A MATCH, the first row of the host
// list once the host is listed, and JOIN. Each touch waits until the menus' top screen has
// stood for a while (its buttons are live) and the touch before has been handled. Each screen
// the menus show is written to the record.
struct SLanTouchRoad
{
    int lastScreen = -1;
    int screenFrames = 0;
    int lastTapFrame = -100;
    long long listedSince = -1;

    void Step(bool host, const std::string& top, int frame, long long nowMs, std::ostream& out)
    {
        CMenuManager* menus = CMenuManager::Singleton;
        const int screen = menus != nullptr ? menus->GetTopScreenId() : 0;
        screenFrames = screen == lastScreen ? screenFrames + 1 : 0;
        if (screen != lastScreen && screen != 0)
            out << "screen " << screen << "\n" << std::flush;
        lastScreen = screen;
        if (menus == nullptr || screenFrames < 10 || frame - lastTapFrame < 10)
            return;
        auto tap = [&](const sampledata::SButtonCentre& at) {
            e2e::Finger(platform::SScriptStep::Tap, at.x, at.y);
            lastTapFrame = frame;
        };
        if (top == "menu" && screen == sampledata::MainScreenId) {
            tap(sampledata::MainLocalGameButton);
        } else if (top == "menu" && screen == sampledata::LocalGameScreenId) {
            tap(host ? sampledata::LocalHostButton : sampledata::LocalJoinButton);
        } else if (top == "host-list") {
            const auto* table = dynamic_cast<const CMenuTable*>(menus->FindObject(GS_ClientWaitingRoom::TABLE));
            const IMenuObject* refresh = menus->FindObject(GS_ClientWaitingRoom::REFRESH_BUTTON);
            if (listedSince < 0)
                listedSince = nowMs;
            if (table != nullptr && table->GetUsedRows() >= 1 && table->GetSelected() < 0) {
                tap(sampledata::HostListFirstRow);
            } else if (table != nullptr && table->GetSelected() >= 0) {
                tap(sampledata::HostListJoinButton);
            } else if (refresh != nullptr && refresh->m_enabled && nowMs - listedSince > 2000) {
                // The discovery's bursts were spent before the host answered: REFRESH.
                listedSince = nowMs;
                tap({512, 558});
            }
        }
    }
};

// The host's player leaving in the middle of the match, and its client meeting it: where each
// is on its way.
struct SLanQuit
{
    bool menuOpened = false;
    bool quitPressed = false;
    bool left = false;  // the host said yes, or the client pressed the lost connection's button
};

// The device's back key pressed and let go at the next frame.
void LanBackKey()
{
    platform::SScriptStep key;
    key.Kind = platform::SScriptStep::Key;
    key.Frame = platform::ScriptFrame() + 1;
    key.Code = 12;
    platform::AddScriptStep(key);
}

// One step of the leaving, on a frame when the top state has stood for a few frames (its
// buttons are live) and the last tap is a few frames old. The host's player, once the match has
// run (`playing`), presses the device's back key (the in-game menu opens), taps the options
// page's header and its quit button, and answers the box that asks with the back key (yes).
// The client's player presses the button of the lost-connection screen when it comes.
void LanQuitStep(bool host, bool playing, int frame, SLanTap& tap, SLanQuit& quit)
{
    vqGameState* top = Application::GetInstance()->CurrentState();
    if (host && playing && !quit.menuOpened && e2e::NetworkTopName() == "in-game") {
        quit.menuOpened = true;
        LanBackKey();
    } else if (auto* menu = host && !quit.quitPressed ? dynamic_cast<GS_InGameMenu*>(top) : nullptr) {
        // The menu opens on its first page: the options page's header first, then its quit.
        if (menu->m_tabControl->GetCurrentTab() != menu->m_optionsTabIndex) {
            tap.Tap(*menu->m_tabControl->GetTab(menu->m_optionsTabIndex), frame);
        } else {
            quit.quitPressed = true;
            tap.Tap(*menu->m_quitButton, frame);
        }
    } else if (host && quit.quitPressed && !quit.left && dynamic_cast<GS_Confirm*>(top) != nullptr) {
        quit.left = true;
        LanBackKey();
    } else if (auto* lost = dynamic_cast<GS_ConnectionLost*>(top)) {
        if (!host && !quit.left) {
            quit.left = true;
            tap.Tap(*lost->m_okButton, frame);
        }
    }
}

// Whether a process's record shows that top state.
bool LanRecordShows(const std::string& path, const std::string& top)
{
    return e2e::RecordShows(path, top);
}

// How many lines of the processes' records begin with `prefix`.
int LanRecordLines(const std::vector<std::string>& paths, const std::string& prefix)
{
    int n = 0;
    for (const std::string& path : paths) {
        std::ifstream record(path);
        for (std::string line; std::getline(record, line);)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

bool LanAllShow(const std::vector<std::string>& paths, const std::string& top)
{
    for (const std::string& path : paths)
        if (!LanRecordShows(path, top))
            return false;
    return true;
}

// Whether a process's record shows the menus after the results.
bool LanRecordLeftResults(const std::string& path)
{
    std::ifstream record(path);
    bool results = false;
    for (std::string line; std::getline(record, line);) {
        results = results || line == "top results";
        if (results && line == "top menu")
            return true;
    }
    return false;
}

class LanMatchTest : public e2e::CRunFolderTest
{
protected:
    // A process of the match takes the sample set its parent built.
    static void SetUpTestSuite()
    {
        const std::string set = LanEnv(LanSetVar);
        if (!set.empty())
            SampleSet() = set;
        else
            e2e::CRunFolderTest::SetUpTestSuite();
    }

    // Starts this program again as one process of the match; its output goes to `log`.
    static pid_t SpawnProcess(const std::string& role, int clients, const std::string& out, const std::string& shots,
                              const std::string& hostRecord, const std::string& log, const std::string& mode)
    {
        const std::vector<std::string> vars = {std::string(LanRoleVar) + "=" + role,
                                               std::string(LanSetVar) + "=" + SampleSet(),
                                               std::string(LanOutVar) + "=" + out,
                                               std::string(LanShotVar) + "=" + shots,
                                               std::string(LanHostRecordVar) + "=" + hostRecord,
                                               std::string(LanClientsVar) + "=" + std::to_string(clients),
                                               std::string(LanModeVar) + "=" + mode};
        return e2e::SpawnTestProcess("LanMatchTest.OneProcessOfTheMatch", "OV_LANMATCH_", vars, log);
    }

    // Waits for the process until the deadline; it is ended when still running then. Its exit
    // status, or -1.
    static int WaitProcess(pid_t pid, std::chrono::steady_clock::time_point deadline)
    {
        return e2e::WaitTestProcess(pid, deadline);
    }
};

// --- One process of the match (run by the test below; skipped when run alone) ---

TEST_F(LanMatchTest, OneProcessOfTheMatch)
{
    const std::string role = LanEnv(LanRoleVar);
    if (role.empty())
        GTEST_SKIP() << "a process of the two-process match; the match test runs it";
    const bool host = role == "host";
    const int clients = std::atoi(LanEnv(LanClientsVar).c_str());
    const std::string shots = LanEnv(LanShotVar);
    // With two clients the whole script runs: player 1 fires its shots at player 2 (the host
    // forwards them to player 2), dies, asks to come back and dies again at the score limit of
    // two.
    const bool full = clients >= 2;
    // Capture the flag instead: the host's player runs to the other team's flag, takes it and
    // brings it home, which ends the match at its score limit of one capture.
    const bool ctf = LanEnv(LanModeVar) == "ctf";
    // A freeze game instead: the host's rules freeze player 2, then the host's own player, which
    // leaves team 1 all frozen and gives the round to player 1's team 2; the losers come back;
    // a second such round ends the match at its score limit of two rounds.
    const bool freeze = LanEnv(LanModeVar) == "freeze";
    // Both players go to the match by touching the menus' buttons, and leave once both play.
    const bool touch = LanEnv(LanModeVar) == "touch";
    SLanTouchRoad touchRoad;
    int frozenFrames = 0;
    int freezeStep = 0;
    bool freedSeen = false;
    vantry::core::vector3df frozenAt;
    std::ofstream out(LanEnv(LanOutVar));
    ASSERT_TRUE(out.good());

    // Discovery probes loopback only (the device's address is the second of the list, after
    // the loopback interface); the network counts as up inside the namespace.
    const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
    platform::SetIPv4Addresses(&addresses);
    platform::SetNetworkAvailability(1);
    Comms::s_nextProbeHost = 1;

    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    auto HostPlays = [] { return LanRecordShows(LanEnv(LanHostRecordVar), "in-game"); };
    std::string lastTop;
    int splashFrames = 0;
    int menuFrames = 0;
    int inGameFrames = 0;
    int playingFrames = 0;
    int endFrames = 0;
    bool asked = false;
    bool joined = false;
    bool killed = false;
    bool flagTaken = false;
    SLanFire fire;
    bool aimShown = false;
    bool turnSeen[2] = {false, false};
    int loadingLines = 0;
    bool killLineSeen = false;
    int killLineFrame = -1;
    // Player 2's first life: the shots player 1 awaits the hits of, since when it awaits the
    // last and the hits heard before it; the melee that finishes that life once the shots have
    // brought it low; the melee kill's line on this HUD; and player 2's note of how low it was.
    int shotsAwaited = 0;
    long long shotAwaitedSince = -1;
    int hitsBeforeShot = 0;
    SLanMelee melee;
    bool meleeLineSeen = false;
    bool broughtLow = false;
    int joinedRows = 0;
    long long listOpenedMs = -1;
    int refreshes = 0;
    CMenuTable hostTable;
    // The three-process match ends with everybody leaving the results for the menus, the host
    // first; the other runs end at the results.
    const bool leaves = full && !ctf && !freeze;
    bool factsWritten = false;
    bool continued = false;
    SLanTap tap;
    // The host leaves in the middle of the match: its player opens the in-game menu, presses
    // quit and says yes; its client's player meets the lost connection and presses its button.
    const bool hostQuits = LanEnv(LanModeVar) == "quit";
    SLanQuit quit;
    int topFrames = 0;
    int menuFramesAtEnd = 0;
    std::vector<std::string> clientRecords;
    const std::string recordFolder = LanEnv(LanOutVar).substr(0, LanEnv(LanOutVar).rfind('/') + 1);
    for (int i = 1; i <= clients; ++i)
        clientRecords.push_back(recordFolder + (i == 1 ? "client" : "client" + std::to_string(i)) + ".txt");

    SOVGameOptions options = Headless();
    auto setClock = [&] { e2e::RealMicros() = 1000000 + std::uint64_t(elapsedMs()) * 1000; };
    options.AfterFrame = [&](int frame) {
        // The real time, as the game reads it: the processes' clocks run together. It is set
        // again as this call returns, so that what the test does here (pictures, frame reads,
        // the other processes' records, its sleeps) never hands the next frame a clock late by
        // that long: a client's clock late while it answers its host's clock requests would
        // put its match clock that much ahead of the host's for the whole match.
        setClock();
        const SLanOnReturn clockOnReturn{setClock};
        const std::string top = e2e::NetworkTopName();
        topFrames = top == lastTop ? topFrames + 1 : 0;
        if (top != lastTop) {
            out << "top " << top << "\n" << std::flush;
            lastTop = top;
        }
        // The match's loading screen: the most of its five lines seen drawn on one frame (a
        // frame is read only until all five were seen: each read is slow on a loaded machine).
        if (top == "loading" && loadingLines < 5) {
            const int lines = LoadingMatchLinesDrawn();
            if (lines > loadingLines) {
                loadingLines = lines;
                out << "fact loading-lines=" << lines << "\n" << std::flush;
            }
        }
        MpManager* mp = MpManager::Singleton;
        if (top == "splash" && ++splashFrames == 3)
            ShotThenTap(shots + "/" + role + "-splash.png", 512, 300);
        // The client's player opens the host list once the host plays (its record says so),
        // as a person waits for the other to host before looking.
        if (top == "menu" && !host && menuFrames == 4 && !asked && !HostPlays()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        if (touch && top == "menu" && !host && !HostPlays()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        if (touch && top != "splash")
            touchRoad.Step(host, top, frame, elapsedMs(), out);
        if (touch && top == "in-game" && ++inGameFrames == 40)
            out << "fact touch-played=1\nfact own-id=" << (mp ? mp->m_nPlayerIdx : -1) << "\nfact local-mark="
                << (mp && mp->m_returnMarks[MpManager::RETURN_LOCAL_GAME] ? 1 : 0) << "\n" << std::flush;
        if (touch && inGameFrames >= 40 && (!host || LanRecordLines(clientRecords, "fact touch-played") >= clients))
            platform::ScriptExit();
        if (touch && elapsedMs() > 100000)
            platform::ScriptExit();
        if (touch) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            return;
        }
        if (top == "menu" && !asked && ++menuFrames == 5) {
            asked = true;
            if (host) {
                // The host's menu choices: the Yard, free-for-all, one kill ends it, two players.
                CMenuManager* menus = CMenuManager::Singleton;
                ASSERT_NE(nullptr, menus);
                menus->m_mpLevel = 0;
                menus->m_mpGameMode = ctf ? 2 : freeze ? 3 : 0;
                menus->m_mpScoreLimit = full && !ctf ? 2 : 1;
                menus->m_mpTimeLimit = 0;
                menus->m_mpMaxPlayers = clients + 1;
                e2e::SendToTop("StartMPLevelServer");
            } else {
                e2e::SendToTop("ChangeState: LocalWifiJoin");
            }
        }
        if (top == "host-list" && !joined) {
            auto* list = static_cast<GS_ClientWaitingRoom*>(Application::GetInstance()->CurrentState());
            list->m_table = &hostTable;
            if (listOpenedMs < 0)
                listOpenedMs = elapsedMs();
            if (hostTable.GetUsedRows() >= 1) {
                joinedRows = hostTable.GetUsedRows();
                joined = true;
                hostTable.SetSelected(0);
                e2e::SendToTop("Join");
            } else if (elapsedMs() - listOpenedMs > 2000) {
                // The discovery's bursts are spent before a busy host answered: the player
                // presses Refresh, which reads the answers and probes again.
                listOpenedMs = elapsedMs();
                ++refreshes;
                e2e::SendToTop("Refresh");
            }
        }
        if (top == "in-game") {
            ++inGameFrames;
            if (host && inGameFrames == 1 && !shots.empty())
                ShotThenTap(shots + "/host-ingame.png", -1, -1);
            if (!host && inGameFrames == 10 && !shots.empty())
                ShotThenTap(shots + "/" + role + "-ingame.png", -1, -1);
            // The host's rules: player 1 dies by the host's hand once every client plays.
            bool everyonePlays = mp != nullptr;
            for (int slot = 1; slot <= clients && everyonePlays; ++slot)
                everyonePlays = mp->m_inGame[slot];
            // (a second of play first, in which each client draws its frames)
            playingFrames = everyonePlays ? playingFrames + 1 : 0;
            MpPlayer* me = mp != nullptr ? mp->GetPlayer(0) : nullptr;
            if (ctf && host && me != nullptr && me->GetObject() != nullptr && playingFrames > 30) {
                // A run across the yard each way: to the other team's flag, and once carrying
                // it, back onto the own flag on its home base.
                const int other = me->m_team == 1 ? 2 : 1;
                const int target = me->m_carriedFlag == 0 ? other : me->m_team;
                if (me->m_carriedFlag != 0 && !flagTaken) {
                    flagTaken = true;
                    out << "fact flag-taken-at-frame=" << frame << "\n";
                }
                // It walks there through the rooms between.
                LanWalkTo(mp->GetMatchObjects().GetFlagHome(target));
            }
            // The match of two: the host's rules kill the client's player by the weapons' match
            // hook. The host spawns at one of the Yard's four points at random, up to 68 units
            // and a wall from its client: no pistol shot of either reaches the other.
            if (!full && !ctf && !hostQuits && host && !killed && playingFrames > 30) {
                killed = true;
                out << "fact kill-at-frame=" << frame << "\n";
                CombatMatch().OnKill(1, 0, 0, false, 0);
            }
            // Every player stands on the floor of its spawn's room a second into the match.
            if (inGameFrames == 20)
                if (CGameObject* self = CLevel::GetLevel() ? CLevel::GetLevel()->GetPlayer() : nullptr)
                    out << "fact standing-z=" << LanRounded(self->GetPosition().Z) << "\n" << std::flush;
            // The first kill line on this device's HUD: killer and victim as its feed names them.
            if (mp != nullptr && !killLineSeen) {
                const CLevel::SMpFeedLine line = LanFeedLine(*mp);
                if (line.kill) {
                    killLineSeen = true;
                    killLineFrame = inGameFrames;
                    out << "fact kill-line=" << line.nameA << "/" << line.nameB << "\n";
                }
            }
            // The line fades in over its first half second: its picture once it is whole.
            if (killLineSeen && inGameFrames == killLineFrame + 12 && !shots.empty())
                ShotThenTap(shots + "/" + role + "-killline.png", -1, -1);
            // The melee kill's line (the first kill, in the picture above): killer and victim,
            // and the feed's melee icon.
            if (mp != nullptr && !meleeLineSeen) {
                const CLevel::SMpFeedLine line = LanFeedLine(*mp);
                if (line.kill && line.iconFrame == LanMeleeKillIcon) {
                    meleeLineSeen = true;
                    out << "fact melee-kill-line=" << line.nameA << "/" << line.nameB << "\n" << std::flush;
                }
            }
            MpPlayer* one = mp != nullptr ? mp->GetPlayer(1) : nullptr;
            MpPlayer* two = mp != nullptr ? mp->GetPlayer(2) : nullptr;
            if (freeze && mp != nullptr && two != nullptr) {
                // The host's rules freeze as a hit of player 1 would: player 2 once every client
                // has played a while, then the host's own player once player 2 has tried its
                // controls frozen (team 1 all frozen: the round is team 2's); the second round
                // begins when player 2 was freed.
                if (host && freezeStep == 0 && LanRecordLines(clientRecords, "fact standing-z") == clients) {
                    CombatMatch().OnFreeze(2, 1);
                    freezeStep = 1;
                } else if (host && freezeStep == 1 && LanRecordLines(clientRecords, "fact frozen-controls") >= 1) {
                    CombatMatch().OnFreeze(0, 1);
                    freezeStep = 2;
                } else if (host && freezeStep == 2 && LanRecordLines(clientRecords, "fact freed-controls") >= 1) {
                    CombatMatch().OnFreeze(2, 1);
                    freezeStep = 3;
                } else if (host && freezeStep == 3 && LanRecordLines(clientRecords, "fact frozen-controls") >= 2) {
                    CombatMatch().OnFreeze(0, 1);
                    freezeStep = 4;
                }
                // Frozen, player 2 taps FIRE: nothing fires, and it stays where it froze.
                if (mp->m_nPlayerIdx == 2)
                    LanFrozenStep(*two, fire, frozenFrames, freedSeen, frozenAt, out);
            }
            if (full && !ctf && !freeze && one != nullptr && two != nullptr) {
                // Player 1 shoots at player 2 once its device shows player 2: it turns its
                // view onto player 2 and taps FIRE, a shot a tap, while both live. The weapon
                // tells the host, which flies the shot against player 2's body, takes its
                // health and, at the last hit, announces the kill; it also forwards each shot
                // to player 2.
                if (mp->m_nPlayerIdx == 1) {
                    LanCountShots(fire);
                    const bool twoShown = two->GetObject() != nullptr && two->GetObject()->IsEnabled();
                    // Player 2's first life takes one shot fewer than a kill; then, once player
                    // 2's record says the shots brought it that low, player 1 closes in and
                    // finishes it by melee. The hits are the damage the host announces (nobody
                    // else is hurt in this match): each shot of that life waits for its hit, or
                    // for 3 s without one (a miss), so that no shot more than needed is under way.
                    const bool meleeLife = two->m_deaths == 0;
                    const int lifeHits = mp->GetAppliedMessages(MP_MESSAGE_DAMAGE);
                    if (meleeLife && fire.shots > shotsAwaited) {
                        shotsAwaited = fire.shots;
                        shotAwaitedSince = elapsedMs();
                        hitsBeforeShot = lifeHits;
                    }
                    const bool awaiting = meleeLife && shotAwaitedSince >= 0 && lifeHits == hitsBeforeShot &&
                                          elapsedMs() - shotAwaitedSince < 3000;
                    const bool shotLow = meleeLife && lifeHits >= LanShotsPerKill - 1;
                    // That life's shots wait until player 2 has walked up to 12 units of player 1
                    // (it stops there, in player 1's room, and stays once hit), so that player 1
                    // closes in across the room's floor.
                    const CGameObject* self = CLevel::GetLevel() != nullptr ? CLevel::GetLevel()->GetPlayer() : nullptr;
                    const bool inRoom = !meleeLife || (self != nullptr && twoShown &&
                                                       self->GetPosition().getDistanceFrom(two->GetObject()->GetPosition()) <= 12.5f);
                    const bool ready = inGameFrames > 20 && twoShown && !two->m_received.empty() && !one->m_dead &&
                                       !two->m_dead;
                    // The shots wait until player 2's two turns were seen: a process that loaded
                    // later turns later, and a player 2 killed before its turns sends no look.
                    if (ready && turnSeen[0] && turnSeen[1] && !shotLow && !awaiting && inRoom)
                        LanFireStep(*two, fire);
                    else
                        LanFireLift(fire);
                    if (ready && shotLow && LanRecordLines(clientRecords, "fact brought-low") >= 1)
                        LanMeleeStep(*two, melee, frame);
                    // The view has turned onto player 2 for the first shot: what it shows.
                    if (fire.step == SLanFire::PRESS && fire.shots == 0 && !aimShown && !shots.empty()) {
                        aimShown = true;
                        ShotThenTap(shots + "/" + role + "-aim.png", -1, -1);
                    }
                }
                // Player 2 comes back by itself after its wait, on a spawn point the host picks,
                // maybe in the other base: then it walks back to 8 units beside player 1, where
                // the pistol reaches it.
                // Once hit it stands, so that player 1 closes in on a body that stays put.
                CGameObject* twoBody = two->GetObject();
                const auto* twoHealth =
                    twoBody != nullptr ? dynamic_cast<const CHealthComponent*>(twoBody->GetComponent(CHealthComponent::TYPE)) : nullptr;
                const bool unhurt = twoHealth != nullptr && twoHealth->GetHealth() >= twoHealth->GetMaxHealth();
                if (mp->m_nPlayerIdx == 2 && !two->m_dead && unhurt && !one->m_received.empty())
                    LanWalkBeside(one->m_received.back().Position());
                // Player 2 notes when the first life's shots brought it low (its health as its
                // device took the host's hits).
                if (mp->m_nPlayerIdx == 2 && two->m_deaths == 0 && !two->m_dead && twoHealth != nullptr && !broughtLow &&
                    twoHealth->GetHealth() <=
                        sampledata::MatchRemotePlayerHealth - (LanShotsPerKill - 1) * sampledata::MissionPlayerShotDamage + 0.5f) {
                    broughtLow = true;
                    out << "fact brought-low=" << LanRounded(twoHealth->GetHealth()) << "\n" << std::flush;
                }
                // Player 2 turns twice early in the match; player 1's device turns its body as
                // the positions tell, and its view shows it each way. Each turn is held until
                // player 1's record says its device drew it (a process that loaded later sees
                // it later), so that positions carry it whatever else turns the body.
                int turn = -1;
                if (mp->m_nPlayerIdx == 2 && inGameFrames >= 25)
                    for (int t = 1; t >= 0; --t)
                        if (LanRecordLines(clientRecords, "fact turn-seen-" + std::to_string(int(LanTurns[t]))) == 0)
                            turn = t;
                if (mp->m_nPlayerIdx == 2 && turn >= 0)
                    if (CGameObject* self = two->GetObject()) {
                        const vantry::core::vector3df r = self->GetRotation();
                        self->SetRotation(vantry::core::vector3df(r.X, r.Y, LanTurns[turn]));
                    }
                if (mp->m_nPlayerIdx == 1 && two->GetObject() != nullptr)
                    for (int t = 0; t < 2; ++t)
                        if (!turnSeen[t] && LanNearYaw(two->GetObject()->GetRotation().Z, LanTurns[t])) {
                            turnSeen[t] = true;
                            out << "fact turn-seen-" << int(LanTurns[t]) << "=1\n" << std::flush;
                            if (!shots.empty())
                                ShotThenTap(shots + "/" + role + "-turned-" + std::to_string(int(LanTurns[t])) + ".png", -1, -1);
                        }
            }
        }
        if (top == "results" && ++endFrames == 10) {
            if (!shots.empty())
                ShotThenTap(shots + "/" + role + "-end.png", -1, -1);
        }
        if ((endFrames == 15 || elapsedMs() > 60000 || (quit.left && top == "menu")) && !factsWritten) {
            factsWritten = true;
            if (mp) {
                out << "fact own-id=" << mp->m_nPlayerIdx << "\n";
                for (int id = 0; id <= clients; ++id)
                    if (MpPlayer* p = mp->GetPlayer(id))
                        out << "fact player" << id << "=" << p->m_kills << "/" << p->m_deaths << "\n";
                out << "fact team-scores=" << mp->m_teamScores[0] << "/" << mp->m_teamScores[1] << "\n";
                if (MpPlayer* p = mp->GetPlayer(0))
                    out << "fact host-captures=" << p->m_flagCaptures << "\n";
                out << "fact won=" << (GS_EndMultiplayer::LocalPlayerWon(*mp, GS_EndMultiplayer::Winner(*mp)) ? 1 : 0)
                    << "\n";
            }
            if (mp) {
                out << "fact shots-heard=" << mp->GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) << "\n";
                out << "fact shots-fired=" << fire.shots << "\n";
                out << "fact damage-heard=" << mp->GetAppliedMessages(MP_MESSAGE_DAMAGE) << "\n";
                out << "fact positions-heard=" << (mp->GetAppliedMessages(MP_MESSAGE_POSITIONS) > 0 ? 1 : 0) << "\n";
                out << "fact sync-state=" << mp->m_clientSyncState << "\n";
                out << "fact quit=" << (mp->GetComms() == nullptr ? 1 : 0) << "\n";
                out << "fact melee-uses=" << melee.uses << "\n";
                out << "fact melee-heard=" << mp->GetAppliedMessages(MP_MESSAGE_MELEE) << "\n";
                out << "fact respawns=" << mp->GetAppliedMessages(MP_MESSAGE_RESPAWN) +
                                               mp->GetAppliedMessages(MP_MESSAGE_REQUEST_RESPAWN)
                    << "\n";
            }
            out << "fact rows=" << joinedRows << "\n";
            out << "fact refreshes=" << refreshes << "\n" << std::flush;
            if ((!leaves && !hostQuits) || elapsedMs() > 60000)
                platform::ScriptExit();
        }
        // Leaving the results: the host's player continues once every client shows them; each
        // client's player continues once its host has gone back to its menus.
        if (leaves && top == "results" && factsWritten && !continued &&
            (host ? LanAllShow(clientRecords, "results") : LanRecordLeftResults(LanEnv(LanHostRecordVar)))) {
            continued = true;
            auto* results = static_cast<GS_EndMultiplayer*>(Application::GetInstance()->CurrentState());
            tap.Tap(*results->m_continueButton, frame);
        }
        if (top == "connection-lost" && topFrames == 0)
            out << "fact lost-reason="
                << static_cast<GS_ConnectionLost*>(Application::GetInstance()->CurrentState())->m_reason << "\n";
        if (hostQuits && topFrames >= 5 && frame > tap.releaseAt + 3)
            LanQuitStep(host, playingFrames > 30, frame, tap, quit);
        tap.Frame(frame);
        if ((leaves || hostQuits) && (continued || quit.left) && top == "menu" && ++menuFramesAtEnd == 5) {
            // Back in the menus, the match's transport is gone (the host's said goodbye then).
            out << "fact transport-at-menus=" << (mp && mp->GetComms() != nullptr ? 1 : 0) << "\n" << std::flush;
            platform::ScriptExit();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    int status = -1;
    {
        OVGame game;
        status = game.start(options);
    }
    platform::SetIPv4Addresses(nullptr);
    platform::SetNetworkAvailability(-1);
    out << "fact status=" << status << "\n";
}

// --- The match ---

class LanMatchPlayTest : public LanMatchTest
{
protected:
    // Plays the match with the host and that many clients; the records, host first, and the
    // folder of their pictures.
    std::vector<SLanRecord> Play(int clients, std::string& logs, const std::string& mode = "")
    {
        std::vector<SLanRecord> records;
        e2e::COwnNetwork network;
        if (!network.Enter())
            return records;
        m_shots = m_root + "/shots";
        EXPECT_EQ(0, mkdir(m_shots.c_str(), 0700));
        const std::string hostOut = m_root + "/host.txt";
        std::vector<std::string> roles = {"host"};
        for (int i = 1; i <= clients; ++i)
            roles.push_back(i == 1 ? "client" : "client" + std::to_string(i));
        std::vector<pid_t> pids;
        for (const std::string& role : roles) {
            pids.push_back(SpawnProcess(role, clients, m_root + "/" + role + ".txt", m_shots, hostOut,
                                        m_root + "/" + role + ".log", mode));
            EXPECT_GT(pids.back(), 0) << role;
        }
        // The processes hold the namespace; this thread goes back to the shared one.
        network.Leave();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        auto bytes = [](const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); };
        for (std::size_t i = pids.size(); i-- > 0;) {
            if (pids[i] > 0) {
                EXPECT_EQ(0, WaitProcess(pids[i], deadline)) << roles[i];
            }
        }
        for (const std::string& role : roles) {
            records.push_back(SLanRecord::Read(m_root + "/" + role + ".txt"));
            const std::vector<unsigned char> log = ReadFile(m_root + "/" + role + ".log");
            const std::size_t from = log.size() > 3000 ? log.size() - 3000 : 0;
            logs += "\n--- " + role + " record\n" + bytes(ReadFile(m_root + "/" + role + ".txt")) + "--- " + role +
                    " output\n" + std::string(log.begin() + std::ptrdiff_t(from), log.end());
        }
        return records;
    }

    // The end-of-match screen of that process was drawn: a picture that is not one flat colour,
    // with the results screen's button back to the menus.
    void ExpectEndScreen(const std::string& role)
    {
        e2e::SPicture end;
        ASSERT_TRUE(end.Read(m_shots + "/" + role + "-end.png")) << role;
        bool varied = false;
        for (int y = 0; y < end.Height && !varied; y += 8)
            for (int x = 0; x < end.Width && !varied; x += 8)
                varied = !e2e::Near(end.At(x, y), end.At(0, 0), 8);
        EXPECT_TRUE(varied) << role << "'s end-of-match screen is one flat colour";
        // Its way back to the menus: the orange button at the bottom (right of its caption).
        const std::array<int, 3> button = end.At(end.Width * 815 / 1024, end.Height * 569 / 600);
        EXPECT_TRUE(button[0] > 180 && button[1] > 70 && button[1] < 170 && button[2] < 90)
            << role << ": no button where the results screen has it, colour " << button[0] << "," << button[1] << ","
            << button[2];
    }

    // The aiming picture of that process shows the other player's torso around the middle of
    // the screen (its colour as the figure's flat faces show it under the Yard's light).
    void ExpectBodyInTheMiddle(const std::string& role)
    {
        e2e::SPicture aim;
        ASSERT_TRUE(aim.Read(m_shots + "/" + role + "-aim.png")) << role;
        int torso = 0;
        long long columns = 0;
        for (int y = aim.Height / 4; y < aim.Height * 3 / 4; ++y)
            for (int x = aim.Width / 4; x < aim.Width * 3 / 4; ++x) {
                const std::array<int, 3> c = aim.At(x, y);
                if (c[0] >= 120 && c[1] <= 90 && c[2] <= 90 && c[0] - c[1] >= 70) {
                    ++torso;
                    columns += x;
                }
            }
        ASSERT_GT(torso, 300) << role << ": no body in the middle of the aiming view";
        EXPECT_NEAR(double(aim.Width) / 2.0, double(columns) / torso, 60.0) << role;
    }

    void KeepPictures()
    {
        const char* keep = std::getenv("OV_LANMATCH_KEEP");
        if (keep && *keep)
            std::system(("mkdir -p '" + std::string(keep) + "' && cp -r '" + m_shots + "' '" + m_root + "'/*.txt '" +
                         m_root + "'/*.log '" + keep + "'").c_str());
    }

    const std::vector<std::string> m_hostRoad = {"menu", "loading", "in-game", "results"};
    const std::vector<std::string> m_clientRoad = {"menu", "host-list", "waiting-start", "loading", "in-game", "results"};
    std::string m_shots;
};

TEST_F(LanMatchPlayTest, TwoProcessesPlayTheYardFromHostListToTheEndOfTheMatch)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(1, logs);
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace of its own: the match's fixed ports could meet other programs";
    KeepPictures();
    ASSERT_EQ(2u, r.size());
    const SLanRecord& h = r[0];
    const SLanRecord& c = r[1];
    EXPECT_EQ(m_hostRoad, e2e::RoadThrough(h.tops, m_hostRoad)) << logs;
    EXPECT_EQ(m_clientRoad, e2e::RoadThrough(c.tops, m_clientRoad)) << logs;

    // The client listed the host, became player 1; both saw the one kill and its end.
    EXPECT_EQ("1", c.Fact("rows"));
    EXPECT_EQ("0", h.Fact("own-id"));
    EXPECT_EQ("1", c.Fact("own-id"));
    for (const SLanRecord* p : {&h, &c}) {
        EXPECT_EQ("1/0", p->Fact("player0")) << "the host's kills/deaths";
        EXPECT_EQ("0/1", p->Fact("player1")) << "the client's kills/deaths";
        EXPECT_EQ("0", p->Fact("status"));
    }
    EXPECT_EQ("1", h.Fact("won"));
    EXPECT_EQ("0", c.Fact("won"));
    ExpectEndScreen("host");
    ExpectEndScreen("client");
}

// What a player does by hand: each process only touches the sample menus' buttons where they
// are drawn, from the main menu through the local game's screen; the host's HOST A MATCH starts
// the match its screen describes, the client's JOIN A MATCH lists it, and a touch on its row and
// on JOIN brings the client in.
TEST_F(LanMatchPlayTest, TwoPlayersReachAMatchFromTheMainMenuByTouch)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(1, logs, "touch");
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace of its own: the match's fixed ports could meet other programs";
    ASSERT_EQ(2u, r.size());
    const std::vector<std::string> hostRoad = {"menu", "loading", "in-game"};
    const std::vector<std::string> clientRoad = {"menu", "host-list", "waiting-start", "loading", "in-game"};
    EXPECT_EQ(hostRoad, e2e::RoadThrough(r[0].tops, hostRoad)) << logs;
    EXPECT_EQ(clientRoad, e2e::RoadThrough(r[1].tops, clientRoad)) << logs;
    // The menus' screens on the way: the main menu, the local game's, and the client's host
    // list.
    auto screens = [](const std::string& path) {
        std::vector<int> seen;
        std::ifstream record(path);
        for (std::string line; std::getline(record, line);)
            if (line.rfind("screen ", 0) == 0)
                seen.push_back(std::atoi(line.c_str() + 7));
        return seen;
    };
    EXPECT_EQ((std::vector<int>{sampledata::MainScreenId, sampledata::LocalGameScreenId}), screens(m_root + "/host.txt"))
        << logs;
    // (the wait's own screen may not come before the host's start clears the menus)
    std::vector<int> client = screens(m_root + "/client.txt");
    client.resize(std::min<std::size_t>(client.size(), 3));
    EXPECT_EQ((std::vector<int>{sampledata::MainScreenId, sampledata::LocalGameScreenId, sampledata::HostListScreenId}),
              client)
        << logs;
    EXPECT_EQ("0", r[0].Fact("own-id"));
    EXPECT_EQ("1", r[1].Fact("own-id")) << "the client joined as player 1";
    for (const SLanRecord& p : r) {
        EXPECT_EQ("1", p.Fact("touch-played"));
        EXPECT_EQ("0", p.Fact("status"));
        // The local game's buttons set the local-game mark: the menus rebuilt after the match
        // open on the host list.
        EXPECT_EQ("1", p.Fact("local-mark"));
    }
}

TEST_F(LanMatchPlayTest, AHostAndTwoClientsEndWithTheSameScores)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(2, logs);
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace of its own: the match's fixed ports could meet other programs";
    KeepPictures();
    ASSERT_EQ(3u, r.size());
    // Every player leaves the results for the menus, the host first (its player continues; the
    // clients' players after it), and no one sees a lost connection on the way.
    std::vector<std::string> hostRoad = m_hostRoad, clientRoad = m_clientRoad, seen = m_clientRoad;
    hostRoad.push_back("menu");
    clientRoad.push_back("menu");
    seen.push_back("connection-lost");
    EXPECT_EQ(hostRoad, e2e::RoadThrough(r[0].tops, hostRoad)) << logs;
    std::vector<std::string> clientIds;
    for (std::size_t i = 1; i < r.size(); ++i) {
        EXPECT_EQ(clientRoad, e2e::RoadThrough(r[i].tops, seen)) << logs;
        clientIds.push_back(r[i].Fact("own-id"));
    }
    std::sort(clientIds.begin(), clientIds.end());
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), clientIds) << "each client got its own player";
    // Player 1 shot player 2 low and struck it dead, player 2 came back and died again by its
    // shots at the limit of two: every process saw it alike, and nobody else died.
    for (const SLanRecord& p : r) {
        EXPECT_EQ("0/0", p.Fact("player0")) << logs;
        EXPECT_EQ("2/0", p.Fact("player1"));
        EXPECT_EQ("0/2", p.Fact("player2"));
        EXPECT_EQ("0", p.Fact("status"));
        EXPECT_EQ("1", p.Fact("respawns")) << "player 2's respawn, asked on the host, announced elsewhere";
        EXPECT_EQ("1/2", p.Fact("kill-line")) << "every HUD, the killer's and the victim's among them, names the kill";
        EXPECT_EQ("5", p.Fact("loading-lines")) << "the match's loading screen names the player, the mode and its rules";
        EXPECT_EQ("1", p.Fact("positions-heard")) << "positions flow both ways";
        EXPECT_NEAR(0.0, std::atof(p.Fact("standing-z").c_str()), 0.1) << "on the floor: " << p.Fact("standing-z");
    }
    // Turned onto player 2 where its positions put it, player 1's device draws player 2's body
    // (the soldier figure's red torso) in the middle of its view.
    for (std::size_t i = 1; i < r.size(); ++i)
        if (r[i].Fact("own-id") == "1") {
            ExpectBodyInTheMiddle(i == 1 ? "client" : "client2");
            // Player 2 turned twice: player 1's device turned its body each time.
            for (const float yaw : LanTurns)
                EXPECT_EQ("1", r[i].Fact("turn-seen-" + std::to_string(int(yaw)))) << yaw << logs;
        }
    // Player 1's weapon fired its shots at player 2, at least what a body of full health and
    // one short of another take; each reached the host and, forwarded, player 2; none came back
    // to its shooter.
    std::string shots = "(none)";
    for (std::size_t i = 1; i < r.size(); ++i)
        if (r[i].Fact("own-id") == "1")
            shots = r[i].Fact("shots-fired");
    EXPECT_GE(std::atoi(shots.c_str()), 2 * LanShotsPerKill - 1) << logs;
    EXPECT_EQ(shots, r[0].Fact("shots-heard"));
    // Player 1 closed in on player 2, brought low by its shots, and struck it dead with the melee
    // power: its device sent the blows, which the host judged (at 50 points a second of their
    // frames), and every HUD, the killer's and the victim's among them, showed the kill with
    // the feed's melee icon.
    for (const SLanRecord& p : r)
        EXPECT_EQ("1/2", p.Fact("melee-kill-line")) << logs;
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r[i].Fact("own-id") == "1") {
            EXPECT_LE(1, std::atoi(r[i].Fact("melee-uses").c_str())) << logs;
        }
    }
    EXPECT_LE(1, std::atoi(r[0].Fact("melee-heard").c_str())) << "the host judged the blows";
    // The host took player 2's health hit by hit, 12 points each, and told player 2 of each hit
    // and each blow: the first life's shots left exactly 4 points (no hit counted twice and
    // none lost), the blows took them (the melee power's use gives about 10 points in blows
    // of a frame each), and the second life took a whole body's shots.
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r[i].Fact("own-id") == "2") {
            EXPECT_EQ(LanRounded(sampledata::MatchRemotePlayerHealth - (LanShotsPerKill - 1) * sampledata::MissionPlayerShotDamage),
                      r[i].Fact("brought-low"))
                << logs;
            EXPECT_LT(2 * LanShotsPerKill - 1, std::atoi(r[i].Fact("damage-heard").c_str())) << logs;
        }
    }
    EXPECT_EQ("0", r[0].Fact("quit")) << "the host keeps the match until its player continues";
    for (std::size_t i = 1; i < r.size(); ++i) {
        const bool shooter = r[i].Fact("own-id") == "1";
        EXPECT_EQ(shooter ? "0" : shots, r[i].Fact("shots-heard")) << "client " << i;
        EXPECT_EQ("2", r[i].Fact("sync-state")) << "client " << i << " synced its clock and started";
        EXPECT_EQ("1", r[i].Fact("quit")) << "client " << i << " said goodbye and closed its transport at the results";
    }
    for (const SLanRecord& p : r)
        EXPECT_EQ("0", p.Fact("transport-at-menus")) << "every device ended the match's communication";
    ExpectEndScreen("host");
    ExpectEndScreen("client");
    ExpectEndScreen("client2");
}

TEST_F(LanMatchPlayTest, AHostAndTwoClientsSeeTheHostCaptureAFlag)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(2, logs, "ctf");
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace of its own: the match's fixed ports could meet other programs";
    KeepPictures();
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(m_hostRoad, e2e::RoadThrough(r[0].tops, m_hostRoad)) << logs;
    for (std::size_t i = 1; i < r.size(); ++i)
        EXPECT_EQ(m_clientRoad, e2e::RoadThrough(r[i].tops, m_clientRoad)) << logs;
    EXPECT_NE("(none)", r[0].Fact("flag-taken-at-frame")) << logs;
    // One capture by the host's player, for its team, and the same scores on every process.
    const std::string scores = r[0].Fact("team-scores");
    EXPECT_TRUE(scores == "1/0" || scores == "0/1") << logs;
    for (const SLanRecord& p : r) {
        EXPECT_EQ(scores, p.Fact("team-scores")) << logs;
        EXPECT_EQ("1", p.Fact("host-captures"));
        EXPECT_EQ("0", p.Fact("status"));
    }
    EXPECT_EQ("1", r[0].Fact("won"));
}

TEST_F(LanMatchPlayTest, AFreezeRoundStopsTheFrozenAndItsEndBringsTheLosersBack)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(2, logs, "freeze");
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace of its own: the match's fixed ports could meet other programs";
    KeepPictures();
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(m_hostRoad, e2e::RoadThrough(r[0].tops, m_hostRoad)) << logs;
    // Two rounds, each team 2's, end the match alike everywhere; nobody died.
    for (const SLanRecord& p : r) {
        EXPECT_EQ("0/2", p.Fact("team-scores")) << logs;
        EXPECT_EQ("0", p.Fact("status"));
        EXPECT_EQ("0/0", p.Fact("player2"));
    }
    for (std::size_t i = 1; i < r.size(); ++i) {
        EXPECT_EQ(m_clientRoad, e2e::RoadThrough(r[i].tops, m_clientRoad)) << logs;
        // Both losers of the first round came back on every client (the host's player and
        // player 2, which asked the host).
        EXPECT_GE(std::atoi(r[i].Fact("respawns").c_str()), 2) << "client " << i << logs;
        if (r[i].Fact("own-id") != "2")
            continue;
        // Frozen, player 2 only looks round: FIRE fired nothing and it stayed where it froze;
        // freed by the round's end, it moves and shoots again.
        EXPECT_EQ("move0-shoot0-look1", r[i].Fact("frozen-controls")) << logs;
        EXPECT_EQ("0", r[i].Fact("frozen-shots"));
        EXPECT_EQ("0.00", r[i].Fact("frozen-moved"));
        EXPECT_EQ("move1-shoot1", r[i].Fact("freed-controls"));
    }
}

TEST_F(LanMatchPlayTest, AHostLeavingTheMatchSendsItsClientBackToTheMenus)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(1, logs, "quit");
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace of its own: the match's fixed ports could meet other programs";
    KeepPictures();
    ASSERT_EQ(2u, r.size());
    // The host's player quits from the in-game menu: its goodbye reaches the client in the
    // match, which loses its host, shows the lost connection (not connected any more) and,
    // once its player presses the button, is back in the menus without its transport.
    const std::vector<std::string> hostRoad = {"menu", "loading", "in-game", "menu"};
    EXPECT_EQ(hostRoad, e2e::RoadThrough(r[0].tops, {"menu", "loading", "in-game", "results", "menu"})) << logs;
    std::vector<std::string> clientRoad = m_clientRoad;
    clientRoad.back() = "connection-lost";
    clientRoad.push_back("menu");
    std::vector<std::string> seen = m_clientRoad;
    seen.push_back("connection-lost");
    EXPECT_EQ(clientRoad, e2e::RoadThrough(r[1].tops, seen)) << logs;
    EXPECT_EQ("6", r[1].Fact("lost-reason")) << logs;
    for (const SLanRecord& p : r) {
        EXPECT_EQ("0", p.Fact("transport-at-menus"));
        EXPECT_EQ("0", p.Fact("status"));
    }
}

// A player who joined a local match by touch comes back from it to the host list, live: the
// JOIN A MATCH button sets the local-game mark and goes to the host list's screen, whose entry
// starts the state that runs it; when the match ends (the menus unloaded, the stack cleared, the
// menus loaded again, as the results screen leaves) the rebuilt menus push that screen again,
// and its entry starts the state again. Its BACK button goes back to the main menu, whose
// ONLINE clears the local-game mark (an online match must not come back to the host list).
TEST_F(LanMatchTest, APlayerBackFromALocalMatchFindsTheHostListRunning)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a process of the match";
    e2e::COwnNetwork network;  // the host list's discovery stays in the test's own network
    if (!network.Enter())
        GTEST_SKIP() << "no network namespace of the test's own";
    std::vector<std::string> tops;
    int topFrames = 0;
    int lastTap = -100;
    bool matchEnded = false;
    bool backPressed = false;
    bool onlinePressed = false;
    int localMarkAfterOnline = -1;
    int hostListsAfter = -1;
    int screenAfter = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        const std::string top = e2e::NetworkTopName();
        topFrames = !tops.empty() && tops.back() == top ? topFrames + 1 : 0;
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        CMenuManager* menus = CMenuManager::Singleton;
        const int screen = menus ? menus->GetTopScreenId() : 0;
        auto tap = [&](int x, int y) {
            if (frame - lastTap < 20)
                return false;
            e2e::Finger(platform::SScriptStep::Tap, x, y);
            lastTap = frame;
            return true;
        };
        if (top == "splash" && topFrames == 3)
            tap(512, 300);
        else if (top == "menu" && !matchEnded && topFrames > 10 && screen == sampledata::MainScreenId)
            tap(sampledata::MainLocalGameButton.x, sampledata::MainLocalGameButton.y);
        else if (top == "menu" && !matchEnded && topFrames > 10 && screen == sampledata::LocalGameScreenId)
            tap(sampledata::LocalJoinButton.x, sampledata::LocalJoinButton.y);
        else if (top == "host-list" && !matchEnded && topFrames == 10) {
            // The match came and went: the way the results screen leaves to the menus.
            matchEnded = true;
            menus->Unload();
            Application::GetInstance()->ClearStateStack();
            Application::GetInstance()->PushState(new GS_LoadMenu(false, false));
        } else if (top == "host-list" && matchEnded && topFrames == 10) {
            Application* app = Application::GetInstance();
            hostListsAfter = 0;
            for (int i = 0; i < app->GetStateCount(); ++i)
                hostListsAfter += dynamic_cast<GS_ClientWaitingRoom*>(app->GetState(i)) != nullptr;
            screenAfter = screen;
            backPressed = true;
            tap(150, 558);  // BACK, the left button of the screen's row
        } else if (top == "menu" && backPressed && !onlinePressed && topFrames >= 10 &&
                   screen == sampledata::MainScreenId) {
            onlinePressed = tap(sampledata::MainOnlineButton.x, sampledata::MainOnlineButton.y);
        } else if (onlinePressed && top != "menu") {
            const MpManager* mp = MpManager::Singleton;
            localMarkAfterOnline = mp && mp->m_returnMarks[MpManager::RETURN_LOCAL_GAME] ? 1 : 0;
            platform::ScriptExit();
        }
        if (frame > 1500)
            platform::ScriptExit();
    };
    std::string out;
    EXPECT_EQ(0, PlayGame(options, out)) << out;
    EXPECT_EQ((std::vector<std::string>{"menu", "host-list", "menu", "host-list", "menu", "login"}),
              e2e::RoadThrough(tops, {"menu", "host-list", "login"}))
        << out;
    EXPECT_EQ(1, hostListsAfter) << "one host list runs over the rebuilt menus";
    EXPECT_EQ(sampledata::HostListScreenId, screenAfter);
    EXPECT_EQ(0, localMarkAfterOnline) << "ONLINE leaves the local-game mark a local match set";
}

} // namespace
