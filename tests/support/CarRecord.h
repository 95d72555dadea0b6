// A car tuning record typed from the record's field list, for the car tests, the car fuzz
// seeds and the car benchmark: one car that drives, shifts and brakes like a real one.
#pragma once

#include "game/objects/ProgressionRecords.h"

// A rear-driven car of 1200 kg on 0.32 m wheels: reverse and five forward gears.
inline CComponentCarPhysics MakeCarRecord()
{
    CComponentCarPhysics r;
    r.m_bodyWidth = 4.5f;   // first field: body length (m)
    r.m_bodyLength = 1.8f;  // second field: body width (m)
    r.m_wheelBase = 2.6f;
    r.m_frontTrack = 1.5f;
    r.m_rearTrack = 1.5f;
    r.m_frontWeight = 0.55f;
    r.m_cgHeight = 0.5f;
    r.m_mass = 1200;
    r.m_dragCoef = 0.4f;
    r.m_value11 = 30.0f;       // rolling coefficient
    r.m_engineBrake = 0.0001f; // wheel friction coefficient
    r.m_rollSpeed = 200;       // top-speed reference (km/h)
    r.m_driveLayout = 2;
    r.m_maxSteerDegrees = 30.0f;
    r.m_corneringFront = -8;
    r.m_corneringRear = -8;
    r.m_gripFront = 1.0f;
    r.m_gripRear = 1.0f;
    for (float& e : r.m_gripCurveExponents)
        e = 1.0f;
    r.m_transferLong = 0.3f;
    r.m_transferLat = 0.3f;
    r.m_brakeForce = 3000;
    r.m_brakeBalance = 0.6f;
    for (int i = 0; i < 6; ++i)
        r.m_surfaceGripFront[i] = r.m_surfaceGripRear[i] = 1.0f;
    r.m_maxRpm = 7000;
    r.m_values61[0] = 6000;  // upshift rpm
    r.m_driveFactor = 0.8f;  // transmission efficiency
    r.m_gearRatios = {3.2f, 3.5f, 2.2f, 1.5f, 1.1f, 0.9f};
    r.m_finalDrive = 3.7f;
    r.m_wheelRadius = 0.32f;
    r.m_wheelMass = 20;
    r.m_shiftValue = 300;
    r.m_awdFrontShare = 0.4f;
    r.m_awdShareFrontSpin = 0.2f;
    r.m_awdShareRearSpin = 0.6f;
    r.m_torqueCurve = {150, 180, 200, 220, 230, 230, 220, 200, 180, 150};
    r.m_springStiffness = 1.0f;
    r.m_springDamping = 1.0f;
    r.m_travelDown = 0.05f;
    r.m_travelUp = 0.05f;
    r.m_bounceStiffness = 100.0f;
    r.m_bounceDamping = 5.0f;
    r.m_bounceUp = 0.1f;
    r.m_bounceDown = 0.1f;
    r.m_playerHitDamage = 10.0f;
    r.m_playerHitSpeed = 30.0f;
    r.m_playerHitDamageRate = 1.0f;
    return r;
}
