// CColladaDatabase: the read-only view of one loaded model file. Two words: a counted reference
// to the cached file and the (uncounted) factory that builds scene objects from it. Copies keep
// the file loaded; with automatic unloading on, the last copy that goes unloads it. Lookups
// return records inside the file's image, valid while any database of the file exists;
// references inside records are read through getFile(). Main thread only.
#pragma once

#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/SAnimationAccessor.h"
#include "engine/collada/SColladaRecords.h"

namespace vantry {
namespace io {
class IReadFile;
}
namespace scene {
class ISceneNode;
class ISceneNodeAnimator;
} // namespace scene
namespace video {
class IVideoDriver;
class CMaterial;
class CMaterialRenderer;
} // namespace video
namespace collada {

class CColladaFactory;
class IAnimationTrackEx;
class CRootSceneNode;
class CImage;
class IMesh;

class CColladaDatabase
{
public:
    static CColladaFactory* DefaultFactory;

    CColladaDatabase() = default;
    explicit CColladaDatabase(const char* name, CColladaFactory* factory = DefaultFactory);
    CColladaDatabase(io::IReadFile* file, CColladaFactory* factory = DefaultFactory);
    CColladaDatabase(io::IReadFile* file, bool inPlace, CColladaFactory* factory = DefaultFactory);
    CColladaDatabase(const CColladaDatabase* parent, const char* name,
                     CColladaFactory* factory = DefaultFactory);
    // A view of a cached file (the file's count grows unless it is being destroyed).
    CColladaDatabase(CResFile* file, CColladaFactory* factory);
    CColladaDatabase(const CColladaDatabase& other);
    CColladaDatabase& operator=(const CColladaDatabase& other);
    ~CColladaDatabase();

    bool isValid() const { return m_file != nullptr; }
    CResFile* getResFile() const { return m_file; }
    const res::File& getFile() const { return m_file->getFile(); }
    CColladaFactory* getFactory() const { return m_factory; }
    const SCollada* getRoot() const { return m_file ? m_file->getRoot() : nullptr; }

    const char* getVersion() const;
    const res::vector<SInstanceEntry>* getScene() const;
    const SLibraryAnimationClips* getAnimationClipLibrary() const;

    // By index: null when the index is outside the library (the records are outside input).
    const SAnimation* getAnimation(int i) const;
    const SAnimationClip* getAnimationClip(int i) const;
    const SCamera* getCamera(int i) const;
    const SLight* getLight(int i) const;
    const SImage* getImage(int i) const;
    const SEffect* getEffect(int i) const;
    const SMaterial* getMaterial(int i) const;
    const SGeometry* getGeometry(int i) const;
    const SController* getController(int i) const;
    const SForce* getForce(int i) const;
    const SEmitter* getEmitter(int i) const;
    const SVNPSEmitter* getVNPSEmitter(int i) const;
    const SCoronas* getCoronas(int i) const;
    const SVisualScene* getVisualScene(int i) const;

    // By id: exact, case-sensitive, first match; null when none.
    const SAnimation* getAnimation(const char* id) const;
    const SAnimationClip* getAnimationClip(const char* name) const;
    const SCamera* getCamera(const char* id) const;
    const SLight* getLight(const char* id) const;
    const SImage* getImage(const char* id) const;
    const SEffect* getEffect(const char* id) const;
    const SMaterial* getMaterial(const char* id) const;
    const SGeometry* getGeometry(const char* id) const;
    const SController* getController(const char* id) const;
    const SForce* getForce(const char* id) const;
    const SEmitter* getEmitter(const char* id) const;
    const SVNPSEmitter* getVNPSEmitter(const char* id) const;
    const SCoronas* getCoronas(const char* id) const;
    const SVisualScene* getVisualScene(const char* id) const;

    // The material `name` of the model file `fileName` (relative to this file's folder), with
    // a database of that file that keeps it loaded while the caller holds it.
    const SMaterial* getMaterial(const char* fileName, const char* name,
                                 CColladaDatabase& holder) const;

    // Libraries selected by the bits of kinds (1 animations, 2 clips, 4 images, 8 effects,
    // 16 materials, 32 geometries, 64 controllers, 128 visual scenes), in that order; at a hit
    // kinds becomes the single bit.
    const void* find(const char* name, u32& kinds) const;

    const SNode* getNode(const char* id) const;
    const SNode* getNode(const char* id, const SNode& start) const;

