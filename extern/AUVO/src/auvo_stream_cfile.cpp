/*
 * Streams a sound file through the file system interface. The stream's Init measures the file and
 * closes it again, and that size decides whether cursors can be made and bounds their seeks. Each
 * cursor then opens its own handle and caches its position, with -1 meaning that the file must be
 * asked.
 */
#include "extern/AUVO/src/auvo_stream_cfile.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_filesystem.h"

namespace auvo {

void StreamCFile::Init()
{
    m_size = 0;
    m_fileSystem = FileSystemInterface::GetInstance();
    if (m_name.empty() || !m_fileSystem)
        return;
    FileInterface* file = m_fileSystem->OpenFile(m_name.c_str(), AUVO_FILE_RB);
    if (!file) {
        LogWarning(1, "%s could not access %s\n", "Init", m_name.c_str());
        return;
    }
    if (file->Seek(0, AUVO_FILE_SEEK_END) == 0) {
        const int size = file->Tell();
        m_size = size > 0 ? size : 0;
    }
    m_fileSystem->CloseFile(file);
}

StreamCursorInterface* StreamCFile::CreateNewCursor()
{
    if (m_size < 1)
        return nullptr;
    // The cursor is returned even if its own open failed; it then reads 0 bytes, tells -1 and
    // reports the end.
    return AuvoNewInitialized<StreamCFileCursor>(this);
}

void StreamCFile::DestroyCursor(StreamCursorInterface* cursor)
{
    AuvoShutdownAndDelete(cursor);
}

StreamCFileCursor::~StreamCFileCursor()
{
    // DestroyCursor has already shut the cursor down by now; the cleared m_file makes this second
    // call do nothing.
    Shutdown();
}

void StreamCFileCursor::Init()
{
    if (m_file || !m_stream || !m_stream->GetFileSystem())
        return;
    m_file = m_stream->GetFileSystem()->OpenFile(m_stream->GetName(), AUVO_FILE_RB);
    if (!m_file)
        LogWarning(2, "Could not load file %s\n\n", m_stream->GetName());
}

void StreamCFileCursor::Shutdown()
{
    if (!m_file)
        return;
    FileSystemInterface* fs = m_stream ? m_stream->GetFileSystem() : nullptr;
    if (!fs)
        fs = FileSystemInterface::GetInstance();
    if (fs)
        fs->CloseFile(m_file);
    m_file = nullptr;
}

int StreamCFileCursor::Tell()
{
    if (!m_file)
        return -1;
    if (m_position < 0)
        m_position = m_file->Tell();
    return m_position;
}

int StreamCFileCursor::Read(std::uint8_t* buffer, int n)
{
    if (!m_file || !buffer || n < 1)
        return 0;
    // Must come before the read, which moves the file; asking afterwards would count the bytes
    // twice.
    if (m_position < 0)
        m_position = m_file->Tell();
    const int count = m_file->Read(buffer, 1, n);
    if (count > 0)
        m_position += count;
    return count;
}

int StreamCFileCursor::Seek(int offset, int origin)
{
    if (!m_file)
        return -1;
    // The wider type keeps position plus offset from overflowing before the range check.
    const long long size = m_stream ? m_stream->Size() : 0;
    long long target = m_position;
    switch (origin) {
    case AUVO_SEEK_SET: target = offset; break;
    case AUVO_SEEK_CUR: target = static_cast<long long>(Tell()) + offset; break;
    // With 100 bytes, offset 0 lands on 99, the last byte, and offset 99 on 0.
    case AUVO_SEEK_END: target = size - 1 - offset; break;
    default: break;
    }
    if (target < 0 || target > size) {
        // The file itself has not moved, so the next Tell or Read recovers the real position from
        // it.
        m_position = -1;
        return -1;
    }
    m_position = static_cast<std::int32_t>(target);
    return m_file->Seek(static_cast<int>(target), AUVO_FILE_SEEK_SET);
}

bool StreamCFileCursor::EndOfStream()
{
    if (!m_file)
        return true;
    const int position = Tell();
    // For 100 bytes this is true from position 99 on.
    return position >= (m_stream ? m_stream->Size() : 0) - 1;
}

StreamInterface* StreamCFileFactory(void* params)
{
    StreamCFile* stream = AuvoNew<StreamCFile>(static_cast<const char*>(params));
    if (stream)
        stream->Init();
    return stream;
}

} // namespace auvo
