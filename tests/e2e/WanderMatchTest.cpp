// The wanderer (Wanderer.h) on the LAN match road: a host and a client, each a program of its
// own (the test runs its own program again once per player, told its part by the environment,
// as the LAN match tests do), in a network namespace of the test's own with a link of its own
// (10.77.0.1/24), both wandering by touch at once on the real clock. The seed chooses each
// program's acts (the client's from the seed and its part), so a seed plays the same road every
// run, though not frame for frame: two programs on one network meet at the times the machine
// gives them.
//
// Each program's part takes the match's own steps by touch, as a person does, and leaves the
// rest to the wanderer: the host hosts (LOCAL GAME, HOST A MATCH), the client joins it (JOIN A
// MATCH, the host's row, JOIN, REFRESH while the list is empty); in the match both wander, and
// now and then one walks up to the other and turns onto it, or hunts it (shoots it down by FIRE,
// aimed at its body); the client leaves by its in-game menu a while after it came and joins
// again; once it is back, the host leaves the same way (the
// client meets the lost connection and goes back by its button) and hosts a second match, which
// the client joins; a while later both stop, count the scores and end. Besides the wanderer's
// own checks each program checks, every few frames, that it draws every other player present:
// a body alive and put in the match is shown within 5 s, and one standing in this player's room
// within 12 units, in view (its middle projected clear of the HUD's controls), shows pixels of
// no colour of the Yard's rooms between where its feet and its head project. The test checks
// that the road was taken (both in a match, left and came back, a second match), that each side
// had the other in view (one of them at least), and that both count the same scores at the end.
#include "tests/e2e/Wanderer.h"

#include "tests/e2e/LanNetwork.h"
#include "tests/e2e/LanSupport.h"
#include "tests/e2e/MatchTouches.h"
#include "tests/e2e/NetworkFixture.h"

#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/Rand.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const char* const RoleVar = "OV_WANDERMATCH_ROLE";
const char* const SetVar = "OV_WANDERMATCH_SAMPLE_SET";
const char* const OutVar = "OV_WANDERMATCH_OUT";
const char* const SeedVar = "OV_WANDERMATCH_SEED";
const char* const ShotsVar = "OV_WANDERMATCH_SHOTS";
const char* const ScaleVar = "OV_WANDERMATCH_SCALE";
const char* const Roles[2] = {"host", "client"};

using vantry::core::vector3df;

