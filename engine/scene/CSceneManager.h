// CSceneManager: owns the scene tree and the services every node reaches through it (video
// driver, file system, cursor control, GUI environment, factories). Each frame, update animates
// the tree and drawAll sets up the active camera, walks the tree into nine render lists (culled
// against the camera's frustum), draws the shadow receiver targets, draws the lists in a fixed
// order and finally removes the nodes queued for deletion. The game's scene manager derives
// from it and overrides the frame operations. Render lists hold plain node pointers: a node
// that must leave the tree during a frame is queued (addToDeletionQueue).
// Counted (starts at 1); main thread only. The "calls" and "culled" counters are shared by all
// managers.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SEvent.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IXMLReader.h"
#include "engine/scene/CSceneManagerRootNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/video/SColor.h"

#include <vector>

namespace vantry {

namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

namespace io {
class CAttributes;
class IFileSystem;
class IReadFile;
class IWriteFile;
class IXMLWriter;
} // namespace io

namespace video {
class CBatchDriver;
class CMaterial;
class ITexture;
class IVideoDriver;
} // namespace video

namespace scene {

class CBatchSceneNode;
class IAnimatedMesh;
class ISceneCollisionManager;
class ISegmentCompileCallback;
class ISplitSegmentChoiceCallback;
class ICameraSceneNode;
class ISceneUserDataSerializer;
class IMeshCache;
class IMeshLoader;
class IMeshWriter;
class IShadowReceiverTarget;
class ISceneNodeAnimatorFactory;
class ISceneNodeFactory;

// A scene manager's batch driver over its driver, with the batch sizes of the driver's device
// (the defaults without one); null without a driver. Defined with compiling.
video::CBatchDriver* createBatchDriver(video::IVideoDriver* driver);
// Drops a scene manager's batch driver (defined with compiling) and clears the pointer.
void releaseBatchDriver(video::CBatchDriver*& driver);

class CSceneManager : public virtual io::IAttributeExchangingObject, public IObject
{
public:
    // Render-list entries. Node pointers are not counted; materials are.
    struct SUnsortedNodeEntry
    {
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
    };
    struct SRenderDataSortNodeEntry
    {
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        // Ascending render data, compared as an unsigned number.
        bool operator<(const SRenderDataSortNodeEntry& o) const
        {
            return uintptr_t(RenderData) < uintptr_t(o.RenderData);
        }
    };
    struct SDistanceNodeEntry
    {
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        f64 Distance = 0.0;
        bool operator<(const SDistanceNodeEntry& o) const { return Distance < o.Distance; }
    };
    struct SDefaultNodeEntry
    {
        SDefaultNodeEntry() = default;
        SDefaultNodeEntry(ISceneNode* node, const intrusive_ptr<video::CMaterial>& material,
                          void* renderData, s32 layer);
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        intrusive_ptr<video::CMaterial> Material;
        s32 Layer = 0;
        // Higher layers first; then entries without material (by node address); then equal
        // materials by render vertex count, other materials by material order.
        bool operator<(const SDefaultNodeEntry& o) const;
    };
    struct STransparentNodeEntry
    {
        STransparentNodeEntry() = default;
        STransparentNodeEntry(ISceneNode* node, const core::vector3df& cameraPosition,
                              const intrusive_ptr<video::CMaterial>& material, void* renderData,
                              const core::vector3df* position, s32 layer);
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        intrusive_ptr<video::CMaterial> Material;
        s32 Layer = 0;
        f32 Distance = 0.0f;
        // Higher layers first; then farther first; then as the solid order.
        bool operator<(const STransparentNodeEntry& o) const;
    };
    // The node being drawn (and the one after it): node, render data, the entry's layer for
    // solid and transparent entries and 0 otherwise.
    struct SRenderedNode
    {
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        s32 Word = 0;
    };

    // driver must not be null; the other arguments may be. The driver, the cursor control and
    // the GUI environment are held by one reference each until teardown. A manager given a
    // mesh cache shares it (one reference held); without one it makes its own.
    CSceneManager(video::IVideoDriver* driver, const intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                  gui::IGUIEnvironment* guiEnvironment);
    ~CSceneManager() override;
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // Attributes of the manager: the root node's name and id and the ambient light.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

