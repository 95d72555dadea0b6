// Materials from effects: one effect record of a model file (with the further effects a derived
// factory adds) becomes one named, shared material renderer of the driver's renderer manager,
// for the profile the driver takes (the null driver the first profile block, the OpenGL ES 2.0
// family the second). Material records become material instances of their effect's renderer
// with the record's settings applied. Main thread only.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SColladaEffectRecords.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/video/SRenderPass.h"

#include <vector>

namespace vantry {
namespace video {
class CMaterial;
class CMaterialRenderer;
class IVideoDriver;
} // namespace video
namespace collada {

class CRootSceneNode;

// The effects merged into one renderer: the one asked for first, then what the factory adds.
struct SEffectList
{
    struct SEntry
    {
        CColladaDatabase Database;
        const SEffect* Effect = nullptr;
    };
    std::vector<SEntry> Entries;

    void add(const CColladaDatabase& db, const SEffect* effect)
    {
        Entries.push_back(SEntry{db, effect});
    }
};

// The profile a driver type takes: 0 the first block (null driver), 1 the second (OpenGL ES 2.0
// family, bits 0x8 and 0x10), -1 none.
int getEffectProfile(u32 driverType);

// The renderer built from the list for the driver's profile; null when the driver has none.
intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase& db,
                                                              video::IVideoDriver* driver,
                                                              const char* name,
                                                              const SEffectList& list,
                                                              CRootSceneNode* root);

// A new material of the renderer with the record's settings applied; null without a renderer.
intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db,
                                              video::IVideoDriver* driver,
                                              const intrusive_ptr<video::CMaterialRenderer>& renderer,
                                              const SMaterial& record, CRootSceneNode* root);

// The render states of a pass as the renderer manager takes them; fields the block does not
// carry are 0.
video::detail::renderpass::SRenderState translateRenderStates(const SRenderStatesGLES& states);

// The name of an effect parameter type as messages print it ("unknown" past the table).
const char* getParameterString(u32 type);
// Whether an effect parameter of `type` may set a parameter of shader value type `valueType`.
bool isParameterTypeValidSourceFor(u32 type, u32 valueType);

} // namespace collada
} // namespace vantry
