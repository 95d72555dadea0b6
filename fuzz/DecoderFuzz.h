// Shared body of the sound decoder fuzz targets: over arbitrary bytes held by a memory stream,
// a cursor decodes with and without the loop flag, seeks inside, at and past the end, resets
// and decodes again.
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace fuzzing {

inline int fuzzDecoder(auvo::DecoderInterface* decoder, const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    auvo::StreamMemoryBufferParams params;
    params.buffer = const_cast<uint8_t*>(data);
    params.size = static_cast<int>(size);
    auvo::StreamInterface* stream = auvo::StreamMemoryBufferFactory(&params);
    auvo::StreamCursorInterface* sc = stream ? stream->CreateNewCursor() : nullptr;
    if (sc && decoder) {
        for (int pass = 0; pass < 2; ++pass) {
            auvo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(sc);
            if (!cursor)
                continue;
            std::vector<uint8_t> out(4096);
            cursor->SetLoop(pass == 1);
            for (int i = 0; i < 64 && cursor->HasData(); ++i)
                if (cursor->Decode(out.data(), 4093 - i) <= 0)
                    break;
            const auvo::TrackParams& t = cursor->GetTrackParams();
            cursor->Seek(static_cast<unsigned>(t.samples / 3));
            cursor->Decode(out.data(), 4096);
            cursor->Seek(static_cast<unsigned>(t.samples));
            cursor->Seek(static_cast<unsigned>(t.samples) + 1);
            cursor->Reset();
            cursor->Decode(out.data(), 1000);
            decoder->DestroyCursor(cursor);
        }
    }
    if (sc)
        stream->DestroyCursor(sc);
    auvo::AuvoDelete(decoder);
    auvo::AuvoDelete(stream);
    return 0;
}

} // namespace fuzzing
