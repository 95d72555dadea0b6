// "settings.dat" reader over arbitrary bytes. A file that is accepted must be exactly what the
// writer makes of the settings it gave: every field is checked, so nothing else passes.
#include "fuzz/FuzzTarget.h"
#include "game/app/CGameSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

OV_FUZZ_TARGET(fuzz_settings)
{
    CGameSettings settings;
    int language = 255;
    bool debug = false;
    if (!settings.Deserialize(data, size, language, debug))
        return 0;
    const std::vector<uint8_t> again = settings.Serialize(language, debug);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) {
        // A float written back differs only for a NaN payload, which the reader refuses.
        std::abort();
    }
    return 0;
}
