// Seams between the player's modes and classes built apart: the mounted gun's body (its gun AI
// component, type 55), the AI controller's flag that tells the AI whether the player is on foot,
// and the level's footstep sound lists. The modes reach them only through these interfaces, so
// the AI's and the level's classes complete them without the player changing. Main thread only.
#pragma once

#include "game/sound/SoundId.h"

class CGameObject;

namespace vantry::scene {
class ISceneNode;
}

// The body of a mounted gun as its gun AI component owns it. Angles in degrees; the rotations
// wrap the angle into [-180, 180] and clamp it to the gun's own limits.
class IMountedGunBody
{
public:
    virtual ~IMountedGunBody() = default;
    // The body's yaw and pitch; the player's control reads its look targets from them.
    virtual float& BodyYaw() = 0;
    virtual float& BodyPitch() = 0;
    virtual void RotateBodyYaw(float delta) = 0;
    virtual void RotateBodyPitch(float delta) = 0;
    // The object that mans the gun (the AI keeps off it while reserved).
    virtual void ReservedBy(CGameObject* object) = 0;
    virtual void Deactivate() = 0;
    // The node that turns with the body (its y axis is the gun's forward); may be null.
    virtual vantry::scene::ISceneNode* GetBodyNode() const = 0;
};

// The AI controller's flag: set while the player is on foot, cleared while it mans a mounted gun
// or pilots a mech. What it changes for the AI is the AI's business.
class IAIControllerFlag
{
public:
    virtual ~IAIControllerFlag() = default;
    virtual void SetPlayerOnFootFlag(bool on) = 0;
};

// The level's footstep sounds, one list for walking and one for running (the ground's kind
// chooses them); an index outside a list gives null.
class IPlayerStepSounds
{
public:
    virtual ~IPlayerStepSounds() = default;
    virtual int GetStepsSoundsCount(bool running) const = 0;
    virtual SoundId GetStepSound(bool running, int index) const = 0;
};

class CGameCamera;

// What the running level answers for these seams: its game camera (null without a level or a
// camera), which the modes take at Init when nobody handed them one, and its footstep table
// (the current terrain's lists). Both live as long as the program.
CGameCamera* PlayerLevelCamera();
// The level's AI controller as the modes' flag (null while there is none); looked up at each
// use, since the level makes and deletes its controller.
IAIControllerFlag* PlayerLevelAIFlag();
const IPlayerStepSounds* PlayerLevelStepSounds();
