// ILevelInterface: the base of the in-game interfaces (on foot, mounted gun, sniper, mech,
// bike). This holds the countdown that every interface shows (m_iTimer, in seconds, shared by
// all of them) and the calls the level makes on the current interface each frame and when it
// switches interfaces; the drawing and the controls themselves are the interfaces' own work.
#pragma once

class ILevelInterface
{
public:
    virtual ~ILevelInterface() = default;

    // One frame of the interface, dt in milliseconds.
    virtual void Update(int /*dt*/) {}
    // Back to the interface's state at the level's start (restarts).
    virtual void Reset() {}
    // Turns the interface's touch controls on or off.
    virtual void EnableControls(bool /*enable*/) {}
    // The jump control of the interface's scheme (the sniper interface has none in use).
    virtual void EnableJump(bool /*enable*/) {}

    static float m_iTimer;
};
