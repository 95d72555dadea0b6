// DataObj: one loaded sound: a stream, a decoder, the track parameters of the decoded PCM, and
// the ids of the emitters that play it. Created by the internal engine (at once, or pending an
// asynchronous loading job), held by callers through DataHandles, examined and destroyed by the
// engine's source update once no handle and no emitter is left, or once released.
// The object lock (Handlable) guards the fields; the state lock guards the state for IsReady
// and NeedToDie. Stream, decoder and track parameters are replaced only by Update.
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_handle.h"
#include "extern/AUVO/src/auvo_stream.h"
#include "extern/AUVO/src/auvo_types.h"

#include <vector>

namespace auvo {

class DataObj : public Handlable
{
public:
    // States: 0 ready, 3 a loading job is pending, 4 released, -1 failed.
    DataObj(long long id, unsigned int stampIndex, int group, StreamInterface* stream,
            DecoderInterface* decoder, const TrackParams& params, int state, int job);
    // Destroys the decoder, then the stream (the engine destroys the emitters first).
    ~DataObj() override;

    bool IsReady();
    int GetGroup() const { return m_group; }
    bool IsGroup(unsigned int mask) const;
    // Seconds; 0 with a message when the source is not ready.
    float GetDuration();
    void RegisterEmitter(long long id);
    void UnregisterEmitter(long long id);
    int GetEmitterCount();
    // The first registered emitter id; -1 when none.
    long long GetFirstEmitterId();
    std::vector<long long> GetEmitterIds();
    void NeedToDie();
    bool ShouldDie();
    // Runs the pending loading job (the engine's update thread, under read access).
    void Update();
    DataHandleUserData GetUserData();
    void SetUserData(const DataHandleUserData& data);
    void PrintDebug();

    int GetState();
    int GetUid() const { return m_uid; }
    void SetUid(int uid) { m_uid = uid; }
    int GetPriorityBankId() const { return m_priorityBankId; }
    void SetPriorityBankId(int bank) { m_priorityBankId = bank; }
    const TrackParams& GetTrackParams() const { return m_track; }
    StreamInterface* GetStream() const { return m_stream; }
    DecoderInterface* GetDecoder() const { return m_decoder; }

    // The release-queue flag; changed only under the engine's release-queue mutex.
    std::uint8_t m_queued = 0;

private:
    void SetState(int state);
    bool ProbeTrackParams();
    void RunJobRamBuffer();
    void RunJobRaw();

    std::int32_t m_group = 0;
    std::int32_t m_priorityBankId = 0;
    std::int32_t m_uid = -1;
    TrackParams m_track;
    StreamInterface* m_stream = nullptr;
    DecoderInterface* m_decoder = nullptr;
    std::vector<long long> m_emitterIds;
    DataHandleUserData m_userData = -1;
    std::uint8_t m_needsToDie = 0;
    std::int32_t m_state = 0;
    std::int32_t m_job = 0;
    Mutex m_stateLock;
};

} // namespace auvo
