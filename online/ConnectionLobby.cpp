/*
 * Speaks the lobby protocol over a Connection: writes the request messages, sends the outgoing
 * queue and cuts the incoming stream into frames. Each request is built the same way, with Begin()
 * making a packet of a numeric type, add calls appending the fields in wire order, and Queue()
 * packing it and handing it over. Incoming frames are a 2-byte length followed by a body, read
 * across as many calls as the socket needs. Partial progress in both directions is kept in
 * members, so nothing waits for the network.
 */
#include "online/ConnectionLobby.h"

#include "online/CLobbyParameterAndQuery.h"
#include "online/OVQorvexSocket.h"
#include "online/QXApi.h"

#include <cstring>

namespace {

// Texts longer than a 16-bit signed length cannot be written: they write nothing.
int16_t LobbyFieldLength(const char* text, int length)
{
    // An over-long text is dropped, not cut: 32767 bytes pass, 32768 become 0, as do a null text
    // and a negative length.
    return (!text || length <= 0 || length > 0x7FFF) ? int16_t(0) : int16_t(length);
}

int16_t LobbyTextLength(const char* text)
{
    // Lengths over 32767 are replaced by 32768 before the cast to int, so a huge size_t cannot
    // wrap into a valid length; LobbyFieldLength then turns it into 0.
    return text ? LobbyFieldLength(text, int(std::strlen(text) > 0x7FFF ? 0x8000 : std::strlen(text))) : int16_t(0);
}

// "Block or 0": a missing object is the byte 0, an object with no entries nothing at all.
// "Block or nothing" writes nothing in both cases.
void AddLobbyBlock(DataPacketLobby* p, CLobbyParameterAndQuery* block, bool zeroWhenMissing)
{
    if (!block) {
        if (zeroWhenMissing)
            p->addByte(0);
        return;
    }
    int length = 0;
    char* packed = block->PackParameter(length);
    if (packed && length > 0 && length <= 0x7FFF)
        p->addQueryString(packed, int16_t(length));
    // The packed array belongs to this function, whether or not it was written; deleting null does
    // nothing.
    delete[] packed;
}

} // namespace

ConnectionLobby::ConnectionLobby(const char* host, int port, OVQorvexSocket* socket)
    : Connection(host, port, socket)
{
}

ConnectionLobby::~ConnectionLobby() = default;

DataPacket* ConnectionLobby::newPacket(const DataPacket* copyOf) const
{
    return copyOf ? new DataPacketLobby(copyOf) : new DataPacketLobby();
}

// The caller owns the packet until it passes it to Queue().
DataPacketLobby* ConnectionLobby::Begin(int32_t type) const
{
    auto* p = new DataPacketLobby();
    p->InitMessage(type);
    return p;
}

// The order matters. Packing comes first because sendRetryData() sends its copy without packing
// again. The retry copy is made before addOutgoingPacket, which takes ownership and may have
// deleted p by the time it returns, either because it was sent at once or because there is no
// connection.
void ConnectionLobby::Queue(DataPacketLobby* p, bool retry)
{
    p->packMessage();
    if (retry)
        saveRetryData(p);
    addOutgoingPacket(p);
}

// Sends packets from the head until the queue is empty or the socket takes only part of one. A
// select error leaves the queue as it is for a later call.
void ConnectionLobby::sendData()
{
    while (m_outHead) {
        if (!m_connected || !m_socket) {
            QX_DEBUG_OUT("sendData: PPP not open, disconnect.");
            disconnect();
            return;
        }
        if (m_socket->Select(XSOCKET_SELECT_WRITE) < 0) {
            QX_DEBUG_OUT("sendData: select error.");
            return;
        }
        const int32_t length = m_outHead->getMessageLen();
        const char* body = reinterpret_cast<const char*>(m_outHead->getMessageBody());
        // Resumes where the last call stopped: if 120 bytes of a 300-byte message went out,
        // m_headSent is 120 and this call offers the remaining 180.
        const int sent = m_socket->Send(body + m_headSent, length - m_headSent);
        if (sent < 0) {
            // disconnect() deletes the whole queue, the head included, so the loop must not go on.
            disconnect();
            return;
        }
        m_headSent += sent;
        if (m_headSent < length)
            return;  // the rest goes at the next call
        // Counts only when a packet has gone completely; keepConnectionAlive() measures its idle
        // time from here.
        m_lastSendTime = QX_API_GET_TIME();
        m_headSent = 0;
        DataPacket* done = m_outHead;
        m_outHead = done->getNextPacket();
        if (!m_outHead)
            m_outTail = nullptr;
        delete done;
    }
}

