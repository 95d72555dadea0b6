/*
 * Builds stencil shadow volumes for the parent node's mesh and draws them in two passes. An update
 * walks the driver's dynamic lights, brings each accepted light into the parent's object space,
 * and hands it with each mesh buffer to a builder that takes a pooled slot, copies positions,
 * emits indices and refreshes the GPU-side descriptions. The emitted geometry comes either from
 * all edges of lit faces or from a cached silhouette. Drawing uses only what the last update left
 * in the slots, so an update has to run first. All nodes share one reference-counted material and
 * its technique numbers.
 */
#include "engine/scene/CShadowVolumeSceneNode.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMesh.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>

namespace vantry {
namespace scene {

// Shared by all nodes and counted by MaterialCount. It stays null when the effect cannot be built,
// so users have to test it.
intrusive_ptr<video::CMaterial> IShadowVolumeSceneNode::Material;
u32 IShadowVolumeSceneNode::MaterialCount = 0;
u8 IShadowVolumeSceneNode::TechniqueZPass[2] = {0xFF, 0xFF};
u8 IShadowVolumeSceneNode::TechniqueZFail[2] = {0xFF, 0xFF};
u8 IShadowVolumeSceneNode::TechniqueDraw = 0xFF;

namespace {

// Render data of the two stencil passes.
void* const FirstPass = reinterpret_cast<void*>(std::uintptr_t(1));
// These two values are only compared in render, never dereferenced. They let one node be
// registered twice and still tell the passes apart.
void* const SecondPass = reinterpret_cast<void*>(std::uintptr_t(2));

// Slots are u16 and the range end is one past the last slot: 2 * 32767 + 2 still fits.
const u32 MaxShadowVertices = 32767;

// Tests on which side of the triangle's plane the light lies. For (0,0,0), (1,0,0), (0,1,0) the
// normal is (0,0,1): a point light at (0,0,5) gives 5 and is lit, one at (0,0,-5) gives -5 and is
// not. A light exactly in the plane gives 0 and counts as lit, as does a degenerate triangle with
// a zero normal. A directional light's vector points towards the light.
bool isLit(const core::vector3df& p0, const core::vector3df& p1, const core::vector3df& p2,
           const core::vector3df& light, video::E_LIGHT_TYPE type)
{
    const core::vector3df n = (p1 - p0).crossProduct(p2 - p0);
    const core::vector3df towards = type == video::ELT_DIRECTIONAL ? light : light - p0;
    return towards.dotProduct(n) >= 0.0f;
}

// Grows the half-open range of referenced slots. Starting from the empty range 0xFFFF to 0, slots
// 4 and 9 give start 4 and end 10.
void widen(CShadowVolumeSceneNode::SShadowVolume& v, u32 slot)
{
    if (slot < v.RangeStart)
        v.RangeStart = u16(slot);
    if (slot + 1 > v.RangeEnd)
        v.RangeEnd = u16(slot + 1);
}

// The positions of a mesh buffer of float triples, or null when its layout is not that or its
// vertex buffer is shorter than its vertex count.
struct SPositions
{
    // Base is set only when every check passes and the mapping succeeds. Callers test Base before
    // reading, and the destructor unmaps only in that case.
    explicit SPositions(const CMeshBuffer& buffer)
        : Stream(buffer.VertexStreams ? buffer.VertexStreams->getStream(video::EVA_POSITION) : nullptr)
    {
        if (!Stream || Stream == buffer.VertexStreams->getStreamsEnd() || !Stream->Buffer ||
            Stream->ValueType != video::EVAVT_FLOAT || Stream->Count < 3)
            return;
        const u64 count = buffer.VertexStreams->getVertexCount();
        // The last vertex needs just its 12 bytes of position, not a whole stride. With offset 8,
        // stride 32 and 10 vertices the end is 8 + 9 * 32 + 12 = 308. The sum is 64-bit so that
        // large counts cannot wrap past the size test.
        const u64 end = count == 0 ? 0 : u64(Stream->Offset) + (count - 1) * Stream->Stride + 12;
        if (Stream->Offset < 0 || end > Stream->Buffer->getSize())
            return;
        Base = static_cast<const u8*>(
            static_cast<const video::IBuffer*>(Stream->Buffer.get())->map(video::EBRMA_CLIENT));
        if (Base)
            Base += Stream->Offset;
    }
    ~SPositions()
    {
        if (Base)
            Stream->Buffer->unmap();
    }
    // A copy would unmap the same buffer a second time.
    SPositions(const SPositions&) = delete;
    SPositions& operator=(const SPositions&) = delete;
    // There is no range check here: k has to be below the buffer's vertex count, which
    // checkedFaceCount establishes for the indices used with it.
    core::vector3df operator[](u32 k) const
    {
        const f32* p = reinterpret_cast<const f32*>(Base + std::size_t(k) * Stream->Stride);
        return core::vector3df(p[0], p[1], p[2]);
    }

