// The datagram, reliability, the receive path, the game queue, the per-frame update and the
// error record of the transport. Devices, discovery, connection and pings are in
// Comms_Devices.cpp.
#include "game/multiplayer/Comms.h"

#include "engine/core/os.h"
#include "game/app/BuiltInKeys.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The match's claims a peer sends only in its reliable commands packet (a host relays them in
// reliable packets as well).
bool CommsIsReliableOnlyType(int type)
{
    return type == MP_MESSAGE_LAUNCH_BULLET || type == MP_MESSAGE_THROW_GRENADE || type == MP_MESSAGE_MELEE ||
           type == MP_MESSAGE_HEALTH_PACK;
}

void PutLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t GetLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

} // namespace

Comms::Comms(ICommsOwner* owner)
    : m_owner(owner), m_gameIdentifier(BuiltInKeys::LanGameIdentifier),
      m_receiveBuffer(RECEIVE_BUFFER, 0),
      m_queueData(std::size_t(QUEUE_ENTRIES) * QUEUE_ENTRY_SIZE, 0)
{
    CommsLog(1, "Comms: Constructor...");
    for (int i = 0; i < MAX_DEVICES; ++i)
        m_rtt[i] = INITIAL_RTT;
}

Comms::~Comms()
{
    CommsLog(1, "Comms: Destructor...");
    CleanUp(true);
}

std::uint32_t Comms::Now() const
{
    return vantry::os::Timer::getRealTime();
}

// --- Error record and log ---

void Comms::SetErrCode(int code)
{
    RecordError(code, true);
}

void Comms::RecordError(int code, bool logged)
{
    ++m_errorNb;
    if (m_firstError == 0)
        m_firstError = code;
    m_lastError = code;
    if (logged)
        CommsLog(3, "ERROR code: %d, m_errorNb: %d", code, m_errorNb);
}

void Comms::ResetErrorCode()
{
    m_lastError = m_firstError = m_errorNb = 0;
}

void Comms::CommsLog(int level, const char* format, ...) const
{
    if (level < m_logPriority)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // A line that brings its own line end keeps one.
    const std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    // The line goes to the engine's logger (vantry::os::Printer), not to standard output from
    // here. In the game that logger is the terminal logger OVGame::installLogger sets up, which
    // writes to standard output, and standard output is line-buffered from OVGame::start on, so
    // a line reaches the terminal as soon as it is written, as one printed and flushed here
    // would. Two things differ from printing here. The logger has its own threshold from the
    // platform's log setting (OV_LOG), warnings and errors by default, applied after this
    // transport's priority: with the priority at 1, the information lines (level 1) show only
    // with OV_LOG=info, as platform::PrintInfo's lines do. And a warning's line begins
    // "Warning: ", an error's "Error: ". The logger is used so that the transport's three levels
    // map onto the logger's three and the one setting chooses among them: printed on their own,
    // the level-1 traces (a line for each discovery broadcast, each held datagram sent, each
    // set-up) would show whatever the setting says. And the tests read these lines by putting
    // their own logger in place (CCapturingLogger, in CommsTest.cpp and MpManagerTest.cpp),
    // which a line written straight to standard output would pass by.
    // The transport's own levels: 1 traces of its work (and a few strangers' packets: a repeated
    // probe, an unknown packet, a probe answered without a slot); 2 traffic refused, dropped or
    // not sent, a device accepted or removed for acknowledging nothing, the refusal lines held
    // back, a search with no match server and a connect asked in the wrong state; 3 failures of
    // a socket call, the error record's lines, a transport with no connection type or a device
    // with no IPv4 address of its own, device details that overflowed their packet, a message
    // cut to its queue entry, a time sync not sent, and some refused data (a received datagram
    // refused whole while connecting or discovering or in a match, one without a sender address).
    const vantry::ELOG_LEVEL logged = level >= 3   ? vantry::ELL_ERROR
                                      : level == 2 ? vantry::ELL_WARNING
                                                   : vantry::ELL_INFORMATION;
    vantry::os::Printer::log(line, logged);
}

// --- Refusals ---
//
// A flood of junk must not become a flood of flushed log lines: each sender's refusals are
// logged once per interval (the next line says how many were held back), and all senders
// together get a bounded number of lines per interval.

