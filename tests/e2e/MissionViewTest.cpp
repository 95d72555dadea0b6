// The mission seen from inside, headless on the real program: in the landing bay the player
// turns to look down the row of rooms (a drag on the screen), then walks into the corridor with
// the walk stick. The frames show what the zones' visibility lets through: the bay whole (the
// floor at the player's feet, the walls, the ceiling, the doorway) with the corridor and the
// armoury beyond their doorways; from the corridor the armoury; never the control room behind
// its shut door. The walls of two rooms that meet in one plane do not flicker through each other.
#include "engine/scene/ICameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/render/CVeskSceneManager.h"
#include "tests/e2e/MissionSupport.h"

#include <cmath>
#include <set>
#include <string>

namespace {

// The sample room's flat colours and the mission's fog (what is left where nothing is drawn).
const std::array<int, 3> ViewFloor = {96, 96, 104};
const std::array<int, 3> ViewCeiling = {52, 52, 60};
const std::array<int, 3> ViewFarWall = {200, 110, 60};   // a room's wall across the row, at +x
const std::array<int, 3> ViewNearWall = {70, 110, 170};  // the same at -x
const std::array<int, 3> ViewFog = {40, 58, 84};

// The level as one picture saw it.
struct SViewMoment
{
    bool taken = false;
    int cameraZone = -1;
    std::set<int> visibleZones;
    std::set<int> shownZoneNodes;  // zones whose scene node the scene walk enters
    float eyeAbovePlayer = 0.0f;
    float yaw = 0.0f;
    float playerX = 0.0f;
    float nearPlane = 0.0f;
};

SViewMoment ViewNow(CLevel& level)
{
    SViewMoment m;
    m.taken = true;
    CZonesManager* zones = level.GetZonesManager();
    m.cameraZone = zones->GetCurrentZone() ? zones->GetCurrentZone()->m_id : -1;
    for (const auto& zone : zones->GetZones()) {
        if (zone->m_visible)
            m.visibleZones.insert(zone->m_id);
        if (zone->m_sceneNode && zone->m_sceneNode->isVisible())
            m.shownZoneNodes.insert(zone->m_id);
    }
    CGameObject* player = level.GetPlayer();
    vantry::scene::ICameraSceneNode* camera = level.GetSceneManager()->getActiveCamera();
    if (player && camera) {
        m.eyeAbovePlayer = camera->getAbsolutePosition().Z - player->GetPosition().Z;
        m.yaw = player->GetRotation().Z;
        m.playerX = player->GetPosition().X;
        m.nearPlane = camera->getNearValue();
    }
    return m;
}

// Pixels of a colour in a rectangle of the picture.
int ViewCount(const e2e::SPicture& p, int x0, int y0, int x1, int y1, const std::array<int, 3>& colour)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += e2e::Near(p.At(x, y), colour, 8);
    return n;
}

class MissionViewTest : public e2e::CRunFolderTest
{
protected:
    // Boot, PLAY, the level; the turn, the walk into the corridor; two pictures.
    void Play()
    {
        int inGame = 0, released = -1;
        e2e::SMenuToLevel road;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            road.Step(top, &ShotThenTap);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            if (top == GSK_INGAME && player) {
                ++inGame;
                // A drag to the right on the screen turns the player from +y to +x, down the row.
                if (inGame == 10)
                    e2e::Finger(platform::SScriptStep::Touch, 400, 300);
                if (inGame > 10 && inGame <= 20)
                    e2e::Finger(platform::SScriptStep::Move, 400 + 18 * (inGame - 10), 300);
                if (inGame == 22)
                    e2e::Finger(platform::SScriptStep::Release, 580, 300);
                if (inGame == 30) {
                    m_bay = ViewNow(*level);
                    ShotThenTap("bay.png", -1, -1);
                }
                // The walk stick pushed forward: the player walks down the row into the corridor.
                if (inGame == 34)
                    e2e::Finger(platform::SScriptStep::Touch, 116, 483);
                if (inGame > 34 && inGame <= 38)
                    e2e::Finger(platform::SScriptStep::Move, 116, 483 - 15 * (inGame - 34));
                if (inGame > 38 && released < 0 && player->GetPosition().X >= 30.0f) {
                    released = inGame;
                    e2e::Finger(platform::SScriptStep::Release, 116, 423);
                }
                if (released > 0 && inGame == released + 5) {
                    m_corridor = ViewNow(*level);
                    ShotThenTap("corridor.png", -1, -1);
                }
                if (inGame == 200 || (released > 0 && inGame == released + 10))
                    platform::ScriptExit();
            }
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        // OV_MISSION_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_MISSION_PICTURES");
    }

    SViewMoment m_bay;
    SViewMoment m_corridor;
    int m_status = -1;
    std::string m_out;
};

