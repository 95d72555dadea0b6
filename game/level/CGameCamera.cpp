/*
 * Drives the game's view by moving one camera model's scene node and the camera node found inside
 * it. The state chosen by the switch methods and LookTo decides what Update does each frame:
 * follow the target's eyes, finish a timed turn towards a point, or leave the node where a
 * cinematic puts it. Init has to run first, since it finds the camera node the other methods
 * configure. Shakes are separate from that state: ShakeCamera records one, and UpdateShake applies
 * it to the parent of the scene's active camera and tilts the HUD with it. Update ends by placing
 * the sound listener at the camera.
 */
#include "game/level/CGameCamera.h"
#include "engine/core/os.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/objects/CAnimationComponent.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/controls/CHud.h"
#include "game/level/CLevel.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"

#include <cmath>
#include <cstdio>

float CGameCamera::FOV = 80.0f;
// The levels are built in metres (a body 1.8 high, doorways 3 high): a near plane 10 cm in front
// of the eye keeps the floor at the player's feet and a wall the player leans on in the picture
// (the near plane's corners lie 0.14 from the eye, inside the body's 0.4 radius). With the
// 24-bit depth buffer and a level's far plane of 400, two surfaces 1 cm apart stay apart up to
// about 130 m away (depth step ~ d * d / (near * 2^24)).
float CGameCamera::ZFAR = 20000.0f;
float CGameCamera::ZNEAR = 0.1f;
// Worked out for a fixed 1024 x 600 picture, 10 * 600 / 1024 = 5.86 degrees or 0.102 radians, so
// unlike FovToRadians it does not follow the real screen size.
float CGameCamera::DEFAULT_WEAPONS_FOV_DIFF_RAD = 10.0f * 600.0f / 1024.0f * 0.017453292f;

// Scales the angle by height over width before turning it into radians: 80 degrees at 1024 x 600
// becomes 46.875 degrees, 0.818 radians.
float CGameCamera::FovToRadians(float degrees)
{
    // Until the screen size is known, 1024 x 600 stands in, which also keeps the division away
    // from zero.
    const float w = g_ScreenW > 0 ? float(g_ScreenW) : 1024.0f;
    const float h = g_ScreenH > 0 ? float(g_ScreenH) : 600.0f;
    return degrees * h / w * 0.017453292f;
}

namespace {

// Null while there is no level or the level has no scene manager, so callers test the result
// before using it.
vantry::scene::CSceneManager* Scene()
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr && level->GetSceneManager() != nullptr ? level->GetSceneManager() : nullptr;
}

} // namespace

// The warning is logged once per camera object, because callers may ask again and again while the
// node is missing.
bool CGameCamera::HasCamera()
{
    if (m_pCamera != nullptr)
        return true;
    if (!m_missingCameraLogged) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Game camera: its model has no camera node; the camera stays still");
        m_missingCameraLogged = true;
    }
    return false;
}

void CGameCamera::Init(CGameObject* target)
{
    vantry::scene::CSceneManager* scene = Scene();
    if (scene != nullptr && GetSceneNode() != nullptr)
        scene->getRootSceneNode()->addChild(GetSceneNode());
    CGameObject::Init(nullptr);
    if (GetSceneNode() != nullptr)
        m_pCamera = static_cast<vantry::scene::ICameraSceneNode*>(GetColladaCameraFromVisualScene(GetSceneNode(), nullptr));
    if (HasCamera() && scene != nullptr)
        scene->setActiveCamera(m_pCamera);
    // Also ends any shake, and runs whether or not a camera node was found.
    ResetCamera();
    m_pTarget = target;
    // The height can still be 0 here; Update asks the target again until it gets one.
    m_fTargetHeight = target != nullptr ? target->GetHeight() : 0.0f;
}

void CGameCamera::ResetCamera()
{
    if (HasCamera()) {
        // The world's up is +Z. A custom camera node whose up vector is not fixed replaces this
        // value at its next registration.
        m_pCamera->setUpVector(vantry::core::vector3df(0.0f, 0.0f, 1.0f));
        m_pCamera->setFOV(FovToRadians(FOV));
        m_pCamera->setFarValue(ZFAR);
        m_pCamera->setNearValue(ZNEAR);
    }
    // Cleared even without a camera node; with no time left UpdateShake returns at once.
    m_fShakeIntensity = 0.0f;
    m_nShakeTimeLeft = 0;
}

void CGameCamera::SetVantryCamera(vantry::scene::ICameraSceneNode* node)
{
    m_pCamera = node;
    ResetCamera();
    if (vantry::scene::CSceneManager* scene = Scene())
        scene->setActiveCamera(node);
}

