// Seeds for fuzz_player_modes: a ride through every mode (bike on a road, a scripted curve, the
// mech, the mounted gun, hits, back on foot) ending with a bike checkpoint block; a bike with
// zero and non-finite tuning; and records cut short.
#include "fuzz/PlayerModesFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

#include <limits>

namespace {

std::vector<unsigned char> PlayerModesSeedFrames()
{
    std::vector<unsigned char> f;
    auto frame = [&f](int b0, int b1) {
        f.push_back(static_cast<unsigned char>(b0));
        f.push_back(static_cast<unsigned char>(b1));
    };
    frame(1 | 0x40, 1);   // the bike, configured
    frame(6 | 0x40, 0);   // on the road from waypoint 11
    for (int i = 0; i < 12; ++i)
        frame(0x40 | (i % 3 == 0 ? 8 : 0), i < 6 ? 100 : -100);
    frame(5 | 0x40, 30);  // a scripted curve
    for (int i = 0; i < 6; ++i)
        frame(0x40, 0);
    frame(2 | 0x40, 0);   // the mech
    for (int i = 0; i < 8; ++i)
        frame(0x40 | (i % 2 == 0 ? 8 : 16), 20);
    frame(3 | 0x40, 0);   // the mounted gun
    for (int i = 0; i < 8; ++i)
        frame(0x40 | 8 | (i == 4 ? 32 : 0), -30);
    frame(7 | 0x40, 40);  // a hit
    frame(4 | 0x40, 0);   // back on foot
    f.push_back(0xFF);
    f.push_back(0);
    return f;
}

// A bike block: position, rotation, target speed, velocity, direction, road id 12, airborne and
// the ten tuning values.
std::vector<unsigned char> PlayerModesSeedBikeBlock()
{
    CMemoryStream s(128);
    s.Write(vantry::core::vector3df(600, 300, 0));
    s.Write(vantry::core::vector3df(0, 0, 0));
    s.WriteFloat(0.5f);
    s.Write(vantry::core::vector3df(0, 0.5f, 0));
    s.Write(vantry::core::vector3df(0, 1, 0));
    s.WriteInt(12);
    s.Write(false);
    const CComponentPlayerBikeComponent b = playerfuzz::SampleBike();
    for (float v : {b.m_accel, b.m_accelAlt, b.m_turnRate, b.m_turnRateAlt, b.m_maxSpeed, b.m_idleDecel,
                    b.m_leanDivisor})
        s.WriteFloat(v);
    s.WriteInt(b.m_slideThreshold);
    s.WriteFloat(b.m_slideFriction);
    s.WriteFloat(b.m_slideFriction2);
    return std::vector<unsigned char>(s.m_buffer, s.m_buffer + s.m_size);
}

const ov::fuzz::SSeedWriter PlayerModesSeeds("fuzz_player_modes", [](ov::fuzz::SeedSink& sink) {
    CComponentPlayerBikeConfig config;
    config.m_accel = 0.004f;
    config.m_maxSpeed = 20.0f;
    config.m_slideThreshold = 50;
    CComponentPlayerMachineGunComponent gun;
    gun.m_name = "gun";
    gun.m_maxSpread = 8.0f;
    gun.m_fireSpreadInc = 16.0f;
    gun.m_spreadDec = 12.0f;
    const std::vector<unsigned char> frames = PlayerModesSeedFrames();
    const std::vector<unsigned char> all = playerfuzz::WriteInput(playerfuzz::SampleBike(), config, gun,
                                                                  playerfuzz::SampleMech(), frames,
                                                                  PlayerModesSeedBikeBlock());
    sink.add("every_mode", all);

    CComponentPlayerBikeComponent odd = playerfuzz::SampleBike();
    odd.m_maxSpeed = 0.0f;
    odd.m_leanDivisor = std::numeric_limits<float>::quiet_NaN();
    odd.m_idleDecel = std::numeric_limits<float>::infinity();
    sink.add("zero_and_nan_tuning",
             playerfuzz::WriteInput(odd, config, gun, playerfuzz::SampleMech(), frames, {}));

    sink.add("cut_records", std::vector<unsigned char>(all.begin(), all.begin() + all.size() / 8));
});

} // namespace
