// CColladaFactory: the one seam through which a model database turns records into run-time
// objects. Every creation is a virtual operation with a default body; a program changes what a
// model file becomes by deriving its own factory (the game's overrides the buffer configuration,
// createScene and createCameraNode). The order of the operations below is fixed: derived
// factories are laid out over it. Nodes come back as raw pointers with a count of 1 that the
// caller owns; meshes, renderers, materials and maps as intrusive pointers. An operation given
// a record it cannot build an object from returns null (no object), never a stand-in. Stateless.
#pragma once

#include "engine/collada/SColladaRecords.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/core/IReferenceCounted.h"

#include <string>

namespace vantry {
namespace scene {
class CMeshBuffer;
class ISceneNode;
class ISceneNodeAnimator;
} // namespace scene
namespace video {
class IVideoDriver;
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
} // namespace video
namespace collada {

class CColladaDatabase;
class CRootSceneNode;
struct SInstanceModularSkin;

// How the buffers of one geometry are made: usage 0-3 (Static, Dynamic, Stream, System) or 4
// for client memory only; whether each buffer is uploaded at creation and whether that upload
// drops the client copy.
struct SBufferConfig
{
    u32 usage = 4;
    bool upload = false;
    bool releaseClientCopy = false;
};

// The effects merged into one material renderer.
struct SEffectList;

class CColladaFactory
{
public:
    virtual ~CColladaFactory();
    // A model animator over the clip library, without tracks: the database that asks
    // (constructAnimator) gives it the file's tracks and events manager. Derived factories may
    // make an animator of their own class derived from the model animator.
    virtual scene::ISceneNodeAnimator* createAnimator(const CColladaDatabase& db,
                                                      const SLibraryAnimationClips* clips);
    virtual scene::ISceneNode* createLight(const CColladaDatabase& db, const SLight* light);
    virtual void getAdditionalEffects(const CColladaDatabase& db, const SEffect* effect,
                                      SEffectList& list);
    virtual std::string getEffectName(const CColladaDatabase& db, const char* name,
                                      const char* second);
    virtual intrusive_ptr<video::CMaterialRenderer>
    createMaterialRenderer(const CColladaDatabase& db, video::IVideoDriver* driver,
                           const SEffect* effect, CRootSceneNode* root);
    virtual intrusive_ptr<video::CMaterialRenderer>
    createMaterialRenderer(const CColladaDatabase& db, video::IVideoDriver* driver,
                           const SEffect* effect, const char* name, const char* second,
                           CRootSceneNode* root);
    virtual intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db,
                                                           video::IVideoDriver* driver,
                                                           const SMaterial* material,
                                                           CRootSceneNode* root);
    virtual intrusive_ptr<video::CMaterialVertexAttributeMap>
    createMaterialVertexAttributeMap(const CColladaDatabase& db,
                                     const SInstanceMaterial* instance, IMesh* mesh,
                                     const intrusive_ptr<video::CMaterial>& material,
                                     u32 bufferIndex, bool rebuild);
    virtual SBufferConfig getVertexBufferConfig(const CColladaDatabase& db,
                                                const SGeometry* geometry);
    virtual SBufferConfig getIndexBufferConfig(const CColladaDatabase& db,
                                               const SGeometry* geometry);
    virtual bool isSharingMeshBuffers(const CColladaDatabase& db, const SGeometry* geometry);
    virtual intrusive_ptr<IMesh> createGeometry(const CColladaDatabase& db,
                                                video::IVideoDriver* driver,
                                                const SGeometry* geometry);
    virtual intrusive_ptr<IMesh> createMorph(const CColladaDatabase& db,
                                             video::IVideoDriver* driver,
                                             const SController* controller, CRootSceneNode* root);
    virtual scene::ISceneNode* createNode(const CColladaDatabase& db, const SNode* node);
    virtual scene::ISceneNode* createBillboard(const CColladaDatabase& db, const SNode* node);
    virtual scene::ISceneNode* createCameraNode(const CColladaDatabase& db, const SCamera* camera);
    virtual scene::ISceneNode* createMeshNode(const CColladaDatabase& db, IMesh* mesh,
                                              const void* nodeData);
    virtual scene::ISceneNode* createSkinNode(const CColladaDatabase& db, IMesh* mesh,
                                              const void* nodeData);
    virtual scene::ISceneNode* createModularSkinNode(const CColladaDatabase& db, IMesh* mesh,
                                                     const void* nodeData);
    virtual CRootSceneNode* createScene(const CColladaDatabase& db);
    virtual intrusive_ptr<IMesh> createSkin(const CColladaDatabase& db,
                                            video::IVideoDriver* driver,
                                            const SController* controller, CRootSceneNode* root);
    virtual intrusive_ptr<IMesh> createModularSkin(const CColladaDatabase& db,
                                                   const SInstanceModularSkin* instance,
                                                   CRootSceneNode* root);
    virtual scene::ISceneNode* createCoronas(const CColladaDatabase& db,
                                             video::IVideoDriver* driver,
                                             const SCoronas* coronas, CRootSceneNode* root);
    virtual scene::ISceneNode* createVantryNewParticleSystem(const CColladaDatabase& db,
                                                             video::IVideoDriver* driver,
                                                             const SVNPSEmitter* emitter,
                                                             const res::vector<String>* names,
                                                             CRootSceneNode* root);
    virtual scene::ISceneNode* createParticleSystem(const CColladaDatabase& db,
                                                    video::IVideoDriver* driver,
                                                    const SEmitter* emitter,
                                                    const res::vector<String>* names,
                                                    CRootSceneNode* root);
    virtual scene::ISceneNode* createParticleSystemGravityForce(const CColladaDatabase& db,
                                                                const SForce* force);
    virtual scene::ISceneNode* createParticleSystemWindForce(const CColladaDatabase& db,
                                                             const SForce* force);
    virtual scene::ISceneNode* createParticleSystemDeflectorForce(const CColladaDatabase& db,
                                                                  const SForce* force);
    virtual scene::ISceneNode*
    getExternalLightSceneNode(const intrusive_ptr<const video::CMaterial>& material,
                              u16 parameter, u32 index, const char* url);
    virtual scene::ISceneNode*
    getExternalLightSceneNode(const intrusive_ptr<const video::CMaterialRenderer>& renderer,
                              u16 parameter, u32 index, const char* url);
};

// The crossed-quads particle mesh: three perpendicular unit squares centred on the origin, each
// twice with opposite normals (24 vertices; 36 indices from one shared table). Null without a
// driver.
intrusive_ptr<scene::CMeshBuffer> createCrossedQuadsBuffer(video::IVideoDriver* driver);

} // namespace collada
} // namespace vantry
