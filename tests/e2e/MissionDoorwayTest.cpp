// The landing bay's walls by touch on the real program. Its doorway lets through a player who
// walks at it a little off its middle: from the start the player turns (a look drag) to face a
// point of the bay's end wall beside the doorway's middle, then pushes the walk stick forward and
// holds it; the body, wider than the gap it aims at, meets the door frame's edge and slides
// round it into the corridor. Its other end, behind the start, is a whole wall. A player who
// walks straight through the doorway sees the corridor all the way, the eye in the doorway too.
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "tests/e2e/MissionSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <string>

namespace {

using vantry::core::vector3df;

// The walk stick's centre and a point of the look area, on the 1024 x 600 screen.
constexpr int DoorwayStickX = 116;
constexpr int DoorwayStickY = 483;
constexpr int DoorwayLookX = 560;
constexpr int DoorwayLookY = 260;
// The bay's end wall with the doorway to the corridor stands at x 20, its solid frame from x
// 19.8 to 20.2; the player's body is 0.4 round; the corridor's floor is walked on from x 21.
constexpr float DoorwayWallX = 20.0f;
constexpr float DoorwayFrameX = 19.8f;
constexpr float DoorwayRadius = 0.4f;
constexpr float DoorwayBeyondX = 22.0f;
// Where a straight walk down the row slows down before the doorway.
constexpr float DoorwaySlowX = 18.0f;

struct SDoorwayCase
{
    const char* name;
    float aimY;  // the point of the end wall (x 20) the player walks at; the doorway spans y -2 to 2
};

// A case as the test's output names it.
void PrintTo(const SDoorwayCase& c, std::ostream* out)
{
    *out << c.name << " (aims at y " << c.aimY << ")";
}

// What the walk did.
struct SDoorwayWalk
{
    bool turned = false;
    int walkFrames = -1;   // frames from the stick's push to the corridor (-1: never got there)
    float yAtFrame = 0.0f;  // where the body's middle meets the frame's face, were it not stopped
    vector3df stoppedAt{0.0f, 0.0f, 0.0f};
    int zoneAtEnd = -1;
};

// One frame of a look drag that turns the player onto `to` to within a fraction of a degree:
// a finger put down on the look area and dragged, by fewer pixels as the turn nears its end and
// by one at its end (the view takes a drag's move a frame late, so the finger lifts once the
// turn is within half a degree). True the frame the finger lifts.
bool FineTurnStep(CGameObject& player, const vector3df& to, e2e::SRoomFight& drag)
{
    const float error = e2e::YawError(player, to);
    if (!drag.down) {
        drag.x = DoorwayLookX;
        drag.y = DoorwayLookY;
        e2e::Finger(platform::SScriptStep::Touch, drag.x, drag.y);
        drag.down = true;
        return false;
    }
    if (std::fabs(error) < 0.5f) {
        e2e::Finger(platform::SScriptStep::Release, drag.x, drag.y);
        drag.down = false;
        return true;
    }
    const int coarse = std::max(-6, std::min(6, int(-error / 2.0f)));
    drag.x += coarse != 0 ? coarse : (error > 0.0f ? -1 : 1);
    e2e::Finger(platform::SScriptStep::Move, drag.x, drag.y);
    return false;
}

class MissionDoorwayTest : public e2e::CRunFolderTest, public ::testing::WithParamInterface<SDoorwayCase>
{
protected:
    SDoorwayWalk Walk(float aimY)
    {
        SDoorwayWalk walk;
        e2e::SMenuToLevel road;
        e2e::SRoomFight look;
        int inGame = 0, pushedAt = -1, settled = 0;
        bool yTaken = false;
        vector3df from;
        const vector3df aim(DoorwayWallX, aimY, 1.0f);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            road.Step(top, &ShotThenTap);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            if (top == GSK_INGAME && player) {
                ++inGame;
                // A look drag turns the player onto the point it walks at.
                if (inGame >= 6 && !walk.turned)
                    walk.turned = FineTurnStep(*player, aim, look);
                // A few frames after the look's finger lifted, the walk stick pushed straight
                // forward and held.
                if (walk.turned && pushedAt < 0 && ++settled > 2) {
                    pushedAt = inGame + 1;
                    e2e::Finger(platform::SScriptStep::Touch, DoorwayStickX, DoorwayStickY);
                }
                if (pushedAt > 0 && inGame > pushedAt && inGame <= pushedAt + 4)
                    e2e::Finger(platform::SScriptStep::Move, DoorwayStickX, DoorwayStickY - 15 * (inGame - pushedAt));
                const vector3df at = player->GetPosition();
                if (pushedAt == inGame)
                    from = at;
                // Where the straight walk meets the frame: its line, taken well before the frame
                // (x 15), carried on to the frame's face less the body's radius.
                if (pushedAt > 0 && !yTaken && at.X >= 15.0f && at.X > from.X) {
                    yTaken = true;
                    walk.yAtFrame = at.Y + (DoorwayFrameX - DoorwayRadius - at.X) * (at.Y - from.Y) / (at.X - from.X);
                }
                if (pushedAt > 0 && walk.walkFrames < 0 && at.X >= DoorwayBeyondX)
                    walk.walkFrames = inGame - pushedAt;
                // Ten seconds of holding the stick: far more than the 16 units to the doorway take.
                if (walk.walkFrames >= 0 || (pushedAt > 0 && inGame >= pushedAt + 300)) {
                    walk.stoppedAt = at;
                    walk.zoneAtEnd = player->GetZone() ? player->GetZone()->m_id : -1;
                    platform::ScriptExit();
                }
            }
            if (frame > 2000)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        return walk;
    }

