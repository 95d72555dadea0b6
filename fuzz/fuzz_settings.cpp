// "settings.dat" reader over arbitrary bytes. A file that is accepted must be exactly what the
// writer makes of the settings it gave: every field is checked, so nothing else passes.
#include "game/app/CGameSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
