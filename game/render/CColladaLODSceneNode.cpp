/*
 * Switches the parts of a model between levels of detail by the camera's distance. Child names say
 * which part and level a node is; adding a child files it in a set, removing it takes it out
 * again. After loading, initLods fills the gaps between levels, and from then on each onAnimate
 * moves every set to the level that fits the eye. The root and inner node classes differ in their
 * base but leave all this work to CLodSets. A set's current level of -1 means that none is chosen
 * yet.
 */
#include "game/render/CColladaLODSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Platform.h"

using namespace vantry;

namespace {

// Left squared to spare the root, so the bounds it is compared with must be squared distances too.
f32 squaredDistance(const core::vector3df& a, const core::vector3df& b)
{
    const f32 x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return x * x + y * y + z * z;
}

// Shown again: setting the position to itself marks the transform for recomputation.
void show(scene::ISceneNode* node)
{
    if (!node)
        return;
    node->setPosition(node->getPosition());
    node->setVisible(true);
}

void hideNode(scene::ISceneNode* node)
{
    if (node)
        node->setVisible(false);
}

// The eye point: the active camera's position, when the node has a manager with one.
bool eyeOf(const scene::ISceneNode* node, core::vector3df& eye)
{
    scene::CSceneManager* manager = node->getSceneManager();
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    if (!camera)
        return false;
    eye = camera->getAbsolutePosition();
    return true;
}

} // namespace

// Sets ---------------------------------------------------------------------------------------

CLodSets::LodSet* CLodSets::find(const std::string& part)
{
    for (LodSet& s : m_sets)
        if (s.name == part)
            return &s;
    return nullptr;
}

// The part is the text before the first "LOD"; each "LOD" followed by a digit marks a level and
// "LODD" marks the default. "wheel_LOD0LOD1" files one node as levels 0 and 1 of "wheel_". Only
// one digit is read, so "LOD12" means level 1. Returns whether any mark was found, for adding and
// removing alike.
bool CLodSets::parse(scene::ISceneNode* child, bool add)
{
    if (!child)
        return false;
    const std::string name = child->getName();
    size_t at = name.find("LOD");
    if (at == std::string::npos)
        return false;
    const std::string part = name.substr(0, at);
    bool marked = false;
    while (at != std::string::npos) {
        const size_t after = at + 3;
        int level = -2;
        if (after < name.size() && name[after] >= '0' && name[after] <= '9')
            level = name[after] - '0';
        else if (after < name.size() && name[after] == 'D')
            level = -1;
        if (level != -2) {
            marked = true;
            if (add)
                addLod(part, static_cast<signed char>(level), child);
            else
                rmLod(part, static_cast<signed char>(level));
        }
        at = name.find("LOD", after);
    }
    return marked;
}

// A numbered node replaces whatever its level held. The default node fills only the levels empty
// at that moment, and a numbered node added later still takes its place.
void CLodSets::addLod(const std::string& part, signed char level, scene::ISceneNode* node)
{
    LodSet* set = find(part);
    if (!set) {
        m_sets.emplace_back();
        set = &m_sets.back();
        set->name = part;
    }
    if (level >= 0 && level < LevelCount) {
        set->levels[int(level)] = node;
    } else if (level < 0) {
        set->defaultNode = node;
        for (scene::ISceneNode*& l : set->levels)
            if (!l)
                l = node;
    }
}

// Removal goes by part and level, not by node. If the level being shown is cleared, current falls
// back to -1 and the next update chooses afresh.
void CLodSets::rmLod(const std::string& part, signed char level)
{
    LodSet* set = find(part);
    if (!set)
        return;
    if (level >= 0 && level < LevelCount) {
        if (set->current == level)
            set->current = -1;
        set->levels[int(level)] = nullptr;
    } else if (level < 0) {
        // The default node may stand in for several levels, so each one holding it is cleared.
        for (int i = LevelCount - 1; i >= 0; --i)
            if (set->levels[i] && set->levels[i] == set->defaultNode) {
                set->levels[i] = nullptr;
                if (set->current == i)
                    set->current = -1;
            }
        set->defaultNode = nullptr;
    }
}