    // Lookups from start (the root when null), pre-order, start included.
    virtual ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start);
    virtual ISceneNode* getSceneNodeFromUID(const char* uid, ISceneNode* start);
    virtual ISceneNode* getSceneNodeFromName(const char* name, ISceneNode* start);
    virtual ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start);
    virtual void getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out,
                                       ISceneNode* start);

    // Files an entry for drawing; false when refused (a pass above 8, a second camera entry).
    // position (may be null) sorts transparent entries; layer ESNRP_NODE_LAYER means the
    // node's own rendering layer.
    virtual bool registerNodeForRendering(ISceneNode* node,
                                          const intrusive_ptr<video::CMaterial>& material,
                                          void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                          const core::vector3df* position, s32 layer);
    // The culled registration walk from start (the root when null).
    virtual void registerSceneNodes(ISceneNode* start);
    virtual void registerSceneNodes(const std::vector<ISceneNode*>& nodes);
    virtual void drawAll(const std::vector<ISceneNode*>& nodes);
    virtual void drawAll(ISceneNode* start);
    virtual void drawInit(video::IVideoDriver* driver);
    virtual void setupCamera();
    virtual void renderLists(video::IVideoDriver* driver);
    virtual void drawShadowReceivers();
    // Adds timeMs to the scene time (-123456.0 reads the engine clock) and animates the tree;
    // timeOnly hands the time to the animators without moving anything.
    virtual void update(f32 timeMs, bool timeOnly);
    // The active camera's onEvent; false without one.
    virtual bool postEventFromUser(const SEvent& event);
    // Empties the tree below the root and releases the shadow receiver targets.
    virtual void clear();
    // A new manager (count 1) over the same driver and services; with copyContent its root
    // holds a copy of this scene.
    virtual CSceneManager* createNewSceneManager(bool copyContent);
    // Scene files -------------------------------------------------------------------------------
    // The whole tree (debug nodes left out) as an XML scene file; false when the file or its
    // writer cannot be made. serializer may be null.
    virtual bool saveScene(const char* fileName, ISceneUserDataSerializer* serializer);
    virtual bool saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer);
    // Adds the nodes of a scene file below the root (logged failures give false). Elements
    // nested deeper than MaxSceneDepth are skipped with their content.
    virtual bool loadScene(const char* fileName, ISceneUserDataSerializer* serializer);
    virtual bool loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer);
    void writeSceneNode(io::IXMLWriter* writer, const ISceneNode* node,
                        ISceneUserDataSerializer* serializer);
    void readSceneNode(io::IXMLReader* reader, ISceneNode* parent,
                       ISceneUserDataSerializer* serializer);
    void readAnimators(io::IXMLReader* reader, ISceneNode* node);
    void readMaterials(io::IXMLReader* reader, ISceneNode* node);
    void readUserData(io::IXMLReader* reader, ISceneNode* node, ISceneUserDataSerializer* serializer);
    static const u32 MaxSceneDepth = 256;

    // A node of that type name made by the newest factory that knows it, below parent (the
    // root when null); the parent holds it. Null for an unknown name.
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent);

    // Culling --------------------------------------------------------------------------------
    // The node's own culling test (off without an active camera or with culling switched off).
    bool isCulled(const ISceneNode* node) const;
    // The same tests for a world box; needs an active camera, ignores the switch.
    bool isCulled(const core::aabbox3df& box, E_CULLING_TYPE type) const;
    void setCullingEnabled(bool on) { CullingEnabled = on; }
    bool isCullingEnabled() const { return CullingEnabled; }

    // Frame state ----------------------------------------------------------------------------
    void setActiveCamera(ICameraSceneNode* camera);
    ICameraSceneNode* getActiveCamera() const { return ActiveCamera; }
    // The game sets no ambient light: each frame hands the shaders the black default, or what
    // the manager's "AmbientLight" attribute read.
    void setAmbientLight(const video::SColorf& colour) { AmbientLight = colour; }
    const video::SColorf& getAmbientLight() const { return AmbientLight; }
    E_SCENE_NODE_RENDER_PASS setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass);
    E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const { return CurrentRenderPass; }
    ISceneNode* getCurrentRenderedNode(void** renderData, s32* word) const;
    ISceneNode* getNextRenderedNode(void** renderData, s32* word) const;
    void notifyHierarchyChanged()
    {
        HierarchyChanged = true;
        VisibilityChanged = true;
    }
    // Nothing calls this: a node's setVisible changes only the node, and no drawing step reads
    // the visibility-changed flag.
    void notifyVisibilityChanged() { VisibilityChanged = true; }
    bool getHierarchyChanged() const { return HierarchyChanged; }
    bool getVisibilityChanged() const { return VisibilityChanged; }
    void setShadowColor(video::SColor colour);
    const video::SColor* getShadowColor() const { return ShadowColor; }
    f32 getTime() const { return Time; }
    const core::vector3df& getCameraWorldPosition() const { return CameraWorldPosition; }
    bool isCompiling() const { return Compiling; }
    // Draws one unsorted list by the common protocol (pass 0 uses it).
    void renderList(E_SCENE_NODE_RENDER_PASS pass, std::vector<SUnsortedNodeEntry>& list,
                    bool clearList, bool cullEntries);

    // Compiling into batches (CSceneManager_Compile.cpp) -------------------------------------
    // Draws the subtree of root (the scene's root when null), or each subtree of the list, into
    // the batch driver and returns the filled batch node: batchNode, or a new one (count 1 for
    // the caller) when null. skipPostCompile goes to the node's setup. A segment size in bytes
    // splits draws by kd-tree (0: no splitting); a cell size splits them by grid cell
    // ((0, 0, 0): none). The split settings stay for later compiles.
    virtual CBatchSceneNode* compile(ISceneNode* root, CBatchSceneNode* batchNode, bool skipPostCompile,
                                     ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitChoice, u32 segmentSize);
    virtual CBatchSceneNode* compile(ISceneNode* root, CBatchSceneNode* batchNode, bool skipPostCompile,
                                     ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitChoice,
                                     core::vector3df cellSize);
    virtual CBatchSceneNode* compile(const std::vector<ISceneNode*>& roots, CBatchSceneNode* batchNode,
                                     bool skipPostCompile, ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitChoice, u32 segmentSize);
    virtual CBatchSceneNode* compile(const std::vector<ISceneNode*>& roots, CBatchSceneNode* batchNode,
                                     bool skipPostCompile, ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitChoice,
                                     core::vector3df cellSize);
    // The registration walk of compiling: visible nodes, pre-order, no culling.
    virtual void registerSceneNodesCompile(ISceneNode* start);
    virtual void registerSceneNodesCompile(const std::vector<ISceneNode*>& nodes);
    // The batch driver, made with the manager over the own driver (null without a driver).
    video::CBatchDriver* getBatchDriver() const { return BatchDriver; }

    // Deletion queue -------------------------------------------------------------------------
    // Holds a reference until the frame's lists are drawn, then removes the node from its
    // parent. Null is ignored.
    void addToDeletionQueue(ISceneNode* node);
    void clearDeletionList();
    size_t getDeletionQueueSize() const { return DeletionList.size(); }

    // Shadow receiver targets ----------------------------------------------------------------
    // The game registers no target and marks no shadow caster, so drawShadowReceivers finds
    // the list empty; the list is for callers that draw casters into textures of their own.
    void addShadowReceiverTarget(const intrusive_ptr<IShadowReceiverTarget>& target);
    void removeShadowReceiverTarget(const intrusive_ptr<IShadowReceiverTarget>& target);
    void removeShadowReceiverTarget(const intrusive_ptr<video::ITexture>& texture);
    size_t getShadowReceiverTargetCount() const { return ShadowReceiverTargets.size(); }

    // Meshes ---------------------------------------------------------------------------------
    // The cached mesh of that file, else the first the loaders (newest first) make of it, now
    // cached under the name; null when none could be had (logged).
    intrusive_ptr<IAnimatedMesh> getMesh(const char* fileName);
    // The same for an open file, which stays the caller's; null for a null file.
    intrusive_ptr<IAnimatedMesh> getMesh(io::IReadFile* file);
    // Holds one reference; null is ignored. Asked before the loaders registered earlier.
    void addExternalMeshLoader(IMeshLoader* loader);
    u32 getMeshLoaderCount() const { return u32(MeshLoaders.size()); }
    IMeshCache* getMeshCache() const { return MeshCache; }
    ISceneCollisionManager* getSceneCollisionManager() const { return CollisionManager; }
    // The system has no mesh writers: always null.
    virtual IMeshWriter* createMeshWriter(u32 type)
    {
        (void)type;
        return nullptr;
    }

    // Registries -------------------------------------------------------------------------------
    // Each holds one reference per entry; null is ignored. Node factories are asked newest
    // first, animator factories in registration order.
    void registerSceneNodeFactory(ISceneNodeFactory* factory);
    void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory);
    u32 getRegisteredSceneNodeFactoryCount() const { return u32(NodeFactories.size()); }
    ISceneNodeFactory* getSceneNodeFactory(u32 index) const;
    u32 getRegisteredSceneNodeAnimatorFactoryCount() const { return u32(AnimatorFactories.size()); }
    ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(u32 index) const;
    // The type name of a node type or animator type among the factories, or null.
    const char* getSceneNodeTypeName(E_SCENE_NODE_TYPE type) const;
    const char* getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const;

    // Accessors ------------------------------------------------------------------------------
    ISceneNode* getRootSceneNode() const { return Root; }
    video::IVideoDriver* getVideoDriver() const { return Driver; }
    video::IVideoDriver* getDrawingDriver() const { return DrawingDriver; }
    const intrusive_ptr<io::IFileSystem>& getFileSystem() const { return FileSystem; }
    gui::ICursorControl* getCursorControl() const { return CursorControl; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return GUIEnvironment; }
    io::CAttributes* getParameters() const { return Parameters; }
    u32 getTopLevelNodeCount() const { return u32(TopLevelNodes.size()); }
    size_t getShadowCasterCount() const { return ShadowCasterList.size(); }
    // The shared counters of the current frame.
    static u32 getCallCount() { return Calls; }
    static u32 getCulledCount() { return Culled; }