const sockaddr_in* Comms::SlotAddress(int slot) const
{
    if (slot < 0 || slot >= MAX_DEVICES || !m_devices[slot] || !m_devices[slot]->hasAddress)
        return nullptr;
    return &m_devices[slot]->address;
}

bool Comms::RefusalLogDue(const sockaddr_in* sender)
{
    const std::uint32_t address = sender ? sender->sin_addr.s_addr : 0;
    const std::uint16_t port = sender ? sender->sin_port : 0;
    std::uint32_t heldBack = 0;
    if (!m_refusalLog.Due((std::uint64_t(address) << 16) | port, Now(), heldBack))
        return false;
    if (heldBack > 0) {
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &address, text, sizeof(text));
        CommsLog(2, "Comms: %u refusal lines of %s:%u held back", heldBack, text, unsigned(ntohs(port)));
    }
    return true;
}

bool Comms::LogRefusal(const sockaddr_in* sender, int level, const char* format, ...)
{
    if (!RefusalLogDue(sender))
        return false;
    if (level < m_logPriority)
        return true;  // due, and the error line that follows it may still print
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    CommsLog(level, "%s", line);
    return true;
}

// --- The datagram header ---

void Comms::AddUDPHeader(std::uint8_t* buffer, bool reliable, int device) const
{
    buffer[0] = reliable ? 1 : 0;
    PutLE32(buffer + 1, m_nextSequence[device]);
    PutLE32(buffer + 5, m_highestReceived[device]);
    PutLE32(buffer + 9, ComputeAckMask(device));
}

void Comms::ReadUDPHeader(const std::uint8_t* buffer, int offset, bool& reliable,
                          std::uint32_t& sequence, std::uint32_t& highest, std::uint32_t& mask)
{
    const std::uint8_t* p = buffer + offset;
    reliable = p[0] == 1;
    sequence = GetLE32(p + 1);
    highest = GetLE32(p + 5);
    mask = GetLE32(p + 9);
}

std::uint32_t Comms::ComputeAckMask(int device) const
{
    const std::vector<PacketInfo>& list = m_received[device];
    if (list.empty())
        return 0;
    const std::uint32_t reference = list.back().sequence;
    std::uint32_t mask = 0;
    const std::size_t first = list.size() > 32 ? list.size() - 32 : 0;
    for (std::size_t i = first; i < list.size(); ++i) {
        const std::uint32_t difference = reference - list[i].sequence;
        if (difference <= 31)
            mask |= 1u << difference;
    }
    return mask;
}

// --- Sending ---

int Comms::PutMessageInQueue(std::uint8_t* message, std::uint32_t length, int device, bool reliable,
                             bool toKnown, bool)
{
    // A datagram has its 13 header bytes and at most 2048 in all: a caller's buffer outside
    // that is refused with -1, the answer an unreachable device gets, but without a log line
    // and before any header is written into it.
    if (!message || length < std::uint32_t(HEADER_SIZE) || length > std::uint32_t(MAX_DATAGRAM))
        return -1;
    if (device == ALL_DEVICES) {
        for (int slot = 0; slot < MAX_DEVICES; ++slot) {
            if (m_isHost && slot == 0)
                continue;  // the host's own record
            if (!(toKnown ? IsDeviceKnown(slot) : IsDeviceConnected(slot)))
                continue;
            if (PutMessageInQueue(message, length, slot, reliable, toKnown, false) == -2)
                return -2;
        }
        return 1;
    }
    if (device < 0 || device >= MAX_DEVICES || !(toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device))) {
        // The to-known flag prints as 0 or 1 (C's printf has no boolean conversion).
        CommsLog(2, "Comms: PutMessageInQueue to not connected device id: %d, broacast: %d", device,
                 int(toKnown));
        return -1;
    }
    AddUDPHeader(message, reliable, device);
    const std::uint32_t now = Now();
    if (!reliable) {
        m_lastSendTimes[device] = now;
        const int result = SendData(message, length, device, toKnown);
        return result < 0 ? result : 1;
    }

    std::vector<PacketData>& queue = m_sendQueues[device];
    if (queue.size() >= MAX_SEND_QUEUE) {
        // The device's acknowledgements lag 512 datagrams behind: the update drops it (once a
        // read within the bound lets it judge); until then nothing more is kept.
        LogRefusal(SlotAddress(device), 2, "Comms: PutMessageInQueue send queue of device %d full", device);
        return -1;
    }
    PacketData entry;
    entry.sequence = m_nextSequence[device];
    entry.sendTime = now;
    entry.queueTime = now;
    entry.length = length;
    entry.device = std::uint8_t(device);
    std::memcpy(entry.data, message, length);
    if (!queue.empty() && entry.sequence - queue.front().sequence > SEND_WINDOW - 1) {
        // The window is full: the entry waits unsent until the oldest is acknowledged.
        CommsLog(1, "Comms: PutMessageInQueue send failed because we have too may messages not acked");
    } else {
        m_lastSendTimes[device] = now;
        const int result = SendData(message, length, device, toKnown);
        if (result < 0)
            return result;
        entry.sent = true;
    }
    m_sendQueues[device].push_back(entry);
    ++m_nextSequence[device];
    return 1;
}

