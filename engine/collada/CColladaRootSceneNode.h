// CRootSceneNode: the node at the top of every scene instantiated from a model file, and the
// registry of what needs a second pass once the whole tree exists: skins whose joints live
// elsewhere in the tree, cameras with targets, particle systems, lights, morphing meshes and
// material parameters that name lights by URL. It also holds the scene's material instances,
// one per material record, so every mesh of the scene naming the same record shares one
// CMaterial. The game derives its level-of-detail root from it. Main thread only.
//
// Ownership: the root holds one reference on each registered camera, light and particle node,
// so a node removed from the tree early cannot leave a dangling entry; morphing meshes and
// skins are not held (they are held by their nodes) and must deregister when they go
// (removeMorphingMesh, detachSkin); the root tells those still registered when it goes.
#pragma once

#include "engine/collada/CColladaSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/ITexture.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantry {
namespace video {
class CMaterialRenderer;
class IVideoDriver;
} // namespace video
namespace collada {

class CCameraSceneNode;
class CLightSceneNode;
class IMesh;
class ISkinnedMesh;
class CModularSkinnedMesh;

class CRootSceneNode : public CSceneNode
{
public:
    explicit CRootSceneNode(const CColladaDatabase& db);
    ~CRootSceneNode() override;

    // The model file's name; null without a file.
    const char* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_ROOT; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void onAnimate(u32 timeMs) override;
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override { return u32(Materials.size()); }

    // --- Registration (each appends, so lists keep creation order) ---------------------------
    void addCamera(CCameraSceneNode* camera);
    void addLight(CLightSceneNode* light);
    void addMorphingMesh(IMesh* mesh);
    void removeMorphingMesh(IMesh* mesh);
    // A particle-system node of this scene (its base registers it on construction).
    void addParticleSystem(scene::ISceneNode* node);
    // Before onPostLoad: queued; afterwards attached at once.
    void attachSkin(ISkinnedMesh* skin);
    // A skin that goes before the root leaves the queue.
    void detachSkin(ISkinnedMesh* skin);
    // A modular mesh builds the modules it is asked for later with this root's joints and
    // materials: the root tells it when it goes, so that a mesh held past the root never
    // reaches it.
    void addModularMesh(CModularSkinnedMesh* mesh);
    void removeModularMesh(CModularSkinnedMesh* mesh);

    // --- Lookups (linear, first match; null on a miss) ---------------------------------------
    CLightSceneNode* getLight(const char* name) const;       // UID, case-sensitive
    scene::ISceneNode* getParticleSystem(const char* name) const; // UID, any case
    IMesh* getMorphingMesh(const char* name) const;           // object id, case-sensitive
    const std::vector<CCameraSceneNode*>& getCameras() const { return CameraList; }
    const std::vector<CLightSceneNode*>& getLights() const { return LightList; }

    // --- Materials ---------------------------------------------------------------------------
    intrusive_ptr<video::CMaterial> hasMaterial(const char* id) const;
    intrusive_ptr<video::CMaterial> addMaterial(const SMaterial* material,
                                                video::IVideoDriver* driver);
    intrusive_ptr<video::CMaterial> addMaterial(const char* name, video::IVideoDriver* driver);
    // The held one, else (with a driver) a new one; a null driver only looks up.
    intrusive_ptr<video::CMaterial> getMaterial(const char* name, video::IVideoDriver* driver);
    intrusive_ptr<video::CMaterial> getMaterial(const SMaterial* material,
                                                video::IVideoDriver* driver);
    // Materials stay held until the root goes.
    void removeMaterial(const intrusive_ptr<video::CMaterial>&) {}

    // --- Images ------------------------------------------------------------------------------
    intrusive_ptr<video::ITexture> getImage(const char* name);

    // --- Light URLs --------------------------------------------------------------------------
    void addURLToResolve(video::CMaterialRenderer* renderer, u16 parameter, u32 index,
                         const char* url);
    void addURLToResolve(video::CMaterial* material, u16 parameter, u32 index, const char* url);

    // --- Image-list animations ---------------------------------------------------------------
    void addIFLAnimation(const SAnimation* animation,
                         const intrusive_ptr<video::CMaterial>& material, u16 parameter);
    void setIFLAnimationValue(const SAnimation* animation,
                              const intrusive_ptr<video::ITexture>& texture);

    // --- Second pass -------------------------------------------------------------------------
    void onPostLoad();
    void resolveURLs();
    void attachSkin();
    void attachCameras();
    void attachParticleSystems();
    bool isPostLoaded() const { return PostLoaded; }

    // 1: animate in onAnimate; any other value: animate while registered and visible.
    s32 AnimationMode = 1;

protected:
    struct SURLEntry
    {
        bool isRenderer = false;
        const char* url = nullptr;
        void* target = nullptr; // the CMaterialRenderer or CMaterial
        u16 parameter = 0;
        u32 index = 0;
    };
    typedef std::vector<std::pair<intrusive_ptr<video::CMaterial>, u16>> IFLTargets;

    std::vector<intrusive_ptr<scene::ISceneNode>> ParticleSystems;
    std::vector<ISkinnedMesh*> SkinsToAttach;
    std::vector<CModularSkinnedMesh*> ModularMeshes;
    std::vector<IMesh*> MorphingMeshes;
    std::vector<CCameraSceneNode*> CameraList; // each held (one reference)
    std::vector<std::pair<const SMaterial*, intrusive_ptr<video::CMaterial>>> Materials;
    std::vector<intrusive_ptr<video::ITexture>> Images;
    std::vector<CLightSceneNode*> LightList; // each held (one reference)
    std::map<const SAnimation*, IFLTargets> IFLAnimations;
    bool PostLoaded = false;
    u32 AnimationTime = 0;
    std::vector<SURLEntry> URLsToResolve;
};

} // namespace collada
} // namespace vantry