    int m_status = -1;
    std::string m_out;
};

TEST_P(MissionDoorwayTest, AWalkALittleOffTheDoorwaysMiddleSlidesRoundItsFrameIntoTheNextRoom)
{
    const SDoorwayCase& c = GetParam();
    const SDoorwayWalk walk = Walk(c.aimY);
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_TRUE(walk.turned) << "the player never faced the doorway:\n" << m_out;
    // The walk's line meets the frame: the body's middle, as it reaches the frame's face, is
    // nearer the doorway's edge (2 from its middle) than the body's radius, inside the doorway.
    EXPECT_GT(std::fabs(walk.yAtFrame), 2.0f - DoorwayRadius) << "the walk passes the door frame untouched";
    EXPECT_LT(std::fabs(walk.yAtFrame), 2.0f) << "the walk misses the doorway";
    EXPECT_GE(walk.walkFrames, 0) << "the door frame's edge stopped the player at (" << walk.stoppedAt.X << ", "
                                  << walk.stoppedAt.Y << "), its middle at y " << walk.yAtFrame
                                  << " as it reached the frame";
    EXPECT_EQ(2, walk.zoneAtEnd) << "the player is not in the corridor";
}

// The landing bay's end behind the start (x 0), where the row begins, is a whole wall: turned
// round by a look drag, the player sees the bay's end wall all across the middle of the view,
// where a doorway 4 wide, 4 units away, would take the middle half of the screen.
class MissionBayEndTest : public e2e::CRunFolderTest
{
};

TEST_F(MissionBayEndTest, TheWallBehindTheStartIsWhole)
{
    e2e::SMenuToLevel road;
    e2e::SRoomFight look;
    int inGame = 0, turnedAt = -1;
    float yaw = 0.0f;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        const int top = e2e::MissionTopKind();
        road.Step(top, &ShotThenTap);
        CLevel* level = CLevel::GetLevel();
        CGameObject* player = level ? level->GetPlayer() : nullptr;
        if (top == GSK_INGAME && player) {
            ++inGame;
            if (inGame >= 6 && turnedAt < 0 && FineTurnStep(*player, vector3df(0.0f, 0.0f, 1.0f), look))
                turnedAt = inGame;
            if (turnedAt > 0 && inGame == turnedAt + 3) {
                yaw = player->GetRotation().Z;
                ShotThenTap("behind.png", -1, -1);
            }
            if (turnedAt > 0 && inGame == turnedAt + 6)
                platform::ScriptExit();
        }
        if (frame > 2000)
            platform::ScriptExit();
    };
    std::string out;
    ASSERT_EQ(0, PlayGame(options, out)) << out;
    ASSERT_GT(turnedAt, 0) << "the player never turned round:\n" << out;
    EXPECT_NEAR(0.0f, std::remainder(yaw - 90.0f, 360.0f), 2.0f) << "not facing -x (yaw " << yaw << ")";
    e2e::SPicture behind;
    ASSERT_TRUE(behind.Read(m_root + "/behind.png"));
    // Across the middle half of the screen, below the eye (a doorway's 3-unit height) and above
    // the weapon, the walk stick and the buttons: the wall's colour at every tenth pixel.
    const std::array<int, 3> wall = e2e::Rgb(e2e::RoomLook(e2e::MissionBay).nearEnd);
    int off = 0, probes = 0;
    for (int y = 310; y < 380; y += 10)
        for (int x = 260; x < 764; x += 10) {
            ++probes;
            off += !e2e::Near(behind.At(x, y), wall, 8);
        }
    EXPECT_EQ(0, off) << off << " of " << probes << " probes of the wall behind the start show something else";
    KeepRunPictures("OV_MISSION_PICTURES", "behind.png");
}

// The eye in the bay's doorway: walking straight down the row, the frame whose eye stands
// nearer to the doorway's plane than the near plane (the doorway then lies between the eye and
// the near plane) still draws the corridor and the armoury beyond it, and the corridor is
// active, so its walls are solid.
class MissionDoorwayViewTest : public e2e::CRunFolderTest
{
};

