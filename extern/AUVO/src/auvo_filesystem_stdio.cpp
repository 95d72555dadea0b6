/*
 * Backs the sound file system with the C library. Six static adapters cast the engine's untyped
 * handles to FILE pointers, and constructing a FileSystemStdio stores them in the static table
 * m_IOFunc. The table belongs to the class, not to one object, so a file system must have been
 * constructed before the table is used, and the last one constructed decides.
 */
#include "extern/AUVO/src/auvo_filesystem_stdio.h"

#include <cstdio>

namespace auvo {

static std::size_t readStdIO(void* buffer, std::size_t size, std::size_t count, void* handle)
{
    return std::fread(buffer, size, count, static_cast<std::FILE*>(handle));
}

static std::size_t writeStdIO(const void* buffer, std::size_t size, std::size_t count,
                              void* handle)
{
    return std::fwrite(buffer, size, count, static_cast<std::FILE*>(handle));
}

static int seekStdIO(void* handle, long offset, int origin)
{
    // An origin that is neither current nor end, even an unknown number, seeks from the start.
    int whence = SEEK_SET;
    if (origin == AUVO_FILE_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == AUVO_FILE_SEEK_END)
        whence = SEEK_END;
    return std::fseek(static_cast<std::FILE*>(handle), offset, whence);
}

static long tellStdIO(void* handle)
{
    return std::ftell(static_cast<std::FILE*>(handle));
}

static void* openStdIO(const char* name, AuvoFileAccessMode mode)
{
    // Indexed directly by the access mode, so the strings must keep the order of the enum; the
    // assertion below checks only how many there are.
    static const char* const Modes[] = {"r",  "w",  "a",  "r+",  "w+",  "a+",
                                        "rb", "wb", "ab", "r+b", "w+b", "a+b"};
    static_assert(sizeof(Modes) / sizeof(Modes[0]) == AUVO_FILE_A_PLUS_B + 1,
                  "one fopen mode per access mode");
    // An enum can hold a number outside its named values, so the range is checked before it
    // indexes the table.
    if (!name || mode < AUVO_FILE_R || mode > AUVO_FILE_A_PLUS_B)
        return nullptr;
    return std::fopen(name, Modes[mode]);
}

static void closeStdIO(void* handle)
{
    std::fclose(static_cast<std::FILE*>(handle));
}

FileSystemStdio::FileSystemStdio()
{
    m_IOFunc.read = readStdIO;
    m_IOFunc.write = writeStdIO;
    m_IOFunc.seek = seekStdIO;
    m_IOFunc.tell = tellStdIO;
    m_IOFunc.open = openStdIO;
    m_IOFunc.close = closeStdIO;
}

} // namespace auvo
