// Animation-set templates: the targets an animation set is meant to drive, independent of its
// libraries. With a template, a set takes from its libraries only the animations whose channel
// hits a target, and asks the template for defaults of tracks a library does not cover. The
// one kind: the position, rotation and scale of every node of a hierarchy (three targets per
// node, depth first). Owned by the animation set it is given to. Main thread only.
#pragma once

#include "engine/collada/CColladaDatabase.h"

#include <string>
#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
}
namespace collada {

// A channel made by the template for a target (the node's id and the target's type).
struct STemplateChannel
{
    std::string target;
    u32 type = 0;
};

struct SAnimationTemplate
{
    bool added = false;
    u32 targetType = 0; // 1 position, 5 rotation, 10 scale
    scene::ISceneNode* node = nullptr;
    // The node's id and the model file it comes from: targets made from a database carry no
    // node and are identified by these.
    std::string id;
    CColladaDatabase database;
    STemplateChannel* channel = nullptr; // owned
};

class IAnimationSetTemplate
{
public:
    IAnimationSetTemplate() = default;
    virtual ~IAnimationSetTemplate();
    IAnimationSetTemplate(const IAnimationSetTemplate&) = delete;
    IAnimationSetTemplate& operator=(const IAnimationSetTemplate&) = delete;

    // True when the channel hits a target; marks that target added.
    virtual bool isAnimationExist(const SChannel* channel) = 0;
    // The first target's database that knows a default for the channel writes it; false when
    // none does.
    virtual bool getDefaultValue(const SChannel* channel, const void** value) const = 0;

    // Every target not added; the channels made by the last compile are freed.
    void setUnAdded();
    // A channel for every target still not added, which becomes added.
    void addChannels();

    u32 getTargetCount() const { return u32(m_targets.size()); }
    const SAnimationTemplate& getTarget(u32 i) const { return *m_targets[i]; }

protected:
    std::vector<SAnimationTemplate*> m_targets; // owned
};

class CAnimationSetTransformationTemplate : public IAnimationSetTemplate
{
public:
    // The node and its descendants; `database` is the model file the nodes come from (its
    // records give the defaults); when null, model scene nodes give their own.
    CAnimationSetTransformationTemplate(scene::ISceneNode* node,
                                        const CColladaDatabase* database = nullptr);
    // The node records of every visual scene of the file.
    explicit CAnimationSetTransformationTemplate(const CColladaDatabase* database);
    // No targets; the name is not used.
    explicit CAnimationSetTransformationTemplate(const char* name);

    bool isAnimationExist(const SChannel* channel) override;
    bool getDefaultValue(const SChannel* channel, const void** value) const override;

private:
    void addTransformationTargets(scene::ISceneNode* node, const CColladaDatabase* database);
    void addTransformationTargets(const SNode& node, const CColladaDatabase& database, int depth);
    // Node records visited by the walk over a file's scenes (bounded, see the walk).
    u32 m_nodeVisits = 0;
    void addTargets(scene::ISceneNode* node, const char* id, const CColladaDatabase* database);
};

} // namespace collada
} // namespace vantry