// Adds what the socket has to the part being read. True means that bytes arrived, not that the
// part is complete, so callers still compare m_iRecvDataBufLen with the needed length. With
// nothing to read or a receive error it returns false and keeps the progress for the next call.
bool ConnectionLobby::ReceivePart(int32_t offset)
{
    if (!m_socket || m_socket->Select(XSOCKET_SELECT_READ) < 0 || !m_socket->IsReadyForRW())
        return false;
    const int n = m_socket->Recv(reinterpret_cast<char*>(m_recvBuffer) + offset + m_iRecvDataBufLen,
                                 m_iNeedRecvDataLen - m_iRecvDataBufLen);
    if (n < 0)
        return false;
    if (n == 0) {
        disconnect();  // the server closed the stream
        return false;
    }
    m_iRecvDataBufLen += n;
    return true;
}

// A small state machine: step 0 collects the length, step 1 the body. A call handles one of them
// at most, so a frame takes at least two calls.
void ConnectionLobby::receiveDataLen()
{
    if (!m_connected || !m_socket)
        return;
    if (m_iRecvStep == 0) {
        m_iNeedRecvDataLen = 2;
        // Cleared only before the first byte; if one byte of the length is already in, clearing
        // would wipe it.
        if (m_iRecvDataBufLen == 0)
            std::memset(m_recvBuffer, 0, sizeof(m_recvBuffer));
        if (!ReceivePart(0) || m_iRecvDataBufLen < 2)
            return;
        // High byte first: 1, 44 means a body of 300 bytes. The count restarts at 0 because the
        // body overwrites the length in the buffer.
        m_iNeedRecvDataLen = (m_recvBuffer[0] << 8) | m_recvBuffer[1];
        m_iRecvDataBufLen = 0;
        // Two bytes can announce up to 65535, far more than m_recvBuffer holds, so the length is
        // checked before any of the body is read.
        if (m_iNeedRecvDataLen > MaxFrameBody) {
            QX_DEBUG_OUT("ConnectionLobby::receiveDataLen-- error,more than 2048 ONLINE_MAX_PACKET_SIZE\n");
            m_iNeedRecvDataLen = 0;
            disconnect();
            return;
        }
        // Going on would ask the socket for zero bytes, and ReceivePart takes a result of 0 for a
        // closed stream.
        if (m_iNeedRecvDataLen == 0) {
            // An empty frame carries no message: the stream is broken.
            QX_DEBUG_OUT("ConnectionLobby::receiveDataLen-- error,empty frame\n");
            disconnect();
            return;
        }
        m_iRecvStep = 1;
        return;
    }
    if (m_iRecvStep != 1) {
        QX_DEBUG_OUT("ConnectionLobby::receiveDataLen-- error m_iRecvStep = %d\n", m_iRecvStep);
        m_iRecvStep = 0;
        m_iRecvDataBufLen = 0;
        return;
    }
    if (!ReceivePart(0) || m_iRecvDataBufLen < m_iNeedRecvDataLen)
        return;
    auto* p = new DataPacketLobby();
    p->setMessageBody(m_recvBuffer, m_iNeedRecvDataLen);
    addIncomingPacket(p);
    std::memset(m_recvBuffer, 0, 128);
    // Back to step 0 with no bytes counted, ready for the next frame's length.
    m_iRecvDataBufLen = 0;
    m_iNeedRecvDataLen = 0;
    m_iRecvStep = 0;
}

void ConnectionLobby::sendEstablishConnectionPackage()
{
    // disconnect() keeps the receive state, so a new stream has to start from a clean step 0 here.
    m_iRecvDataBufLen = 0;
    m_iNeedRecvDataLen = 0;
    m_iRecvStep = 0;
    DataPacketLobby* p = Begin(1);
    p->addInt(QX_API_GET_RANDOM(nullptr));
    // Set by hand because this packet is queued without a retry copy, and it is saveRetryData()
    // that otherwise records the request time.
    m_lastRequestTime = m_lobbyRequestTime = QX_API_GET_TIME();
    Queue(p, false);
}

// Only queues the message: if earlier packets are still waiting, a disconnect() straight
// afterwards drops it unsent.
void ConnectionLobby::sendFinishConnectionPackage()
{
    DataPacketLobby* p = Begin(3);
    p->addInt(QX_API_GET_RANDOM(nullptr));
    m_lastRequestTime = QX_API_GET_TIME();
    Queue(p, false);
}

