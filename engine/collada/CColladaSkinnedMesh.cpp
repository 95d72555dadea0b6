/*
 * Draws a source mesh through per-buffer proxies that follow the joints. Construction finds the
 * source by id, checks the skin data against its vertices and creates the four techniques; attach
 * gives them the node for the joints, and init prepares the buffers. Later, skin and the rendering
 * preparation compare the material's current technique with the one chosen before and initialise
 * the buffer again after a change. Animation marks the shared cache dirty, and the box is worked
 * out when asked for. Preparation records what was lent, so that releaseProcessBuffer knows what
 * to give back.
 */
#include "engine/collada/CColladaSkinnedMesh.h"

#include "engine/collada/CColladaHardwareSkinTechniques.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaSkinning.h"
#include "engine/core/os.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <string>

namespace vantry {
namespace collada {

using detail::SSkinBuffer;
using detail::SSkinCache;

namespace {

const u32 MaxBuffers = 32;

// A skin whose source is a skin whose source is ... stops here (two skins naming each other
// would otherwise build each other for ever).
thread_local u32 NestedSkins = 0;
const u32 MaxNestedSkins = 8;

// The source's vertices: the skin data must cover every buffer's streams.
u32 sourceVertexCount(const IMesh& source, u32 buffers)
{
    // Takes the largest count, not the sum, because the buffers index one common set of skin
    // records. Streams of 500 and 300 vertices whose primitives end at 480 and 520 give 520.
    u32 count = 0;
    for (u32 i = 0; i < buffers; ++i) {
        const intrusive_ptr<scene::CMeshBuffer> b = source.getMeshBuffer(i);
        if (!b)
            continue;
        if (b->VertexStreams)
            count = std::max(count, b->VertexStreams->getVertexCount());
        count = std::max(count, b->Primitives.VertexEnd);
    }
    return count;
}

void logSkin(const char* id, const char* why)
{
    os::Printer::log((std::string("Skin ") + (id ? id : "?") + ": " + why).c_str(), ELL_ERROR);
}

} // namespace

CSkinnedMesh::CSkinnedMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                           const SController& controller, CRootSceneNode* root)
    : ISkinnedMesh(db, db.getFile().str(controller.id)), Controller(&controller), Root(root)
{
    SkinningEnabled = true;
    // Comes before the techniques are made: it fills Skin, which they are given together with the
    // shared Cache.
    Valid = instanciateMesh(driver, root);
    CResFile* file = db.getResFile();
    Techniques[ET_BONE_TEXTURE].reset(
        new detail::CColladaHardwareTextureSkinTechnique(Skin, Cache, file));
    Techniques[ET_MATRIX_PALETTE].reset(
        new detail::CColladaHardwareMatrixSkinTechnique(Skin, Cache, file));
    Techniques[ET_QUATERNION_PALETTE].reset(
        new detail::CColladaHardwareQuatSkinTechnique(Skin, Cache, file));
    Techniques[ET_SOFTWARE].reset(new detail::CColladaSoftwareSkinTechnique(Skin, Cache, file));
}

CSkinnedMesh::~CSkinnedMesh()
{
    // Only a root that still queues this mesh is told; attach and detachRoot clear the pointer.
    if (Root)
        Root->detachSkin(this);
    // The bone texture is registered with the texture manager: take it out, so that it goes
    // with the mesh instead of living as long as the driver.
    if (Cache.BoneTexture) {
        video::IVideoDriver* driver = Cache.BoneTexture->getVideoDriver();
        if (driver && driver->getTextureManager())
            driver->getTextureManager()->removeTexture(Cache.BoneTexture.get());
        Cache.BoneTexture.reset();
    }
    // The buffers hold raw pointers to the techniques, so they go first.
    Buffers.clear();
    Source.reset();
    for (int t = ET_COUNT - 1; t >= 0; --t)
        Techniques[t].reset();
}

bool CSkinnedMesh::instanciateMesh(video::IVideoDriver* driver, CRootSceneNode* root)
{
    const res::File& file = Database.getFile();
    const SSkin* record = GetSkinRecord(file, *Controller);
    const char* source = record ? file.str(record->source) : nullptr;
    if (!source || source[0] != '#') {
        logSkin(Id, "no source reference");
        return false;
    }
    const char* name = source + 1;
    // A controller is looked up only when no geometry could be built under this name.
    Source = Database.constructGeometry(driver, Database.getGeometry(name));
    if (!Source) {
        const SController* other = Database.getController(name);
        // A skin naming itself would build itself for ever.
        if (other && other != Controller && NestedSkins < MaxNestedSkins) {
            // The count stays raised while the nested skin is built, since that runs this same
            // function for its own source. At 8 levels Source stays null, and the build ends with
            // the log line below.
            ++NestedSkins;
            Source = Database.constructController(driver, other, root);
            --NestedSkins;
        }
    }
    if (!Source) {
        logSkin(Id, "the source names no geometry or controller of the file");
        return false;
    }
    u32 count = Source->getMeshBufferCount();
    if (count > MaxBuffers) {
        logSkin(Id, "more than 32 buffers; the first 32 are drawn");
        count = MaxBuffers;
    }
    // Needs the finished source for its vertex count; buffers past the first 32 are left out of
    // it.
    if (!Skin.init(file, *Controller, sourceVertexCount(*Source, count)))
        return false; // logged
    // The source's box serves until ED_BOX asks for one made from the joints.
    Box = Source->getBoundingBox();
    Buffers.resize(count);
    return true;
}

void CSkinnedMesh::attach(scene::ISceneNode* node)
{
    AttachedNode = node;
    // Every technique gets the node, since a later material change may move a buffer to another of
    // them.
    for (auto& t : Techniques)
        t->attach(node);
    Cache.DirtyFlags = SSkinCache::ED_ALL;
}

void CSkinnedMesh::attach(CRootSceneNode* root)
{
    // The root no longer holds this mesh in its queue.
    Root = nullptr;
    // The cast selects the scene node overload; without it this function would call itself without
    // end.
    attach(static_cast<scene::ISceneNode*>(root));
}

void CSkinnedMesh::detachRoot(CRootSceneNode* root)
{
    if (Root == root)
        Root = nullptr;
}

scene::CMeshBuffer* CSkinnedMesh::sourceBuffer(u32 i) const
{
    return Source ? Source->getMeshBuffer(i).get() : nullptr;
}

intrusive_ptr<scene::CMeshBuffer> CSkinnedMesh::getMeshBuffer(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].ProxyBuffer : nullptr;
}

