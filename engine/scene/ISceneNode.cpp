/*
 * Keeps a tree of reference-counted nodes, derives each node's world matrix and box, and runs
 * animators down the tree. The position, rotation and scale setters only raise flags;
 * getRelativeTransformation rebuilds the local matrix on demand, and updateAbsolutePositionImpl
 * combines it with the parent's world matrix. EF_ABSOLUTE_CHANGED carries a move downwards:
 * children test it on their parent, so a parent has to be updated before its children, and
 * onAnimate clears it only after they have run. An entry in a child or animator list owns one
 * reference, released when the entry is removed.
 */
#include "engine/scene/ISceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/video/CMaterial.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantry {
namespace scene {

namespace {

// Grabs a node for the length of a scope, so that dropping its last link cannot destroy it
// while the scope still reads it.
class SNodeHold
{
public:
    // The node must not be null. Copying is deleted below because a copy would drop a reference it
    // never took.
    explicit SNodeHold(ISceneNode* node) : Node(node) { Node->grab(); }
    ~SNodeHold() { Node->drop(); }
    SNodeHold(const SNodeHold&) = delete;
    SNodeHold& operator=(const SNodeHold&) = delete;

private:
    ISceneNode* Node;
};

// Calls step(child) on each child of node in list order. A step may detach or move that child
// or a sibling (an animator that removes its node, for example): the walk goes over a held copy
// of the list, and a child that is no longer attached here when its turn comes is skipped.
// Small families, the usual case, are copied on the stack.
template <class Step>
void forEachAttachedChild(ISceneNode* node, Step step)
{
    ISceneNode::ChildList& children = node->getChildren();
    const size_t n = children.size();
    if (n == 0)
        return;
    ISceneNode* local[16];
    std::vector<ISceneNode*> spilled;
    ISceneNode** held = local;
    // 16 children still fit the stack array; the 17th makes the walk use the vector.
    if (n > sizeof(local) / sizeof(local[0])) {
        spilled.resize(n);
        held = spilled.data();
    }
    size_t k = 0;
    // Every child is grabbed before the first step runs, so the getParent() test below can still
    // read a child that an earlier step removed. Children added by a step are not in the copy and
    // wait for the next walk.
    for (ISceneNode& child : children) {
        child.grab();
        held[k++] = &child;
    }
    for (size_t i = 0; i < n; ++i)
        if (held[i]->getParent() == node)
            step(*held[i]);
    for (size_t i = 0; i < n; ++i)
        held[i]->drop();
}

} // namespace

core::quaternion quaternionFromRotationPart(const core::CMatrix4<f32>& m)
{
    // The quaternion constructor of CMatrix4 reads the upper 3 x 3 as it stands and normalises.
    return core::quaternion(m);
}

// Each scale factor is the length of one transformed axis, so the result is never negative. An
// axis stored as (0, -2, 0) gives 2 whatever the rotation.
core::vector3df scaleFromColumns(const core::CMatrix4<f32>& m)
{
    return core::vector3df(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]),
                           std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]),
                           std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]));
}

ISceneNode::ISceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                       const core::vector3df& scale)
    : Name(), AbsoluteTransformation(), RelativeTransformation(), Position(position),
      Rotation(rotation), Scale(scale),
      TransformedBoundingBox(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)), ID(id)
{
    // A new node has a correct absolute transform before it is attached anywhere.
    updateAbsolutePositionImpl();
}

ISceneNode::~ISceneNode()
{
    // Children that somebody else still holds outlive this node, so their Parent has to be
    // cleared; removeAll does that before it drops them.
    removeAll();
    if (TriangleSelector)
        TriangleSelector->drop();
    TriangleSelector = nullptr;
}

// The destructor does not empty the animator lists, so this has to run before it. onUnbind
// receives the node, and virtual calls on it from inside ~ISceneNode would no longer reach the
// derived class.
void ISceneNode::onDelete()
{
    removeBindedAnimators();
    removeAnimators();
}

bool ISceneNode::onRegisterSceneNode() { return true; }

int ISceneNode::getRenderVertexCount(void*) const { return -1; }