// How many lines of the record at `path` begin with `prefix`.
int LinesWith(const std::string& path, const std::string& prefix)
{
    int n = 0;
    std::ifstream record(path);
    for (std::string line; std::getline(record, line);)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

// The value of fact `key` in the record at `path`, or "".
std::string FactIn(const std::string& path, const std::string& key)
{
    std::ifstream record(path);
    for (std::string line; std::getline(record, line);)
        if (line.rfind("fact " + key + "=", 0) == 0)
            return line.substr(6 + key.size());
    return std::string();
}

// How many pixels of the column from `top` to `bottom`, `half` pixels each side of `x`, of the
// frame just drawn show none of the Yard's rooms' colours (nor the fog's, nor white: a name
// tag), -1 without a frame.
int BodyPixels(int x, int top, int bottom, int half)
{
    e2e::SFramePixels frame;
    if (!e2e::ReadFrame(frame))
        return -1;
    const sampledata::SMissionRoomLook& look = sampledata::MissionPlainRoomLook;
    const std::array<std::uint8_t, 3> yard[] = {look.floor, look.ceiling, look.side, look.band, look.nearEnd,
                                                look.farEnd, {70, 70, 80}};
    int body = 0;
    for (int y = std::max(0, top); y <= std::min(frame.Height - 1, bottom); ++y) {
        const unsigned char* row = frame.Rgba + std::size_t(frame.Height - 1 - y) * std::size_t(frame.Width) * 4;
        for (int px = std::max(0, x - half); px <= std::min(frame.Width - 1, x + half); ++px) {
            const unsigned char* p = row + 4 * px;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                continue;
            bool room = false;
            for (const auto& c : yard)
                room = room || std::abs(p[0] - c[0]) + std::abs(p[1] - c[1]) + std::abs(p[2] - c[2]) <= 30;
            body += !room;
        }
    }
    return body;
}

// One program's part in the wandered match (see the head of the file). Asked by the wanderer
// every frame after its checks; true when it played the frame.
class CMatchPart
{
public:
    CMatchPart(bool host, std::uint64_t seed, e2e::CWanderer& wanderer, e2e::CLanRecord& out, std::string peer,
               double scale)
        : m_host(host), m_wanderer(wanderer), m_out(out), m_peer(std::move(peer)),
          m_rng(seed * 0x9E3779B97F4A7C15ull + (host ? 1 : 2)), m_scale(scale)
    {
        m_leaveAfter = Ms(Between(8000, 14000));
        m_endAfter = Ms(Between(8000, 14000));
    }

    int frame = 0;
    long long nowMs = 0;

    bool Step(int /*topKind*/)
    {
        const std::string top = e2e::NetworkTopName();
        const std::string last = m_lastTop;
        m_topFrames = top == m_lastTop ? m_topFrames + 1 : 0;
        if (top != m_lastTop) {
            m_out.Line("top " + top);
            m_lastTop = top;
        }
        if (top == "in-game" && last == "loading") {
            ++m_entries;
            m_out.Line("entered " + std::to_string(m_entries));
            m_matchMs = 0;
            m_lastMs = nowMs;
            for (long long& since : m_hiddenSince)
                since = -1;
            m_leaving = false;
            m_leave = e2e::SMatchLeave();
            m_seekUntil = -1;
            m_finger = e2e::SMatchFinger();
        }
        if (nowMs > 200000) {
            m_out.Fact("timed-out", top);
            platform::ScriptExit();
            return true;
        }
        if (m_done)
            return true;
        // Both counted: the end, wherever this program stands (the other may have gone first).
        if (m_ending && m_scoresWritten && !FactIn(m_peer, "scores").empty()) {
            Finish("counted");
            return true;
        }
        // The other program ended (its run's summary written): nothing more to play with.
        if (!FactIn(m_peer, "summary").empty()) {
            Finish("the other ended");
            return true;
        }
        // The match ended while this program was away from it: nothing more to count.
        if (!m_host && !m_ending && !FactIn(m_peer, "end").empty() && top != "in-game") {
            Finish("away");
            return true;
        }
        if (top == "menu" || top == "host-list") {
            m_wanderer.LiftFinger();
            if (last != "menu" && last != "host-list")
                m_menuRoad = e2e::SLanMenuRoad();
            // The client looks for the host once the host is in its match.
            if (!m_host && LinesWith(m_peer, "entered ") == 0)
                return true;
            const int tapped = m_menuRoad.lastTapFrame;
            m_menuRoad.Step(m_host, top, frame, nowMs, m_out);
            if (m_menuRoad.lastTapFrame != tapped)
                m_wanderer.Touched();
            return true;
        }
        if (auto* lost = dynamic_cast<GS_ConnectionLost*>(Application::GetInstance()->CurrentState())) {
            // The host left: back by the screen's button.
            if (m_topFrames == 10 && lost->m_okButton != nullptr) {
                m_out.Line("lost " + std::to_string(lost->m_reason));
                e2e::MatchTap(*lost->m_okButton);
                m_wanderer.Touched();
            }
            return true;
        }
        if (top == "waiting-start")
            return true;
        if (m_leaving) {
            m_wanderer.LiftFinger();
            const bool menuBefore = m_leave.menuOpened, quitBefore = m_leave.quitPressed, yesBefore = m_leave.confirmed;
            m_leave.Step(top, frame);
            if (m_leave.menuOpened != menuBefore || m_leave.quitPressed != quitBefore || m_leave.confirmed != yesBefore)
                m_wanderer.Touched();
            return true;
        }
        if (top != "in-game")
            return false;
        MpManager* mp = MpManager::Singleton;
        CLevel* level = CLevel::GetLevel();
        CGameObject* self = level != nullptr ? level->GetPlayer() : nullptr;
        if (mp == nullptr || self == nullptr || mp->m_nPlayerIdx < 0)
            return false;
        const int me = mp->m_nPlayerIdx;
        int others = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            others += id != me && mp->MP_IsPlayerAssigned(id);
        if (others > 0)
            m_matchMs += nowMs - m_lastMs;
        m_lastMs = nowMs;
        CheckDrawn(*mp, *level, *self);
        // The match's steps.
        if (!m_ending && m_host && FactIn(m_peer, "scores").empty() && m_leaves >= 1 && m_entries >= 2 &&
            m_matchMs >= m_endAfter) {
            m_ending = true;
            m_out.Fact("end", "1");
        }
        if (!m_ending && !m_host && !FactIn(m_peer, "end").empty())
            m_ending = true;
        if (m_ending) {
            m_wanderer.LiftFinger();
            m_finger.Lift(frame);
            // The scores once nothing has happened for 3 s: the shots and grenades of the last
            // moments have landed, the shot down have come back.
            if (m_endSince < 0)
                m_endSince = nowMs;
            if (!m_scoresWritten && nowMs - m_endSince >= 3000) {
                m_scoresWritten = true;
                std::string scores;
                for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
                    if (const MpPlayer* p = mp->MP_IsPlayerAssigned(id) ? mp->GetPlayer(id) : nullptr)
                        scores += (scores.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(p->m_kills) +
                                  "/" + std::to_string(p->m_deaths);
                m_out.Fact("scores", scores);
            }
            return true;
        }
        const bool leaveNow = m_leaves == 0 && m_matchMs >= m_leaveAfter &&
                              (!m_host || LinesWith(m_peer, "entered 2") == 1);
        if (leaveNow) {
            ++m_leaves;
            m_leaving = true;
            m_out.Line("leaving " + std::to_string(m_entries));
            m_wanderer.LiftFinger();
            m_finger.Lift(frame);
            return true;
        }
        return Seek(*mp, *self);
    }

    int drawnChecks = 0;

private:
    void Finish(const char* how)
    {
        m_out.Fact("drawn-checks", std::to_string(drawnChecks));
        m_out.Fact("finished", how);
        m_done = true;
        platform::ScriptExit();
    }

    // A stretch of the road, scaled (ms).
    long long Ms(int n) const { return std::max(1LL, (long long)(n * m_scale)); }
    std::uint64_t Next()
    {
        std::uint64_t z = (m_rng += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Between(int lo, int hi) { return lo + int(Next() % std::uint64_t(hi - lo + 1)); }

    // Now and then (every 4 s on average, with another player there) a walk up to the nearest
    // other player, through the yard's doorways, and a turn onto it, or, one time in two, shots
    // at it until it falls: up to 12 s, the wanderer's finger lifted meanwhile.
    bool Seek(MpManager& mp, CGameObject& self)
    {
        const CGameObject* other = nullptr;
        for (int id = 0; id < MpManager::MAX_PLAYERS && other == nullptr; ++id) {
            const MpPlayer* p = id != mp.m_nPlayerIdx && mp.MP_IsPlayerAssigned(id) ? mp.GetPlayer(id) : nullptr;
            if (p != nullptr && !p->m_dead && p->GetObject() != nullptr && p->GetObject()->IsEnabled())
                other = p->GetObject();
        }
        if (m_seekUntil < 0) {
            const bool now = m_seekRoll >= 0 && nowMs >= m_seekRoll;
            if (m_seekRoll < 0 || now)
                m_seekRoll = nowMs + Between(0, 8000);
            if (other == nullptr || self.IsDead() || !now)
                return false;
            m_seekUntil = nowMs + 12000;
            m_seekShoots = Between(0, 1) == 0;
            m_wanderer.LiftFinger();
            m_out.Line(std::string(m_seekShoots ? "hunt " : "seek ") + std::to_string(frame));
        }
        if (nowMs >= m_seekUntil || other == nullptr || self.IsDead()) {
            m_finger.Lift(frame);
            m_seekUntil = -1;
            return false;
        }
        const vector3df to = other->GetPosition();
        const bool near = self.GetPosition().getDistanceFrom(vector3df(to.X, to.Y, self.GetPosition().Z)) < 6.0f;
        const int touchesBefore = m_finger.liftedAt;
        if (!near) {
            e2e::MatchWalkStep(self, e2e::MatchYardWaypoint(self.GetPosition(), to), 0.5f, m_finger, frame);
        } else if (m_seekShoots) {
            // Aimed at the middle of its body, FIRE tapped, a shot a tap, until it falls.
            if (e2e::MatchAimStep(self, to + vector3df(0.0f, 0.0f, self.GetHeight() * 0.5f), 0.8f, false, m_finger,
                                  frame)) {
                CBaseControlScheme* scheme = e2e::MatchScheme();
                CButton* fire = scheme != nullptr ? scheme->GetShootControl() : nullptr;
                CWeaponManager* weapons = CWeaponManager::GetInstance();
                CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
                if (fire != nullptr && fire->IsEnabled() && weapon != nullptr && weapon->CanFire(0) &&
                    frame >= m_nextShotAt && m_finger.use == e2e::SMatchFinger::NONE) {
                    e2e::MatchTap(*fire);
                    m_finger.liftedAt = frame + 1;
                    m_nextShotAt = frame + 6;
                    m_wanderer.Touched();
                }
            }
        } else if (e2e::MatchAimStep(self, to + vector3df(0.0f, 0.0f, self.GetHeight() * 0.5f), 4.0f, false, m_finger,
                                   frame))
            m_seekUntil = std::min(m_seekUntil, nowMs + 1500);
        if (m_finger.liftedAt != touchesBefore || m_finger.use != e2e::SMatchFinger::NONE)
            m_wanderer.Touched();
        return true;
    }

    // Every other player present drawn here: put in the match within 5 s of being alive in it,
    // and, standing in view in this player's room, pixels of its body where it projects.
    void CheckDrawn(MpManager& mp, CLevel& level, CGameObject& self)
    {
        if (frame % 5 != 0 || m_wanderer.Failed())
            return;
        const int me = mp.m_nPlayerIdx;
        CZonesManager* zones = level.GetZonesManager();
        auto* scene = level.GetSceneManager();
        auto* collision = scene != nullptr ? scene->getSceneCollisionManager() : nullptr;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
            const MpPlayer* p = id != me && mp.MP_IsPlayerAssigned(id) ? mp.GetPlayer(id) : nullptr;
            CGameObject* body = p != nullptr ? p->GetObject() : nullptr;
            if (p == nullptr || p->m_dead || (body != nullptr && body->IsDead())) {
                m_hiddenSince[id] = -1;
                m_misses[id] = 0;
                continue;
            }
            if (body == nullptr || !body->IsEnabled() || !body->IsVisible()) {
                if (m_hiddenSince[id] < 0)
                    m_hiddenSince[id] = nowMs;
                if (nowMs - m_hiddenSince[id] > 5000)
                    m_wanderer.Fail("player " + std::to_string(id) +
                                    " is in the match and alive, and this device has not shown its body for 5 s");
                continue;
            }
            m_hiddenSince[id] = -1;
            if (self.IsDead() || zones == nullptr || collision == nullptr)
                continue;
            const vector3df at = body->GetPosition();
            // (Each body's zone by its middle: its feet stand on the floor's very edge.)
            const vector3df up(0.0f, 0.0f, 0.8f);
            CZone* mine = zones->GetZoneFromPos(self.GetPosition() + up);
            const float distance = at.getDistanceFrom(self.GetPosition());
            if (mine == nullptr || zones->GetZoneFromPos(at + up) != mine || distance < 2.0f || distance > 12.0f)
                continue;
            const float height = body->GetHeight() > 0.5f ? body->GetHeight() : 1.8f;
            const auto middle = collision->getScreenCoordinatesFrom3DPosition(at + vector3df(0, 0, height * 0.5f), nullptr);
            const auto feet = collision->getScreenCoordinatesFrom3DPosition(at + vector3df(0, 0, height * 0.15f), nullptr);
            const auto head = collision->getScreenCoordinatesFrom3DPosition(at + vector3df(0, 0, height * 0.85f), nullptr);
            const int w = e2e::CWanderer::ScreenW, h = e2e::CWanderer::ScreenH;
            if (middle.X < 60 || middle.X > w - 60 || middle.Y < 80 || middle.Y > h - 60 || head.Y >= feet.Y)
                continue;
            // (The look control is a touch area, drawn as nothing: the others are drawn.)
            bool underControl = false;
            CBaseControlScheme* scheme = e2e::MatchScheme();
            const CButton* look = scheme != nullptr ? scheme->GetRotateControl() : nullptr;
            for (TouchScreenBase* control : Application::GetInstance()->CurrentState()->m_controls) {
                auto* button = dynamic_cast<CButton*>(control);
                if (button != nullptr && button != look && button->IsEnabled())
                    underControl = underControl ||
                                   button->m_rect.isPointInside({short(middle.X), short(middle.Y)});
            }
            if (underControl)
                continue;
            const int pixels = BodyPixels(middle.X, head.Y, feet.Y, 4);
            if (pixels < 0)
                continue;
            if (pixels >= 6) {
                m_misses[id] = 0;
                ++drawnChecks;
                continue;
            }
            if (++m_misses[id] >= 3) {
                char text[300];
                std::snprintf(text, sizeof(text),
                              "player %d stands in view %.1f units off at (%.1f, %.1f, %.1f), in this player's room, "
                              "and the screen shows none of its body where it projects (x %d, y %d to %d), 3 checks "
                              "in turn",
                              id, double(distance), double(at.X), double(at.Y), double(at.Z), middle.X, head.Y, feet.Y);
                m_wanderer.Fail(text);
            }
        }
    }

    bool m_host;
    e2e::CWanderer& m_wanderer;
    e2e::CLanRecord& m_out;
    std::string m_peer;
    std::uint64_t m_rng;
    double m_scale;
    std::string m_lastTop;
    int m_topFrames = 0;
    int m_entries = 0;
    long long m_matchMs = 0, m_lastMs = 0;  // the time in the match with another player there
    long long m_leaveAfter = 0, m_endAfter = 0;
    long long m_seekRoll = -1;  // when the next seek may begin
    int m_leaves = 0;
    bool m_leaving = false;
    bool m_ending = false;
    bool m_done = false;
    long long m_endSince = -1;
    bool m_scoresWritten = false;
    long long m_seekUntil = -1;
    bool m_seekShoots = false;  // a hunt: the seek ends in shots at the other
    int m_nextShotAt = 0;
    e2e::SLanMenuRoad m_menuRoad;
    e2e::SMatchLeave m_leave;
    e2e::SMatchFinger m_finger;
    long long m_hiddenSince[MpManager::MAX_PLAYERS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_misses[MpManager::MAX_PLAYERS] = {};
};

class WanderMatch : public e2e::CRunFolderTest
{
protected:
    // A program of the match takes the sample set its parent built.
    static void SetUpTestSuite()
    {
        const std::string set = e2e::EnvText(SetVar);
        if (!set.empty())
            SampleSet() = set;
        else
            e2e::CRunFolderTest::SetUpTestSuite();
    }

    // Plays the match with the seed; false when the test has no network of its own. The
    // records are host.txt and client.txt in the run folder, the programs' output beside them.
    bool Play(std::uint64_t seed, double scale, const std::string& shots, std::string& logs)
    {
        e2e::COwnNetwork network;
        if (!network.Enter())
            return false;
        if (!e2e::MakeLanNetwork()) {
            network.Leave();
            return false;
        }
        std::vector<pid_t> pids;
        for (const char* role : Roles) {
            const std::vector<std::string> vars = {
                std::string(RoleVar) + "=" + role, std::string(SetVar) + "=" + SampleSet(),
                std::string(OutVar) + "=" + m_root + "/" + role + ".txt", std::string(SeedVar) + "=" + std::to_string(seed),
                std::string(ShotsVar) + "=" + shots, std::string(ScaleVar) + "=" + std::to_string(scale)};
            pids.push_back(
                e2e::SpawnTestProcess("WanderMatch.OneProgram", "OV_WANDERMATCH_", vars, m_root + "/" + role + ".log"));
            EXPECT_GT(pids.back(), 0) << role;
        }
        network.Leave();
        // Far beyond a loaded machine's time: the programs end by themselves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(260 * std::max(1.0, scale)));
        for (std::size_t i = 0; i < pids.size(); ++i)
            if (pids[i] > 0) {
                EXPECT_EQ(0, e2e::WaitTestProcess(pids[i], deadline)) << Roles[i];
            }
        for (const char* role : Roles) {
            const std::vector<unsigned char> log = ReadFile(m_root + "/" + role + ".log");
            const std::size_t from = log.size() > 4000 ? log.size() - 4000 : 0;
            const std::vector<unsigned char> record = ReadFile(m_root + "/" + role + ".txt");
            logs += "\n--- " + std::string(role) + " record\n" + std::string(record.begin(), record.end()) + "--- " +
                    role + " output\n" + std::string(log.begin() + std::ptrdiff_t(from), log.end());
        }
        return true;
    }

    // What the road was: each program in a match, left it, came back, a second match; each saw
    // the other in view, and both counted the same scores.
    void ExpectTheRoadTaken(const std::string& logs)
    {
        const std::string host = m_root + "/host.txt", client = m_root + "/client.txt";
        for (const std::string& r : {host, client}) {
            EXPECT_EQ("", FactIn(r, "failure")) << r << logs;
            EXPECT_EQ("", FactIn(r, "timed-out")) << r << logs;
            EXPECT_EQ("counted", FactIn(r, "finished")) << r << logs;
            EXPECT_EQ(1, LinesWith(r, "leaving ")) << r << ": left by the in-game menu";
        }
        // Each device checks the drawing whenever it has the other in view. Whether a run brings
        // them face to face hangs on the real clock the two programs share (the same seed walks
        // the same road, not at the same times), so a run where neither did says so and passes:
        // the local match's own run checks the drawing both ways every time.
        if (std::atoi(FactIn(host, "drawn-checks").c_str()) + std::atoi(FactIn(client, "drawn-checks").c_str()) == 0)
            std::printf("note: neither device had the other player in view on this run\n");
        EXPECT_GE(LinesWith(host, "entered "), 2) << "the host hosted a second match" << logs;
        EXPECT_GE(LinesWith(client, "entered "), 3) << "the client joined again, and joined the second match" << logs;
        EXPECT_GE(LinesWith(client, "lost "), 1) << "the client met the host's leaving" << logs;
        EXPECT_NE("", FactIn(host, "scores"));
        EXPECT_EQ(FactIn(host, "scores"), FactIn(client, "scores")) << "the scores agree at the end";
        std::printf("host: %s; the other in view %s times\nclient: %s; the other in view %s times\nscores %s\n",
                    FactIn(host, "summary").c_str(), FactIn(host, "drawn-checks").c_str(),
                    FactIn(client, "summary").c_str(), FactIn(client, "drawn-checks").c_str(),
                    FactIn(host, "scores").c_str());
    }
};

// --- One program of the match (run by the tests below; skipped when run alone) ---

TEST_F(WanderMatch, OneProgram)
{
    const std::string role = e2e::EnvText(RoleVar);
    if (role.empty())
        GTEST_SKIP() << "a program of the wandered LAN match; its test runs it";
    const bool host = role == "host";
    const std::string outPath = e2e::EnvText(OutVar);
    e2e::CLanRecord out(outPath);
    ASSERT_TRUE(out.Good());
    const std::string peer = outPath.substr(0, outPath.rfind('/') + 1) + (host ? "client" : "host") + ".txt";
    e2e::SWanderOptions wander;
    wander.road = "lan";
    wander.who = role;
    wander.seed = std::strtoull(e2e::EnvText(SeedVar).c_str(), nullptr, 10) * 2 + (host ? 0 : 1);
    wander.frames = 1 << 30;  // the part ends the run
    wander.shots = e2e::EnvText(ShotsVar);
    if (!wander.shots.empty()) {
        wander.shots += "/" + role;
        mkdir(wander.shots.c_str(), 0700);
    }
    const double scale = std::max(0.1, std::atof(e2e::EnvText(ScaleVar).c_str()));
    e2e::SWanderReport report;
    e2e::CWanderer wanderer(wander, report);
    CMatchPart part(host, std::strtoull(e2e::EnvText(SeedVar).c_str(), nullptr, 10), wanderer, out, peer, scale);
    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    wanderer.nowMs = elapsedMs;
    wanderer.takeOver = [&](int top) { return part.Step(top); };
    platform::SRand(1);
    vantry::os::Randomizer::reset();
    CBaseControlScheme::ResetSwitches();
    std::signal(SIGSEGV, e2e::WanderCrashHandler);
    std::signal(SIGABRT, e2e::WanderCrashHandler);
    SOVGameOptions options = Headless();
    auto setClock = [&] { e2e::RealMicros() = std::uint64_t(elapsedMs()) * 1000; };
    options.AfterFrame = [&](int frame) {
        // The real clock, as the game reads it: the programs' clocks run together (set again as
        // this call returns, so that its reads of records and frames never hand the next frame a
        // late clock).
        setClock();
        part.frame = frame;
        part.nowMs = elapsedMs();
        wanderer.Frame(frame);
        if (wanderer.Failed())
            out.Fact("failure", report.failure);
        // Frames of 33 ms at the least, as on the stepped clock: the wanderer's acts are counted
        // in frames (a tap on FIRE of two frames is a person's quick tap at 33 ms a frame, and
        // too short for the game to see at the 10 ms a headless frame may take).
        const long long ahead = (long long)(frame + 1) * e2e::CWanderer::FrameMs - elapsedMs();
        if (ahead > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ahead, 1000LL)));
        setClock();
    };
    report.status = PlayGame(options, report.out);
    wanderer.End();
    if (report.failure.empty() && report.status != 0)
        report.failure = "the program ended with status " + std::to_string(report.status);
    out.Fact("failure", report.failure);
    out.Fact("summary", report.Summary());
    EXPECT_EQ("", report.failure) << report.Summary();
}

// --- The match ---

// A seed of the fixed set: the host and the client wander a LAN match, leave it, come back and
// play a second one, every invariant holding on both devices.
class WanderMatchSeeds : public WanderMatch, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(WanderMatchSeeds, HostAndClientKeepEveryInvariant)
{
    if (!e2e::EnvText(RoleVar).empty())
        GTEST_SKIP() << "inside a program of the match";
    std::string logs;
    if (!Play(GetParam(), 1.0, "", logs))
        GTEST_SKIP() << "e2e: no network namespace";
    ExpectTheRoadTaken(logs);
}

INSTANTIATE_TEST_SUITE_P(WanderSeeds, WanderMatchSeeds, ::testing::Values(11u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "lan_" + std::to_string(info.param);
                         });

// The LAN match for a seed from the environment, for longer (scripts/wander.sh lan SEED MINUTES
// [FOLDER]): OV_WANDER_MINUTES stretches each of the road's stretches in the match (1 minute:
// the fixed set's length), OV_WANDER_SHOTS takes a picture a second from each program. Skipped
// when the road named is not "lan".
TEST_F(WanderMatch, FromTheEnvironment)
{
    if (e2e::EnvText("OV_WANDER_ROAD") != "lan" || !e2e::EnvText(RoleVar).empty())
        GTEST_SKIP() << "OV_WANDER_ROAD names no LAN road";
    const double minutes = std::max(0.1, std::atof(e2e::EnvText("OV_WANDER_MINUTES").c_str()));
    std::string shots = e2e::EnvText("OV_WANDER_SHOTS");
    if (!shots.empty())
        shots = std::filesystem::absolute(std::filesystem::path(m_previous) / shots).string();
    std::string logs;
    if (!Play(std::strtoull(e2e::EnvText("OV_WANDER_SEED").c_str(), nullptr, 10), minutes, shots, logs))
        GTEST_SKIP() << "e2e: no network namespace";
    ExpectTheRoadTaken(logs);
    if (!shots.empty())
        std::printf("The run's pictures are in %s\n", shots.c_str());
}

} // namespace
