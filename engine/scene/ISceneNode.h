// ISceneNode: the base of every node of the scene tree, engine and game alike. A node keeps a
// local transform (position, rotation quaternion, scale), an absolute transform composed with
// its parent's, a world bounding box, its children (one counted reference each, linked through
// the node's own sibling hook) and its animators. The relative and absolute transforms and the
// world box are caches behind dirty bits (the flags word). The scene manager animates the tree
// with onAnimate once per frame and walks it with onRegisterSceneNode to file what is drawn.
// Parent and scene-manager pointers are plain: the manager detaches its tree before it goes.
// Counted (starts at 1); main thread only: const accessors update the caches.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/video/CMaterial.h"

#include <boost/intrusive/list.hpp>
#include <list>
#include <vector>

namespace vantry {

namespace scene {

class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;
class ITriangleSelector;

using SceneNodeHook = boost::intrusive::list_base_hook<boost::intrusive::tag<ISceneNode>,
                                                       boost::intrusive::link_mode<boost::intrusive::safe_link>>;

class ISceneNode : public virtual io::IAttributeExchangingObject, public SceneNodeHook, public IObject
{
public:
    using ChildList = boost::intrusive::list<ISceneNode, boost::intrusive::base_hook<SceneNodeHook>,
                                             boost::intrusive::constant_time_size<true>>;
    using AnimatorList = std::list<ISceneNodeAnimator*>;

    // Bits of the flags word.
    enum E_FLAG : u32
    {
        EF_VISIBLE = 0x1,
        EF_SCALE_CHANGED = 0x2,
        EF_ROTATION_CHANGED = 0x4,
        EF_POSITION_CHANGED = 0x8,
        EF_RELATIVE_CHANGED = 0x10,
        EF_ABSOLUTE_CHANGED = 0x20,
        EF_PARENT_CHANGED = 0x40,
        EF_DEBUG_OBJECT = 0x80,
        EF_BOX_OUT_OF_DATE = 0x100,
        EF_ANIMATE = 0x200,
        EF_NO_ANIMATION_WHEN_HIDDEN = 0x400,
        EF_SHADOW_CASTER = 0x800,
        // The bits that ask for a new absolute transformation.
        EF_NEEDS_ABSOLUTE_UPDATE = 0x5E,
        EF_INITIAL = 0x60F,
    };

    ISceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
               const core::vector3df& scale);
    ~ISceneNode() override;
    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    // Frame --------------------------------------------------------------------------------
    // Called by the registration walk on a visible, unculled node; true visits the children.
    virtual bool onRegisterSceneNode();
    // Runs the animators, updates the absolute transform, animates the children.
    virtual void onAnimate(u32 timeMs);
    // Hands the time to the animators and the children without moving anything.
    virtual void onUpdateTime(u32 timeMs);
    // Draws what the node filed with this render data.
    virtual void render(void* renderData) = 0;
    // The vertex count of what render(renderData) draws (sorts equal materials); -1 unknown.
    virtual int getRenderVertexCount(void* renderData) const;

    // Identity -----------------------------------------------------------------------------
    virtual const char* getName() const { return Name.c_str(); }
    virtual void setName(const char* name) { Name = name ? name : ""; }
    virtual void setName(const core::stringc& name) { Name = name; }

    // Boxes and transforms -----------------------------------------------------------------
    // The box in local coordinates.
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    // The local box under the absolute transform, recomputed after the transform changed.
    virtual const core::aabbox3df& getTransformedBoundingBox() const;
    virtual const core::CMatrix4<f32>& getAbsoluteTransformation() const { return AbsoluteTransformation; }
    // Stores the world transform and derives the local one from the parent's.
    virtual void setAbsoluteTransformation(const core::CMatrix4<f32>& m);
    // The local transform, rebuilt from position, rotation and scale when they changed.
    virtual const core::CMatrix4<f32>& getRelativeTransformation() const;
    virtual void setRelativeTransformation(const core::CMatrix4<f32>& m);
    virtual void setVisible(bool visible) { setFlag(EF_VISIBLE, visible); }
    virtual s32 getID() const { return ID; }
    virtual void setID(s32 id) { ID = id; }
    virtual const char* getUID() const { return ""; }
    virtual const char* getScopeID() const { return ""; }

    // Tree ---------------------------------------------------------------------------------
    // Takes a reference; a child of another parent is detached there first; re-adding moves
    // the child to the end. Null, the node itself or one of its ancestors is ignored.
    virtual void addChild(ISceneNode* child);
    // False when child is not a child of this node; otherwise detaches and drops it.
    virtual bool removeChild(ISceneNode* child);
    virtual void removeAll();
    virtual void remove();

    // Animators ----------------------------------------------------------------------------
    virtual void addAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimators();
    virtual void addBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimators();

    // Materials ----------------------------------------------------------------------------
    virtual intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const;
    virtual u32 getMaterialCount() const { return 0; }
    virtual void notifyMaterialChanged() {}

