// DecoderNative (the native interactive music, decoder type 4): reads a ".qmf" music file
// ("AuvN") into its tables once, by its first cursor, and gives every emitter a cursor that
// plays the music through a sub-decoder, switches state on request by name, keeps two
// snapshots of the sub-decoder about a second apart, and rewinds to them so that a state
// change is heard before the queued audio has played. Files are outside input: chunk sizes,
// record counts and every index between the tables are checked, and a file that fails them is
// refused (its cursors get zero track parameters).
#pragma once

#include <cstdint>
#include <deque>

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_mutex.h"
#include "extern/AUVO/src/auvo_native_playlists.h"
#include "extern/AUVO/src/auvo_native_subdecoder.h"
#include "extern/AUVO/src/auvo_native_types.h"

namespace auvo {

class DecoderNative : public DecoderInterface
{
public:
    // The largest channel count and rate a music file may declare.
    static constexpr std::uint32_t MaxChannels = 8;
    static constexpr std::uint32_t MaxSampleRate = 384000;

    DecoderNative() = default;
    ~DecoderNative() override = default;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    int GetType() override { return 4; }
    void* GetParam() override { return nullptr; }

    // Reads the file once (the first cursor's call); false when it is refused. Cursors of one
    // decoder are made on one thread.
    bool PrepareTables(StreamCursorInterface* stream);

    // Container makers used while reading.
    bool CreateSegmentsInfoContainers(int count, int recordSize);
    bool CreatePlaylistsContainer(int count);
    bool CreateStatesContainer(int count);
    bool CreateTransitionRulesContainer(int count, int recordSize);
    bool CreateTransitionsContainer(int stateCount);

    const NativeChunks& GetChunks() const { return m_chunks; }
    const NativePlaylistsManager& GetPlaylists() const { return m_playlists; }
    NativeMusicTables GetTables() const;
    // The state of that name, or -1.
    int FindState(const char* name) const;

private:
    bool ParseFile(StreamCursorInterface* stream);
    bool ParseChunks(const std::uint8_t* area, std::uint32_t size);
    bool ReadRecords(const char* tag, const std::uint8_t* records, int count, int recordSize);
    bool CheckTables() const;
    void CompleteCueLists();
    void ClearTables();

    NativeChunks m_chunks;
    AudioSegments m_segments;
    NativePlaylistsManager m_playlists;
    States m_states;
    TransitionRules m_rules;
    CueLists m_cues;
    TransitionLists m_transitions;
    StateNameMap m_names;
    std::uint32_t m_dataOffset = 0;
    std::uint8_t m_needsParse = 1;
};

class DecoderNativeCursor : public DecoderCursorInterface
{
public:
    DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream);
    ~DecoderNativeCursor() override;

    int Decode(void* buffer, int bytes) override;
    bool HasData() override;
    void Reset() override;
    int GetRewindLimit() override;
    void Rewind(int bytes) override;
    int Seek(unsigned int frame) override;
    void SetLoop(bool loop) override;

    // Asks for a state change by name (unknown names are ignored); applied at the next
    // Decode. Any thread may call it.
    void SetInteractiveMusicState(const char* name);
    // The oldest pending state, removed from the queue; -1 when none.
    int GetStateIndex();

    const AuvoNativeSubDecoder* GetSubDecoder() const { return m_subDecoder; }
    int GetSnapshotInterval() const { return m_snapshotInterval; }

private:
    DecoderNative* m_native = nullptr;
    NativePlaylistsManager* m_playlists = nullptr;
    Mutex m_queueMutex;  // guards m_pending: requests come from the game's thread
    std::deque<std::int32_t, AuvoStlAllocator<std::int32_t>> m_pending;
    AuvoNativeSubDecoder* m_subDecoder = nullptr;
    NativeSubDecoderState* m_older = nullptr;
    NativeSubDecoderState* m_newer = nullptr;
    std::int32_t m_decodeCalls = 0;
    std::int32_t m_bytesSinceOlder = 0;
    std::int32_t m_bytesSinceNewer = 0;
    std::int32_t m_snapshotInterval = 0;
    std::int32_t m_bytesSinceChange = 0;
};

} // namespace auvo
