/*
 * Blends a base mesh and its weighted targets into buffers of its own. The constructor reads the
 * morph record and builds the inputs: Targets[0] is the base and target k sits at Targets[k + 1].
 * init must come next, since it creates the buffers that the later calls need. The preparation
 * call first has the base prepare itself, then obtains vertex memory from the driver and lets
 * morphBuffer write the weighted sum into it; releaseProcessBuffer returns pooled memory. Weights
 * can be changed from outside through the pointers of getWeight and are read afresh at each blend.
 */
#include "engine/collada/CColladaMorphingMesh.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace vantry {
namespace collada {

namespace {

// The two attributes that are blended; every other attribute comes from the base's streams.
const u32 PositionsAndNormals = video::EVAM_POSITION | video::EVAM_NORMAL;
// Has static lifetime because getBoundingBox returns a reference, which must not point to a
// temporary.
const core::aabbox3d<f32> NoBox(core::vector3d<f32>(0, 0, 0));

// A morph whose base is a morph whose base is ... stops here.
thread_local u32 NestedMorphs = 0;
// Eight morphs may be under construction inside each other on one thread; a ninth finds the
// counter at 8 and stays without inputs. This also ends a chain of sources that leads back to
// itself.
const u32 MaxNestedMorphs = 8;

// References inside the same document carry a leading hash: "#body" becomes "body". A name without
// it, or null, comes back unchanged.
const char* stripHash(const char* ref) { return ref && ref[0] == '#' ? ref + 1 : ref; }

// The blend copies 12 bytes per vertex and reads them as three floats, so a stream of another type
// or count, or one without a buffer, must be turned away before it is mapped.
bool isFloat3(const video::SVertexStream& s)
{
    return s.Buffer && s.ValueType == video::EVAVT_FLOAT && s.Count == 3;
}

} // namespace

// Starts a blend by overwriting the destination, so memory with undefined content is fine as a
// target. Strides are in bytes and may differ, which lets interleaved vertices be read and
// written; bytes between the vectors are left alone. Source and destination must not overlap.
void setWeightedVertex(u8* destination, u32 destinationStride, const u8* source,
                       u32 sourceStride, f32 weight, u32 count)
{
    // A zero weight writes nothing, not zeros. morphBuffer therefore opens a blend with an input
    // whose weight is clearly not zero; otherwise the later additions would build on stale
    // content.
    if (weight == 0.f)
        return;
    if (weight == 1.f) {
        // With both streams tightly packed, the whole range is one block: 100 vertices are a
        // single copy of 1200 bytes.
        if (destinationStride == 12 && sourceStride == 12) {
            std::memcpy(destination, source, size_t(count) * 12);
            return;
        }
        for (u32 v = 0; v < count; ++v)
            std::memcpy(destination + size_t(v) * destinationStride,
                        source + size_t(v) * sourceStride, 12);
        return;
    }
    for (u32 v = 0; v < count; ++v) {
        f32 in[3];
        // Going through a local array with memcpy keeps this valid for vertices that are not
        // aligned for floats.
        std::memcpy(in, source + size_t(v) * sourceStride, 12);
        const f32 out[3] = {weight * in[0], weight * in[1], weight * in[2]};
        std::memcpy(destination + size_t(v) * destinationStride, out, 12);
    }
}

// Continues a blend, so the destination must already hold the result of setWeightedVertex for the
// same range. For example, (1, 1, 1) plus (2, 0, 4) at weight 0.5 gives (2, 1, 3). Negative
// weights subtract.
void addWeightedVertex(u8* destination, u32 destinationStride, const u8* source,
                       u32 sourceStride, f32 weight, u32 count)
{
    if (weight == 0.f)
        return;
    for (u32 v = 0; v < count; ++v) {
        f32 in[3], out[3];
        std::memcpy(in, source + size_t(v) * sourceStride, 12);
        std::memcpy(out, destination + size_t(v) * destinationStride, 12);
        for (int c = 0; c < 3; ++c)
            out[c] += weight == 1.f ? in[c] : weight * in[c];
        std::memcpy(destination + size_t(v) * destinationStride, out, 12);
    }
}

CMorphingMesh::CMorphingMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                             const SController* controller, CRootSceneNode* root)
    : IMesh(db, controller && db.isValid() ? db.getFile().str(controller->id) : nullptr),
      DirtyBuffers(), Buffers(), Targets(), Morph(nullptr), Root(root), Warned(false)
{
    // All buffers start dirty, so the first registration of a buffer that init has prepared blends
    // it.
    DirtyBuffers.set();
    // The early returns leave Targets and Buffers empty, and the other methods check for that
    // before they touch the base.
    if (!controller || !db.isValid() || controller->type != 1)
        return;
    const res::File& f = db.getFile();
    Morph = f.get(res::ptr<SMorph>{controller->body});
    if (!Morph || NestedMorphs >= MaxNestedMorphs)
        return;
    // Raised while the inputs are built, because building the base may construct another morph and
    // come back here. It must be lowered again on every path below.
    ++NestedMorphs;
    const s32 n = f.count(Morph->targets);
    // The size is computed in 64 bits so that a large count cannot wrap. Without a weight array
    // all targets start at 0.
    const f32* weights =
        n > 0 ? static_cast<const f32*>(f.resolve(Morph->weights.off, u64(n) * 4, 4)) : nullptr;
    Targets.reserve(size_t(n) + 1);
    const char* source = stripHash(f.str(Morph->source));
    // The source is looked up as plain geometry first and as a controller second, so a morph can
    // sit on top of a skin or of another morph.
    intrusive_ptr<IMesh> base = db.constructGeometry(driver, db.getGeometry(source));
    if (!base)
        base = db.constructController(driver, db.getController(source), root);
    Targets.push_back(STarget{base, 1.f});
    for (s32 j = 0; j < n; ++j) {
        const u32 index = *f.at(Morph->targets, j);
        // The lookup takes a signed index; a value above 0x7FFFFFFF would turn negative, so it
        // counts as a target that builds nothing.
        intrusive_ptr<IMesh> target =
            index <= 0x7FFFFFFFu ? db.constructGeometry(driver, db.getGeometry(int(index)))
                                 : nullptr;
        // A target that builds nothing keeps its place, so weight k stays target k's.
        Targets.push_back(STarget{target, weights ? weights[j] : 0.f});
    }
    --NestedMorphs;
    if (!base) {
        os::Printer::log("Morph base not built", Id, ELL_ERROR);
        Targets.clear();
        return;
    }
    // Prepared and dirty states are kept as one bit per buffer, so at most 32 buffers of the base
    // are taken over; a base with 40 shows its first 32.
    Buffers.resize(std::min<u32>(base->getMeshBufferCount(), 32));
}

