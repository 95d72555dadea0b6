// StreamMemoryBuffer (stream type 0): a stream over bytes in memory, owned or borrowed. Its
// cursors lend the buffer (ReadRef) so decoders of sounds held in memory read without copying.
#pragma once

#include <cstdint>

#include "extern/AUVO/src/auvo_stream.h"

namespace auvo {

// What the memory-buffer factory receives.
struct StreamMemoryBufferParams
{
    void* buffer = nullptr;
    std::int32_t size = 0;
    // Copy the bytes into a buffer of the stream's own (unless ownership is passed).
    std::uint8_t copy = 0;
    // The stream takes the buffer (allocated with AuvoAlloc) and frees it when destroyed.
    std::uint8_t takeOwnership = 0;
};

class StreamMemoryBuffer : public StreamInterface
{
public:
    StreamMemoryBuffer(void* buffer, int size, bool copy, bool takeOwnership);
    ~StreamMemoryBuffer() override;

    StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(StreamCursorInterface* cursor) override;
    int GetType() override { return 0; }

    const std::uint8_t* GetBuffer() const { return m_buffer; }

private:
    std::uint8_t* m_buffer = nullptr;
    std::uint8_t m_owned = 0;
};

class StreamMemoryBufferCursor : public StreamCursorInterface
{
public:
    explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream) : m_stream(stream) {}

    int Seek(int offset, int origin) override;
    bool IsSeekable() override { return true; }
    int Tell() override { return m_position; }
    int Read(std::uint8_t* buffer, int n) override;
    int ReadRef(std::uint8_t*& buffer, int n) override;
    bool EndOfStream() override;
    bool AllowBufferReference() override { return true; }

private:
    // Bytes a read of n may take from the position; 0 when the read is refused.
    int Available(int n) const;

    StreamMemoryBuffer* m_stream = nullptr;
    std::int32_t m_position = 0;
};

} // namespace auvo
