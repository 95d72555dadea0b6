// ILevelInterface: the base of the in-game interfaces (on foot, mounted gun, sniper, mech,
// bike). This holds the countdown that every interface shows (m_iTimer, in seconds, shared by
// all of them); the drawing and controls come with the interfaces' own work.
#pragma once

class ILevelInterface
{
public:
    virtual ~ILevelInterface() = default;

    static float m_iTimer;
};