CMorphingMesh::~CMorphingMesh()
{
    // This has to happen before Targets is cleared: animators may hold pointers obtained from
    // getWeight, which point into that vector.
    if (Root) {
        // Weight tracks bound to this mesh's weights write them no more.
        for (scene::ISceneNodeAnimator* animator : Root->getAnimators())
            if (ISceneNodeAnimator* model = dynamic_cast<ISceneNodeAnimator*>(animator))
                model->forceUnbind(Id);
        Root->removeMorphingMesh(this);
    }
    Root = nullptr;
    Buffers.clear();
    Targets.clear();
}

// Forgets the root so that the destructor does not reach into it afterwards. A call for a
// different root changes nothing.
void CMorphingMesh::detachRoot(CRootSceneNode* root)
{
    if (root == Root)
        Root = nullptr;
}

intrusive_ptr<scene::CMeshBuffer> CMorphingMesh::getMeshBuffer(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Buffer : nullptr;
}

intrusive_ptr<video::CMaterial> CMorphingMesh::getMaterial(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Material : nullptr;
}

intrusive_ptr<video::CMaterialVertexAttributeMap>
CMorphingMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Map : nullptr;
}

void CMorphingMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                                const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Buffers.size())
        return;
    // The base gets the same material, since it prepares its own buffer i before each blend. Index
    // 0 exists here because Buffers is filled only after a base was built.
    Targets[0].Mesh->setMaterial(i, material, map);
    Buffers[i].Material = material;
    Buffers[i].Map = map;
}

const core::aabbox3d<f32>& CMorphingMesh::getBoundingBox() const
{
    // The base's box is used as it is; weights and targets play no part in it.
    return isValid() ? Targets[0].Mesh->getBoundingBox() : NoBox;
}

// Weight k belongs to Targets[k + 1], as the base takes the first place: k = 0 gives the weight of
// Targets[1]. The pointer stays good until the destructor, because Targets does not change size
// after construction.
f32* CMorphingMesh::getWeight(u32 k)
{
    return k + 1 < Targets.size() ? &Targets[k + 1].Weight : nullptr;
}

