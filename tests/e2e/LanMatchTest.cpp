// Three players meet in a LAN match on the Yard and play it by touch alone, as people do. Each
// is a game process of its own: the test runs its own program again once per player (told its
// part by the environment), the real game headless (OVGame, Application, the real states,
// transport and manager) in a run folder of its own with a real clock, talking through real
// UDP sockets. The test first makes a network namespace of its own with a virtual Ethernet
// link (10.77.0.1/24), which the processes inherit: they see an interface up with an address,
// as a device on a Wi-Fi network does, their discovery probes that network, and programs
// running beside them under ctest -j never meet the transport's fixed ports. Without one the
// test is skipped.
//
// Every process only puts a finger on the screen (and presses the device's back key): the
// splash, LOCAL GAME on the main menu, then HOST A MATCH on one, JOIN A MATCH on the others,
// the host's row of the host list and JOIN. The clients look for the host only once the host,
// alone in its match, has walked a few units by the walk stick, dragged its view a quarter turn
// and fired with FIRE (its screen changed between the walk's first frame and the turn's last).
// Each process's sound output is recorded as the README records a run's (OV_PCM_RECORD): the
// match's music plays on every device from the start and never falls silent until the scores,
// and the host's shot is heard in its own sound. In the match, once every device draws the others'
// bodies (a device still syncing its clock draws no one), each player walks by the walk stick
// (it leans the stick towards where it goes, through the doorways on the yard's middle line)
// to a place of its own in the middle room, turns its view by dragging (away from the player
// it hunts, holding there until every other device draws it turned away, then onto it), and
// in turn shoots that player down by tapping FIRE with the view dragged onto its body: the host
// player 1, player 1 player 2, player 2 the host; aimed, each screen shows that body's pixels
// where the aim is. The host and the two clients that joined it spawned on points of their own. A player shot down comes back by itself on
// a spawn point and walks back. The processes read the game's state to steer their fingers and
// to write what they saw into their records (the other players' bodies moving and turning,
// the kill line, the scores); nothing they do sets a position, turns a view or calls the game.
// Once every device counted the scores, the host and then player 2 throw a grenade by the HUD's
// grenade button, turned away from the others: every device shows each grenade flying. Then
// player 1 walks up to player 2 and strikes it
// by melee, tapping its special power's button with its view turned onto it: the host, which
// judges a client's blows, takes the blow's health from player 2, and player 2's own device
// loses it too; then the host walks up to player 1 and strikes it the same way, and player 1's
// device takes the host's blow. Then player 2 leaves by its in-game menu, and the others go on: player 1 walks
// again and the host sees it; then the host leaves the same way and player 1 meets the lost
// connection and goes back to the menus by its button. The waits are for states (the others'
// records, what the game shows), each bounded by a deadline far beyond what a loaded machine
// needs.
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CTabControl.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_InGameMenu.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/DeviceServices.h"
#include "platform/PcmOutput.h"
#include "tests/e2e/LanNetwork.h"
#include "tests/e2e/LanSupport.h"
#include "tests/e2e/MatchTouches.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/NetworkFixture.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const char* const LanRoleVar = "OV_LANMATCH_ROLE";
const char* const LanSetVar = "OV_LANMATCH_SAMPLE_SET";
const char* const LanOutVar = "OV_LANMATCH_OUT";
const char* const LanShotVar = "OV_LANMATCH_SHOTS";

std::string LanEnv(const char* name)
{
    return e2e::EnvText(name);
}

using SLanRecord = e2e::SProcessRecord;
using vantry::core::vector3df;
using e2e::CLanRecord;
using e2e::SLanMenuRoad;
using e2e::MatchAimStep;
using e2e::MatchFeedLine;
using e2e::MatchScheme;
using e2e::MatchTap;
using e2e::MatchWalkStep;
using e2e::MatchWrap;
using e2e::MatchYardWaypoint;
using e2e::SMatchFinger;
using e2e::SMatchLeave;

// The three players, the host first.
const int LanPlayers = 3;
const char* const LanRoles[LanPlayers] = {"host", "client", "client2"};
// Where each player stands to fight: in the west half of the middle room (two room models, whose
// walls meet at x 39 to 41 with a doorway on the middle line), about 6 units from the others.
const vector3df LanPlaces[LanPlayers] = {{27.0f, -2.5f, 0.0f}, {30.5f, 2.5f, 0.0f}, {34.0f, -2.5f, 0.0f}};
// The player each one hunts, and the number of kills before its turn: the host shoots player 1,
// player 1 player 2, player 2 the host.
int LanPrey(int id)
{
    return (id + 1) % LanPlayers;
}

// How many of the records at `paths` have a line beginning with `prefix`.
int LanRecordsWith(const std::vector<std::string>& paths, const std::string& prefix)
{
    int n = 0;
    for (const std::string& path : paths) {
        std::ifstream record(path);
        for (std::string line; std::getline(record, line);)
            if (line.rfind(prefix, 0) == 0) {
                ++n;
                break;
            }
    }
    return n;
}

// The value of fact `key` in the record of the player whose own id is `id`; empty when no record
// says it yet.
std::string LanFactOfPlayer(const std::vector<std::string>& paths, int id, const std::string& key)
{
    const std::string idLine = "fact own-id=" + std::to_string(id);
    const std::string keyLine = "fact " + key + "=";
    for (const std::string& path : paths) {
        std::ifstream record(path);
        bool isPlayer = false;
        std::string value;
        for (std::string line; std::getline(record, line);) {
            isPlayer = isPlayer || line == idLine;
            if (value.empty() && line.rfind(keyLine, 0) == 0)
                value = line.substr(keyLine.size());
        }
        if (isPlayer)
            return value;
    }
    return std::string();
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

// How many pixels of a window round the middle of the frame just drawn (40 wide, from 100 over
// the middle to 60 under it, less the crosshair's dot and the white of a name tag) show none of
// the Yard's colours (its rooms' floor, walls, ends and ceiling, and the fog): a body aimed at
// a few units off fills most of it; a view of the empty room none.
int LanBodyPixelsAtCentre()
{
    e2e::SFramePixels frame;
    if (!e2e::ReadFrame(frame) || frame.Width < 200 || frame.Height < 300)
        return -1;
    const sampledata::SMissionRoomLook& look = sampledata::MissionPlainRoomLook;
    const std::array<std::uint8_t, 3> yard[] = {look.floor, look.ceiling, look.side, look.band, look.nearEnd,
                                                look.farEnd, {70, 70, 80}};
    const int cx = frame.Width / 2, cy = frame.Height / 2;
    int body = 0;
    for (int y = cy - 100; y < cy + 60; ++y) {
        const unsigned char* row = frame.Rgba + std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) * 4;
        for (int x = cx - 20; x < cx + 20; ++x) {
            const unsigned char* p = row + 4 * x;
            if ((std::abs(x - cx) < 4 && std::abs(y - cy) < 4) || (p[0] > 200 && p[1] > 200 && p[2] > 200))
                continue;
            bool room = false;
            for (const auto& c : yard)
                room = room || std::abs(p[0] - c[0]) + std::abs(p[1] - c[1]) + std::abs(p[2] - c[2]) <= 30;
            body += !room;
        }
    }
    return body;
}

// What this device saw of another player's body: where and how it first stood, and whether
// it has since moved or turned.
struct SLanSeen
{
    bool first = true;
    vector3df at;
    float yaw = 0.0f;
    float moved = 0.0f, turned = 0.0f;
};

// --- The host alone in its match, and the match heard ---

