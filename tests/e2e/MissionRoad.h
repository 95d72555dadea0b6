// The mission's road by touch as a player plays it: from the start along the row of rooms into
// the control room, whose guards are shot down on the way (or walked past), and the way out:
// from wherever the player stands in the garage's row of rooms, the walk stick leans towards the car's left side until the car's
// interact button shows, and a tap on it starts the garage's short cinematic; the stick is then held forward all
// through it (it must be ignored) and, once the script has seated the player and the car's own
// camera is the view, held forward again until the car has driven through the gate. What each stage showed is recorded per frame: the
// cinematic camera's places and where the car stood on its pictures, the scout drone's flight,
// the music, the car's travel and the objective.
#pragma once

#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "tests/e2e/MissionSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// The walk stick's centre on the 1024 x 600 screen of the default layout.
constexpr int RoadStickX = 116;
constexpr int RoadStickY = 483;
// The garage as the mission's level file places it: the place beside the car where its
// interact button shows, the car, the cinematic's camera rig, the scout drone and the gate's
// waypoint and trigger.
constexpr float RoadCarSideX = 92.0f;
constexpr float RoadCarSideY = -8.0f;
constexpr int RoadCarId = 701;
constexpr int RoadRigId = 801;
constexpr int RoadScoutId = 602;
constexpr float RoadGateX = 95.0f, RoadGateY = 9.0f, RoadGateZ = 2.5f;  // waypoint 206
constexpr int RoadGateTriggerId = 303;

// Where the car's body showed on a frame: its pixels' count and mean column.
struct SRoadCarOnScreen
{
    int pixels = 0;
    float column = -1.0f;
};

// The car's dark red (its sides and, lighter, its top) counted on the current GL frame.
inline SRoadCarOnScreen RoadCarOnScreen()
{
    SRoadCarOnScreen seen;
    SFramePixels frame;
    if (!ReadFrame(frame))
        return seen;
    double columns = 0.0;
    const unsigned char* p = frame.Rgba;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x, p += 4)
            if (p[0] >= 130 && p[0] <= 210 && p[1] <= 90 && p[2] <= 100 && p[0] - p[1] >= 90) {
                ++seen.pixels;
                columns += x;
            }
    if (seen.pixels > 0)
        seen.column = float(columns / seen.pixels);
    return seen;
}

// What the road to the gate showed.
struct SRoadRun
{
    // The car's interact button: the frame it showed at, the player's place then, the button's
    // text pixels on the frame after (its caption drawn over its face), the frame tapped.
    int interactShownFrame = -1;
    vantry::core::vector3df playerAtInteract;
    int interactCaptionPixels = 0;
    int interactTapFrame = -1;
    // The seat: the frame the car mode took over and whether its car is the script's.
    int seatedFrame = -1;
    bool seatedInScriptsCar = false;
    vantry::core::vector3df carAtSeat;
    // The cinematic: each frame's camera place while the scene drew through the rig's camera,
    // and where the car showed on those frames; the player (on foot) and the car at its first
    // and last frames.
    std::vector<vantry::core::vector3df> cinematicCamera;
    std::vector<SRoadCarOnScreen> cinematicCar;
    bool controlsOffInCinematic = true;  // the level's controls were off on every such frame
    vantry::core::vector3df playerAtCinematicStart, playerAtCinematicEnd, carAtCinematicStart, carAtCinematicEnd;
    int cinematicMs = -1;  // level time from the cinematic's start to the seat
    // The music after the seat: the driving music playing, the mission's first music stopped.
    std::string musicAfterCinematic;
    bool driveMusicPlaying = false;
    bool firstMusicPlaying = true;
    // The scout: where it stood as the cinematic started and when the car went through the gate.
    vantry::core::vector3df scoutAtCinematicStart, scoutAtGate;
    bool scoutAlive = false;
    // The drive: the objective once the cinematic is over, the car, its camera and the player
    // at the drive's start and ShortDriveFrames later, the view then, and the gate.
    int objectiveAfterCinematic = -1;
    int objectiveBeforeDrive = -1;  // at the end of the approach's idle frames in the seat
    vantry::core::vector3df carAtDriveStart, carAfterShortDrive, cameraAtDriveStart, cameraAfterShortDrive;
    vantry::core::vector3df playerAtDriveStart, playerAfterShortDrive;
    bool viewIsCarCamera = false;
    int gateFrame = -1;  // the frame the gate's objective came up
    vantry::core::vector3df carAtGate;
    int objectiveAtGate = -1;
    bool gateTriggerSpent = false;
};