int Comms::SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown)
{
    if (device == ALL_DEVICES) {
        for (int slot = 0; slot < MAX_DEVICES; ++slot)
            if (IsDeviceConnected(slot) && SendData(buffer, length, slot, toKnown) == -2)
                return -2;
        return 1;
    }
    if (device < 0 || device >= MAX_DEVICES || !(toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device))) {
        CommsLog(2, "Comms: SendData to not connected device id: %d, broacast: %d", device, int(toKnown));
        return -1;
    }
    if (m_connectionType == CONNECTION_BT)
        return 1;
    // A slot without an address, or a closed socket, has nowhere to send to: the device is
    // refused (-1) rather than counted as sent. In the game neither happens here: closing the
    // socket frees every slot, and the Bluetooth records, which have no address, answered above.
    const DeviceDetails* record = m_devices[device].get();
    if (!record || !record->hasAddress || m_socket < 0)
        return -1;

    int error = 0;
    if (!WaitWritable(error)) {
        if (error != 0) {
            CommsLog(3, "Comms: Senddata select failed");
            SetErrCode(ERR_SELECT);
        } else {
            CommsLog(3, "Comms: Senddata no free socket found!! client: %d", device);
            SetErrCode(ERR_NOT_WRITABLE);
        }
        CleanUp(false);
        return -2;
    }
    const ssize_t sent = sendto(m_socket, buffer, length, 0,
                                reinterpret_cast<const sockaddr*>(&record->address), sizeof(sockaddr_in));
    if (sent >= 0)
        return 1;
    if (!IsPeerLostError(errno))
        return 1;  // a passing failure: the datagram is lost, reliability resends what matters
    CommsLog(3, "Comms: Senddata sendto failed for client: %d", device);
    SetErrCode(ERR_PEER_LOST);
    if (m_isHost) {
        CommsLog(2, "Comms: Senddata error so remove client: %d", device);
        RemovePlayerOfSlot(device);
        return -1;
    }
    RemovePlayerOfSlot(device);
    CleanUp(false);
    return -2;
}

bool Comms::IsPeerLostError(int error)
{
    return error == EPIPE || error == ECONNRESET || error == EHOSTUNREACH || error == ENETDOWN ||
           error == ENETUNREACH;
}

bool Comms::WaitWritable(int& error)
{
    pollfd p = {m_socket, POLLOUT, 0};
    int result;
    do
        result = poll(&p, 1, 1000);
    while (result < 0 && errno == EINTR);
    error = result < 0 ? errno : 0;
    return result > 0 && (p.revents & POLLOUT) != 0;
}

// --- Reliability ---

void Comms::ResetReliability(int slot)
{
    m_nextSequence[slot] = 0;
    m_highestReceived[slot] = 0;
    m_nextExpected[slot] = 0;
    std::vector<PacketData>().swap(m_sendQueues[slot]);
    std::vector<PacketInfo>().swap(m_received[slot]);
    m_lastSendTimes[slot] = 0;
    m_lastReceiveTimes[slot] = 0;
}

bool Comms::RecordReceived(int slot, std::uint32_t sequence)
{
    std::vector<PacketInfo>& list = m_received[slot];
    auto it = list.begin();
    while (it != list.end() && it->sequence < sequence)
        ++it;
    if (it != list.end() && it->sequence == sequence)
        return false;
    PacketInfo info;
    info.sequence = sequence;
    info.device = slot;
    it = list.insert(it, info);
    // The unbroken run grows over this sequence and every one received ahead of it.
    std::uint32_t& next = m_nextExpected[slot];
    for (; it != list.end() && it->sequence == next; ++it)
        ++next;
    if (list.size() > RECEIVED_KEPT)
        list.erase(list.begin());
    return true;
}