intrusive_ptr<video::CMaterial> ISceneNode::getMaterial(unsigned int) const { return nullptr; }

// Transforms -----------------------------------------------------------------------------------

void ISceneNode::setScale(const core::vector3df& scale)
{
    Scale = scale;
    Flags |= EF_SCALE_CHANGED;
}

void ISceneNode::setRotation(const core::quaternion& rotation)
{
    Rotation = rotation;
    Flags |= EF_ROTATION_CHANGED;
}

void ISceneNode::setPosition(const core::vector3df& position)
{
    Position = position;
    Flags |= EF_POSITION_CHANGED;
}

const core::CMatrix4<f32>& ISceneNode::getRelativeTransformation() const
{
    if (!(Flags & (EF_SCALE_CHANGED | EF_ROTATION_CHANGED | EF_POSITION_CHANGED)))
        return RelativeTransformation;
    // Writes to the cached matrix although the method is const. When only the position changed,
    // the upper 3 x 3 is kept and just the translation is rewritten.
    f32* m = RelativeTransformation.pointer();
    if (Flags & (EF_SCALE_CHANGED | EF_ROTATION_CHANGED)) {
        // Expects a unit quaternion. m[0..2], m[4..6] and m[8..10] are the images of the X, Y and
        // Z axes: with x = y = 0 and z = w = 0.7071, m[0] = 0 and m[1] = -1, so local X points
        // along the parent's -Y.
        const f32 x = Rotation.X, y = Rotation.Y, z = Rotation.Z, w = Rotation.W;
        m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
        m[1] = 2.0f * x * y - 2.0f * z * w;
        m[2] = 2.0f * x * z + 2.0f * y * w;
        m[4] = 2.0f * x * y + 2.0f * z * w;
        m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
        m[6] = 2.0f * y * z - 2.0f * x * w;
        m[8] = 2.0f * x * z - 2.0f * y * w;
        m[9] = 2.0f * y * z + 2.0f * x * w;
        m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
        m[3] = m[7] = m[11] = 0.0f;
        m[15] = 1.0f;
        if (!(Scale.X == 1.0f && Scale.Y == 1.0f && Scale.Z == 1.0f)) {
            // Scales whole axes, which means the scale acts before the rotation. scaleFromColumns
            // relies on this layout.
            for (int i = 0; i < 3; ++i) {
                m[i] *= Scale.X;
                m[4 + i] *= Scale.Y;
                m[8 + i] *= Scale.Z;
            }
        }
    }
    m[12] = Position.X;
    m[13] = Position.Y;
    m[14] = Position.Z;
    // The elements were written directly. A flag left true would make updateAbsolutePositionImpl
    // ignore this matrix and take the parent's alone.
    RelativeTransformation.setIdentityFlag(false);
    // EF_RELATIVE_CHANGED remembers that the world matrix has yet to follow, even when the caller
    // only wanted to read the local one; updateAbsolutePositionImpl clears it.
    Flags = (Flags & ~u32(EF_SCALE_CHANGED | EF_ROTATION_CHANGED | EF_POSITION_CHANGED)) |
            EF_RELATIVE_CHANGED;
    return RelativeTransformation;
}

void ISceneNode::updateAbsolutePositionImpl()
{
    // The parent's matrix is used as stored and is not brought up to date here, so callers go from
    // the top of the tree downwards.
    const bool recompute = (Flags & EF_NEEDS_ABSOLUTE_UPDATE) != 0 ||
                           (Parent && (Parent->Flags & EF_ABSOLUTE_CHANGED) != 0);
    if (!recompute)
        return;
    const core::CMatrix4<f32>& r = getRelativeTransformation();
    if (!Parent) {
        AbsoluteTransformation = r;
    } else {
        const core::CMatrix4<f32>& p = Parent->getAbsoluteTransformation();
        if (p.getIdentityFlag()) {
            AbsoluteTransformation = r;
        } else if (r.getIdentityFlag()) {
            AbsoluteTransformation = p;
        } else {
            f32* a = AbsoluteTransformation.pointer();
            // Affine product: the fourth components are taken as 0, 0, 0, 1, and only the
            // translation (j == 3) adds the parent's. A parent scaled by 2 and placed at X = 10
            // puts a child at X = 3 at 2 * 3 + 10 = 16.
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 3; ++i) {
                    f32 v = p[i] * r[4 * j] + p[4 + i] * r[4 * j + 1] + p[8 + i] * r[4 * j + 2];
                    if (j == 3)
                        v += p[12 + i];
                    a[4 * j + i] = v;
                }
            }
            a[3] = a[7] = a[11] = 0.0f;
            a[15] = 1.0f;
            AbsoluteTransformation.setIdentityFlag(false);
        }
    }
    // Done last because getRelativeTransformation above may itself raise EF_RELATIVE_CHANGED. The
    // box is only marked here and is computed when someone asks for it.
    Flags = (Flags | EF_ABSOLUTE_CHANGED | EF_BOX_OUT_OF_DATE) &
            ~u32(EF_RELATIVE_CHANGED | EF_PARENT_CHANGED);
}