// The walk from the start into the control room, played by touch: the walk stick pushed
// forward (the start faces down the row of rooms, +x) through the landing bay, the corridor and
// the armoury up to the armoury's trigger before the control room's door, let go there until the
// level script has opened the door, then pushed again into the control room; there, with
// `fight`, the drone and both soldiers are shot down by the FIRE button held, dragged and
// tapped. Done once the room is clear (without the fight, once the player stands in the room).
class CControlRoomByTouch
{
public:
    explicit CControlRoomByTouch(bool fight = true) : m_fight(fight) {}

    // Starts the walk at the next frame.
    void Start()
    {
        if (m_phase == IDLE) {
            m_phase = TO_DOOR;
            m_phaseFrames = 0;
        }
    }
    bool Done() const { return m_phase == DONE; }
    // The frame the player stood in the control room, let go of the stick (-1: not yet).
    int InRoomFrame() const { return m_inRoomFrame; }

    void Step(CLevel& level, CGameObject& player, int frame)
    {
        switch (m_phase) {
        case IDLE:
        case DONE: return;
        case TO_DOOR:
        case INTO_ROOM: {
            const int n = m_phaseFrames++;
            if (n == 0) {
                Finger(platform::SScriptStep::Touch, RoadStickX, RoadStickY);
            } else if (n <= 4) {
                Finger(platform::SScriptStep::Move, RoadStickX, RoadStickY - 15 * n);
            } else if (player.GetPosition().X >= (m_phase == TO_DOOR ? 56.0f : 64.0f)) {
                Finger(platform::SScriptStep::Release, RoadStickX, RoadStickY - 60);
                if (m_phase == INTO_ROOM)
                    m_inRoomFrame = frame;
                m_phase = m_phase == TO_DOOR ? WAIT_DOOR : (m_fight ? FIGHT : DONE);
                m_phaseFrames = 0;
                if (m_phase == FIGHT)
                    break;  // the fight's first frame is this one
            }
            return;
        }
        case WAIT_DOOR: {
            // The door handler opens the door's portal after its wait; the player looks a moment
            // at the open doorway before walking on.
            CZonesManager* zones = level.GetZonesManager();
            const CZonePortal* door = zones != nullptr ? zones->FindPortal(3) : nullptr;
            if (door != nullptr && door->m_enabled && ++m_phaseFrames >= 10) {
                m_phase = INTO_ROOM;
                m_phaseFrames = 0;
            }
            return;
        }
        case FIGHT: break;
        }
        if (RoomFightStep(level, player, m_phaseFrames++, m_roomFight))
            m_phase = DONE;
    }

private:
    enum EPhase { IDLE, TO_DOOR, WAIT_DOOR, INTO_ROOM, FIGHT, DONE };
    bool m_fight;
    EPhase m_phase = IDLE;
    int m_phaseFrames = 0;
    int m_inRoomFrame = -1;
    SRoomFight m_roomFight;
};

// Where the walk to the car goes once through the control room's far doorway: the places it
// leans towards in turn, the last the spot where USE is tapped. With `tapAtFirstSight` the tap
// comes as soon as the car's interact button shows on the way; otherwise the walk goes on to the
// spot (or as near as the car lets it) and taps there. After the seat the stick is left alone
// for `idleFramesSeated` frames before the drive.
struct SRoadApproach
{
    std::vector<vantry::core::vector3df> places{{RoadCarSideX, RoadCarSideY, 0.0f}};
    bool tapAtFirstSight = true;
    int idleFramesSeated = 0;
};

// The road's fingers and records, one in-game frame at a time.
class CRoadByTouch
{
public:
    // About a second of driving: the car, a car in metres, gets a few metres along the garage.
    static constexpr int ShortDriveFrames = 30;

