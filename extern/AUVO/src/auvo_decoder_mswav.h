// DecoderMSWav (decoder type 1): RIFF/WAVE files with PCM or IMA ADPCM data. The chunk list is
// parsed once per decoder, by its first cursor, into a shared header; every cursor gets a
// sub-decoder of its own for the format. Files are outside input: format fields that would
// divide by zero or size buffers wrongly are refused (the cursor gets zero track parameters),
// and data chunks are cut to the bytes the stream really holds.
#pragma once

#include <cstdint>

#include "extern/AUVO/src/auvo_decoder.h"

namespace auvo {

class AuvoMSWavSubDecoder;

// One data chunk: the file position of its 8-byte header and its size.
struct DataNode
{
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    DataNode* next = nullptr;
};

struct WaveChunk
{
    char riffTag[4] = {0, 0, 0, 0};
    std::uint32_t riffSize = 0;
    char formType[4] = {0, 0, 0, 0};
    char fmtTag[4] = {0, 0, 0, 0};
    std::uint32_t fmtSize = 0;
    std::uint16_t formatTag = 0;  // 1 PCM, 0x11 IMA ADPCM
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    char dataTag[4] = {0, 0, 0, 0};
    std::uint32_t dataSize = 0;  // size of the last data chunk found
    char factTag[4] = {0, 0, 0, 0};
    std::uint32_t factSize = 0;
    std::uint32_t factSampleCount = 0;
    DataNode* dataChunks = nullptr;
};

enum
{
    WAVE_FORMAT_PCM = 1,
    WAVE_FORMAT_IMA_ADPCM = 0x11,
};

class DecoderMSWav : public DecoderInterface
{
public:
    DecoderMSWav() = default;
    ~DecoderMSWav() override;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    int GetType() override { return 1; }
    void* GetParam() override { return nullptr; }

    // Parses the chunk list once (the first cursor's call); false when it cannot. Leaves the
    // stream where it found it. Not thread-safe: cursors of one decoder are made on one thread.
    bool PrepareHeader(StreamCursorInterface* stream);
    const WaveChunk& GetHeader() const { return m_header; }

private:
    bool ParseFile(StreamCursorInterface* stream);
    void FreeDataChunks();

    WaveChunk m_header;
    std::uint8_t m_needsParse = 1;
};

class DecoderMSWavCursor : public DecoderCursorInterface
{
public:
    DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream);
    ~DecoderMSWavCursor() override;

    int Decode(void* buffer, int bytes) override;
    bool HasData() override;
    int Seek(unsigned int frame) override;
    void SetLoop(bool loop) override;

private:
    const WaveChunk* m_header = nullptr;
    AuvoMSWavSubDecoder* m_subDecoder = nullptr;
};

// The part both sub-decoders share: the walk from one data chunk to the next.
class AuvoMSWavSubDecoder
{
public:
    AuvoMSWavSubDecoder(StreamCursorInterface* stream, const WaveChunk* header)
        : m_stream(stream), m_header(header)
    {
    }
    AuvoMSWavSubDecoder(const AuvoMSWavSubDecoder&) = delete;
    AuvoMSWavSubDecoder& operator=(const AuvoMSWavSubDecoder&) = delete;
    virtual ~AuvoMSWavSubDecoder() = default;

    virtual int Decode(void* buffer, int bytes) = 0;
    virtual int Seek(unsigned int frame) = 0;
    virtual bool HasData() = 0;
    virtual void SetLoop(bool loop) = 0;

    const TrackParams& GetTrackParams() const { return m_trackParams; }

protected:
    // Moves to the next data chunk (the first one when none is current), puts the stream on
    // its first byte and restarts the byte position in it.
    void GoToNextDataChunk();

    StreamCursorInterface* m_stream = nullptr;
    const WaveChunk* m_header = nullptr;
    const DataNode* m_node = nullptr;
    TrackParams m_trackParams;
    // Size of the current data chunk. Kept per cursor rather than in the shared header, which
    // cursors on other threads read.
    std::uint32_t m_dataSize = 0;
    std::uint32_t m_bytePosition = 0;
};

} // namespace auvo