void CGameCamera::ActivateFromCurrentCamera()
{
    if (vantry::scene::CSceneManager* scene = Scene())
        scene->setActiveCamera(m_pCamera);
    // A step of 0 ms puts the node and the listener in place at once, without using up any of a
    // running turn's time.
    Update(0);
}

// Prepares another camera node for a cinematic: it gets the cinematic field of view but this
// camera's far and near planes, so the depth range stays the same across the switch. Its up vector
// is left alone.
void CGameCamera::InitCamera(vantry::scene::ICameraSceneNode* node) const
{
    if (node == nullptr || m_pCamera == nullptr)
        return;
    node->setFOV(FovToRadians(DEFAULT_CINEMATIC));
    node->setFarValue(m_pCamera->getFarValue());
    node->setNearValue(m_pCamera->getNearValue());
}

void CGameCamera::SwitchToPlayerCamera()
{
    // A repeated call changes nothing, so the hold flags are only touched on a real change of
    // state.
    if (m_nState == CAM_STATE_PLAYER)
        return;
    m_nState = CAM_STATE_PLAYER;
    m_holdTarget = false;
    // With the hold released, a custom node without a target node aims along its own axis again
    // and so follows the rotation Update sets. The cast gives null for a missing or different kind
    // of camera node.
    if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_pCamera))
        custom->m_bHoldTarget = false;
}

void CGameCamera::SwitchToCinematicCamera()
{
    if (m_nState == CAM_STATE_CINEMATIC)
        return;
    // Update has no branch for this state, so it neither moves nor turns the node while the
    // cinematic has it.
    m_nState = CAM_STATE_CINEMATIC;
    m_holdTarget = true;
    // Without the hold, the custom node would overwrite the cinematic's target at each
    // registration.
    if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_pCamera))
        custom->m_bHoldTarget = true;
}

CAnimationComponent* CGameCamera::Animation() const
{
    return dynamic_cast<CAnimationComponent*>(GetComponent(CAnimationComponent::TYPE));
}

void CGameCamera::PlayCameraAnimation(int id, bool loop)
{
    if (CAnimationComponent* animation = Animation()) {
        animation->PlayAnimation(id);
        animation->SetCurrentAnimationLoop(loop);
    }
}

int CGameCamera::GetCameraAnimation(const char* name) const
{
    const CAnimationComponent* animation = Animation();
    return animation != nullptr && name != nullptr ? animation->GetAnimnationIdFromName(name) : -1;
}

bool CGameCamera::IsCurrentAnimationLooping() const
{
    const CAnimationComponent* animation = Animation();
    return animation != nullptr && animation->IsCurrentAnimationLooping();
}

bool CGameCamera::IsCurrentAnimFinished() const
{
    const CAnimationComponent* animation = Animation();
    // Without an animation component the answer is true, so code waiting for the end of an
    // animation is not kept waiting.
    return animation == nullptr || animation->IsCurrentAnimFinished();
}