bool Comms::InReceiveWindow(int slot, std::uint32_t sequence) const
{
    // Sequence numbers start at 0 on a fresh slot and never wrap within a match, so the
    // comparison is plain. Nothing received yet: the run is empty and 0 is the next expected.
    // Ahead: measured from the run's last sequence (next expected - 1), not from the highest
    // seen, which a forged datagram could have raised.
    const std::uint32_t next = m_nextExpected[slot];
    if (sequence >= next)
        return sequence - next < RECEIVE_AHEAD;
    const std::uint32_t highest = m_highestReceived[slot];
    return sequence > highest || highest - sequence < RECEIVED_KEPT;
}

bool Comms::SendQueueStuck(int slot, std::uint32_t now) const
{
    const std::vector<PacketData>& queue = m_sendQueues[slot];
    return !queue.empty() && (queue.size() >= MAX_SEND_QUEUE || now - queue.front().queueTime > SEND_TIMEOUT);
}

void Comms::RemoveAcked(int slot, std::uint32_t highest, std::uint32_t mask)
{
    std::vector<PacketData>& queue = m_sendQueues[slot];
    for (int k = 0; k < 32 && !queue.empty(); ++k) {
        if ((mask & (1u << k)) == 0)
            continue;
        const std::uint32_t sequence = highest - std::uint32_t(k);
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->sequence == sequence) {
                queue.erase(it);
                break;
            }
    }
}

bool Comms::AllMessagesAcked() const
{
    for (int slot = 0; slot < MAX_DEVICES; ++slot)
        if (IsDeviceConnected(slot) && !m_sendQueues[slot].empty())
            return false;
    return true;
}

bool Comms::ResendLastMessage(int type)
{
    bool any = false;
    for (int slot = 0; slot < MAX_DEVICES; ++slot) {
        if (!IsDeviceConnected(slot) || m_sendQueues[slot].empty())
            continue;
        const std::vector<PacketData>& queue = m_sendQueues[slot];
        const PacketData& newest = queue.back();
        if (newest.sequence - queue.front().sequence > SEND_WINDOW)
            continue;
        if (newest.length > std::uint32_t(HEADER_SIZE) && newest.data[HEADER_SIZE] == type) {
            if (SendData(newest.data, newest.length, slot, false) < 0) {
                CommsLog(2, "Comms: SendData from queue failed for %d", slot);
                continue;
            }
        }
        m_lastSendTimes[slot] = Now();
        any = true;
    }
    return any;
}

bool Comms::UpdateReliableManagement()
{
    const std::uint32_t now = Now();
    bool allSent = true;
    for (int slot = 0; slot < MAX_DEVICES; ++slot) {
        if (!IsDeviceConnected(slot))
            continue;
        if (!m_readHitBound && SendQueueStuck(slot, now)) {
            CommsLog(2, "Comms: device %d acknowledges nothing (%u datagrams waiting), removed", slot,
                     unsigned(m_sendQueues[slot].size()));
            RemovePlayerOfSlot(slot);
            continue;
        }
        bool failed = false;
        std::vector<PacketData>& queue = m_sendQueues[slot];
        const std::int64_t resendAfter = std::int64_t(m_rtt[slot]) + RESEND_MARGIN;
        // A failed send may free the slot and its queue: stop touching the queue at once.
        for (std::size_t i = 0; i < queue.size(); ++i) {
            PacketData& entry = queue[i];
            if (entry.sent) {
                // Sent again once more than the estimate plus the margin has passed since it went
                // out: with the first estimate of 1000, at 1133 ms, the first millisecond past
                // 1132, and every 1133 ms after.
                if (std::int64_t(now - entry.sendTime) <= resendAfter)
                    continue;
                if (SendData(entry.data, entry.length, slot, false) < 0) {
                    failed = true;
                    break;
                }
                queue[i].sendTime = now;
            } else if (entry.sequence - queue.front().sequence <= SEND_WINDOW - 1) {
                CommsLog(1, "Comms: send queued message to %d", slot);
                if (SendData(entry.data, entry.length, slot, false) < 0) {
                    failed = true;
                    break;
                }
                queue[i].sent = true;
                queue[i].sendTime = now;
            }
        }
        if (failed) {
            CommsLog(2, "Comms: SendData from queue failed for %d", slot);
            allSent = false;
            continue;
        }
        // The walk's sends all succeeded, so the slot is still connected: only a failing send
        // removes a device, and that ended the walk above.
        const std::uint32_t idle = m_state == STATE_IN_GAME ? RESEND_MARGIN : 990;
        if (now - m_lastSendTimes[slot] > idle) {
            if (SendMessageAcknowledge(slot) >= 0)
                m_lastSendTimes[slot] = now;
            else
                CommsLog(2, "Comms SendMessageAcknowledge failed for %d", slot);
        }
    }
    return allSent;
}