    const video::SVertexStream* Stream;
    const u8* Base = nullptr;
};

// Whole faces of a 16-bit triangle list whose every index names a vertex of the buffer.
u32 checkedFaceCount(const CMeshBuffer& buffer, const u16* indices)
{
    const video::CPrimitiveStream& p = buffer.Primitives;
    // An offset at or past the end of the buffer leaves no bytes, instead of wrapping the unsigned
    // subtraction.
    const u32 bytes = p.IndexBuffer->getSize() > p.Offset ? p.IndexBuffer->getSize() - p.Offset : 0;
    // Takes the smaller of the declared count and what the buffer can hold, then drops an
    // incomplete last triangle. With 100 declared indices but 150 bytes there are 75 indices, so
    // 25 faces.
    const u32 faces = std::min(p.IndexCount, bytes / 2) / 3;
    const u32 vertices = buffer.VertexStreams->getVertexCount();
    // One index out of range rejects the whole buffer, not just its face.
    for (u32 i = 0; i < faces * 3; ++i)
        if (indices[i] >= vertices)
            return 0;
    return faces;
}

} // namespace

// Shared material --------------------------------------------------------------------------------

void IShadowVolumeSceneNode::setupMaterials(video::IVideoDriver* driver)
{
    // If an earlier setup left no material, the next node tries again here, while the count keeps
    // following the number of nodes.
    if (Material) {
        ++MaterialCount;
        return;
    }
    collada::CColladaDatabase effects("ShadowVolume.bdae", collada::CColladaDatabase::DefaultFactory);
    intrusive_ptr<video::CMaterialRenderer> renderer;
    if (driver && effects.getEffect("ShadowVolume"))
        renderer = effects.constructEffect(driver, "ShadowVolume", nullptr);
    if (renderer) {
        Material = video::CMaterial::allocate(renderer, "", 0);
        // The stencil counts wrap at the middle of the stencil range; an 8-bit stencil keeps
        // the file's reference.
        const u8 bits = driver->getStencilBits();
        // Only depths of 1 to 7 bits enter. With 4 bits the reference becomes (1 << 3) - 1 = 7,
        // the middle of the range 0 to 15.
        if (bits != 0 && bits != 8 && bits <= 8) {
            const u32 reference = (1u << (bits - 1)) - 1;
            for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
                if (renderer->getPassCount(t) == 0)
                    continue;
                // The state is edited as a copy, so it has to be written back through
                // setRenderState to take effect. Only pass 0 of each technique is changed.
                video::detail::renderpass::SRenderState state = renderer->getPass(t, 0).RenderState;
                state.setStencilFuncRef(reference);
                renderer->setRenderState(t, 0, state);
            }
        }
        TechniqueZPass[0] = renderer->getTechniqueID("DepthPassFirstPass");
        TechniqueZPass[1] = renderer->getTechniqueID("DepthPassSecondPass");
        TechniqueZFail[0] = renderer->getTechniqueID("DepthFailFirstPass");
        TechniqueZFail[1] = renderer->getTechniqueID("DepthFailSecondPass");
        TechniqueDraw = renderer->getTechniqueID("DrawShadowZone");
    }
    // Counted even when no material could be made, because every node's destructor calls
    // unSetupMaterials once.
    ++MaterialCount;
}

void IShadowVolumeSceneNode::unSetupMaterials()
{
    // Guards the unsigned count against wrapping below zero.
    if (MaterialCount == 0)
        return;
    if (--MaterialCount == 0)
        Material.reset();
}

// Node ------------------------------------------------------------------------------------------

CShadowVolumeSceneNode::SSilhouette::SSilhouette(const intrusive_ptr<const CMeshBuffer>& buffer)
    : CMeshConnectivity(buffer), SilhouetteEdges(), Lit()
{
}

CShadowVolumeSceneNode::SShadowVolume::SShadowVolume()
    : Silhouette(), Vertices(), Indices(), VertexStreams(), VertexBuffer(), IndexBuffer(),
      Primitives(nullptr, video::EPT_TRIANGLES, 0, 0, 0, 0, video::EIT_NONE)
{
}

// The buffers lie over the Vertices and Indices arrays without owning them. This body runs before
// the members are destroyed, so the slot's references are dropped while the arrays still exist.
CShadowVolumeSceneNode::SShadowVolume::~SShadowVolume()
{
    Silhouette.reset();
    IndexBuffer.reset();
    VertexBuffer.reset();
    VertexStreams.reset();
}

// The type is read as bits, each mask picking out one property. A value of 0x08 meets all three
// masks: static, depth-fail and silhouette. A value of 0x10 meets none: rebuilt on each update,
// depth-pass, with all lit edges extruded.
CShadowVolumeSceneNode::CShadowVolumeSceneNode(video::IVideoDriver* driver,
                                               const intrusive_ptr<const IMesh>& mesh, s32 id,
                                               E_SHADOW_VOLUME_TYPE type, f32 extrusion)
    : IShadowVolumeSceneNode(id), Volumes(), ShadowMesh(mesh), Edges(), Extrusion(extrusion),
      Static((type & 0x0F) != 0), Rebuild((type & 0x0F) != 0), DepthFail((type & 0xAA) != 0),
      UseSilhouette((type & 0xCC) != 0), Driver(driver)
{
    // The bounding box is a fixed cube from -1 to 1 and does not enclose the volumes, which may
    // reach into view while the caster itself is outside it.
    setAutomaticCulling(EAC_OFF);
    setupMaterials(driver);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode()
{
    // The volumes go before the mesh because their silhouettes were built over its buffers.
    Edges.clear();
    Volumes.clear();
    unSetupMaterials();
    ShadowMesh.reset();
}

// Nothing is rebuilt here. The flag makes the next update copy positions and recompute silhouettes
// even for static volumes, and until then the old volumes are still drawn.
void CShadowVolumeSceneNode::setShadowMesh(const intrusive_ptr<const IMesh>& mesh)
{
    ShadowMesh = mesh;
    Rebuild = true;
}

bool CShadowVolumeSceneNode::load(io::IReadFile*) { return false; }

bool CShadowVolumeSceneNode::onRegisterSceneNode()
{
    if (SceneManager) {
        SceneManager->registerNodeForRendering(this, nullptr, FirstPass, ESNRP_SHADOW_VOLUME,
                                               nullptr, ESNRP_NODE_LAYER);
        SceneManager->registerNodeForRendering(this, nullptr, SecondPass, ESNRP_SHADOW_VOLUME,
                                               nullptr, ESNRP_NODE_LAYER);
    }
    return true;
}

void CShadowVolumeSceneNode::updateShadowVolumes()
{
    // Reset before the early return, so that a node without mesh, parent or driver draws nothing.
    // The slots themselves stay allocated for reuse.
    VolumesInUse = 0;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : Driver;
    if (!ShadowMesh || !Parent || !driver)
        return;
    const core::CMatrix4<f32>& parent = Parent->getAbsoluteTransformation();
    core::CMatrix4<f32> m = parent;
    core::CMatrix4<f32> inverse;
    // A parent that cannot be inverted keeps its forward matrix.
    if (!parent.getIdentityFlag() && parent.getInverse(inverse))
        m = inverse;
    // World position of the parent, used for the distance test, which is done before the light is
    // moved into object space.
    const core::vector3df p = parent.getTranslation();
    const u32 buffers = ShadowMesh->getMeshBufferCount();
    for (u16 i = 0; i < driver->getDynamicLightCount(); ++i) {
        const intrusive_ptr<video::CLight>& light = driver->getDynamicLight(i);
        if (!light)
            continue;
        const core::CMatrix4<f32> t =
            light->Transformation.Matrix ? *light->Transformation.Matrix : core::CMatrix4<f32>();
        const video::E_LIGHT_TYPE type = video::E_LIGHT_TYPE(light->Type);
        core::vector3df l;
        if (type == video::ELT_POINT || type == video::ELT_SPOT) {
            if (!light->CastShadows)
                continue;
            // Elements 12 to 14 hold the translation. The test below compares squares to avoid a
            // root: with radius 10 the limit is 400, so a light 21 units away (441) is skipped and
            // one 19 units away (361) is kept.
            l = core::vector3df(t[12], t[13], t[14]);
            // Lights more than twice their radius away cast nothing here.
            if (4.0f * light->Radius * light->Radius < (l - p).getLengthSQ())
                continue;
            m.transformVect(l);
        } else if (type == video::ELT_DIRECTIONAL) {
            // The light's third axis serves as the direction towards the light. It is rotated
            // without translation, since a direction has no position.
            l = core::vector3df(t[8], t[9], t[10]);
            m.rotateVect(l);
        } else {
            continue;
        }
        // Skips a directional light without a direction, and also a point or spot light lying
        // exactly at the object-space origin.
        if (l == core::vector3df(0, 0, 0))
            continue;
        // Slots are taken in light, then buffer order. While lights and buffers stay the same,
        // each pair gets its former slot back and with it the cached silhouette. Two lights and
        // three usable buffers take six slots.
        for (u32 b = 0; b < buffers; ++b)
            if (const intrusive_ptr<CMeshBuffer> buffer = ShadowMesh->getMeshBuffer(b))
                createShadowVolume(buffer, l, type);
    }
    // Cleared only after a full walk. The early return above leaves it set, so a static node that
    // had no parent yet still gets its complete first build.
    Rebuild = false;
}

core::vector3df CShadowVolumeSceneNode::getProjectedVertex(const core::vector3df& vertex,
                                                           const core::vector3df& light,
                                                           video::E_LIGHT_TYPE type,
                                                           bool normalise) const
{
    // The caller has already multiplied the direction by the extrusion distance, so all vertices
    // move by the same vector.
    if (type == video::ELT_DIRECTIONAL)
        return vertex - light;
    // This points towards the light, hence the subtraction below. Without normalising, the reach
    // grows with distance: at extrusion 10, a vertex 4 units from the light moves 40 units, but 10
    // when normalised. A vertex at the light stays where it is.
    core::vector3df d = light - vertex;
    if (normalise && d != core::vector3df(0, 0, 0))
        d.normalize();
    return vertex - d * Extrusion;
}

// Volume slots ----------------------------------------------------------------------------------

CShadowVolumeSceneNode::SShadowVolume* CShadowVolumeSceneNode::takeSlot(u32 vertexCount,
                                                                        u32 faceCount,
                                                                        bool& reallocated)
{
    // Slots are held by pointer, so growing the list does not move the ones already filled.
    if (VolumesInUse == Volumes.size())
        Volumes.emplace_back(new SShadowVolume());
    SShadowVolume* v = Volumes[VolumesInUse++].get();
    // Both arrays grow to what this buffer needs: a buffer with more faces but no more
    // vertices than the last one needs the larger index array too.
    reallocated = v->VertexSlots < 2 * vertexCount || v->Indices.size() < 24 * std::size_t(faceCount);
    // A vertex needs two slots. A face needs at most 24 indices: 6 for its two caps and 6 for each
    // of three sides. So 100 vertices and 150 faces need 200 slots and 3600 indices. The emit
    // methods do no bounds checks and rely on this size. Assigning zeroes both arrays, which is
    // why the caller is told to copy the positions again.
    if (reallocated) {
        v->Vertices.assign(std::max<std::size_t>(v->Vertices.size(), 2 * std::size_t(vertexCount)),
                           core::vector3df(0, 0, 0));
        v->Indices.assign(std::max<std::size_t>(v->Indices.size(), 24 * std::size_t(faceCount)), 0);
        v->VertexSlots = u32(v->Vertices.size());
    }
    // The range covers what this build references, so draws and files never reach slots
    // left from an earlier, larger buffer.
    v->RangeStart = 0xFFFF;
    v->RangeEnd = 0;
    v->IndexCount = 0;
    return v;
}

void CShadowVolumeSceneNode::createShadowVolume(const intrusive_ptr<const CMeshBuffer>& buffer,
                                                const core::vector3df& light,
                                                video::E_LIGHT_TYPE type)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : Driver;
    const video::CPrimitiveStream& primitives = buffer->Primitives;
    const u32 vertexCount = buffer->VertexStreams ? buffer->VertexStreams->getVertexCount() : 0;
    if (!primitives.IndexBuffer || primitives.IndexType != video::EIT_16BIT ||
        primitives.PrimitiveType != video::EPT_TRIANGLES || vertexCount > MaxShadowVertices) {
        if (!LoggedUnsupported)
            os::Printer::log("Shadow volume: mesh buffer skipped (more than 32767 vertices, "
                             "32-bit indices or not a triangle list)", ELL_WARNING);
        LoggedUnsupported = true;
        return;
    }
    SPositions positions(*buffer);
    const video::CPrimitiveStream::SMapBuffer<const u16> indices(primitives);
    // Leaves before a slot is taken, so an unreadable buffer does not use one up.
    if (!positions.Base || !indices.Pointer)
        return;
    const u32 faces = checkedFaceCount(*buffer, indices.Pointer);
    bool reallocated = false;
    SShadowVolume* v = takeSlot(vertexCount, faces, reallocated);
    // A slot can meet another buffer when lights come or go, or when the mesh is replaced.
    if (v->Source != buffer.get()) {
        // A silhouette belongs to the buffer it was built over.
        v->Silhouette.reset();
        v->Source = buffer.get();
        // Forces the position copy below, because the even slots still hold the other buffer's
        // vertices.
        reallocated = true;
    }
    // Depth-fail caps move the front vertices by the bias: they start from fresh positions
    // each time, so they never creep away from the light.
    if (!Static || Rebuild || reallocated || DepthFail)
        for (u32 k = 0; k < vertexCount; ++k)
            v->Vertices[2 * k] = positions[k];
    // The connectivity reads the whole index list: only a list whose every index was checked
    // may build a silhouette.
    if (!UseSilhouette)
        createFacingTriangleVolume(indices.Pointer, faces, light, type, v, DepthFail);
    else if (faces == primitives.IndexCount / 3)
        createSilhouetteVolume(buffer, indices.Pointer, faces, light, type, v, DepthFail);
    // Runs even when nothing was emitted: the primitives then get an index count of 0 and render
    // skips the slot, instead of drawing what it held before.
    updateStreams(*v, driver);
}

void CShadowVolumeSceneNode::updateStreams(SShadowVolume& v, video::IVideoDriver* driver)
{
    // Three floats per slot, so 200 slots take 2400 bytes.
    const u32 vertexBytes = v.VertexSlots * 12;
    const u32 indexBytes = u32(v.Indices.size() * 2);
    if (!v.VertexStreams) {
        // The slot stays without streams, which render checks before drawing.
        if (!driver)
            return;
        v.VertexStreams = video::CVertexStreams::allocate(0u);
        v.VertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, vertexBytes,
                                              v.Vertices.data(), false);
        v.VertexStreams->setupStreams(v.VertexBuffer, 0xFFFFFFFFu);
        // The index buffer spans the whole index array, all that may be drawn.
        v.IndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, indexBytes,
                                             v.Indices.data(), false);
    } else if (v.VertexBuffer->getData() != v.Vertices.data() ||
               v.VertexBuffer->getSize() != vertexBytes) {
        // The arrays were replaced: the buffers follow them.
        v.VertexBuffer->reset(vertexBytes, v.Vertices.data(), false);
        // takeSlot reassigns both arrays together, so the index buffer is pointed at its array
        // again along with the vertex buffer.
        v.IndexBuffer->reset(indexBytes, v.Indices.data(), false);
    } else if (v.IndexBuffer->getData() != v.Indices.data() || v.IndexBuffer->getSize() != indexBytes) {
        // The index array can grow alone, for example for a buffer with as many vertices but more
        // faces.
        v.IndexBuffer->reset(indexBytes, v.Indices.data(), false);
    }
    // The arrays are rewritten in place, so the contents may have changed even where address and
    // size have not.
    v.VertexBuffer->setDirty();
    v.IndexBuffer->setDirty();
    v.VertexStreams->setVertexCount(v.VertexSlots);
    // Rebuilt each time because count and range belong to this build. An untouched start of 0xFFFF
    // becomes 0, so an empty volume has the range 0 to 0.
    v.Primitives = video::CPrimitiveStream(v.IndexBuffer, video::EPT_TRIANGLES, 0, v.IndexCount,
                                           v.RangeStart == 0xFFFF ? 0 : v.RangeStart, v.RangeEnd,
                                           video::EIT_16BIT);
}

