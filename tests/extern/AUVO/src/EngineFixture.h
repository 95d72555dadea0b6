// A sound engine driven by hand: the internal engine over the stepped PCM stand-in, with the
// fake stream and decoder registered as types 0, so tests run the update passes and the output
// pass themselves and read what the device received.
#pragma once

#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_new.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoFakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace auvotest {

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        engine = auvo::AuvoEngineInternal::GetAuvoEngineInternal();
        ASSERT_NE(nullptr, engine);
        engine->Initialize();
        ASSERT_EQ(0, engine->RegisterStreamType(&FakeStreamFactory));
        ASSERT_EQ(0, engine->RegisterDecoderType(&FakeDecoderFactory));
        driver = static_cast<auvo::DriverQSA*>(engine->GetDriver());
        ASSERT_NE(nullptr, driver);
        platform::PcmStartRecording(nullptr);
    }
    void TearDown() override
    {
        auvo::AuvoDelete(engine);
        EXPECT_EQ(nullptr, auvo::AuvoEngineInternal::s_auvoEngineInternal);
        platform::PcmResetStandIn();
    }

    // Sounds live as long as the fixture: the engine (destroyed in TearDown) reads them.
    FakeSound& Keep(FakeSound s)
    {
        sounds.push_back(std::move(s));
        return sounds.back();
    }
    auvo::DataHandle Load(FakeSound& s, int group = 0)
    {
        return engine->LoadDataSource(0, &s, 0, &s, group);
    }
    void Pass(float dt = 0.01f)
    {
        engine->UpdateSources();
        engine->UpdateEmitters(dt);
    }
    // Runs n output passes and returns the samples they wrote.
    std::vector<std::int16_t> Output(int n = 1)
    {
        platform::PcmStartRecording(nullptr);
        for (int i = 0; i < n; ++i)
            driver->DoCallback();
        return platform::PcmGetRecording();
    }
    auvo::EmitterObj* Object(auvo::EmitterHandle& h) { return engine->GetEmitterObject(h); }
    auvo::DataObj* Object(auvo::DataHandle& h) { return engine->GetDataObject(h); }

    std::deque<FakeSound> sounds;
    auvo::AuvoEngineInternal* engine = nullptr;
    auvo::DriverQSA* driver = nullptr;
};

} // namespace auvotest
