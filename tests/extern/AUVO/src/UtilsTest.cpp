// Loading utilities over the real engine (stepped output): the decoder chosen by extension,
// the dispatch of the loading flags, whole-file reads in 64 KiB chunks, and names found only
// in the sound archive.
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "extern/AUVO/src/auvo_utils.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tools/soundfile/lib/StoredZipWriter.h"

using namespace auvo;
using ov::test::Bytes;

namespace {

// Fixture that gives each test a newly created engine over stepped output and a half-second
// tone.wav on disk. The engine and the file system are process-wide singletons, so both are torn
// down between tests; an archive set by one test would otherwise still answer name lookups in the
// next.
class Utils : public ::testing::Test
{
protected:
    // The order matters: the PCM mode is chosen and the old file system dropped before the engine
    // is created and initialised, so nothing from an earlier test is picked up.
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        FileSystemInterface::DestroyInstance();
        engine = AuvoEngine::GetAuvoEngine();
        ASSERT_NE(nullptr, engine);
        engine->Initialize();
        // 4000 mono frames at 8000 Hz last 0.5 s, the duration the tests below expect however the
        // file is loaded.
        tone = ov::test::WritePcmWave(1, 8000, ov::test::MakeSine(1, 4000, 50.0));
        auvotest::WriteFile("tone.wav", tone);
    }
    void TearDown() override
    {
        // The engine goes first, while the file system its sources were loaded through still
        // exists.
        AuvoEngine::DestroyAuvoEngine();
        FileSystemInterface::DestroyInstance();
        platform::PcmResetStandIn();
    }
    DataObj* Object(DataHandle& h) { return AuvoEngine::m_internal->GetDataObject(h); }
    // Tells how a source is held: 0 is a memory stream, 1 a file stream, and -1 means the handle
    // has no object or the object has no stream.
    int StreamType(DataHandle& h)
    {
        DataObj* o = Object(h);
        return o && o->GetStream() ? o->GetStream()->GetType() : -1;
    }
    // Same convention as StreamType: -1 when there is no object or no decoder, 1 for WAVE, 0 for
    // raw PCM.
    int DecoderType(DataHandle& h)
    {
        DataObj* o = Object(h);
        return o && o->GetDecoder() ? o->GetDecoder()->GetType() : -1;
    }

    AuvoEngine* engine = nullptr;
    Bytes tone;
};

} // namespace

TEST(SoundUtils, DecoderChosenByExtension)
{
    struct SExtCase
    {
        const char* name;
        int type;
    };
    // Only the text after the last dot counts, in any case, and it must match in full: "a.b.mpc"
    // gives 3, but "a.wave" is no "wav". The dot in "sounds.old/theme" belongs to the directory,
    // and "x.wav." ends in an empty extension, so both give -1.
    const SExtCase cases[] = {
        {"a.WAV", 1},    {"b.Ogg", 2},      {"a.b.mpc", 3}, {"m.qmf", 4},
        {"a.wave", -1},  {"noext", -1},     {"sounds.old/theme", -1},
        {"x.wav.", -1},  {"dir/a.OGG", 2},
    };
    for (const SExtCase& c : cases)
        EXPECT_EQ(c.type, AuvoUtils::DecoderTypeFromName(c.name)) << c.name;
    EXPECT_EQ(-1, AuvoUtils::DecoderTypeFromName(nullptr));
}