// Chooses which attributes to ask the driver for: positions and normals, narrowed to what the
// first pass of the current technique reads and to what the buffer has. A shader reading positions
// and texture coordinates yields positions alone. The mask is computed anew at each call, so
// requests and releases agree as long as the material's shader and technique stay the same.
u32 CMorphingMesh::preparationMask(u32 i) const
{
    u32 mask = PositionsAndNormals;
    const video::CMaterial* material = Buffers[i].Material.get();
    const video::CMaterialRenderer* renderer =
        material ? material->getMaterialRenderer().get() : nullptr;
    const u8 technique = material ? material->getTechnique() : 0;
    if (renderer && technique < renderer->getTechniqueCount() &&
        renderer->getPassCount(technique) > 0)
        if (const video::IShader* shader = renderer->getPassShader(technique, 0))
            if (shader->getVertexAttributeMask())
                mask &= shader->getVertexAttributeMask();
    // Positions are always written: the draw reads them from the lent memory.
    mask |= video::EVAM_POSITION;
    const scene::CMeshBuffer* own = Buffers[i].Buffer.get();
    return own ? mask & own->VertexStreams->getAttributeMask() : mask;
}

void CMorphingMesh::init(video::IVideoDriver* driver, bool perDraw)
{
    if (!isValid())
        return;
    IMesh* base = Targets[0].Mesh.get();
    // The base goes first, because its buffers and vertex counts are read in the loop below.
    base->init(driver, perDraw);
    for (u32 i = 0; i < Buffers.size(); ++i) {
        const intrusive_ptr<scene::CMeshBuffer> source = base->getMeshBuffer(i);
        if (!source || !source->VertexStreams)
            continue;
        SBuffer& entry = Buffers[i];
        const video::CVertexStreams& from = *source->VertexStreams;
        // Created once; a repeated init keeps the buffer and refreshes its streams from the base.
        if (!entry.Buffer) {
            intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(
                0, from.getAttributeMask(), from.getTexCoordRecordCount(), from.getStreamCount(),
                nullptr, nullptr);
            entry.Buffer = adopt(new scene::CMeshBuffer(streams, source->Primitives, 1));
        }
        video::CVertexStreams& own = *entry.Buffer->VertexStreams;
        own.setVertexCount(from.getVertexCount());
        own.setStreams(source->VertexStreams, ~PositionsAndNormals, 0, false);
        for (video::E_VERTEX_ATTRIBUTE a : {video::EVA_POSITION, video::EVA_NORMAL}) {
            video::SVertexStream* s = own.getStream(a);
            if (s == own.getStreamsEnd())
                continue;
            // Detaches these two streams from any base memory, so the blend cannot overwrite the
            // base's vertices. Until a buffer is attached again, isFloat3 fails for them and
            // morphBuffer returns without writing.
            s->Buffer.reset();
            s->Offset = 0;
            s->ValueType = video::EVAVT_FLOAT;
            s->Count = 3;
            s->Stride = 0;
        }
        if (perDraw) {
            // With memory obtained for each draw, nothing is held between draws; clearing the bit
            // makes registration ask the driver instead of blending into a buffer it does not
            // have.
            PreparedBuffers.reset(i);
        } else if (driver) {
            // The kept buffer is asked with the same mask as each frame's preparation: with a
            // fixed positions-and-normals mask, a shader that reads no normals would find its
            // buffer of another mask at the next registration and lose it after the first frame.
            const video::CPrimitiveStream& p = entry.Buffer->Primitives;
            driver->getProcessBuffer(video::EPBT_BOUND, p.VertexStart, p.VertexEnd,
                                     preparationMask(i), entry.Buffer->VertexStreams,
                                     entry.Buffer->getBindingSlot(), true);
            PreparedBuffers.set(i);
        }
    }
}

