// GenericDataPacket: the cursor over one multiplayer message through which the messages with
// fields are written and read. The messages of a type byte alone (quit, server full,
// acknowledgement) are written straight into arrays of their size, and a few checks read
// single fields of a received message in place (the peer checks its type and player bytes, the
// discovery its game identifier). UDPPacket leaves 13 bytes of room in front for the
// transport's datagram header; GamePacket reads a received message from its first byte.
// Nothing here throws or reallocates: an operation that would pass the limit sets a sticky
// error flag, writes nothing, reads 0 and leaves the position, and the caller tests
// isPacketError after a series.
// Wire order: 16- and 32-bit integers big-endian, floats as their IEEE bytes low byte first.
#pragma once

#include <cstdint>

class GenericDataPacket
{
public:
    virtual ~GenericDataPacket();
    GenericDataPacket(const GenericDataPacket&) = delete;
    GenericDataPacket& operator=(const GenericDataPacket&) = delete;

    bool addByte(std::uint8_t value);
    bool addShort(std::uint16_t value);
    bool addInt(std::int32_t value);
    bool addFloat(float value);
    // A null source or a count of 0 fails.
    bool addBytes(const void* source, int count);

    std::uint8_t getByte();
    std::uint16_t getShort();
    std::int32_t getInt();
    float getFloat();
    // Copies count bytes out; when the message holds fewer, the destination is zero-filled
    // (a null destination or a negative count only fails).
    bool getBytes(void* destination, int count);

    // Stores a byte at index (0 <= index < length) without moving the position.
    bool setByteAtIndex(int index, std::uint8_t value);
    // The message is complete: its length becomes the position. A position past the buffer (a
    // UDPPacket over fewer bytes than its header room starts there) is no message: the length
    // then stays the buffer's size and the error flag is set, so nothing reads or writes past it.
    void packMessage();
    int getMessageLen() const { return m_length; }
    // The buffer from its first byte (header room included for a UDPPacket).
    const std::uint8_t* getMessageBody() const { return m_bytes; }
    // The same bytes to write into (the transport puts its header in front of a message to
    // send); null for a GamePacket over a received message, which is read only.
    std::uint8_t* getWritableBody() const { return m_buffer; }
    bool isPacketError() const { return m_error; }
    bool isPacketFinished() const { return m_position == m_length; }
    int getPosition() const { return m_position; }
    // Replaces the content of the buffer: count bytes to its front, the length becomes count and
    // the position 0. More than BUFFER_SIZE, or more than the buffer the packet was built over
    // holds, fails; so do a negative count, a null source for a body of more than no bytes, and
    // a packet over a read-only buffer.
    bool setMessageBody(const void* source, int count);
    // Type byte, then two bytes of room for a 16-bit size that setMessageSize fills in.
    // setMessageSize without an InitMessageType before it fails (error flag, nothing written).
    bool InitMessageType(std::uint8_t type);
    bool setMessageSize();

    // The largest datagram, header included.
    static constexpr int BUFFER_SIZE = 2048;
    static constexpr int HEADER_SIZE = 13;

protected:
    // Borrows the buffer, or allocates and owns size zero-filled bytes when buffer is null.
    GenericDataPacket(std::uint8_t* buffer, int length, int start, int bound);
    // Borrows a buffer only to read it: every write fails (error flag, nothing written). A null
    // buffer has nothing to borrow: the packet then allocates and owns a zero-filled, writable
    // one, as the constructor above does.
    struct ReadOnly
    {
    };
    GenericDataPacket(const std::uint8_t* buffer, int length, int start, int bound, ReadOnly);

private:
    void Init(std::uint8_t* writable, const std::uint8_t* bytes, int length, int start, int bound);
    bool room(int count);
    bool roomToWrite(int count);

    // m_bytes is read; m_buffer, the same bytes, is written, and is null over a read-only buffer.
    const std::uint8_t* m_bytes = nullptr;
    std::uint8_t* m_buffer = nullptr;
    int m_position = 0;
    int m_length = 0;
    // The bytes the buffer holds: the length a borrowed buffer was given with (0 for a negative
    // one), or the size allocated for an owned one. The length never exceeds it: packing or a
    // new body may shorten the length, and this stays.
    int m_capacity = 0;
    bool m_ownsBuffer = false;
    bool m_error = false;
    // -1 until InitMessageType leaves room for a size: setMessageSize then has no field to
    // fill and fails, rather than writing over the message's first two bytes.
    int m_sizeFieldPosition = -1;
};

// A message to send: writing starts after the 13 bytes of header room; at most 2048 bytes.
class UDPPacket : public GenericDataPacket
{
public:
    UDPPacket(std::uint8_t* buffer, int length) : GenericDataPacket(buffer, length, HEADER_SIZE, BUFFER_SIZE) {}
    explicit UDPPacket(int size) : GenericDataPacket(nullptr, size, HEADER_SIZE, BUFFER_SIZE) {}
};

// A received message, read from its type byte; at most 2035 bytes (a datagram less its header).
// Over a const buffer it only reads: the received bytes are never written. A null const
// pointer is no received message: the packet owns a new zero-filled buffer and takes writes.
class GamePacket : public GenericDataPacket
{
public:
    GamePacket(std::uint8_t* buffer, int length) : GenericDataPacket(buffer, length, 0, BUFFER_SIZE - HEADER_SIZE) {}
    GamePacket(const std::uint8_t* buffer, int length)
        : GenericDataPacket(buffer, length, 0, BUFFER_SIZE - HEADER_SIZE, ReadOnly{})
    {
    }
    explicit GamePacket(int size) : GenericDataPacket(nullptr, size, 0, BUFFER_SIZE - HEADER_SIZE) {}
};
