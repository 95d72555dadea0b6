// The transport's device slots, the socket, discovery (on the /24 network, or of the online
// match server), the connection handshake, the low-level messages, pings and the removal of
// lost or silent devices.
#include "game/multiplayer/Comms.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/multiplayer/GenericDataPacket.h"
#include "online/HostLookup.h"
#include "platform/DeviceServices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

int Comms::s_nextProbeHost = 1;

namespace {

// The game identifier of a device details message, read before anything else of it: a datagram
// from a device not yet known is checked with this before a record is built for it, and the full
// read goes through a GamePacket (ReadDeviceDetails). Big-endian, the value getInt would read.
std::uint32_t GetBE32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

const char* AddressText(const sockaddr_in& address, char* text, std::size_t size)
{
    if (!inet_ntop(AF_INET, &address.sin_addr, text, socklen_t(size)))
        std::snprintf(text, size, "?");
    return text;
}

} // namespace

// --- Slots ---

bool Comms::IsDeviceConnected(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES && m_deviceStates[slot] == DEVICE_CONNECTED;
}

bool Comms::IsDeviceKnown(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES && m_deviceStates[slot] > DEVICE_FREE;
}

bool Comms::IsConnected() const
{
    return GetConnectedDevicesNo() > 0;
}

int Comms::GetDevicesNo() const
{
    int count = 0;
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        count += m_deviceStates[slot] != DEVICE_FREE ? 1 : 0;
    return count;
}

int Comms::GetConnectedDevicesNo() const
{
    int count = 0;
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        count += m_deviceStates[slot] == DEVICE_CONNECTED ? 1 : 0;
    return count;
}

int Comms::GetDeviceIdxFromMenu(int n) const
{
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        if (m_deviceStates[slot] != DEVICE_FREE && n-- == 0)
            return slot;
    return -1;
}

int Comms::GetFreeDeviceSlot() const
{
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        if (m_deviceStates[slot] == DEVICE_FREE)
            return slot;
    return -1;
}

int Comms::AddDevice(std::unique_ptr<DeviceDetails> record)
{
    const int slot = GetFreeDeviceSlot();
    if (slot < 0 || !record)
        return -1;
    m_devices[slot] = std::move(record);
    m_deviceStates[slot] = DEVICE_KNOWN;
    m_stranger[slot] = false;
    return slot;
}

void Comms::Connected(int slot)
{
    if (slot >= 0 && slot < MAX_DEVICES)
        m_deviceStates[slot] = DEVICE_CONNECTED;
}

void Comms::RemoveDevice(int slot)
{
    if (slot < 0 || slot >= MAX_DEVICES)
        return;
    m_devices[slot].reset();
    ResetReliability(slot);
    m_pingValues[slot] = 0;
    // Cleared with the device, though no honest answer is measured against it: the host takes a
    // ping answer only for its last cycle's id, which went to the slot's previous device, and
    // the next cycle sets the time anew before a device that takes the slot can hear an id.
    m_pingSendTimes[slot] = 0;
    m_lastReceiveTimes[slot] = 0;
    m_deviceStates[slot] = DEVICE_FREE;
    m_stranger[slot] = false;
    UpdateDiscoverPacket();
}

void Comms::ClearDevicesList()
{
    CommsLog(1, "Comms: ClearDevicesList()");
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        RemoveDevice(slot);
}

int Comms::GetPeerIndexFromAddress(const sockaddr_in& address) const
{
    for (int slot = 0; slot < MAX_DEVICES; ++slot) {
        const DeviceDetails* record = m_devices[slot].get();
        if (m_deviceStates[slot] == DEVICE_FREE || !record || !record->hasAddress)
            continue;
        if (record->address.sin_family == address.sin_family &&
            record->address.sin_addr.s_addr == address.sin_addr.s_addr &&
            record->address.sin_port == address.sin_port)
            return slot;
    }
    return -1;
}

const DeviceDetails* Comms::GetDevice(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES ? m_devices[slot].get() : nullptr;
}

int Comms::GetDeviceState(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES ? m_deviceStates[slot] : DEVICE_FREE;
}

int Comms::GetPingValue(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES ? m_pingValues[slot] : 0;
}

int Comms::GetRtt(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES ? m_rtt[slot] : INITIAL_RTT;
}

std::uint32_t Comms::GetNextSequence(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES ? m_nextSequence[slot] : 0;
}

std::uint32_t Comms::GetHighestReceived(int slot) const
{
    return slot >= 0 && slot < MAX_DEVICES ? m_highestReceived[slot] : 0;
}

void Comms::UpdateDiscoverPacket()
{
    // Not through IsLocal: a transport that was never started has no connection type, which
    // is no error here.
    const bool local = m_connectionType == CONNECTION_LOCAL || m_connectionType == CONNECTION_BT;
    m_gameDetails[1] = std::uint8_t(GetConnectedDevicesNo() + (local ? 1 : 0));
}

