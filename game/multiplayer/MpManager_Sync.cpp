// Keeping a match in step: the match clock and the clock sync of clients that finished
// loading, the start of the match, position samples and the drawn position of remote players.
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"

#include "engine/core/os.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionManager.h"
#include "game/objects/CGameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

std::int32_t MpManager::GetMatchTime() const
{
    return std::int32_t(vantry::os::Timer::getRealTime() - m_matchStartTime);
}

int MpManager::RenderDelayFor(int roundTrip)
{
    const int delay = int(std::uint32_t(roundTrip + 100) >> 1) + 75;
    return delay > MAX_RENDER_DELAY ? MAX_RENDER_DELAY : delay;
}

void MpManager::MP_SetRenderDelay(int device, int roundTrip)
{
    const int id = (m_comms && m_comms->IsHost()) ? MP_GetPlayerIndexForDevice(device) : m_nPlayerIdx;
    MpPlayer* p = GetPlayer(id);
    if (!p)
        return;
    p->m_renderDelay = RenderDelayFor(roundTrip);
    if (m_comms)
        m_comms->CommsLog(1, "Render delay for player %d is %d\n", id, p->m_renderDelay);
}

void MpManager::MP_ServerSyncPlayers()
{
    if (!m_comms)
        return;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (m_matchStartTime == 0)
        m_matchStartTime = now;
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot) {
        const int step = m_syncStep[slot];
        if (step < 0)
            continue;
        if (step < MP_CLOCK_SAMPLES) {
            m_clockSamples[slot][step] = std::int32_t(m_matchStartTime - now);
            m_clockAnswered[slot][step] = false;
            MpReqClock request;
            request.index = std::uint8_t(step);
            std::vector<std::uint8_t> datagram = MpEncodeAlone(request);
            SendAlone(datagram, slot, false);
            m_syncStep[slot] = step + 1;
        } else if (step < 70) {
            m_syncStep[slot] = step + 1;
        } else {
            FinishClockSync(slot);
            if (!m_comms)
                return;
        }
    }
}

void MpManager::StoreClockAnswer(int device, int index, std::int32_t clientTime)
{
    if (device < 0 || device >= Comms::MAX_DEVICES || index < 0 || index >= MP_CLOCK_SAMPLES)
        return;
    // Only an open request takes an answer: a second answer to one index would add the match
    // time twice and fake a round trip.
    if (m_syncStep[device] <= index || m_clockAnswered[device][index])
        return;
    m_clockAnswered[device][index] = true;
    const std::int32_t m = GetMatchTime();
    m_clockOffsets[device][index] = (m - m_clockSamples[device][index]) / 2 - clientTime;
    m_clockSamples[device][index] += m;
}

