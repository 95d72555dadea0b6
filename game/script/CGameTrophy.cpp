#include "game/script/CGameTrophy.h"

#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"

#include <cstdio>

CGameTrophy* CGameTrophy::Singleton = nullptr;
const char* const CGameTrophy::FILE_NAME = "trophy.dat";

namespace {

void PutLE(std::vector<std::uint8_t>& out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}

std::int32_t GetLE(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                        std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

} // namespace

CGameTrophy::CGameTrophy()
{
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        m_achievements[i].index = i;
        m_achievements[i].enabled = i >= 20 ? 1 : 0;
    }
    Singleton = this;
}

CGameTrophy::~CGameTrophy()
{
    if (Singleton == this)
        Singleton = nullptr;
}

std::vector<std::uint8_t> CGameTrophy::Serialize() const
{
    std::vector<std::uint8_t> out;
    out.reserve(FILE_SIZE);
    PutLE(out, VERSION);
    for (const Achievement& a : m_achievements) {
        out.push_back(a.enabled);
        out.push_back(a.done);
        out.push_back(a.shown);
        out.push_back(0);
        PutLE(out, a.index);
    }
    return out;
}

bool CGameTrophy::Deserialize(const std::uint8_t* data, std::size_t size)
{
    if (!data || size != FILE_SIZE || GetLE(data) != VERSION)
        return false;
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        const std::uint8_t* r = data + 4 + 8 * i;
        if (r[0] > 1 || r[1] > 1 || r[2] > 1 || GetLE(r + 4) != i)
            return false;
    }
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        const std::uint8_t* r = data + 4 + 8 * i;
        m_achievements[i].enabled = r[0];
        m_achievements[i].done = r[1];
        m_achievements[i].shown = r[2];
        m_achievements[i].index = i;
    }
    return true;
}

bool CGameTrophy::Load()
{
    const std::string path = SavePathOf(FILE_NAME);
    std::vector<std::uint8_t> image;
    if (!ExistsSaveFile(path))
        return false;
    if (ReadSaveFile(path, image, 4096) && Deserialize(image.data(), image.size()))
        return true;
    std::printf("TROPHY version mismatch!!!\n");
    std::printf("DELETING TROPHY SAVE!!!\n");
    RemoveSaveFile(path);
    return false;
}

bool CGameTrophy::Save()
{
    const std::vector<std::uint8_t> image = Serialize();
    return WriteSaveFile(SavePathOf(FILE_NAME), image.data(), image.size());
}

bool CGameTrophy::Delete()
{
    return RemoveSaveFile(SavePathOf(FILE_NAME));
}

void CGameTrophy::Init(bool unused)
{
    (void)unused;
    // The mine-frame counter (index 12 of the block) is cleared by its own multi-kill window.
    for (int i = 0; i < COUNTER_COUNT; ++i)
        if (i != 12)
            m_counters[i] = 0;
    m_nPlayerDeaths = 0;
    m_nCarsEnabled = 0;
    m_bLowHealth = false;
    m_killsByWeapon.clear();
    m_nShotsFired = 0;
    m_nShotsMissed = 0;
}

void CGameTrophy::LevelAchievementsSetEnabled(bool enabled)
{
    for (int i = 0; i < 20; ++i)
        m_achievements[i].enabled = enabled ? 1 : 0;
}

bool CGameTrophy::SaveLevelProgressAndStats(CMemoryStream* stream) const
{
    if (!stream)
        return false;
    for (std::int32_t c : m_counters)
        stream->WriteInt(c);
    stream->WriteInt(int(m_killsByWeapon.size()));
    for (const auto& entry : m_killsByWeapon) {
        stream->WriteInt(entry.first);
        stream->WriteInt(entry.second);
    }
    stream->WriteInt(m_nShotsFired);
    stream->WriteInt(m_nShotsMissed);
    return true;
}

bool CGameTrophy::LoadLevelProgressAndStats(CMemoryStream* stream)
{
    if (!stream)
        return false;
    std::int32_t counters[COUNTER_COUNT];
    for (std::int32_t& c : counters)
        c = stream->ReadInt();
    const int count = stream->ReadInt();
    const long left = long(stream->m_size) - long(stream->m_position);
    if (stream->HasError() || count < 0 || long(count) * 8 > left)
        return false;
    std::map<std::int32_t, std::int32_t> kills;
    for (int i = 0; i < count; ++i) {
        const std::int32_t weapon = stream->ReadInt();
        kills[weapon] = stream->ReadInt();
    }
    const std::int32_t fired = stream->ReadInt();
    const std::int32_t missed = stream->ReadInt();
    if (stream->HasError())
        return false;
    for (int i = 0; i < COUNTER_COUNT; ++i)
        m_counters[i] = counters[i];
    for (const auto& entry : kills)
        m_killsByWeapon[entry.first] = entry.second;
    m_nShotsFired = fired;
    m_nShotsMissed = missed;
    return true;
}
