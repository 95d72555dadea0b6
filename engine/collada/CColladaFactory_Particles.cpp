// The model factory's particle slots: classic and newer particle nodes from emitter records
// (with their particle mesh or billboard orientation) and the three kinds of force nodes. The
// nodes belong to the particle engine (engine/ps/collada); this file decides what each record
// kind builds. A record of an unknown render or shape kind still yields its node, left
// uninitialised (it draws nothing).
#include "engine/collada/CColladaFactory.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/ps/collada/EmitterRecords.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>

namespace vantry {
namespace collada {

namespace {

// The built-in particle meshes share this mask: the crossed quads lay out their streams with it,
// and the cube and sphere creators get it too, so all three offer the same four attributes.
const u32 FourAttributes =
    video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_NORMAL | video::EVAM_COLOR0;

// The shared index table of the crossed quads: per group of four vertices two triangles of
// one winding.
const u16* crossedQuadIndices()
{
    // 6 groups of 6 indices. Static storage lets the returned pointer outlive the call.
    static u16 table[36] = {};
    static bool made = false;
    if (!made) {
        for (u16 g = 0; g < 6; ++g) {
            // Group g owns vertices 4g to 4g + 3: g = 2 gives b = 8 and the triangles 8, 9, 10 and
            // 8, 10, 11.
            const u16 b = u16(4 * g);
            const u16 tri[6] = {b, u16(b + 1), u16(b + 2), b, u16(b + 2), u16(b + 3)};
            std::memcpy(table + 6 * g, tri, sizeof(tri));
        }
        made = true;
    }
    return table;
}

} // namespace

// Builds three unit squares through the origin, one in each coordinate plane, as 24 vertices. Each
// square is stored twice with opposite normals, because a vertex carries only one normal; both
// copies keep the same corner order. Gives null without a driver or when a buffer or the streams
// cannot be made.
intrusive_ptr<scene::CMeshBuffer> createCrossedQuadsBuffer(video::IVideoDriver* driver)
{
    if (!driver)
        return nullptr;
    // 72 is the table's size in bytes: 36 indices of 2 bytes.
    intrusive_ptr<video::IBuffer> indices =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 72,
                             const_cast<u16*>(crossedQuadIndices()), false);
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(FourAttributes);
    // Created empty, since the size depends on the stride, which is known only after setupStreams
    // below.
    intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    if (!indices || !streams || !vertices)
        return nullptr;
    const u16 stride = streams->setupStreams(vertices, FourAttributes);
    // The trailing parentheses zero the memory. The loop below writes positions and normals only,
    // so texture coordinates and colours stay zero.
    vertices->reset(24u * stride, new u8[24u * stride](), true);
    streams->setVertexCount(24);
    static const f32 square[3][4][3] = {
        {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}},
        {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}},
        {{0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}}};
    // Ordered in step with the squares: entries 2k and 2k + 1 are the two normals of square k.
    static const f32 normal[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0},
                                     {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
    const video::SVertexStream* normals = streams->getStream(video::EVA_NORMAL);
    u8* data = static_cast<u8*>(vertices->getData());
    // Vertex 13, for example, is in group 3: it takes corner 1 of square 1, (-0.5, 0, 0.5), and
    // normal 3, (0, -1, 0).
    for (u32 v = 0; v < 24; ++v) {
        const u32 group = v / 4;
        std::memcpy(data + v * stride + position->Offset, square[group / 2][v % 4], 12);
        std::memcpy(data + v * stride + normals->Offset, normal[group], 12);
    }
    const video::CPrimitiveStream primitives(indices, video::EPT_TRIANGLES, 0, 36, 0, 24,
                                             video::EIT_16BIT);
    return adopt(new scene::CMeshBuffer(streams, primitives, 0));
}