// Geometry --------------------------------------------------------------------------------------

void CShadowVolumeSceneNode::emitCaps(SShadowVolume& v, u32 a, u32 b, u32 c,
                                      const core::vector3df& ls, video::E_LIGHT_TYPE type)
{
    // Here a, b and c are even slots, and the odd slot after each receives its extruded copy. That
    // copy is made before the bias moves the front vertex.
    core::vector3df* vx = v.Vertices.data();
    for (u32 k : {a, b, c})
        vx[k + 1] = getProjectedVertex(vx[k], ls, type, true);
    for (u32 k : {a, b, c}) {
        core::vector3df away = vx[k] - ls;
        if (away != core::vector3df(0, 0, 0))
            away.normalize();
        vx[k] += away * BiasFactor;
    }
    u16* out = v.Indices.data() + v.IndexCount;
    // The back cap lists its corners in reverse so that both caps face out of the volume. Slots 0,
    // 2 and 4 give 0 2 4 and 1 5 3.
    const u16 caps[6] = {u16(a), u16(b), u16(c), u16(a + 1), u16(c + 1), u16(b + 1)};
    for (u16 i : caps)
        *out++ = i;
    v.IndexCount += 6;
    for (u32 k : {a, b, c, a + 1, b + 1, c + 1})
        widen(v, k);
}