    // Components (store and mark; nothing is recomputed here) ---------------------------------
    virtual const core::vector3df& getScale() const { return Scale; }
    virtual void setScale(const core::vector3df& scale);
    virtual const core::quaternion& getRotation() const { return Rotation; }
    virtual void setRotation(const core::quaternion& rotation);
    virtual const core::vector3df& getPosition() const { return Position; }
    virtual void setPosition(const core::vector3df& position);
    virtual const void* getUserProperty() const { return nullptr; }
    virtual const char* getUserPropertyStr() const { return nullptr; }
    virtual ITriangleSelector* getTriangleSelector() const { return TriangleSelector; }
    // Holds one reference on the new selector, releases the old one.
    virtual void setTriangleSelector(ITriangleSelector* selector);
    virtual void updateAbsolutePosition(bool recursive);
    virtual E_SCENE_NODE_TYPE getType() const { return ESNT_UNKNOWN; }
    // A copy with count 1 and copies of the children and animators, or null (this base).
    virtual ISceneNode* clone() { return nullptr; }
    virtual void setGameData(void* data) { GameData = data; }
    virtual void* getGameData() const { return GameData; }
    virtual void setCameraOffset(f32 offset) { CameraOffset = offset; }
    virtual f32 getCameraOffset() const { return CameraOffset; }
    virtual void setRenderingLayer(s32 layer) { RenderingLayer = layer; }
    virtual s32 getRenderingLayer() const { return RenderingLayer; }
    // Hooks for derived nodes: no engine or game step calls them.
    virtual void onMaterialChanged() {}
    virtual void resetTransform(bool) {}
    // Reaches every descendant; this base leaves its own caster bit alone.
    virtual void setNodeHierarchyAsShadowCaster(bool caster);
    virtual void notifyVisibilityChanged(bool) {}
    virtual void onChangedSceneManager() {}

    // Attributes (see the source for names) ----------------------------------------------------
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

    // Non-virtual operations ------------------------------------------------------------------
    void setPosition(f32 x, f32 y, f32 z) { setPosition(core::vector3df(x, y, z)); }
    core::vector3df getAbsolutePosition() const { return AbsoluteTransformation.getTranslation(); }
    ISceneNode* getParent() const { return Parent; }
    const ChildList& getChildren() const { return Children; }
    ChildList& getChildren() { return Children; }
    const AnimatorList& getAnimators() const { return Animators; }
    const AnimatorList& getBindedAnimators() const { return BindedAnimators; }
    void setAutomaticCulling(E_CULLING_TYPE culling) { AutomaticCulling = culling; }
    E_CULLING_TYPE getAutomaticCulling() const { return AutomaticCulling; }
    void setIsDebugObject(bool debug) { setFlag(EF_DEBUG_OBJECT, debug); }
    bool isDebugObject() const { return (Flags & EF_DEBUG_OBJECT) != 0; }
    bool isVisible() const { return (Flags & EF_VISIBLE) != 0; }
    u32 getFlags() const { return Flags; }
    bool getFlag(u32 flag) const { return (Flags & flag) != 0; }
    void setParent(ISceneNode* parent);
    // Sets the manager of this subtree; onChangedSceneManager runs bottom-up, this node last.
    void setSceneManager(CSceneManager* manager);
    CSceneManager* getSceneManager() const { return SceneManager; }

    // Lookups in this subtree, pre-order, this node first; text compares ignore case.
    ISceneNode* getSceneNodeFromName(const char* name);
    const ISceneNode* getSceneNodeFromName(const char* name) const;
    ISceneNode* getSceneNodeFromUID(const char* uid);
    const ISceneNode* getSceneNodeFromUID(const char* uid) const;
    ISceneNode* getSceneNodeFromScopeID(const char* scope);
    const ISceneNode* getSceneNodeFromScopeID(const char* scope) const;
    ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type);
    void getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out);
    // Copies the base part of source into this new node (children and animators cloned).
    void cloneMembers(ISceneNode* source);
    // Prints this subtree, one line per node; maxDepth 0 means no limit.
    void logTree(int depth, int maxDepth) const;

protected:
    // Unlinks every animator and binded animator while the node is still whole.
    void onDelete() override;
    void setFlag(u32 flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }
    // The same animation step for every caller of onAnimate.
    void runAnimators(u32 timeMs);

    core::stringc Name;
    core::CMatrix4<f32> AbsoluteTransformation;
    mutable core::CMatrix4<f32> RelativeTransformation;
    core::vector3df Position;
    core::quaternion Rotation;
    core::vector3df Scale;
    mutable core::aabbox3df TransformedBoundingBox;
    ISceneNode* Parent = nullptr;
    ChildList Children;
    AnimatorList Animators;
    AnimatorList BindedAnimators;
    s32 ID = -1;
    CSceneManager* SceneManager = nullptr;
    ITriangleSelector* TriangleSelector = nullptr;
    E_CULLING_TYPE AutomaticCulling = EAC_OFF;
    mutable u32 Flags = EF_INITIAL;
    void* GameData = nullptr;
    f32 CameraOffset = 0.0f;
    s32 RenderingLayer = 0;

private:
    void updateAbsolutePositionImpl();
    void logTreeLine(int depth) const;
};

// The quaternion of the upper 3 x 3 of m taken directly, normalised.
core::quaternion quaternionFromRotationPart(const core::CMatrix4<f32>& m);
// The lengths of m's first three columns.
core::vector3df scaleFromColumns(const core::CMatrix4<f32>& m);

} // namespace scene
} // namespace vantry
