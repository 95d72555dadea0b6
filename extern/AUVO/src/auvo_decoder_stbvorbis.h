// DecoderStbVorbis (decoder type 2): Ogg Vorbis through the stb_vorbis library, which reads
// each cursor's stream through adaptors standing in for its file functions. Every cursor opens
// its own library handle on its own stream cursor; the library never closes the stream.
#pragma once

#include <cstdint>

#include "extern/AUVO/src/auvo_decoder.h"

struct stb_vorbis;

namespace auvo {

class DecoderStbVorbis : public DecoderInterface
{
public:
    DecoderStbVorbis() = default;
    ~DecoderStbVorbis() override;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    int GetType() override { return 2; }
    void* GetParam() override { return nullptr; }

private:
    stb_vorbis* m_handle = nullptr;  // never opened: the cursors hold the handles
};

class DecoderStbVorbisCursor : public DecoderCursorInterface
{
public:
    DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream);
    ~DecoderStbVorbisCursor() override;

    int Decode(void* buffer, int bytes) override;
    bool HasData() override;
    // Only frame 0 can be reached.
    int Seek(unsigned int frame) override;

private:
    stb_vorbis* m_handle = nullptr;
    std::uint32_t m_framePosition = 0;
};

// The file-function adaptors the library reads through (exposed for tests).
int AuvoVorbisFgetc(StreamCursorInterface* stream);
std::size_t AuvoVorbisFread(void* buffer, std::size_t size, std::size_t count,
                            StreamCursorInterface* stream);
long AuvoVorbisFtell(StreamCursorInterface* stream);
int AuvoVorbisFseek(StreamCursorInterface* stream, long offset, int origin);
int AuvoVorbisFclose(StreamCursorInterface* stream);

} // namespace auvo