namespace {

// A template so that classic and newer nodes can share it. A node that has no system is left as it
// is.
template <class Node>
void lockAxis(Node* node, u32 axis, const core::vector3df& direction)
{
    if (auto* system = node->getSystem())
        system->lockAxis(axis, direction);
}

// Locks axis 1, frees axis 0 and turns on velocity alignment. Unlike lockAxis it passes no
// direction, so the record's vectors play no part in this mode.
template <class Node>
void lockKeepingDirection(Node* node)
{
    if (auto* system = node->getSystem()) {
        system->AxisLock[1] = true;
        system->AxisLock[0] = false;
        system->VelocityAligned = true;
    }
}

// The geometry a classic emitter of render kind 2 names: node reference (a node name, then
// the node's first instance record), whose reference string names the geometry.
intrusive_ptr<scene::CMeshBuffer> referencedGeometry(const CColladaDatabase& db,
                                                     video::IVideoDriver* driver,
                                                     const SEmitter& emitter)
{
    const res::File& f = db.getFile();
    // The word at byte 84 locates the reference, which must resolve to 8 bytes aligned to 4. Each
    // later step passes a null on, so a broken link anywhere ends in a null result.
    const u32* reference =
        static_cast<const u32*>(f.resolve(ps::recordWord(&emitter, 84), 8, 4));
    if (!reference)
        return nullptr;
    // Loading leaves the slot as stored; the named node's first instance gives the geometry.
    const char* nodeName = f.str(String{reference[0]});
    const SNode* node = nodeName ? db.getNode(nodeName) : nullptr;
    const SInstanceEntry* entry = node ? f.at(node->instances, 0) : nullptr;
    const SInstanceGeometry* instance =
        entry ? f.get(res::ptr<SInstanceGeometry>{entry->ref}) : nullptr;
    const char* name = instance ? f.str(instance->reference) : nullptr;
    // The empty test protects the name + 1 below, which drops the leading character of the
    // reference: "#rock" looks up "rock".
    if (!name || !name[0])
        return nullptr;
    intrusive_ptr<IMesh> mesh = db.constructGeometry(driver, db.getGeometry(name + 1));
    // Only the geometry's first mesh buffer is used for the particles.
    return mesh ? mesh->getMeshBuffer(0) : nullptr;
}

} // namespace

// Returns null only for a missing emitter or an invalid database. Once the node exists every path
// returns it, so a caller cannot tell from the pointer whether the particle system was
// initialised.
scene::ISceneNode* CColladaFactory::createParticleSystem(const CColladaDatabase& db,
                                                         video::IVideoDriver* driver,
                                                         const SEmitter* emitter,
                                                         const res::vector<String>* names,
                                                         CRootSceneNode* root)
{
    if (!emitter || !db.isValid())
        return nullptr;
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(db, *emitter, names, root);
    // The render kind also decides how the word at byte 84 is read: as a node reference for kind
    // 2, as a shape record for kind 0.
    const u32 renderKind = ps::recordWord(emitter, 80);
    if (renderKind == 2) {
        // The geometry is fetched before the node is initialised, so a reference that leads
        // nowhere leaves the node untouched. The mesh is set only after initialisation succeeds.
        if (intrusive_ptr<scene::CMeshBuffer> buffer = referencedGeometry(db, driver, *emitter))
            if (node->initParticleSystem(driver, false))
                node->setParticleMesh(buffer);
        return node;
    }
    if (renderKind != 0)
        return node;
    // 36 bytes cover three words and two vectors of 12 bytes, at 12 and 24; the last ends at 24 +
    // 12 = 36.
    const u32* shape =
        static_cast<const u32*>(db.getFile().resolve(ps::recordWord(emitter, 84), 36, 4));
    if (!shape)
        return node;
    intrusive_ptr<scene::CMeshBuffer> mesh;
    switch (shape[0]) {
    case 1:
        if (intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(FourAttributes, driver, 1.f))
            mesh = cube->getMeshBuffer(0);
        break;
    case 2:
        mesh = createCrossedQuadsBuffer(driver);
        break;
    case 7:
        if (intrusive_ptr<scene::CMesh> sphere =
                scene::createSphereMesh(FourAttributes, driver, 1.f, 15, 15))
            mesh = sphere->getMeshBuffer(0);
        break;
    case 3:
    // These kinds initialise the node here, with true instead of false, and leave mesh null. That
    // keeps the mesh step after the switch from initialising the node a second time.
    case 4: {
        // A zero second word leaves the node initialised but without any axis lock, whatever the
        // third word says.
        if (!node->initParticleSystem(driver, true) || shape[1] == 0)
            break;
        const core::vector3df axis0 = ps::recordVector(shape, 12);
        const core::vector3df axis1 = ps::recordVector(shape, 24);
        // In mode 1 the bits of shape[1] act separately: 2 locks axis 0, 4 locks axis 1, and 6
        // locks both. Modes 2 and 3 need shape[1] only to be nonzero.
        if (shape[2] == 1) {
            if (shape[1] & 2)
                lockAxis(node, 0, axis0);
            if (shape[1] & 4)
                lockAxis(node, 1, axis1);
        } else if (shape[2] == 2) {
            lockAxis(node, 1, axis1);
        } else if (shape[2] == 3) {
            lockKeepingDirection(node);
        }
        break;
    }
    default:
        break;
    }
    // A mesh kind whose mesh was not built (no driver to build it with) leaves the node
    // uninitialised, as a referenced geometry that does not build does: there is no buffer to
    // give it, and such a node draws nothing either way.
    if (mesh && node->initParticleSystem(driver, false))
        node->setParticleMesh(mesh);
    return node;
}

