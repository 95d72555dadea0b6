#include "game/multiplayer/GenericDataPacket.h"

#include <cstring>

GenericDataPacket::GenericDataPacket(std::uint8_t* buffer, int length, int start, int bound)
{
    Init(buffer, buffer, length, start, bound);
}

GenericDataPacket::GenericDataPacket(const std::uint8_t* buffer, int length, int start, int bound, ReadOnly)
{
    Init(nullptr, buffer, length, start, bound);
}

void GenericDataPacket::Init(std::uint8_t* writable, const std::uint8_t* bytes, int length, int start, int bound)
{
    m_buffer = writable;
    m_bytes = bytes;
    m_position = start;
    m_length = length;
    if (length < 0 || length > bound)
        m_error = true;
    if (!m_bytes) {
        // An owned buffer is sized by the request, clamped so that a bad size cannot ask for
        // a negative or huge allocation; the error flag already tells the caller.
        const int size = length < 0 ? 0 : (length > bound ? bound : length);
        m_buffer = new std::uint8_t[size > 0 ? size : 1]();
        m_bytes = m_buffer;
        m_ownsBuffer = true;
        m_length = size;
    }
    m_capacity = m_length < 0 ? 0 : m_length;
}

GenericDataPacket::~GenericDataPacket()
{
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_bytes = nullptr;
    m_position = m_length = m_capacity = m_sizeFieldPosition = 0;
    m_ownsBuffer = m_error = false;
}

bool GenericDataPacket::room(int count)
{
    if (count < 0 || m_position < 0 || m_position > m_length - count) {
        m_error = true;
        return false;
    }
    return true;
}

bool GenericDataPacket::roomToWrite(int count)
{
    if (!m_buffer) {
        m_error = true;
        return false;
    }
    return room(count);
}

bool GenericDataPacket::addByte(std::uint8_t value)
{
    if (!roomToWrite(1))
        return false;
    m_buffer[m_position++] = value;
    return true;
}

bool GenericDataPacket::addShort(std::uint16_t value)
{
    if (!roomToWrite(2))
        return false;
    m_buffer[m_position++] = std::uint8_t(value >> 8);
    m_buffer[m_position++] = std::uint8_t(value);
    return true;
}

bool GenericDataPacket::addInt(std::int32_t value)
{
    if (!roomToWrite(4))
        return false;
    const std::uint32_t v = std::uint32_t(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        m_buffer[m_position++] = std::uint8_t(v >> shift);
    return true;
}

bool GenericDataPacket::addFloat(float value)
{
    if (!roomToWrite(4))
        return false;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Low byte first whatever the host's order: the wire keeps the tablet's memory order.
    for (int shift = 0; shift < 32; shift += 8)
        m_buffer[m_position++] = std::uint8_t(bits >> shift);
    return true;
}

bool GenericDataPacket::addBytes(const void* source, int count)
{
    if (!source || count <= 0 || !roomToWrite(count)) {
        m_error = true;
        return false;
    }
    std::memcpy(m_buffer + m_position, source, std::size_t(count));
    m_position += count;
    return true;
}

std::uint8_t GenericDataPacket::getByte()
{
    return room(1) ? m_bytes[m_position++] : 0;
}

std::uint16_t GenericDataPacket::getShort()
{
    if (!room(2))
        return 0;
    const std::uint16_t v = std::uint16_t((m_bytes[m_position] << 8) | m_bytes[m_position + 1]);
    m_position += 2;
    return v;
}

std::int32_t GenericDataPacket::getInt()
{
    if (!room(4))
        return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | m_bytes[m_position++];
    return std::int32_t(v);
}

float GenericDataPacket::getFloat()
{
    if (!room(4))
        return 0.0f;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(m_bytes[m_position++]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool GenericDataPacket::getBytes(void* destination, int count)
{
    // A read of no bytes succeeds wherever the position lies within the message, its end
    // included. A UDPPacket over a buffer shorter than its 13 bytes of header room starts
    // with the position past the end: there it fails like any other read. A null
    // destination for bytes, or a negative count, is a caller's fault.
    if (count == 0)
        return room(0);
    if (!destination || count < 0)
        return m_error = true, false;
    if (!room(count)) {
        std::memset(destination, 0, std::size_t(count));
        return false;
    }
    std::memcpy(destination, m_bytes + m_position, std::size_t(count));
    m_position += count;
    return true;
}

bool GenericDataPacket::setByteAtIndex(int index, std::uint8_t value)
{
    if (!m_buffer || index < 0 || index >= m_length) {
        m_error = true;
        return false;
    }
    m_buffer[index] = value;
    return true;
}

void GenericDataPacket::packMessage()
{
    if (m_position > m_capacity) {
        m_error = true;
        m_length = m_capacity;
        return;
    }
    m_length = m_position;
}

bool GenericDataPacket::setMessageBody(const void* source, int count)
{
    // The body must fit the buffer itself, owned or borrowed: a borrowed one smaller than the
    // largest datagram would be overrun, and an owned one takes any body up to its size again
    // after a shorter message (or a packMessage) shrank the length. An empty body needs no
    // source: it empties the message.
    if (!m_buffer || (!source && count != 0) || count < 0 || count > BUFFER_SIZE || count > m_capacity) {
        m_error = true;
        return false;
    }
    if (count > 0)
        std::memcpy(m_buffer, source, std::size_t(count));
    m_length = count;
    m_position = 0;
    // A new body holds no size field of this packet's making: a size field an earlier message
    // left room for now lies inside other bytes.
    m_sizeFieldPosition = -1;
    return true;
}

bool GenericDataPacket::InitMessageType(std::uint8_t type)
{
    if (!roomToWrite(3))
        return false;
    m_buffer[m_position++] = type;
    m_sizeFieldPosition = m_position;
    m_buffer[m_position++] = 0;
    m_buffer[m_position++] = 0;
    return true;
}

bool GenericDataPacket::setMessageSize()
{
    if (!m_buffer || m_sizeFieldPosition < 0 || m_sizeFieldPosition + 2 > m_length) {
        m_error = true;
        return false;
    }
    const int size = m_position - (m_sizeFieldPosition + 2);
    m_buffer[m_sizeFieldPosition] = std::uint8_t(size >> 8);
    m_buffer[m_sizeFieldPosition + 1] = std::uint8_t(size);
    return true;
}