intrusive_ptr<video::CMaterial> CSkinnedMesh::getMaterial(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Material : nullptr;
}

intrusive_ptr<video::CMaterialVertexAttributeMap> CSkinnedMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].AttributeMap : nullptr;
}

void CSkinnedMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                               const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Buffers.size())
        return;
    Buffers[i].Material = material;
    Buffers[i].AttributeMap = map;
    // 0xFF marks both as unset, so the next reverifySkinTechnique chooses again and
    // updateTechnique initialises again, even when the new material uses the same technique index
    // as the old one.
    Buffers[i].VerifiedTechnique = 0xFF;
    Buffers[i].InitialisedTechnique = 0xFF;
    // Source is not null here: Buffers gets its size only after the source was built.
    Source->setMaterial(i, material, map);
}

const core::aabbox3df& CSkinnedMesh::getBoundingBox() const
{
    if (Cache.DirtyFlags & SSkinCache::ED_BOX)
        computeBoundingBox();
    return Box;
}

void CSkinnedMesh::computeBoundingBox() const
{
    // One technique supplies the box for the whole mesh, whichever techniques the buffers draw
    // with.
    Box = Techniques[ET_BONE_TEXTURE]->computeBoundingBox();
}

void CSkinnedMesh::onAnimate(u32 timeMs)
{
    if (Source)
        Source->onAnimate(timeMs);
    // No palette is computed here. The box, for one, waits for the next getBoundingBox.
    Cache.DirtyFlags |= SSkinCache::ED_PALETTES_AND_BOX;
}

