// The factories of the engine's built-in streams and decoders, registered by the facade in this
// order, which fixes their type numbers: streams 0 memory buffer, 1 file; decoders 0 raw,
// 1 WAVE, 2 Vorbis, 3 native music (slot 4 stays empty). Each returns an initialised object in
// AuvoAlloc memory (destroy with AuvoDelete), or null when the allocation fails.
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_stream.h"

namespace auvo {

// params: a StreamMemoryBufferParams*; null gives an empty stream.
StreamInterface* StreamMemoryBufferFactory(void* params);
// params: a zero-terminated file name (char*); null gives an empty stream.
StreamInterface* StreamCFileFactory(void* params);

// params: a TrackParams* stating the PCM format of the stream; null gives zero parameters.
DecoderInterface* DecoderRawFactory(void* params);
// params ignored.
DecoderInterface* DecoderMSWavFactory(void* params);
DecoderInterface* DecoderStbVorbisFactory(void* params);
DecoderInterface* DecoderNativeFactory(void* params);

} // namespace auvo