bool Comms::IsLocal()
{
    if (m_connectionType == CONNECTION_NONE) {
        CommsLog(3, "Comms: Connection type invalid");
        SetErrCode(ERR_CONNECTION_TYPE);
        return false;
    }
    return m_connectionType == CONNECTION_LOCAL || m_connectionType == CONNECTION_BT;
}

void Comms::RemovePlayerOfSlot(int slot)
{
    // The manager frees the slot along with the player: every slot on a host, slot 0 (the host)
    // on a client. A client's other slots are known hosts of its search, reached here only by a
    // failed send of its join, and SendData's clean-up that follows frees them. Without a
    // manager the slot is freed here.
    if (m_owner)
        m_owner->MP_RemovePlayer(slot);
    else
        RemoveDevice(slot);
}

void Comms::CleanUp(bool forced)
{
    CommsLog(1, "Comms: Cleanup(), number of erors: %d ", m_errorNb);
    if (m_state == STATE_IN_GAME && !forced && (m_firstError == ERR_NOT_WRITABLE || m_firstError == ERR_PEER_LOST)) {
        CommsLog(1, "Comms: Cleanup() skiped because we attempt reconnect");
        return;
    }
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        RemoveDevice(slot);
    m_state = STATE_IDLE;
}

// --- The local name ---

const char* Comms::GetLocalDeviceName()
{
    if (m_localName[0] == 0 && m_owner) {
        // At most 19 bytes, cut at a whole UTF-8 character: an account's name may hold letters
        // of several bytes, and a cut inside one shows every peer junk.
        const std::string profile = platform::CutAtWholeCharacter(m_owner->GetProfileUserName(), 19);
        std::memcpy(m_localName, profile.c_str(), profile.size());
        m_localName[profile.size()] = 0;
    }
    // Without a profile name: the system's name for this device, at most 20 bytes. On the
    // tablet that is the name its owner gave it; a desktop's host name is only the machine's,
    // so the platform first takes the name the player chose in its setting (OV_PLAYER_NAME)
    // and falls back to the host name cut at its first "." (platform::DeviceName).
    if (m_localName[0] == 0) {
        const std::string device = platform::DeviceName(20);
        std::memcpy(m_localName, device.c_str(), device.size());
    }
    m_localName[20] = 0;
    CommsLog(1, "Comms: GetLocalDeviceName is %s", m_localName);
    return m_localName;
}

void Comms::SetLocalDeviceName(const char* name)
{
    std::memset(m_localName, 0, sizeof(m_localName));
    // At most 20 bytes, the names' field on the wire, cut at a whole UTF-8 character as the
    // profile's name is.
    if (name) {
        const std::string cut = platform::CutAtWholeCharacter(name, 20);
        std::memcpy(m_localName, cut.data(), std::min<std::size_t>(cut.size(), 20));
    }
    CommsLog(1, "Comms: SetLocalDeviceName %s", m_localName);
}

// --- Starting ---

bool Comms::StartServer_WiFi(bool local)
{
    CommsLog(1, "Comms: StartServer_WiFi %s", local ? "local" : "online");
    m_connectionType = CONNECTION_LOCAL;
    m_isHost = true;
    m_state = STATE_IDLE;
    m_playerLimit = (m_owner ? m_owner->GetPlayerLimit() : 10) - 1;
    InitDiscover_WiFi(true);
    return true;
}

bool Comms::StartClient_WiFi(bool local)
{
    CommsLog(1, "Comms: StartClient_WiFi %s", local ? "local" : "online");
    m_connectionType = local ? CONNECTION_LOCAL : CONNECTION_ONLINE;
    m_isHost = false;
    m_state = STATE_DISCOVERING;
    m_playerLimit = 9;
    m_probed.clear();
    InitDiscover_WiFi(false);
    m_discoverCount = DISCOVERY_BURSTS;
    m_discoverTime = Now();
    return true;
}

bool Comms::StartClient_BT()
{
    CommsLog(1, "Comms: StartClient_BT...");
    m_connectionType = CONNECTION_BT;
    m_isHost = false;
    m_state = STATE_IN_GAME;
    AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
    Connected(0);
    return true;
}

bool Comms::StartServer_BT()
{
    CommsLog(1, "Comms: StartServer_BT...");
    m_connectionType = CONNECTION_BT;
    m_isHost = true;
    m_state = STATE_IN_GAME;
    AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
    AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
    Connected(1);
    return true;
}

void Comms::StartDiscoveryBT()
{
    CommsLog(1, "Comms: StartDiscoveryBT...");
}

