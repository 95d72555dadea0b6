#include "engine/collada/CColladaFactory.h"

#include "engine/collada/CColladaBillboardSceneNode.h"
#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaCoronasSceneNode.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaEffects.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace collada {

// The default bodies of the operations whose objects (scene nodes, meshes, renderers) the
// engine builds elsewhere return null until those objects exist: the caller then builds
// nothing for the record.

CColladaFactory::~CColladaFactory() {}

scene::ISceneNodeAnimator* CColladaFactory::createAnimator(const CColladaDatabase& db,
                                                           const SLibraryAnimationClips* clips)
{
    return CSceneNodeAnimator::createForDatabase(db, clips);
}

scene::ISceneNode* CColladaFactory::createLight(const CColladaDatabase& db, const SLight* light)
{
    return new CLightSceneNode(db, light);
}

void CColladaFactory::getAdditionalEffects(const CColladaDatabase&, const SEffect*, SEffectList&)
{
}

std::string CColladaFactory::getEffectName(const CColladaDatabase&, const char* name, const char*)
{
    return name ? name : "";
}

intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(const CColladaDatabase&, video::IVideoDriver*,
                                        const SEffect*, CRootSceneNode*)
{
    return {};
}

intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(const CColladaDatabase& db, video::IVideoDriver* driver,
                                        const SEffect* effect, const char* name,
                                        const char* second, CRootSceneNode* root)
{
    video::CMaterialRendererManager* manager =
        driver ? driver->getMaterialRendererManager() : nullptr;
    if (!manager)
        return {};
    if (!effect) {
        os::Printer::log("Effect could not be loaded, using pink wireframe.", ELL_ERROR);
        return manager->createPinkWireFrameMaterialRenderer("Material PinkWireFrame");
    }
    const std::string rendererName = getEffectName(db, name, second);
    const u16 existing = manager->getId(rendererName.c_str());
    if (existing != 0xFFFF && manager->get(existing))
        return manager->get(existing);
    SEffectList list;
    list.add(db, effect);
    getAdditionalEffects(db, effect, list);
    return collada::createMaterialRenderer(db, driver, rendererName.c_str(), list, root);
}

intrusive_ptr<video::CMaterial> CColladaFactory::createMaterial(const CColladaDatabase& db,
                                                                video::IVideoDriver* driver,
                                                                const SMaterial* material,
                                                                CRootSceneNode* root)
{
    if (!material || !db.isValid())
        return {};
    const res::File& f = db.getFile();
    if (root) {
        const char* id = f.str(material->id);
        if (intrusive_ptr<video::CMaterial> held = id ? root->hasMaterial(id) : nullptr)
            return held;
    }
    // The effect the loader linked to the record (also one of an external effect file).
    const SEffect* effect = nullptr;
    const int index = db.indexOf(db.getRoot()->materials, material);
    const CResFile* file = db.getResFile();
    if (index >= 0 && size_t(index) < file->MaterialEffects.size())
        effect = file->MaterialEffects[size_t(index)];
    const char* reference = f.str(material->effectReference);
    const char* effectName = reference && reference[0] == '#' ? reference + 1 : reference;
    intrusive_ptr<video::CMaterialRenderer> renderer = createMaterialRenderer(
        db, driver, effect, effectName ? effectName : "", f.str(material->externalEffectFile), root);
    if (!renderer)
        return {};
    return collada::createMaterial(db, driver, renderer, *material, root);
}

intrusive_ptr<video::CMaterialVertexAttributeMap>
CColladaFactory::createMaterialVertexAttributeMap(const CColladaDatabase&,
                                                  const SInstanceMaterial*, IMesh*,
                                                  const intrusive_ptr<video::CMaterial>&, u32,
                                                  bool)
{
    return {};
}

SBufferConfig CColladaFactory::getVertexBufferConfig(const CColladaDatabase&, const SGeometry*)
{
    return SBufferConfig();
}

