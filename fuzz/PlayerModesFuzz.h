// The input of fuzz_player_modes and its seed writer: the bike record (type 36), the bike
// configuration (37), the mounted-gun record (40) and the mech record (41), each in its stream
// encoding; then up to 60 frames of two bytes (byte 0: bits 0-2 an action - 0 none, 1 bike,
// 2 mech, 3 mounted gun, 4 on foot (the car when byte 1 is odd), 5 a scripted bike curve, 6 a
// bike road, 7 a hit -, bit 3
// fire pressed, bit 4 fire released, bit 5 second fire pressed, bits 6-7 the frame's length:
// 20, 50, 80 or 0 ms; byte 1 the signed sideways and look input); a frame byte 0xFF ends the
// frames, and the rest is a checkpoint block for the bike and then for the player.
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/PlayerVehicleSeams.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <algorithm>
#include <vector>

namespace playerfuzz {

// A gun body that turns within -90..90 degrees of yaw and -20..40 of pitch.
class CFuzzGunBody : public IComponent, public IMountedGunBody
{
public:
    explicit CFuzzGunBody(CGameObject* owner) : IComponent(CPlayerMachineGunComponent::GUN_AI_TYPE, owner) {}
    float& BodyYaw() override { return m_yaw; }
    float& BodyPitch() override { return m_pitch; }
    void RotateBodyYaw(float d) override { m_yaw = Limit(m_yaw + d, -90.0f, 90.0f); }
    void RotateBodyPitch(float d) override { m_pitch = Limit(m_pitch + d, -20.0f, 40.0f); }
    void ReservedBy(CGameObject*) override {}
    void Deactivate() override {}
    vantry::scene::ISceneNode* GetBodyNode() const override { return nullptr; }

private:
    // Not a number stays where it was: the body never takes one.
    float Limit(float a, float low, float high) const { return a == a ? std::clamp(a, low, high) : m_yaw; }
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
};

template <class R>
void AppendRecord(CMemoryStream& stream, R record)
{
    CRecordWriter writer(stream);
    record.Fields(writer);
}

inline CComponentPlayerBikeComponent SampleBike()
{
    CComponentPlayerBikeComponent r;
    r.m_sound1 = "sfx_bike_crash.wav";
    r.m_sound2 = "sfx_bike_gun.wav";
    r.m_accel = 0.005f;
    r.m_accelAlt = 0.0025f;
    r.m_turnRate = 0.05f;
    r.m_turnRateAlt = 0.025f;
    r.m_maxSpeed = 18.0f;
    r.m_idleDecel = 0.001f;
    r.m_leanDivisor = 0.01f;
    r.m_slideThreshold = 80;
    r.m_slideFriction = 0.01f;
    r.m_slideFriction2 = 0.1f;
    return r;
}

inline CComponentPlayerMechComponent SampleMech()
{
    CComponentPlayerMechComponent r;
    r.m_name = "mech";
    r.m_maxSpread = 10.0f;
    r.m_fireSpreadInc = 20.0f;
    r.m_spreadDec = 10.0f;
    r.m_stepSounds.resize(2);
    r.m_stepSounds[0].m_name = "sfx_mech_step_1.wav";
    r.m_stepSounds[1].m_name = "sfx_mech_step_2.wav";
    r.m_damageFactor = 0.25f;
    return r;
}

inline std::vector<unsigned char> WriteInput(const CComponentPlayerBikeComponent& bike,
                                             const CComponentPlayerBikeConfig& config,
                                             const CComponentPlayerMachineGunComponent& gun,
                                             const CComponentPlayerMechComponent& mech,
                                             const std::vector<unsigned char>& frames,
                                             const std::vector<unsigned char>& checkpoint)
{
    CMemoryStream stream(512);
    AppendRecord(stream, bike);
    AppendRecord(stream, config);
    AppendRecord(stream, gun);
    AppendRecord(stream, mech);
    stream.WriteData(frames.data(), static_cast<int>(frames.size()));
    stream.WriteData(checkpoint.data(), static_cast<int>(checkpoint.size()));
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

} // namespace playerfuzz