void Comms::InitServerAdress()
{
    CommsLog(1, "Comms: InitServerAdress");
    m_hasHostAddress = false;
    m_hostAddress.clear();
    m_hostPort.clear();
    m_hostLookup.reset();
    m_hostLookupFailureLogged = false;
    if (m_connectionType != CONNECTION_ONLINE) {
        m_hostPort = std::to_string(LOCAL_PORT);
        return;
    }
    std::string address;
    int port = 0;
    if (m_owner && m_owner->GetMatchServer(address, port) && port > 0 && port <= 65535) {
        m_hostAddress = address;
        m_hostPort = std::to_string(port);
        m_hasHostAddress = true;
        CommsLog(1, "Dedicated server ip %s, port %s", m_hostAddress.c_str(), m_hostPort.c_str());
        return;
    }
    // Said once here: discovery then has nothing to probe and fails each frame without a line.
    CommsLog(2, "Comms: no match server to discover (the lobby gave no port)");
}

bool Comms::InitDiscover_WiFi(bool host)
{
    CommsLog(1, "Comms: InitDiscover_WiFi...");
    InitServerAdress();
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = host ? (m_hostPort.empty() ? std::to_string(LOCAL_PORT) : m_hostPort)
                                     : std::to_string(CLIENT_PORT);
    const bool bindOne = host && !m_bindAddress.empty();
    if (bindOne)
        hints.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(bindOne ? m_bindAddress.c_str() : nullptr, service.c_str(), &hints, &found) != 0 || !found) {
        CommsLog(3, "Comms: InitDiscover_WiFi... getAddrinfo failed");
        SetErrCode(ERR_LOCAL_ADDRESS);
        CleanUp(false);
        return false;
    }
    sockaddr_in local = {};
    std::memcpy(&local, found->ai_addr, sizeof(local));
    freeaddrinfo(found);

    if (m_socket >= 0)
        close(m_socket);
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0) {
        CommsLog(3, "Comms: InitDiscover_WiFi... create socket failed");
        SetErrCode(ERR_SOCKET);
        CleanUp(false);
        return false;
    }
    // Every read polls first; non-blocking makes sure a read never waits all the same.
    fcntl(m_socket, F_SETFL, fcntl(m_socket, F_GETFL, 0) | O_NONBLOCK);
    if (!host && m_connectionType == CONNECTION_LOCAL) {
        const int on = 1;
        if (setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
            CommsLog(3, "Comms: InitDiscover_WiFi... setsockopt failed");
            SetErrCode(ERR_BROADCAST);
            CleanUp(false);
            return false;
        }
    }
    if (host) {
        if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
            CommsLog(3, "Comms: InitDiscover_WiFi... bind failed");
            SetErrCode(ERR_BIND);
            CleanUp(false);
            return false;
        }
        std::unique_ptr<DeviceDetails> own(new DeviceDetails());
        own->address = local;
        own->hasAddress = true;
        AddDevice(std::move(own));
    }
    return true;
}

// --- Socket reads ---

int Comms::ReceiveOne(std::uint32_t& length, sockaddr_in& from, int& error)
{
    std::memset(&from, 0, sizeof(from));
    error = 0;
    if (m_socket < 0)
        return 0;
    pollfd p = {m_socket, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready == 0)
        return 0;
    if (ready < 0) {
        error = errno;
        return error == EINTR ? 0 : -1;
    }
    socklen_t size = sizeof(from);
    const ssize_t received = recvfrom(m_socket, m_receiveBuffer.data(), m_receiveBuffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from), &size);
    if (received < 0) {
        error = errno;
        // After a failed receive the address holds nothing: no sender is resolved from it.
        std::memset(&from, 0, sizeof(from));
        return error == EAGAIN || error == EWOULDBLOCK || error == EINTR ? 0 : -1;
    }
    // The socket is IPv4, so a sender's address is a sockaddr_in; one of another size or family
    // would be read as one wrongly, and counts as a failed receive instead.
    if (size != sizeof(sockaddr_in) || from.sin_family != AF_INET) {
        error = EAFNOSUPPORT;
        std::memset(&from, 0, sizeof(from));
        return -1;
    }
    length = std::uint32_t(received);
    return 1;
}

bool Comms::IsProbe(const std::uint8_t* data, std::uint32_t length) const
{
    if (length < 4)
        return false;
    const std::uint32_t value = std::uint32_t(data[0]) | (std::uint32_t(data[1]) << 8) |
                                (std::uint32_t(data[2]) << 16) | (std::uint32_t(data[3]) << 24);
    return value == m_gameIdentifier;
}

bool Comms::IsJoinRequest(const std::uint8_t* data, std::uint32_t length) const
{
    return length >= std::uint32_t(HEADER_SIZE) + MP_MESSAGES_LENGTHS[MP_MESSAGE_DEVICE_DETAILS] &&
           data[HEADER_SIZE] == MP_MESSAGE_DEVICE_DETAILS && GetBE32(data + HEADER_SIZE + 1) == m_gameIdentifier;
}

void Comms::RememberProbe(const sockaddr_in& address)
{
    // At most one entry per host number of the local network, or the one match server.
    if (WasProbed(address) || m_probed.size() >= 256)
        return;
    m_probed.push_back(address);
}

