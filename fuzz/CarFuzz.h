// The input of fuzz_car_records and its seed writer: a car-physics record (type 69), a car-AI
// record (type 70) and the car AI's per-instance settings (type 71), each in its stream
// encoding, then one byte per frame for the driver (bits 0-4: accelerator, brake, left, right,
// reverse; bits 5-7: the frame's length in steps of 10 ms, plus 10 ms).
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <vector>

namespace carfuzz {

// A rear-driven 1200 kg car with reverse and five gears.
inline CComponentCarPhysics SampleCar()
{
    CComponentCarPhysics r;
    r.m_bodyWidth = 4.5f;
    r.m_bodyLength = 1.8f;
    r.m_wheelBase = 2.6f;
    r.m_frontTrack = r.m_rearTrack = 1.5f;
    r.m_frontWeight = 0.55f;
    r.m_cgHeight = 0.5f;
    r.m_mass = 1200;
    r.m_dragCoef = 0.4f;
    r.m_value11 = 30.0f;
    r.m_engineBrake = 0.0001f;
    r.m_rollSpeed = 200;
    r.m_driveLayout = 2;
    r.m_maxSteerDegrees = 30.0f;
    r.m_corneringFront = r.m_corneringRear = -8;
    r.m_gripFront = r.m_gripRear = 1.0f;
    for (float& e : r.m_gripCurveExponents)
        e = 1.0f;
    r.m_transferLong = r.m_transferLat = 0.3f;
    r.m_brakeForce = 3000;
    r.m_brakeBalance = 0.6f;
    for (int i = 0; i < 6; ++i)
        r.m_surfaceGripFront[i] = r.m_surfaceGripRear[i] = 1.0f;
    r.m_maxRpm = 7000;
    r.m_values61[0] = 6000;
    r.m_driveFactor = 0.8f;
    r.m_gearRatios = {3.2f, 3.5f, 2.2f, 1.5f, 1.1f, 0.9f};
    r.m_finalDrive = 3.7f;
    r.m_wheelRadius = 0.32f;
    r.m_wheelMass = 20;
    r.m_shiftValue = 300;
    r.m_awdFrontShare = 0.4f;
    r.m_awdShareFrontSpin = 0.2f;
    r.m_awdShareRearSpin = 0.6f;
    r.m_torqueCurve = {150, 180, 200, 220, 230, 230, 220, 200, 180, 150};
    r.m_springStiffness = r.m_springDamping = 1.0f;
    r.m_travelDown = r.m_travelUp = 0.05f;
    r.m_bounceStiffness = 100.0f;
    r.m_bounceDamping = 5.0f;
    r.m_bounceUp = r.m_bounceDown = 0.1f;
    r.m_playerHitDamage = 10.0f;
    r.m_playerHitSpeed = 30.0f;
    r.m_playerHitDamageRate = 1.0f;
    return r;
}

template <class R>
void AppendRecord(CMemoryStream& stream, R record)
{
    CRecordWriter writer(stream);
    record.Fields(writer);
}

inline std::vector<unsigned char> WriteInput(const CComponentCarPhysics& car, const CComponentCarAI& ai,
                                             const CComponentCarAI_Config& config,
                                             const std::vector<unsigned char>& frames)
{
    CMemoryStream stream(512);
    AppendRecord(stream, car);
    AppendRecord(stream, ai);
    AppendRecord(stream, config);
    stream.WriteData(frames.data(), static_cast<int>(frames.size()));
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

} // namespace carfuzz
