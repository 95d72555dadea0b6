/*
 * Builds a scene node from a file record and measures the model meshes below it. The constructor
 * and resetTransform copy the same three transform fields, while the string getters look their
 * text up in the database's file at each call. The two box functions walk the children
 * recursively: one stores boxes in each node's own space, the other hands back a world-space union
 * and stores nothing.
 */
#include "engine/collada/CColladaSceneNode.h"

namespace vantry {
namespace collada {

namespace {

// The box of the transformed corners of `box`, computed per axis without enumerating them.
core::aabbox3df transformBox(const core::CMatrix4<f32>& m, const core::aabbox3df& box)
{
    const f32 mins[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 maxs[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    f32 outMin[3];
    f32 outMax[3];
    for (int i = 0; i < 3; ++i) {
        // Starts from the translation; each matrix term then adds its smaller product to the
        // minimum and its larger one to the maximum, so negative scales come out ordered. With an
        // x scale of -2, a translation of 10 and x from 1 to 3, the products are -2 and -6, giving
        // 4 to 8.
        outMin[i] = outMax[i] = m[12 + i];
        for (int j = 0; j < 3; ++j) {
            const f32 a = m(j, i) * mins[j];
            const f32 b = m(j, i) * maxs[j];
            outMin[i] += a < b ? a : b;
            outMax[i] += a < b ? b : a;
        }
    }
    core::aabbox3df r;
    r.MinEdge.set(outMin[0], outMin[1], outMin[2]);
    r.MaxEdge.set(outMax[0], outMax[1], outMax[2]);
    return r;
}

void merge(core::aabbox3df& into, const core::aabbox3df& box, bool& found)
{
    // The first box replaces whatever the target held, so a start value or the box of an earlier
    // call does not enter the union.
    if (!found)
        into = box;
    else
        into.addInternalBox(box);
    found = true;
}

} // namespace

bool isColladaMeshNodeType(scene::E_SCENE_NODE_TYPE type)
{
    return type == ESNT_DAE_MESH || type == ESNT_DAE_SKIN || type == ESNT_DAE_MODULAR_SKIN;
}

CSceneNode::CSceneNode(const CColladaDatabase& db, const SNode* node)
    : scene::CEmptySceneNode(-1), collada::IObject(db), Node(node)
{
    if (!Node)
        return;
    const res::File& f = Database.getFile();
    setName(f.str(Node->name));
    setPosition(core::vector3df(Node->position[0], Node->position[1], Node->position[2]));
    setRotation(core::quaternion(Node->rotation[0], Node->rotation[1], Node->rotation[2],
                                 Node->rotation[3]));
    setScale(core::vector3df(Node->scale[0], Node->scale[1], Node->scale[2]));
}

CSceneNode::~CSceneNode() {}

const char* CSceneNode::getUID() const
{
    const char* id = Node ? Database.getFile().str(Node->id) : nullptr;
    return id ? id : "";
}

const char* CSceneNode::getScopeID() const
{
    const char* id = Node ? Database.getFile().str(Node->scopeId) : nullptr;
    return id ? id : "";
}

const void* CSceneNode::getUserProperty() const
{
    return Node ? Database.getFile().get(Node->userProperty) : nullptr;
}

const char* CSceneNode::getUserPropertyStr() const
{
    // Unlike the id getters, this gives null rather than an empty string when there is no record
    // or no property.
    const String* property = Node ? Database.getFile().get(Node->userProperty) : nullptr;
    return property ? Database.getFile().str(*property) : nullptr;
}

void CSceneNode::resetTransform(bool recursive)
{
    if (Node) {
        setPosition(core::vector3df(Node->position[0], Node->position[1], Node->position[2]));
        setRotation(core::quaternion(Node->rotation[0], Node->rotation[1], Node->rotation[2],
                                     Node->rotation[3]));
        setScale(core::vector3df(Node->scale[0], Node->scale[1], Node->scale[2]));
    }
    // Children are visited even when this node has no record, so a reset started at a recordless
    // root still reaches the nodes below.
    if (recursive)
        for (scene::ISceneNode& child : getChildren())
            child.resetTransform(true);
}

void CSceneNode::computeBoundingBox()
{
    bool found = false;
    for (scene::ISceneNode& child : getChildren()) {
        const scene::E_SCENE_NODE_TYPE type = child.getType();
        const bool modelNode = type == ESNT_DAE_NODE;
        if (!modelNode && !isColladaMeshNodeType(type))
            continue;
        // The child's own box must be up to date before it is transformed into this node's space.
        if (modelNode)
            static_cast<CSceneNode&>(child).computeBoundingBox();
        merge(Box, transformBox(child.getRelativeTransformation(), child.getBoundingBox()),
              found);
    }
}

bool CSceneNode::computeBoundingBox(core::aabbox3df& out) const
{
    bool found = false;
    for (const scene::ISceneNode& child : getChildren()) {
        const scene::E_SCENE_NODE_TYPE type = child.getType();
        if (isColladaMeshNodeType(type)) {
            merge(out, child.getTransformedBoundingBox(), found);
        } else if (type == ESNT_DAE_NODE) {
            // Only a start value: the first merge in the nested call overwrites it, and it is
            // dropped when that call returns false.
            core::aabbox3df temp(-1, -1, -1, 1, 1, 1);
            if (static_cast<const CSceneNode&>(child).computeBoundingBox(temp))
                merge(out, temp, found);
        }
    }
    return found;
}

} // namespace collada
} // namespace vantry