// The sound each player's program gave its device, recorded as the README records a run's sound
// (OV_PCM_RECORD names the WAV file): interleaved stereo 16-bit samples at 48000 Hz. The
// program's record marks places in it by the samples its output had taken by then.
std::vector<std::int16_t> LanWavSamples(const std::string& path)
{
    std::vector<std::int16_t> samples;
    std::ifstream wav(path, std::ios::binary);
    char header[44];
    if (!wav.read(header, sizeof(header)))
        return samples;
    for (std::int16_t s = 0; wav.read(reinterpret_cast<char*>(&s), sizeof(s));)
        samples.push_back(s);
    return samples;
}

// Where the program's sound output stands: the interleaved samples it has taken so far.
std::size_t LanSoundMark()
{
    return std::size_t(platform::PcmGetCounters().bytesWritten / 2);
}

// How rough the left channel is over [from, to) (interleaved sample indexes): the root mean
// square of the step from one sample to the next. The music's tones (below 600 Hz) barely move
// from one sample to the next; a shot's crack is noise, which does.
double LanRoughness(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = from - from % 2 + 2; i < to && i < samples.size(); i += 2, ++n) {
        const double step = double(samples[i]) - double(samples[i - 2]);
        sum += step * step;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Where in this program's own recorded sound (OV_PCM_RECORD) a shot's crack begins after
// interleaved sample `mark`: the seconds from the mark to the first 20 ms whose roughness passes
// 1000 (the music's stays below 200); -1 while none has been written yet.
double LanCrackAfter(std::size_t mark)
{
    std::ifstream wav(LanEnv("OV_PCM_RECORD"), std::ios::binary);
    wav.seekg(std::streamoff(44 + 2 * mark));
    std::vector<std::int16_t> samples;
    for (std::int16_t s = 0; wav.read(reinterpret_cast<char*>(&s), sizeof(s));)
        samples.push_back(s);
    const std::size_t slice = 2 * std::size_t(platform::PcmRate) / 50;
    for (std::size_t at = 0; at + slice <= samples.size(); at += slice)
        if (LanRoughness(samples, at, at + slice) > 1000.0)
            return double(at) / double(2 * platform::PcmRate);
    return -1.0;
}

// The host alone in its match before anyone joins, by touch: it walks a few units by the walk
// stick, drags its view a quarter turn round and taps FIRE. It notes what it did as the game
// counts it (how far it went, how far it turned, the rounds that left its clip), how much of
// the screen changed between the frame before the walk and the frame after the turn, and where
// its sound output stood when it tapped FIRE. One call a frame; true once done.
struct SLanHostAlone
{
    int step = 0;  // 0 waiting for the match to settle, 1 walking, 2 turning, 3 firing, 4 done
    int frames = 0;
    vector3df from, walkTo, lookAt;
    float yaw = 0.0f;
    int clip = -1;
    int taps = 0;
    int tappedAt = -100;
    std::size_t mark = 0;  // where the sound output stood at the last tap on FIRE
    std::vector<unsigned char> before;  // the frame before the walk (RGBA, bottom row first)
    int width = 0, height = 0;

    static CWeaponComponent* Weapon()
    {
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        return weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
    }

    bool Step(const CGameObject& self, int frame, SMatchFinger& finger, CLanRecord& out, std::string& doing)
    {
        CWeaponComponent* weapon = Weapon();
        if (step == 0) {
            doing = "alone: settling";
            e2e::SFramePixels pixels;
            if (++frames < 30 || weapon == nullptr || !e2e::ReadFrame(pixels))
                return false;
            before.assign(pixels.Rgba, pixels.Rgba + std::size_t(pixels.Width) * std::size_t(pixels.Height) * 4);
            width = pixels.Width;
            height = pixels.Height;
            from = self.GetPosition();
            yaw = self.GetRotation().Z;
            clip = weapon->GetClipAmmo(0);
            // Three units along the base towards the yard, whichever spawn point it stands on.
            walkTo = from + vector3df(3.0f, 0.0f, 0.0f);
            step = 1;
        }
        if (step == 1) {
            doing = "alone: walking";
            if (!MatchWalkStep(self, walkTo, 0.5f, finger, frame))
                return false;
            // A quarter turn to the left of where it faces now.
            const float a = (self.GetRotation().Z + 90.0f) * 3.14159265f / 180.0f;
            lookAt = self.GetPosition() + vector3df(-std::sin(a) * 10.0f, std::cos(a) * 10.0f, self.GetHeight());
            step = 2;
        }
        if (step == 2) {
            doing = "alone: turning";
            if (!MatchAimStep(self, lookAt, 4.0f, true, finger, frame))
                return false;
            e2e::SFramePixels pixels;
            if (!e2e::ReadFrame(pixels) || pixels.Width != width || pixels.Height != height)
                return false;
            std::size_t changed = 0;
            const std::size_t count = std::size_t(width) * std::size_t(height);
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char* a = &before[4 * i];
                const unsigned char* b = pixels.Rgba + 4 * i;
                changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 48;
            }
            out.Fact("alone-view-changed", std::to_string(changed * 100 / count));
            out.Fact("alone-walked", std::to_string(std::lround(self.GetPosition().getDistanceFrom(from) * 10.0f)));
            out.Fact("alone-turned", std::to_string(std::lround(std::fabs(MatchWrap(self.GetRotation().Z - yaw)))));
            step = 3;
        }
        if (step == 3) {
            doing = "alone: firing, taps " + std::to_string(taps);
            CBaseControlScheme* scheme = MatchScheme();
            CButton* fire = scheme != nullptr ? scheme->GetShootControl() : nullptr;
            const int now = weapon != nullptr ? weapon->GetClipAmmo(0) : -1;
            if (now >= 0 && clip >= 0 && now < clip) {
                // The round left: on once the program's sound has taken the shot's crack (or
                // ten seconds of sound after the tap went by without it).
                const double crack = LanCrackAfter(mark);
                if (crack < 0.0 && LanSoundMark() < mark + 20 * std::size_t(platform::PcmRate))
                    return false;
                char text[32];
                std::snprintf(text, sizeof(text), "%.2f", crack);
                out.Fact("alone-shot-heard", crack < 0.0 ? "none" : text);
                out.Fact("alone-shots", std::to_string(clip - now));
                step = 4;
            } else if (fire != nullptr && weapon != nullptr && weapon->CanFire(0) && finger.use == SMatchFinger::NONE &&
                       frame - tappedAt > 30 && taps < 5) {
                mark = LanSoundMark();
                MatchTap(*fire);
                finger.liftedAt = frame + 1;
                tappedAt = frame;
                ++taps;
            }
            if (step != 4)
                return false;
        }
        auto* sounds = AuvoSoundManager::Singleton;
        out.Fact("alone-music", sounds != nullptr && sounds->IsPlaying("m_match01.wav") ? "1" : "0");
        out.Fact("alone-fire-mark", std::to_string(mark));
        out.Fact("alone-done", "1");
        return true;
    }
};

// --- The grenade by touch ---

// The thrown grenades this device shows flying, by the player who threw them: bit `id` set for
// player `id`'s.
unsigned LanGrenadesFlying()
{
    CLevel* level = CLevel::GetLevel();
    CGmObjPool* pool = level != nullptr ? level->GetPoolForTemplateID(sampledata::SampleGrenadeTemplate) : nullptr;
    unsigned throwers = 0;
    for (unsigned i = 0; pool != nullptr && i < pool->Capacity(); ++i) {
        const CGameObject* element = pool->Slot(i);
        const auto* grenade =
            element != nullptr ? dynamic_cast<const CGrenadeComponent*>(element->GetComponent(CGrenadeComponent::TYPE)) : nullptr;
        if (grenade != nullptr && grenade->GetState() == CGrenadeComponent::STATE_FLYING && grenade->GetPlayerIndex() >= 0 &&
            grenade->GetPlayerIndex() < 32)
            throwers |= 1u << unsigned(grenade->GetPlayerIndex());
    }
    return throwers;
}