    const SAnimation* getAnimation(const char* target, u32 type, u8 parameter) const;
    const SAnimation* getAnimation(const char* target, u32 type, const char* parameter) const;
    const SAnimation* getBlendableAnimation(const SChannel* channel) const;
    const SAnimation* getBlendableAnimation(const SAnimation* animation) const;
    // The default value of a target's channel type (the node record's position, rotation,
    // scale or visibility; the light record's colour; the initial weight of morph target
    // sub & 0xFF of a morph controller): true and the value in out, or false and null when
    // the type has none or the target is not in the file. sub is the channel's sub field.
    bool getDefaultValue(const char* target, u32 type, const void** out, u32 sub = 0) const;
    // The channel's target and type (its strings read through the file that holds it).
    bool getDefaultValue(const SChannel* channel, const void** out) const;
    // The shared track that evaluates an animation, chosen by its first channel's type and key
    // storage; null when the animation has no supported kind (a null animation included).
    static IAnimationTrackEx* getAnimationTrackEx(const SAnimation* animation);
    // The first channel of an animation, null without one.
    const SChannel* getFirstChannel(const SAnimation* animation) const;

    // The segment containing time (start <= time < end), the last one when none does; null
    // without segments.
    const SAnimationSegment* getAnimationSegment(int time) const;
    s32 getAnimationSegmentCount() const;
    const SAnimationSegment* getAnimationSegmentAt(int i) const;

    // The light node that feeds a light parameter (element index of parameter id) of a material
    // or a renderer, named by a URL outside this file: asked of this database's factory; null
    // without a factory.
    scene::ISceneNode*
    getExternalLightSceneNode(const intrusive_ptr<const video::CMaterial>& material,
                              u16 parameter, u32 index, const char* url) const;
    scene::ISceneNode*
    getExternalLightSceneNode(const intrusive_ptr<const video::CMaterialRenderer>& renderer,
                              u16 parameter, u32 index, const char* url) const;

    // Keeps an instance material's vertex attribute map with the file until it is unloaded
    // (the image is read only: the file's side table stands for the record's runtime slot and
    // list). An instance that already has one keeps it.
    void linkInstanceMaterial(const SInstanceMaterial* instance,
                              const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) const;

    // The key data of a segment whose data lies inside the image; false for streamed data or
    // data that does not lie whole inside the image.
    bool getSegmentData(const SAnimationSegment* segment, CAnimationData& out) const;

    // Index of a record of a library, -1 when the record is not one of its elements.
    template <class T>
    int indexOf(const res::vector<T>& library, const T* record) const
    {
        const T* first = m_file ? getFile().at(library, 0) : nullptr;
        if (!first || !record || record < first || record >= first + getFile().count(library))
            return -1;
        return int(record - first);
    }

    // --- Scene construction (CColladaDatabase_Construct.cpp) ---------------------------------
    // Objects come from this database's factory; nodes carry one reference for the caller,
    // the rest travel as intrusive pointers. Null when the record (or the file) is missing.

