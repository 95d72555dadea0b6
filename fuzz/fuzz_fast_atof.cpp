// The float reader over arbitrary text from files: it must stay inside the text, read only
// digits, '-', '.' and 'e' runs, and never index past its scaling table.
#include "engine/core/fast_atof.h"
#include "fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

OV_FUZZ_TARGET(fuzz_fast_atof)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* begin = text.c_str();
    const char* end = begin + text.size(); // the first terminator may come earlier
    const char* position = begin;
    while (position < end && *position) {
        float value = 0.f;
        const char* next = vantry::core::fast_atof_move(position, value);
        if (next < position || next > end)
            std::abort();
        position = next == position ? position + 1 : next;
    }
    return 0;
}
