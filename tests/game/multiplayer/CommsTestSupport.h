// Shared pieces of the transport tests: an injected clock, a manager stand-in that records
// what the transport asks of it, a transport whose datagrams are captured instead of sent,
// and datagram builders.
#pragma once

#include "engine/core/os.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lantest {

// The engine's real-time clock, stepped by the tests.
struct SFakeClock
{
    // The time lives in a function-local static, so every SFakeClock shares it. It carries on from
    // one instance to the next, and constructing a new one does not rewind it.
    static vantry::u64& Micro()
    {
        static vantry::u64 micro = 5000000000ull;
        return micro;
    }
    static vantry::u64 Now() { return Micro(); }
    // Construction hooks the engine timer and destruction unhooks it by passing null. With two
    // instances alive, the first one destroyed would unhook the clock for the other too.
    SFakeClock() { vantry::os::Timer::setMicroSecondClock(&SFakeClock::Now); }
    ~SFakeClock() { vantry::os::Timer::setMicroSecondClock(nullptr); }
    // Widening to 64 bits before the multiply matters: in 32 bits the product would wrap for steps
    // above 4294967 ms.
    void Advance(std::uint32_t ms) { Micro() += vantry::u64(ms) * 1000u; }
    // Starts at 5000000 for the initial 5000000000 microseconds; the cast keeps only the low 32
    // bits of the millisecond count.
    std::uint32_t Ms() const { return std::uint32_t(Micro() / 1000u); }
};

class CFakeOwner : public ICommsOwner
{
public:
    bool IsTopStateKind(int kind) const override { return kind == topKind; }
    // Records the removal, then forwards it to the transport if a test has set comms. The entry in
    // joined stays, so the device still resolves to its player index afterwards.
    void MP_RemovePlayer(int device) override
    {
        removed.push_back(device);
        if (comms)
            comms->RemoveDevice(device);
    }
    // The index is the position in joined, the first match winning when a device joined twice; 255
    // means not found.
    int MP_GetPlayerIndexForDevice(int device) const override
    {
        for (std::size_t i = 0; i < joined.size(); ++i)
            if (joined[i].device == device)
                return int(i);
        return 255;
    }
    // Derived from the join count alone: 1 when nobody has joined, 3 after two joins. playerLimit
    // plays no part.
    int MP_GetFreeSlotForPlayer() const override { return int(joined.size()) + 1; }
    void MP_ModifyPlayerDetailsWithDevice(const char* name, int device, int id, int team, int skin,
                                          int perk) override
    {
        // A null name is stored as an empty string, because building a std::string from null is
        // undefined.
        joined.push_back({name ? name : "", device, id, team, skin, perk});
    }
    void MP_ServerSendStartLoading(int device) override { startLoading.push_back(device); }
    void MP_ServerSendPings(int device) override { pings.push_back(device); }
    const char* MP_GetPlayerNameForDevice(int) const override { return nullptr; }
    void AddNewConnectionMsg(const char*, int, int) override {}
    int GetPlayerLimit() const override { return playerLimit; }
    std::string GetProfileUserName() const override { return profileName; }
    bool GetMatchServer(std::string& address, int& port) const override
    {
        // Both outputs are written even when the result is false; a port of 0 is what marks the
        // absence of a server.
        address = serverAddress;
        port = serverPort;
        return serverPort != 0;
    }

    struct SJoined
    {
        std::string name;
        int device, id, team, skin, perk;
    };
    Comms* comms = nullptr;
    int topKind = 0;
    int playerLimit = 10;
    std::string profileName;
    std::string serverAddress;
    int serverPort = 0;
    std::vector<int> removed;
    std::vector<SJoined> joined;
    std::vector<int> startLoading;
    std::vector<int> pings;
};

// A transport that captures its datagrams instead of sending them.
class CCapturingComms : public Comms
{
public:
    explicit CCapturingComms(ICommsOwner* owner = nullptr) : Comms(owner) { SetLogPriority(4); }
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        // The range test comes first so that short-circuiting keeps bad slots away from the
        // lookups. toKnown selects which lookup must pass, and a refused send leaves nothing in
        // sent.
        if (device < 0 || device >= MAX_DEVICES || !(toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device)))
            return -1;
        // The bytes are copied, so the caller may reuse its buffer. The datagram is kept whatever
        // result holds, which lets a test return a failure code and still inspect what was sent.
        sent.push_back({device, std::vector<std::uint8_t>(buffer, buffer + length)});
        return result;
    }
    // A connected device in the slot, with a loopback address.
    int AddConnected(const char* name, std::uint16_t port)
    {
        std::unique_ptr<DeviceDetails> record(new DeviceDetails());
        std::strncpy(record->name, name, 20);
        record->hasAddress = true;
        record->address.sin_family = AF_INET;
        record->address.sin_port = htons(port);
        record->address.sin_addr.s_addr = htonl(0x7F000001);
        // The record's ownership moves into AddDevice, so it must be filled in beforehand; the
        // returned slot is what Connected needs.
        const int slot = AddDevice(std::move(record));
        Connected(slot);
        return slot;
    }

    struct SSent
    {
        int device;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<SSent> sent;
    int result = 1;
};