// Meant to run once all children are attached. With nodes only at levels 2 and 5, levels 0 and 1
// take node 2, levels 3 and 4 take it as well, and 6 and up stay empty, so the part vanishes at
// those distances.
void CLodSets::initLods(scene::ISceneNode* owner)
{
    for (size_t index = 0; index < m_sets.size(); ++index) {
        LodSet& set = m_sets[index];
        int count = 0;
        for (scene::ISceneNode* l : set.levels)
            count += l != nullptr;
        // Devices without OpenGL ES 2 never draw the finest level of a part with coarser ones.
        if (!Platform::s_isOpenGLES2 && set.levels[0] && count >= 2) {
            // A node that also serves a coarser level must stay attached, or that level would be
            // lost with it.
            bool shared = false;
            for (int i = 1; i < LevelCount; ++i)
                shared = shared || set.levels[i] == set.levels[0];
            // Detaching clears the levels its name marks (sets are never removed here).
            if (!shared)
                owner->removeChild(set.levels[0]);
        }
        LodSet& s = m_sets[index];
        if (!s.levels[0]) {
            for (int k = 1; k < LevelCount; ++k)
                if (s.levels[k]) {
                    // The nearest existing level stands in for all the finer ones.
                    for (int i = 0; i < k; ++i)
                        s.levels[i] = s.levels[k];
                    break;
                }
        }
        // Find the coarsest level present; gaps are filled only below it. If that is level 0, or
        // there is none, nothing lies between.
        int last = LevelCount - 1;
        if (!s.levels[last]) {
            last = -1;
            for (int j = LevelCount - 2; j >= 0; --j)
                if (s.levels[j]) {
                    last = j;
                    break;
                }
            if (last <= 0)
                continue;
        }
        for (int i = 0; i < last; ++i)
            if (!s.levels[i] && i > 0)
                s.levels[i] = s.levels[i - 1];
    }
}

// Turning off only forgets the choices and leaves visibility as it is; turning on makes the next
// update choose anew.
void CLodSets::enable(bool on)
{
    m_enabled = on;
    if (!on)
        for (LodSet& s : m_sets)
            s.current = -1;
}

// Enabled stays as it was, so an update after this shows a level again.
void CLodSets::hide()
{
    for (LodSet& s : m_sets) {
        s.current = -1;
        for (scene::ISceneNode* l : s.levels)
            hideNode(l);
    }
}

// Answers for the first set only; the result is also null if its current level has no node.
scene::ISceneNode* CLodSets::currentNode() const
{
    if (m_sets.empty() || m_sets[0].current < 0 || m_sets[0].current >= LevelCount)
        return nullptr;
    return m_sets[0].levels[m_sets[0].current];
}

// The distance is taken from the finest node present. If no range contains it, level 0 is chosen.
void CLodSets::chooseFirst(scene::ISceneNode* owner, LodSet& set, const core::vector3df& eye)
{
    int first = -1;
    for (int i = 0; i < LevelCount && first < 0; ++i)
        if (set.levels[i])
            first = i;
    if (first < 0)
        return; // an empty set has nothing to show
    // Owner before child, since the child's absolute position builds on its parent's.
    owner->updateAbsolutePosition(false);
    set.levels[first]->updateAbsolutePosition(false);
    const f32 s = squaredDistance(set.levels[first]->getAbsolutePosition(), eye);
    int chosen = 0;
    for (int i = LevelCount - 1; i >= 0; --i)
        if (lower(i) <= s && s < upper(i)) {
            chosen = i;
            break;
        }
    set.current = chosen;
    // Hide everything before showing one: levels can share a node, and hiding a shared one
    // afterwards would undo the showing.
    for (int i = LevelCount - 1; i >= 0; --i)
        hideNode(set.levels[i]);
    if (set.levels[chosen])
        set.levels[chosen]->setVisible(true);
}