// Starts a turn towards the point: the start and end rotations are fixed here and Update blends
// between them. ms has to be above 0, because Update's look-to branch does not run without time
// left.
void CGameCamera::LookTo(const vantry::core::vector3df& point, int ms)
{
    m_nLookTime = m_nLookTimeLeft = ms;
    vantry::scene::ISceneNode* node = GetSceneNode();
    m_qLookFrom = node != nullptr ? node->getRotation() : vantry::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    vantry::core::vector3df dir = point - (node != nullptr ? node->getAbsolutePosition() : GetPosition());
    if (dir.getLengthSQ() != 0.0f)
        dir.normalize();
    // Rows: local x, y and z in the world (y along the direction, z up as far as it can be).
    const float m[3][3] = {{dir.Y, -dir.X, 0.0f},
                           {dir.X, dir.Y, dir.Z},
                           {-dir.X * dir.Z, -dir.Y * dir.Z, dir.X * dir.X + dir.Y * dir.Y}};
    vantry::core::quaternion q;
    // The matrix becomes a quaternion by first taking the component that is surely not small, so
    // that s, four times that component, is a sound divisor. Direction (1, 0, 0) has trace 1, s =
    // 2.83 and gives (0, 0, 0.71, 0.71).
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q.set((m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        q.set(0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s);
    } else if (m[1][1] > m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        q.set((m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s);
    } else {
        // Direction (0, -1, 0) ends here: the trace is -1, s is 4 and the result is (0, 0, 1, 0),
        // a half turn about z.
        const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
        q.set((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s);
    }
    // Rows x and z are shorter than 1 for a sloping direction, so q can be too: (0, 0.6, 0.8)
    // gives (-0.4, 0, 0, 0.8), squared length 0.8, normalised to (-0.447, 0, 0, 0.894).
    const float len = q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W;
    if (len != 1.0f && len > 0.0f)
        q.normalize();
    m_qLookTo = q;
    // A look-to from a cinematic's hold: the node aims ahead of itself again, so the turn shows.
    m_holdTarget = false;
    if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_pCamera))
        custom->m_bHoldTarget = false;
    // The state stays after the turn has ended, until one of the switch methods changes it.
    m_nState = CAM_STATE_LOOK_TO;
}

void CGameCamera::ShakeCamera(int ms, float intensity)
{
    m_fShakeIntensity = intensity;
    m_nShakeTime = m_nShakeTimeLeft = ms;
    vantry::scene::CSceneManager* scene = Scene();
    // UpdateShake compares this node with the active camera's parent at each step, to notice a
    // camera change.
    m_pShakeNode = scene != nullptr && scene->getActiveCamera() != nullptr ? scene->getActiveCamera()->getParent() : nullptr;
}

float CGameCamera::UnitsPerCentimetre() const
{
    return PlayerComponent::CentimetreOf(m_pTarget);
}

void CGameCamera::ShakeCamera(const vantry::core::vector3df& position, float intensity)
{
    // The bands (a full shake within 4 m, none beyond 50 m) are in centimetres.
    const float unit = UnitsPerCentimetre();
    const vantry::core::vector3df from = GetSceneNode() != nullptr ? GetSceneNode()->getPosition() : GetPosition();
    const float d = from.getDistanceFrom(position);
    if (d > 5000.0f * unit)
        return;
    float factor = 1.0f;
    int ms = 800;
    if (d >= 400.0f * unit) {
        // Falls evenly from 1 at 4 m to 0 at 50 m. At 27 m the factor is 1 - 2300 / 4600 = 0.5,
        // giving a 400 ms shake at 0.35 of the intensity.
        factor = 1.0f - (d - 400.0f * unit) / (4600.0f * unit);
        ms = static_cast<int>(factor * 800.0f);
    }
    ShakeCamera(ms, factor * 0.7f * intensity);
}

void CGameCamera::Update(int dt)
{
    CGameObject::Update(dt);
    vantry::scene::ISceneNode* node = GetSceneNode();
    if (m_nState == CAM_STATE_PLAYER && m_pTarget != nullptr && node != nullptr) {
        // The level makes its camera before it initialises its player, whose body (and so its
        // height) is set up only then: the eye height is taken on the first frame that knows it.
        if (m_fTargetHeight == 0.0f)
            m_fTargetHeight = m_pTarget->GetHeight();
        node->setPosition(m_pTarget->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, m_fTargetHeight));
        // The target's pitch is its rotation about x, its yaw its rotation about z (degrees).
        const float p = -m_pTarget->GetRotation().X * 0.017453292f;
        const float y = -m_pTarget->GetRotation().Z * 0.017453292f;
        // The product of the pitch quaternion about x and the yaw quaternion about z, written out.
        // A target yaw of 90 degrees with no pitch gives (0, 0, -0.71, 0.71).
        node->setRotation(vantry::core::quaternion(std::sin(p / 2) * std::cos(y / 2), -std::sin(p / 2) * std::sin(y / 2),
                                                   std::cos(p / 2) * std::sin(y / 2), std::cos(p / 2) * std::cos(y / 2)));
    } else if (m_nState == CAM_STATE_LOOK_TO && m_nLookTimeLeft > 0 && node != nullptr) {
        m_nLookTimeLeft -= dt;
        // The last step sets the end rotation exactly, however far dt overshoots the end.
        if (m_nLookTimeLeft <= 0) {
            node->setRotation(m_qLookTo);
        } else {
            // The share of time left, running from 1 down to 0, so it weighs the start rotation:
            // with 250 of 1000 ms left the end rotation counts 0.75.
            const float t = float(m_nLookTimeLeft) / float(m_nLookTime);
            vantry::core::quaternion to = m_qLookTo;
            const vantry::core::quaternion& from = m_qLookFrom;
            float d = to.X * from.X + to.Y * from.Y + to.Z * from.Z + to.W * from.W;
            // A quaternion and its negative are the same rotation; flipping the sign makes the
            // blend take the shorter way round.
            if (d < 0.0f) {
                d = -d;
                to = to * -1.0f;
            }
            vantry::core::quaternion r;
            // For turns under about 36 degrees (d above 0.95) a straight blend is close enough,
            // and it avoids dividing by a sine near zero.
            if (1.0f - d < 0.05f) {
                r = to * (1.0f - t) + from * t;
                r.normalize();
            } else {
                const float theta = std::acos(d);
                r = to * (std::sin((1.0f - t) * theta) / std::sin(theta)) + from * (std::sin(t * theta) / std::sin(theta));
            }
            node->setRotation(r);
        }
    }
    // Runs in each state and after the node has moved, so the listener gets this frame's place.
    UpdateListenerPosition(true);
}

