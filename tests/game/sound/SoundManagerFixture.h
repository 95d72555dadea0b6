// A sound manager over the real sound engine in stepped mode: each test writes its sound archive
// (a stored ZIP with "soundsInfo.dat" and WAVE files made by our writers) into the scratch
// folder, creates and initialises the manager, then runs the engine's update pass and output
// pass itself with an injected clock and reads what reached the PCM output.
#pragma once

#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "game/app/Platform.h"
#include "game/sound/AuvoSoundManager.h"
#include "platform/PcmOutput.h"
#include "tools/soundfile/lib/SoundTableWriter.h"
#include "tools/soundfile/lib/StoredZipWriter.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace soundtest {

using ov::test::Bytes;
using ov::test::SoundTableRow;

inline double& Now()
{
    static double now = 100.0;
    return now;
}

inline double TestClock()
{
    return Now();
}

inline bool WriteFile(const std::string& name, const Bytes& bytes)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A stereo 48000 Hz WAVE whose every sample is `level`: mixed unchanged, so the output's value
// says which sounds play (levels 1000, 2000, 4000 ... add up).
inline Bytes ConstantWave(std::int16_t level, unsigned frames)
{
    return ov::test::WritePcmWave(2, 48000, std::vector<std::int16_t>(frames * 2, level));
}

struct SSoundFile
{
    SoundTableRow row;
    Bytes bytes;  // empty: the table names a file that is not in the archive
};

class SoundManagerTest : public ::testing::Test
{
protected:
    // One fragment of the output (4096 bytes: 1024 stereo frames) lasts this long.
    static constexpr double FragmentSeconds = 1024.0 / 48000.0;

    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        Now() = 100.0;
        auvo::SetEngineTimeSource(&TestClock);
        Platform::s_isOpenGLES2 = true;
        // A table left in the folder by a test would replace every archive's table.
        std::remove("soundsInfo.dat");
    }
    void TearDown() override
    {
        manager.reset();
        EXPECT_EQ(nullptr, AuvoSoundManager::Singleton);
        EXPECT_EQ(nullptr, auvo::AuvoEngine::s_auvoEngine);
        auvo::SetEngineTimeSource(nullptr);
        platform::PcmResetStandIn();
        Platform::s_isOpenGLES2 = false;
        std::remove("soundsInfo.dat");
    }

    // Writes the archive for the device's flag with the table of the files and the files.
    void WriteArchive(const std::vector<SSoundFile>& files, const Bytes* table = nullptr,
                      const std::vector<ov::test::ZipEntrySpec>& extra = {})
    {
        std::vector<SoundTableRow> rows;
        std::vector<ov::test::ZipEntrySpec> entries;
        for (const SSoundFile& f : files) {
            rows.push_back(f.row);
            if (!f.bytes.empty())
                entries.push_back(ov::test::ZipEntrySpec{"sounds/" + f.row.name, f.bytes, 0, 0,
                                                         Bytes()});
        }
        entries.push_back(ov::test::ZipEntrySpec{
            "soundsInfo.dat", table ? *table : ov::test::WriteSoundTable(rows), 0, 0, Bytes()});
        entries.insert(entries.end(), extra.begin(), extra.end());
        const char* name = Platform::s_isOpenGLES2 ? "sounds_hi.ovza" : "sounds_lo.ovza";
        ASSERT_TRUE(WriteFile(name, ov::test::WriteStoredZip(entries)));
    }

    void Start(const std::vector<SSoundFile>& files)
    {
        WriteArchive(files);
        StartManager();
    }
    void StartManager()
    {
        manager.reset(new AuvoSoundManager());
        ASSERT_EQ(manager.get(), AuvoSoundManager::Singleton);
        engine = auvo::AuvoEngine::GetAuvoEngine();
        ASSERT_NE(nullptr, engine);
        manager->Init();
        driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
        ASSERT_NE(nullptr, driver);
    }

    // One update pass (the clock moved on by one fragment) and one output pass, n times; the
    // samples written by the output passes.
    std::vector<std::int16_t> Run(int fragments)
    {
        platform::PcmStartRecording(nullptr);
        for (int i = 0; i < fragments; ++i) {
            Now() += FragmentSeconds;
            auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
            driver->DoCallback();
        }
        return platform::PcmGetRecording();
    }
    // The last sample of a few fragments of output (ramps are over by then).
    int Level(int fragments = 3)
    {
        const std::vector<std::int16_t> out = Run(fragments);
        return out.empty() ? -99999 : out.back();
    }

    // The engine's emitter of that id (an invalid handle when there is none).
    auvo::EmitterHandle Emitter(long long id)
    {
        auvo::EmitterHandle all[128];
        const int n = engine->GetAllEmitters(all, 128);
        for (int i = 0; i < n; ++i)
            if (all[i].GetId() == id)
                return all[i];
        return auvo::EmitterHandle();
    }
    // Handles keep their objects alive: count with handles that go away at once.
    int DataSourceCount()
    {
        auvo::DataHandle sources[128];
        return engine->GetAllDataSources(sources, 128);
    }
    bool EmitterPlays(long long id)
    {
        auvo::EmitterHandle h = Emitter(id);
        return engine->IsPlaying(h);
    }

    std::unique_ptr<AuvoSoundManager> manager;
    auvo::AuvoEngine* engine = nullptr;
    auvo::DriverQSA* driver = nullptr;
};

inline SSoundFile Effect(const char* name, std::int16_t level, unsigned frames = 48000)
{
    return SSoundFile{SoundTableRow{name, 1, 0, 1, 0, 0}, ConstantWave(level, frames)};
}

inline SSoundFile Music(const char* name, std::int16_t level, unsigned frames = 48000)
{
    return SSoundFile{SoundTableRow{name, 2, 0, 1, 0, 0}, ConstantWave(level, frames)};
}

inline SSoundFile Voice(const char* name, std::int16_t level, unsigned frames = 48000)
{
    return SSoundFile{SoundTableRow{name, 3, 0, 1, 0, 0}, ConstantWave(level, frames)};
}

} // namespace soundtest
