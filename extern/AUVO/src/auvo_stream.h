// Streams: named sources of bytes (a file, a buffer in memory) from which any number of
// independent cursors read. A data source owns one stream; every decoder cursor owns a stream
// cursor of its own, so several emitters can play one sound at different positions.
// Streams and cursors live in AuvoAlloc memory (construct with AuvoNew, destroy with AuvoDelete).
// They take no lock: a cursor is driven by one thread at a time.
#pragma once

#include <cstdint>

namespace auvo {

class StreamCursorInterface;

class StreamInterface
{
public:
    StreamInterface() = default;
    StreamInterface(const StreamInterface&) = delete;
    StreamInterface& operator=(const StreamInterface&) = delete;
    virtual ~StreamInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Bytes in the stream; 0 until known (or when the source is empty or missing).
    virtual int Size() { return m_size; }
    // A new cursor at the start of the stream, owned by the caller until it is handed back to
    // DestroyCursor of this stream; null when the stream cannot be read.
    virtual StreamCursorInterface* CreateNewCursor() = 0;
    // Shuts down, destroys and frees a cursor made by this stream.
    virtual void DestroyCursor(StreamCursorInterface* cursor) = 0;
    // Stream type: 0 memory buffer, 1 file.
    virtual int GetType() = 0;

protected:
    std::int32_t m_size = 0;
};

// Origins of StreamCursorInterface::Seek.
enum
{
    AUVO_SEEK_SET = 0,
    AUVO_SEEK_CUR = 1,
    AUVO_SEEK_END = 2,
};

class StreamCursorInterface
{
public:
    StreamCursorInterface() = default;
    StreamCursorInterface(const StreamCursorInterface&) = delete;
    StreamCursorInterface& operator=(const StreamCursorInterface&) = delete;
    virtual ~StreamCursorInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Origin 0 from the start, 1 from the current position, 2 from the last byte (size - 1 -
    // offset). Returns -1 when the target lies outside 0..size.
    virtual int Seek(int offset, int origin) = 0;
    virtual bool IsSeekable() = 0;
    // The position in bytes; -1 when it cannot be known.
    virtual int Tell() = 0;
    // Copies up to n bytes into buffer; returns the count (0 at the end, for n < 1 or on error).
    virtual int Read(std::uint8_t* buffer, int n) = 0;
    // Like Read, but a stream that allows buffer references points buffer at its own bytes
    // instead of copying (valid while the stream lives). The base reads into the caller's buffer.
    virtual int ReadRef(std::uint8_t*& buffer, int n) { return Read(buffer, n); }
    virtual bool EndOfStream() = 0;
    // True when ReadRef lends the stream's memory.
    virtual bool AllowBufferReference() { return false; }
};

// A stream factory makes a stream from its parameter block (a file name for the file stream,
// a StreamMemoryBufferParams for the memory stream); the result is initialised.
typedef StreamInterface* (*StreamFactory)(void* params);

} // namespace auvo
