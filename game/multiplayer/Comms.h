// Comms: the multiplayer transport. One UDP socket carries the match messages between this
// device and up to 31 others, kept in 32 device slots. Datagrams are a 13-byte header (reliable
// flag, sequence number, highest received sequence number, acknowledgement mask; the three
// 32-bit fields low byte first) and messages of a fixed length per type. Reliability is done
// here: per-device sequence numbers, a window of 31 unacknowledged datagrams, resends after the
// round trip plus 132 ms and idle acknowledgements. The transport handles its own messages
// (device details, quit from a device known but not connected, ping, acknowledgement) and
// queues every other message of a known device for the multiplayer manager, which takes them
// with RecvData; a client queues only its host's (slot 0) and drops the others' with a refusal
// line. Server full is sent by the transport, but a received one is queued for the manager
// like a match message.
//
// Peers are not trusted. A reliable sequence number is taken only within a window of the
// highest one seen (older ones are replays, far newer ones forgeries); a peer's send queue is
// bounded, and a peer that fills it or leaves its oldest datagram unacknowledged for a time-out
// is dropped; a stranger's slot (made by its probe, or by a join the full host refused) is
// freed when it does not join within a few seconds, and a probe gets a slot only while
// strangers hold less than a share of the slots: the rest stay for players who join. A refused
// datagram is dropped and the read goes on, at most a bounded number of datagrams per frame,
// and the reliability, ping and idle steps run every frame whatever the read met (a host runs
// none of them, nor the read, while its loading or end-of-match screen is up). Refusals are
// logged once per sender and interval, within a bounded number of lines per interval. A
// searching client lists answers only from addresses it probed.
//
// Owned by the multiplayer manager (the unit tests also run transports of their own); polled
// once per frame by update() on the main thread (from the application's update, or from
// LanTestServer's step); every socket read polls without waiting. What the transport needs
// of the manager and the application (removing a player, the state on top of the stack, ...)
// comes through ICommsOwner; without an owner those steps are skipped, or done by the
// transport alone where it must (a lost device's slot is freed without a player; a host's
// match is of 10 players). Times are the engine's real-time milliseconds
// (vantry::os::Timer::getRealTime), compared as unsigned differences.
#pragma once

#include "game/multiplayer/LogRateLimiter.h"
#include "game/multiplayer/MpMessageTypes.h"

#include <netinet/in.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SHostLookup;

// What the transport asks of the multiplayer manager and the application.
class ICommsOwner
{
public:
    virtual ~ICommsOwner() = default;
    // True when the state on top of the application's stack is of that kind (8 loading,
    // 13 end of match); false without an application, and always for LanTestServer's headless
    // host, which has no screens.
    virtual bool IsTopStateKind(int kind) const = 0;
    virtual void MP_RemovePlayer(int device) = 0;
    // 255 when no player has the device.
    virtual int MP_GetPlayerIndexForDevice(int device) const = 0;
    virtual int MP_GetFreeSlotForPlayer() const = 0;
    virtual void MP_ModifyPlayerDetailsWithDevice(const char* name, int device, int id, int team,
                                                  int skin, int perk) = 0;
    virtual void MP_ServerSendStartLoading(int device) = 0;
    virtual void MP_ServerSendPings(int device) = 0;
    // Not asked by the transport itself: they would name the player whose address failed a
    // receive, and a failed receive leaves no sender's address (the reads clear it), so no player
    // is removed or announced on its account. The manager posts its own notices through
    // AddNewConnectionMsg; the name query is the manager's operation, kept on this interface.
    // Null when the device has no player.
    virtual const char* MP_GetPlayerNameForDevice(int device) const = 0;
    virtual void AddNewConnectionMsg(const char* name, int kind, int id) = 0;
    // The most players of a match (the manager's game details).
    virtual int GetPlayerLimit() const = 0;
    // For an online match the online account logged in on this device; otherwise (or without
    // a login) the user name of the stored online profile, or "" when there is none.
    virtual std::string GetProfileUserName() const = 0;
    // The online match server the lobby announced; false when there is no lobby or it gave
    // no port.
    virtual bool GetMatchServer(std::string& address, int& port) const = 0;
};

