/*
 * Writes and reads lobby messages through one byte buffer and one cursor. Each add makes room
 * through Reserve, stores at the cursor and moves it on; packMessage then takes the message length
 * from the cursor and fills the two bytes left free at the front. Gets move the same cursor but
 * are bounded by the message length, so a packet yields nothing until setMessageBody or
 * String2Packet has loaded it and put the cursor back to 0.
 */
#include "online/DataPacket.h"

#include <cstring>

DataPacketLobby::DataPacketLobby() : m_buffer(size_t(InitialCapacity), 0) {}

// The copy has no two bytes kept free in front, so an add on it would overwrite the start of the
// message.
DataPacketLobby::DataPacketLobby(const DataPacket* other) : m_buffer(size_t(InitialCapacity), 0)
{
    m_position = 0;
    if (!other)
        return;
    m_dataType = other->getDataType();
    setMessageBody(other->getMessageBody(), other->getMessageLen());
    m_position = 0;
}

bool DataPacketLobby::Reserve(int32_t n)
{
    if (n < 0)
        return false;
    const int64_t need = int64_t(m_position) + n;
    if (need > MaxCapacity)
        return false;
    // Doubling starts from the present size: at position 4095 an int needs 4099 bytes, so 4096
    // becomes 8192. resize keeps the bytes already written.
    size_t capacity = m_buffer.size();
    while (int64_t(capacity) < need)
        capacity *= 2;
    if (capacity != m_buffer.size())
        m_buffer.resize(capacity, 0);
    return true;
}

bool DataPacketLobby::addByte(unsigned char b)
{
    if (!Reserve(1))
        return false;
    m_buffer[size_t(m_position++)] = b;
    return true;
}

bool DataPacketLobby::addShort(int16_t s)
{
    if (!Reserve(2))
        return false;
    const uint16_t v = uint16_t(s);
    m_buffer[size_t(m_position++)] = uint8_t(v >> 8);
    m_buffer[size_t(m_position++)] = uint8_t(v);
    return true;
}

bool DataPacketLobby::addInt(int32_t i)
{
    if (!Reserve(4))
        return false;
    const uint32_t v = uint32_t(i);
    for (int shift = 24; shift >= 0; shift -= 8)
        m_buffer[size_t(m_position++)] = uint8_t(v >> shift);
    return true;
}

bool DataPacketLobby::addFloat(float f)
{
    if (!Reserve(4))
        return false;
    uint32_t v = 0;
    // The bits are copied, not converted: 1.0f is 0x3F800000 and goes out as 00 00 80 3F, the
    // reverse of addInt's order.
    std::memcpy(&v, &f, 4);
    for (int shift = 0; shift < 32; shift += 8)
        m_buffer[size_t(m_position++)] = uint8_t(v >> shift);
    return true;
}

bool DataPacketLobby::addQueryString(const char* text, int16_t n)
{
    if (!text || n <= 0 || !Reserve(n))
        return false;
    std::memcpy(&m_buffer[size_t(m_position)], text, size_t(n));
    m_position += n;
    return true;
}

bool DataPacketLobby::addShortLenString(const char* text, int16_t n)
{
    // Room for prefix and text is taken together, so a failure leaves no lone length behind and
    // the two adds below cannot fail for space.
    if (!text || n <= 0 || !Reserve(2 + int32_t(n)))
        return false;
    addShort(n);
    return addQueryString(text, n);
}

bool DataPacketLobby::addBlob(const char* data, int16_t n)
{
    const int16_t length = (!data || n < 0) ? int16_t(0) : n;
    if (!Reserve(2 + int32_t(length)))
        return false;
    addShort(length);
    if (length > 0)
        addQueryString(data, length);
    return true;
}

bool DataPacketLobby::addPacket(DataPacket* p)
{
    if (!p)
        return false;
    const int32_t n = p->getMessageLen();
    if (n < 0 || n > 0xFFFF || !Reserve(2 + n))
        return false;
    // The cast keeps the low 16 bits: a body of 40000 bytes gets the prefix 9C 40, which getPacket
    // reads back unsigned.
    addShort(int16_t(uint16_t(n)));
    if (n > 0)
        std::memcpy(&m_buffer[size_t(m_position)], p->getMessageBody(), size_t(n));
    m_position += n;
    return true;
}

bool DataPacketLobby::ReadU16(uint16_t& v)
{
    v = 0;
    if (!Remains(2))
        return false;
    v = uint16_t((m_buffer[size_t(m_position)] << 8) | m_buffer[size_t(m_position) + 1]);
    m_position += 2;
    return true;
}

bool DataPacketLobby::getByte(unsigned char& b)
{
    b = 0;
    if (!Remains(1))
        return false;
    b = m_buffer[size_t(m_position++)];
    return true;
}

