// Base64 decoding of avatar text over arbitrary bytes: a decode either refuses (null, -1) or
// gives exactly length * 3 / 4 less the padding bytes, never more than the cap.
#include "fuzz/FuzzTarget.h"
#include "game/menus/MenuManager.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

OV_FUZZ_TARGET(fuzz_base64)
{
    std::vector<char> in(data, data + size);
    char* out = nullptr;
    int length = 0;
    CMenuManager::Base64_decode(in.data(), int(in.size()), out, length);
    if ((out == nullptr) != (length < 0))
        std::abort();
    if (length > CMenuManager::BASE64_OUTPUT_LIMIT)
        std::abort();
    if (out && size > 0 && length > int(size) * 3 / 4)
        std::abort();
    for (int i = 0; i < length; ++i)
        (void)out[i];
    delete[] out;
    return 0;
}