struct DeviceDetails
{
    // 20 bytes on the wire, NUL-padded; kept terminated here because a peer need not send a
    // terminator.
    char name[21] = {};
    std::uint8_t gameDetails[7] = {};
    bool hasAddress = false;
    sockaddr_in address = {};
};

// A reliable datagram waiting for its acknowledgement, header included.
struct PacketData
{
    std::uint32_t sequence = 0;
    std::uint32_t sendTime = 0;
    std::uint32_t length = 0;
    std::uint8_t device = 0;
    std::uint8_t data[2048] = {};
    bool sent = false;
    // When the entry was queued: an entry unacknowledged for too long means a lost peer.
    std::uint32_t queueTime = 0;
};

struct PacketInfo
{
    std::uint32_t sequence = 0;
    std::int32_t device = 0;
};

class Comms
{
public:
    enum E_STATE
    {
        STATE_IDLE = 0,
        STATE_DISCOVERING = 1,
        STATE_CONNECTING = 2,
        STATE_IN_GAME = 3
    };
    enum E_CONNECTION
    {
        CONNECTION_NONE = 0,
        CONNECTION_LOCAL = 1,
        CONNECTION_BT = 2,
        CONNECTION_ONLINE = 3
    };
    enum E_DEVICE_STATE
    {
        DEVICE_FREE = 0,
        DEVICE_KNOWN = 1,
        DEVICE_CONNECTED = 2
    };

    static constexpr int MAX_DEVICES = 32;
    static constexpr int ALL_DEVICES = 255;
    static constexpr int HEADER_SIZE = 13;
    static constexpr int MAX_DATAGRAM = 2048;
    static constexpr int RECEIVE_BUFFER = 10240;
    static constexpr int QUEUE_ENTRIES = 256;
    // A queue entry holds the longest message whole (1551 bytes, the players snapshot), not
    // 1026 bytes with longer messages cut: a snapshot cut short could never be decoded, since a
    // message is read only at its full length, so it would be lost whole.
    static constexpr int QUEUE_ENTRY_SIZE = int(MP_MESSAGE_MAX_LENGTH);
    // Reliable datagrams that may be on the way to one device at once.
    static constexpr std::uint32_t SEND_WINDOW = 31;
    static constexpr std::uint32_t RESEND_MARGIN = 132;
    static constexpr int INITIAL_RTT = 1000;
    static constexpr int DISCOVERY_BURSTS = 15;
    static constexpr int CONNECT_TRIES = 15;
    // Reliable sequence numbers taken from a device: at most this far above the last of the
    // unbroken run received from it (a sender holds back all beyond 31 of its oldest
    // unacknowledged one, which is at most one past that run, since this side acknowledges
    // nothing it did not receive) and less than RECEIVED_KEPT below the highest seen (the
    // received list remembers no older ones, so older ones would be applied twice). A datagram
    // forged in a device's name (its address and port) thus moves the window no further than
    // the device's own traffic does: only a received run moves it, and a sequence ahead of a gap
    // neither moves it nor pushes the acknowledgement mask past the device's datagrams due.
    static constexpr std::uint32_t RECEIVE_AHEAD = SEND_WINDOW;
    static constexpr std::size_t RECEIVED_KEPT = 256;
    // A device's send queue holds at most this many datagrams; a device whose oldest queued
    // datagram stays unacknowledged for SEND_TIMEOUT ms (the silence after which a device is
    // removed as idle), or whose queue is full, is lost.
    static constexpr std::size_t MAX_SEND_QUEUE = 512;
    static constexpr std::uint32_t SEND_TIMEOUT = 30000;
    // A host frees a stranger's slot (made by a probe or a refused join) when it has not
    // joined within this many ms. A probe gets a slot only while fewer than PROBE_SLOTS
    // strangers hold one (refused joins count until they are freed); the rest stay for devices
    // that join.
    static constexpr std::uint32_t STRANGER_TIMEOUT = 5000;
    static constexpr int PROBE_SLOTS = MAX_DEVICES / 2;
    // Datagrams read in one update at most; the rest wait for the next frame.
    static constexpr int MAX_READS_PER_UPDATE = 256;
    // Refused datagrams are logged once per sender and interval, and at most
    // REFUSAL_LINES lines per interval whatever the senders.
    static constexpr std::uint32_t REFUSAL_LOG_INTERVAL = 5000;
    static constexpr int REFUSAL_LINES = 32;
    static constexpr int REFUSAL_SENDERS = 16;
    static constexpr int LOCAL_PORT = 7891;
    static constexpr int CLIENT_PORT = 7890;