TEST_F(MissionViewTest, TheRoomsDownTheRowAreDrawnThroughTheirDoorwaysAsThePlayerWalksOn)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_TRUE(m_bay.taken) << "the level never ran:\n" << m_out;
    ASSERT_TRUE(m_corridor.taken) << "the player never reached the corridor:\n" << m_out;

    // The eye of a body 1.8 high, a near plane that fits rooms in metres, the view turned down
    // the row of rooms.
    EXPECT_NEAR(1.8f, m_bay.eyeAbovePlayer, 1e-3f);
    EXPECT_LE(m_bay.nearPlane, 0.25f);
    EXPECT_NEAR(-90.0f, m_bay.yaw, 5.0f) << "the drag did not turn the view down the row";

    // From the bay the corridor and the armoury are seen through the doorways; the control room
    // is behind the shut door: its zone is not seen and its node not entered.
    EXPECT_EQ(1, m_bay.cameraZone);
    EXPECT_EQ((std::set<int>{1, 2, 3}), m_bay.visibleZones);
    EXPECT_EQ(m_bay.visibleZones, m_bay.shownZoneNodes);
    EXPECT_EQ(2, m_corridor.cameraZone) << "player at x " << m_corridor.playerX;
    EXPECT_EQ((std::set<int>{2, 3}), m_corridor.visibleZones);
    EXPECT_EQ(m_corridor.visibleZones, m_corridor.shownZoneNodes);

    e2e::SPicture bay, corridor;
    ASSERT_TRUE(bay.Read(m_root + "/bay.png"));
    ASSERT_TRUE(corridor.Read(m_root + "/corridor.png"));

    // The bay whole: the floor reaches the bottom of the screen (the near plane no longer cuts
    // it away at the player's feet), the ceiling the top, the end wall stands to both sides of
    // its doorway.
    EXPECT_TRUE(e2e::Near(bay.At(512, 590), ViewFloor, 8)) << "no floor at the player's feet";
    EXPECT_TRUE(e2e::Near(bay.At(20, 590), ViewFloor, 8)) << "no floor at the player's feet";
    // (The ceiling is probed below the status line's tutorial text, which runs across y 113-133.)
    EXPECT_TRUE(e2e::Near(bay.At(200, 170), ViewCeiling, 8)) << "no ceiling";
    EXPECT_TRUE(e2e::Near(bay.At(4, 4), ViewCeiling, 8)) << "no ceiling";
    EXPECT_TRUE(e2e::Near(bay.At(150, 330), ViewFarWall, 8)) << "no end wall left of the doorway";
    EXPECT_TRUE(e2e::Near(bay.At(880, 330), ViewFarWall, 8)) << "no end wall right of the doorway";
    // That wall, seen from the bay, is the bay's own: the corridor's wall in the same plane
    // does not show through it (only its edge at the doorway's sides, 5 cm deep).
    EXPECT_EQ(0, ViewCount(bay, 0, 200, 400, 440, ViewNearWall)) << "the walls of two rooms flicker";
    EXPECT_EQ(0, ViewCount(bay, 605, 200, 1024, 440, ViewNearWall)) << "the walls of two rooms flicker";
    // Through the doorway (the middle of the picture): the corridor's floor and its far wall,
    // the armoury's floor beyond the next doorway; the air shows only through the shut door.
    const int bayDoorFog = ViewCount(bay, 440, 250, 600, 440, ViewFog);
    const int bayDoorFloor = ViewCount(bay, 440, 250, 600, 440, ViewFloor);
    const int bayDoorWall = ViewCount(bay, 440, 250, 600, 440, ViewFarWall);
    EXPECT_GT(bayDoorFloor, 1500) << "no rooms beyond the doorway";
    EXPECT_GT(bayDoorWall, 1500) << "no rooms beyond the doorway";
    EXPECT_LT(bayDoorFog, bayDoorFloor / 4) << "the rooms beyond the doorway are not drawn";

    // From the corridor: the armoury through the next doorway, the shut doorway filled by its
    // door panel, with nothing of the control room's far wall through it.
    EXPECT_TRUE(e2e::Near(corridor.At(512, 590), ViewFloor, 8)) << "no floor at the player's feet";
    const int corridorFog = ViewCount(corridor, 0, 0, 1024, 600, ViewFog);
    const int corridorFloor = ViewCount(corridor, 300, 300, 724, 470, ViewFloor);
    EXPECT_EQ(0, ViewCount(corridor, 450, 276, 536, 340, ViewFarWall)) << "the control room behind the shut door is drawn";
    EXPECT_LT(corridorFog, 1024 * 600 / 20) << "the armoury is not drawn";
    EXPECT_GT(corridorFloor, 20000) << "no floor of the armoury";
}

} // namespace
