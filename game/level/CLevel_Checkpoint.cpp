// The level's share of a checkpoint. The stream comes from the save folder: every count,
// index and name is checked before it is used, and a share that does not read is refused
// whole before it changes the level's scene (the zones and the player read last).
#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/sound/AuvoSoundManager.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

bool CLevel::Save(CMemoryStream* stream) const
{
    stream->WriteInt(m_elapsedTime);
    stream->Write(static_cast<unsigned char>(m_fogColor.getAlpha()));
    stream->Write(static_cast<unsigned char>(m_fogColor.getRed()));
    stream->Write(static_cast<unsigned char>(m_fogColor.getGreen()));
    stream->Write(static_cast<unsigned char>(m_fogColor.getBlue()));
    stream->WriteFloat(m_fogNear);
    stream->WriteFloat(m_fogFar);
    // The terrain's type id, which Load gives back to SetCurrentTerrainType.
    stream->WriteInt(m_currentTerrain);
    stream->WriteInt(m_currentSkyBox);
    stream->WriteInt(m_objectiveStringId);
    // Only a music still playing is started again by the checkpoint: one that has run out
    // (or was never heard) is saved as none.
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    const bool playing = !m_musicName.empty() && (sounds == nullptr || sounds->IsPlaying(m_musicName.c_str()));
    const std::string music = playing && m_musicName.size() <= static_cast<std::size_t>(MUSIC_NAME_MAX) ? m_musicName : "";
    stream->WriteData(music.c_str(), static_cast<int>(music.size()) + 1);
    stream->Write(static_cast<unsigned char>(m_musicFlag ? 1 : 0));
    stream->WriteInt(static_cast<int>(m_messageLog.size()));
    for (const SLogMessage& message : m_messageLog) {
        stream->WriteInt(message.key);
        stream->WriteInt(static_cast<int>(message.values.size()));
        for (int v : message.values)
            stream->WriteInt(v);
    }
    stream->WriteFloat(m_lodRadius);
    for (int i = LOD_TABLE_SIZE - 1; i >= 0; --i)
        stream->WriteFloat(m_lodTable[i]);
    stream->WriteInt(CHECKPOINT_MARKER);
    m_zonesManager->SaveSave(stream);
    if (m_player != nullptr)
        m_player->SaveSave(stream);
    return !stream->HasError();
}

namespace {

unsigned int BytesLeft(const CMemoryStream& stream)
{
    return static_cast<unsigned int>(stream.m_size) - stream.m_position;
}

// A zero-terminated name of at most `max` bytes; false when it is longer or not terminated.
bool ReadMusicName(CMemoryStream* stream, std::string& name, int max)
{
    name.clear();
    for (int i = 0; i <= max; ++i) {
        const char c = stream->ReadChar();
        if (stream->HasError())
            return false;
        if (c == '\0')
            return true;
        name.push_back(c);
    }
    return false;
}

} // namespace

bool CLevel::Load(CMemoryStream* stream)
{
    // Read everything that is the level's own first, then apply it.
    const int elapsed = stream->ReadInt();
    unsigned char argb[4] = {0, 0, 0, 0};
    for (unsigned char& c : argb)
        stream->Read(c);
    const float fogNear = stream->ReadFloat();
    const float fogFar = stream->ReadFloat();
    const int terrain = stream->ReadInt();
    const int skyBox = stream->ReadInt();
    const int objective = stream->ReadInt();
    std::string music;
    if (!ReadMusicName(stream, music, MUSIC_NAME_MAX)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Checkpoint: the music name does not read");
        return false;
    }
    unsigned char musicFlag = 0;
    stream->Read(musicFlag);
    if (stream->HasError() || skyBox < -1 || skyBox >= static_cast<int>(m_skyBoxes.size())) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Checkpoint: sky box %d outside the level's %d", skyBox,
                                  static_cast<int>(m_skyBoxes.size()));
        return false;
    }
    const int messages = stream->ReadInt();
    if (stream->HasError() || messages < 0 || static_cast<unsigned int>(messages) > BytesLeft(*stream) / 8u)
        return false;
    std::vector<SLogMessage> log;
    for (int i = 0; i < messages; ++i) {
        SLogMessage message{stream->ReadInt(), {}};
        const int values = stream->ReadInt();
        if (stream->HasError() || values < 0 || static_cast<unsigned int>(values) > BytesLeft(*stream) / 4u)
            return false;
        for (int v = 0; v < values; ++v)
            message.values.push_back(stream->ReadInt());
        log.push_back(std::move(message));
    }
    const float band = stream->ReadFloat();
    float table[LOD_TABLE_SIZE];
    for (int i = LOD_TABLE_SIZE - 1; i >= 0; --i)
        table[i] = stream->ReadFloat();
    stream->ReadInt();  // the marker, not compared
    if (stream->HasError())
        return false;

    SetFogColor(vantry::video::SColor(argb[1], argb[2], argb[3], argb[0]));  // stored alpha first
    SetFogDistance(fogNear, fogFar);
    SetCurrentTerrainType(terrain);
    m_currentSkyBox = skyBox;
    if (skyBox != -1) {
        for (std::size_t i = 0; i < m_skyBoxes.size(); ++i) {
            if (m_skyBoxes[i] != nullptr)
                m_skyBoxes[i]->setVisible(static_cast<int>(i) == skyBox);
        }
    }
    // A status line that showed the objective shows the one the checkpoint brings back.
    if (m_statusFollowsObjective || (m_objectiveStringId != -1 && m_statusStringId == m_objectiveStringId))
        m_statusStringId = objective;
    m_objectiveStringId = objective;
    m_statusFollowsObjective = false;
    m_musicName = music;
    m_musicFlag = musicFlag != 0;
    if (!music.empty() && AuvoSoundManager::Singleton != nullptr) {
        AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
        sounds->Play(sounds->GetSoundIdFromName(music.c_str()), m_musicFlag, 0, 1, false);
    }
    if (m_elapsedTime == 0)
        m_elapsedTime = elapsed;
    m_messageLog = std::move(log);
    m_lodRadius = band;
    std::copy(std::begin(table), std::end(table), m_lodTable);
    if (!m_zonesManager->SaveLoad(stream))
        return false;
    if (m_player != nullptr)
        m_player->SaveLoad(stream);
    return !stream->HasError();
}
