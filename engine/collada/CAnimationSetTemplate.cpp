/*
 * Keeps a list of node transformations, three targets per node, that limits which channels an
 * animation set takes and supplies defaults for them. The list is filled at construction from live
 * scene nodes or from a file's node records. During a compile the set first calls setUnAdded, then
 * isAnimationExist for each animation, which marks the targets it hits, and last addChannels,
 * which makes channels for the unmarked ones. Those channels belong to the template and last until
 * the next setUnAdded or its destruction.
 */
#include "engine/collada/CAnimationSetTemplate.h"

#include "engine/collada/IColladaObject.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/scene/ISceneNode.h"

#include <cstring>

namespace vantry {
namespace collada {

IAnimationSetTemplate::~IAnimationSetTemplate()
{
    for (SAnimationTemplate* t : m_targets) {
        delete t->channel;
        delete t;
    }
}

void IAnimationSetTemplate::setUnAdded()
{
    for (SAnimationTemplate* t : m_targets) {
        t->added = false;
        delete t->channel; // made by the last compile; nobody else holds it
        t->channel = nullptr;
    }
}

// Targets that some library animates were marked by isAnimationExist and are skipped, so a channel
// is made only where no animation was found.
void IAnimationSetTemplate::addChannels()
{
    for (SAnimationTemplate* t : m_targets) {
        if (t->added)
            continue;
        t->channel = new STemplateChannel{t->id, t->targetType};
        t->added = true;
    }
}

CAnimationSetTransformationTemplate::CAnimationSetTransformationTemplate(
    scene::ISceneNode* node, const CColladaDatabase* database)
{
    if (node)
        addTransformationTargets(node, database);
}

CAnimationSetTransformationTemplate::CAnimationSetTransformationTemplate(
    const CColladaDatabase* database)
{
    if (!database || !database->isValid())
        return;
    const res::File& f = database->getFile();
    // The scene loop ends at the first index for which getVisualScene returns null.
    for (s32 v = 0; const SVisualScene* scene = database->getVisualScene(v); ++v)
        for (s32 i = 0, n = f.count(scene->nodes); i < n; ++i)
            addTransformationTargets(*f.at(scene->nodes, i), *database, 0);
}

CAnimationSetTransformationTemplate::CAnimationSetTransformationTemplate(const char*) {}

void CAnimationSetTransformationTemplate::addTargets(scene::ISceneNode* node, const char* id,
                                                     const CColladaDatabase* database)
{
    static const u32 types[3] = {SChannel::POSITION, SChannel::ROTATION, SChannel::SCALE};
    for (u32 type : types) {
        SAnimationTemplate* t = new SAnimationTemplate;
        t->targetType = type;
        t->node = node;
        t->id = id ? id : "";
        if (database)
            t->database = *database;
        m_targets.push_back(t);
    }
}

void CAnimationSetTransformationTemplate::addTransformationTargets(
    scene::ISceneNode* node, const CColladaDatabase* database)
{
    // Model scene nodes carry the database of their file: their records give the defaults.
    const IObject* object = dynamic_cast<const IObject*>(node);
    // An explicit database wins, then the node's own. With neither, the target's database stays
    // invalid and getDefaultValue passes over it.
    addTargets(node, node->getUID(), database ? database : object ? &object->getDatabase() : nullptr);
    // Hands on the caller's database, not the one chosen for this node, so a child from another
    // model file uses its own.
    for (scene::ISceneNode& child : node->getChildren())
        addTransformationTargets(&child, database);
}

// Node records of damaged files may list each other in cycles, or one child many times: the
// walk stops at a depth no real hierarchy reaches and after 65,536 visits in all (a cycle of
// nodes with several children would otherwise take exponential time and memory).
void CAnimationSetTransformationTemplate::addTransformationTargets(
    const SNode& node, const CColladaDatabase& database, int depth)
{
    if (depth > 256 || ++m_nodeVisits > 65536)
        return;
    const res::File& f = database.getFile();
    addTargets(nullptr, f.str(node.id), &database);
    for (s32 i = 0, n = f.count(node.children); i < n; ++i)
        addTransformationTargets(*f.at(node.children, i), database, depth + 1);
}

// Not a pure query: a hit marks the target as added. Morph weights, material parameters and
// channels of type 0 are refused, since targets are only positions, rotations and scales.
bool CAnimationSetTransformationTemplate::isAnimationExist(const SChannel* channel)
{
    if (!channel || channel->type == 0 || channel->type >= SChannel::MORPH_WEIGHT)
        return false;
    const u32 type = channel->type;
    // Folds the channel's type into one of the three target kinds: below 5 is position, 5 to 9
    // rotation, 10 and up scale. Type 7 therefore looks for a rotation target.
    const u32 hits = type >= 10 ? SChannel::SCALE : type >= 5 ? SChannel::ROTATION
                                                              : SChannel::POSITION;
    const char* target = ChannelTarget(channel);
    for (SAnimationTemplate* t : m_targets) {
        if (t->targetType != hits || t->id != target)
            continue;
        t->added = true;
        return true;
    }
    return false;
}

// Asks the targets' databases in list order and stops at the first that knows the channel; the
// target's own id and kind play no part.
bool CAnimationSetTransformationTemplate::getDefaultValue(const SChannel* channel,
                                                          const void** value) const
{
    for (const SAnimationTemplate* t : m_targets)
        if (t->database.isValid() && t->database.getDefaultValue(channel, value))
            return true;
    return false;
}

} // namespace collada
} // namespace vantry