bool ConnectionLobby::keepConnectionAlive()
{
    // Exactly 10000 ms of silence is not enough yet; 10001 is.
    if (QX_API_GET_TIME() - m_lastSendTime <= KeepAliveMs)
        return false;
    Queue(Begin(9), false);
    // A keep-alive that the socket could not take yet still counts: one is queued per period.
    m_lastSendTime = QX_API_GET_TIME();
    return true;
}

void ConnectionLobby::sendLobbyLoginPackage(int32_t id, const char* name, int length, unsigned char flag)
{
    DataPacketLobby* p = Begin(5);
    p->addInt(id);
    p->addShortLenString(name, LobbyFieldLength(name, length));
    p->addByte(flag);
    Queue(p, true);
}

// Same message type as the plain login, with a second flag, the account and the alias appended
// after the shared fields. A null account or alias goes as length 0.
void ConnectionLobby::sendLobbyLoginPackageWithGameCenter(int32_t id, const char* name, int length,
                                                          unsigned char flag, unsigned char flag2,
                                                          const char* account, const char* alias)
{
    DataPacketLobby* p = Begin(5);
    p->addInt(id);
    p->addShortLenString(name, LobbyFieldLength(name, length));
    p->addByte(flag);
    p->addByte(flag2);
    p->addShortLenString(account, LobbyTextLength(account));
    p->addShortLenString(alias, LobbyTextLength(alias));
    Queue(p, true);
}

// The part shared by both create requests, so their common fields cannot drift apart; the caller
// adds anything further and queues the packet.
void ConnectionLobby::AddCreateFields(DataPacketLobby* p, const char* creator, unsigned char a, unsigned char b,
                                      int16_t maxPlayers, const char* gameText, int gameLength,
                                      const char* playerText, int playerLength,
                                      CLobbyParameterAndQuery* conditions) const
{
    p->addShortLenString(creator, LobbyTextLength(creator));
    p->addByte(a);
    p->addByte(b);
    p->addShort(maxPlayers);
    p->addBlob(gameText, LobbyFieldLength(gameText, gameLength));
    p->addBlob(playerText, LobbyFieldLength(playerText, playerLength));
    AddLobbyBlock(p, conditions, true);
}

void ConnectionLobby::sendCreateLobbyPackage(const char* creator, unsigned char a, unsigned char b,
                                             int16_t maxPlayers, const char* gameText, int gameLength,
                                             const char* playerText, int playerLength,
                                             CLobbyParameterAndQuery* conditions)
{
    DataPacketLobby* p = Begin(11);
    AddCreateFields(p, creator, a, b, maxPlayers, gameText, gameLength, playerText, playerLength, conditions);
    Queue(p, true);
}

void ConnectionLobby::sendCreateLobbyPackageWithGameCenter(const char* creator, unsigned char a, unsigned char b,
                                                           int16_t maxPlayers, const char* gameText, int gameLength,
                                                           const char* playerText, int playerLength,
                                                           CLobbyParameterAndQuery* conditions,
                                                           const std::vector<std::string>& accounts)
{
    DataPacketLobby* p = Begin(11);
    AddCreateFields(p, creator, a, b, maxPlayers, gameText, gameLength, playerText, playerLength, conditions);
    // The count is one byte: at most 255 accounts go.
    const size_t count = accounts.size() > 255 ? 255 : accounts.size();
    p->addByte(uint8_t(count));
    for (size_t i = 0; i < count; ++i)
        p->addShortLenString(accounts[i].c_str(), LobbyTextLength(accounts[i].c_str()));
    Queue(p, true);
}

// The caller picks the message type, as several list requests can share this layout.
void ConnectionLobby::sendGetLobbyListPackage(int32_t type, int32_t user, unsigned char pageSize, int32_t first,
                                              CLobbyParameterAndQuery* conditions, unsigned char flag)
{
    DataPacketLobby* p = Begin(type);
    p->addInt(user);
    p->addByte(pageSize);
    p->addInt(first);
    AddLobbyBlock(p, conditions, true);
    p->addByte(flag);
    Queue(p, true);
}

void ConnectionLobby::sendJoinLobbyPackage(int32_t roomId, unsigned char flag, const char* text, int length)
{
    DataPacketLobby* p = Begin(15);
    p->addInt(roomId);
    p->addByte(flag);
    p->addBlob(text, LobbyFieldLength(text, length));
    Queue(p, true);
}

