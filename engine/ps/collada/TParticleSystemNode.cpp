/*
 * Runs a particle system as a scene node: forces named in the model file are bound to it, tracks
 * and material reach it as named parameters, and it is then updated, registered and drawn.
 * setUpBuffers needs an existing System and comes before initSystem, which can grow the shared
 * indices only once the billboard quad is there. The ViewMatrix and BBox pointers are the link at
 * frame time: render writes the camera through one, and the bounding methods read the other.
 */
#include "engine/ps/collada/TParticleSystemNode.h"
#include "engine/collada/CColladaRootSceneNode.h"

#include "engine/collada/IAnimationTrackEx.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>

namespace vantry {
namespace collada {

IParticleSystemSceneNode::IParticleSystemSceneNode(const CColladaDatabase& database,
                                                   const res::vector<res::String>* nodes,
                                                   CRootSceneNode* root)
    : scene::ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                        core::vector3df(1, 1, 1)),
      Database(database), ForceOwners(nodes), Root(root)
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    // The root keeps its particle systems for lookups by id and binds their forces once the
    // whole scene exists.
    if (root)
        root->addParticleSystem(this);
}

// Looks up each named owner below root and binds the force nodes among its direct children; deeper
// descendants are not searched. An entry that is empty or names no node is skipped, and the
// remaining ones are still bound.
void IParticleSystemSceneNode::attach(scene::ISceneNode* root)
{
    if (!root || !ForceOwners || !Database.isValid())
        return;
    const res::File& file = Database.getFile();
    const s32 n = file.count(*ForceOwners);
    for (s32 i = 0; i < n; ++i) {
        const res::String* entry = file.at(*ForceOwners, i);
        const char* uid = entry ? file.str(*entry) : nullptr;
        if (!uid || !uid[0])
            continue;
        // The lookup takes the name without its first character, which is why empty strings are
        // turned away above.
        scene::ISceneNode* owner = root->getSceneNodeFromUID(uid + 1);
        if (!owner)
            continue;
        for (scene::ISceneNode& child : owner->getChildren())
            if (u32(child.getType()) == ForceNodeType)
                bindForce(static_cast<particle_system::CForceSceneNode*>(&child));
    }
}

// Static members of a template exist once per T, so each record type has its own quad, index
// buffer and capacity.
template <class T>
intrusive_ptr<scene::CMeshBuffer> TParticleSystemNode<T>::BillboardMeshBuffer;
template <class T>
intrusive_ptr<video::IBuffer> TParticleSystemNode<T>::OutBillboardIndexBuffer;
template <class T>
u32 TParticleSystemNode<T>::BillboardMaxParticles = 0;

template <class T>
TParticleSystemNode<T>::TParticleSystemNode(const CColladaDatabase& database,
                                            const res::vector<res::String>* nodes,
                                            CRootSceneNode* root)
    : IParticleSystemSceneNode(database, nodes, root)
{
}

template <class T>
TParticleSystemNode<T>::~TParticleSystemNode()
{
    System.reset();
}

// The capacity must go back to 0 with the buffers. Otherwise growSharedIndices would take a new
// node's request as already covered and leave the index buffer null.
template <class T>
void TParticleSystemNode<T>::deleteSharedBuffer()
{
    BillboardMeshBuffer.reset();
    OutBillboardIndexBuffer.reset();
    BillboardMaxParticles = 0;
}

template <class T>
ps::SPParameter TParticleSystemNode<T>::getParticleSystemParameter(const char* name)
{
    return System ? System->getParameters().lookupOrAdd(name) : ps::SPParameter();
}

// Between resets the buffer only grows. If effective capacities of 100, 400 and 200 are asked for
// in turn, it is filled for 100, filled again for 400, and the third request returns early. A
// missing MaxParticles counts as 0.
template <class T>
void TParticleSystemNode<T>::growSharedIndices()
{
    const u32* max = System ? System->template getParameter<u32>("MaxParticles") : nullptr;
    const u32 capacity = max ? ps::effectiveCapacity(*max) : 0;
    if (!Billboard || !BillboardMeshBuffer || capacity <= BillboardMaxParticles)
        return;
    BillboardMaxParticles = capacity;
    OutBillboardIndexBuffer =
        ps::fillCopyIndices(Driver, OutBillboardIndexBuffer, *BillboardMeshBuffer, capacity);
    System->setParameter("OutIndexBuffer", OutBillboardIndexBuffer);
}