protected:
    // Makes root the manager's root: linked in the top-level list, its subtree told the manager.
    void adoptRoot(ISceneNode* root);
    // Drops the root after unlinking it from the top-level list.
    void releaseRoot();
    bool refuse();
    template <class Entry>
    void drawList(E_SCENE_NODE_RENDER_PASS pass, std::vector<Entry>& list);
    // Sorts with the engine's heap sort when there are two entries or more.
    template <class Entry>
    static void sortList(std::vector<Entry>& list);
    void drawShadowCasters(bool lastPass);
    void readSceneNodeAt(io::IXMLReader* reader, ISceneNode* parent,
                         ISceneUserDataSerializer* serializer, u32 depth);
    // Offers the file to the loaders, newest first, and caches the first mesh made.
    intrusive_ptr<IAnimatedMesh> loadMesh(io::IReadFile* file, const char* name);
    void drawShadowZone(video::IVideoDriver* driver);

    ISceneNode* Root = nullptr;
    ISceneNode::ChildList TopLevelNodes;
    video::IVideoDriver* DrawingDriver = nullptr;
    video::IVideoDriver* Driver = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    gui::IGUIEnvironment* GUIEnvironment = nullptr;
    gui::ICursorControl* CursorControl = nullptr;
    std::vector<SUnsortedNodeEntry> ShadowCasterList;
    std::vector<SUnsortedNodeEntry> CameraList;
    std::vector<SDistanceNodeEntry> LightList;
    std::vector<SRenderDataSortNodeEntry> ShadowVolumeList;
    std::vector<SRenderDataSortNodeEntry> RenderDataList;
    std::vector<SUnsortedNodeEntry> SkyBoxList;
    std::vector<SDefaultNodeEntry> SolidList;
    std::vector<STransparentNodeEntry> TransparentList;
    std::vector<intrusive_ptr<IShadowReceiverTarget>> ShadowReceiverTargets;
    SRenderedNode CurrentRenderedNode;
    SRenderedNode NextRenderedNode;
    std::vector<IMeshLoader*> MeshLoaders;
    std::vector<ISceneNode*> DeletionList;
    std::vector<ISceneNodeFactory*> NodeFactories;
    std::vector<ISceneNodeAnimatorFactory*> AnimatorFactories;
    ICameraSceneNode* ActiveCamera = nullptr;
    core::vector3df CameraWorldPosition{0, 0, 0};
    video::SColor ShadowColor[4];
    video::SColorf AmbientLight{0.0f, 0.0f, 0.0f, 0.0f};
    io::CAttributes* Parameters = nullptr;
    IMeshCache* MeshCache = nullptr;
    ISceneCollisionManager* CollisionManager = nullptr;
    E_SCENE_NODE_RENDER_PASS CurrentRenderPass = ESNRP_NONE;
    core::stringw SceneElementName;
    core::stringw NodeElementName;
    core::stringw TypeAttributeName;
    bool CullingEnabled = true;
    f32 Time = 0.0f;
    bool HierarchyChanged = true;
    bool VisibilityChanged = true;
    bool Compiling = false;
    video::CBatchDriver* BatchDriver = nullptr;

private:
    CBatchSceneNode* compileInternal(ISceneNode* root, const std::vector<ISceneNode*>* roots,
                                     CBatchSceneNode* batchNode, bool skipPostCompile,
                                     ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitChoice);

protected:

    static u32 Calls;
    static u32 Culled;
};

} // namespace scene
} // namespace vantry