    CRoadByTouch() = default;
    explicit CRoadByTouch(SRoadApproach approach) : m_approach(std::move(approach)) {}

    // Starts the walk to the car at the next frame.
    void Start() { m_phase = WALK; }
    bool Started() const { return m_phase != IDLE; }
    bool Done() const { return m_phase == DONE; }

    void Step(CLevel& level, CGameObject& player, int frame, SRoadRun& run)
    {
        auto* carMode = static_cast<CPlayerCarComponent*>(player.GetComponent(CPlayerCarComponent::TYPE));
        CGameObject* car = carMode != nullptr ? carMode->GetCarObject() : nullptr;
        vantry::scene::ICameraSceneNode* carCamera = carMode != nullptr ? carMode->GetCarCamera() : nullptr;
        vantry::scene::ICameraSceneNode* active =
            level.GetSceneManager() != nullptr ? level.GetSceneManager()->getActiveCamera() : nullptr;
        CGameObject* scout = level.FindObjectInRooms(RoadScoutId);
        CGameCamera* gameCamera = level.GetCamera();
        const bool cinematicView = active != nullptr && active != carCamera &&
                                   (gameCamera == nullptr || active != gameCamera->GetCamera());
        const bool seated = carMode != nullptr && carMode->IsEnabled() && car != nullptr && active == carCamera;
        switch (m_phase) {
        case IDLE:
        case DONE: return;
        case WALK: {
            if (cinematicView || seated) {
                // The car's handler took over.
                if (run.interactTapFrame < 0)
                    Finger(platform::SScriptStep::Release, m_x, m_y);
                CGameObject* carObject = level.FindObjectInRooms(RoadCarId);
                run.carAtCinematicStart = carObject != nullptr ? carObject->GetPosition() : vantry::core::vector3df();
                run.playerAtCinematicStart = player.GetPosition();
                run.scoutAtCinematicStart = scout != nullptr ? scout->GetPosition() : vantry::core::vector3df();
                m_cinematicMs = int(level.m_elapsedTime);
                m_phase = CINEMATIC;
                m_phaseFrames = 0;
                break;  // this frame is the cinematic's first
            }
            if (m_phaseFrames++ == 0) {
                m_x = RoadStickX;
                m_y = RoadStickY;
                Finger(platform::SScriptStep::Touch, m_x, m_y);
                return;
            }
            if (run.interactTapFrame >= 0)
                return;  // the tap is on its way
            const CButtonSpr* use = InteractButton(level);
            if (use != nullptr && !m_approach.tapAtFirstSight && !AtSpot(player)) {
                // Shown on the way: the walk goes on to the spot.
                use = nullptr;
            }
            if (use != nullptr) {
                if (run.interactShownFrame < 0) {
                    // The button showed: the walk finger lifts, and next frame (the button
                    // drawn) its caption is counted and the button tapped.
                    run.interactShownFrame = frame;
                    run.playerAtInteract = player.GetPosition();
                    Finger(platform::SScriptStep::Release, m_x, m_y);
                    return;
                }
                run.interactCaptionPixels = CaptionPixels(*use);
                run.interactTapFrame = frame;
                const vantry::core::rect<short>& r = use->m_rect;
                Finger(platform::SScriptStep::Tap, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                       (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
                return;
            }
            // Through the control room's far doorway first, then by the approach's places to
            // its spot.
            if (player.GetPosition().X < 81.0f) {
                Lean(player, 82.0f, 0.0f);
                return;
            }
            while (m_place + 1 < m_approach.places.size() && Near(player, m_approach.places[m_place], 0.5f))
                ++m_place;
            Lean(player, m_approach.places[m_place].X, m_approach.places[m_place].Y);
            // Against the car short of the spot: as near as it goes.
            if (m_place + 1 == m_approach.places.size()) {
                const float moved = (player.GetPosition() - m_lastPlace).getLength();
                m_stillFrames = moved < 0.01f ? m_stillFrames + 1 : 0;
            }
            m_lastPlace = player.GetPosition();
            return;
        }
        default: break;
        }
        switch (m_phase) {
        case CINEMATIC:
            if (seated) {
                // In the driver's seat: the cinematic is over.
                Finger(platform::SScriptStep::Release, m_x, m_y);
                run.seatedFrame = frame;
                run.seatedInScriptsCar = car->GetID() == RoadCarId;
                run.carAtSeat = car->GetPosition();
                run.cinematicMs = int(level.m_elapsedTime) - m_cinematicMs;
                m_phase = DRIVE;
                m_phaseFrames = 0;
                return;
            }
            // The stick held forward from the second frame on: the cinematic must ignore it.
            ++m_phaseFrames;
            if (m_phaseFrames == 2) {
                m_x = RoadStickX;
                m_y = RoadStickY;
                Finger(platform::SScriptStep::Touch, m_x, m_y);
            } else if (m_phaseFrames > 2 && m_phaseFrames <= 6) {
                m_y = RoadStickY - 15 * (m_phaseFrames - 2);
                Finger(platform::SScriptStep::Move, m_x, m_y);
            }
            if (cinematicView) {
                run.cinematicCamera.push_back(active->getAbsolutePosition());
                run.cinematicCar.push_back(RoadCarOnScreen());
                run.controlsOffInCinematic = run.controlsOffInCinematic && !level.m_controlsEnabled;
                run.playerAtCinematicEnd = player.GetPosition();
                if (CGameObject* carObject = level.FindObjectInRooms(RoadCarId))
                    run.carAtCinematicEnd = carObject->GetPosition();
            }
            return;
        case DRIVE:
            ++m_phaseFrames;
            if (m_phaseFrames == 1 && m_idleFrames < m_approach.idleFramesSeated) {
                // Seated, the stick left alone a while: the level must wait for the drive.
                ++m_idleFrames;
                m_phaseFrames = 0;
                run.objectiveBeforeDrive = level.m_objectiveStringId;
                return;
            }
            if (m_phaseFrames == 2) {
                // The objective and the music the script set as the cinematic ended; the drive
                // starts here.
                run.objectiveAfterCinematic = level.m_objectiveStringId;
                if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton) {
                    run.driveMusicPlaying = sounds->IsPlaying("m_mission01_drive.wav");
                    run.firstMusicPlaying = sounds->IsPlaying("m_mission01.wav");
                }
                run.musicAfterCinematic = level.m_musicName;
                run.carAtDriveStart = car != nullptr ? car->GetPosition() : vantry::core::vector3df();
                run.cameraAtDriveStart = carCamera != nullptr ? carCamera->getAbsolutePosition() : vantry::core::vector3df();
                run.playerAtDriveStart = player.GetPosition();
                m_x = RoadStickX;
                m_y = RoadStickY;
                Finger(platform::SScriptStep::Touch, m_x, m_y);
                m_objective = level.m_objectiveStringId;
                return;
            }
            if (m_phaseFrames < 2)
                return;
            // The sound engine's own thread carries out the first track's stop (the road waits
            // for it at the gate when that thread runs late).
            if (run.firstMusicPlaying) {
                if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
                    run.firstMusicPlaying = sounds->IsPlaying("m_mission01.wav");
            }
            if (m_phaseFrames <= 6) {
                m_y = RoadStickY - 15 * (m_phaseFrames - 2);
                Finger(platform::SScriptStep::Move, m_x, m_y);
            }
            if (m_phaseFrames == 2 + ShortDriveFrames) {
                run.carAfterShortDrive = car != nullptr ? car->GetPosition() : vantry::core::vector3df();
                run.cameraAfterShortDrive =
                    carCamera != nullptr ? carCamera->getAbsolutePosition() : vantry::core::vector3df();
                run.playerAfterShortDrive = player.GetPosition();
                run.viewIsCarCamera = carCamera != nullptr && active == carCamera;
            }
            if (level.m_objectiveStringId != m_objective || m_phaseFrames > 400) {
                // Through the gate (or given up): the finger lifts.
                Finger(platform::SScriptStep::Release, m_x, m_y);
                run.gateFrame = level.m_objectiveStringId != m_objective ? frame : -1;
                run.carAtGate = car != nullptr ? car->GetPosition() : vantry::core::vector3df();
                run.objectiveAtGate = level.m_objectiveStringId;
                run.scoutAtGate = scout != nullptr ? scout->GetPosition() : vantry::core::vector3df();
                run.scoutAlive = scout != nullptr && !scout->IsDead();
                CGameObject* gate = level.FindObjectInRooms(RoadGateTriggerId);
                run.gateTriggerSpent = gate != nullptr && !gate->IsEnabled();
                // The sound engine's own thread carries out the first track's stop; on a loaded
                // machine it may not have run by the gate. The road waits here for the stop (the
                // game's frame held), and gives up only after a minute.
                for (int wait = 0; run.firstMusicPlaying && wait < 6000; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton)
                        run.firstMusicPlaying = sounds->IsPlaying("m_mission01.wav");
                }
                m_phase = DONE;
            }
            return;
        default:
            return;
        }
    }

private:
    // The on-foot interface's interact button while it shows; null otherwise.
    static const CButtonSpr* InteractButton(const CLevel& level)
    {
        const auto* foot = dynamic_cast<const CLevelInterfaceNormal*>(level.m_currentInterface);
        const CButtonSpr* use = foot != nullptr ? foot->GetInteractButton() : nullptr;
        return use != nullptr && use->IsEnabled() ? use : nullptr;
    }