// Follows the same contract as createParticleSystem: null only for a missing emitter or an invalid
// database, otherwise the node, initialised or not. The kinds are single bytes here, and their
// numbers differ from the classic record's.
scene::ISceneNode* CColladaFactory::createVantryNewParticleSystem(const CColladaDatabase& db,
                                                                  video::IVideoDriver* driver,
                                                                  const SVNPSEmitter* emitter,
                                                                  const res::vector<String>* names,
                                                                  CRootSceneNode* root)
{
    if (!emitter || !db.isValid())
        return nullptr;
    CVantryNewParticleSystemSceneNode* node =
        new CVantryNewParticleSystemSceneNode(db, *emitter, names, root);
    const u8 renderKind = ps::recordByte(emitter, 40);
    // Kind 1 is initialised with false, as the classic mesh kinds are, but no mesh is set here.
    if (renderKind == 1) {
        node->initParticleSystem(driver, false);
        return node;
    }
    // The order of the two tests matters: an unknown kind returns before any initialisation is
    // tried, and a failed one skips the orientation.
    if (renderKind != 0 || !node->initParticleSystem(driver, true))
        return node;
    // 32 bytes reach the end of the second vector: 20 + 12.
    const u8* orientation =
        static_cast<const u8*>(db.getFile().resolve(ps::recordWord(emitter, 44), 32, 4));
    // A first byte of 0 means no lock, and the rest of the record is ignored.
    if (!orientation || orientation[0] == 0)
        return node;
    const core::vector3df axis0 = ps::recordVector(orientation, 8);
    const core::vector3df axis1 = ps::recordVector(orientation, 20);
    // The same three choices as the classic shape[2], numbered differently: 0, 1 and 2 here
    // correspond to 3, 2 and 1 there.
    switch (orientation[1]) {
    case 0:
        lockKeepingDirection(node);
        break;
    case 1:
        lockAxis(node, 1, axis1);
        break;
    case 2:
        // Bytes 3 and 4 stand in for the classic bits 2 and 4, so either axis can be locked alone.
        if (orientation[3])
            lockAxis(node, 0, axis0);
        if (orientation[4])
            lockAxis(node, 1, axis1);
        // LocalAxes is written in this mode alone; the other modes leave the system's own value.
        if (auto* system = node->getSystem())
            system->LocalAxes = orientation[2] != 0;
        break;
    default:
        break;
    }
    return node;
}

// A missing record gives null instead of a node, here and in the two methods below. The database
// is passed on unchecked, unlike in the emitter methods.
scene::ISceneNode* CColladaFactory::createParticleSystemGravityForce(const CColladaDatabase& db,
                                                                     const SForce* force)
{
    return force ? new particle_system::CGravityForceSceneNode(db, force) : nullptr;
}

scene::ISceneNode* CColladaFactory::createParticleSystemWindForce(const CColladaDatabase& db,
                                                                  const SForce* force)
{
    return force ? new particle_system::CWindForceSceneNode(db, force) : nullptr;
}

scene::ISceneNode* CColladaFactory::createParticleSystemDeflectorForce(const CColladaDatabase& db,
                                                                       const SForce* force)
{
    return force ? new particle_system::CDeflectorForceSceneNode(db, force) : nullptr;
}

} // namespace collada
} // namespace vantry