// Expects current to be a valid level. The distance is measured once, from the current level's
// node or, without one, from the owner. A distance equal to a bound causes no change.
void CLodSets::step(scene::ISceneNode* owner, LodSet& set, const core::vector3df& eye)
{
    int l = set.current;
    owner->updateAbsolutePosition(false);
    core::vector3df p = owner->getAbsolutePosition();
    if (set.levels[l]) {
        set.levels[l]->updateAbsolutePosition(false);
        p = set.levels[l]->getAbsolutePosition();
    }
    const f32 s = squaredDistance(p, eye);
    // Nearer, one level at a time (levels without a node are passed over), never below 0.
    while (l > 0 && s < lower(l)) {
        // Hide comes before show, so two levels sharing a node end with it visible.
        hideNode(set.levels[l]);
        --l;
        while (l > 0 && !set.levels[l])
            --l;
        show(set.levels[l]);
    }
    // Farther, never above 9; a level without a node shows nothing of the part.
    while (l < LevelCount - 1 && s > upper(l)) {
        hideNode(set.levels[l]);
        ++l;
        show(set.levels[l]);
    }
    set.current = l;
}

void CLodSets::update(scene::ISceneNode* owner, const core::vector3df& eye)
{
    for (LodSet& set : m_sets) {
        // Both -1 and an out-of-range level lead to a first choice.
        if (set.current >= 0 && set.current < LevelCount)
            step(owner, set, eye);
        else
            chooseFirst(owner, set, eye);
    }
}

// Root ---------------------------------------------------------------------------------------

CColladaRootLODSceneNode::CColladaRootLODSceneNode(const collada::CColladaDatabase& db,
                                                   LodTablePtr table)
    : CRootSceneNode(db), m_lods(table ? std::move(table) : std::make_shared<SLodTable>())
{
}

// The switch turns on with the first marked child, so models without marks skip the per-frame
// work.
void CColladaRootLODSceneNode::addChild(scene::ISceneNode* child)
{
    const bool marked = m_lods.parse(child, true);
    ISceneNode::addChild(child);
    if (marked)
        m_lods.m_enabled = true;
}

bool CColladaRootLODSceneNode::removeChild(scene::ISceneNode* child)
{
    // The name is read before the base class lets go of the child.
    m_lods.parse(child, false);
    return ISceneNode::removeChild(child);
}

void CColladaRootLODSceneNode::removeAll()
{
    // The sets hold plain pointers to the children, so they are emptied before the children go.
    m_lods.clear();
    ISceneNode::removeAll();
}

void CColladaRootLODSceneNode::initLods()
{
    m_lods.initLods(this);
}

void CColladaRootLODSceneNode::onAnimate(u32 timeMs)
{
    core::vector3df eye;
    // Without an active camera there is no distance to judge by, and the levels stay as they are.
    if (m_lods.m_enabled && eyeOf(this, eye))
        m_lods.update(this, eye);
    CRootSceneNode::onAnimate(timeMs);
}

// Inner node ---------------------------------------------------------------------------------

CColladaLODSceneNode::CColladaLODSceneNode(const collada::CColladaDatabase& db,
                                           const collada::SNode* node, LodTablePtr table)
    : CSceneNode(db, node), m_lods(table ? std::move(table) : std::make_shared<SLodTable>())
{
}

void CColladaLODSceneNode::addChild(scene::ISceneNode* child)
{
    const bool marked = m_lods.parse(child, true);
    ISceneNode::addChild(child);
    if (marked)
        m_lods.m_enabled = true;
}

bool CColladaLODSceneNode::removeChild(scene::ISceneNode* child)
{
    // This also serves initLods, which relies on the removal to empty the finest level it
    // detaches.
    m_lods.parse(child, false);
    return ISceneNode::removeChild(child);
}

void CColladaLODSceneNode::removeAll()
{
    m_lods.clear();
    ISceneNode::removeAll();
}

void CColladaLODSceneNode::initLods()
{
    m_lods.initLods(this);
}

void CColladaLODSceneNode::onAnimate(u32 timeMs)
{
    core::vector3df eye;
    // Levels are settled before the base class animates, as in the root node.
    if (m_lods.m_enabled && eyeOf(this, eye))
        m_lods.update(this, eye);
    ISceneNode::onAnimate(timeMs);
}