int Comms::SendMessageAcknowledge(int slot)
{
    if (m_received[slot].empty())
        return 1;
    // Written by hand as the one-byte quit and server-full messages are: the same bytes a
    // UDPPacket would give (the zeroed header room, then the type byte), with nothing to overflow.
    std::uint8_t datagram[HEADER_SIZE + 1] = {};
    datagram[HEADER_SIZE] = MP_MESSAGE_ACK;
    return PutMessageInQueue(datagram, sizeof(datagram), slot, false, false, false);
}

// --- Receiving ---

int Comms::OnDataRecv(const std::uint8_t* data, std::uint32_t length, int device, const sockaddr_in* address)
{
    const sockaddr_in* sender = address ? address : SlotAddress(device);
    // A datagram shorter than its header has no header to read: it is refused as an incomplete
    // message (no type yet, so -1), before a byte past its end is looked at.
    if (!data || length < std::uint32_t(HEADER_SIZE)) {
        RecordError(ERR_INCOMPLETE, LogRefusal(sender, 2, "Comms: OnDataRecv incomplete message, type: %d, size %d, size left %d",
                                               -1, HEADER_SIZE, int(length)));
        return -1;
    }
    bool reliable = false;
    std::uint32_t sequence = 0, highest = 0, mask = 0;
    ReadUDPHeader(data, 0, reliable, sequence, highest, mask);
    const bool known = device >= 0 && device < MAX_DEVICES && m_deviceStates[device] != DEVICE_FREE;
    if (reliable && known) {
        if (!InReceiveWindow(device, sequence)) {
            // Nothing of it is used: a forged far sequence would freeze the acknowledgements,
            // an old one would be applied a second time.
            LogRefusal(sender, 2, "Comms: OnDataRecv sequence %u of device %d outside the window (highest %u)",
                       sequence, device, m_highestReceived[device]);
            return -1;
        }
        if (sequence > m_highestReceived[device])
            m_highestReceived[device] = sequence;
        if (!RecordReceived(device, sequence))
            return 1;  // a duplicate: nothing of it is used, its acknowledgement fields neither
    }
    if (known) {
        RemoveAcked(device, highest, mask);
        m_lastReceiveTimes[device] = Now();
    }

    std::uint32_t offset = HEADER_SIZE;
    while (offset < length) {
        const int type = data[offset];
        if (type < 1 || type >= MP_MESSAGE_COUNT) {
            RecordError(ERR_INVALID_TYPE, LogRefusal(sender, 2, "Comms: OnDataRecv invalid message type %d", type));
            return -1;
        }
        const std::uint32_t size = MP_MESSAGES_LENGTHS[type];
        if (size > length - offset) {
            RecordError(ERR_INCOMPLETE, LogRefusal(sender, 2,
                                                   "Comms: OnDataRecv incomplete message, type: %d, size %d, size left %d",
                                                   type, int(size), int(length - offset)));
            return -1;
        }
        // Only type 0 has length 0 in the table, and it was refused as invalid above: this check
        // holds only should the table ever give a sent type no length.
        if (size == 0) {
            RecordError(ERR_NULL_MESSAGE, LogRefusal(sender, 2, "Comms: OnDataRecv null message"));
            return -1;
        }
        const std::uint8_t* message = data + offset;
        if (known) {
            const int handled = HandleLowLevelMsg(message, size, device);
            if (handled < 0)
                return -1;
            if (m_deviceStates[device] == DEVICE_FREE)
                return 1;  // the sender left (quit); the rest of its datagram has no sender
            if (handled == 1) {
                if (!m_isHost && device != 0) {
                    // A client's match messages come from its host (slot 0) only.
                    LogRefusal(sender, 2, "Comms: match message type %d from device %d ignored", type, device);
                } else if (!reliable && CommsIsReliableOnlyType(type)) {
                    // Shots, throws, blows and health packs always travel in reliable datagrams,
                    // which are applied once whatever comes again; in an unreliable one, a
                    // datagram sent many times would count each time.
                    LogRefusal(sender, 2, "Comms: message type %d from device %d outside a reliable datagram", type, device);
                } else if (!QueuePut(message, size, device)) {
                    LogRefusal(sender, 2, "Comms: OnDataRecv game queue full!");
                    return -1;
                }
            }
        } else {
            // A stranger's datagrams are not traced one by one (only the answer of a host this
            // client probed is, in OnDiscoveryAnswer): a flood of them must not become a flood of
            // log lines; the refusals below are logged once an interval per sender.
            if (!address) {
                // The error is recorded, and its line written, before the refusal's line.
                const bool logged = RefusalLogDue(sender);
                RecordError(ERR_NULL_ADDRESS, logged);
                if (logged)
                    CommsLog(3, "Comms: OnDataRecv from new client, null adress");
                return -1;
            }
            if (type == MP_MESSAGE_DEVICE_DETAILS)
                OnDiscoveryAnswer(message, *address);
            else
                LogRefusal(sender, 2, "Comms: Received unknown message from unknown peer");
        }
        offset += size;
    }
    return 1;
}