// In the recursive form each updated node raises EF_ABSOLUTE_CHANGED before its children are
// visited, which forces them to recompute too. The flag is not cleared here.
void ISceneNode::updateAbsolutePosition(bool recursive)
{
    updateAbsolutePositionImpl();
    if (recursive)
        for (ISceneNode& child : Children)
            child.updateAbsolutePosition(true);
}

void ISceneNode::setAbsoluteTransformation(const core::CMatrix4<f32>& m)
{
    AbsoluteTransformation = m;
    Flags |= EF_ABSOLUTE_CHANGED;
    // The local matrix is the parent's inverse times m: under a parent moved to X = 10, a world X
    // of 16 becomes a local X of 6. Without a parent, or under an identity one, it is m itself.
    core::CMatrix4<f32> l(m);
    if (Parent && !Parent->getAbsoluteTransformation().getIdentityFlag()) {
        core::CMatrix4<f32> inverse(core::CMatrix4<f32>::EM4CONST_NOTHING);
        // A parent that cannot be inverted gives no local transform: the node keeps its
        // previous local transform and components, and only the world transform is stored.
        if (!Parent->getAbsoluteTransformation().getInverse(inverse))
            return;
        if (m.getIdentityFlag())
            l = inverse;
        else
            l.setbyproduct_nocheck(inverse, m);
    }
    RelativeTransformation = l;
    Position = l.getTranslation();
    Scale = scaleFromColumns(l);
    // Divides the scale out of each axis so that the quaternion is read from a rotation alone.
    core::CMatrix4<f32> q;
    for (int i = 0; i < 3; ++i) {
        q[i] = l[i] / Scale.X;
        q[4 + i] = l[4 + i] / Scale.Y;
        q[8 + i] = l[8 + i] / Scale.Z;
    }
    q.setIdentityFlag(false);
    Rotation = quaternionFromRotationPart(q);
}

void ISceneNode::setRelativeTransformation(const core::CMatrix4<f32>& m)
{
    setPosition(m.getTranslation());
    setRotation(quaternionFromRotationPart(m));
    setScale(scaleFromColumns(m));
    RelativeTransformation = m;
    // The setters above raised the component flags. They are cleared again so that the next
    // getRelativeTransformation returns m as given instead of rebuilding it from the components.
    Flags = (Flags & ~u32(EF_SCALE_CHANGED | EF_ROTATION_CHANGED | EF_POSITION_CHANGED)) |
            EF_RELATIVE_CHANGED;
}