// A datagram: header then messages, each given whole (type byte first).
inline std::vector<std::uint8_t> Datagram(bool reliable, std::uint32_t sequence, std::uint32_t highest,
                                          std::uint32_t mask, const std::vector<std::uint8_t>& messages)
{
    // The header is 13 bytes: the reliable flag at 0, then three 32-bit values at 1, 5 and 9.
    // Messages start at 13.
    std::vector<std::uint8_t> d(13, 0);
    d[0] = reliable ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        // Least significant byte first: a sequence of 0x01020304 is laid out as 04 03 02 01.
        d[1 + i] = std::uint8_t(sequence >> (8 * i));
        d[5 + i] = std::uint8_t(highest >> (8 * i));
        d[9 + i] = std::uint8_t(mask >> (8 * i));
    }
    d.insert(d.end(), messages.begin(), messages.end());
    return d;
}

// Reverses the byte order used by Datagram, so LE32(d, 1) gives back the sequence. The caller must
// ensure at + 3 is inside the vector, as there is no bounds check.
inline std::uint32_t LE32(const std::vector<std::uint8_t>& d, int at)
{
    return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
           (std::uint32_t(d[at + 3]) << 24);
}

// A message of the type's length: the type byte, the given bytes, zeros.
inline std::vector<std::uint8_t> Message(int type, std::vector<std::uint8_t> fields = {})
{
    // The type indexes the length table directly, so it must be a valid message type.
    std::vector<std::uint8_t> m(MP_MESSAGES_LENGTHS[type], 0);
    if (!m.empty())
        m[0] = std::uint8_t(type);
    // Surplus fields are dropped to keep the fixed length: a 4-byte message takes at most three.
    // Writing i + 1 < m.size() also stays correct for an empty message, where size() - 1 would
    // wrap.
    for (std::size_t i = 0; i < fields.size() && i + 1 < m.size(); ++i)
        m[i + 1] = fields[i];
    return m;
}

inline std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What the match showed and played, in order.
struct SRecordingPresenter : IMpMatchPresenter
{
    void ShowMessageMp(int player, int object, int kind, int, float) override
    {
        messages.push_back(std::to_string(player) + "/" + std::to_string(object) + "/" + std::to_string(kind));
    }
    void ShowKillMessageMp(int killer, int victim, int ms, int weapon, bool headshot, int cause) override
    {
        kills.push_back(std::to_string(killer) + "/" + std::to_string(victim) + "/" + std::to_string(ms) + "/" +
                        std::to_string(weapon) + "/" + (headshot ? "h" : "-") + "/" + std::to_string(cause));
    }
    void ShowXpMessageMp(int stringId, int amount) override
    {
        xp.push_back(std::to_string(stringId) + "/" + std::to_string(amount));
    }
    void PlayVoice(const char* name) override { voices.push_back(name); }
    void PlaySound(const char* name, const vantry::core::vector3df* at, float distance) override
    {
        // Only a positioned sound gets a suffix, with the distance truncated: 12.9 is recorded as
        // "@12".
        sounds.push_back(std::string(name) + (at != nullptr ? "@" + std::to_string(int(distance)) : ""));
        playing.push_back(name);
    }
    // Leaves playing untouched, so IsSoundPlaying keeps reporting the name until a test edits that
    // list.
    void StopSound(const char* name, int fade) override { stopped.push_back(std::string(name) + "/" + std::to_string(fade)); }
    bool IsSoundPlaying(const char* name) const override
    {
        for (const std::string& p : playing)
            if (p == name)
                return true;
        return false;
    }
    bool GetSpawnPoint(int index, int, vantry::core::vector3df& position, vantry::core::vector3df& rotation) const override
    {
        if (index < 0)
            return false;
        // Spawn points are spaced along x so each index is recognisable: index 3 gives x = 300. A
        // negative index returns earlier with both outputs unchanged.
        position = vantry::core::vector3df(float(index) * 100.0f, 0.0f, 0.0f);
        rotation = vantry::core::vector3df();
        return true;
    }
    // Order is kept within each list but not between them.
    std::vector<std::string> messages, kills, xp, voices, sounds, playing, stopped;
};

// Makes `mp` the host of a match on a capturing transport, with the player records made, the
// local player 0 and an empty details slot for each player id; returns the transport (owned by
// the manager).
inline CCapturingComms* StartCapturingHost(MpManager& mp)
{
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    // The raw pointer must be taken before the move below, which leaves c null. It is valid only
    // while the manager keeps the transport.
    CCapturingComms* comms = c.get();
    comms->StartServer_BT();
    mp.AdoptComms(std::move(c));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    return comms;
}

// Makes `mp` a client connected to its host (slot 0) on a capturing transport; returns the
// transport (owned by the manager).
inline CCapturingComms* StartCapturingClient(MpManager& mp)
{
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    // Marks slot 0 connected directly, without the address record that AddConnected would fill in.
    comms->Connected(0);
    mp.AdoptComms(std::move(c));
    return comms;
}

} // namespace lantest