void MpManager::FinishClockSync(int slot)
{
    int best = -1;
    for (int i = 0; i < MP_CLOCK_SAMPLES; ++i)
        if (m_clockSamples[slot][i] >= 1 && (best < 0 || m_clockSamples[slot][i] < m_clockSamples[slot][best]))
            best = i;
    if (best < 0) {
        // No answer in this round. A device busy for a while is asked again: removing it here
        // would free its slot and its player while it goes on as that player, and the next
        // device to join would be told the same player. One that stays mute is given up, and
        // told so, so that it leaves rather than play in a slot that is no longer its own.
        const std::uint32_t now = vantry::os::Timer::getRealTime();
        if (now - m_syncStartTime[slot] < std::uint32_t(CLOCK_SYNC_GIVE_UP_MS)) {
            m_comms->CommsLog(1, "No clock answer from device %d yet, asking again\n", slot);
            m_syncStep[slot] = 0;
            return;
        }
        m_comms->CommsLog(2, "Fail syncing player %d\n", slot);
        // The quit message, its type byte alone, written by hand as MP_QuitMultiplayerGame does:
        // the same bytes a UDPPacket would give.
        std::uint8_t goodbye[Comms::HEADER_SIZE + 1] = {};
        goodbye[Comms::HEADER_SIZE] = MP_MESSAGE_QUIT;
        m_comms->PutMessageInQueue(goodbye, sizeof(goodbye), slot, false, false, false);
        MP_RemovePlayer(slot);
        return;
    }
    const int roundTrip = m_clockSamples[slot][best];
    m_comms->InitRtt(slot, roundTrip);
    m_comms->SendTimeSynctoClient(slot, m_clockOffsets[slot][best]);
    MP_SetRenderDelay(slot, roundTrip);
    m_syncStep[slot] = -1;
    MP_SetClientReadyToStart(slot);
    m_comms->CommsLog(1, "MpManager: Client %d ready to start. Rtt %d\n", slot, roundTrip);
    const int id = MP_GetPlayerIndexForDevice(slot);
    MpPlayer* p = GetPlayer(id);
    MpStartGame start;
    start.seed = std::int32_t(g_nRandomSeed);
    start.renderDelay = p ? p->m_renderDelay : RenderDelayFor(roundTrip);
    std::vector<std::uint8_t> datagram = MpEncodeAlone(start);
    m_comms->CommsLog(2, "MP_ServerSendStartGame to client %d\n", slot);
    SendAlone(datagram, slot, true);
    if (id >= MAX_PLAYERS)
        return;
    if (p)
        p->m_enabled = true;
    // The announcement is queued before the host shows, arms and respawns the player below
    // rather than after: those steps change only this device and send nothing, so the order
    // shows neither on the wire nor on the screen.
    const SPlayerDetails& s = m_details[id];
    MpNewPlayer announce;
    announce.player = std::uint8_t(id);
    announce.used = s.used;
    announce.device = s.device;
    announce.team = s.team;
    announce.skin = s.skin;
    announce.perk = s.perk;
    std::memcpy(announce.name, s.name, sizeof(announce.name));
    announce.spawnPoint = p ? p->m_spawnPoint : -1;
    std::vector<std::uint8_t> newPlayer = MpEncodeAlone(announce);
    SendAlone(newPlayer, Comms::ALL_DEVICES, true);
    // The host shows the new player as its clients do on hearing the announcement: its object
    // appears on its spawn point, where the host's hit tests find it.
    if (p != nullptr && p->GetObject() != nullptr)
        p->GetObject()->Enable(true);
    // The host judges every hit, so the perk chosen for the match must count from the first
    // life on. It is set before the respawn, which starts the spawn invulnerability of perk 1,
    // as a respawn request does for every later life.
    if (MPPerksComponent* perks = p != nullptr ? p->GetPerks() : nullptr) {
        perks->ResetPerks();
        perks->SetPerk(s.perk, true);
    }
    if (RemotePlayerComponent* remote = p != nullptr ? p->GetRemoteComponent() : nullptr)
        remote->Respawn();
    m_lastNewPlayerTime = vantry::os::Timer::getRealTime();
    AddNewConnectionMsg(s.name, 1, id);
}

bool MpManager::MP_ClientSync()
{
    MP_HandleIncomingMessages();
    // A session the lobby ended is told while the level loads (once per lobby session), and
    // the match does not start under the lost-connection screen (its button ends the
    // communication).
    if (MP_IsLobbySessionTakenOver()) {
        UpdateLobbyConnectionStatus();
        return false;
    }
    if (!m_comms || !m_comms->IsConnected())
        return true;
    if (m_clientSyncState == 0) {
        std::vector<std::uint8_t> datagram = MpEncodeAlone(MpFinishedLoading());
        SendAlone(datagram, 0, true);
        m_clientSyncState = 1;
        return false;
    }
    return m_clientSyncState == 2;
}

