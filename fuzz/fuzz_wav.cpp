// WAVE decoder over arbitrary bytes: parse, decode with and without the loop flag, seek.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size > (1u << 20))
        return 0;
    auvo::StreamMemoryBufferParams params;
    params.buffer = const_cast<uint8_t*>(data);
    params.size = static_cast<int>(size);
    auvo::StreamInterface* stream = auvo::StreamMemoryBufferFactory(&params);
    auvo::DecoderInterface* decoder = auvo::DecoderMSWavFactory(nullptr);
    auvo::StreamCursorInterface* sc = stream->CreateNewCursor();
    if (sc) {
        for (int pass = 0; pass < 2; ++pass) {
            auvo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(sc);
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
        stream->DestroyCursor(sc);
    }
    auvo::AuvoDelete(decoder);
    auvo::AuvoDelete(stream);
    return 0;
}