// A request without fields: the type alone says it all. It is still kept for a retry.
void ConnectionLobby::sendLeaveLobbyPackage() { Queue(Begin(19), true); }

void ConnectionLobby::sendGetLobbyInfo(int32_t roomId)
{
    DataPacketLobby* p = Begin(22);
    p->addInt(roomId);
    Queue(p, true);
}

void ConnectionLobby::sendKickOutPackage(const char* name)
{
    DataPacketLobby* p = Begin(24);
    p->addShortLenString(name, LobbyTextLength(name));
    Queue(p, true);
}

void ConnectionLobby::sendSetGameParameter(const char* text, int length, CLobbyParameterAndQuery* conditions)
{
    DataPacketLobby* p = Begin(33);
    p->addBlob(text, LobbyFieldLength(text, length));
    // Unlike in the create and list requests, missing conditions add no 0 byte here, so the
    // message ends right after the text.
    AddLobbyBlock(p, conditions, false);
    Queue(p, true);
}

void ConnectionLobby::sendSetUserParameter(const char* text, int length)
{
    DataPacketLobby* p = Begin(36);
    p->addBlob(text, LobbyFieldLength(text, length));
    Queue(p, true);
}

void ConnectionLobby::sendSetPlayerStatusPackage(unsigned char status)
{
    DataPacketLobby* p = Begin(39);
    p->addByte(status);
    Queue(p, true);
}

void ConnectionLobby::sendLunchLobbyGamePackage() { Queue(Begin(42), true); }

void ConnectionLobby::sendRejoinLobbyPackage(int32_t value)
{
    DataPacketLobby* p = Begin(45);
    p->addInt(value);
    Queue(p, true);
}

void ConnectionLobby::sendGetLobbyForName(int32_t type, const char* name)
{
    DataPacketLobby* p = Begin(type);
    // These zeros fill the user, page size and first index places of the list request; the name
    // follows where that one has its conditions.
    p->addInt(0);
    p->addByte(0);
    p->addInt(0);
    p->addBlob(name, LobbyTextLength(name));
    Queue(p, true);
}

void ConnectionLobby::sendGetLobbyForFriend(int32_t type, int32_t user, unsigned char flag, int count,
                                            const char* names, int length, CLobbyParameterAndQuery* conditions)
{
    DataPacketLobby* p = Begin(type);
    p->addInt(user);
    // The count goes out twice, here in the page size place and again just before the names. It is
    // narrowed to one byte, so it has to stay within 255; 256 would be sent as 0.
    p->addByte(uint8_t(count));
    p->addInt(0);
    p->addByte(flag);
    p->addByte(uint8_t(count));
    p->addQueryString(names, LobbyFieldLength(names, length));
    // Type 99 alone carries conditions, with a 0 byte when there are none; for other types the
    // argument is ignored.
    if (type == 99)
        AddLobbyBlock(p, conditions, true);
    Queue(p, true);
}

void ConnectionLobby::sendAutoMatchPackage(const char* gameText, int gameLength, const char* playerText,
                                           int playerLength, int32_t a, int32_t b, int16_t c)
{
    DataPacketLobby* p = Begin(56);
    p->addBlob(gameText, LobbyFieldLength(gameText, gameLength));
    // Two fixed shorts of -1 stand between the game text and the player text; the caller cannot
    // set them.
    p->addShort(-1);
    p->addShort(-1);
    p->addBlob(playerText, LobbyFieldLength(playerText, playerLength));
    p->addInt(a);
    p->addInt(b);
    p->addShort(c);
    Queue(p, true);
}

void ConnectionLobby::sendCancelAutoMatchPackage() { Queue(Begin(74), true); }

void ConnectionLobby::sendGetPlayerCounter() { Queue(Begin(101), true); }

void ConnectionLobby::sendJoinPredefinedLobbyPackage(const char* name, int nameLength, const char* text,
                                                     int textLength, int16_t maxPlayers,
                                                     CLobbyParameterAndQuery* conditions,
                                                     CLobbyParameterAndQuery* values)
{
    DataPacketLobby* p = Begin(103);
    p->addBlob(name, LobbyFieldLength(name, nameLength));
    p->addBlob(text, LobbyFieldLength(text, textLength));
    p->addShort(maxPlayers);
    // Each block is marked on its own, so two null blocks are written as two 0 bytes and the
    // second keeps its place.
    AddLobbyBlock(p, conditions, true);
    AddLobbyBlock(p, values, true);
    Queue(p, true);
}
