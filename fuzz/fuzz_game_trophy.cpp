// The achievements save over arbitrary bytes: a file that reads is written, and what is
// written reads back and writes the same bytes again.
#include "fuzz/FuzzTarget.h"
#include "game/script/CGameTrophy.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

OV_FUZZ_TARGET(fuzz_game_trophy)
{
    CGameTrophy trophies;
    if (!trophies.Deserialize(data, size))
        return 0;
    const std::vector<std::uint8_t> written = trophies.Serialize();
    CGameTrophy again;
    if (!again.Deserialize(written.data(), written.size()) || again.Serialize() != written)
        std::abort(); // our own save must read back unchanged
    return 0;
}