template <class T>
void TParticleSystemNode<T>::setUpBuffers(video::IVideoDriver* driver, bool billboards)
{
    Billboard = billboards;
    Driver = driver;
    if (billboards) {
        if (!BillboardMeshBuffer)
            BillboardMeshBuffer = ps::createBillboardTemplate(driver);
        Mesh = BillboardMeshBuffer;
        growSharedIndices();
        // Set here as well because growSharedIndices returns without setting it when another node
        // has already made the buffer large enough.
        System->setParameter("OutIndexBuffer", OutBillboardIndexBuffer);
        VertexAttributeMask = ps::BillboardAttributeMask;
    }
    System->setParameter("RenderMesh", Mesh);
    // Keeping these pointers spares a lookup by name in every frame. Either may be null, and the
    // methods that use them test for it.
    ViewMatrix = System->template getParameter<core::CMatrix4<f32>>("ViewMatrix");
    BBox = System->template getParameter<core::aabbox3df>("BBox");
}

namespace {

ps::SParticleTrack trackOf(const CColladaDatabase& db, const SAnimation* a)
{
    ps::SParticleTrack t;
    if (!a)
        return t;
    t.File = &db.getFile();
    t.Animation = a;
    t.Track = ChooseAnimationTrack(db.getFile(), a);
    return t;
}

} // namespace

template <class T>
const CAnimationData* TParticleSystemNode<T>::fetchKeyData()
{
    const SCollada* root = Database.getRoot();
    if (!root)
        return nullptr;
    // The block at the start of the first clip (the whole file's range without clips).
    const SAnimationClip* clip = Database.getAnimationClip(0);
    const SAnimationClip& span = clip ? *clip : root->wholeFile;
    // Taking the lower end and then clamping at 0 copes with reversed and negative ranges: 30 to
    // 10 starts at 10, and -5 to 40 starts at 0.
    const s32 start = std::max(0, std::min(span.start, span.end));
    if (CAnimationStreamingManager* streaming = CAnimationStreamingManager::Instance) {
        SAnimationBlockSearchKey key;
        key.database = Database;
        key.clip = &span;
        key.time = start;
        streaming->getAnimationBlock(key, AnimationBlock);
        // The block is held in a member, as KeyData is below, because initSystem hands the system
        // a bare pointer to the data.
        return AnimationBlock ? AnimationBlock->getData() : nullptr;
    }
    const SAnimationSegment* segment = Database.getAnimationSegment(start);
    return segment && Database.getSegmentData(segment, KeyData) ? &KeyData : nullptr;
}

// Tracks and material are set before System->init() so that they are in place when it runs. The
// indices are sized after it, when the capacity is final.
template <class T>
void TParticleSystemNode<T>::initSystem()
{
    if (!System)
        return;
    const SCollada* root = Database.getRoot();
    // A set second word of the root record means the file's tracks are not bound. The key data
    // is fetched even without materials: the newer node's scale curves read it too.
    const bool bindTracks = root && root->fullPath == 0;
    if (bindTracks)
        if (const CAnimationData* data = fetchKeyData())
            System->setParameter("AnimationDatabase", data);
    for (const intrusive_ptr<video::CMaterial>& m : Materials) {
        if (!bindTracks || !m)
            break;
        const video::CMaterialRenderer* renderer = m->getMaterialRenderer().get();
        const u16 p = renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0) : 0xFFFF;
        const video::SShaderParameterDef* def = p < 0xFFFF ? renderer->getParameterDef(p) : nullptr;
        const char* parameter = def ? def->Name.c_str() : "";
        const char* target = m->getName().c_str();
        // The first lookup that finds an animation wins: by the renderer's own parameter name,
        // then by the second key, then by a fixed name. If all fail, trackOf turns the null into
        // an empty track.
        const SAnimation* color = Database.getAnimation(target, 86, parameter);
        if (!color)
            color = Database.getAnimation(target, 25, u8(255));
        if (!color)
            color = Database.getAnimation(target, 86, "__vantry_Diffuse_color");
        System->setParameter("DiffuseColorTrack", trackOf(Database, color));
        const SAnimation* texture = Database.getAnimation(target, 256, u8(255));
        TextureTransform = texture != nullptr;
        System->setParameter("TextureTransformTrack", trackOf(Database, texture));
    }
    if (!Materials.empty() && Materials[0]) {
        const video::CMaterialRenderer* r = Materials[0]->getMaterialRenderer().get();
        DiffuseId = r ? r->getParameterID(video::ESPT_DIFFUSE_COLOR, 0) : 0xFFFF;
        System->setParameter("RenderMaterial", Materials[0]);
    }
    System->init();
    growSharedIndices();
}

