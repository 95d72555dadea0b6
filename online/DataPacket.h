// DataPacket: the body of one lobby message, written field by field before it is queued and read
// field by field when it arrives. DataPacketLobby is the kind the lobby connection carries: its
// integers are big-endian, its strings and blobs carry a 16-bit big-endian length, and a packet
// made for sending keeps its first two bytes free for the frame length that packMessage writes.
// Used by ConnectionLobby, the lobby client and its observer. Main thread only.
//
// Every add and get returns true on success. A get never reads past the message: a field that
// would run past it fails and leaves the out value empty (0 or null). Strings a get returns are
// new zero-terminated arrays that the caller frees with delete[].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataPacket
{
public:
    DataPacket() = default;
    virtual ~DataPacket() = default;
    DataPacket(const DataPacket&) = delete;
    DataPacket& operator=(const DataPacket&) = delete;

    virtual bool addByte(unsigned char b) = 0;
    virtual bool getByte(unsigned char& b) = 0;
    virtual bool addInt(int32_t i) = 0;
    virtual bool getInt(int32_t& i) = 0;
    virtual bool addFloat(float f) = 0;
    virtual bool getFloat(float& f) = 0;
    virtual bool addShort(int16_t s) = 0;
    virtual bool getShort(int16_t& s) = 0;
    // Byte-length and wide strings belong to an older framing that this client never sends.
    virtual bool addByteLenString(const char*, unsigned char) { return false; }
    virtual bool getByteLenString(char*& text, unsigned char& n) { text = nullptr; n = 0; return false; }
    virtual bool addQueryString(const char* text, int16_t n) = 0;
    virtual bool addShortLenString(const char* text, int16_t n) = 0;
    virtual bool getShortLenString(char*& text, int16_t& n) = 0;
    virtual bool addBlob(const char*, int16_t) { return false; }
    virtual bool getBlob(char*& data, int16_t& n) { data = nullptr; n = 0; return false; }
    virtual bool addPacket(DataPacket* p) = 0;
    // p becomes a new packet (the caller owns it) whose body is the next length-prefixed part.
    virtual bool getPacket(DataPacket*& p) = 0;
    virtual void packMessage() = 0;
    virtual int32_t getMessageLen() const = 0;
    virtual const unsigned char* getMessageBody() const = 0;
    virtual bool setMessageBody(const unsigned char* bytes, int32_t n) = 0;
    virtual bool Packet2String(char* out, int32_t& n) const = 0;
    virtual int32_t String2Packet(const char* text, int32_t n) = 0;
    virtual void InitMessage(int32_t) {}
    virtual int32_t GetMessageType() { return -1; }
    virtual void InitMMOMessage(int16_t) {}
    virtual int32_t GetMMOMessageType() { return -1; }

    DataPacket* getNextPacket() const { return m_next; }
    void setNextPacket(DataPacket* next) { m_next = next; }
    int32_t getDataType() const { return m_dataType; }
    void setDataType(int32_t type) { m_dataType = type; }
    int32_t getPort() const { return m_port; }
    void setPort(int32_t port) { m_port = port; }
    const char* getIP() const { return m_ip.c_str(); }
    void setIP(const char* ip) { m_ip = ip ? ip : ""; }
    bool IsSendByTcp() const { return m_dataType == 1 || m_dataType == 3; }
    bool IsSendByUdp() const { return m_dataType == 2; }

protected:
    DataPacket* m_next = nullptr;  // queue link, not owned
    int32_t m_dataType = 1;
    int32_t m_port = 0;
    std::string m_ip;
};

class DataPacketLobby : public DataPacket
{
public:
    static constexpr int32_t InitialCapacity = 4096;
    // The frame length is 16 bits: a packet never grows past one frame.
    static constexpr int32_t MaxCapacity = 2 + 0xFFFF;

    DataPacketLobby();
    // A copy of other's message body (position 0, same data type).
    explicit DataPacketLobby(const DataPacket* other);

    bool addByte(unsigned char b) override;
    bool getByte(unsigned char& b) override;
    bool addInt(int32_t i) override;
    bool getInt(int32_t& i) override;
    // The float's bytes in little-endian order, as the tablet kept them in memory.
    bool addFloat(float f) override;
    bool getFloat(float& f) override;
    bool addShort(int16_t s) override;
    bool getShort(int16_t& s) override;
    // Nothing and false for a null text or n <= 0.
    bool addQueryString(const char* text, int16_t n) override;
    bool addShortLenString(const char* text, int16_t n) override;
    // n = 0 gives null and false.
    bool getShortLenString(char*& text, int16_t& n) override;
    // A null data pointer or a negative n writes the length 0.
    bool addBlob(const char* data, int16_t n) override;
    // An empty blob gives an empty text and true.
    bool getBlob(char*& data, int16_t& n) override;
    bool addPacket(DataPacket* p) override;
    bool getPacket(DataPacket*& p) override;
    void packMessage() override;
    int32_t getMessageLen() const override { return m_messageLen; }
    const unsigned char* getMessageBody() const override { return m_buffer.data(); }
    bool setMessageBody(const unsigned char* bytes, int32_t n) override;
    // out holds n bytes on entry; on success n becomes 2 + the message length. False (nothing
    // written) when the message does not fit.
    bool Packet2String(char* out, int32_t& n) const override;
    // The message in text (n bytes): u16 length L and L bytes. Returns L + 2, or -1.
    int32_t String2Packet(const char* text, int32_t n) override;
    void InitMessage(int32_t type) override;
    int32_t GetMessageType() override;
    void InitMMOMessage(int16_t type) override { addShort(type); }
    int32_t GetMMOMessageType() override;

    bool WillBeFull(int32_t n) const { return int64_t(m_position) + n > int64_t(m_buffer.size()); }
    int32_t getCapacity() const { return int32_t(m_buffer.size()); }
    int32_t getPosition() const { return m_position; }

private:
    // Makes room for n more bytes at the position, doubling the capacity; false when it cannot.
    bool Reserve(int32_t n);
    bool Remains(int32_t n) const { return n >= 0 && int64_t(m_position) + n <= int64_t(m_messageLen); }
    bool ReadU16(uint16_t& v);

    std::vector<unsigned char> m_buffer;
    int32_t m_position = 2;
    int32_t m_messageLen = 0;
};