void CShadowVolumeSceneNode::emitSide(SShadowVolume& v, u32 p, u32 q, const core::vector3df& ls,
                                      video::E_LIGHT_TYPE type, bool normalise)
{
    core::vector3df* vx = v.Vertices.data();
    // Projects from the front vertex as it stands now, including any bias from emitCaps. A back
    // cap uses the same odd slots, so it stays joined to the sides when they are rewritten.
    vx[p + 1] = getProjectedVertex(vx[p], ls, type, normalise);
    vx[q + 1] = getProjectedVertex(vx[q], ls, type, normalise);
    u16* out = v.Indices.data() + v.IndexCount;
    // Two triangles close the quad between the edge and its copy: p = 0 and q = 2 give 0 1 2 and 2
    // 1 3. The first runs from q back to p, against the front face, which keeps the winding
    // consistent. The edge must therefore be passed in the order its lit face has it.
    const u16 side[6] = {u16(p), u16(p + 1), u16(q), u16(q), u16(p + 1), u16(q + 1)};
    for (u16 i : side)
        *out++ = i;
    v.IndexCount += 6;
    for (u32 k : {p, p + 1, q, q + 1})
        widen(v, k);
}

void CShadowVolumeSceneNode::createFacingTriangleVolume(const u16* indices, u32 faceCount,
                                                        const core::vector3df& light,
                                                        video::E_LIGHT_TYPE type,
                                                        SShadowVolume* volume, bool depthFail)
{
    // Scratch space kept by the node and shared by its volumes. It only grows, and edgeCount marks
    // the part that is valid for this build.
    if (Edges.size() < 6 * std::size_t(faceCount))
        Edges.assign(6 * std::size_t(faceCount), 0);
    u32 edgeCount = 0;
    // A directional light is scaled here once, as getProjectedVertex expects. For other lights
    // this remains the position.
    const core::vector3df ls = type == video::ELT_DIRECTIONAL ? light * Extrusion : light;
    const core::vector3df* vx = volume->Vertices.data();
    for (u32 f = 0; f < faceCount; ++f) {
        // Vertex k lives in slot 2k, so indices 3, 5 and 6 become slots 6, 10 and 12.
        const u32 a = 2u * indices[3 * f], b = 2u * indices[3 * f + 1], c = 2u * indices[3 * f + 2];
        if (!isLit(vx[a], vx[b], vx[c], ls, type))
            continue;
        const u32 pairs[6] = {a, b, b, c, c, a};
        for (u32 e : pairs)
            Edges[edgeCount++] = u16(e);
        if (depthFail)
            emitCaps(*volume, a, b, c, ls, type);
    }
    // Sides follow after all caps, when the front vertices have reached their final places. An
    // edge shared by two consistently wound lit faces is emitted once in each direction, and those
    // two sides cancel in the stencil count. Depth-fail normalises here because the caps do too.
    for (u32 e = 0; e < edgeCount; e += 2)
        emitSide(*volume, Edges[e], Edges[e + 1], ls, type, depthFail);
}