u32 CMorphingMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                               video::IVideoDriver* driver, u32 i)
{
    if (!isValid() || i >= Buffers.size() || !Buffers[i].Buffer || !driver)
        return video::EDAR_FAILED;
    // The base must be ready before the blend, since morphBuffer reads its vertices; a skinned or
    // morphed base produces them in this call.
    const u32 b = Targets[0].Mesh->onPrepareBufferForRendering(step, driver, i);
    scene::CMeshBuffer& own = *Buffers[i].Buffer;
    const video::CPrimitiveStream& p = own.Primitives;
    if (step == EPBS_REGISTER) {
        // The buffer already has its memory, so it is blended in place without a request, and the
        // base's answer is passed on. With the bit cleared, the next registration takes the
        // request path below.
        if (PreparedBuffers.test(i) && DirtyBuffers.test(i)) {
            morphBuffer(i);
            DirtyBuffers.reset(i);
            return b;
        }
        const u32 answer = driver->getProcessBuffer(video::EPBT_BOUND, p.VertexStart, p.VertexEnd,
                                                    preparationMask(i), own.VertexStreams,
                                                    own.getBindingSlot(), false);
        if (answer & video::EDAR_SUCCESS)
            morphBuffer(i);
        return answer;
    }
    const u32 answer = driver->getProcessBuffer(video::EPBT_POOLED, p.VertexStart, p.VertexEnd,
                                                preparationMask(i), own.VertexStreams,
                                                own.getBindingSlot(), false);
    if (answer & video::EDAR_SUCCESS) {
        // Marks the pooled memory as held until releaseProcessBuffer clears the bit.
        PreparedBuffers.set(i);
        morphBuffer(i);
    }
    return answer;
}

void CMorphingMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 i)
{
    if (i >= Buffers.size() || !Buffers[i].Buffer || !driver)
        return;
    scene::CMeshBuffer& own = *Buffers[i].Buffer;
    driver->releaseProcessBuffer(video::EPBT_POOLED, own.VertexStreams, own.Primitives.VertexStart,
                                 preparationMask(i), nullptr);
    PreparedBuffers.reset(i);
}

