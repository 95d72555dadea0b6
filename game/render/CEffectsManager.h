// CEffectsManager: the library of the game's particle effects, read once from "effects.bin"
// at start-up. It keeps every effect's name with the offset of its record, and all records in
// one big-endian stream; an effect component asks for its effect by name and receives that
// shared stream positioned at the record, which it reads at once (the next lookup moves it).
// The file is checked whole before anything is replaced: a file that cannot be opened, has
// another version, or whose counts, lengths or offsets do not fit it prints its message and
// leaves the previous library in place. A singleton from the application's start to its end;
// main thread only.
#pragma once

#include "engine/core/vantryTypes.h"

#include <memory>
#include <string>
#include <vector>

class CMemoryStream;
class CFpsParticleSystemSceneNode;

namespace vantry {
namespace io {
class IReadFile;
}
namespace scene {
class ISceneNode;
}
} // namespace vantry

class CEffectsManager
{
public:
    static constexpr vantry::u32 FileVersion = 6;

    CEffectsManager();
    ~CEffectsManager();
    CEffectsManager(const CEffectsManager&) = delete;
    CEffectsManager& operator=(const CEffectsManager&) = delete;

    // Loads the library from the named file through the engine's file system (archives, then
    // the data folder), replacing what was loaded; 0 on success, -1 on failure.
    int Deserialize(const char* fileName);
    // The same from an open file (kept by the caller) or from bytes in memory.
    int Deserialize(vantry::io::IReadFile* file);
    int Deserialize(const vantry::u8* data, size_t size);

    // The shared stream at the record of the first effect of that name (case-sensitive), or
    // null when no effect has it.
    CMemoryStream* GetEffectStream(const char* name);

    // Reads the effect record at the stream's position (its name and systems) and builds one
    // visible particle-system node per system under parent (Init, then its record), appending
    // them to nodes when given. Reading stops at the first system that cannot be read whole:
    // its node stays (in a defined state) and no later system is read. Returns the systems
    // built; the parent holds them.
    static int CreateEffectSystems(CMemoryStream& stream, vantry::scene::ISceneNode* parent,
                                   std::vector<CFpsParticleSystemSceneNode*>* nodes);

    vantry::u32 GetCount() const { return m_count; }
    const std::vector<std::string>& GetNames() const { return m_names; }

    static CEffectsManager* Singleton;

private:
    vantry::u32 m_count = 0;
    std::vector<vantry::u32> m_offsets;
    std::vector<std::string> m_names;
    std::unique_ptr<CMemoryStream> m_stream;
};