void CShadowVolumeSceneNode::createSilhouetteVolume(const intrusive_ptr<const CMeshBuffer>& buffer,
                                                    const u16*, u32 faceCount,
                                                    const core::vector3df& light,
                                                    video::E_LIGHT_TYPE type,
                                                    SShadowVolume* volume, bool depthFail)
{
    if (!volume->Silhouette) {
        volume->Silhouette.reset(new SSilhouette(buffer));
        volume->Silhouette->creatEdgeList(Static);
        volume->Light = core::vector3df(0, 0, 0);
        volume->Silhouette->SilhouetteEdges.clear();
        volume->Silhouette->createSilhouette(light, type, buffer);
        // Remembered in the parent's object space, so moving the parent relative to a point light
        // also counts as a change of light.
        volume->Light = light;
    } else if (volume->Light != light || Rebuild || !Static) {
        // createSilhouette appends, so the old edges have to go first. A static volume under an
        // unchanged light skips this branch and reuses its edges, but the indices are still
        // emitted again below because takeSlot reset the count.
        volume->Silhouette->SilhouetteEdges.clear();
        volume->Silhouette->createSilhouette(light, type, buffer);
        volume->Light = light;
    }
    SSilhouette& s = *volume->Silhouette;
    // The slot's index array holds 24 indices per face of the checked index list.
    if (s.getFaceCount() > faceCount)
        return;
    const core::vector3df ls = type == video::ELT_DIRECTIONAL ? light * Extrusion : light;
    if (depthFail) {
        // The caps use the connectivity's own face list, since Lit is indexed by that list's face
        // numbers.
        const u16* faces = s.getFaceIndices();
        for (u32 f = 0; f < s.getFaceCount(); ++f)
            if (s.Lit[f])
                emitCaps(*volume, 2u * faces[3 * f], 2u * faces[3 * f + 1], 2u * faces[3 * f + 2], ls,
                         type);
    }
    for (const std::pair<u16, u16>& e : s.SilhouetteEdges)
        emitSide(*volume, 2u * e.first, 2u * e.second, ls, type, depthFail);
}

