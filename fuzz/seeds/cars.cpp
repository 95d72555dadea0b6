// Seeds for fuzz_car_records: the sample car with its AI records and driver bytes (accelerate,
// steer, brake to a stop and back up), a twelve-gear car revving past the torque table, a car
// that crashes, and a refused one-gear record.
#include "fuzz/CarFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

namespace {

std::vector<unsigned char> CarSeedFrames()
{
    std::vector<unsigned char> frames;
    for (int i = 0; i < 80; ++i)
        frames.push_back(0x40 | 0x1 | (i > 40 ? 0x8 : 0));  // 30 ms, accelerator, then right
    for (int i = 0; i < 60; ++i)
        frames.push_back(0x40 | 0x2);  // brake to a stop
    for (int i = 0; i < 40; ++i)
        frames.push_back(0x40 | 0x2 | 0x10 | 0x4);  // reverse, left
    return frames;
}

const ov::fuzz::SSeedWriter CarSeeds("fuzz_car_records", [](ov::fuzz::SeedSink& sink) {
    CComponentCarAI ai;
    ai.m_gunNode = "mg_node";
    ai.m_hiddenNode = "wreck";
    CComponentCarAI_Config config;
    config.m_startWaypoint = 1;
    config.m_armed = true;
    const std::vector<unsigned char> frames = CarSeedFrames();
    sink.add("sample", carfuzz::WriteInput(carfuzz::SampleCar(), ai, config, frames));

    CComponentCarPhysics gears = carfuzz::SampleCar();
    gears.m_gearRatios = {3.0f, 4.0f, 3.6f, 3.2f, 2.8f, 2.5f, 2.2f, 1.9f, 1.6f, 1.3f, 1.1f, 0.9f};
    gears.m_maxRpm = 25000;
    gears.m_values61[0] = 24000;
    gears.m_driveLayout = 0;
    sink.add("twelve_gears_25000_rpm", carfuzz::WriteInput(gears, ai, config, frames));

    std::vector<unsigned char> crash(300, 0xE1);  // long frames, accelerator, crash flag at 150
    sink.add("crash", carfuzz::WriteInput(carfuzz::SampleCar(), ai, config, crash));

    CComponentCarPhysics oneGear = carfuzz::SampleCar();
    oneGear.m_gearRatios = {3.0f};
    sink.add("refused_one_gear", carfuzz::WriteInput(oneGear, ai, config, frames));
});

} // namespace