// Uses the world matrix as it stands. A changed getBoundingBox() shows only once
// EF_BOX_OUT_OF_DATE is raised again.
const core::aabbox3df& ISceneNode::getTransformedBoundingBox() const
{
    if (!(Flags & EF_BOX_OUT_OF_DATE))
        return TransformedBoundingBox;
    const core::aabbox3df& b = getBoundingBox();
    const core::CMatrix4<f32>& a = AbsoluteTransformation;
    const f32 bmin[3] = {b.MinEdge.X, b.MinEdge.Y, b.MinEdge.Z};
    const f32 bmax[3] = {b.MaxEdge.X, b.MaxEdge.Y, b.MaxEdge.Z};
    f32 rmin[3], rmax[3];
    // Finds the axis-aligned box without transforming eight corners: for each matrix element the
    // smaller product goes to the minimum, the larger to the maximum. With an element of -1 and an
    // edge from 0 to 2, lo = 0 and hi = -2, so the minimum gets -2 and the maximum 0.
    for (int i = 0; i < 3; ++i) {
        rmin[i] = rmax[i] = a[12 + i];
        for (int j = 0; j < 3; ++j) {
            const f32 lo = a[4 * j + i] * bmin[j];
            const f32 hi = a[4 * j + i] * bmax[j];
            if (lo < hi) {
                rmin[i] += lo;
                rmax[i] += hi;
            } else {
                rmin[i] += hi;
                rmax[i] += lo;
            }
        }
    }
    TransformedBoundingBox.MinEdge.set(rmin[0], rmin[1], rmin[2]);
    TransformedBoundingBox.MaxEdge.set(rmax[0], rmax[1], rmax[2]);
    Flags &= ~u32(EF_BOX_OUT_OF_DATE);
    return TransformedBoundingBox;
}

// Tree -------------------------------------------------------------------------------------------

void ISceneNode::addChild(ISceneNode* child)
{
    if (!child || child == this)
        return;
    // An ancestor of this node taken as its child would close a loop: walks over the tree
    // would never end and the loop's references would never be released.
    for (const ISceneNode* above = Parent; above; above = above->Parent)
        if (above == child)
            return;
    // This reference becomes the list's own. It is taken before remove(), because the old parent's
    // may be the last one. Adding a node that is already a child here moves it to the end of the
    // list.
    child->grab();
    child->remove();
    Children.push_back(*child);
    child->setParent(this);
    if (SceneManager)
        SceneManager->notifyHierarchyChanged();
}

// Sets only the upward link; the entry in the parent's list and its reference come from addChild.
// The hold keeps the node alive when remove() drops the old parent's reference.
void ISceneNode::setParent(ISceneNode* parent)
{
    SNodeHold hold(this);
    // Already linked to the new parent by addChild: only a node of another parent moves here.
    if (Parent && Parent != parent)
        remove();
    Parent = parent;
    Flags |= EF_PARENT_CHANGED;
    if (parent && parent->SceneManager != SceneManager)
        setSceneManager(parent->SceneManager);
}

void ISceneNode::setSceneManager(CSceneManager* manager)
{
    SceneManager = manager;
    // Children come first, so when a node's onChangedSceneManager runs, its whole subtree already
    // has the new manager.
    for (ISceneNode& child : Children)
        child.setSceneManager(manager);
    onChangedSceneManager();
}

bool ISceneNode::removeChild(ISceneNode* child)
{
    if (!child || child->Parent != this)
        return false;
    // iterator_to needs a node that is linked in this list, hence the parent test above. The drop
    // may destroy the child, so callers who need it afterwards must hold a reference.
    Children.erase(Children.iterator_to(*child));
    child->Parent = nullptr;
    child->drop();
    return true;
}

void ISceneNode::remove()
{
    if (Parent)
        Parent->removeChild(this);
}

void ISceneNode::removeAll()
{
    // Takes the front entry anew each time and unlinks it fully before the drop, so a child's
    // destruction never meets a half-removed entry.
    while (!Children.empty()) {
        ISceneNode& child = Children.front();
        Children.pop_front();
        child.Parent = nullptr;
        child.drop();
    }
    if (SceneManager)
        SceneManager->notifyHierarchyChanged();
}

void ISceneNode::setNodeHierarchyAsShadowCaster(bool caster)
{
    // A plain node has nothing to mark but passes the call on, so that mesh nodes beneath it are
    // reached.
    for (ISceneNode& child : Children)
        child.setNodeHierarchyAsShadowCaster(caster);
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector)
{
    // Grabbing before dropping lets the selector already set be passed again without being
    // destroyed in between. Null just releases the old one.
    if (selector)
        selector->grab();
    if (TriangleSelector)
        TriangleSelector->drop();
    TriangleSelector = selector;
}

// Animators --------------------------------------------------------------------------------------