// The grenades of the match, thrown by touch once every device has counted the scores: first
// the host, then player 2 (a client), each turning its view away from the others (the host
// towards its base's back wall, player 2 towards the yard's east wall) and tapping the HUD's
// grenade button. The thrower notes the grenade its power spent and the grenade it shows
// flying; every device notes the others' grenades it shows flying (the host replays player 2's,
// the clients the host's and each other's). One call a frame; true once every device saw both.
struct SLanGrenades
{
    static constexpr int Throwers[2] = {0, 2};
    int ammo = -1;
    int taps = 0;
    int tappedAt = -100;
    bool thrown = false;

    static bool AllSaw(const std::vector<std::string>& records, int thrower)
    {
        return LanRecordsWith(records, "fact saw-grenade-" + std::to_string(thrower)) == LanPlayers - 1;
    }

    bool Step(CGameObject& self, int me, bool dead, int frame, SMatchFinger& finger, CLanRecord& out,
              const std::vector<std::string>& records, std::string& doing)
    {
        const unsigned flying = LanGrenadesFlying();
        for (const int t : Throwers)
            if (t != me && (flying & (1u << unsigned(t))) != 0)
                out.Fact("saw-grenade-" + std::to_string(t), "1");
        CLevel* level = CLevel::GetLevel();
        PlayerComponent* player = level != nullptr ? level->GetPlayerComponent() : nullptr;
        CPowerManager* powers = player != nullptr ? player->GetPowerManager() : nullptr;
        const int now = powers != nullptr ? powers->GetNormalPowerCrtAmmo(powers->GetCurrentNormalPowerIndex()) : -1;
        // After a tap: the grenade its power spent, and the one it shows flying.
        if (ammo >= 0 && now >= 0 && now < ammo)
            out.Fact("grenade-spent", std::to_string(ammo) + "/" + std::to_string(now));
        if (ammo >= 0 && (flying & (1u << unsigned(me))) != 0) {
            out.Fact("grenade-flying-here", "1");
            thrown = true;
        }
        if (AllSaw(records, 0) && AllSaw(records, 2))
            return true;
        const bool myTurn = (me == 0 && !AllSaw(records, 0)) || (me == 2 && AllSaw(records, 0) && !AllSaw(records, 2));
        if (!myTurn || dead || thrown) {
            doing = "grenades: watching";
            finger.Lift(frame);
            return false;
        }
        doing = "grenades: throwing, taps " + std::to_string(taps);
        CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
        CLevelInterfaceNormal* normal = interfaces != nullptr ? interfaces->Normal() : nullptr;
        CButton* button = normal != nullptr ? normal->GetGrenadeButton() : nullptr;
        if (powers == nullptr || button == nullptr || (ammo >= 0 && now < ammo))
            return false;
        const vector3df away = self.GetPosition() + vector3df(me == 0 ? -10.0f : 10.0f, 0.0f, self.GetHeight());
        if (!MatchAimStep(self, away, 4.0f, true, finger, frame))
            return false;
        if (button->IsEnabled() && powers->CanUsePower(false) && now > 0 && finger.use == SMatchFinger::NONE &&
            frame - tappedAt > 30 && taps < 5) {
            ammo = now;
            MatchTap(*button);
            finger.liftedAt = frame + 1;
            tappedAt = frame;
            ++taps;
            out.Fact("grenade-ammo", std::to_string(now));
        }
        return false;
    }
};

// --- The host's melee by touch ---

// The host's melee, once player 1's blow on player 2 is counted: player 1 notes its own health
// and stands; the host walks from where it stands up to it (through the yard's doorways), turns
// onto it and taps its special power's button (the melee) until the health it keeps for player 1
// falls; player 1's own device takes the blow too. One call a frame on the host and on player 1;
// true once player 1 felt it.
struct SLanHostMelee
{
    int step = 0;  // the host's: 0 walking up, 1 turning onto player 1, 2 striking
    float base = -1.0f;
    int taps = 0;
    int nextTapAt = 0;

    static bool Felt(const std::vector<std::string>& records)
    {
        return LanRecordsWith(records, "fact host-melee-felt") == 1;
    }

    bool Step(CGameObject& self, MpManager& mp, int me, bool dead, int frame, SMatchFinger& finger, CLanRecord& out,
              const std::vector<std::string>& records, std::string& doing)
    {
        // The host judges its blow before it looks whether player 1 felt it: player 1's device may
        // record the blow before the host's next frame, and the host's count must not be lost then.
        if (me == 0 && step == 2) {
            const MpPlayer* struck = mp.GetPlayer(1);
            if (struck != nullptr && struck->GetHealth() <= base - 5.0f)
                out.Fact("host-melee-counted", std::to_string(std::lround(base - struck->GetHealth())));
        }
        if (Felt(records))
            return true;
        if (me == 1) {
            doing = "host's melee: standing, own health " + std::to_string(std::lround(self.GetHealth()));
            if (base < 0.0f) {
                base = self.GetHealth();
                out.Fact("host-melee-own-base", std::to_string(std::lround(base)));
            } else if (self.GetHealth() <= base - 5.0f) {
                out.Fact("host-melee-felt", std::to_string(std::lround(base - self.GetHealth())));
            }
            return false;
        }
        const MpPlayer* one = mp.GetPlayer(1);
        const CGameObject* body = one != nullptr ? one->GetObject() : nullptr;
        if (me != 0 || dead || body == nullptr || one->m_dead || LanRecordsWith(records, "fact host-melee-own-base") != 1) {
            doing = "host's melee: waiting for player 1";
            finger.Lift(frame);
            return false;
        }
        if (step == 0) {
            vector3df back = self.GetPosition() - body->GetPosition();
            back.Z = 0.0f;
            const vector3df to = body->GetPosition() + back.normalize() * 1.5f;
            doing = "host's melee: walking up to player 1";
            if (MatchWalkStep(self, MatchYardWaypoint(self.GetPosition(), to), 0.5f, finger, frame) &&
                self.GetPosition().getDistanceFrom(vector3df(body->GetPosition().X, body->GetPosition().Y, self.GetPosition().Z)) < 2.5f)
                step = 1;
            return false;
        }
        if (step == 1) {
            doing = "host's melee: turning onto player 1";
            if (MatchAimStep(self, body->GetPosition() + vector3df(0.0f, 0.0f, self.GetHeight()), 4.0f, true, finger, frame)) {
                step = 2;
                base = one->GetHealth();
                out.Fact("host-melee-base", std::to_string(std::lround(base)));
            }
            return false;
        }
        doing = "host's melee: striking, taps " + std::to_string(taps);
        CButtonSweep* power = e2e::MatchSpecialPowerButton();
        CLevel* level = CLevel::GetLevel();
        PlayerComponent* player = level != nullptr ? level->GetPlayerComponent() : nullptr;
        CPowerManager* powers = player != nullptr ? player->GetPowerManager() : nullptr;
        if (power != nullptr && power->IsEnabled() && powers != nullptr && powers->CanUsePower(true) && frame >= nextTapAt &&
            finger.use == SMatchFinger::NONE && taps < 10) {
            MatchTap(*power);
            finger.liftedAt = frame + 1;
            nextTapAt = frame + 30;
            out.Line("fact host-melee-taps=" + std::to_string(++taps));
        }
        return false;
    }
};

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
};

// --- One player of the match (run by the test below; skipped when run alone) ---