// A system without live particles is not registered, so render is not queued for it. The result is
// true either way.
template <class T>
bool TParticleSystemNode<T>::onRegisterSceneNode()
{
    if (System && System->size() > 0 && SceneManager)
        SceneManager->registerNodeForRendering(
            this, Materials.empty() ? intrusive_ptr<video::CMaterial>() : Materials[0], nullptr,
            scene::ESNRP_TRANSPARENT, nullptr, 0x7FFFFFFF);
    return true;
}

template <class T>
const core::CMatrix4<f32> TParticleSystemNode<T>::cameraView() const
{
    const scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    const scene::SViewFrustum* frustum = camera ? camera->getViewFrustum() : nullptr;
    return frustum ? frustum->Matrices[video::ETS_VIEW] : core::CMatrix4<f32>();
}

template <class T>
void TParticleSystemNode<T>::onAnimate(u32 timeMs)
{
    scene::ISceneNode::onAnimate(timeMs);
    LastTime = timeMs;
    if (!System)
        return;
    // The hook runs first so that what a derived node sets there counts in this update. The system
    // takes seconds: 1500 ms becomes 1.5.
    beforeUpdate();
    System->update(f32(timeMs) / 1000.0f);
}

template <class T>
void TParticleSystemNode<T>::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !System || !Mesh || !Mesh->VertexStreams)
        return;
    if (ViewMatrix)
        *ViewMatrix = cameraView();
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
    // Only the copies 16-bit indices reach are baked: a large mesh from the data must not size
    // the process buffer by every live particle.
    const u32 vertices =
        ps::indexableCopies(*Mesh, System->size()) * Mesh->VertexStreams->getVertexCount();
    const intrusive_ptr<video::CVertexStreams> streams = System->getRenderVertexStreams();
    if (!streams)
        return;
    // Once this succeeds, no path may return before releaseProcessBuffer at the end, so a new
    // check below must not leave early. The size is copies times mesh vertices: 100 copies of a
    // 4-vertex mesh take 400.
    if (driver->getProcessBuffer(video::EPBT_POOLED, 0, vertices, VertexAttributeMask, streams,
                                 nullptr, true) != video::EDAR_SUCCESS)
        return;
    streams->updateStates(false);
    ps::PRenderData* data = System->getRenderData(0);
    const intrusive_ptr<video::CMaterial> material =
        Materials.empty() ? intrusive_ptr<video::CMaterial>() : Materials[0];
    // The per-vertex colours carry the track: the material's diffuse colour (bytes or floats,
    // as its effect declares it) must not tint them.
    if (material && System->hasColorAnimationTrack() && DiffuseId < 0xFFFF)
        material->setParameterCvt(u16(DiffuseId), 0u, video::SColor(255, 255, 255, 255));
    driver->setMaterial(material, material ? material->getTechnique() : 255, nullptr);
    // Without a material there is nothing to draw the particles with.
    if (material && data && data->Primitives.IndexCount)
        driver->draw(data->Streams, data->Primitives, nullptr, nullptr);
    driver->releaseProcessBuffer(video::EPBT_POOLED, streams, 0, VertexAttributeMask, nullptr);
}

// The system's box is moved back by the node's translation: a least X of 12 with the node at X 10
// becomes 2. Rotation and scale are not undone.
template <class T>
const core::aabbox3df& TParticleSystemNode<T>::getBoundingBox() const
{
    static core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    if (BBox) {
        const core::vector3df t = AbsoluteTransformation.getTranslation();
        box = core::aabbox3df(BBox->MinEdge - t, BBox->MaxEdge - t);
    }
    return box;
}

template <class T>
const core::aabbox3df& TParticleSystemNode<T>::getTransformedBoundingBox() const
{
    return BBox ? *BBox : getBoundingBox();
}

// The method bodies are visible only in this source file, so another record type needs its own
// line here or its nodes will not link.
template class TParticleSystemNode<ps::SParticle>;
template class TParticleSystemNode<ps::VNPSParticle>;

} // namespace collada
} // namespace vantry