// Writes the weighted sum of the inputs over the base's vertex range. The first usable input
// overwrites the destination and the others are added, so the memory need not be cleared
// beforehand. The destination must already have a buffer, which the callers see to by asking the
// driver first.
void CMorphingMesh::morphBuffer(u32 i)
{
    if (!isValid() || i >= Buffers.size() || !Buffers[i].Buffer)
        return;
    const intrusive_ptr<scene::CMeshBuffer> baseBuffer = Targets[0].Mesh->getMeshBuffer(i);
    if (!baseBuffer)
        return;
    const u32 first = baseBuffer->Primitives.VertexStart;
    const u32 end = baseBuffer->Primitives.VertexEnd;
    if (end <= first)
        return;
    const u32 count = end - first;
    video::CVertexStreams& own = *Buffers[i].Buffer->VertexStreams;
    video::SVertexStream* destination = own.getStream(video::EVA_POSITION);
    if (destination == own.getStreamsEnd() || !isFloat3(*destination))
        return;
    video::SVertexStream* destinationNormals = own.getStream(video::EVA_NORMAL);
    const bool normalsWanted =
        destinationNormals != own.getStreamsEnd() && destinationNormals->Buffer;

    // The weights of this blend: the base's from the method.
    std::vector<f32> w(Targets.size());
    w[0] = 1.f;
    for (size_t k = 1; k < Targets.size(); ++k)
        w[k] = Targets[k].Weight;
    // Method 0 gives the base what the targets leave over: with weights 0.25 and 0.5 the base gets
    // 0.25. With other methods the base keeps weight 1 and the targets are added on top.
    if (Morph && Morph->method == 0)
        for (size_t k = 1; k < Targets.size(); ++k)
            w[0] -= w[k];

    // An input takes part when it has buffer i with three-float positions over the range.
    auto inputStreams = [&](size_t k) -> const video::CVertexStreams* {
        if (!Targets[k].Mesh)
            return nullptr;
        const intrusive_ptr<scene::CMeshBuffer> b = Targets[k].Mesh->getMeshBuffer(i);
        // The input must cover the base's whole range, as the same vertex numbers are read from
        // each: with a base range of 0 to 100, a target ending at 80 is skipped. The warning is
        // logged once per mesh, not at every blend.
        if (!b || !b->VertexStreams || b->Primitives.VertexEnd < end ||
            b->Primitives.VertexStart > first) {
            if (!Warned)
                os::Printer::log("Morph input without the base's buffer or vertices skipped", Id,
                                 ELL_WARNING);
            Warned = true;
            return nullptr;
        }
        const video::SVertexStream* s = b->VertexStreams->getStream(video::EVA_POSITION);
        return s != b->VertexStreams->getStreamsEnd() && isFloat3(*s) ? b->VertexStreams.get()
                                                                       : nullptr;
    };

    size_t j = 0;
    // Finds the first input that counts. The absolute value lets negative weights through, and the
    // negated comparison also passes over NaN. If one target has weight 1 under method 0, the base
    // drops to 0 and the blend opens with a plain copy of that target.
    while (j < Targets.size() && !(std::fabs(w[j]) > 1e-6f))
        ++j;
    if (j == Targets.size())
        return;
    const video::CVertexStreams* firstInput = inputStreams(j);
    // If that input turns out unusable, the search goes on; j ends at the input that opens the
    // blend, so the adding loop can start at j + 1.
    while (!firstInput && ++j < Targets.size())
        firstInput = std::fabs(w[j]) > 1e-6f ? inputStreams(j) : nullptr;
    if (!firstInput)
        return;

    video::SVertexStream::SMapBuffer<core::vector3d<float>> out(*destination);
    if (!out.Pointer)
        return;
    // Vertices keep their absolute numbers: with first = 100 and a stride of 12, writing begins
    // 1200 bytes into the stream.
    u8* outBytes = reinterpret_cast<u8*>(out.Pointer) + size_t(first) * destination->Stride;
    const u32 stride = destination->Stride;
    auto normalsOf = [](const video::CVertexStreams& s) -> const video::SVertexStream* {
        const video::SVertexStream* n = s.getStream(video::EVA_NORMAL);
        return n != s.getStreamsEnd() && isFloat3(*n) ? n : nullptr;
    };

    bool normals = false;
    {
        const video::SVertexStream& source = *firstInput->getStream(video::EVA_POSITION);
        video::SVertexStream::SMapBuffer<const core::vector3d<float>> in(source);
        if (!in.Pointer)
            return;
        setWeightedVertex(outBytes, stride,
                          reinterpret_cast<const u8*>(in.Pointer) + size_t(first) * source.Stride,
                          source.Stride, w[j], count);
    }
    // Declared outside the block below so that the mapping outlives it; the adding loop still
    // writes through outNormalBytes.
    std::unique_ptr<video::SVertexStream::SMapBuffer<core::vector3d<float>>> outNormals;
    u8* outNormalBytes = nullptr;
    if (normalsWanted)
        if (const video::SVertexStream* source = normalsOf(*firstInput)) {
            outNormals.reset(
                new video::SVertexStream::SMapBuffer<core::vector3d<float>>(*destinationNormals));
            video::SVertexStream::SMapBuffer<const core::vector3d<float>> in(*source);
            if (outNormals->Pointer && in.Pointer) {
                outNormalBytes = reinterpret_cast<u8*>(outNormals->Pointer) +
                                 size_t(first) * destinationNormals->Stride;
                setWeightedVertex(outNormalBytes, destinationNormals->Stride,
                                  reinterpret_cast<const u8*>(in.Pointer) +
                                      size_t(first) * source->Stride,
                                  source->Stride, w[j], count);
                normals = true;
            }
        }
    for (size_t k = j + 1; k < Targets.size(); ++k) {
        // Here the test is for exact zero: a tiny weight cannot open a blend but is still added to
        // one.
        if (w[k] == 0.f)
            continue;
        const video::CVertexStreams* input = inputStreams(k);
        if (!input)
            continue;
        const video::SVertexStream& source = *input->getStream(video::EVA_POSITION);
        {
            video::SVertexStream::SMapBuffer<const core::vector3d<float>> in(source);
            if (in.Pointer)
                addWeightedVertex(outBytes, stride,
                                  reinterpret_cast<const u8*>(in.Pointer) +
                                      size_t(first) * source.Stride,
                                  source.Stride, w[k], count);
        }
        // A target without usable normals still moves the positions and simply adds nothing to the
        // normals.
        if (normals)
            if (const video::SVertexStream* n = normalsOf(*input)) {
                video::SVertexStream::SMapBuffer<const core::vector3d<float>> in(*n);
                if (in.Pointer)
                    addWeightedVertex(outNormalBytes, destinationNormals->Stride,
                                      reinterpret_cast<const u8*>(in.Pointer) +
                                          size_t(first) * n->Stride,
                                      n->Stride, w[k], count);
            }
    }
}

} // namespace collada
} // namespace vantry