TEST_F(LanMatchTest, OnePlayerOfTheMatch)
{
    const std::string role = LanEnv(LanRoleVar);
    if (role.empty())
        GTEST_SKIP() << "a player of the LAN match; the match test runs it";
    const bool host = role == "host";
    const std::string shots = LanEnv(LanShotVar);
    CLanRecord out(LanEnv(LanOutVar));
    ASSERT_TRUE(out.Good());
    const std::string folder = LanEnv(LanOutVar).substr(0, LanEnv(LanOutVar).rfind('/') + 1);
    std::vector<std::string> records;
    for (const char* r : LanRoles)
        records.push_back(folder + r + ".txt");

    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    std::string lastTop;
    int topFrames = 0;
    int splashFrames = 0;
    int inGameFrames = 0;
    int loadingLines = 0;
    SLanMenuRoad menuRoad;
    SMatchFinger finger;
    SLanSeen seen[LanPlayers];
    // The player's own part: its steps at its place (0 on the way, 1 turning away from its prey,
    // 2 turning onto it, 3 turned); its shots.
    int turnStep = 0;
    std::string awayYaw;  // the yaw this player turned away to, once it has
    int lastClip = -1;
    int shotsFired = 0;
    int nextTapAt = 0;
    bool aimShot = false;
    bool preyLooked = false;
    bool killLineSeen = false;
    bool scoresWritten = false;
    SMatchLeave leave;
    bool leaving = false;
    SLanHostAlone alone;
    bool aloneDone = false;
    SLanGrenades grenades;
    bool grenadesDone = false;
    SLanHostMelee hostMelee;
    bool hostMeleeDone = false;
    // The melee after the kills: player 1's steps (0 walking up to player 2, 1 turning onto it,
    // 2 striking, 3 done), its taps; the health the host keeps for player 2 and player 2's own
    // health when the blows begin.
    int meleeStep = 0;
    bool meleeFromSet = false;
    vector3df meleeFrom;
    int meleeTaps = 0;
    float meleeBase = -1.0f;
    bool meleeFelt = false;
    // After player 2 left: player 1 walks on, and the host sees it.
    vector3df wentOnFrom;
    bool wentOnStarted = false;
    int menuFramesAtEnd = 0;
    // What the player was doing, for a run that timed out.
    std::string doing = "menus";

    SOVGameOptions options = Headless();
    auto setClock = [&] { e2e::RealMicros() = std::uint64_t(elapsedMs()) * 1000; };
    options.AfterFrame = [&](int frame) {
        // The real time, as the game reads it: the processes' clocks run together (set again as
        // this call returns, so that its reads of records and frames never hand the next frame
        // a late clock).
        setClock();
        struct SOnReturn
        {
            std::function<void()> call;
            ~SOnReturn() { call(); }
        } const clockOnReturn{setClock};
        const std::string top = e2e::NetworkTopName();
        topFrames = top == lastTop ? topFrames + 1 : 0;
        if (top != lastTop) {
            out.Line("top " + top);
            lastTop = top;
        }
        if (elapsedMs() > 240000) {
            out.Fact("timed-out", top + " " + doing);
            platform::ScriptExit();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (top == "splash" && ++splashFrames == 3)
            e2e::Finger(platform::SScriptStep::Tap, 512, 300);
        // The match's loading screen: the most of its five lines seen drawn on one frame.
        if (top == "loading" && loadingLines < 5) {
            const int lines = LoadingMatchLinesDrawn();
            if (lines > loadingLines) {
                loadingLines = lines;
                out.Line("fact loading-lines=" + std::to_string(lines));
            }
        }
        MpManager* mp = MpManager::Singleton;
        // A client looks for the host once the host has played alone a while, as a person waits
        // for the other to host before looking; both clients look and join together.
        if (inGameFrames == 0 && !leaving && (top == "menu" || top == "host-list")) {
            if (host || LanRecordsWith({records[0]}, "fact alone-done") == 1)
                menuRoad.Step(host, top, frame, elapsedMs(), out);
            return;
        }
        // Back in the menus after leaving (or after the lost connection): the end of this run.
        if (leaving && (top == "menu" || top == "host-list")) {
            if (++menuFramesAtEnd == 10) {
                CMenuManager* menus = CMenuManager::Singleton;
                out.Fact("menus-screen", std::to_string(menus != nullptr ? menus->GetTopScreenId() : 0));
                out.Fact("transport-at-menus", mp != nullptr && mp->GetComms() != nullptr ? "1" : "0");
                platform::ScriptExit();
            }
            return;
        }
        if (auto* lost = dynamic_cast<GS_ConnectionLost*>(Application::GetInstance()->CurrentState())) {
            if (topFrames == 5) {
                out.Fact("lost-reason", std::to_string(lost->m_reason));
                MatchTap(*lost->m_okButton);
                leaving = true;
            }
            return;
        }
        if (leaving) {
            leave.Step(top, frame);
            return;
        }
        if (top != "in-game" || mp == nullptr)
            return;
        CLevel* level = CLevel::GetLevel();
        CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
        const int me = mp->m_nPlayerIdx;
        if (self == nullptr || me < 0 || me >= LanPlayers)
            return;
        if (++inGameFrames == 1)
            out.Fact("own-id", std::to_string(me));
        if (inGameFrames == 20) {
            out.Fact("standing-z", std::to_string(std::lround(self->GetPosition().Z * 100.0f)));
            char at[48];
            std::snprintf(at, sizeof(at), "%.1f,%.1f", double(self->GetPosition().X), double(self->GetPosition().Y));
            out.Fact("spawned-at", at);
            out.Fact("sound-from", std::to_string(LanSoundMark()));
            auto* sounds = AuvoSoundManager::Singleton;
            out.Fact("music", sounds != nullptr && sounds->IsPlaying("m_match01.wav") ? "1" : "0");
        }
        // The host alone in its match first: it walks, turns and fires before the clients look.
        if (host && !aloneDone) {
            aloneDone = alone.Step(*self, frame, finger, out, doing);
            return;
        }
        // What this device shows of the others: their bodies moving and turning.
        bool allShown = true;
        for (int id = 0; id < LanPlayers; ++id) {
            if (id == me)
                continue;
            const MpPlayer* p = mp->GetPlayer(id);
            const CGameObject* body = p != nullptr ? p->GetObject() : nullptr;
            const bool shown = body != nullptr && body->IsEnabled() && mp->MP_IsPlayerAssigned(id) && !p->m_dead;
            allShown = allShown && shown;
            if (!shown)
                continue;
            SLanSeen& s = seen[id];
            if (s.first) {
                s.first = false;
                s.at = body->GetPosition();
                s.yaw = body->GetRotation().Z;
                char text[96];
                std::snprintf(text, sizeof(text), "%lld ms at %.1f,%.1f yaw %.0f", static_cast<long long>(elapsedMs()),
                              double(s.at.X), double(s.at.Y), double(s.yaw));
                out.Fact("first-seen-" + std::to_string(id), text);
            }
            s.moved = std::max(s.moved, body->GetPosition().getDistanceFrom(s.at));
            s.turned = std::max(s.turned, std::fabs(MatchWrap(body->GetRotation().Z - s.yaw)));
            if (s.moved > 5.0f)
                out.Fact("walk-seen-" + std::to_string(id), "1");
            if (s.turned > 60.0f)
                out.Fact("turn-seen-" + std::to_string(id), "1");
            // The other turned away and holds until this device draws its body turned so.
            const std::string othersAway = LanFactOfPlayer(records, id, "away-yaw");
            if (!othersAway.empty() &&
                std::fabs(MatchWrap(body->GetRotation().Z - float(std::atof(othersAway.c_str())))) < 15.0f)
                out.Fact("saw-away-" + std::to_string(id), "1");
        }
        // Every other body drawn here, before anyone has moved: each player sets out only once
        // every device has written this, so that every device sees the others' whole walks and
        // turns from where they spawned (a device still syncing its clock with the host draws
        // no one, and a body first drawn after its turn would show no turn at all).
        if (allShown)
            out.Fact("all-shown", std::to_string(elapsedMs()));
        // The first kill line on this HUD.
        const CLevel::SMpFeedLine line = MatchFeedLine(*mp);
        if (line.kill && !killLineSeen) {
            killLineSeen = true;
            out.Fact("kill-line", std::to_string(line.nameA) + "/" + std::to_string(line.nameB));
        }
        // The shots this player's weapon fired, counted by the rounds that left its clip.
        CWeaponManager* weapons = CWeaponManager::GetInstance();
        CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
        const int clip = weapon != nullptr ? weapon->GetClipAmmo(0) : -1;
        if (clip >= 0 && lastClip >= 0 && clip < lastClip)
            shotsFired += lastClip - clip;
        lastClip = clip;
        int kills = 0, deaths = 0;
        for (int id = 0; id < LanPlayers; ++id)
            if (const MpPlayer* p = mp->GetPlayer(id)) {
                kills += p->m_kills;
                deaths += p->m_deaths;
            }
        const bool everyonePlays = LanRecordsWith(records, "fact all-shown") == LanPlayers;
        const MpPlayer* own = mp->GetPlayer(me);
        const bool dead = own == nullptr || own->m_dead || self->IsDead();
        // The three kills done: the scores as this device counts them, once.
        if (kills >= LanPlayers && deaths >= LanPlayers && !scoresWritten) {
            scoresWritten = true;
            finger.Lift(frame);
            std::string scores;
            for (int id = 0; id < LanPlayers; ++id) {
                const MpPlayer* p = mp->GetPlayer(id);
                scores += (id ? "," : "") + std::to_string(p ? p->m_kills : -1) + "/" + std::to_string(p ? p->m_deaths : -1);
            }
            out.Fact("scores", scores);
            out.Fact("sound-to", std::to_string(LanSoundMark()));
            out.Fact("shots-fired", std::to_string(shotsFired));
            for (int id = 0; id < LanPlayers; ++id)
                if (id != me)
                    out.Fact("most-seen-" + std::to_string(id), std::to_string(std::lround(seen[id].moved)) + " units " +
                                                                     std::to_string(std::lround(seen[id].turned)) + " degrees");
        }
        if (scoresWritten) {
            const int scored = LanRecordsWith(records, "fact scores");
            // The grenades first, once every device counted the scores.
            if (!grenadesDone && scored == LanPlayers) {
                grenadesDone = grenades.Step(*self, me, dead, frame, finger, out, records, doing);
                if (!grenadesDone)
                    return;
                finger.Lift(frame);
            }
            if (!grenadesDone)
                return;
            // The melee, once every device counted the scores: player 1 walks up to player 2,
            // turns onto it and taps its special power (a match's melee) once the host and
            // player 2 have noted player 2's health; the host judges a client's blows and counts
            // one in the health it keeps for player 2, and player 2's own device takes it.
            const bool meleeCounted = LanRecordsWith({records[0]}, "fact melee-counted") == 1;
            // (The clients' records are by role; which client is player 1 depends on the order
            // they joined in: each fact below is written by one player only.)
            const bool meleeBases = LanRecordsWith({records[0]}, "fact melee-base") == 1 &&
                                    LanRecordsWith(records, "fact melee-own-base") == 1;
            if (me == 0 && scored == LanPlayers && !meleeCounted && LanRecordsWith(records, "fact melee-ready") == 1) {
                const MpPlayer* two = mp->GetPlayer(2);
                const float health = two != nullptr ? two->GetHealth() : -1.0f;
                doing = "melee: player 2's health here " + std::to_string(std::lround(health));
                if (meleeBase < 0.0f) {
                    meleeBase = health;
                    out.Fact("melee-base", std::to_string(std::lround(health)));
                } else if (health <= meleeBase - 5.0f) {
                    out.Fact("melee-counted", std::to_string(std::lround(meleeBase - health)));
                }
            }
            if (me == 2 && LanRecordsWith({records[0]}, "fact melee-base") == 1) {
                doing = "melee: own health " + std::to_string(std::lround(self->GetHealth()));
                if (meleeBase < 0.0f) {
                    meleeBase = self->GetHealth();
                    out.Fact("melee-own-base", std::to_string(std::lround(meleeBase)));
                } else if (self->GetHealth() <= meleeBase - 5.0f) {
                    meleeFelt = true;
                    out.Fact("melee-felt", std::to_string(std::lround(meleeBase - self->GetHealth())));
                }
            }
            // Then the host's melee on player 1, once player 1's blow is counted.
            if (meleeCounted && meleeStep == 3 && me == 1 && !hostMeleeDone) {
                hostMeleeDone = hostMelee.Step(*self, *mp, me, dead, frame, finger, out, records, doing);
                if (!hostMeleeDone)
                    return;
            }
            if (meleeCounted && me == 0 && !hostMeleeDone && LanRecordsWith(records, "fact melee-taps") == 1) {
                hostMeleeDone = hostMelee.Step(*self, *mp, me, dead, frame, finger, out, records, doing);
                if (!hostMeleeDone)
                    return;
                finger.Lift(frame);
            }
            if (me == 1 && scored == LanPlayers && !dead && meleeStep < 3) {
                const MpPlayer* two = mp->GetPlayer(2);
                const CGameObject* body = two != nullptr ? two->GetObject() : nullptr;
                if (meleeCounted) {
                    meleeStep = 3;
                    finger.Lift(frame);
                    out.Fact("melee-taps", std::to_string(meleeTaps));
                } else if (body == nullptr || two->m_dead) {
                    doing = "melee: player 2 not shown";
                } else if (meleeStep == 0) {
                    // A step short of player 2's body, on this side of it.
                    if (!meleeFromSet) {
                        meleeFromSet = true;
                        vector3df back = self->GetPosition() - body->GetPosition();
                        back.Z = 0.0f;
                        meleeFrom = body->GetPosition() + back.normalize() * 1.5f;
                    }
                    doing = "melee: walking up to player 2";
                    if (MatchWalkStep(*self, meleeFrom, 0.5f, finger, frame))
                        meleeStep = 1;
                } else if (meleeStep == 1) {
                    doing = "melee: turning onto player 2";
                    const vector3df at = body->GetPosition() + vector3df(0.0f, 0.0f, self->GetHeight());
                    if (MatchAimStep(*self, at, 4.0f, true, finger, frame)) {
                        meleeStep = 2;
                        char text[96];
                        std::snprintf(text, sizeof(text), "%.1f units from player 2",
                                      double(self->GetPosition().getDistanceFrom(
                                          vector3df(body->GetPosition().X, body->GetPosition().Y, self->GetPosition().Z))));
                        out.Fact("melee-ready", text);
                    }
                } else if (meleeBases) {
                    // A tap on the special power's button strikes, once the power can be used
                    // (as the button shows it); again after its cool-down until the host
                    // counts a blow.
                    doing = "melee: striking, taps " + std::to_string(meleeTaps);
                    CButtonSweep* power = e2e::MatchSpecialPowerButton();
                    PlayerComponent* player = level->GetPlayerComponent();
                    CPowerManager* powers = player != nullptr ? player->GetPowerManager() : nullptr;
                    if (power != nullptr && power->IsEnabled() && powers != nullptr && powers->CanUsePower(true) &&
                        frame >= nextTapAt && finger.use == SMatchFinger::NONE) {
                        MatchTap(*power);
                        finger.liftedAt = frame + 1;
                        nextTapAt = frame + 30;
                        ++meleeTaps;
                    }
                } else {
                    doing = "melee: waiting for the host and player 2 to note player 2's health";
                }
                return;
            }
            // Player 2 leaves once every device counted the scores and its blow is counted.
            if (me == 2 && scored == LanPlayers && !dead && meleeCounted && meleeFelt && SLanHostMelee::Felt(records)) {
                leaving = true;
                leave.Step(top, frame);
                return;
            }
            const bool twoGone = !mp->MP_IsPlayerAssigned(2);
            if (twoGone)
                out.Fact("saw-player-2-leave", "1");
            // The others go on: player 1 walks to the host's side of the room; the host sees
            // it walk, then leaves the same way.
            if (me == 1 && twoGone && !dead) {
                if (!wentOnStarted) {
                    wentOnStarted = true;
                    wentOnFrom = self->GetPosition();
                }
                if (MatchWalkStep(*self, vector3df(25.0f, 5.0f, 0.0f), 0.5f, finger, frame) ||
                    self->GetPosition().getDistanceFrom(wentOnFrom) > 5.0f)
                    out.Fact("went-on", "1");
            }
            if (me == 0 && twoGone) {
                const MpPlayer* one = mp->GetPlayer(1);
                const CGameObject* body = one != nullptr ? one->GetObject() : nullptr;
                if (!wentOnStarted && body != nullptr) {
                    wentOnStarted = true;
                    wentOnFrom = body->GetPosition();
                }
                if (body != nullptr && body->GetPosition().getDistanceFrom(wentOnFrom) > 4.0f)
                    out.Fact("saw-player-1-go-on", "1");
                if (LanRecordsWith(records, "fact went-on") == 1 &&
                    LanRecordsWith({records[0]}, "fact saw-player-1-go-on") == 1) {
                    leaving = true;
                    leave.Step(top, frame);
                }
            }
            return;
        }
        if (dead || !everyonePlays) {
            doing = dead ? "dead" : "waiting for the others";
            finger.Lift(frame);
            turnStep = 0;
            return;
        }
        // To its place in the middle room, through the doorways.
        const vector3df place = LanPlaces[me];
        const bool atPlace = self->GetPosition().getDistanceFrom(vector3df(place.X, place.Y, self->GetPosition().Z)) < 1.0f;
        if (!atPlace && turnStep == 0) {
            doing = "walking from " + std::to_string(int(self->GetPosition().X)) + "," + std::to_string(int(self->GetPosition().Y));
            MatchWalkStep(*self, MatchYardWaypoint(self->GetPosition(), place), 0.5f, finger, frame);
            return;
        }
        if (turnStep == 0) {
            finger.Lift(frame);
            turnStep = 1;
            out.Fact("at-place", "1");
            return;
        }
        const int prey = LanPrey(me);
        const MpPlayer* target = mp->GetPlayer(prey);
        const CGameObject* body = target != nullptr ? target->GetObject() : nullptr;
        const vector3df preyPlace = LanPlaces[prey];
        // Turned away from the prey's place first, then onto it: its body turns on every device.
        if (turnStep == 1) {
            if (awayYaw.empty()) {
                const vector3df away = self->GetPosition() * 2.0f - preyPlace;
                if (MatchAimStep(*self, vector3df(away.X, away.Y, self->GetPosition().Z + self->GetHeight()), 4.0f, true,
                                 finger, frame)) {
                    awayYaw = std::to_string(std::lround(self->GetRotation().Z));
                    out.Fact("away-yaw", awayYaw);
                }
                return;
            }
            // Turned away, it holds until every other device draws it so: a device whose picture
            // of this player runs late on a loaded machine would miss a turn away and back.
            doing = "turned away, waiting for the others to draw it so";
            if (LanRecordsWith(records, "fact saw-away-" + std::to_string(me) + "=1") == LanPlayers - 1)
                turnStep = 2;
            return;
        }
        if (turnStep == 2) {
            if (MatchAimStep(*self, vector3df(preyPlace.X, preyPlace.Y, self->GetPosition().Z + self->GetHeight()), 4.0f,
                           true, finger, frame)) {
                turnStep = 3;
                out.Fact("turned", "1");
            }
            return;
        }
        // Its turn to shoot: the kills before it are done, every body is shown, and the prey
        // stands at its place alive (as this device draws it: a player stops within a unit of
        // its place, and its body drawn here has been seen up to a unit further off): the view
        // is dragged onto the middle of its body and FIRE tapped, a shot a tap, until it falls.
        const bool myTurn = kills == me;
        const bool preyReady = body != nullptr && allShown && !target->m_dead &&
                               body->GetPosition().getDistanceFrom(vector3df(preyPlace.X, preyPlace.Y, body->GetPosition().Z)) <
                                   3.0f;
        {
            char text[160];
            std::snprintf(text, sizeof(text), "at %.1f,%.1f kills %d turn %d prey-ready %d shown %d prey-at %.1f,%.1f shots %d",
                          double(self->GetPosition().X), double(self->GetPosition().Y), kills, int(myTurn),
                          int(preyReady), int(allShown), body ? double(body->GetPosition().X) : 0.0,
                          body ? double(body->GetPosition().Y) : 0.0, shotsFired);
            doing = text;
        }
        if (!myTurn || !preyReady) {
            finger.Lift(frame);
            return;
        }
        const vector3df aim = body->GetPosition() + vector3df(0.0f, 0.0f, self->GetHeight() * 0.5f);
        if (!MatchAimStep(*self, aim, 0.8f, false, finger, frame))
            return;
        // The prey's body as this screen shows it, aimed at: drawn where its positions put it.
        if (!preyLooked) {
            preyLooked = true;
            out.Fact("prey-drawn", std::to_string(LanBodyPixelsAtCentre()));
        }
        if (!aimShot && !shots.empty()) {
            aimShot = true;
            ShotThenTap(shots + "/" + role + "-aim.png", -1, -1);
        }
        CBaseControlScheme* scheme = MatchScheme();
        CButton* fire = scheme != nullptr ? scheme->GetShootControl() : nullptr;
        if (fire == nullptr || weapon == nullptr || !weapon->CanFire(0) || frame < nextTapAt || finger.use != SMatchFinger::NONE)
            return;
        MatchTap(*fire);
        finger.liftedAt = frame + 1;
        nextTapAt = frame + 6;
    };
    int status = -1;
    {
        OVGame game;
        status = game.start(options);
    }
    out.Fact("refreshes", std::to_string(menuRoad.refreshes));
    out.Fact("status", std::to_string(status));
}

// --- The match ---

class LanMatchPlayTest : public LanMatchTest
{
protected:
    // Plays the match with the host and two clients; the records, host first (empty without a
    // network of the test's own).
    std::vector<SLanRecord> Play(std::string& logs)
    {
        std::vector<SLanRecord> records;
        e2e::COwnNetwork network;
        if (!network.Enter())
            return records;
        if (!e2e::MakeLanNetwork()) {
            network.Leave();
            return records;
        }
        m_shots = m_root + "/shots";
        EXPECT_EQ(0, mkdir(m_shots.c_str(), 0700));
        std::vector<pid_t> pids;
        for (const char* role : LanRoles) {
            const std::vector<std::string> vars = {std::string(LanRoleVar) + "=" + role,
                                                   std::string(LanSetVar) + "=" + SampleSet(),
                                                   std::string(LanOutVar) + "=" + m_root + "/" + role + ".txt",
                                                   std::string(LanShotVar) + "=" + m_shots,
                                                   "OV_PCM_RECORD=" + m_root + "/" + role + ".wav"};
            pids.push_back(e2e::SpawnTestProcess("LanMatchTest.OnePlayerOfTheMatch", "OV_LANMATCH_", vars,
                                                 m_root + "/" + role + ".log"));
            EXPECT_GT(pids.back(), 0) << role;
        }
        // The processes hold the namespace; this thread goes back to the shared one.
        network.Leave();
        // A bound far beyond a loaded machine's time: the processes end by themselves when done.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        for (std::size_t i = pids.size(); i-- > 0;)
            if (pids[i] > 0) {
                EXPECT_EQ(0, e2e::WaitTestProcess(pids[i], deadline)) << LanRoles[i];
            }
        for (const char* role : LanRoles) {
            records.push_back(SLanRecord::Read(m_root + "/" + role + ".txt"));
            const std::vector<unsigned char> log = ReadFile(m_root + "/" + role + ".log");
            const std::size_t from = log.size() > 3000 ? log.size() - 3000 : 0;
            const std::vector<unsigned char> record = ReadFile(m_root + "/" + role + ".txt");
            logs += "\n--- " + std::string(role) + " record\n" + std::string(record.begin(), record.end()) + "--- " +
                    role + " output\n" + std::string(log.begin() + std::ptrdiff_t(from), log.end());
        }
        const char* keep = std::getenv("OV_LANMATCH_KEEP");
        if (keep != nullptr && *keep)
            std::system(("mkdir -p '" + std::string(keep) + "' && cp -r '" + m_shots + "' '" + m_root + "'/*.txt '" + m_root + "'/*.wav '" +
                         m_root + "'/*.log '" + keep + "'")
                            .c_str());
        return records;
    }

    // The menus' screens a record shows, in order.
    static std::vector<int> Screens(const std::string& path)
    {
        std::vector<int> seen;
        std::ifstream record(path);
        for (std::string line; std::getline(record, line);)
            if (line.rfind("screen ", 0) == 0)
                seen.push_back(std::atoi(line.c_str() + 7));
        return seen;
    }

    std::string m_shots;
};

// The host alone in its match before the clients came (walked, turned and fired by touch, the
// screen changed), and the match heard on every device: its music from the start, the output
// never silent while the match was played, and the host's shot in its own sound.
void ExpectTheHostPlayedAloneAndTheMatchWasHeard(const std::vector<SLanRecord>& r, const std::string& root)
{
    const SLanRecord& host = r[0];
    EXPECT_GE(std::atoi(host.Fact("alone-walked").c_str()), 20) << "tenths of a unit walked alone by the walk stick";
    EXPECT_GE(std::atoi(host.Fact("alone-turned").c_str()), 75) << "degrees turned alone by a drag";
    EXPECT_GE(std::atoi(host.Fact("alone-shots").c_str()), 1) << "rounds fired alone by FIRE";
    EXPECT_GE(std::atoi(host.Fact("alone-view-changed").c_str()), 20) << "percent of the screen changed by the walk and turn";
    EXPECT_EQ("1", host.Fact("alone-music"));
    const std::size_t second = 2 * std::size_t(platform::PcmRate);
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ("1", r[i].Fact("music")) << LanRoles[i] << ": the match's music plays from the start";
        const std::vector<std::int16_t> sound = LanWavSamples(root + "/" + LanRoles[i] + ".wav");
        const std::size_t from = std::size_t(std::atoll(r[i].Fact("sound-from").c_str()));
        const std::size_t to = std::size_t(std::atoll(r[i].Fact("sound-to").c_str()));
        ASSERT_GT(to, from + second) << LanRoles[i] << ": no span of the match's sound marked";
        ASSERT_GE(sound.size(), to) << LanRoles[i] << ": the recording ends before the match's scores";
        // The quietest half second of the match, from the spawn to the scores.
        // The half seconds of the match with sound, from the spawn to the scores. The music
        // stops while a player shot down waits to come back (a second or two each time, once
        // for each player here, up to a few seconds on a loaded machine).
        int heard = 0, halves = 0;
        std::string silent;
        for (std::size_t at = from; at + second / 2 <= to; at += second / 2, ++halves) {
            double sum = 0.0;
            for (std::size_t k = at; k < at + second / 2; ++k)
                sum += double(sound[k]) * double(sound[k]);
            if (std::sqrt(sum / double(second / 2)) > 200.0)
                ++heard;
            else
                silent += " " + std::to_string(halves / 2) + (halves % 2 ? ".5" : ".0");
        }
        EXPECT_GE(heard * 3, halves * 2) << LanRoles[i] << ": the match went silent at (seconds after the spawn)" << silent;
        std::printf("%s: %d of %d half seconds of the match heard; silent at%s\n", LanRoles[i], heard, halves,
                    silent.c_str());
    }
    // The shot: the program heard its crack after the tap (within five seconds of sound, however
    // late a loaded machine mixed it), and the roughest 20 ms from the tap to the crack stand
    // well above the roughest of the half second before the tap (the music alone).
    const std::vector<std::int16_t> sound = LanWavSamples(root + "/host.wav");
    const std::size_t mark = std::size_t(std::atoll(host.Fact("alone-fire-mark").c_str()));
    const double crack = std::atof(host.Fact("alone-shot-heard").c_str());
    ASSERT_GE(crack, 0.0) << "no shot heard on the shooter: " << host.Fact("alone-shot-heard");
    EXPECT_LT(crack, 5.0);
    const std::size_t after = std::size_t((crack + 0.1) * double(second));
    ASSERT_GT(mark, second / 2);
    ASSERT_GE(sound.size(), mark + after) << "the recording ends before the shot";
    const std::size_t slice = second / 50;
    const auto roughest = [&](std::size_t from, std::size_t span) {
        double most = 0.0;
        for (std::size_t at = from; at + slice <= from + span; at += slice)
            most = std::max(most, LanRoughness(sound, at, at + slice));
        return most;
    };
    const double before = roughest(mark - second / 2, second / 2), shot = roughest(mark, after);
    std::printf("the host's shot: roughness %.0f before the tap, %.0f after (heard %.2f s after the tap)\n", before,
                shot, crack);
    EXPECT_GT(shot, 4.0 * before + 100.0) << "no shot heard on the shooter: " << before << " before, " << shot << " after";
}

