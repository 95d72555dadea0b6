// The node services outside the frame: lookups in a subtree, attributes, cloning and the tree log.
#include "engine/scene/ISceneNode.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/ISceneNodeAnimator.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <strings.h>

namespace vantry {
namespace scene {

// A name's position is the index that the two functions below translate, so a change of order here
// must be made in both. No count is passed along with the table; the null entry marks its end.
const char* const AutomaticCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere",
                                             "frustum_box_3", nullptr};

// The first three named modes are returned unchanged, so their numeric values must stay equal to
// their table positions. Any value without a case here becomes 0 and loads back as EAC_OFF.
u32 cullingTypeToNameIndex(u32 culling)
{
    switch (culling) {
    case EAC_BOX:
    case EAC_FRUSTUM_BOX:
    case EAC_FRUSTUM_SPHERE:
        return culling;
    case EAC_FRUSTUM_BOX_3:
        return 4;
    default:
        return 0;
    }
}

// Inverse of cullingTypeToNameIndex; an index outside 1 to 4, including a negative one, gives
// EAC_OFF.
E_CULLING_TYPE cullingTypeFromNameIndex(s32 index)
{
    switch (index) {
    case 1:
    case 2:
    case 3:
        return E_CULLING_TYPE(index);
    case 4:
        return EAC_FRUSTUM_BOX_3;
    default:
        return EAC_OFF;
    }
}

// Lookups ------------------------------------------------------------------------------------

namespace {

// Node is either ISceneNode or const ISceneNode, so one body serves both overloads of each lookup.
// The getter is a pointer to a virtual method, so a derived node's override supplies the text; it
// must not return null, because strcasecmp reads it unchecked.
template <class Node, class Getter>
Node* findByText(Node* node, const char* text, Getter get)
{
    if (strcasecmp((node->*get)(), text) == 0)
        return node;
    for (auto& child : node->getChildren())
        if (Node* hit = findByText<Node>(&child, text, get))
            return hit;
    return nullptr;
}

} // namespace

ISceneNode* ISceneNode::getSceneNodeFromName(const char* name)
{
    // Null is turned away here because findByText passes the text straight to strcasecmp.
    return name ? findByText<ISceneNode>(this, name, &ISceneNode::getName) : nullptr;
}

const ISceneNode* ISceneNode::getSceneNodeFromName(const char* name) const
{
    return name ? findByText<const ISceneNode>(this, name, &ISceneNode::getName) : nullptr;
}

ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid)
{
    return uid ? findByText<ISceneNode>(this, uid, &ISceneNode::getUID) : nullptr;
}

const ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid) const
{
    return uid ? findByText<const ISceneNode>(this, uid, &ISceneNode::getUID) : nullptr;
}

ISceneNode* ISceneNode::getSceneNodeFromScopeID(const char* scope)
{
    return scope ? findByText<ISceneNode>(this, scope, &ISceneNode::getScopeID) : nullptr;
}

const ISceneNode* ISceneNode::getSceneNodeFromScopeID(const char* scope) const
{
    return scope ? findByText<const ISceneNode>(this, scope, &ISceneNode::getScopeID) : nullptr;
}

ISceneNode* ISceneNode::getSceneNodeFromType(E_SCENE_NODE_TYPE type)
{
    // ESNT_ANY matches at once, so this search then returns the node it started from.
    if (type == ESNT_ANY || getType() == type)
        return this;
    for (ISceneNode& child : Children)
        if (ISceneNode* hit = child.getSceneNodeFromType(type))
            return hit;
    return nullptr;
}

// Appends in pre-order without clearing out first, so results of several calls can be gathered in
// one vector. The pointers carry no reference of their own.
void ISceneNode::getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out)
{
    if (type == ESNT_ANY || getType() == type)
        out.push_back(this);
    for (ISceneNode& child : Children)
        child.getSceneNodesFromType(type, out);
}

// Attributes ---------------------------------------------------------------------------------

namespace {

bool wantsEditorAttributes(const io::SAttributeReadWriteOptions* options)
{
    // The whole Flags word is compared, not one bit: a value of 3 does not qualify, nor do null
    // options.
    return options && options->Flags == 2;
}

} // namespace

