/*
 * Plays the game's sounds, music and voice lines on the AUVO engine. Init reads the sound table
 * into m_table, and the address of a table entry is the SoundId that methods pass around, so an
 * entry must stay in place while its id is in use. A play request ends in StartEmitter, which
 * loads the data if needed, creates an emitter and returns its id; loops are also kept in
 * m_tracked, with a bit telling whether they are meant to play. Muting pauses emitters, and that
 * bit decides what is heard again afterwards. Init must come before the first play, since it fills
 * the table and sets up the effect cache.
 */
#include "game/sound/AuvoSoundManager.h"

#include "engine/core/os.h"
#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_utils.h"
#include "game/app/CGameSettings.h"
#include "game/app/Platform.h"
#include "game/app/cMediaPlayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// The constructor points this at the new manager, and the destructor clears it only if it still
// points at the one being destroyed.
AuvoSoundManager* AuvoSoundManager::Singleton = nullptr;
// Scratch buffer in which Lookup builds the lower-case name. Every manager shares it and lookups
// overwrite it, so two lookups must not run at the same time.
char AuvoSoundManager::s_soundName[512] = {};

namespace {

const char* const SoundTableName = "soundsInfo.dat";

// Group masks of the engine's bulk operations.
const std::uint32_t MaskAll = 0xFFFFFFFFu;      // -1
// A mask has bit 1 << group set: effects are group 1 (2), music is group 2 (4), voice is group 3
// (8).
const std::uint32_t MaskEffects = 2u;
const std::uint32_t MaskMusic = 4u;
const std::uint32_t MaskVoice = 8u;
// Every bit except the music bit 4, so it also takes in voice and group 0.
const std::uint32_t MaskNonMusic = 0xFFFFFFFBu;  // -5

const float Unattenuated = 1e15f;  // reference distance that no listener distance reaches

// The range check comes first because shifting by a negative count or by 32 and more is undefined.
// A group outside 0 to 31 is therefore in no mask. Group 2 against mask 4 gives 1 << 2 = 4, a
// match.
bool GroupInMask(int group, std::uint32_t mask)
{
    return group >= 0 && group < 32 && (mask & (1u << group)) != 0;
}

// A function of its own so that StopTrackedWhere can take it as a predicate. A group outside 0 to
// 31 counts as not in the mask and so matches here.
bool GroupNotInMask(int group, std::uint32_t mask)
{
    return !GroupInMask(group, mask);
}

} // namespace

AuvoSoundManager::AuvoSoundManager()
{
    Singleton = this;
    m_engine = auvo::AuvoEngine::GetAuvoEngine();
    if (m_engine)
        m_engine->Initialize();
    // Number of emitter handles asked for in one engine query. Callers pass arrays of
    // MaxQueryLimit handles, so this must never exceed that constant.
    m_queryLimit = Platform::s_isOpenGLES2 ? 128 : 7;
}