CHud* CGameCamera::LevelHud()
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetHud() : nullptr;
}

// Takes the previous step's offset and turn out of the node before adding new ones, so the shake
// does not pile up and the node's own movement is kept.
void CGameCamera::UpdateShake(int dt)
{
    if (m_nShakeTimeLeft <= 0)
        return;
    vantry::scene::CSceneManager* scene = Scene();
    vantry::scene::ISceneNode* parent =
        scene != nullptr && scene->getActiveCamera() != nullptr ? scene->getActiveCamera()->getParent() : nullptr;
    if (parent != m_pShakeNode || m_pShakeNode == nullptr) {
        // Another camera node was swapped in: the shake ends without touching the old node.
        m_pShakeNode = nullptr;
        m_nShakeTimeLeft = 0;
        return;
    }
    vantry::core::vector3df position = m_pShakeNode->getPosition();
    vantry::core::quaternion rotation = m_pShakeNode->getRotation();
    m_nShakeTimeLeft -= dt;
    float i = m_fShakeIntensity;
    // The last quarter fades out: of an 800 ms shake the final 200 ms weaken, with half the
    // intensity at 100 ms left.
    if (float(m_nShakeTimeLeft) < float(m_nShakeTime) / 4.0f)
        i = float(m_nShakeTimeLeft) / (float(m_nShakeTime) / 4.0f) * m_fShakeIntensity;
    position -= m_vShakeOffset;
    // For a unit quaternion the conjugate is the inverse. The shake turn was multiplied on the
    // left, so its inverse has to go on the left too.
    vantry::core::quaternion undo(-m_qShakeRotation.X, -m_qShakeRotation.Y, -m_qShakeRotation.Z, m_qShakeRotation.W);
    rotation = undo * rotation;
    if (m_nShakeTimeLeft > 0) {
        // The offset is up to the intensity in centimetres on each axis, in the level's units;
        // the turn does not depend on them, nor does the HUD's tilt (its own scene).
        const vantry::core::vector3df raw(float(random(-100, 100)) * i * 0.01f, float(random(-100, 100)) * i * 0.01f,
                                          float(random(-100, 100)) * i * 0.01f);
        m_vShakeOffset = raw * UnitsPerCentimetre();
        position += m_vShakeOffset;
        vantry::core::vector3df axis(float(random(-100, 100)) * 0.01f, float(random(-100, 100)) * 0.01f,
                                     float(random(-100, 100)) * 0.01f);
        if (axis.getLengthSQ() != 0.0f)
            axis.normalize();
        // The random number counts hundredths of a degree, so an intensity of 1 turns the view by
        // up to 2 degrees either way.
        const float angle = float(random(-200, 200)) * i * 0.00017453292f;
        const float s = std::sin(angle / 2.0f);
        m_qShakeRotation.set(axis.X * s, axis.Y * s, axis.Z * s, std::cos(angle / 2.0f));
        rotation = m_qShakeRotation * rotation;
        // The HUD tilts against the same random offset and turn, so it shakes with the view.
        if (CHud* hud = LevelHud())
            hud->SetExplosionParams(raw, m_qShakeRotation);
    } else {
        // Cleared so that the next shake has nothing to take out at its first step.
        m_vShakeOffset.set(0.0f, 0.0f, 0.0f);
        m_qShakeRotation.set(0.0f, 0.0f, 0.0f, 1.0f);
        if (CHud* hud = LevelHud())
            hud->ResetExplosion();
    }
    m_pShakeNode->setPosition(position);
    m_pShakeNode->setRotation(rotation);
}

// Uses this camera's own node, or with ownNode false the scene's active camera, such as one a
// cinematic has put in place.
void CGameCamera::UpdateListenerPosition(bool ownNode)
{
    vantry::scene::ISceneNode* node = GetSceneNode();
    if (!ownNode) {
        vantry::scene::CSceneManager* scene = Scene();
        node = scene != nullptr ? scene->getActiveCamera() : nullptr;
    }
    if (node == nullptr || AuvoSoundManager::Singleton == nullptr)
        return;
    // The position or rotation may just have been set, so the absolute transformation is worked
    // out again before it is read.
    node->updateAbsolutePosition(true);
    const vantry::core::CMatrix4<float>& m = node->getAbsoluteTransformation();
    vantry::core::vector3df front(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    // Only the rotation is applied; front and up are directions and must not pick up the node's
    // position.
    m.rotateVect(front);
    m.rotateVect(up);
    AuvoSoundManager::Singleton->SetListenerPos(node->getAbsolutePosition(), front, up);
}