void CShadowVolumeSceneNode::SSilhouette::createSilhouette(const core::vector3df& light,
                                                           video::E_LIGHT_TYPE type,
                                                           const intrusive_ptr<const CMeshBuffer>& buffer)
{
    SPositions positions(*buffer);
    const u32 faces = getFaceCount();
    // Sized before the early return, so that the cap loop can read a flag for every face even when
    // the positions could not be mapped.
    Lit.assign(faces, 0);
    if (!positions.Base)
        return;
    const u16* f = getFaceIndices();
    for (u32 i = 0; i < faces; ++i)
        Lit[i] = isLit(positions[f[3 * i]], positions[f[3 * i + 1]], positions[f[3 * i + 2]],
                       light, type)
                     ? 1
                     : 0;
    // Keeps border edges of a lit face and edges whose two faces differ. Edges between two lit or
    // two unlit faces, and those with any other face count, are left out.
    for (const SEdge& e : getEdges()) {
        u32 litFace = 0;
        if (e.FaceCount == 1 && Lit[e.Face0])
            litFace = e.Face0;
        else if (e.FaceCount == 2 && (Lit[e.Face0] != 0) != (Lit[e.Face1] != 0))
            litFace = Lit[e.Face0] ? e.Face0 : e.Face1;
        else
            continue;
        // Oriented as in the lit face: first then second when second follows first there.
        const u16* tri = f + 3 * litFace;
        // For a lit face 4, 7, 9, the edge 9 to 4 is found at k = 2, where the modulo wraps to the
        // first corner, and is kept. An edge stored as 4 to 9 is not found and is turned into 9 to
        // 4.
        bool forward = false;
        for (u32 k = 0; k < 3; ++k)
            if (tri[k] == e.Vertex0 && tri[(k + 1) % 3] == e.Vertex1)
                forward = true;
        SilhouetteEdges.push_back(forward ? std::make_pair(e.Vertex0, e.Vertex1)
                                          : std::make_pair(e.Vertex1, e.Vertex0));
    }
}