bool Comms::WasProbed(const sockaddr_in& address) const
{
    for (const sockaddr_in& p : m_probed)
        if (p.sin_addr.s_addr == address.sin_addr.s_addr && p.sin_port == address.sin_port)
            return true;
    return false;
}

// --- Discovery (client) ---

int Comms::AddressFromText(const char* text, int port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    out.sin_port = htons(std::uint16_t(port));
    if (!text || !*text || port <= 0 || port > 65535)
        return -1;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) {
        CommsLog(1, "DiscoverServers inet_addr with %s", text);
        return inet_pton(AF_INET, text, &out.sin_addr) == 1 ? 1 : -1;
    }
    // This runs every frame of the connect screen: the name is looked up once, on a thread of
    // its own (a start that could make no thread is tried again the next frame), so a slow or
    // silent name server never holds a frame.
    SHostRecord record;
    if (!HostLookup::FindCached(text, record)) {
        if (!m_hostLookup || m_hostLookup->name != text) {
            CommsLog(1, "DiscoverServers gethostbyname with %s", text);
            m_hostLookup = HostLookup::Start(text);
            m_hostLookupFailureLogged = false;
        }
        const int state = m_hostLookup ? m_hostLookup->state.load() : int(SHostLookup::Failed);
        if (state == SHostLookup::Running)
            return 0;
        if (state == SHostLookup::Failed) {
            // A failed lookup is kept (the name is not asked again) and answered on every
            // frame of the search: its error is recorded each time but logged once per lookup.
            // A lookup that could not start is tried again next frame and logs each attempt.
            RecordError(ERR_HOST_LOOKUP, !m_hostLookupFailureLogged);
            m_hostLookupFailureLogged = m_hostLookup != nullptr;
            return -1;
        }
        record = m_hostLookup->result;
    }
    std::memcpy(&out.sin_addr, record.address, 4);
    return 1;
}