// Emitters stop first, then the data handles go, then the table, and the engine last, because each
// step still uses what the next one removes. Once the table is cleared, any SoundId still held
// elsewhere dangles.
AuvoSoundManager::~AuvoSoundManager()
{
    if (Singleton == this)
        Singleton = nullptr;
    m_sfxCache.clear();
    for (STrackedEmitter& t : m_tracked)
        m_engine->Stop(t.emitter, 0.0f);
    m_tracked.clear();
    // The recorded sounds name table entries: stop them while the table still stands.
    std::vector<SRecordedSound> recorded;
    recorded.swap(m_recorded);
    for (const SRecordedSound& r : recorded)
        StopByHandleId(r.id, r.emitterId, 0);
    FreeVoiceItem();
    for (SoundTableEntry& e : m_table)
        e.second.data.reset();
    m_table.clear();
    auvo::AuvoEngine::DestroyAuvoEngine();
    m_engine = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void AuvoSoundManager::Init()
{
    // The archive is set before the table is read, because the table is opened through the same
    // file system object.
    auvo::FileSystemInterface* fs = auvo::FileSystemInterface::GetInstance();
    if (fs)
        fs->SetArchive(Platform::s_isOpenGLES2 ? "sounds_hi.ovza" : "sounds_lo.ovza", true, true,
                       false);
    ReadSoundTable();
    SfxCacheReset();
    // The bank gets the same limit as the emitter queries, so a change of m_queryLimit affects
    // both.
    m_engine->SetPriorityBank(0, -2147483647, m_queryLimit,
                              auvo::AUVO_BANK_REPLACE_LOWER_OR_EQUAL);
    // These data sources get group 0; sounds loaded later get their table group.
    for (SoundTableEntry& e : m_table) {
        // Entries with load mode 1 are loaded into RAM now, so their first play does not wait for
        // the file. The others wait for LoadSound. An entry that already has data is not loaded
        // twice.
        if (e.second.loadMode != 1 || e.second.data)
            continue;
        e.second.data.reset(new auvo::DataHandle(auvo::AuvoUtils::LoadDataSourceFromFileToRAM(
            e.first.c_str(), e.second.decoderType, 0)));
    }
}

// Reads the whole file into memory, parses it into a separate map and merges that into m_table
// only when parsing succeeds. On any failure a warning is logged and m_table stays as it was.
void AuvoSoundManager::ReadSoundTable()
{
    auvo::FileSystemInterface* fs = auvo::FileSystemInterface::GetInstance();
    auvo::FileInterface* file = fs ? fs->OpenFile(SoundTableName, auvo::AUVO_FILE_RB) : nullptr;
    if (!file) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Sound table %s cannot be opened: no sounds", SoundTableName);
        return;
    }
    // Stays -1 when the seek to the end fails, so the check below treats a failed seek like a
    // failed Tell.
    int size = -1;
    if (file->Seek(0, auvo::AUVO_FILE_SEEK_END) == 0)
        size = file->Tell();
    if (size < 0 || file->Seek(0, auvo::AUVO_FILE_SEEK_SET) != 0) {
        fs->CloseFile(file);
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Sound table %s cannot be measured: no sounds", SoundTableName);
        return;
    }
    // A longer file holds nothing the format can describe.
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(std::size_t(size), MaxSoundTableBytes));
    std::size_t total = 0;
    // Read may return less than was asked for, so the loop goes on from where the last read ended.
    // A result below 1 ends it, at the end of the file or on an error.
    while (total < bytes.size()) {
        const int got = file->Read(bytes.data() + total, 1, int(bytes.size() - total));
        if (got < 1)
            break;
        total += std::size_t(got);
    }
    fs->CloseFile(file);
    // Cuts off the part that was never filled; otherwise the parser would take the buffer's zero
    // bytes for file content after a short read.
    bytes.resize(total);

    SoundTableMap parsed;
    std::string error;
    if (!ParseSoundTable(bytes.data(), bytes.size(), parsed, error)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Sound table %s is damaged (%s): no sounds", SoundTableName,
                                  error.c_str());
        return;
    }
    for (SoundTableEntry& e : parsed) {
        auto found = m_table.find(e.first);
        if (found == m_table.end()) {
            m_table.emplace(e.first, std::move(e.second));
            continue;
        }
        // A name seen again: the new info wins and the old data source is let go.
        SoundInfo& info = found->second;
        // The fields are overwritten inside the existing entry, so a SoundId handed out earlier
        // for this name stays valid.
        info.group = e.second.group;
        info.loadMode = e.second.loadMode;
        info.decoderType = e.second.decoderType;
        info.flag = e.second.flag;
        info.effectPriority = e.second.effectPriority;
        // With the old data gone, the next load uses the new load mode, decoder and group.
        // LoadSound would otherwise return early and keep the old source.
        info.data.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Lookup

SoundId AuvoSoundManager::Lookup(const char* name) const
{
    // Tries the lower-case name first and then a variant with _l before the first dot. Returns the
    // address of the table entry, or null for a null, overlong or unknown name.
    if (!name)
        return nullptr;
    const std::size_t length = std::strlen(name);
    // Table names are at most 255 bytes: a longer name is in no table (and never copied).
    if (length >= sizeof s_soundName) {
        s_soundName[0] = 0;
        return nullptr;
    }
    // Runs up to and including the terminator. The cast to unsigned char is needed because tolower
    // is undefined for negative char values.
    for (std::size_t i = 0; i <= length; ++i)
        s_soundName[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    auto found = m_table.find(s_soundName);
    if (found != m_table.end())
        return const_cast<SoundTableEntry*>(&*found);

    // boom.wav is also tried as boom_l.wav (letter case as given).
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return nullptr;
    // Two bytes larger than the scratch buffer: the longest accepted name has 511 characters, and
    // with the two added ones and the terminator it needs 514.
    char variant[sizeof s_soundName + 2];
    const std::size_t prefix = std::size_t(dot - name);
    std::memcpy(variant, name, prefix);
    variant[prefix] = '_';
    variant[prefix + 1] = 'l';
    // Copies the rest from the dot on, terminator included. For boom.wav the length is 8 and the
    // prefix 4, so 5 bytes go to offset 6 and give boom_l.wav.
    std::memcpy(variant + prefix + 2, dot, length - prefix + 1);
    found = m_table.find(variant);
    return found != m_table.end() ? const_cast<SoundTableEntry*>(&*found) : nullptr;
}

SoundId AuvoSoundManager::GetSoundIdFromName(const char* name)
{
    return Lookup(name);
}

const char* AuvoSoundManager::GetSoundNameFromId(SoundId id) const
{
    // Points at the table's own key, not at the scratch buffer, so later lookups do not change the
    // text. It lives as long as the entry.
    return id ? Entry(id)->first.c_str() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Playing

void AuvoSoundManager::LoadSound(SoundId id, bool toMemory)
{
    // Does nothing when the data is already there. The handle is stored without checking that the
    // load worked, which is why StartEmitter asks IsReady afterwards.
    SoundTableEntry* e = Entry(id);
    SoundInfo& info = e->second;
    if (info.data)
        return;
    const char* name = e->first.c_str();
    // Load mode 1 always goes to RAM. Any other mode does so only when the caller asks, as
    // StartEmitter does for an effect that got a cache slot.
    if (info.loadMode != 1 && !toMemory)
        info.data.reset(new auvo::DataHandle(
            auvo::AuvoUtils::LoadDataSourceFromFile(name, info.decoderType, info.group)));
    else
        info.data.reset(new auvo::DataHandle(
            auvo::AuvoUtils::LoadDataSourceFromFileToRAM(name, info.decoderType, info.group)));
}

// Common end of Play and Play3D. Returns the id of the new emitter, or -1 when nothing was
// started: null id, master volume off, voice off, a muted one-shot, data not ready, or an emitter
// the engine refused. The position and the three distance values count only when is3D is true.
SoundEmitterId AuvoSoundManager::StartEmitter(SoundId id, bool loop, bool is3D,
                                              const Vector3& position, float referenceDistance,
                                              float maximumDistance, float rolloff,
                                              float fadeSeconds)
{
    // With the master off even loops are refused, unlike loops of a muted group, which are created
    // and paused.
    if (!id || !m_masterOn)
        return -1;
    SoundInfo& info = Entry(id)->second;
    const int group = info.group;
    int priority = 0;
    bool muted = false;
    // Music and voice get priority 2, effects 1 or 0 from their table entry. Any other group keeps
    // priority 0 and is not muted by a group volume here.
    if (group == 2) {
        priority = 2;
        muted = !m_musicOn;
    } else if (group == 3) {
        priority = 2;
        if (!m_voiceOn)
            return -1;
    } else if (group == 1) {
        priority = info.effectPriority == 1 ? 1 : 0;
        muted = !m_effectsOn;
    }
    if (cMediaPlayer::Singleton)
        cMediaPlayer::Singleton->UpdatePlayState();
    if (muted && !loop)
        return -1;
    const bool startPaused = muted;  // a muted loop plays once its group is unmuted

    if (!info.data) {
        int slot = -1;
        // Only effects on devices without OpenGL ES 2.0 use the cache. When no slot can be freed
        // the effect still loads, by its own load mode, but the cache does not know it and will
        // not release it.
        if (group == 1 && !Platform::s_isOpenGLES2)
            slot = SfxCacheGetSlot();
        LoadSound(id, slot >= 0);
        if (slot >= 0)
            SfxCacheInsert(id, slot);
        if (!info.data)
            return -1;
    }
    // The data stays in the entry, so a later call asks again without loading a second time.
    if (!m_engine->IsReady(*info.data))
        return -1;

    CustomEmitterHandle emitter(m_engine->CreateEmitter(*info.data, priority, nullptr));
    // A refused emitter is not tracked: it would count as meant to play for ever.
    if (emitter.GetId() < 0)
        return -1;
    // Parameter 2 is the reference distance, as in the 3D branch. The huge value keeps a flat
    // sound at full level wherever the listener is.
    if (!is3D) {
        m_engine->SetGroup(emitter, group);
        m_engine->Set3DEmitterParameterf(emitter, 2, Unattenuated);
        m_engine->Set3DEmitterParameteri(emitter, 0, 1);
        m_engine->SetPitch(emitter, 1.0f, 0.0f);
    } else {
        // A negative distance skips position, distances and pitch, leaving the engine's own
        // values. The group is set in either case, since group volume and mutes depend on it.
        if (referenceDistance >= 0.0f && maximumDistance >= 0.0f) {
            m_engine->Set3DEmitterPosition(emitter, position.X, position.Y, position.Z);
            m_engine->Set3DEmitterParameterf(emitter, 2, referenceDistance);
            m_engine->Set3DEmitterParameterf(emitter, 1, maximumDistance);
            m_engine->Set3DEmitterParameterf(emitter, 3, rolloff);
            m_engine->SetPitch(emitter, 1.0f, 0.0f);
        }
        m_engine->SetGroup(emitter, group);
    }

    if (!startPaused) {
        // Must stand before Play, because it records emitters that are not playing yet. Music is
        // left out, so StopRecordingSounds does not stop it through this list. A loop that starts
        // muted is not recorded either.
        if (m_recording && group != 2 && !m_engine->IsPlaying(emitter))
            m_recorded.push_back(SRecordedSound{id, emitter.GetId()});
        m_engine->Play(emitter, loop, fadeSeconds);
    }
    // One-shots are not tracked. Later calls reach them through the engine's list of live emitters
    // for their data.
    if (!loop)
        return emitter.GetId();

    // Starting and pausing at once leaves the loop waiting in the engine. It is tracked below as
    // meant to play, so lifting the mute makes it heard.
    if (startPaused) {
        m_engine->Play(emitter, loop, fadeSeconds);
        m_engine->Pause(emitter, 0.0f);
    }
    // The shadow mask holds every group muted now. Whether the last shadow request muted
    // something (m_shadowActive) does not say it: lifting the effects' mute while the music
    // stays muted leaves it false, and the game music would then start over the user's own.
    if (GroupInMask(group, m_shadowMask))
        m_engine->Pause(emitter, 0.0f);
    // A music that is already tracked has its entry marked as meant to play instead of getting a
    // second one. Loops of other groups get one entry per emitter.
    if (group == 2) {
        for (STrackedEmitter& t : m_tracked) {
            if (t.id == id) {
                t.flags |= 1;
                return emitter.GetId();
            }
        }
    }
    STrackedEmitter tracked;
    tracked.id = id;
    tracked.emitter = emitter;
    // Bit 0 means "meant to play" and is set even when the emitter was just paused by a mute,
    // because ShadowMusic reads it when the mute ends.
    tracked.flags = 1;
    m_tracked.push_back(tracked);
    return emitter.GetId();
}

// Milliseconds become seconds for the engine: 1500 gives 1.5. The last two parameters are ignored.
SoundEmitterId AuvoSoundManager::Play(SoundId id, bool loop, int fadeInMs, int, bool)
{
    return StartEmitter(id, loop, false, Vector3(), 0.0f, 0.0f, 0.0f, fadeInMs / 1000.0f);
}

SoundEmitterId AuvoSoundManager::Play(const char* name, bool loop, int fadeInMs, int unused1,
                                      bool unused2)
{
    SoundId id = Lookup(name);
    return id ? Play(id, loop, fadeInMs, unused1, unused2) : -1;
}

SoundEmitterId AuvoSoundManager::Play3D(SoundId id, const Vector3& position, bool loop, int,
                                        bool, float referenceDistance, float maximumDistance,
                                        float rolloff, int fadeInMs)
{
    return StartEmitter(id, loop, true, position, referenceDistance, maximumDistance, rolloff,
                        fadeInMs * 0.001f);
}

SoundEmitterId AuvoSoundManager::Play3D(const char* name, const Vector3& position, bool loop,
                                        int unused1, bool unused2, float referenceDistance,
                                        float maximumDistance, float rolloff, int fadeInMs)
{
    SoundId id = Lookup(name);
    return id ? Play3D(id, position, loop, unused1, unused2, referenceDistance, maximumDistance,
                       rolloff, fadeInMs)
              : -1;
}

// ---------------------------------------------------------------------------------------------
// Effect cache (devices without OpenGL ES 2.0): at most 30 effects stay loaded; the oldest one
// that is not playing makes room.

int AuvoSoundManager::SfxCacheGetSlot()
{
    // Walks from the last slot to the first and takes the highest age that belongs to no playing
    // sound. With ages 5, 9 (playing) and 7, slot 2 is chosen at 7, slot 1 is set back to 0 and
    // slot 0 is passed over. Equal ages go to the higher index. A slot of age 0 is never chosen,
    // and -1 means that no slot is available.
    int choice = -1;
    std::int32_t best = 0;
    for (int i = int(m_sfxCache.size()) - 1; i >= 0; --i) {
        SSfxCacheEntry& entry = m_sfxCache[std::size_t(i)];
        if (entry.age <= best)
            continue;
        if (IsPlaying(entry.id)) {
            entry.age = 0;
        } else {
            choice = i;
            best = entry.age;
        }
    }
    if (choice < 0)
        return -1;
    SSfxCacheEntry& chosen = m_sfxCache[std::size_t(choice)];
    // The evicted sound loses its data but keeps its table entry, so its next play simply loads it
    // again.
    if (chosen.id) {
        SoundInfo& info = Entry(chosen.id)->second;
        if (info.data) {
            m_engine->ReleaseDatasource(*info.data);
            info.data.reset();
        }
        chosen.id = nullptr;
    }
    return choice;
}

// Must run before the first effect is cached: with an empty cache SfxCacheGetSlot finds nothing
// and returns -1.
void AuvoSoundManager::SfxCacheReset()
{
    m_sfxCache.assign(SfxCacheSize, SSfxCacheEntry());
}

void AuvoSoundManager::SfxCacheInsert(SoundId id, int slot)
{
    // Ages stop at the largest value: free slots start there and must stay the oldest.
    for (SSfxCacheEntry& entry : m_sfxCache)
        if (entry.age < 2147483647)
            ++entry.age;
    // Set after the ageing above, so the new entry is the youngest. At age 0 it cannot be evicted
    // until another insert raises it to 1.
    if (slot >= 0 && std::size_t(slot) < m_sfxCache.size()) {
        m_sfxCache[std::size_t(slot)].id = id;
        m_sfxCache[std::size_t(slot)].age = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Per-sound operations

int AuvoSoundManager::LiveEmitters(SoundId id, auvo::EmitterHandle* out)
{
    // Needs a non-null id and an array of at least m_queryLimit handles. Returns how many were
    // filled in, 0 when the sound has no data loaded.
    SoundInfo& info = Entry(id)->second;
    return info.data ? m_engine->GetEmitterHandles(*info.data, out, m_queryLimit) : 0;
}

// Stops one emitter of a sound, or all of them for -1. The methods with an emitter id share this
// rule: the loop over live emitters takes any negative id as "all", the loop over tracked ones
// only -1.
void AuvoSoundManager::StopByHandleId(SoundId id, SoundEmitterId emitterId, int fadeMs)
{
    if (!id || !Entry(id)->second.data || !m_engine->IsReady(*Entry(id)->second.data))
        return;
    const float fade = fadeMs / 1000.0f;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (emitterId < 0 || live[i].GetId() == emitterId)
            m_engine->Stop(live[i], fade);
    // Tracked loops are stopped through their own handles too, which also reaches one that the
    // limited query did not return. After an erase the next entry moves to index i, so i advances
    // only when nothing was removed.
    for (std::size_t i = 0; i < m_tracked.size();) {
        STrackedEmitter& t = m_tracked[i];
        if (t.id == id && (t.emitter.GetId() == emitterId || emitterId == -1)) {
            m_engine->Stop(t.emitter, fade);
            m_tracked.erase(m_tracked.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void AuvoSoundManager::PauseByHandleId(SoundId id, SoundEmitterId emitterId, int fadeMs)
{
    if (!id || !Entry(id)->second.data)
        return;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (emitterId < 0 || live[i].GetId() == emitterId)
            m_engine->Pause(live[i], fadeMs / 1000.0f);
    // Clearing the bit makes the pause last: when a mute is lifted later, ShadowMusic leaves this
    // loop paused.
    for (STrackedEmitter& t : m_tracked)
        if (t.id == id && (t.emitter.GetId() == emitterId || emitterId == -1))
            t.flags &= std::uint8_t(~1u);
}

// The fade is in seconds here, while the stop and pause methods take milliseconds. Nothing is
// resumed while the master is off.
void AuvoSoundManager::ResumeByHandleId(SoundId id, SoundEmitterId emitterId, float fadeSeconds)
{
    if (!id || !Entry(id)->second.data || !m_masterOn)
        return;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (emitterId < 0 || live[i].GetId() == emitterId)
            m_engine->Resume(live[i], fadeSeconds);
    for (STrackedEmitter& t : m_tracked)
        if (t.id == id && (t.emitter.GetId() == emitterId || emitterId == -1))
            t.flags |= 1;
}

// Applies one engine setter, such as SetPitch or SetGain, with no ramp. A tracked loop may be
// reached by both loops; it then gets the same value twice, which changes nothing.
void AuvoSoundManager::SetOnEmitters(SoundId id, SoundEmitterId emitterId, EmitterSetter set,
                                     float value)
{
    if (!id || !Entry(id)->second.data)
        return;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (emitterId < 0 || live[i].GetId() == emitterId)
            (m_engine->*set)(live[i], value, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (t.id == id && (t.emitter.GetId() == emitterId || emitterId == -1))
            (m_engine->*set)(t.emitter, value, 0.0f);
}

void AuvoSoundManager::SetPitchByHandleId(SoundId id, SoundEmitterId emitterId, float pitch)
{
    SetOnEmitters(id, emitterId, &auvo::AuvoEngine::SetPitch, pitch);
}

void AuvoSoundManager::SetVolumeByHandleId(SoundId id, SoundEmitterId emitterId, float gain)
{
    SetOnEmitters(id, emitterId, &auvo::AuvoEngine::SetGain, gain);
}

bool AuvoSoundManager::IsPlayingByHandleId(SoundId id, SoundEmitterId emitterId)
{
    if (!id || !Entry(id)->second.data)
        return false;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if ((emitterId < 0 || live[i].GetId() == emitterId) && m_engine->IsPlaying(live[i]))
            return true;
    // A loop paused by a mute still counts as playing, because its bit stays set. StartMusic
    // therefore does not start a muted music again, and the effect cache does not evict a muted
    // loop.
    for (const STrackedEmitter& t : m_tracked)
        if (t.id == id && (t.emitter.GetId() == emitterId || emitterId == -1) && (t.flags & 1))
            return true;
    return false;
}

void AuvoSoundManager::SetSoundPositionByHandleId(SoundId id, SoundEmitterId emitterId,
                                                  const Vector3& position)
{
    if (!id || !Entry(id)->second.data)
        return;
    // Only emitters that play at this moment are moved; a paused one keeps its old position.
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if ((emitterId < 0 || live[i].GetId() == emitterId) && m_engine->IsPlaying(live[i]))
            m_engine->Set3DEmitterPosition(live[i], position.X, position.Y, position.Z);
}

// Changes the engine's loop setting only. Whether an emitter is in m_tracked was settled when it
// started and does not change here.
void AuvoSoundManager::SetLoopByHandleId(SoundId id, SoundEmitterId emitterId, bool loop)
{
    if (!id || !Entry(id)->second.data)
        return;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (emitterId < 0 || live[i].GetId() == emitterId)
            m_engine->SetLoop(live[i], loop);
}

// Needs an exact emitter id; a negative one sets nothing. The result tells that the sound has data
// loaded, not that a matching emitter was found.
bool AuvoSoundManager::SetUserData(SoundId id, SoundEmitterId emitterId, int value)
{
    if (!id || !Entry(id)->second.data)
        return false;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i) {
        if (emitterId >= 0 && live[i].GetId() == emitterId) {
            auvo::EmitterHandleUserData data = value;
            m_engine->SetUserData(live[i], data);
            break;
        }
    }
    return true;
}

// Returns -1 when the sound, its data or the emitter is not found, so a stored value of -1 cannot
// be told apart from that.
int AuvoSoundManager::GetUserData(SoundId id, SoundEmitterId emitterId)
{
    if (!id || emitterId < 0 || !Entry(id)->second.data)
        return -1;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (live[i].GetId() == emitterId)
            return m_engine->GetUserData(live[i]);
    return -1;
}

void AuvoSoundManager::SetInteractiveMusicState(SoundId id, const char* state)
{
    if (!id || !Entry(id)->second.data)
        return;
    auvo::EmitterHandle live[MaxQueryLimit];
    const int n = LiveEmitters(id, live);
    for (int i = 0; i < n; ++i)
        if (m_engine->IsPlaying(live[i]))
            m_engine->SetInteractiveMusicState(live[i], state);
    // Tracked loops get the state even while paused, so a muted music is already in the right
    // state when it is heard again.
    for (STrackedEmitter& t : m_tracked)
        if (t.id == id)
            m_engine->SetInteractiveMusicState(t.emitter, state);
}

// An unknown name gives a null id, which the overload above ignores.
void AuvoSoundManager::SetInteractiveMusicState(const char* name, const char* state)
{
    SetInteractiveMusicState(Lookup(name), state);
}

// Does nothing while the master is off: a tracked loop stays in the list and can be heard again
// once the master volume returns.
void AuvoSoundManager::Stop(SoundId id, int fadeMs)
{
    if (id && m_masterOn)
        StopByHandleId(id, -1, fadeMs);
}

void AuvoSoundManager::Pause(SoundId id, int fadeMs)
{
    PauseByHandleId(id, -1, fadeMs);
}

void AuvoSoundManager::Resume(SoundId id)
{
    ResumeByHandleId(id, -1, 0.0f);
}

void AuvoSoundManager::SetSoundPosition(SoundId id, const Vector3& position)
{
    SetSoundPositionByHandleId(id, -1, position);
}

void AuvoSoundManager::SetLoop(SoundId id, bool loop)
{
    SetLoopByHandleId(id, -1, loop);
}

// ---------------------------------------------------------------------------------------------
// Queries

bool AuvoSoundManager::IsPlaying(SoundId id)
{
    return IsPlayingByHandleId(id, -1);
}

bool AuvoSoundManager::IsPlaying(const char* name)
{
    SoundId id = Lookup(name);
    return id ? IsPlaying(id) : false;
}

// Asks the engine alone, so unlike the per-sound query it does not count loops that a mute has
// paused.
bool AuvoSoundManager::IsPlaying()
{
    auvo::EmitterHandle all[MaxQueryLimit];
    const int n = m_engine->GetAllEmitters(all, m_queryLimit);
    for (int i = 0; i < n; ++i)
        if (m_engine->IsPlaying(all[i]))
            return true;
    return false;
}

int AuvoSoundManager::GetEmittersCount()
{
    auvo::EmitterHandle all[MaxQueryLimit];
    return m_engine->GetAllEmitters(all, m_queryLimit);
}

float AuvoSoundManager::GetSoundVolume(int group)
{
    return m_engine->GetGroupGain(group);
}

float AuvoSoundManager::GetMasterVolume()
{
    return m_engine->GetMasterGain();
}

// ---------------------------------------------------------------------------------------------
// Groups

void AuvoSoundManager::PauseAllSounds()
{
    m_engine->PauseAllEmitters(MaskAll, 0.0f);
    // Without this, the end of a later or current mute would start these loops again. The narrower
    // pause methods below do the same for their own groups.
    for (STrackedEmitter& t : m_tracked)
        t.flags &= std::uint8_t(~1u);
}

void AuvoSoundManager::PauseAllSFX()
{
    m_engine->PauseAllEmitters(MaskEffects, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (Entry(t.id)->second.group == 1)
            t.flags &= std::uint8_t(~1u);
}

void AuvoSoundManager::PauseAllMusics()
{
    m_engine->PauseAllEmitters(MaskMusic, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (Entry(t.id)->second.group == 2)
            t.flags &= std::uint8_t(~1u);
}

void AuvoSoundManager::PauseAllNonMusic()
{
    m_engine->PauseAllEmitters(MaskNonMusic, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (Entry(t.id)->second.group != 2)
            t.flags &= std::uint8_t(~1u);
}

void AuvoSoundManager::ResumeAllSounds()
{
    m_engine->ResumeAllEmitters(MaskAll, 0.0f);
    for (STrackedEmitter& t : m_tracked) {
        if (GroupInMask(Entry(t.id)->second.group, m_shadowMask))  // still muted (see Play)
            m_engine->Pause(t.emitter, 0.0f);
        // Set for muted loops as well, so they play as soon as their group is restored.
        t.flags |= 1;
    }
}

void AuvoSoundManager::ResumeAllSFX()
{
    m_engine->ResumeAllEmitters(MaskEffects, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (Entry(t.id)->second.group == 1)
            t.flags |= 1;
}

void AuvoSoundManager::ResumeAllNonMusic()
{
    m_engine->ResumeAllEmitters(MaskNonMusic, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (Entry(t.id)->second.group != 2)
            t.flags |= 1;
}

void AuvoSoundManager::ResumeAllMusics()
{
    // The state is refreshed just before it is read. When the method returns early, the tracked
    // music keeps its bits and stays as it was.
    if (cMediaPlayer::Singleton) {
        cMediaPlayer::Singleton->UpdatePlayState();
        if (cMediaPlayer::Singleton->GetPlayState() == 1)
            return;  // the user's own music plays instead
    }
    // The volume from the settings is applied before the emitters resume, so the music does not
    // come back at an older level.
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->SetSoundVolume(2, CGameSettings::Singleton->m_musicVolume, 0.0f);
    m_engine->ResumeAllEmitters(MaskMusic, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        if (Entry(t.id)->second.group == 2)
            t.flags |= 1;
}

// Stops and forgets the tracked loops whose group satisfies the predicate. With GroupInMask and
// mask 2 those are the effect loops; with GroupNotInMask and mask 4 everything but music.
void AuvoSoundManager::StopTrackedWhere(bool (*matches)(int group, std::uint32_t mask),
                                        std::uint32_t mask)
{
    for (std::size_t i = 0; i < m_tracked.size();) {
        STrackedEmitter& t = m_tracked[i];
        if (matches(Entry(t.id)->second.group, mask)) {
            m_engine->Stop(t.emitter, 0.0f);
            m_tracked.erase(m_tracked.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// Emptying m_tracked matters as much as stopping: ShadowMusic plays what is still in the list when
// a mute ends.
void AuvoSoundManager::StopAllSounds()
{
    FreeVoiceItem();
    m_engine->StopAllEmitters(MaskAll, 0.0f);
    for (STrackedEmitter& t : m_tracked)
        m_engine->Stop(t.emitter, 0.0f);
    m_tracked.clear();
}

void AuvoSoundManager::StopAllSFX()
{
    m_engine->StopAllEmitters(MaskEffects, 0.0f);
    StopTrackedWhere(&GroupInMask, MaskEffects);
}

void AuvoSoundManager::StopAllMusics()
{
    m_engine->StopAllEmitters(MaskMusic, 0.0f);
    StopTrackedWhere(&GroupInMask, MaskMusic);
}

// The voice data stays held after this; UpdateVoiceItems releases it once the emitter no longer
// plays.
void AuvoSoundManager::StopAllVoices()
{
    m_engine->StopAllEmitters(MaskVoice, 0.0f);
}

// keepMask governs only the tracked loops. With 4, the music entries stay in the list, while loops
// of other groups are stopped and dropped. The engine-wide stops above that step do not look at
// it.
void AuvoSoundManager::StopAllPlayingSounds(std::uint32_t keepMask)
{
    m_engine->StopAllEmitters(MaskNonMusic, 0.0f);
    m_engine->StopAllEmitters(MaskVoice, 0.2f);
    StopTrackedWhere(&GroupNotInMask, keepMask);
}

// Stops the tracked loops, the recorded sounds and the voices. The data sources stay loaded in the
// table, so a later play needs no new load.
void AuvoSoundManager::ReleaseSounds()
{
    for (STrackedEmitter& t : m_tracked)
        m_engine->Stop(t.emitter, 0.0f);
    m_tracked.clear();
    StopRecordingSounds(true);
}

// Ends the recording and empties the list in either case. With false the recorded sounds play on
// but can no longer be stopped through it. Voices stop both ways.
void AuvoSoundManager::StopRecordingSounds(bool stopThem)
{
    m_recording = false;
    std::vector<SRecordedSound> recorded;
    recorded.swap(m_recorded);
    if (stopThem)
        for (const SRecordedSound& r : recorded)
            StopByHandleId(r.id, r.emitterId, 0);
    StopAllVoices();
}

// ---------------------------------------------------------------------------------------------
// Shadowing. Each group of the mask is muted or restored on its own: a group that becomes
// muted records which of its tracked emitters play and pauses them; a group that stays muted
// keeps that record (pausing again changes nothing); a group that is restored plays its
// tracked emitters again and leaves paused those that were not playing.

void AuvoSoundManager::ShadowMusic(bool shadow, std::uint32_t mask)
{
    // The old mask is kept so that the sets below can tell a group that changes from one that
    // stays as it was.
    const std::uint32_t before = m_shadowMask;
    if (shadow) {
        m_shadowMask |= mask;
        if ((mask & MaskMusic) && m_musicShadowCount < 127)
            ++m_musicShadowCount;
    } else {
        if ((mask & MaskMusic) && m_musicShadowCount > 0)
            --m_musicShadowCount;
        // Music mutes are counted, other groups are not. Two requests to mute music bring the
        // count to 2; the first lift leaves 1 and puts the music bit back, and only the second
        // restores the music. For effects a single lift is enough.
        m_shadowMask &= ~mask;
        if (m_musicShadowCount > 0)
            m_shadowMask |= MaskMusic;
    }
    m_shadowActive = (m_shadowMask & mask) != 0;
    vantry::os::Printer::logf("SHADOW SOUNDS: %s; SOUND GROUPS MASK: %d", m_shadowActive ? "ENABLED" : "DISABLED",
                              int(m_shadowMask));

    // With music already muted (4) and a request to mute 6, the new mask is 6, so muting is 2,
    // stillMuted is 4 and restoring is 0. No group falls into two of the sets.
    const std::uint32_t muting = m_shadowMask & mask & ~before;
    const std::uint32_t stillMuted = m_shadowMask & mask & before;
    const std::uint32_t restoring = before & mask & ~m_shadowMask;
    for (STrackedEmitter& t : m_tracked) {
        const int group = Entry(t.id)->second.group;
        if (GroupInMask(group, muting)) {
            // The playing state must be read before the pause, since afterwards the emitter would
            // no longer report that it plays. The other flag bits are kept.
            t.flags = std::uint8_t((t.flags & ~1u) | (m_engine->IsPlaying(t.emitter) ? 1u : 0u));
            m_engine->Pause(t.emitter, 0.0f);
        } else if (GroupInMask(group, stillMuted)) {
            m_engine->Pause(t.emitter, 0.0f);
        } else if (GroupInMask(group, restoring)) {
            // Looping is passed as true because tracked emitters are loops. One that was not meant
            // to play is paused again at once.
            m_engine->Play(t.emitter, true, 0.0f);
            if (!(t.flags & 1))
                m_engine->Pause(t.emitter, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Volumes, pitch, listener

void AuvoSoundManager::SetSoundVolume(int group, float volume, float rampSeconds)
{
    // The engine takes a mask here, so the group number is turned into its bit. The mute logic
    // below acts only when the volume crosses zero: going from 0.5 to 0.3 changes the gain alone.
    m_engine->SetGroupGain(GroupBit(group), volume, rampSeconds);
    const bool on = volume > 0.0f;
    if (group == 2) {
        // Compares with the old m_musicOn, which is updated only afterwards. While the master is
        // off just the flag changes. If music is switched off in that time, SetMasterVolume does
        // not lift its mute, and the next non-zero music volume does; the count of music mutes
        // stays balanced.
        if (m_musicOn && !on && m_masterOn)
            ShadowMusic(true, MaskMusic);
        else if (!m_musicOn && on && m_masterOn)
            ShadowMusic(false, MaskMusic);
        m_musicOn = on;
    } else if (group == 1) {
        if (m_effectsOn && !on && m_masterOn)
            ShadowMusic(true, MaskEffects);
        else if (!m_effectsOn && on && m_masterOn)
            ShadowMusic(false, MaskEffects);
        m_effectsOn = on;
    } else if (group == 3) {
        // Voice has no mute to apply: the flag only keeps new voices from starting.
        m_voiceOn = on;
    }
}

void AuvoSoundManager::SetMasterVolume(float volume, float rampSeconds)
{
    m_engine->SetMasterGain(volume, rampSeconds);
    const bool on = volume > 0.0f;
    // Only groups whose own volume is on are muted or restored here. A group at zero already holds
    // its own mute, which must outlast the master's return.
    if (on && !m_masterOn) {
        if (m_musicOn)
            ShadowMusic(false, MaskMusic);
        if (m_effectsOn)
            ShadowMusic(false, MaskEffects);
    } else if (!on && m_masterOn) {
        if (m_musicOn)
            ShadowMusic(true, MaskMusic);
        if (m_effectsOn)
            ShadowMusic(true, MaskEffects);
    }
    m_masterOn = on;
}

// Reaches the effects that exist now; one started later begins at pitch 1 in StartEmitter.
// Emitters that already have the pitch are left alone.
void AuvoSoundManager::SetGlobalPitch(float pitch)
{
    auvo::EmitterHandle all[MaxQueryLimit];
    const int n = m_engine->GetAllEmitters(all, m_queryLimit);
    for (int i = 0; i < n; ++i)
        if (m_engine->GetGroup(all[i]) == 1 && m_engine->GetPitch(all[i]) != pitch)
            m_engine->SetPitch(all[i], pitch, 0.0f);
}

void AuvoSoundManager::SetListenerPos(const Vector3& position, const Vector3& front,
                                      const Vector3& up)
{
    m_listenerPos[0] = position.X;
    m_listenerPos[1] = position.Y;
    m_listenerPos[2] = position.Z;
    m_engine->Set3DListenerPosition(position.X, position.Y, position.Z);
    m_engine->Set3DListenerOrientation(front.X, front.Y, front.Z, up.X, up.Y, up.Z);
}

// ---------------------------------------------------------------------------------------------
// Voice

float AuvoSoundManager::PlayVoice(const char* fileName)
{
    // Returns the length of the voice in milliseconds, so 2.5 seconds give 2500, or -1 when none
    // was started. With voice off, a line that is already playing goes on.
    if (!m_voiceOn)
        return -1.0f;
    // One voice plays at a time. The old one ends before the name is checked, so a null name
    // silences the current voice.
    FreeVoiceItem();
    if (!fileName)
        return -1.0f;
    m_voiceData.reset(
        new auvo::DataHandle(auvo::AuvoUtils::LoadDataSourceFromFile(fileName, 1, 3)));
    if (!m_engine->IsReady(*m_voiceData))
        return -1.0f;
    m_voiceEmitter = m_engine->CreateEmitter(*m_voiceData, 2, nullptr);
    m_engine->Set3DEmitterParameterf(m_voiceEmitter, 2, Unattenuated);
    m_engine->Set3DEmitterParameteri(m_voiceEmitter, 0, 1);
    m_engine->SetPitch(m_voiceEmitter, 1.0f, 0.0f);
    m_engine->SetGroup(m_voiceEmitter, 3);
    m_engine->Play(m_voiceEmitter, false, 0.0f);
    return m_engine->GetDuration(*m_voiceData) * 1000.0f;
}

// Turns a string key into a file name and plays it: STR_HELLO plays HELLO.wav. Returns what
// PlayVoice returns, or -1 for a null, too short or too long key.
float AuvoSoundManager::PlayVoiceByStringName(const char* key)
{
    // "STR_" is dropped unexamined; the rest and ".wav" must fit 75 characters.
    const std::size_t MaxRest = 71;
    if (!key)
        return -1.0f;
    // Reads at most 76 characters, one more than the longest valid key of 75, which is enough to
    // see that a key is too long. The lower bound of 4 keeps key + 4 inside the string.
    const std::size_t length = strnlen(key, 4 + MaxRest + 1);
    if (length < 4 || length - 4 > MaxRest) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Voice key %.*s... is too %s to name a voice file", 8, key,
                                  length < 4 ? "short" : "long");
        return -1.0f;
    }
    // 71 characters, the 4 of the extension and the terminator make 76, so the longest accepted
    // key is not cut.
    char fileName[MaxRest + 5];
    std::snprintf(fileName, sizeof fileName, "%s.wav", key + 4);
    return PlayVoice(fileName);
}

// Held data is the sign that a voice exists. The emitter is stopped before its data is released,
// and the handle is emptied so that it cannot refer to the old voice. Calling it without a voice
// does no harm.
void AuvoSoundManager::FreeVoiceItem()
{
    if (m_voiceData) {
        if (m_engine->IsPlaying(m_voiceEmitter))
            m_engine->Stop(m_voiceEmitter, 0.0f);
        m_voiceData.reset();
    }
    m_voiceEmitter = auvo::EmitterHandle();
}

void AuvoSoundManager::FreeAllVoiceItems()
{
    FreeVoiceItem();
}

// Releases the data of a voice that has ended by itself. It has to be called from time to time;
// otherwise the data stays held until the next voice or StopAllSounds frees it.
void AuvoSoundManager::UpdateVoiceItems()
{
    if (m_voiceData && !m_engine->IsPlaying(m_voiceEmitter)) {
        m_voiceData.reset();
        m_voiceEmitter = auvo::EmitterHandle();
    }
}