// Drawing ---------------------------------------------------------------------------------------

void CShadowVolumeSceneNode::render(void* renderData)
{
    // There is no fallback to the constructor's driver here, unlike in the update: a node outside
    // a scene manager can build volumes but does not draw them.
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || VolumesInUse == 0 || !Parent)
        return;
    // The volumes are in the parent's object space, so its transformation takes them to world
    // space.
    driver->setTransform(video::ETS_WORLD, Parent->getAbsoluteTransformation());
    const u8* techniques = DepthFail ? TechniqueZFail : TechniqueZPass;
    if (Material && renderData == FirstPass)
        Material->setTechnique(techniques[0]);
    else if (Material && renderData == SecondPass)
        Material->setTechnique(techniques[1]);
    // Render data that matches neither pass leaves the material's current technique in place.
    // Without a material the driver gets a null one with 0xFF.
    driver->setMaterial(Material, Material ? Material->getTechnique() : u8(0xFF), nullptr);
    // Slots past VolumesInUse still hold geometry from earlier updates and must not be drawn.
    for (u32 i = 0; i < VolumesInUse; ++i) {
        const SShadowVolume& v = *Volumes[i];
        if (v.VertexStreams && v.IndexCount)
            driver->draw(v.VertexStreams, v.Primitives, nullptr, nullptr);
    }
}

} // namespace scene
} // namespace vantry
