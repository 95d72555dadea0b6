// ConnectionLobby: the lobby client's connection. Each frame on the stream is a 16-bit big-endian
// length N (at most 4096 on receipt) and N bytes of message: 01 02, a 32-bit big-endian message
// type, then that type's fields. It writes every request of the lobby protocol; all but the
// establish, finish and keep-alive messages are also kept as the retry copy.
//
// Sending never loses bytes: a frame the socket takes only in part stays at the head of the queue
// with what remains, and the next sendData (the lobby client calls it every update) goes on from
// there. Main thread only.
#pragma once

#include "online/Connection.h"

#include <cstdint>
#include <string>
#include <vector>

class CLobbyParameterAndQuery;

class ConnectionLobby : public Connection
{
public:
    static constexpr int32_t MaxFrameBody = 4096;

    ConnectionLobby(const char* host, int port, OVQorvexSocket* socket = nullptr);
    ~ConnectionLobby() override;

    void sendData() override;
    void receiveDataLen() override;
    // Type 1 with a fresh random number; stamps the request times.
    void sendEstablishConnectionPackage() override;
    // Type 3 with a fresh random number.
    void sendFinishConnectionPackage() override;
    // Type 9 after more than 10000 ms without a send.
    bool keepConnectionAlive() override;
    DataPacket* newPacket(const DataPacket* copyOf) const override;

    uint32_t getLobbyRequestTime() const { return m_lobbyRequestTime; }
    void setLobbyRequestTime(uint32_t t) { m_lobbyRequestTime = t; }
    // Bytes of the head frame already on the stream.
    int32_t getHeadBytesSent() const { return m_headSent; }

    // The requests (fields in the order they go on the wire). Texts with their lengths; a null or
    // empty string field writes nothing at all, a null blob writes the length 0.
    void sendLobbyLoginPackage(int32_t id, const char* name, int length, unsigned char flag);
    void sendLobbyLoginPackageWithGameCenter(int32_t id, const char* name, int length, unsigned char flag,
                                             unsigned char flag2, const char* account, const char* alias);
    void sendCreateLobbyPackage(const char* creator, unsigned char a, unsigned char b, int16_t maxPlayers,
                                const char* gameText, int gameLength, const char* playerText, int playerLength,
                                CLobbyParameterAndQuery* conditions);
    // The create-lobby fields, then u8 K and the K invited account names.
    void sendCreateLobbyPackageWithGameCenter(const char* creator, unsigned char a, unsigned char b,
                                              int16_t maxPlayers, const char* gameText, int gameLength,
                                              const char* playerText, int playerLength,
                                              CLobbyParameterAndQuery* conditions,
                                              const std::vector<std::string>& accounts);
    void sendGetLobbyListPackage(int32_t type, int32_t user, unsigned char pageSize, int32_t first,
                                 CLobbyParameterAndQuery* conditions, unsigned char flag);
    void sendJoinLobbyPackage(int32_t roomId, unsigned char flag, const char* text, int length);
    void sendLeaveLobbyPackage();
    void sendGetLobbyInfo(int32_t roomId);
    void sendKickOutPackage(const char* name);
    void sendSetGameParameter(const char* text, int length, CLobbyParameterAndQuery* conditions);
    void sendSetUserParameter(const char* text, int length);
    void sendSetPlayerStatusPackage(unsigned char status);
    void sendLunchLobbyGamePackage();
    void sendRejoinLobbyPackage(int32_t value);
    // Types 52 and 97.
    void sendGetLobbyForName(int32_t type, const char* name);
    // Types 54 and 99 (99 carries the conditions, block or 0).
    void sendGetLobbyForFriend(int32_t type, int32_t user, unsigned char flag, int count, const char* names,
                               int length, CLobbyParameterAndQuery* conditions);
    void sendAutoMatchPackage(const char* gameText, int gameLength, const char* playerText, int playerLength,
                              int32_t a, int32_t b, int16_t c);
    void sendCancelAutoMatchPackage();
    void sendGetPlayerCounter();
    void sendJoinPredefinedLobbyPackage(const char* name, int nameLength, const char* text, int textLength,
                                        int16_t maxPlayers, CLobbyParameterAndQuery* conditions,
                                        CLobbyParameterAndQuery* values);

private:
    DataPacketLobby* Begin(int32_t type) const;
    void AddCreateFields(DataPacketLobby* p, const char* creator, unsigned char a, unsigned char b,
                         int16_t maxPlayers, const char* gameText, int gameLength, const char* playerText,
                         int playerLength, CLobbyParameterAndQuery* conditions) const;
    // Packs p, keeps the retry copy when asked and queues it.
    void Queue(DataPacketLobby* p, bool retry);
    // One Select, one Recv into the current part; false when nothing arrived.
    bool ReceivePart(int32_t offset);

    uint32_t m_lobbyRequestTime = 0;
    int32_t m_headSent = 0;
};