void MpManager::MP_HandlePositionMessage(const std::uint8_t* data, std::uint32_t length)
{
    MpPositions m;
    if (!MpDecode(data, length, m))
        return;
    MpPlayer* p = GetPlayer(m.player);
    if (!p)
        return;
    if (m_comms && !m_comms->IsHost()) {
        if (int(m.player) == m_nPlayerIdx) {
            ++m_ownEchoes;
            return;
        }
        p->m_connectivityState = m.connectivity;
    }
    PlayerPosition sample;
    const vantry::core::vector3df v = m_levelBox.MP_GetLevelFromShortPos(m.position.x, m.position.y, m.position.z);
    sample.x = v.X;
    sample.y = v.Y;
    sample.z = v.Z;
    sample.time = m.time;
    // A respawn's jump, once seen, is spent: the next far sample is judged by the speed again.
    // The host spends the reach the sample used of its clock (a far one starts anew).
    if (m_comms && m_comms->IsHost()) {
        const bool far = !MP_IsSampleWithinReach(*p, sample.Position(), sample.time) ||
                         !MP_IsSampleWithinHostReach(*p, sample.Position());
        if (far)
            p->m_placedTime = -1;
        MP_TakeSampleReach(*p, sample.Position(), far);
    }
    // A sample of a time already held is dropped there, the newest time included.
    // The samples go to the received history only: the shown history of a remote player is
    // where its component drew it, frame by frame, which the host relays and rewinds hits by
    // (the tests' host, which draws no player, copies each newest sample there instead).
    p->AddReceivedPosition(sample);
    // The body turns to the sent yaw about the vertical axis and, for another player, bends
    // its upper body to the sent aim pitch.
    p->m_yaw = MpByteToYaw(m.yaw);
    if (CGameObject* object = p->GetObject()) {
        const vantry::core::vector3df& rotation = object->GetRotation();
        object->SetRotation(vantry::core::vector3df(rotation.X, rotation.Y, p->m_yaw));
    }
    if (int(m.player) != m_nPlayerIdx) {
        p->m_pitch = float(std::int8_t(m.pitch));
        if (RemotePlayerComponent* remote = p->GetRemoteComponent())
            remote->SetPitch(p->m_pitch);
    }
}

namespace {

const std::uint32_t MpPositionsGap = 67;

// The positions message of a player's newest own sample.
MpPositions MpPositionsOf(const MpPlayer& p, const MpLevelBox& box, std::uint8_t connectivity)
{
    const PlayerPosition& s = p.m_ownHistory.back();
    MpPositions m;
    m.time = s.time;
    m.player = std::uint8_t(p.m_id);
    m.position = box.ToShort(s.Position());
    m.yaw = MpYawToByte(p.m_yaw);
    // The record's pitch stands for every player: the host's own is taken from its player
    // object when its sample is recorded, a remote player's is what its device sent, which its
    // component shows. A pitch past the signed byte's range is held at its end rather than
    // wrapped: an aim beyond 127 degrees up must not be drawn as one far down.
    m.pitch = std::uint8_t(std::int8_t(std::max(-128, std::min(127, int(p.m_pitch)))));
    m.connectivity = connectivity;
    return m;
}

} // namespace

void MpManager::MP_RecordOwnPosition()
{
    MpPlayer* p = GetPlayer(m_nPlayerIdx);
    const CGameObject* object = p != nullptr ? p->GetObject() : nullptr;
    if (object == nullptr)
        return;
    PlayerPosition sample;
    sample.x = object->GetPosition().X;
    sample.y = object->GetPosition().Y;
    sample.z = object->GetPosition().Z;
    sample.time = GetMatchTime();
    // The player's look: yaw about the vertical axis and aim pitch, both the object's rotation
    // (the pitch taken between -180 and 180 degrees, so a turn past a full circle reads as the
    // same aim; the positions message then holds it to the signed byte it travels in).
    p->m_yaw = object->GetRotation().Z;
    p->m_pitch = std::remainder(object->GetRotation().X, 360.0f);
    if (!p->m_ownHistory.empty() && p->m_ownHistory.back().time >= sample.time)
        return;
    p->AddShownPosition(sample);
}

