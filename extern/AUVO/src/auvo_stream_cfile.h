// StreamCFile (stream type 1): a sound file streamed through the sound file system. The stream
// measures the file once; every cursor opens the file on its own handle, so each playing
// instance of a streamed sound holds one open file from its Init to its Shutdown.
// Unlike the memory cursor, the file cursor reports its end at size - 1.
#pragma once

#include <cstdint>

#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream.h"

namespace auvo {

class FileInterface;
class FileSystemInterface;

class StreamCFile : public StreamInterface
{
public:
    explicit StreamCFile(const char* name) : m_name(name ? name : "") {}

    // Measures the file (size 0 when it cannot be opened).
    void Init() override;
    StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(StreamCursorInterface* cursor) override;
    int GetType() override { return 1; }

    const char* GetName() const { return m_name.c_str(); }
    FileSystemInterface* GetFileSystem() const { return m_fileSystem; }

private:
    AuvoString m_name;
    FileSystemInterface* m_fileSystem = nullptr;
};

class StreamCFileCursor : public StreamCursorInterface
{
public:
    explicit StreamCFileCursor(StreamCFile* stream) : m_stream(stream) {}
    ~StreamCFileCursor() override;

    // Opens the file (binary read); without it the cursor reads nothing.
    void Init() override;
    // Closes the file.
    void Shutdown() override;
    int Seek(int offset, int origin) override;
    bool IsSeekable() override { return true; }
    int Tell() override;
    int Read(std::uint8_t* buffer, int n) override;
    bool EndOfStream() override;

private:
    StreamCFile* m_stream = nullptr;
    FileInterface* m_file = nullptr;
    std::int32_t m_position = -1;
};

} // namespace auvo