SBufferConfig CColladaFactory::getIndexBufferConfig(const CColladaDatabase&, const SGeometry*)
{
    return SBufferConfig();
}

bool CColladaFactory::isSharingMeshBuffers(const CColladaDatabase&, const SGeometry*)
{
    return true;
}

intrusive_ptr<IMesh> CColladaFactory::createGeometry(const CColladaDatabase&,
                                                     video::IVideoDriver*, const SGeometry*)
{
    return {};
}

intrusive_ptr<IMesh> CColladaFactory::createMorph(const CColladaDatabase&, video::IVideoDriver*,
                                                  const SController*, CRootSceneNode*)
{
    return {};
}

#define OV_NULL_NODE(Name, ...)                                                                \
    scene::ISceneNode* CColladaFactory::Name(__VA_ARGS__) { return {}; }

OV_NULL_NODE(createMeshNode, const CColladaDatabase&, IMesh*, const void*)
OV_NULL_NODE(createSkinNode, const CColladaDatabase&, IMesh*, const void*)
OV_NULL_NODE(createModularSkinNode, const CColladaDatabase&, IMesh*, const void*)
OV_NULL_NODE(createVantryNewParticleSystem, const CColladaDatabase&, video::IVideoDriver*,
             const SVNPSEmitter*, const res::vector<String>*, CRootSceneNode*)
OV_NULL_NODE(createParticleSystem, const CColladaDatabase&, video::IVideoDriver*,
             const SEmitter*, const res::vector<String>*, CRootSceneNode*)
OV_NULL_NODE(createParticleSystemGravityForce, const CColladaDatabase&, const SForce*)
OV_NULL_NODE(createParticleSystemWindForce, const CColladaDatabase&, const SForce*)
OV_NULL_NODE(createParticleSystemDeflectorForce, const CColladaDatabase&, const SForce*)
OV_NULL_NODE(getExternalLightSceneNode, const intrusive_ptr<const video::CMaterial>&, u16, u32,
             const char*)
OV_NULL_NODE(getExternalLightSceneNode, const intrusive_ptr<const video::CMaterialRenderer>&,
             u16, u32, const char*)
#undef OV_NULL_NODE

CRootSceneNode* CColladaFactory::createScene(const CColladaDatabase& db)
{
    return new CRootSceneNode(db);
}

scene::ISceneNode* CColladaFactory::createNode(const CColladaDatabase& db, const SNode* node)
{
    return new CSceneNode(db, node);
}

scene::ISceneNode* CColladaFactory::createBillboard(const CColladaDatabase& db, const SNode* node)
{
    return new CBillboardSceneNode(db, node);
}

scene::ISceneNode* CColladaFactory::createCoronas(const CColladaDatabase& db,
                                                  video::IVideoDriver* driver,
                                                  const SCoronas* coronas, CRootSceneNode* root)
{
    if (!coronas || !db.isValid())
        return nullptr;
    return new CCoronasSceneNode(db, driver, *coronas, root);
}

scene::ISceneNode* CColladaFactory::createCameraNode(const CColladaDatabase& db,
                                                     const SCamera* camera)
{
    return new CCameraSceneNode(db, camera);
}

intrusive_ptr<IMesh> CColladaFactory::createSkin(const CColladaDatabase& db,
                                                 video::IVideoDriver* driver,
                                                 const SController* controller,
                                                 CRootSceneNode* root)
{
    if (!controller || !db.isValid())
        return {};
    intrusive_ptr<CSkinnedMesh> mesh(new CSkinnedMesh(db, driver, *controller, root));
    if (!mesh->isValid())
        return {}; // logged
    return mesh;
}

intrusive_ptr<IMesh> CColladaFactory::createModularSkin(const CColladaDatabase&,
                                                        const SInstanceModularSkin*,
                                                        CRootSceneNode*)
{
    return {};
}

} // namespace collada
} // namespace vantry
