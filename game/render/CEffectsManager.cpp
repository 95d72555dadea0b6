/*
 * Loads the effects file into parallel lists of names and offsets plus one memory stream, and
 * turns a record of that stream into scene nodes. The Deserialize overloads feed one another: a
 * file name becomes an open file, the file becomes bytes, and the bytes are parsed. Results
 * collect in locals and move into the members after the last check. GetEffectStream then positions
 * the shared stream, and CreateEffectSystems consumes the record from there.
 */
#include "game/render/CEffectsManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/render/CFpsParticleSystemSceneNode.h"

#include <cstdio>
#include <cstring>

using namespace vantry;

// Points to the manager constructed last.
CEffectsManager* CEffectsManager::Singleton = nullptr;

namespace {

// A bounded little-endian reader over the file's bytes.
struct SReader
{
    const u8* Data;
    size_t Size;
    // Stays at or below Size because both readers test the remainder first, so the unsigned Size -
    // Pos cannot wrap.
    size_t Pos = 0;

    bool u32le(u32& v)
    {
        if (Size - Pos < 4)
            return false;
        // Assembled byte by byte, so host byte order and alignment do not matter: 06 00 00 00
        // gives 6.
        v = u32(Data[Pos]) | (u32(Data[Pos + 1]) << 8) | (u32(Data[Pos + 2]) << 16) |
            (u32(Data[Pos + 3]) << 24);
        Pos += 4;
        return true;
    }
    bool bytes(size_t n, const u8*& out)
    {
        // Compares with the remainder, since Pos + n could wrap for a huge n.
        if (Size - Pos < n)
            return false;
        // Points into Data without copying, so it is valid only while the caller's bytes live.
        out = Data + Pos;
        Pos += n;
        return true;
    }
};

// An effects file that cannot be used leaves the level without its effects: an error, said
// through the engine's log as a whole line (the run's output is warnings and errors, each a line
// of its own) rather than written to standard output without a line end.
void report(const char* message)
{
    vantry::os::Printer::log(message, vantry::ELL_ERROR);
}

} // namespace

CEffectsManager::CEffectsManager()
{
    Singleton = this;
}

CEffectsManager::~CEffectsManager()
{
    // An older manager destroyed after a newer one was made must not clear the newer one's
    // registration.
    if (Singleton == this)
        Singleton = nullptr;
}

int CEffectsManager::Deserialize(const char* fileName)
{
    io::IReadFile* file = nullptr;
    if (fileName && g_device && g_device->getFileSystem())
        file = g_device->getFileSystem()->createAndOpenFile(fileName);
    if (!file) {
        vantry::os::Printer::logf(vantry::ELL_ERROR, "Effects Manager Deserialize: Cannot open file '%s'",
                                  fileName ? fileName : "");
        return -1;
    }
    const int result = Deserialize(file);
    file->drop();
    return result;
}

int CEffectsManager::Deserialize(io::IReadFile* file)
{
    if (!file)
        return -1;
    const s32 size = file->getSize();
    // A size of zero or less gives an empty vector, skips the read and ends as a version mismatch.
    std::vector<u8> bytes(size > 0 ? size_t(size) : 0);
    if (!bytes.empty() && file->read(bytes.data(), u32(bytes.size())) != size) {
        report("Effects Manager Deserialize: truncated file");
        return -1;
    }
    return Deserialize(bytes.data(), bytes.size());
}

int CEffectsManager::Deserialize(const u8* data, size_t size)
{
    SReader in{data, data ? size : 0};
    u32 version = 0;
    if (!in.u32le(version) || version != FileVersion) {
        report("Effects Manager Deserialize: version mismatch");
        return -1;
    }
    // Every count and length is checked against what the file still holds before it sizes
    // anything: a directory entry takes at least 8 bytes.
    u32 count = 0;
    // With 20 bytes left at most 2 entries pass, which also bounds the two reserve calls below.
    if (!in.u32le(count) || count > (in.Size - in.Pos) / 8) {
        report("Effects Manager Deserialize: bad effect count");
        return -1;
    }
    std::vector<std::string> names;
    std::vector<u32> offsets;
    names.reserve(count);
    offsets.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        u32 length = 0, offset = 0;
        const u8* name = nullptr;
        if (!in.u32le(length) || !in.bytes(length, name) || !in.u32le(offset)) {
            report("Effects Manager Deserialize: truncated directory");
            return -1;
        }
        names.emplace_back(reinterpret_cast<const char*>(name), length);
        offsets.push_back(offset);
    }
    u32 dataSize = 0;
    const u8* block = nullptr;
    if (!in.u32le(dataSize) || !in.bytes(dataSize, block)) {
        report("Effects Manager Deserialize: truncated data block");
        return -1;
    }
    // An offset equal to dataSize is refused too, as no byte lies there.
    for (u32 offset : offsets)
        if (offset >= dataSize) {
            report("Effects Manager Deserialize: effect offset outside the data block");
            return -1;
        }
    // The stream owns a copy of the block.
    u8* copy = new u8[dataSize > 0 ? dataSize : 1];
    if (dataSize > 0)
        std::memcpy(copy, block, dataSize);
    // Replacing the stream destroys the old one, so pointers from earlier GetEffectStream calls
    // dangle after a reload.
    m_stream.reset(new CMemoryStream(copy, dataSize, true));
    m_names = std::move(names);
    m_offsets = std::move(offsets);
    m_count = count;
    return 0;
}

CMemoryStream* CEffectsManager::GetEffectStream(const char* name)
{
    if (!name || !m_stream)
        return nullptr;
    for (u32 i = 0; i < m_count; ++i)
        if (m_names[i] == name) {
            m_stream->m_position = m_offsets[i];
            // An error left by an earlier reader would otherwise make this effect fail at once.
            m_stream->ClearError();
            return m_stream.get();
        }
    return nullptr;
}

int CEffectsManager::CreateEffectSystems(CMemoryStream& stream, scene::ISceneNode* parent,
                                         std::vector<CFpsParticleSystemSceneNode*>* nodes)
{
    if (!parent)
        return 0;
    std::string name;
    // Read only to move the stream on to the system count.
    stream.ReadString(name);
    const u32 count = u32(stream.ReadInt());
    int built = 0;
    for (u32 i = 0; i < count && !stream.HasError(); ++i) {
        CFpsParticleSystemSceneNode* node = new CFpsParticleSystemSceneNode(
            true, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
        // Attached before Init, which does nothing without a scene manager; the parent's reference
        // lets the creation reference go.
        parent->addChild(node);
        node->drop();
        node->Init();
        const bool whole = node->Deserialize(stream);
        node->setVisible(true);
        if (nodes)
            nodes->push_back(node);
        ++built;
        // After a partial read the stream no longer stands at the start of a system.
        if (!whole)
            break;
    }
    return built;
}