void MpManager::MP_ClientSendPositionsMessage()
{
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (m_lastPositionsTime == 0) {
        m_lastPositionsTime = now;
        return;
    }
    if (now - m_lastPositionsTime < MpPositionsGap)
        return;
    m_lastPositionsTime = now;
    MP_RecordOwnPosition();
    const MpPlayer* p = GetPlayer(m_nPlayerIdx);
    if (!p || p->m_ownHistory.empty() || !m_comms)
        return;
    // One message alone always fits the packet, so only a refused send has a line to log.
    std::vector<std::uint8_t> datagram = MpEncodeAlone(MpPositionsOf(*p, m_levelBox, 0));
    if (SendAlone(datagram, 0, false) < 0)
        m_comms->CommsLog(3, "MP_ClientSendPositionsMessage: sendPosRot message failed\n");
}

bool MpManager::MP_AddToPositionsMessage(int id)
{
    const MpPlayer* p = GetPlayer(id);
    if (!p || p->m_ownHistory.empty() || !m_positions)
        return false;
    return MpEncode(MpPositionsOf(*p, m_levelBox, std::uint8_t(p->m_connectivityState)), *m_positions);
}

void MpManager::MP_ServerSendPositionsMessage()
{
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    if (m_lastPositionsTime == 0) {
        m_lastPositionsTime = now;
        return;
    }
    if (now - m_lastPositionsTime < MpPositionsGap || !m_comms || !m_positions)
        return;
    m_lastPositionsTime = now;
    MP_RecordOwnPosition();
    for (int id = 0; id < MAX_PLAYERS; ++id)
        if (MP_IsPlayerAssigned(id))
            MP_AddToPositionsMessage(id);
    m_positions->packMessage();
    if (m_positions->isPacketError())
        m_comms->CommsLog(3, "MP_ServerSendPositionsMessage: m_playerPositions memory overflow\n");
    if (m_positions->getMessageLen() <= GenericDataPacket::HEADER_SIZE)
        return;
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot) {
        if (!m_inGame[slot])
            continue;
        if (m_comms->PutMessageInQueue(m_positions->getWritableBody(), std::uint32_t(m_positions->getMessageLen()),
                                       slot, false, false, false) < 0)
            m_comms->CommsLog(3, "MP_ServerSendPositionsMessage: m_playerPositions message failed\n");
    }
}

// The drawn-position lines below (and MP_GetVelocity's) go to the engine's logger directly,
// where CommsLog sends its lines too; only the transport's log priority does not filter them.
// The game leaves that priority at 1, which lets every level through, so there the two agree;
// the match servers of the tools raise it (tools/lanserver to 2, the tests' host to 3), and
// there these lines still come while the transport's lines below that level do not.
vantry::core::vector3df MpManager::MP_GetVelocity(int id) const
{
    const vantry::core::vector3df zero;
    if (id < 0 || id >= int(m_players.size()))
        return zero;
    const MpPlayer& p = *m_players[std::size_t(id)];
    if (p.m_ownHistory.empty() || p.m_ownHistory.back().time == 0 || p.m_received.size() < 2)
        return zero;
    const PlayerPosition& a = p.m_received[p.m_received.size() - 2];
    const PlayerPosition& b = p.m_received.back();
    // Two received samples never share a time (MpPlayer::AddReceivedPosition drops a repeated
    // one), so the equal-times test below cannot hold through the messages; it only keeps the
    // division by their time span from being one by zero.
    const vantry::core::vector3df d = b.Position() - a.Position();
    if (d.getLength() > float(RESPAWN_JUMP) || a.time == b.time) {
        vantry::os::Printer::logf("MP_GetVelocity Interpolation failed - speed 0!");
        return zero;
    }
    const float scale = float(MpTimeSpan(GetMatchTime(), p.m_ownHistory.back().time)) / float(MpTimeSpan(b.time, a.time));
    return d * scale;
}

