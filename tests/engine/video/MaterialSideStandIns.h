// Test stand-ins for the texture and material classes that the driver creates and calls but
// whose bodies come with the texture and material code of the engine: the texture object,
// the texture, material-renderer and global-parameter managers, lights, materials and
// renderers. They keep just enough state for the driver's tests: materials and renderers
// keep their state in side tables that the tests read and change. Delete this file and its
// source once the engine library defines these classes.
#pragma once

#include "engine/video/CMaterial.h"
#include "engine/video/IShader.h"

#include <map>
#include <vector>

namespace standin {

using vantry::u8;
using vantry::u16;
using vantry::u32;

struct SRendererState
{
    u8 PassCount = 1;
    vantry::video::IShader* Shader = nullptr;
    bool PassDirty = false;
    int References = 0;
};

struct SMaterialState
{
    vantry::intrusive_ptr<vantry::video::CMaterialRenderer> Renderer;
    u8 Technique = 0;
    u8 DirtyMask = 0xFF;
    u8 HashDirtyMask = 0xFF;
    int References = 0;
    int HashUpdates = 0;
    bool HeapClone = false;
    // Texture parameters set through setParameter (id -> texture pointer).
    std::map<u16, const void*> Textures;
};

vantry::intrusive_ptr<vantry::video::CMaterialRenderer>
makeRenderer(u8 passCount, vantry::video::IShader* shader, bool passDirty);
SRendererState& rendererState(const vantry::video::CMaterialRenderer* renderer);
SMaterialState& materialState(const vantry::video::CMaterial* material);
// Materials alive now, and those of them that are process-buffer clones.
int liveMaterials();
int liveHeapClones();
// Process-buffer clones made so far.
int clonesMade();

} // namespace standin
