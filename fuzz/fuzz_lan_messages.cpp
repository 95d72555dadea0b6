// The match message decoders over arbitrary bytes: the input as it is, then with its first
// byte replaced by every type, so each decoder sees it.
#include "fuzz/FuzzTarget.h"
#include "game/multiplayer/MpMessages.h"

#include <vector>

OV_FUZZ_TARGET(fuzz_lan_messages)
{
    if (size == 0 || size > 4096)
        return 0;
    MpCheckMessage(data, std::uint32_t(size));
    std::vector<std::uint8_t> copy(data, data + size);
    for (int type = 0; type < MP_MESSAGE_COUNT; ++type) {
        copy[0] = std::uint8_t(type);
        MpCheckMessage(copy.data(), std::uint32_t(copy.size()));
    }
    return 0;
}