bool Comms::SendProbe(const sockaddr_in& to)
{
    std::uint8_t probe[4];
    for (int i = 0; i < 4; ++i)
        probe[i] = std::uint8_t(m_gameIdentifier >> (8 * i));
    if (m_socket < 0 ||
        sendto(m_socket, probe, sizeof(probe), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
        const int error = m_socket < 0 ? EBADF : errno;
        SetErrCode(ERR_PROBE_SEND);
        CommsLog(3, "Comms: Broadcast sendto failed err %d", error);
        return false;
    }
    RememberProbe(to);
    return true;
}

bool Comms::SendBroadcastDiscover()
{
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(std::uint16_t(std::atoi(m_hostPort.c_str())));
    const char* own = getWifiIP();
    // Without an IPv4 address of its own the device has no /24 network to probe: the burst
    // fails as an unresolved local address does when the socket opens.
    if (!own || inet_pton(AF_INET, own, &target.sin_addr) != 1) {
        CommsLog(3, "Comms: no IPv4 address of this device to discover from");
        SetErrCode(ERR_LOCAL_ADDRESS);
        return false;
    }
    const std::uint32_t network = ntohl(target.sin_addr.s_addr) & 0xFFFFFF00u;
    const int start = s_nextProbeHost;
    const int last = std::min(254, start + 14);
    // One line a burst naming its range, not one an address: with the information lines shown
    // (OV_LOG=info), a line per probed address filled most of the log while the join screen
    // searched (a client's 15 bursts, again at each refresh), and the range says the same.
    char first[INET_ADDRSTRLEN];
    target.sin_addr.s_addr = htonl(network | std::uint32_t(start));
    CommsLog(1, "Comms: Broadcast discover packet to %s to .%d", AddressText(target, first, sizeof(first)), last);
    for (int h = start; h <= last; ++h) {
        target.sin_addr.s_addr = htonl(network | std::uint32_t(h));
        if (!SendProbe(target))
            return false;
        HasServerResponded();
    }
    s_nextProbeHost = start + 15;
    if (s_nextProbeHost > 254)
        s_nextProbeHost = 1;
    return true;
}

void Comms::ResetDiscover()
{
    CommsLog(1, "Comms: ResetDiscover counters");
    m_discoverCount = DISCOVERY_BURSTS;
    m_discoverTime = Now();
}

bool Comms::UpdateDiscoverServers()
{
    const std::uint32_t now = Now();
    if (m_connectionType != CONNECTION_ONLINE) {
        if (m_discoverCount > 0 && m_connectionType != CONNECTION_BT && std::int32_t(now - m_discoverTime) >= 0) {
            m_discoverTime = now + 1;
            --m_discoverCount;
            return SendBroadcastDiscover();
        }
        return true;
    }
    sockaddr_in server;
    if (!m_hasHostAddress)
        return false;  // logged once, when the start found no match server
    const int found = AddressFromText(m_hostAddress.c_str(), std::atoi(m_hostPort.c_str()), server);
    if (found == 0)
        return true;  // the name is still being looked up: nothing to probe yet
    if (found < 0 || !SendProbe(server))
        return false;
    return HasServerResponded();
}

template <class OnError, class OnDatagram>
bool Comms::ReadWaitingDatagrams(int errorCode, OnError onError, OnDatagram onDatagram)
{
    // Bounded: a flood must not hold the frame; what is left waits in the socket.
    for (int read = 0; read < MAX_READS_PER_UPDATE; ++read) {
        std::uint32_t length = 0;
        sockaddr_in from;
        int error = 0;
        const int got = ReceiveOne(length, from, error);
        if (got == 0)
            return true;
        if (got < 0) {
            // The sender of a failed receive is unknown: no player is removed on its account.
            SetErrCode(errorCode);
            onError(error);
            return true;
        }
        const int verdict = onDatagram(length, from, GetPeerIndexFromAddress(from));
        if (verdict <= 0)
            return verdict == 0;
    }
    m_readHitBound = true;
    return true;
}

bool Comms::HasServerResponded()
{
    return ReadWaitingDatagrams(
        ERR_DISCOVER_RECV,
        [this](int error) { CommsLog(3, "Comms: UpdateDiscoverServers recvfrom failed err: %d", error); },
        [this](std::uint32_t length, const sockaddr_in& from, int slot) {
            // A refused answer is dropped; the others behind it are still read.
            if (OnDataRecv(m_receiveBuffer.data(), length, slot, &from) < 0)
                LogRefusal(&from, 3, "Comms: In Game Receive Queue error !");
            return 1;
        });
}

void Comms::ReadDeviceDetails(const std::uint8_t* message, DeviceDetails& record) const
{
    GamePacket packet(message, int(MP_MESSAGES_LENGTHS[MP_MESSAGE_DEVICE_DETAILS]));
    packet.getByte();
    packet.getInt();
    packet.getBytes(record.gameDetails, 7);
    packet.getBytes(record.name, 20);
    record.name[20] = 0;
    if (packet.isPacketError())
        CommsLog(3, "Comms: deviceData memory overflow");
}

void Comms::OnDiscoveryAnswer(const std::uint8_t* message, const sockaddr_in& from)
{
    // A host's own reads never come here (its strangers go through UpdateAcceptConnection, and
    // its reads pass no address); this answers a direct caller with a host, which probes nobody.
    if (m_isHost) {
        CommsLog(1, "Comms: received device details from unknown device -> ignored");
        return;
    }
    // Only an address this client probed is a host that answers: anyone else could fill the
    // list with made-up matches and push the real hosts out of it.
    if (!WasProbed(from)) {
        char text[INET_ADDRSTRLEN];
        LogRefusal(&from, 2, "Comms: device details from %s:%u, which was not probed, ignored",
                   AddressText(from, text, sizeof(text)), unsigned(ntohs(from.sin_port)));
        return;
    }
    CommsLog(1, "Comms: received data from unknown peer = MP_MESSAGE_DEVICE_DETAILS");
    if (GetBE32(message + 1) != m_gameIdentifier)
        return;
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    ReadDeviceDetails(message, *record);
    record->address = from;
    record->hasAddress = true;
    if (AddDevice(std::move(record)) >= 0)
        CommsLog(1, "Comms: Discovered Server");
}

// --- Connecting (client) ---

int Comms::MakeDeviceDetails(std::uint8_t* buffer, int size) const
{
    std::memset(buffer, 0, std::size_t(size));
    UDPPacket packet(buffer, size);
    packet.addByte(MP_MESSAGE_DEVICE_DETAILS);
    packet.addInt(std::int32_t(m_gameIdentifier));
    packet.addBytes(m_gameDetails, 7);
    packet.addBytes(m_localName, 20);
    packet.packMessage();
    if (packet.isPacketError())
        CommsLog(3, "Comms: SendDeviceDetails memory overflow");
    return packet.getMessageLen();
}

int Comms::SendDeviceDetails(int slot)
{
    std::uint8_t buffer[HEADER_SIZE + 32];
    const int length = MakeDeviceDetails(buffer, sizeof(buffer));
    if (PutMessageInQueue(buffer, std::uint32_t(length), slot, false, true, false) < 0) {
        SetErrCode(ERR_DETAILS_SEND);
        return -2;
    }
    return 1;
}

void Comms::AnswerProbeWithoutSlot(const sockaddr_in& to)
{
    // The same bytes a fresh slot's answer carries: nothing received, nothing acknowledged.
    std::uint8_t buffer[HEADER_SIZE + 32];
    const int length = MakeDeviceDetails(buffer, sizeof(buffer));
    if (m_socket >= 0 && m_connectionType != CONNECTION_BT)
        sendto(m_socket, buffer, std::size_t(length), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

bool Comms::ConnectToServer_LocalWiFi(int slot)
{
    if (m_state != STATE_DISCOVERING) {
        CommsLog(2, "Comms: Connect to server Bad STATE");
        return false;
    }
    // Only a listed host can be chosen (a stale index of the menu's list may name a free slot),
    // and only with its record, whose copy becomes slot 0 below.
    if (!IsDeviceKnown(slot) || !m_devices[slot])
        return false;
    CommsLog(1, "Comms: Connect to server(index = %d) @ Wifi", slot);
    if (SendDeviceDetails(slot) < 0)
        return false;
    m_connectCount = CONNECT_TRIES;
    m_connectTime = Now();
    std::unique_ptr<DeviceDetails> chosen(new DeviceDetails(*m_devices[slot]));
    for (int s = 0; s < MAX_DEVICES; ++s)
        RemoveDevice(s);
    AddDevice(std::move(chosen));
    m_state = STATE_CONNECTING;
    m_deviceStates[0] = DEVICE_CONNECTED;
    return true;
}

bool Comms::UpdateConnectToServer()
{
    const std::uint32_t now = Now();
    if (m_connectCount > 0 && std::int32_t(now - m_connectTime) >= 0) {
        m_connectTime = now + 1;
        --m_connectCount;
        CommsLog(1, "Comms: Sending connect packet to server");
        if (SendDeviceDetails(0) < 0)
            return false;
        CommsLog(1, "Comms: UpdateConnectToServer sent connect packet");
    }
    return HandleConnectServerMessages();
}

bool Comms::HandleConnectServerMessages()
{
    return ReadWaitingDatagrams(
        ERR_CONNECT_RECV, [this](int) { CommsLog(3, "Comms: HandleConnectServerMessages recvfrom failed"); },
        [this](std::uint32_t length, const sockaddr_in& from, int slot) {
            // Datagrams of strangers and refused ones are dropped; the host's behind them are
            // still read.
            if (slot < 0) {
                LogRefusal(&from, 2, "Comms: Receive data from unknown peer...");
                return 1;
            }
            CommsLog(1, "Comms: Received connect response from server: %d",
                     length > std::uint32_t(HEADER_SIZE) ? int(m_receiveBuffer[HEADER_SIZE]) : 0);
            m_lastReceiveTimes[slot] = Now();
            if (OnDataRecv(m_receiveBuffer.data(), length, slot, nullptr) < 0)
                LogRefusal(&from, 3, "Comms: Receive Queue error !");
            return 1;
        });
}

// --- In game ---

int Comms::CountStrangers() const
{
    int count = 0;
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        count += m_stranger[slot] && m_deviceStates[slot] == DEVICE_KNOWN ? 1 : 0;
    return count;
}

int Comms::AddStranger(const sockaddr_in& from)
{
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    record->address = from;
    record->hasAddress = true;
    const int added = AddDevice(std::move(record));
    if (added >= 0) {
        m_stranger[added] = true;
        m_strangerSince[added] = Now();
    }
    return added;
}

void Comms::ExpireStrangers()
{
    const std::uint32_t now = Now();
    for (int slot = 0; slot < MAX_DEVICES; ++slot) {
        if (!m_stranger[slot] || m_deviceStates[slot] != DEVICE_KNOWN || now - m_strangerSince[slot] <= STRANGER_TIMEOUT)
            continue;
        CommsLog(1, "Comms: device %d did not join, slot freed", slot);
        RemoveDevice(slot);
    }
}

// A stranger gets a slot by its probe, while fewer than PROBE_SLOTS strangers hold one (a
// slot kept by a join refused as full counts too, until it is freed), or by its device details
// (it joins at once); beyond the share a probe is answered without a slot, so the prober still
// lists the host and joins with its device details later.
int Comms::UpdateAcceptConnection(const std::uint8_t* data, std::uint32_t length, int slot,
                                  const sockaddr_in& from)
{
    if (IsDeviceConnected(slot))
        return 0;
    if (slot < 0) {
        // With every slot in use a stranger is refused whatever it sent.
        if (GetDevicesNo() == MAX_DEVICES) {
            RecordError(ERR_ALL_SLOTS_USED, LogRefusal(&from, 2, "Comms: OnNewConnection - too many connections"));
            return 1;
        }
        const bool probe = IsProbe(data, length);
        const bool join = !probe && IsJoinRequest(data, length);
        if (!probe && !join) {
            LogRefusal(&from, 1, "Comms:OnNewConnection: unknown packet type %d from unknown client",
                       length > std::uint32_t(HEADER_SIZE) ? int(data[HEADER_SIZE]) : -1);
            return 1;
        }
        if (probe && CountStrangers() >= PROBE_SLOTS) {
            LogRefusal(&from, 1, "Comms: OnNewConnection: probe answered without a slot");
            AnswerProbeWithoutSlot(from);
            return 1;
        }
        CommsLog(2, "Comms: New client accepted %d, nbConnected %d, nbKnown %d", -1, GetConnectedDevicesNo(),
                 GetDevicesNo());
        const int added = AddStranger(from);
        if (added < 0) {
            CommsLog(1, "Comms: OnNewConnection: no free device slot");
            SetErrCode(ERR_NO_FREE_SLOT);
            return 1;
        }
        if (join)
            return 0;  // its device details are handled next: it joins or hears the host is full
        if (SendDeviceDetails(added) < 0)
            return -1;
        CommsLog(1, "Comms: OnNewConnection: new client on slot %d", added);
        return 1;
    }
    if (IsProbe(data, length)) {
        LogRefusal(&from, 1, "Comms: allready accepted client %d ...", slot);
        return SendDeviceDetails(slot) < 0 ? -1 : 1;
    }
    return 0;
}

bool Comms::UpdateInGameCommunication()
{
    if (m_connectionType == CONNECTION_BT)
        return true;
    return ReadWaitingDatagrams(
        ERR_INGAME_RECV,
        [this](int error) {
            CommsLog(3, "Comms: UpdateInGameCommunication recvfrom failed iResult %d err %d, client %d", -1, error,
                     -1);
        },
        [this](std::uint32_t length, const sockaddr_in& from, int slot) {
            // A refused datagram is dropped and the read goes on; only a transport that was
            // closed (a failed answer cleaned it up) ends it.
            if (m_isHost) {
                const int accepted = UpdateAcceptConnection(m_receiveBuffer.data(), length, slot, from);
                if (accepted < 0)
                    return m_socket < 0 ? -1 : 1;
                if (accepted > 0)
                    return 1;
                if (slot < 0)
                    slot = GetPeerIndexFromAddress(from);  // a stranger joining got its slot just now
            }
            if (slot < 0) {
                LogRefusal(&from, 2, "Comms: Client received message from unknown peer INGAME ->ignored");
                return 1;
            }
            m_lastReceiveTimes[slot] = Now();
            if (OnDataRecv(m_receiveBuffer.data(), length, slot, nullptr) < 0)
                LogRefusal(&from, 3, "Comms: In Game Receive Queue error !");
            return 1;
        });
}

// --- Low-level messages of known senders ---

int Comms::HandleLowLevelMsg(const std::uint8_t* message, std::uint32_t length, int slot)
{
    switch (message[0]) {
    case MP_MESSAGE_ACK:
        return 2;
    case MP_MESSAGE_PING: {
        GamePacket packet(message, int(length));
        packet.getByte();
        const int id = packet.getInt();
        const int value = packet.getInt();
        if (m_isHost) {
            if (id == m_pingId - 1) {
                m_pingValues[slot] = int(Now() - m_pingSendTimes[slot]);
                UpdateRtt(slot);
            } else {
                CommsLog(1, "Comms: incorrect ping ID from client %d recvId: %d, wantedId: %d", slot, id,
                         m_pingId - 1);
            }
            return 2;
        }
        // A client's pings come from its host (slot 0) only: a value another device sends is
        // no measurement of this client's and does not touch the host's estimate.
        if (slot != 0 || !IsDeviceConnected(0))
            return 2;
        m_pingValues[0] = value;
        UpdateRtt(0);
        // Type, id and value fill a buffer sized for exactly them: nothing can overflow it,
        // so no error flag is tested.
        std::uint8_t buffer[HEADER_SIZE + 9] = {};
        UDPPacket answer(buffer, sizeof(buffer));
        answer.addByte(MP_MESSAGE_PING);
        answer.addInt(id);
        answer.addInt(0);
        if (PutMessageInQueue(buffer, sizeof(buffer), 0, false, false, false) < 0) {
            CommsLog(2, "Comms: SendPingPacket failed for %d", 0);
            return -1;
        }
        return 2;
    }
    case MP_MESSAGE_DEVICE_DETAILS:
        // A slot without a record has nothing to fill. No slot of the game's is one: each is
        // given its record (AddDevice) before it is marked known or connected; the check keeps
        // a direct caller's bare slot (Connected on a free slot) from a null pointer.
        if (!m_devices[slot])
            return 2;
        if (m_isHost) {
            if (GetConnectedDevicesNo() == m_playerLimit && !IsDeviceConnected(slot)) {
                CommsLog(1, "Comms: OnNewConnection: Server full for client %d", slot);
                SendServerFull(slot);
                return -1;
            }
            ReadDeviceDetails(message, *m_devices[slot]);
            CommsLog(1, "Comms:OnNewConnection: client(%d) - %s has joined", slot, m_devices[slot]->name);
            m_deviceStates[slot] = DEVICE_CONNECTED;
            m_stranger[slot] = false;
            m_lastReceiveTimes[slot] = Now();
            UpdateDiscoverPacket();
            // Reached over Bluetooth only by a direct caller: a Bluetooth transport opens no
            // socket and its in-game read returns at once, so no datagram of the game gets here.
            if (m_connectionType != CONNECTION_BT && m_owner &&
                m_owner->MP_GetPlayerIndexForDevice(slot) == 255) {
                const std::uint8_t* details = m_devices[slot]->gameDetails;
                m_owner->MP_ModifyPlayerDetailsWithDevice(m_devices[slot]->name, slot,
                                                          m_owner->MP_GetFreeSlotForPlayer(), details[4],
                                                          details[3], details[5]);
                m_owner->MP_ServerSendStartLoading(slot);
            }
            return 2;
        }
        ReadDeviceDetails(message, *m_devices[slot]);
        m_deviceStates[slot] = DEVICE_CONNECTED;
        m_lastReceiveTimes[slot] = Now();
        CommsLog(1, "Comms: Received MP_MESSAGE_DEVICE_DETAILS from added server %d", slot);
        return 2;
    case MP_MESSAGE_QUIT:
        if (m_deviceStates[slot] != DEVICE_KNOWN)
            return 1;
        CommsLog(1, "Comms: Received BYE from %d", slot);
        RemoveDevice(slot);
        if (!m_isHost && GetDevicesNo() == 0) {
            // A client holds known, unconnected slots only while it searches, so the state is
            // already discovering; it is set again so that new bursts are always read.
            m_state = STATE_DISCOVERING;
            ResetDiscover();
        }
        return 2;
    default:
        return 1;
    }
}

void Comms::SendServerFull(int slot)
{
    CommsLog(1, "Comms: send server full to client: %d", slot);
    // A message of its type byte alone, written straight into an array of exactly its size:
    // the bytes are those a UDPPacket would give (13 zero bytes of header room, then the type),
    // and with one byte there is no cursor to move and no overflow to test for.
    std::uint8_t buffer[HEADER_SIZE + 1] = {};
    buffer[HEADER_SIZE] = MP_MESSAGE_SERVER_FULL;
    if (PutMessageInQueue(buffer, sizeof(buffer), slot, false, true, false) < 0)
        CommsLog(2, "Comms: SendServerFull send message failed");
}

int Comms::SendTimeSynctoClient(int slot, int value)
{
    // Type, round trip and value fill a buffer sized for exactly them: nothing can overflow
    // it, so no error flag is tested.
    std::uint8_t buffer[HEADER_SIZE + 9] = {};
    UDPPacket packet(buffer, sizeof(buffer));
    packet.addByte(MP_MESSAGE_TIMESYNC);
    packet.addInt(GetRtt(slot));
    packet.addInt(value);
    const int result = PutMessageInQueue(buffer, sizeof(buffer), slot, true, false, false);
    if (result < 0)
        CommsLog(3, "Comms: SendTimeSynctoClient error: %d", result);
    return result;
}

// --- Pings ---

void Comms::InitRtt(int slot, int value)
{
    if (slot < 0 || slot >= MAX_DEVICES)
        return;
    m_rtt[slot] = value;
    m_pingId = 0;
    CommsLog(1, "Comms: InitRtt for client %d, value %d", slot, value);
}

void Comms::UpdateRtt(int slot)
{
    if (!IsDeviceConnected(slot) || m_rtt[slot] == INITIAL_RTT)
        return;
    // In 64 bits: on a client the ping value comes from the wire, and ten times a large one
    // overflows 32 bits. The result lies between the two values and fits again.
    m_rtt[slot] = int((std::int64_t(90) * m_rtt[slot] + std::int64_t(10) * m_pingValues[slot]) / 100);
}

bool Comms::SendPingPacket(int slot)
{
    if (m_owner && m_owner->IsTopStateKind(8))
        return true;
    // Type, id and value fill a buffer sized for exactly them: nothing can overflow it, so no
    // error flag is tested.
    std::uint8_t buffer[HEADER_SIZE + 9] = {};
    UDPPacket packet(buffer, sizeof(buffer));
    packet.addByte(MP_MESSAGE_PING);
    packet.addInt(m_pingId);
    packet.addInt(m_pingValues[slot]);
    m_pingSendTimes[slot] = Now();
    if (PutMessageInQueue(buffer, sizeof(buffer), slot, false, false, false) < 0) {
        CommsLog(2, "Comms: SendPingPacket failed for %d", slot);
        return false;
    }
    return true;
}

void Comms::UpdatePings()
{
    if (!m_isHost)
        return;
    const std::uint32_t now = Now();
    if (now - m_lastPingCycle <= 3000)
        return;
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        if (IsDeviceConnected(slot) && SendPingPacket(slot) && m_owner)
            m_owner->MP_ServerSendPings(slot);
    m_lastPingCycle = now;
    ++m_pingId;
}

void Comms::UpdateIdleDevices()
{
    if (m_state != STATE_IN_GAME)
        return;
    ExpireStrangers();
    const std::uint32_t now = Now();
    for (int slot = 0; slot < MAX_DEVICES; ++slot) {
        if (!IsDeviceConnected(slot) || m_lastReceiveTimes[slot] == 0 || now - m_lastReceiveTimes[slot] <= 30000)
            continue;
        CommsLog(1, "Removed idle deviceId %d", slot);
        RemovePlayerOfSlot(slot);
    }
}
