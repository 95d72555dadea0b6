// Native music files over arbitrary bytes: reading, decoding with state requests, rewinds and
// resets, for both segment readers.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "fuzz/FuzzTarget.h"

// Opens a stream over the input, puts a stream cursor on it and a decoder cursor on that, then
// pulls sound through the decoder cursor while changing state, rewinding and resetting in between.
OV_FUZZ_TARGET(fuzz_qmf)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size > (1u << 20))
        return 0;
    auvo::StreamMemoryBufferParams params;
    params.buffer = const_cast<uint8_t*>(data);
    params.size = static_cast<int>(size);
    auvo::StreamInterface* stream = auvo::StreamMemoryBufferFactory(&params);
    auvo::DecoderInterface* decoder = auvo::DecoderNativeFactory(nullptr);
    auvo::StreamCursorInterface* sc = stream->CreateNewCursor();
    if (sc) {
        auto* cursor = static_cast<auvo::DecoderNativeCursor*>(decoder->CreateNewCursor(sc));
        std::vector<uint8_t> out(8192);
        const char* names[] = {"calm", "alert", "third", "x"};
        for (int i = 0; i < 48 && cursor->HasData(); ++i) {
            // Requests fall at rounds 1, 6, 11 and 16 ("calm", "alert", "third", "x"), then the
            // names come round again from 21.
            if (i % 5 == 1)
                cursor->SetInteractiveMusicState(names[(i / 5) % 4]);
            // Sizes run from 256 to 256 + 97 * 12 = 1420 bytes, well inside the 8192-byte buffer.
            cursor->Decode(out.data(), 256 + 97 * (i % 13));
            if (i % 11 == 10)
                cursor->Rewind(cursor->GetRewindLimit() / 2);
            if (i == 30)
                cursor->Reset();
        }
        // The decoder cursor was made over the stream cursor, so it goes first.
        decoder->DestroyCursor(cursor);
        stream->DestroyCursor(sc);
    }
    auvo::AuvoDelete(decoder);
    auvo::AuvoDelete(stream);
    return 0;
}