void CSkinnedMesh::reverifySkinTechnique(SSkinBuffer& buffer)
{
    const video::CMaterial* material = buffer.Material.get();
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    // No material (or a technique the renderer does not have): only the CPU can skin it.
    const u8 t = renderer ? material->getTechnique() : 0xFE;
    if (t == buffer.VerifiedTechnique && buffer.Technique)
        return;
    buffer.VerifiedTechnique = t;
    // The CPU technique stands unless the loop finds another, so Technique is set whichever way
    // this function returns.
    buffer.Technique = Techniques[ET_SOFTWARE].get();
    if (!renderer || t >= renderer->getTechniqueCount())
        return;
    // Tried in enum order with the software technique last, so a shader method that the material's
    // technique supports wins over the CPU.
    for (auto& technique : Techniques) {
        if (technique->checkAvailability(renderer->getTechnique(t))) {
            buffer.Technique = technique.get();
            return;
        }
    }
}

void CSkinnedMesh::initTechnique(u32 i, video::IVideoDriver* driver)
{
    SSkinBuffer& b = Buffers[i];
    // Technique must have been chosen already; both callers run reverifySkinTechnique first. The
    // result becomes the buffer's bit in PreparedBuffers, which getTransform and
    // setIsSkinningEnabled read for buffer 0.
    PreparedBuffers[i] = b.Technique->init(b, sourceBuffer(i), driver, PerDraw);
    b.InitialisedTechnique = b.VerifiedTechnique;
}

void CSkinnedMesh::init(video::IVideoDriver* driver, bool perDraw)
{
    if (!Source)
        return;
    Source->init(driver, false);
    PerDraw = perDraw;
    for (u32 i = 0; i < Buffers.size(); ++i) {
        reverifySkinTechnique(Buffers[i]);
        initTechnique(i, driver);
    }
}

void CSkinnedMesh::updateTechnique(u32 i)
{
    if (i >= Buffers.size())
        return;
    SSkinBuffer& b = Buffers[i];
    reverifySkinTechnique(b);
    // When a material goes from technique 0 to 1, VerifiedTechnique is 1 and InitialisedTechnique
    // still 0, so the buffer is initialised once; the next call finds both at 1 and stops here.
    if (b.InitialisedTechnique == b.VerifiedTechnique)
        return;
    const video::CMaterialRenderer* renderer =
        b.Material ? b.Material->getMaterialRenderer().get() : nullptr;
    // The driver comes from the material's renderer; without one, the technique is initialised
    // with a null driver.
    initTechnique(i, renderer ? renderer->getVideoDriver() : nullptr);
}

void CSkinnedMesh::skin(u32 i)
{
    if (i >= Buffers.size())
        return;
    updateTechnique(i);
    Buffers[i].Technique->skin(Buffers[i], sourceBuffer(i));
}

bool CSkinnedMesh::needOutputBuffer()
{
    bool any = false;
    for (SSkinBuffer& b : Buffers) {
        // Runs for every buffer, even after one has already answered yes, so all choices are
        // current afterwards.
        reverifySkinTechnique(b);
        any = any || b.Technique->needOutputBuffer();
    }
    return any;
}

