// The sound archive reader over arbitrary bytes, served by in-memory file functions installed
// in the sound file system's table; the entries the archive indexed are opened by their names
// and read through their windows.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_zip_reader.h"
#include "fuzz/FuzzTarget.h"

namespace {

// State behind one open handle. Each handle has its own position, while the bytes belong to the
// caller and are not freed with it.
struct MemFile
{
    const uint8_t* data;
    long size;
    long position;
};

// The open function receives only a name and a mode, so the current input reaches it through these
// two; they must be set before the archive is opened.
const uint8_t* g_data = nullptr;
long g_size = 0;

// Copies whole items only and returns their number. With 10 bytes left, size 4 and count 5, it
// copies 2 items, moves on by 8 and leaves the last 2 bytes unread. The size divides, so it must
// not be zero.
std::size_t MemRead(void* buffer, std::size_t size, std::size_t count, void* handle)
{
    MemFile* f = static_cast<MemFile*>(handle);
    if (f->position < 0 || f->position >= f->size)
        return 0;
    const std::size_t items =
        std::min<std::size_t>(count, static_cast<std::size_t>(f->size - f->position) / size);
    std::memcpy(buffer, f->data + f->position, items * size);
    f->position += static_cast<long>(items * size);
    return items;
}

// Origin 1 counts from the current position, 2 from the end, anything else from the start. A
// target before the start is refused and the position kept; one past the end is accepted, and
// MemRead then gives 0.
int MemSeek(void* handle, long offset, int origin)
{
    MemFile* f = static_cast<MemFile*>(handle);
    const long base = origin == 1 ? f->position : origin == 2 ? f->size : 0;
    if (base + offset < 0)
        return -1;
    f->position = base + offset;
    return 0;
}

long MemTell(void* handle)
{
    return static_cast<MemFile*>(handle)->position;
}

void* MemOpen(const char* name, auvo::AuvoFileAccessMode)
{
    if (std::strcmp(name, "archive.zip") != 0)
        return nullptr;
    return new MemFile{g_data, g_size, 0};
}

void MemClose(void* handle)
{
    delete static_cast<MemFile*>(handle);
}

} // namespace

OV_FUZZ_TARGET(fuzz_soundzip)
{
    g_data = data;
    g_size = static_cast<long>(size);
    auvo::FileSystemInterface* fs = auvo::FileSystemInterface::GetInstance();
    auvo::FileSystemInterface::m_IOFunc.read = MemRead;
    auvo::FileSystemInterface::m_IOFunc.write = nullptr;
    auvo::FileSystemInterface::m_IOFunc.seek = MemSeek;
    auvo::FileSystemInterface::m_IOFunc.tell = MemTell;
    auvo::FileSystemInterface::m_IOFunc.open = MemOpen;
    auvo::FileSystemInterface::m_IOFunc.close = MemClose;
    // The input's length sets both flags, so lengths 4 to 7 go through all four combinations.
    if (fs->SetArchive("archive.zip", size & 1, size & 2, true) == 0) {
        // The names the archive holds (as many as a run can afford), then a few it lacks.
        std::vector<std::string> names;
        if (const auvo::CZipReader* archive = fs->GetArchive())
            archive->forEachFileName([&names](const char* name) {
                if (names.size() < 64)
                    names.push_back(name);
            });
        for (const char* missing : {"A.WAV", "dir/a.wav", "soundsInfo.dat", "x"})
            names.push_back(missing);
        for (const std::string& name : names) {
            auvo::FileInterface* file = fs->OpenFile(name.c_str(), auvo::AUVO_FILE_RB);
            if (!file)
                continue;
            uint8_t buffer[256];
            // Up to 80 items of 3 bytes, 240 in all, fit the 256-byte buffer.
            while (file->Read(buffer, 3, 80) > 0) {
            }
            // After reading to the end, steps back to read the entry's last byte, which tests the
            // end of its window.
            file->Seek(-1, auvo::AUVO_FILE_SEEK_END);
            file->Read(buffer, 1, 1);
            fs->CloseFile(file);
        }
    }
    // The input is valid for this run only, so the instance that opened an archive over it must
    // not outlive the run.
    auvo::FileSystemInterface::DestroyInstance();
    return 0;
}