    // The error codes of the error record.
    enum E_ERROR
    {
        ERR_DISCOVER_RECV = 3,
        ERR_HOST_LOOKUP = 4,
        ERR_PROBE_SEND = 5,
        ERR_LOCAL_ADDRESS = 6,
        ERR_SOCKET = 7,
        ERR_BROADCAST = 8,
        ERR_BIND = 9,
        ERR_DETAILS_SEND = 12,
        ERR_NO_FREE_SLOT = 13,
        ERR_CONNECT_RECV = 14,
        ERR_ALL_SLOTS_USED = 15,
        ERR_CONNECTION_TYPE = 16,
        ERR_INVALID_TYPE = 17,
        ERR_INCOMPLETE = 18,
        ERR_NULL_MESSAGE = 19,
        ERR_NULL_ADDRESS = 20,
        ERR_SELECT = 21,
        ERR_NOT_WRITABLE = 22,
        ERR_PEER_LOST = 23,
        ERR_INGAME_RECV = 24,
        ERR_MESSAGE_TOO_LONG = 25
    };

    explicit Comms(ICommsOwner* owner = nullptr);
    // Virtual: the manager owns its transport as a std::unique_ptr<Comms> and AdoptComms takes
    // any transport derived from this one (the tests' and fuzz targets' capturing, counting,
    // deaf, forging and silent transports), which is then deleted through the base; a plain
    // destructor would leave that undefined.
    virtual ~Comms();
    Comms(const Comms&) = delete;
    Comms& operator=(const Comms&) = delete;