void ISceneNode::addAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    // The entry and its reference are in place before onBind, so an onBind that removes the
    // animator finds both. The same animator may be added twice; each entry then has its own
    // reference.
    Animators.push_back(animator);
    animator->grab();
    animator->onBind(this);
}

void ISceneNode::addBindedAnimator(ISceneNodeAnimator* animator)
{
    // Unlike addAnimator, this ignores duplicates and does not call onBind, though removal does
    // call onUnbind.
    if (!animator ||
        std::find(BindedAnimators.begin(), BindedAnimators.end(), animator) != BindedAnimators.end())
        return;
    animator->grab();
    BindedAnimators.push_back(animator);
}

namespace {

void removeFromList(ISceneNode* node, ISceneNode::AnimatorList& list, ISceneNodeAnimator* animator)
{
    const auto it = std::find(list.begin(), list.end(), animator);
    if (it == list.end())
        return;
    // Out of the list before the animator hears of it, so that an unbind that removes another
    // animator of the node finds a consistent list.
    list.erase(it);
    // The list's reference is still held here and keeps the animator alive through its own
    // onUnbind.
    animator->onUnbind(node);
    animator->drop();
}

void removeAllFromList(ISceneNode* node, ISceneNode::AnimatorList& list)
{
    while (!list.empty()) {
        ISceneNodeAnimator* animator = list.front();
        list.pop_front();
        animator->onUnbind(node);
        animator->drop();
    }
}

} // namespace

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator)
{
    removeFromList(this, Animators, animator);
}

void ISceneNode::removeBindedAnimator(ISceneNodeAnimator* animator)
{
    removeFromList(this, BindedAnimators, animator);
}

void ISceneNode::removeAnimators() { removeAllFromList(this, Animators); }

void ISceneNode::removeBindedAnimators() { removeAllFromList(this, BindedAnimators); }

// Frame ------------------------------------------------------------------------------------------

void ISceneNode::runAnimators(u32 timeMs)
{
    if (Animators.empty())
        return;
    // An animator may remove itself or another animator of this node while it runs. The walk
    // therefore goes over a held copy of the list and skips entries removed meanwhile.
    std::vector<ISceneNodeAnimator*> held(Animators.begin(), Animators.end());
    for (ISceneNodeAnimator* a : held)
        a->grab();
    // Animators added during the walk are not in the copy and first run at the next call. The node
    // itself is not held here; forEachAttachedChild holds it when its parent is walking.
    for (ISceneNodeAnimator* a : held)
        if (std::find(Animators.begin(), Animators.end(), a) != Animators.end())
            a->animateNode(this, timeMs);
    for (ISceneNodeAnimator* a : held)
        a->drop();
}

void ISceneNode::onAnimate(u32 timeMs)
{
    // A hidden node goes on animating unless EF_NO_ANIMATION_WHEN_HIDDEN is set. Returning here or
    // at the next test leaves the whole subtree unvisited.
    if ((Flags & EF_NO_ANIMATION_WHEN_HIDDEN) && !(Flags & EF_VISIBLE))
        return;
    if (!(Flags & EF_ANIMATE))
        return;
    // The order matters: animators move the node, the world matrix follows, and then the children
    // see EF_ABSOLUTE_CHANGED on it. Clearing the flag before the walk would leave them at their
    // old places.
    runAnimators(timeMs);
    updateAbsolutePosition(false);
    forEachAttachedChild(this, [timeMs](ISceneNode& child) { child.onAnimate(timeMs); });
    Flags &= ~u32(EF_ABSOLUTE_CHANGED);
}

void ISceneNode::onUpdateTime(u32 timeMs)
{
    if (!(Flags & EF_ANIMATE) || !(Flags & EF_VISIBLE))
        return;
    // This walks the live list, not a held copy as runAnimators does, so updateTime must not add
    // or remove animators of this node.
    for (ISceneNodeAnimator* a : Animators)
        a->updateTime(timeMs);
    forEachAttachedChild(this, [timeMs](ISceneNode& child) { child.onUpdateTime(timeMs); });
}

} // namespace scene
} // namespace vantry