void ISceneNode::serializeAttributes(io::IAttributes* out,
                                     io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->addString("Name", Name.c_str(), false);
    out->addInt("Id", ID, false);
    out->addVector3d("Position", getPosition(), false);
    out->addQuaternion("Rotation", getRotation(), false);
    out->addVector3d("Scale", getScale(), false);
    out->addBool("Visible", isVisible(), false);
    // Culling values without a name of their own are written as the name they behave like.
    out->addEnum("AutomaticCulling", s32(cullingTypeToNameIndex(AutomaticCulling)),
                 AutomaticCullingNames, false);
    out->addBool("IsDebugObject", isDebugObject(), false);
    if (wantsEditorAttributes(options)) {
        out->addFloat("Camera Offset", getCameraOffset(), false);
        out->addInt("Rendering Layer", getRenderingLayer(), false);
    }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    Name = in->getString("Name");
    ID = in->getInt("Id");
    setPosition(in->getVector3d("Position"));
    core::quaternion rotation;
    // The stored type decides how the rotation is read; a null type takes the quaternion branch.
    const wchar_t* rotationType = in->getAttributeTypeString("Rotation");
    if (rotationType && std::wcscmp(rotationType, L"vector3d") == 0) {
        // Older files hold Euler angles in degrees.
        const core::vector3df degrees = in->getVector3d("Rotation");
        // The factor turns degrees into radians, for example 90 into about 1.5708.
        rotation.set(degrees * 0.017453294f);
    } else {
        rotation = in->getQuaternion("Rotation");
    }
    setRotation(rotation);
    setScale(in->getVector3d("Scale"));
    setVisible(in->getBool("Visible"));
    AutomaticCulling =
        cullingTypeFromNameIndex(in->getEnum("AutomaticCulling", AutomaticCullingNames));
    setIsDebugObject(in->getBool("IsDebugObject"));
    if (wantsEditorAttributes(options)) {
        setCameraOffset(in->getFloat("Camera Offset"));
        setRenderingLayer(in->getInt("Rendering Layer"));
    }
    // Runs after the setters above, which only store and mark, so the new transform is applied
    // here once; false keeps the update from recursing into the children.
    updateAbsolutePosition(false);
}

// Cloning ------------------------------------------------------------------------------------

void ISceneNode::cloneMembers(ISceneNode* source)
{
    Name = source->Name;
    AbsoluteTransformation = source->AbsoluteTransformation;
    RelativeTransformation = source->RelativeTransformation;
    Position = source->Position;
    Rotation = source->Rotation;
    Scale = source->Scale;
    ID = source->ID;
    // Goes through the setter because each node owns a counted reference on its selector; copying
    // the bare pointer would leave two owners with one reference.
    setTriangleSelector(source->TriangleSelector);
    AutomaticCulling = source->AutomaticCulling;
    SceneManager = nullptr;
    Flags = source->Flags;
    for (ISceneNode& child : source->Children) {
        // A child whose clone() gives null, as the base version does, is left out together with
        // its whole subtree.
        ISceneNode* copy = child.clone();
        if (!copy)
            continue;
        addChild(copy);
        // The copy arrives with count 1 and addChild raises it to 2; this drop leaves the parent
        // as its only owner.
        copy->drop();
    }
    for (ISceneNodeAnimator* animator : source->Animators) {
        ISceneNodeAnimator* copy = animator->createClone();
        // Animator kinds that cannot be copied return null and are missing from the clone.
        if (!copy)
            continue;
        addAnimator(copy);
        copy->drop();
    }
}

// Tree log -----------------------------------------------------------------------------------

void ISceneNode::logTreeLine(int depth) const
{
    // The indent is clamped to the line, and names are data: they fill the line, never
    // shape it.
    char line[256];
    // A negative depth would become a huge size in memset, and a large one would overrun the
    // buffer. Depth 200 is cut to 128, which leaves 128 bytes for the text and its terminator;
    // snprintf truncates whatever is longer.
    const int indent = depth < 0 ? 0 : (depth > 128 ? 128 : depth);
    std::memset(line, ' ', size_t(indent));
    // The type code is printed as four characters, lowest byte first: 0x64636261 would appear as
    // abcd.
    const u32 type = getType();
    std::snprintf(line + indent, sizeof(line) - size_t(indent), "uid=%s name=%s scope=%s type=%c%c%c%c",
                  getUID(), getName(), getScopeID(), char(type & 0xFF), char((type >> 8) & 0xFF),
                  char((type >> 16) & 0xFF), char((type >> 24) & 0xFF));
    os::Printer::print("%s", line);
}

void ISceneNode::logTree(int depth, int maxDepth) const
{
    // The limit is compared with the depth passed in, not with levels below the starting node.
    // Starting at depth 0 with maxDepth 2 prints this node and its children; starting at depth 1
    // prints this node alone.
    if (maxDepth != 0 && depth >= maxDepth)
        return;
    logTreeLine(depth);
    for (const ISceneNode& child : Children)
        child.logTree(depth + 1, maxDepth);
}

} // namespace scene
} // namespace vantry