    CRootSceneNode* constructScene(video::IVideoDriver* driver) const;
    CRootSceneNode* constructScene(video::IVideoDriver* driver, bool withAnimator) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const SVisualScene* scene,
                                         CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, int index,
                                         CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const char* name,
                                         CRootSceneNode* root) const;
    scene::ISceneNode* constructNode(video::IVideoDriver* driver, const SNode* node,
                                     CRootSceneNode* root) const;
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const SNode* node) const;
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* id) const;

    // By file name: the file is loaded through the cache with automatic unloading off during
    // the build; a null factory means DefaultFactory.
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* name,
                                          CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* name,
                                          bool withAnimator, CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file,
                                          bool withAnimator, bool inPlace,
                                          CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file,
                                          bool withAnimator, CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* fileName,
                                         const char* id, CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                         const char* id, CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                         const char* id, bool inPlace, CColladaFactory* factory);
    // The model animator of a file (see constructAnimator() below); the caller owns it.
    static scene::ISceneNodeAnimator* constructAnimator(const char* name,
                                                        CColladaFactory* factory);
    static scene::ISceneNodeAnimator* constructAnimator(io::IReadFile* file,
                                                        CColladaFactory* factory);
    static scene::ISceneNodeAnimator* constructAnimator(io::IReadFile* file, bool inPlace,
                                                        CColladaFactory* factory);

    // The construct operations by library index and by record id: the record's form with the
    // record looked up (null when there is none).
    intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, int index) const;
    intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* name) const;
    intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, int index,
                                             CRootSceneNode* root) const;
    intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, const char* name,
                                             CRootSceneNode* root) const;
    intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, int index,
                                                      CRootSceneNode* root) const;
    intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver,
                                                      const char* name,
                                                      CRootSceneNode* root) const;
    intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver,
                                                            int index,
                                                            CRootSceneNode* root) const;
    intrusive_ptr<CImage> constructImage(int index, CRootSceneNode* root) const;
    scene::ISceneNode* constructCamera(int index, CRootSceneNode* root) const;
    scene::ISceneNode* constructCamera(const char* name, CRootSceneNode* root) const;
    // A camera instance alone builds nothing: node records build their cameras by reference.
    scene::ISceneNode* constructCamera(const SInstanceCamera* instance,
                                       CRootSceneNode* root) const;
    scene::ISceneNode* constructLight(int index, CRootSceneNode* root) const;
    scene::ISceneNode* constructLight(const char* name, CRootSceneNode* root) const;
    scene::ISceneNode* constructEmitter(int index, video::IVideoDriver* driver,
                                        const res::vector<String>* names,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructEmitter(const char* name, video::IVideoDriver* driver,
                                        const res::vector<String>* names,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructVNPSEmitter(int index, video::IVideoDriver* driver,
                                            const res::vector<String>* names,
                                            CRootSceneNode* root) const;
    scene::ISceneNode* constructVNPSEmitter(const char* name, video::IVideoDriver* driver,
                                            const res::vector<String>* names,
                                            CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(int index, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(const char* name, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(const SInstanceForce* instance, CRootSceneNode* root) const;

    intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver,
                                           const SGeometry* geometry) const;
    intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* fileName,
                                           const char* geometryName) const;
    intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver,
                                           const SInstanceGeometry* instance,
                                           CRootSceneNode* root) const;
    intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver,
                                             const SController* controller,
                                             CRootSceneNode* root) const;
    intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver,
                                             const SInstanceController* instance,
                                             CRootSceneNode* root, bool perDraw) const;
    intrusive_ptr<IMesh> constructSkin(video::IVideoDriver* driver, const SController* controller,
                                       CRootSceneNode* root) const;
    intrusive_ptr<IMesh> constructMorph(video::IVideoDriver* driver,
                                        const SController* controller,
                                        CRootSceneNode* root) const;
    // The factory's modular skin of a node's modular skin instance.
    intrusive_ptr<IMesh> constructModularSkin(const SInstanceModularSkin* instance,
                                              CRootSceneNode* root) const;

    intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver,
                                                      const SMaterial* material,
                                                      CRootSceneNode* root) const;
    intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver,
                                                            const SEffect* effect,
                                                            CRootSceneNode* root) const;
    intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver,
                                                            const char* name,
                                                            CRootSceneNode* root) const;
    intrusive_ptr<CImage> constructImage(const SImage* image, CRootSceneNode* root) const;
    intrusive_ptr<CImage> constructImage(const char* name, CRootSceneNode* root) const;

    scene::ISceneNode* constructCamera(const SCamera* camera, CRootSceneNode* root) const;
    scene::ISceneNode* constructLight(const SLight* light, CRootSceneNode* root) const;

    // Particle systems and forces (nodes with one reference for the caller; null for null).
    scene::ISceneNode* constructEmitter(const SEmitter* emitter, video::IVideoDriver* driver,
                                        const res::vector<String>* names,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructVNPSEmitter(const SVNPSEmitter* emitter,
                                            video::IVideoDriver* driver,
                                            const res::vector<String>* names,
                                            CRootSceneNode* root) const;
    // The emitter the instance names, with the instance's materials of this file appended.
    scene::ISceneNode* constructEmitter(const SInstanceEmitter* instance,
                                        video::IVideoDriver* driver, CRootSceneNode* root) const;
    scene::ISceneNode* constructVNPSEmitter(const SInstanceEmitter* instance,
                                            video::IVideoDriver* driver,
                                            CRootSceneNode* root) const;
    // By the force's type: 0 gravity, 1 wind, 2 deflector, else null.
    scene::ISceneNode* constructForce(const SForce* force, CRootSceneNode* root) const;
    // A coronas node (one reference for the caller; null for null or an unknown name). The
    // instance form binds the instance's materials of this file: the last one built wins.
    scene::ISceneNode* constructCoronas(const SCoronas* coronas, video::IVideoDriver* driver,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructCoronas(const char* name, video::IVideoDriver* driver,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructCoronas(const SInstanceCoronas* instance,
                                        video::IVideoDriver* driver, CRootSceneNode* root) const;

    // The model animator of the file's animations (null without animations, image
    // animations or events).
    scene::ISceneNodeAnimator* constructAnimator() const;

    // The folder of the file's cached name, with its trailing '/'; "" without a file.
    std::string getFolder() const;

private:
    scene::ISceneNode* constructNodeBody(video::IVideoDriver* driver, const SNode* node,
                                         CRootSceneNode* root) const;
    void take(CResFile* file);
    void release();

    CResFile* m_file = nullptr;
    CColladaFactory* m_factory = nullptr;
};

} // namespace collada
} // namespace vantry