TEST_F(MissionDoorwayViewTest, TheCorridorIsDrawnWhileTheEyeStandsInItsDoorway)
{
    e2e::SMenuToLevel road;
    int inGame = 0, pushedAt = -1, shotAt = -1;
    bool slowed = false;
    float lastEyeX = 0.0f, nearPlane = 0.0f;
    vector3df eyeAtShot(0.0f, 0.0f, 0.0f);
    std::set<int> seenAtShot;
    bool corridorActive = false;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        const int top = e2e::MissionTopKind();
        road.Step(top, &ShotThenTap);
        CLevel* level = CLevel::GetLevel();
        CGameObject* player = level ? level->GetPlayer() : nullptr;
        vantry::scene::ICameraSceneNode* camera =
            level && level->GetSceneManager() ? level->GetSceneManager()->getActiveCamera() : nullptr;
        if (top == GSK_INGAME && player && camera) {
            ++inGame;
            // The player starts facing down the row (+x): the walk stick pushed forward and held.
            if (inGame == 6) {
                pushedAt = inGame;
                e2e::Finger(platform::SScriptStep::Touch, DoorwayStickX, DoorwayStickY);
            }
            if (pushedAt > 0 && inGame > pushedAt && inGame <= pushedAt + 4)
                e2e::Finger(platform::SScriptStep::Move, DoorwayStickX, DoorwayStickY - 15 * (inGame - pushedAt));
            const float eyeX = camera->getAbsolutePosition().X;
            nearPlane = camera->getNearValue();
            // Near the doorway the stick eases back to a slow walk, a few centimetres a frame, so
            // that some frame's eye falls between the doorway and the near plane's reach.
            if (pushedAt > 0 && !slowed && eyeX >= DoorwaySlowX) {
                slowed = true;
                e2e::Finger(platform::SScriptStep::Move, DoorwayStickX, DoorwayStickY - 6);
            }
            // The picture is taken at the next frame: taken when the eye, going on at this
            // frame's pace, is then nearer to the doorway's plane than the near plane.
            const float nextEyeX = eyeX + (eyeX - lastEyeX);
            if (pushedAt > 0 && shotAt < 0 && inGame > pushedAt + 4 && nextEyeX > DoorwayWallX - nearPlane &&
                nextEyeX <= DoorwayWallX) {
                shotAt = inGame + 1;
                ShotThenTap("doorway.png", -1, -1);
            }
            if (inGame == shotAt) {
                eyeAtShot = camera->getAbsolutePosition();
                for (const auto& zone : level->GetZonesManager()->GetZones()) {
                    if (zone->m_visible)
                        seenAtShot.insert(zone->m_id);
                }
                corridorActive = level->GetRoomFromID(2) != nullptr && level->GetRoomFromID(2)->IsActive();
            }
            lastEyeX = eyeX;
            if ((shotAt > 0 && inGame == shotAt + 2) || eyeX > DoorwayBeyondX || inGame >= 400)
                platform::ScriptExit();
        }
        if (frame > 2000)
            platform::ScriptExit();
    };
    std::string out;
    ASSERT_EQ(0, PlayGame(options, out)) << out;
    ASSERT_GT(shotAt, 0) << "no frame brought the eye within the near plane's reach of the doorway:\n" << out;
    KeepRunPictures("OV_MISSION_PICTURES", "doorway.png");
    ASSERT_GT(eyeAtShot.X, DoorwayWallX - nearPlane) << "the picture's eye is not in the doorway";
    ASSERT_LE(eyeAtShot.X, DoorwayWallX) << "the picture's eye has passed the doorway";
    EXPECT_EQ((std::set<int>{1, 2, 3}), seenAtShot) << "eye at x " << eyeAtShot.X;
    EXPECT_TRUE(corridorActive) << "the corridor's walls are not solid with the eye at x " << eyeAtShot.X;

    e2e::SPicture doorway;
    ASSERT_TRUE(doorway.Read(m_root + "/doorway.png"));
    // Ahead, below the eye: the corridor's floor and the armoury's beyond the next doorway;
    // the mission's fog (what is left where nothing is drawn) hardly anywhere.
    const std::array<int, 3> fog = {40, 58, 84};
    const std::array<int, 3> corridorFloor = e2e::Rgb(e2e::RoomLook(e2e::MissionCorridor).floor);
    const std::array<int, 3> armouryFloor = e2e::Rgb(e2e::RoomLook(e2e::MissionArmoury).floor);
    int floor = 0, air = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) {
            const std::array<int, 3> at = doorway.At(x, y);
            air += e2e::Near(at, fog, 8);
            if (x >= 300 && x < 724 && y >= 300 && y < 470)
                floor += e2e::Near(at, corridorFloor, 8) || e2e::Near(at, armouryFloor, 8);
        }
    EXPECT_GT(floor, 20000) << "no floor of the corridor ahead";
    EXPECT_LT(air, 1024 * 600 / 20) << "the rooms ahead are not drawn";
}

INSTANTIATE_TEST_SUITE_P(MissionDoorways, MissionDoorwayTest,
                         ::testing::Values(SDoorwayCase{"Left", 1.8f}, SDoorwayCase{"Right", -1.8f},
                                           SDoorwayCase{"LeftByTheEdge", 1.95f},
                                           SDoorwayCase{"RightByTheEdge", -1.95f}),
                         [](const ::testing::TestParamInfo<SDoorwayCase>& info) { return std::string(info.param.name); });

} // namespace
