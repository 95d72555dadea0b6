// The achievements' statistics block of a checkpoint over arbitrary bytes, then a level's worth
// of statistics events and frames from the bytes after it. A block that reads is written, and
// what is written reads back and writes the same bytes again; the events and frames never
// index a row, a counter or the pop-up out of range.
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/script/CGameTrophy.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::uint8_t> TrophyBlockOf(const CGameTrophy& trophy)
{
    CMemoryStream out(64);
    trophy.SaveLevelProgressAndStats(&out);
    return std::vector<std::uint8_t>(out.m_buffer, out.m_buffer + out.m_size);
}

// One event per byte pair: the first byte picks the event, the second is its value.
void TrophyRunEvents(CGameTrophy& trophy, const std::uint8_t* data, std::size_t size)
{
    static const int LibraryIds[] = {15, 15028, 15018, 10011, 2035, 9042, 4108, 4001, 7};
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const int v = data[i + 1];
        const int id = LibraryIds[v % 9];
        switch (data[i] % 12) {
        case 0: trophy.OnMechKilled(); break;
        case 1: trophy.OnPlayerShotHit(v % 9, id); break;
        case 2: trophy.OnProjectileMissed(id); break;
        case 3: trophy.OnExplosionKills(id, v - 100); break;
        case 4: trophy.OnPlayerHealth(float(v), 100.0f); break;
        case 5: trophy.OnPlayerKill((v & 1) != 0, (v & 2) != 0, v >> 2, (v & 4) != 0); break;
        case 6: trophy.OnDeath(id, (v & 1) != 0, LibraryIds[(v / 9) % 9], v % 10); break;
        case 7: trophy.OnHurt(id); break;
        case 8: trophy.m_match.multiplayer = (v & 1) != 0; trophy.m_match.localNetwork = (v & 2) != 0; break;
        case 9: trophy.AchievementDoneByStringId(583 + v % 120); break;
        case 10: trophy.CheckEndLevelTrophy(); break;
        default: trophy.Update(v * 40); break;
        }
    }
}

} // namespace

OV_FUZZ_TARGET(fuzz_trophy_checkpoint)
{
    CMemoryStream in(data, unsigned(size), false);
    CGameTrophy trophy;
    if (!trophy.LoadLevelProgressAndStats(&in))
        return 0;
    const std::vector<std::uint8_t> written = TrophyBlockOf(trophy);
    CMemoryStream again(written.data(), unsigned(written.size()), false);
    CGameTrophy reread;
    if (!reread.LoadLevelProgressAndStats(&again) || TrophyBlockOf(reread) != written)
        std::abort();  // our own block must read back unchanged
    const std::size_t used = std::size_t(in.m_position);
    trophy.LevelAchievementsSetEnabled(true);
    TrophyRunEvents(trophy, data + used, size - used);
    if (trophy.m_popupShowing && (trophy.m_popupIndex < 0 || trophy.m_popupIndex >= CGameTrophy::ACHIEVEMENT_COUNT))
        std::abort();
    return 0;
}