    // Keeps byte 1 of the game details equal to the number of players: connected slots plus 1
    // (this device) when the connection type is local network or Bluetooth, plus 0 for the
    // online type (an online client, or a match server of tools/lanserver marked online).
    virtual void UpdateDiscoverPacket();
    // Sends one datagram to a device (255: every connected one). 1 done (also when nothing had
    // to be sent), -1 device refused (not reachable, no address, no socket) or a host's peer
    // lost, -2 the transport failed (a client's peer lost, or the socket unusable) and was
    // cleaned up, unless CleanUp keeps a match's transport for a reconnect.
    virtual int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown);
    // Whether a failed send's errno says the peer is gone (broken pipe, connection reset, host
    // or network unreachable, network down): SendData then removes its player. Any other
    // failure loses only that datagram.
    static bool IsPeerLostError(int error);

    // --- Datagrams and reliability ---
    // message begins with 13 bytes of room for the header, which is written there. 1 done, -1
    // device not reachable, its send queue full, a buffer shorter than the header or longer
    // than a datagram, or SendData's -1; -2 (or another negative value of SendData) on
    // failure. No copy is ever made, and every caller passes copy false: the header goes into
    // the caller's room, anew for each device a packet is put to (a reliable entry keeps its
    // own copy of the bytes).
    int PutMessageInQueue(std::uint8_t* message, std::uint32_t length, int device, bool reliable,
                          bool toKnown, bool copy);
    void AddUDPHeader(std::uint8_t* buffer, bool reliable, int device) const;
    static void ReadUDPHeader(const std::uint8_t* buffer, int offset, bool& reliable,
                              std::uint32_t& sequence, std::uint32_t& highest, std::uint32_t& mask);
    // The acknowledgement mask of a device's received list.
    std::uint32_t ComputeAckMask(int device) const;
    bool AllMessagesAcked() const;
    bool ResendLastMessage(int type);
    // One received datagram; device is the sender's slot or -1, address the sender's address or
    // null. The discovery read passes the address for every sender; the connect and in-game
    // reads pass null, and only for a sender in a slot. A known sender's address serves only its
    // refusal lines; a stranger's datagram without one is refused (error 20). 1 consumed (a
    // duplicate, and what follows a sender's quit, are dropped with 1 too); -1 the datagram was
    // not taken whole: a check failed, the game queue was full, the host answered a join with
    // server full, or a client's ping answer could not be sent. The rest of it is dropped.
    int OnDataRecv(const std::uint8_t* data, std::uint32_t length, int device, const sockaddr_in* address);

    // --- The game queue ---
    // The oldest message (its type byte first) or null; valid until 255 more are queued.
    const std::uint8_t* RecvData(std::uint32_t& length, int& device);
    const std::uint8_t* QueueGet(std::uint32_t& length, int& device) { return RecvData(length, device); }
    bool QueuePut(const std::uint8_t* message, std::uint32_t length, int device);
    bool QueueIsEmpty() const { return m_queueRead == m_queueWrite; }
    bool QueueIsFull() const { return (m_queueWrite + 1) % QUEUE_ENTRIES == m_queueRead; }
    void ResetQueue() { m_queueRead = m_queueWrite = 0; }

    // The per-frame work; false when a host's loading or end-of-match screen stopped it before
    // anything ran, or when the read failed (the resends, pings and idle check still ran).
    bool update();

    // --- Devices, discovery and connection ---
    bool StartServer_WiFi(bool local);
    bool StartClient_WiFi(bool local);
    bool StartServer_BT();
    bool StartClient_BT();
    void StartDiscoveryBT();
    bool ConnectToServer_LocalWiFi(int slot);
    int SendDeviceDetails(int slot);
    void SendServerFull(int slot);
    int SendTimeSynctoClient(int slot, int value);
    void InitRtt(int slot, int value);
    void UpdateRtt(int slot);
    bool IsLocal();
    bool IsDeviceConnected(int slot) const;
    bool IsDeviceKnown(int slot) const;
    bool IsConnected() const;
    int GetDevicesNo() const;
    int GetConnectedDevicesNo() const;
    int GetDeviceIdxFromMenu(int n) const;
    int GetFreeDeviceSlot() const;
    // Takes the record; the slot index, or -1 (the record is released) when none is free.
    int AddDevice(std::unique_ptr<DeviceDetails> record);
    void Connected(int slot);
    void RemoveDevice(int slot);
    void ClearDevicesList();
    // The slot whose stored address has this family, address and port, or -1.
    int GetPeerIndexFromAddress(const sockaddr_in& address) const;
    void ResetDiscover();
    const char* GetLocalDeviceName();
    void SetLocalDeviceName(const char* name);
    void CleanUp(bool forced);

    // Bluetooth carries no traffic on this platform; the queries answer fixed values.
    bool IsDiscoveryCanceled() const { return false; }
    bool IsBTDeviceConnected() const { return true; }
    bool IsBluetoothDisconnected() const { return true; }
    bool IsBTDeviceMismatch() const { return true; }
    bool SendBtData() const { return true; }
    void CleanBT() {}

    // --- Error record and log ---
    void SetErrCode(int code);
    int GetLastErr() const { return m_lastError; }
    int GetFirstErr() const { return m_firstError; }
    int GetErrorCount() const { return m_errorNb; }
    void ResetErrorCode();
    void SetLogPriority(int level) { m_logPriority = level; }
    int GetLogPriority() const { return m_logPriority; }
    // Hands the line to the engine's shared logger when level reaches the log priority (level
    // 1 information, 2 warning, 3 error); the logger's own threshold then decides whether it
    // shows, so information lines need its log setting at "info" (see CommsLog in Comms.cpp).
    void CommsLog(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // --- State the manager and the screens read or set ---
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    int GetConnectionType() const { return m_connectionType; }
    // The connection type the match is played over, set from outside the starts: by tests and
    // fuzz targets, which set a transport's state by hand (one they did not start, or one they
    // started in another mode), and by the match servers of tools/lanserver, which start a
    // host (the local type) and then mark an online match.
    void SetConnectionType(int type) { m_connectionType = type; }
    // The numeric IPv4 address a host binds to (set by the match servers of tools/lanserver,
    // from their option, "127.0.0.1" by default, and by tests); empty, the default, binds
    // every address as the game does.
    void SetBindAddress(const std::string& address) { m_bindAddress = address; }
    bool IsHost() const { return m_isHost; }
    std::uint32_t GetUpdateCount() const { return m_updateCount; }
    int GetPlayerLimit() const { return m_playerLimit; }
    std::uint8_t* GetGameDetails() { return m_gameDetails; }
    const DeviceDetails* GetDevice(int slot) const;
    int GetDeviceState(int slot) const;
    int GetPingValue(int slot) const;
    int GetRtt(int slot) const;
    int GetPingId() const { return m_pingId; }
    std::uint32_t GetNextSequence(int slot) const;
    std::uint32_t GetHighestReceived(int slot) const;
    const std::vector<PacketData>& GetSendQueue(int slot) const { return m_sendQueues[slot]; }
    const std::vector<PacketInfo>& GetReceivedList(int slot) const { return m_received[slot]; }
    int GetSocket() const { return m_socket; }
    int GetDiscoveryBurstsLeft() const { return m_discoverCount; }
    // A searching client takes discovery answers only from addresses it probed; each probe
    // sent records its address here. The discovery fuzz target, which has no socket, records one.
    void RememberProbe(const sockaddr_in& address);
    bool WasProbed(const sockaddr_in& address) const;
    // Refusal log lines held back since the start (their senders had been logged within the
    // interval).
    std::uint32_t GetRefusalsHeldBack() const { return m_refusalLog.GetHeldBack(); }
    // The next host number a discovery burst starts at (shared by the whole process).
    static int s_nextProbeHost;

private:
    std::uint32_t Now() const;
    bool InitDiscover_WiFi(bool host);
    void InitServerAdress();
    bool OpenSocket(bool host);
    // The match server's address: 1 filled in, 0 while its name is still being looked up (on a
    // thread of its own, started once per name; tried again each frame while no thread can be
    // made), -1 failed.
    int AddressFromText(const char* text, int port, sockaddr_in& out);
    int SendTo(const std::uint8_t* data, std::uint32_t length, const sockaddr_in& to);
    // Receives one datagram when one waits: 1 received, 0 none, -1 error.
    int ReceiveOne(std::uint32_t& length, sockaddr_in& from, int& error);
    bool WaitWritable(int& error);
    // Reads every waiting datagram into the receive buffer and hands it to
    // onDatagram(length, sender, sender's slot or -1), which answers 1 read on, 0 stop (the
    // step succeeded) or -1 stop (the step failed). A receive error records errorCode, calls
    // onError(errno) and ends the reading with success.
    template <class OnError, class OnDatagram>
    bool ReadWaitingDatagrams(int errorCode, OnError onError, OnDatagram onDatagram);
    // True when a refusal of this sender (null: unknown) may be logged now: the first of its
    // interval, within the lines of the interval. Counts the held-back ones.
    bool RefusalLogDue(const sockaddr_in* sender);
    // Logs a line about a refused datagram when its sender's line is due (printed when the
    // level reaches the priority); true when it was due.
    bool LogRefusal(const sockaddr_in* sender, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Records an error; its line is printed only when `logged`.
    void RecordError(int code, bool logged);
    // The sender's address of a known slot, or null.
    const sockaddr_in* SlotAddress(int slot) const;

    void ResetReliability(int slot);
    void RemoveAcked(int slot, std::uint32_t highest, std::uint32_t mask);
    bool RecordReceived(int slot, std::uint32_t sequence);
    bool InReceiveWindow(int slot, std::uint32_t sequence) const;
    // True when the device's send queue shows it lost: full, or its oldest entry
    // unacknowledged past the time-out.
    bool SendQueueStuck(int slot, std::uint32_t now) const;
    bool UpdateReliableManagement();
    int SendMessageAcknowledge(int slot);

    bool UpdateDiscoverServers();
    bool SendBroadcastDiscover();
    bool SendProbe(const sockaddr_in& to);
    bool HasServerResponded();
    void OnDiscoveryAnswer(const std::uint8_t* message, const sockaddr_in& from);
    bool UpdateConnectToServer();
    bool HandleConnectServerMessages();
    bool UpdateInGameCommunication();
    // 1 consumed, 0 not consumed (go on to OnDataRecv), -1 an answer could not be sent (the
    // in-game read stops only when that send closed the socket, and reads on otherwise).
    int UpdateAcceptConnection(const std::uint8_t* data, std::uint32_t length, int slot,
                               const sockaddr_in& from);
    bool IsProbe(const std::uint8_t* data, std::uint32_t length) const;
    // True when the datagram's first message is device details carrying our identifier.
    bool IsJoinRequest(const std::uint8_t* data, std::uint32_t length) const;
    // Slots made for strangers that have not joined: by a probe, or by a join refused as full.
    int CountStrangers() const;
    // Adds a stranger's record (address only) in state known; the slot or -1.
    int AddStranger(const sockaddr_in& from);
    // Builds device details into a datagram of HEADER_SIZE + 32 bytes (header room zeroed).
    int MakeDeviceDetails(std::uint8_t* buffer, int size) const;
    // Answers a probe without keeping a slot; the header carries no acknowledgement.
    void AnswerProbeWithoutSlot(const sockaddr_in& to);
    void ExpireStrangers();
    int HandleLowLevelMsg(const std::uint8_t* message, std::uint32_t length, int slot);
    void ReadDeviceDetails(const std::uint8_t* message, DeviceDetails& record) const;
    bool SendPingPacket(int slot);
    void UpdatePings();
    void UpdateIdleDevices();
    void RemovePlayerOfSlot(int slot);

    ICommsOwner* m_owner = nullptr;
    int m_state = STATE_IDLE;
    int m_connectionType = CONNECTION_NONE;
    std::uint32_t m_updateCount = 0;
    int m_lastError = 0;
    int m_firstError = 0;
    int m_errorNb = 0;
    int m_logPriority = 1;
    std::uint32_t m_gameIdentifier = 0;
    std::uint8_t m_gameDetails[7] = {};
    std::string m_hostAddress;
    std::string m_hostPort;
    std::string m_bindAddress;
    bool m_hasHostAddress = false;
    // The running or finished lookup of the match server's name; reset with the address.
    std::shared_ptr<SHostLookup> m_hostLookup;
    // The failure of m_hostLookup was logged: each later frame that finds it failed records the
    // error again without a line of its own.
    bool m_hostLookupFailureLogged = false;
    int m_playerLimit = 0;
    bool m_isHost = false;
    std::uint32_t m_discoverTime = 0;
    int m_discoverCount = 0;
    std::uint32_t m_connectTime = 0;
    int m_connectCount = 0;
    char m_localName[21] = {};

    std::unique_ptr<DeviceDetails> m_devices[MAX_DEVICES];
    int m_deviceStates[MAX_DEVICES] = {};
    int m_pingValues[MAX_DEVICES] = {};
    std::uint32_t m_pingSendTimes[MAX_DEVICES] = {};
    int m_pingId = 0;
    std::uint32_t m_lastReceiveTimes[MAX_DEVICES] = {};
    int m_rtt[MAX_DEVICES] = {};
    int m_socket = -1;
    std::vector<std::uint8_t> m_receiveBuffer;
    // The last read stopped at MAX_READS_PER_UPDATE: acknowledgements may still wait in the
    // socket, so no device is judged lost by its send queue in this update.
    bool m_readHitBound = false;

    // The game queue: a ring of QUEUE_ENTRIES entries; one stays free.
    std::vector<std::uint8_t> m_queueData;
    std::uint8_t m_queueDevices[QUEUE_ENTRIES] = {};
    std::uint32_t m_queueLengths[QUEUE_ENTRIES] = {};
    std::uint32_t m_queueRead = 0;
    std::uint32_t m_queueWrite = 0;

    std::uint32_t m_lastPingCycle = 0;
    std::uint32_t m_lastSendTimes[MAX_DEVICES] = {};
    std::uint32_t m_nextSequence[MAX_DEVICES] = {};
    std::uint32_t m_highestReceived[MAX_DEVICES] = {};
    // The lowest reliable sequence not yet received from the device (all below it were).
    std::uint32_t m_nextExpected[MAX_DEVICES] = {};
    std::vector<PacketData> m_sendQueues[MAX_DEVICES];
    std::vector<PacketInfo> m_received[MAX_DEVICES];

    // Slots a host made for strangers, with the time each was made; a stranger that has not
    // joined within STRANGER_TIMEOUT is freed.
    bool m_stranger[MAX_DEVICES] = {};
    std::uint32_t m_strangerSince[MAX_DEVICES] = {};
    // The addresses a searching client probed (one per host number on the local network, the
    // match server online).
    std::vector<sockaddr_in> m_probed;

    LogRateLimiter m_refusalLog{REFUSAL_LOG_INTERVAL, REFUSAL_LINES, REFUSAL_SENDERS};
};
