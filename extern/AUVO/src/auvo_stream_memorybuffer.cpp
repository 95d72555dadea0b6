/*
 * Serves bytes in memory as a stream whose cursors each keep only a position of their own. The
 * constructor settles who owns the buffer, and the destructor frees it only if the stream does.
 * Read and ReadRef share Available for their limits and differ in copying the bytes or lending a
 * pointer to them.
 */
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"

#include <cstring>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

StreamMemoryBuffer::StreamMemoryBuffer(void* buffer, int size, bool copy, bool takeOwnership)
{
    m_size = size;
    // Only a copy without ownership allocates. Passing ownership adopts the caller's pointer even
    // if a copy is also asked for; with neither, the buffer is borrowed and must outlive the
    // stream and its cursors.
    if (copy && !takeOwnership) {
        if (size < 1)
            return;
        m_buffer = static_cast<std::uint8_t*>(AuvoAlloc(static_cast<unsigned int>(size)));
        if (!m_buffer) {
            m_size = 0;
            return;
        }
        // A null source still yields a buffer of the requested size, with nothing copied into it.
        if (buffer)
            std::memcpy(m_buffer, buffer, static_cast<std::size_t>(size));
        m_owned = 1;
        return;
    }
    m_buffer = static_cast<std::uint8_t*>(buffer);
    m_owned = (copy || takeOwnership) ? 1 : 0;
}

StreamMemoryBuffer::~StreamMemoryBuffer()
{
    if (m_owned)
        AuvoFree(m_buffer);
    m_buffer = nullptr;
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor()
{
    if (!m_buffer)
        return nullptr;
    return AuvoNewInitialized<StreamMemoryBufferCursor>(this);
}

void StreamMemoryBuffer::DestroyCursor(StreamCursorInterface* cursor)
{
    AuvoShutdownAndDelete(cursor);
}

int StreamMemoryBufferCursor::Available(int n) const
{
    if (!m_stream || !m_stream->GetBuffer() || n < 1)
        return 0;
    const int left = m_stream->Size() - m_position;
    if (left <= 0)
        return 0;
    // With 100 bytes and position 90, a read of 20 gets 10; at position 100 it gets 0.
    return n < left ? n : left;
}

int StreamMemoryBufferCursor::Read(std::uint8_t* buffer, int n)
{
    if (!buffer)
        return 0;
    const int count = Available(n);
    if (count > 0) {
        std::memcpy(buffer, m_stream->GetBuffer() + m_position, static_cast<std::size_t>(count));
        m_position += count;
    }
    return count;
}

int StreamMemoryBufferCursor::ReadRef(std::uint8_t*& buffer, int n)
{
    const int count = Available(n);
    if (count > 0) {
        // The lent bytes are the ones every cursor of this stream reads, so writing through the
        // pointer would change the sound for all of them. When nothing is left, the caller's
        // pointer stays as it was.
        buffer = const_cast<std::uint8_t*>(m_stream->GetBuffer()) + m_position;
        m_position += count;
    }
    return count;
}

int StreamMemoryBufferCursor::Seek(int offset, int origin)
{
    if (!m_stream)
        return -1;
    const long long size = m_stream->Size();
    long long target = m_position;
    switch (origin) {
    case AUVO_SEEK_SET: target = offset; break;
    case AUVO_SEEK_CUR: target = static_cast<long long>(m_position) + offset; break;
    case AUVO_SEEK_END: target = size - 1 - offset; break;
    default: break;
    }
    // A refused seek keeps the old position. A target equal to the size is accepted, and reads
    // there return 0.
    if (target < 0 || target > size)
        return -1;
    m_position = static_cast<std::int32_t>(target);
    return 0;
}

bool StreamMemoryBufferCursor::EndOfStream()
{
    return !m_stream || m_position >= m_stream->Size();
}

StreamInterface* StreamMemoryBufferFactory(void* params)
{
    const StreamMemoryBufferParams* p = static_cast<const StreamMemoryBufferParams*>(params);
    // Null parameters still make a stream, but one without a buffer, so it hands out no cursors.
    StreamMemoryBuffer* stream =
        p ? AuvoNew<StreamMemoryBuffer>(p->buffer, p->size, p->copy != 0, p->takeOwnership != 0)
          : AuvoNew<StreamMemoryBuffer>(nullptr, 0, false, false);
    if (!stream) {
        // A buffer handed over is the stream's from now on, also when the stream cannot be made.
        if (p && p->takeOwnership)
            AuvoFree(p->buffer);
        return nullptr;
    }
    stream->Init();
    return stream;
}

} // namespace auvo
