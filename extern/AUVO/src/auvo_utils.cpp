/*
 * Turns a file name into an engine data source by choosing a stream type and its parameter: the
 * name itself for a file stream, or a filled buffer record for a memory stream.
 * LoadDataSourceFromFileEx picks the route from the flags, and the auto-detecting calls first
 * derive the decoder from the extension and then join the same routes. No state is kept here; the
 * engine and file system singletons are fetched on each call, and a missing one ends the load with
 * an invalid handle.
 */
#include "extern/AUVO/src/auvo_utils.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>

#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"

namespace auvo {
namespace AuvoUtils {

namespace {

const int StreamTypeMemory = 0;
const int StreamTypeFile = 1;
// Upper limit in bytes for a single read when a file is copied into memory.
const int ReadChunk = 65536;

struct SExtension
{
    const char* extension;
    int decoderType;
};

const SExtension Extensions[] = {{"wav", 1}, {"ogg", 2}, {"mpc", 3}, {"qmf", 4}};

} // namespace

int DecoderTypeFromName(const char* name)
{
    if (!name)
        return -1;
    // Only the text after the last dot counts: "a.wav.ogg" is ogg. A dot in a directory name is
    // found too, so "dir.v2/file" yields "v2/file", which matches nothing and gives -1.
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return -1;
    char extension[8] = {0};
    const std::size_t length = std::strlen(dot + 1);
    // The buffer holds seven characters and the terminator that its zero fill provides; anything
    // longer cannot match the table.
    if (length >= sizeof extension)
        return -1;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = dot[1 + i];
        extension[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const SExtension& e : Extensions)
        if (std::strcmp(extension, e.extension) == 0)
            return e.decoderType;
    return -1;
}

DataHandle LoadDataSourceFromFile(const char* name, int decoderType, int group)
{
    AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
    if (!engine || !name)
        return DataHandle();
    return engine->LoadDataSource(StreamTypeFile, const_cast<char*>(name), decoderType, nullptr,
                                  group);
}

DataHandle LoadDataSourceFromFileToRAM(const char* name, int decoderType, int group)
{
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
    // Checked before the file is opened, so a missing engine leaves nothing to close.
    if (!fs || !engine || !name)
        return DataHandle();
    FileInterface* file = fs->OpenFile(name, AUVO_FILE_RB);
    if (!file)
        return DataHandle();
    file->Seek(0, AUVO_FILE_SEEK_END);
    const int size = file->Tell();
    // Covers an empty file as well as a negative position from a failed Tell.
    if (size <= 0) {
        fs->CloseFile(file);
        return DataHandle();
    }
    file->Seek(0, AUVO_FILE_SEEK_SET);
    std::uint8_t* buffer = static_cast<std::uint8_t*>(AuvoAlloc(static_cast<unsigned>(size)));
    if (!buffer) {
        fs->CloseFile(file);
        return DataHandle();
    }
    int total = 0;
    for (;;) {
        // Never asks for more than the buffer has left. A file of 150000 bytes is read as 65536,
        // 65536 and 18928; the request after that is 0 bytes. The loop ends at the first read that
        // returns less than 1, be it the end or an error.
        const int want = size - total < ReadChunk ? size - total : ReadChunk;
        const int got = file->Read(buffer + total, 1, want);
        if (got < 1)
            break;
        total += got;
    }
    fs->CloseFile(file);
    if (total > size)
        LogWarning(1, "Assertion failed (%s:%d): Read more data from file then size\n",
                   "LoadDataSourceFromFileToRAM", 115);
    // The memory stream takes the buffer (the whole measured size) and frees it, also when
    // the load fails at the decoder.
    StreamMemoryBufferParams params;
    params.buffer = buffer;
    params.size = size;
    params.copy = 0;
    params.takeOwnership = 1;
    return engine->LoadDataSource(StreamTypeMemory, &params, decoderType, nullptr, group);
}

DataHandle LoadDataSourceFromFileAsRAW(const char* name, int decoderType, int group)
{
    DataHandle streamed = LoadDataSourceFromFile(name, decoderType, group);
    AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
    // A negative id marks a failed load, which must not reach the conversion.
    if (streamed.GetId() < 0 || !engine)
        return DataHandle();
    return engine->ConvertToRawSource(streamed);
}

DataHandle LoadDataSourceFromFileEx(const char* name, int decoderType,
                                    AuvoSourceLoadingFlags flags, int group)
{
    // Tested first because the low bits mean something else here: 0x10001 hands job 1 to the
    // engine, while a plain 1 reads the file into memory on this thread.
    if (flags & LoadAsync) {
        AuvoEngine* engine = AuvoEngine::GetAuvoEngine();
        if (!engine || !name)
            return DataHandle();
        return engine->LoadDataSourceAsync(StreamTypeFile, const_cast<char*>(name), decoderType,
                                           nullptr, group, flags & 0xFFFF);
    }
    if (flags & 1)
        return LoadDataSourceFromFileToRAM(name, decoderType, group);
    // An exact comparison, unlike the bit test above: 3 has already gone to the memory route, and
    // 6 falls through to streaming.
    if (flags == 2)
        return LoadDataSourceFromFileAsRAW(name, decoderType, group);
    return LoadDataSourceFromFile(name, decoderType, group);
}

DataHandle LoadDataSourceFromFileAutoDetectDecoder(const char* name, int group)
{
    const int decoderType = DecoderTypeFromName(name);
    if (decoderType < 0)
        return DataHandle();
    return LoadDataSourceFromFile(name, decoderType, group);
}

// Takes group before flags, while LoadDataSourceFromFileEx takes flags before group. Both are
// integers, so swapped arguments would still compile.
DataHandle LoadDataSourceFromFileAutoDetectDecoderEx(const char* name, int group,
                                                     AuvoSourceLoadingFlags flags,
                                                     DataHandleUserData*)
{
    const int decoderType = DecoderTypeFromName(name);
    if (decoderType < 0)
        return DataHandle();
    return LoadDataSourceFromFileEx(name, decoderType, flags, group);
}

} // namespace AuvoUtils
} // namespace auvo
