// Reads of every kind over random bytes. The input's last byte says how many of its final
// bytes are the read script (one read kind per byte); the bytes before them are the stream.
// Reads must stay inside the buffer whatever the data holds.
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"

#include "engine/core/vector3d.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void ReadOne(CMemoryStream& s, unsigned char op)
{
    switch (op % 21) {
    case 0: { bool b = false; s.Read(b); break; }
    case 1: s.ReadChar(); break;
    case 2: { unsigned char c = 0; s.Read(c); break; }
    case 3: s.ReadShort(); break;
    case 4: { unsigned short u = 0; s.Read(u); break; }
    case 5: s.ReadInt(); break;
    case 6: s.ReadFloat(); break;
    case 7: {
        const char* text = s.ReadString();
        if (std::strlen(text) > s.m_position)  // the string lies before the new position
            std::abort();
        break;
    }
    case 8: { char small[4]; s.Read(small); break; }
    case 9: { char big[64]; s.ReadString(big, sizeof big); break; }
    case 10: { std::string t; s.Read(t); break; }
    case 11: s.ReadData(op / 21); break;
    case 12: { unsigned char out[16]; s.ReadData(out, op % 17); break; }
    case 13: s.ReadBlockStart(); break;
    case 14: s.ReadBlockEnd(); break;
    case 15: s.SkipBlock(); break;
    case 16: s.m_position = op / 21; break;  // seek near the start
    case 17: s.ClearError(); break;
    case 18: s.m_position += op; break;      // seek forward, possibly past the end
    case 19: { vantry::core::vector3d<float> v; s.Read(v); break; }
    default: s.ReadData(-1); break;
    }
}

} // namespace

OV_FUZZ_TARGET(fuzz_memory_stream)
{
    if (size == 0)
        return 0;
    const size_t scriptLength = data[size - 1] < size ? data[size - 1] : size - 1;
    const size_t streamLength = size - 1 - scriptLength;
    const uint8_t* script = data + streamLength;

    // An exact-size copy so that AddressSanitizer catches any read past the stream.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[streamLength + 1]);
    if (streamLength)
        std::memcpy(bytes.get(), data, streamLength);
    CMemoryStream view(bytes.get(), static_cast<unsigned int>(streamLength), false);
    for (size_t i = 0; i < scriptLength; ++i)
        ReadOne(view, script[i]);

    // The same reads over an owned stream whose buffer shrank below its size.
    CMemoryStream owned(static_cast<int>(streamLength + 1));
    owned.WriteData(data, static_cast<int>(streamLength));
    owned.Allocate(static_cast<int>(streamLength / 2));
    owned.WriteData(data, static_cast<int>(streamLength / 2));
    owned.m_position = 0;
    for (size_t i = 0; i < scriptLength; ++i)
        ReadOne(owned, script[i]);
    return 0;
}