vantry::core::vector3df MpManager::GetNextRenderPosition(int id, bool& snap)
{
    snap = false;
    MpPlayer* p = GetPlayer(id);
    if (!p)
        return vantry::core::vector3df();
    // Where the object stands now (the record's copy only for a player drawn by no object):
    // something may have moved it since its component last drew it (a respawn placing it, a
    // push after the zones' update), and the held position and the snap test start from there.
    const vantry::core::vector3df current = p->GetPosition();
    vantry::core::vector3df result = current;
    const std::int32_t r = GetMatchTime() - p->m_renderDelay;
    const std::vector<PlayerPosition>& s = p->m_received;
    if (r < 1 || s.size() <= 2)
        return result;
    m_renderLagSum += MpTimeSpan(s.back().time, r);
    ++m_renderLagCount;
    if (r >= s.back().time) {
        const std::int64_t late = MpTimeSpan(r, s.back().time);
        if (late > MAX_LATENESS) {
            ++p->m_disconnectEvents;
            // A note, as the extrapolation's below: counted, and a match on a busy network meets
            // it in normal play.
            vantry::os::Printer::logf("GetNextRender Disconnect needed - delta: %lld %d", static_cast<long long>(late), id);
            return result;
        }
        // Logged each frame the samples run late, like the other lines here: lateness past
        // 59 ms stops it (a disconnect event instead), so it lasts a few frames at a time.
        vantry::os::Printer::logf("GetNextRender Extrapolation needed - will cause snap delta time: %lld",
                                  static_cast<long long>(late));
        ++p->m_extrapolations;
        const vantry::core::vector3df v = MP_GetVelocity(id);
        if (v.getLength() > 0.0f)
            return result + v;
        snap = true;
        return s.back().Position();
    }
    const int i = p->GetIndexOfPositionInTime(r);
    if (i < 0) {
        vantry::os::Printer::logf("GetNextRender position OUT of Sync! last recv %d, first recv %d, curr time %d, "
                                  "sizeRecv %d",
                                  s.back().time, s.front().time, r, int(s.size()));
        return result;
    }
    // The respawn lines last only while the render time catches up with a respawn (at most the
    // render delay, a few frames), so they do not flood the log.
    if (std::uint32_t(r) < p->m_respawnTime) {
        snap = true;
        vantry::os::Printer::logf("GetNextRender Respawn detected - renderTime: %d, respawn time: %u !!!", r,
                                  p->m_respawnTime);
        return p->m_respawnPosition;
    }
    if (p->m_respawnTime > std::uint32_t(s[std::size_t(i)].time)) {
        snap = true;
        vantry::os::Printer::logf("GetNextRender Respawn detected messages SCRAMBLED !!! - renderTime: %d, "
                                  "respawn time: %u !!!",
                                  r, p->m_respawnTime);
        return p->m_respawnPosition;
    }
    p->m_respawnPosition = vantry::core::vector3df();
    const PlayerPosition& a = s[std::size_t(i)];
    const PlayerPosition& b = s[std::size_t(i) + 1];
    if (int(a.Position().getDistanceFrom(b.Position())) > RESPAWN_JUMP) {
        snap = true;
        vantry::os::Printer::logf("GetNextRender Respawn detected! _sizePosRecv: %d", int(s.size()));
        return b.Position();
    }
    // Samples of one time are never stored, so the segment has a length; answer the nearer
    // end should one ever be empty.
    const std::int64_t span = MpTimeSpan(b.time, a.time);
    if (span <= 0)
        return MpTimeSpan(r, a.time) <= MpTimeSpan(b.time, r) ? a.Position() : b.Position();
    result = (a.Position() * float(MpTimeSpan(b.time, r)) + b.Position() * float(MpTimeSpan(r, a.time))) / float(span);
    if (int(result.getDistanceFrom(current)) >= RESPAWN_JUMP + 1) {
        snap = true;
        vantry::os::Printer::logf("GetNextRender Respawn detected(a skiped one)! _sizePosRecv: %d", int(s.size()));
    }
    return result;
}

void MpManager::MP_InitPositionBoundings(const CCollisionManager* world)
{
    vantry::core::aabbox3df box(vantry::core::vector3df(-1, -1, -1), vantry::core::vector3df(1, 1, 1));
    if (world != nullptr) {
        // The world's box is left as given when it has no triangles: grow by it only when it
        // was filled.
        vantry::core::aabbox3df worldBox(box);
        world->GetBoundingBox(worldBox);
        box.addInternalBox(worldBox);
    }
    m_levelBox.Set(box.MinEdge, box.MaxEdge);
}