    // Light text pixels inside the button's rectangle on the current GL frame: its caption
    // (the face itself is a dark gradient).
    static int CaptionPixels(const CButtonSpr& use)
    {
        SFramePixels frame;
        if (!ReadFrame(frame))
            return 0;
        const vantry::core::rect<short>& r = use.m_rect;
        int pixels = 0;
        for (int y = std::max<int>(r.UpperLeftCorner.Y, 0); y < std::min<int>(r.LowerRightCorner.Y, frame.Height); ++y)
            for (int x = std::max<int>(r.UpperLeftCorner.X, 0); x < std::min<int>(r.LowerRightCorner.X, frame.Width); ++x) {
                // GL's rows run from the bottom of the screen.
                const unsigned char* p = frame.Rgba + (std::size_t(frame.Height - 1 - y) * frame.Width + x) * 4;
                if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                    ++pixels;
            }
        return pixels;
    }

    static bool Near(const CGameObject& player, const vantry::core::vector3df& place, float reach)
    {
        const vantry::core::vector3df& p = player.GetPosition();
        return std::hypot(p.X - place.X, p.Y - place.Y) < reach;
    }

    // At the approach's last place, or stopped by the car on the way to it.
    bool AtSpot(const CGameObject& player) const
    {
        return m_place + 1 == m_approach.places.size() &&
               (Near(player, m_approach.places.back(), 0.15f) || m_stillFrames >= 5);
    }

    // The stick leans towards (x, y): up walks ahead, right strafes right.
    void Lean(const CGameObject& player, float x, float y)
    {
        const vantry::core::vector3df& p = player.GetPosition();
        const float dx = x - p.X;
        const float dy = y - p.Y;
        const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
        const float yaw = player.GetRotation().Z * 3.14159265f / 180.0f;
        const float right = (dx * std::cos(yaw) + dy * std::sin(yaw)) / length;
        const float ahead = (-dx * std::sin(yaw) + dy * std::cos(yaw)) / length;
        m_x = RoadStickX + int(std::lround(50.0f * right));
        m_y = RoadStickY - int(std::lround(50.0f * ahead));
        Finger(platform::SScriptStep::Move, m_x, m_y);
    }

    enum EPhase { IDLE, WALK, CINEMATIC, DRIVE, DONE };
    SRoadApproach m_approach;
    std::size_t m_place = 0;
    vantry::core::vector3df m_lastPlace;
    int m_stillFrames = 0;
    int m_idleFrames = 0;
    EPhase m_phase = IDLE;
    int m_phaseFrames = 0;
    int m_x = RoadStickX, m_y = RoadStickY;
    int m_cinematicMs = 0;
    int m_objective = -1;
};

} // namespace e2e