bool DataPacketLobby::getShort(int16_t& s)
{
    uint16_t v = 0;
    const bool ok = ReadU16(v);
    s = int16_t(v);
    return ok;
}

bool DataPacketLobby::getInt(int32_t& i)
{
    i = 0;
    if (!Remains(4))
        return false;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v = (v << 8) | m_buffer[size_t(m_position++)];
    i = int32_t(v);
    return true;
}

bool DataPacketLobby::getFloat(float& f)
{
    f = 0.0f;
    if (!Remains(4))
        return false;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= uint32_t(m_buffer[size_t(m_position++)]) << (8 * k);
    std::memcpy(&f, &v, 4);
    return true;
}

bool DataPacketLobby::getShortLenString(char*& text, int16_t& n)
{
    text = nullptr;
    n = 0;
    uint16_t length = 0;
    // An empty string fails after its two length bytes are consumed, so the next get starts at the
    // following field.
    if (!ReadU16(length) || length == 0)
        return false;
    if (!Remains(length)) {
        m_position = m_messageLen;  // the rest of the message is not a field
        return false;
    }
    text = new char[size_t(length) + 1];
    std::memcpy(text, &m_buffer[size_t(m_position)], length);
    text[length] = 0;
    m_position += length;
    n = int16_t(length);
    return true;
}

// The blob is bounded by the message, not by the buffer's capacity: bytes past the message are
// not part of it.
bool DataPacketLobby::getBlob(char*& data, int16_t& n)
{
    data = nullptr;
    n = 0;
    int16_t length = 0;
    if (!getShort(length) || length < 0)
        return false;
    // Moving to the end makes later gets fail too, instead of reading blob bytes as fields.
    if (!Remains(length)) {
        m_position = m_messageLen;
        return false;
    }
    data = new char[size_t(length) + 1];
    if (length > 0)
        std::memcpy(data, &m_buffer[size_t(m_position)], size_t(length));
    data[length] = 0;
    m_position += length;
    n = length;
    return true;
}

bool DataPacketLobby::getPacket(DataPacket*& p)
{
    p = nullptr;
    uint16_t length = 0;
    if (!ReadU16(length) || !Remains(length))
        return false;
    auto* packet = new DataPacketLobby();
    packet->setMessageBody(&m_buffer[size_t(m_position)], length);
    m_position += length;
    p = packet;
    return true;
}

void DataPacketLobby::packMessage()
{
    // Everything up to the cursor is the message, so this must follow the last add. On a new
    // packet InitMessage(9) alone moves the cursor from 2 to 8, giving 00 06 01 02 00 00 00 09:
    // message length 8, frame length 6.
    m_messageLen = m_position;
    const uint16_t body = uint16_t(m_position - 2);
    m_buffer[0] = uint8_t(body >> 8);
    m_buffer[1] = uint8_t(body);
}

bool DataPacketLobby::setMessageBody(const unsigned char* bytes, int32_t n)
{
    if (n < 0 || n > MaxCapacity || (n > 0 && !bytes))
        return false;
    // assign may move the buffer, so bytes must not point into this packet.
    if (size_t(n) > m_buffer.size())
        m_buffer.assign(size_t(n), 0);
    if (n > 0)
        std::memcpy(m_buffer.data(), bytes, size_t(n));
    m_messageLen = n;
    m_position = 0;
    return true;
}

bool DataPacketLobby::Packet2String(char* out, int32_t& n) const
{
    if (!out || m_messageLen > 0xFFFF || n < 2 + m_messageLen)
        return false;
    out[0] = char(uint8_t(m_messageLen >> 8));
    out[1] = char(uint8_t(m_messageLen));
    if (m_messageLen > 0)
        std::memcpy(out + 2, m_buffer.data(), size_t(m_messageLen));
    n = 2 + m_messageLen;
    return true;
}

int32_t DataPacketLobby::String2Packet(const char* text, int32_t n)
{
    if (!text || n < 2)
        return -1;
    const int32_t length = (uint8_t(text[0]) << 8) | uint8_t(text[1]);
    // A length of 5 needs n of at least 7; bytes beyond that are left alone, and the returned 7
    // tells the caller how far this message reached.
    if (!(length + 1 < n))
        return -1;
    setMessageBody(reinterpret_cast<const unsigned char*>(text) + 2, length);
    return length + 2;
}

void DataPacketLobby::InitMessage(int32_t type)
{
    addByte(1);
    addByte(2);
    addInt(type);
}

// Reads at the cursor and moves it, so a second call does not repeat the answer; the 01 02 that
// InitMessage writes ahead of the type must already be read.
int32_t DataPacketLobby::GetMessageType()
{
    int32_t type = 0;
    return getInt(type) ? type : -1;
}

int32_t DataPacketLobby::GetMMOMessageType()
{
    int16_t type = 0;
    return getShort(type) ? type : -1;
}
