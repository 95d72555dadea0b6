// AuvoUtils: one call from a file name to a data source of the sound engine: streamed from the
// file, read whole into memory, decoded to raw PCM, or loaded asynchronously, with the decoder
// given or chosen by the file's extension. Every file goes through the sound file system, so
// the directory stack and the sound archive apply. Runs on the caller's thread; the engine
// calls lock as they always do. Every failure gives an invalid handle and leaves no file open.
#pragma once

#include "extern/AUVO/src/auvo_handle.h"
#include "extern/AUVO/src/auvo_types.h"

namespace auvo {
namespace AuvoUtils {

// Loading flags: 0x10000 loads asynchronously with the low 16 bits as the job; otherwise bit 0
// reads into memory, the value 2 decodes to raw PCM, anything else streams.
const AuvoSourceLoadingFlags LoadAsync = 0x10000;

DataHandle LoadDataSourceFromFile(const char* name, int decoderType, int group);
DataHandle LoadDataSourceFromFileToRAM(const char* name, int decoderType, int group);
DataHandle LoadDataSourceFromFileAsRAW(const char* name, int decoderType, int group);
DataHandle LoadDataSourceFromFileEx(const char* name, int decoderType,
                                    AuvoSourceLoadingFlags flags, int group);
DataHandle LoadDataSourceFromFileAutoDetectDecoder(const char* name, int group);
// userData is not used.
DataHandle LoadDataSourceFromFileAutoDetectDecoderEx(const char* name, int group,
                                                     AuvoSourceLoadingFlags flags,
                                                     DataHandleUserData* userData);

// The decoder type for a name's extension ("wav" 1, "ogg" 2, "mpc" 3, "qmf" 4, any case);
// -1 for a null name, a name without "." or any other extension.
int DecoderTypeFromName(const char* name);

} // namespace AuvoUtils
} // namespace auvo