TEST_F(Utils, FlagsDispatchTable)
{
    struct SFlagCase
    {
        AuvoSourceLoadingFlags flags;
        int streamType;
        int decoderType;
    };
    const SFlagCase cases[] = {
        {0, 1, 1},  // streamed
        {6, 1, 1},  // neither bit 0 nor exactly 2: streamed
        {3, 0, 1},  // bit 0 is tested before the value 2: into memory
        {1, 0, 1},
        {2, 0, 0},  // decoded to raw PCM
    };
    for (const SFlagCase& c : cases) {
        DataHandle h = AuvoUtils::LoadDataSourceFromFileEx("tone.wav", 1, c.flags, 0);
        ASSERT_TRUE(engine->IsValid(h)) << c.flags;
        EXPECT_EQ(c.streamType, StreamType(h)) << c.flags;
        EXPECT_EQ(c.decoderType, DecoderType(h)) << c.flags;
        // Checked for every mode, since decoding to raw PCM must keep the length the WAVE file
        // had.
        EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(h)) << c.flags;
    }

    // Asynchronous with job 1: pending until the source pass copies the file into memory.
    DataHandle later = AuvoUtils::LoadDataSourceFromFileAutoDetectDecoderEx("tone.wav", 0,
                                                                             0x10001, nullptr);
    // The handle is valid at once although the data is not there yet; only IsReady tells the two
    // states apart.
    ASSERT_TRUE(engine->IsValid(later));
    EXPECT_FALSE(engine->IsReady(later));
    // Running the pass directly on the test's thread makes the moment of completion exact, with no
    // waiting or polling.
    AuvoEngine::UpdateThreaded(engine, nullptr);
    EXPECT_TRUE(engine->IsReady(later));
    EXPECT_EQ(0, StreamType(later));
}

TEST_F(Utils, FailuresGiveInvalidHandles)
{
    auvotest::WriteFile("empty.wav", Bytes());
    // The file exists and is not empty, so its failure below comes from the decoder type and not
    // from reading.
    auvotest::WriteFile("music.qmf", Bytes(64, 0));
    const DataHandle failures[] = {
        AuvoUtils::LoadDataSourceFromFileToRAM("empty.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFileToRAM("missing.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFile("missing.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFileAsRAW("missing.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder("tone.wave", 0),
        AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder(nullptr, 0),
        // ".qmf" selects decoder type 4, the engine's empty slot.
        AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder("music.qmf", 0),
    };
    for (const DataHandle& h : failures)
        EXPECT_EQ(-1, h.GetId());
}

TEST_F(Utils, WholeFileReadKeepsEveryByte)
{
    // 65,537 bytes: one read of 65,536, one of 1, then the read of 0 that ends the loop.
    Bytes big = ov::test::WaveBuilder()
                    .fmt(1, 1, 8000, 1, 8)
                    .data(Bytes(65537 - 44, 0x55))
                    .bytes();
    // The headers take 12 + 24 + 8 = 44 bytes, leaving 65,493 bytes of data. That is odd, so the
    // builder pads the file to 65,538; dropping the pad brings it to one byte over a full 64 KiB
    // chunk.
    ASSERT_EQ(65537u + 1u, big.size());  // the odd data chunk got its pad byte
    big.pop_back();
    auvotest::WriteFile("big.wav", big);
    DataHandle h = AuvoUtils::LoadDataSourceFromFileToRAM("big.wav", 1, 0);
    ASSERT_TRUE(engine->IsValid(h));
    StreamMemoryBuffer* stream = static_cast<StreamMemoryBuffer*>(Object(h)->GetStream());
    // Asserted before the comparison, which reads big.size() bytes from the stream's buffer.
    ASSERT_EQ(65537, stream->Size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), stream->GetBuffer()));
}

TEST_F(Utils, NamesOnlyInTheArchiveLoadStreamedAndIntoMemory)
{
    // The entry sits in a folder and has capitals, while the loads below ask for plain
    // "zipped.wav". No such file is written to disk, so a valid handle proves that the archive was
    // searched without regard to folder or case.
    ov::test::ZipEntrySpec entry{"sfx/Zipped.WAV", tone, 0, 0, Bytes()};
    auvotest::WriteFile("sounds.zip", ov::test::WriteStoredZip({entry}));
    ASSERT_EQ(0, FileSystemInterface::GetInstance()->SetArchive("sounds.zip", true, true, false));
    DataHandle streamed = AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder("zipped.wav", 0);
    DataHandle memory = AuvoUtils::LoadDataSourceFromFileEx("zipped.wav", 1, 1, 0);
    ASSERT_TRUE(engine->IsValid(streamed));
    ASSERT_TRUE(engine->IsValid(memory));
    EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(streamed));
    EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(memory));
    // The memory stream must hold just the entry's bytes, not the archive around them.
    EXPECT_EQ(static_cast<int>(tone.size()),
              static_cast<StreamMemoryBuffer*>(Object(memory)->GetStream())->Size());
}