u32 CSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                              video::IVideoDriver* driver, u32 i)
{
    if (i >= Buffers.size())
        return video::EDAR_EMPTY;
    // The source prepares first because its buffer is the input of the technique below.
    u32 r = Source->onPrepareBufferForRendering(step, driver, i);
    SourceReleasePending = step == EPBS_RENDER && (r & video::EDAR_SUCCESS);
    OwnReleasePending = false;
    SSkinBuffer& b = Buffers[i];
    if (!SkinningEnabled) {
        const video::CDriverBinding* binding = b.ProxyBuffer ? b.ProxyBuffer->Binding : nullptr;
        if (binding && binding->SourceMesh)
            r = video::EDAR_EMPTY;
        return r;
    }
    updateTechnique(i);
    const u32 own = b.Technique->onPrepareBufferForRendering(step, driver, b, sourceBuffer(i));
    // Only a successful EPBS_RENDER step leaves something to release; another step clears the
    // flag.
    OwnReleasePending = step == EPBS_RENDER && (own & video::EDAR_SUCCESS);
    // Lent memory goes back only after an answer with bit 4. When the source borrowed for this
    // draw and the buffer itself did not (a GPU technique, or no proxy), the source's answer
    // asks for the release that gives the source's memory back.
    if (SourceReleasePending && !OwnReleasePending)
        return r;
    return own;
}

void CSkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 i)
{
    // The source's memory was borrowed first; the heap takes blocks back in any order.
    if (SourceReleasePending && Source) {
        Source->releaseProcessBuffer(driver, i);
        // Cleared so that a second release does not give the same memory back twice.
        SourceReleasePending = false;
    }
    // Only memory lent to the proxy: a GPU technique's proxy shares the source's streams.
    if (SkinningEnabled && OwnReleasePending)
        ISkinnedMesh::releaseProcessBuffer(driver, i);
    OwnReleasePending = false;
}

core::CMatrix4<f32> CSkinnedMesh::getTransform(const core::CMatrix4<f32>& matrix) const
{
    // CSkinnedMeshSceneNode::getAbsoluteTransformation makes the same test before it calls this;
    // keep the two in step.
    if (SkinningEnabled || PreparedBuffers[0])
        return core::CMatrix4<f32>();
    if (matrix.getIdentityFlag())
        return Skin.getBindShapeMatrix();
    return detail::SkinAffineProduct(matrix, Skin.getBindShapeMatrix());
}

void CSkinnedMesh::setIsSkinningEnabled(bool enable)
{
    // The joints may have moved while skinning was off, so palettes and box from before are not
    // reused.
    if (!SkinningEnabled && enable)
        Cache.DirtyFlags |= SSkinCache::ED_PALETTES_AND_BOX;
    // While buffer 0 is prepared the proxies' streams are left as they are, and only the flag at
    // the end changes.
    if (!PreparedBuffers[0]) {
        const u32 both = video::EVAM_POSITION | video::EVAM_NORMAL;
        for (u32 i = 0; i < Buffers.size(); ++i) {
            SSkinBuffer& b = Buffers[i];
            reverifySkinTechnique(b);
            // A GPU technique's proxy already shares the source's streams, and a buffer without a
            // proxy has none to change.
            if (!b.Technique->needOutputBuffer() || !b.ProxyBuffer)
                continue;
            video::CVertexStreams& proxy = *b.ProxyBuffer->VertexStreams;
            if (enable) {
                // The next preparation supplies memory for the skinned vertices.
                for (video::E_VERTEX_ATTRIBUTE a : {video::EVA_POSITION, video::EVA_NORMAL}) {
                    video::SVertexStream* s = proxy.getStream(a);
                    // getStream answers the end pointer for an attribute the proxy does not have.
                    if (s != proxy.getStreamsEnd()) {
                        s->Buffer.reset();
                        s->Offset = 0;
                        s->Stride = 0;
                    }
                }
            } else if (scene::CMeshBuffer* source = sourceBuffer(i)) {
                // Unskinned drawing takes positions and normals from the source; the mask names
                // just these two, the ones that skinning replaces.
                proxy.setStreams(source->VertexStreams, both, 0, false);
            }
        }
    }
    SkinningEnabled = enable;
}

} // namespace collada
} // namespace vantry