// The host's grenade and player 2's, thrown by the HUD's grenade button: each spent from its
// thrower's power and flying there, and each shown flying on the two other devices.
void ExpectTheGrenadesReachedEveryDevice(const std::vector<SLanRecord>& r)
{
    for (std::size_t i = 0; i < r.size(); ++i) {
        const SLanRecord& p = r[i];
        const int me = std::atoi(p.Fact("own-id").c_str());
        if (me == 0 || me == 2) {
            const std::string ammo = p.Fact("grenade-ammo");
            EXPECT_EQ(ammo + "/" + std::to_string(std::atoi(ammo.c_str()) - 1), p.Fact("grenade-spent")) << LanRoles[i];
            EXPECT_EQ("1", p.Fact("grenade-flying-here")) << LanRoles[i];
        }
        for (const int thrower : {0, 2})
            if (thrower != me) {
                EXPECT_EQ("1", p.Fact("saw-grenade-" + std::to_string(thrower))) << LanRoles[i] << " showed player " << thrower << "'s grenade";
            }
    }
}

// What three people do by hand, each on a device of its own, from the main menu to the end.
TEST_F(LanMatchPlayTest, ThreePlayersMeetByTouchWalkTurnShootEachOtherDownAndLeaveByTheMenu)
{
    if (!LanEnv(LanRoleVar).empty())
        GTEST_SKIP() << "inside a player of the match";
    std::string logs;
    const std::vector<SLanRecord> r = Play(logs);
    if (r.empty() && !HasFailure())
        GTEST_SKIP() << "no network namespace with a link of the test's own: the match's fixed ports could meet "
                        "other programs";
    ASSERT_EQ(3u, r.size());
    // The roads: the host from the main menu through the local game's screen into its match;
    // each client through the host list and the wait into the same match.
    const std::vector<std::string> hostRoad = {"menu", "loading", "in-game", "menu"};
    const std::vector<std::string> clientRoad = {"menu", "host-list", "waiting-start", "loading", "in-game"};
    EXPECT_EQ(hostRoad, e2e::RoadThrough(r[0].tops, {"menu", "host-list", "loading", "in-game"})) << logs;
    EXPECT_EQ((std::vector<int>{sampledata::MainScreenId, sampledata::LocalGameScreenId}), Screens(m_root + "/host.txt"))
        << logs;
    for (std::size_t i = 1; i < r.size(); ++i) {
        std::vector<std::string> road = e2e::RoadThrough(r[i].tops, clientRoad);
        road.resize(std::min<std::size_t>(road.size(), clientRoad.size()));
        EXPECT_EQ(clientRoad, road) << LanRoles[i] << logs;
        std::vector<int> screens = Screens(m_root + "/" + LanRoles[i] + ".txt");
        screens.resize(std::min<std::size_t>(screens.size(), 3));
        EXPECT_EQ((std::vector<int>{sampledata::MainScreenId, sampledata::LocalGameScreenId, sampledata::HostListScreenId}),
                  screens)
            << LanRoles[i];
        EXPECT_EQ("1", r[i].Fact("rows")) << "the client's host list listed the one host";
        // HOST A MATCH names the mode as the host list names it.
        const std::string mode = r[i].Fact("listed-mode");
        EXPECT_FALSE(mode.empty());
        EXPECT_EQ(0u, r[0].Fact("host-hint").rfind(mode, 0))
            << "the host list says \"" << mode << "\", HOST A MATCH \"" << r[0].Fact("host-hint") << "\"";
    }
    std::vector<std::string> ids;
    for (const SLanRecord& p : r)
        ids.push_back(p.Fact("own-id"));
    EXPECT_EQ("0", ids[0]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), ids) << "each client got its own player";
    // The host started alone and the two clients joined it: three players, each on a spawn
    // point of its own (the Yard's lie 8 units apart or more; a body that came down on another
    // is pushed out of it by a unit or so).
    for (std::size_t i = 0; i < r.size(); ++i)
        for (std::size_t j = i + 1; j < r.size(); ++j) {
            float xi = 0, yi = 0, xj = 0, yj = 0;
            const bool read = std::sscanf(r[i].Fact("spawned-at").c_str(), "%f,%f", &xi, &yi) == 2 &&
                              std::sscanf(r[j].Fact("spawned-at").c_str(), "%f,%f", &xj, &yj) == 2;
            EXPECT_TRUE(read && std::hypot(xi - xj, yi - yj) > 4.0f)
                << LanRoles[i] << " spawned at " << r[i].Fact("spawned-at") << ", " << LanRoles[j] << " at "
                << r[j].Fact("spawned-at") << ": two players on one spawn point";
        }
    for (std::size_t i = 0; i < r.size(); ++i) {
        const SLanRecord& p = r[i];
        const int me = std::atoi(p.Fact("own-id").c_str());
        EXPECT_EQ("(none)", p.Fact("timed-out")) << LanRoles[i] << logs;
        EXPECT_EQ("0", p.Fact("status")) << LanRoles[i];
        EXPECT_EQ("5", p.Fact("loading-lines")) << "the match's loading screen names the player, the mode and its rules";
        EXPECT_EQ("0", p.Fact("standing-z")) << "on its spawn room's floor";
        // Each player walked and turned by touch, and every other device drew its body move and
        // turn.
        for (int id = 0; id < LanPlayers; ++id)
            if (id != me) {
                EXPECT_EQ("1", p.Fact("walk-seen-" + std::to_string(id))) << LanRoles[i] << " saw player " << id << " walk";
                EXPECT_EQ("1", p.Fact("turn-seen-" + std::to_string(id))) << LanRoles[i] << " saw player " << id << " turn";
            }
        // The host shot player 1 down first: every HUD named that kill.
        EXPECT_EQ("0/1", p.Fact("kill-line")) << LanRoles[i];
        // Each player shot its prey down once and was shot down once, on every device alike.
        EXPECT_EQ("1/1,1/1,1/1", p.Fact("scores")) << LanRoles[i] << logs;
        EXPECT_GE(std::atoi(p.Fact("shots-fired").c_str()), 1) << LanRoles[i];
        // Aimed at its prey, each screen drew the prey's body there: the host player 1's, player
        // 1 player 2's, player 2 the host's.
        EXPECT_GE(std::atoi(p.Fact("prey-drawn").c_str()), 300)
            << LanRoles[i] << " (player " << me << ") drew player " << LanPrey(me) << "'s body: pixels of a body at the aim";
        // A player who left by its in-game menu's MAIN MENU is on the main menu, its match's
        // transport ended.
        if (me != 1) {
            EXPECT_EQ(std::to_string(sampledata::MainScreenId), p.Fact("menus-screen")) << LanRoles[i];
            EXPECT_EQ("0", p.Fact("transport-at-menus")) << LanRoles[i] << " ended the match's communication";
        }
        // The others went on without player 2.
        if (me != 2) {
            EXPECT_EQ("1", p.Fact("saw-player-2-leave")) << LanRoles[i];
        }
        if (me == 1) {
            EXPECT_EQ("1", p.Fact("went-on"));
            // The host left by its menu: its goodbye reached player 1 (the host gone), whose
            // button, MAIN MENU, leads to the main menu, the match's transport ended.
            EXPECT_EQ("6", p.Fact("lost-reason")) << logs;
            EXPECT_EQ(std::to_string(sampledata::MainScreenId), p.Fact("menus-screen")) << "MAIN MENU";
            EXPECT_EQ("0", p.Fact("transport-at-menus")) << LanRoles[i] << " ended the match's communication";
        }
        if (me == 0) {
            EXPECT_EQ("1", p.Fact("saw-player-1-go-on"));
            // Player 1's melee, judged here: a use's blows take about 10 points.
            EXPECT_GE(std::atoi(p.Fact("melee-counted").c_str()), 5) << logs;
        }
        if (me == 1) {
            EXPECT_NE("(none)", p.Fact("melee-ready")) << "walked up to player 2 and turned onto it";
            EXPECT_GE(std::atoi(p.Fact("melee-taps").c_str()), 1);
        }
        if (me == 2) {
            EXPECT_GE(std::atoi(p.Fact("melee-felt").c_str()), 5) << "player 2's own device took the blow";
        }
    }
    // A sample running late is a note of the match's, not a warning of the program's.
    for (const char* role : LanRoles) {
        const std::vector<unsigned char> log = ReadFile(m_root + "/" + role + ".log");
        const std::string text(log.begin(), log.end());
        EXPECT_EQ(std::string::npos, text.find("Warning: GetNextRender")) << role;
    }
    ExpectTheHostPlayedAloneAndTheMatchWasHeard(r, m_root);
    ExpectTheGrenadesReachedEveryDevice(r);
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The host's melee on player 1: the host judged its blow, and player 1's device took it.
        if (r[i].Fact("own-id") == "0") {
            EXPECT_GE(std::atoi(r[i].Fact("host-melee-counted").c_str()), 5) << logs;
            EXPECT_GE(std::atoi(r[i].Fact("host-melee-taps").c_str()), 1);
        }
        if (r[i].Fact("own-id") == "1") {
            EXPECT_GE(std::atoi(r[i].Fact("host-melee-felt").c_str()), 5) << "player 1's own device took the host's blow";
        }
    }
}

} // namespace