// --- The game queue ---

bool Comms::QueuePut(const std::uint8_t* message, std::uint32_t length, int device)
{
    if (QueueIsFull()) {
        CommsLog(2, "Comms: QueuePut QUEUE is FULL!");
        return false;
    }
    if (length > std::uint32_t(QUEUE_ENTRY_SIZE)) {
        CommsLog(3, "Comms: Game message too long!");
        SetErrCode(ERR_MESSAGE_TOO_LONG);
        length = QUEUE_ENTRY_SIZE;
    }
    std::memcpy(&m_queueData[std::size_t(m_queueWrite) * QUEUE_ENTRY_SIZE], message, length);
    m_queueLengths[m_queueWrite] = length;
    m_queueDevices[m_queueWrite] = std::uint8_t(device);
    m_queueWrite = (m_queueWrite + 1) % QUEUE_ENTRIES;
    return true;
}

const std::uint8_t* Comms::RecvData(std::uint32_t& length, int& device)
{
    if (QueueIsEmpty())
        return nullptr;
    const std::uint32_t entry = m_queueRead;
    length = m_queueLengths[entry];
    device = m_queueDevices[entry];
    m_queueRead = (m_queueRead + 1) % QUEUE_ENTRIES;
    return &m_queueData[std::size_t(entry) * QUEUE_ENTRY_SIZE];
}

// --- The per-frame update ---

bool Comms::update()
{
    // The reading step's failure does not skip the rest: resends, acknowledgements, pings and
    // the idle check run every frame. A refused datagram does not fail the read (it is dropped
    // and the read goes on); the read fails only when a probe or a connect datagram could not
    // be sent, the device has no IPv4 address of its own to probe its network from, the match
    // server has no address or its name could not be looked up, or a failed answer closed the
    // socket, and the reliability of the devices already known must not wait on any of those.
    bool read = true;
    m_readHitBound = false;
    if (m_state == STATE_CONNECTING) {
        read = UpdateConnectToServer();
    } else if (m_state == STATE_IN_GAME) {
        // A host reads, resends and pings nothing while its loading or end-of-match screen is up.
        if (m_isHost && m_owner && (m_owner->IsTopStateKind(8) || m_owner->IsTopStateKind(13)))
            return false;
        read = UpdateInGameCommunication();
    } else if (m_state == STATE_DISCOVERING) {
        read = UpdateDiscoverServers();
    }
    // The walk's result (false when a device's send failed) is not read: each failure is dealt
    // with inside, per device (logged, its entries kept queued for the next frame, a lost peer
    // already removed by the failing send, or the transport cleaned up by a send that found
    // the socket unusable, unless CleanUp keeps a match's for a reconnect), and this function's
    // result speaks of reading only.
    UpdateReliableManagement();
    UpdatePings();
    UpdateIdleDevices();
    ++m_updateCount;
    return read;
}
