/*
 * Builds particle systems from classic and newer emitter records and connects them to meshes,
 * forces, curves and matrices. For both nodes initParticleSystem comes first, since it creates the
 * system that the later steps look up parameters in. The classic node re-points its world matrix
 * before each update, while the newer one sets that pointer once and copies the camera's view
 * instead.
 */
#include "engine/ps/ParticleMeshes.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/ps/collada/EmitterRecords.h"

#include <string>

namespace vantry {
namespace collada {

namespace {

// An invalid database or an unreadable id gives an empty string, so a null pointer never reaches
// std::string.
std::string uidOf(const CColladaDatabase& db, res::String id)
{
    const char* s = db.isValid() ? db.getFile().str(id) : nullptr;
    return s ? s : "";
}

} // namespace

// Classic ------------------------------------------------------------------------------------

CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database,
                                                   const SEmitter& emitter,
                                                   const res::vector<res::String>* nodes,
                                                   CRootSceneNode* root)
    : TParticleSystemNode<ps::SParticle>(database, nodes, root), Emitter(&emitter)
{
    UID = uidOf(database, emitter.id);
}

bool CParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* driver, bool billboards)
{
    if (!Database.isValid())
        return false;
    System.reset(ps::PSManager::getInstance().createClassicSystem(billboards));
    // The record sets MaxParticles, which setParticleMesh later reads to size the index buffer, so
    // this must come before it.
    ps::applyEmitterRecord(*System, Database.getFile(), *Emitter);
    setUpBuffers(driver, billboards);
    return true;
}

void CParticleSystemSceneNode::setParticleMesh(const intrusive_ptr<scene::CMeshBuffer>& mesh)
{
    Mesh = mesh;
    // Without a system only Mesh is stored, and no parameter or index buffer is set.
    if (!System)
        return;
    System->setParameter("RenderMesh", Mesh);
    // A null mesh has already been passed on as RenderMesh, but it must not reach the dereference
    // below. Billboards need no per-particle mesh copies.
    if (Billboard || !mesh)
        return;
    const u32* max = System->getParameter<u32>("MaxParticles");
    MeshIndices = ps::fillCopyIndices(Driver, nullptr, *mesh, ps::effectiveCapacity(max ? *max : 0));
    System->setParameter("OutIndexBuffer", MeshIndices);
    VertexAttributeMask = ps::MeshParticleAttributeMask;
}

void CParticleSystemSceneNode::bindForce(particle_system::CForceSceneNode* force)
{
    // The type of this selects the bind overload, and the virtual call selects the force kind, so
    // neither side needs a cast.
    if (force)
        force->bind(this);
}

void CParticleSystemSceneNode::beforeUpdate()
{
    // The system is given an address, so it is chosen afresh in case the node has changed parent.
    // A node without a parent uses its own transform.
    System->setWorldMatrixPtr(Parent ? &Parent->getAbsoluteTransformation() : &AbsoluteTransformation);
}

// Newer --------------------------------------------------------------------------------------

CVantryNewParticleSystemSceneNode::CVantryNewParticleSystemSceneNode(
    const CColladaDatabase& database, const SVNPSEmitter& emitter,
    const res::vector<res::String>* nodes, CRootSceneNode* root)
    : TParticleSystemNode<ps::VNPSParticle>(database, nodes, root), Emitter(&emitter)
{
    UID = uidOf(database, emitter.id);
    // These are the over-life bytes of size, speed, spin and random motion, in the order
    // isOverLife indexes them. applyVNPSEmitterRecord tests the same offsets.
    const u32 bytes[4] = {60, 76, 128, 192};
    for (int i = 0; i < 4; ++i)
        OverLife[i] = ps::recordByte(&emitter, bytes[i]) != 0;
}

bool CVantryNewParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* driver,
                                                           bool billboards)
{
    if (!Database.isValid())
        return false;
    System.reset(ps::PSManager::getInstance().createVNPSSystem(billboards));
    ps::applyVNPSEmitterRecord(*System, Database.getFile(), *Emitter);
    setUpBuffers(driver, billboards);
    // This points into the current system's parameter storage, so it must be fetched again
    // whenever the system is replaced.
    ViewRotMatrix = System->getParameter<core::CMatrix4<f32>>("ViewRotMatrix");
    System->setWorldMatrixPtr(&AbsoluteTransformation);
    return true;
}

void CVantryNewParticleSystemSceneNode::setParticleMesh(const intrusive_ptr<scene::CMeshBuffer>& mesh)
{
    Mesh = mesh;
    if (System)
        System->setParameter("RenderMesh", Mesh);
}

void CVantryNewParticleSystemSceneNode::init()
{
    if (System) {
        const char* suffixes[] = {"_particle_size_scale", "_particle_speed_scale", "_spin_scale",
                                  "_motion_random_scale"};
        const char* names[] = {"SizeScale", "SpeedScale", "SpinScale", "MotionRandomScale"};
        for (int i = 0; i < 4; ++i) {
            // With UID "fire", i = 1 looks up "fire_particle_speed_scale" for SpeedScale. If the
            // animation or the parameter is missing, that scale is left as the record set it.
            const SAnimation* a = Database.getAnimation((UID + suffixes[i]).c_str());
            ps::SCurveOrFactor* scale = System->getParameter<ps::SCurveOrFactor>(names[i]);
            if (!a || !scale)
                continue;
            scale->Curve.File = &Database.getFile();
            scale->Curve.Animation = a;
            scale->Curve.Track = ChooseAnimationTrack(Database.getFile(), a);
        }
    }
    // Runs after the curves are bound, so initialisation sees them.
    initSystem();
}

void CVantryNewParticleSystemSceneNode::bindForce(particle_system::CForceSceneNode* force)
{
    if (force)
        force->bind(this);
}

void CVantryNewParticleSystemSceneNode::beforeUpdate()
{
    if (ViewRotMatrix)
        *ViewRotMatrix = cameraView();
}

} // namespace collada
} // namespace vantry
