// The scene graph's small shared enumerations: node type codes (four characters, the first in
// the lowest byte), render passes, automatic culling values and their attribute names, and the
// standard animator types. Stored scene files spell the culling and animator names as given here.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace scene {

constexpr u32 makeSceneNodeTypeCode(char c0, char c1, char c2, char c3)
{
    return u32(u8(c0)) | (u32(u8(c1)) << 8) | (u32(u8(c2)) << 16) | (u32(u8(c3)) << 24);
}

enum E_SCENE_NODE_TYPE : u32
{
    ESNT_SCENE_MANAGER = makeSceneNodeTypeCode('s', 'm', 'n', 'g'),
    ESNT_ROOT = makeSceneNodeTypeCode('s', 'm', 'g', 'r'),
    ESNT_CUBE = makeSceneNodeTypeCode('c', 'u', 'b', 'e'),
    ESNT_SPHERE = makeSceneNodeTypeCode('s', 'p', 'h', 'r'),
    ESNT_TEXT = makeSceneNodeTypeCode('t', 'e', 'x', 't'),
    ESNT_WATER_SURFACE = makeSceneNodeTypeCode('w', 'a', 't', 'r'),
    ESNT_TERRAIN = makeSceneNodeTypeCode('t', 'e', 'r', 'r'),
    ESNT_SKY_BOX = makeSceneNodeTypeCode('s', 'k', 'y', '_'),
    ESNT_SHADOW_VOLUME = makeSceneNodeTypeCode('s', 'h', 'd', 'w'),
    ESNT_OCT_TREE = makeSceneNodeTypeCode('o', 'c', 't', 't'),
    ESNT_MESH = makeSceneNodeTypeCode('m', 'e', 's', 'h'),
    ESNT_LIGHT = makeSceneNodeTypeCode('l', 'g', 'h', 't'),
    ESNT_EMPTY = makeSceneNodeTypeCode('e', 'm', 't', 'y'),
    ESNT_DUMMY_TRANSFORMATION = makeSceneNodeTypeCode('d', 'm', 'm', 'y'),
    ESNT_CAMERA = makeSceneNodeTypeCode('c', 'a', 'm', '_'),
    ESNT_BILLBOARD = makeSceneNodeTypeCode('b', 'i', 'l', 'l'),
    ESNT_ANIMATED_MESH = makeSceneNodeTypeCode('a', 'm', 's', 'h'),
    ESNT_PARTICLE_SYSTEM = makeSceneNodeTypeCode('p', 't', 'c', 'l'),
    ESNT_BATCH = makeSceneNodeTypeCode('b', 't', 'c', 'h'),
    // Factory codes of a camera node made with a camera-control animator; the node itself is
    // of type ESNT_CAMERA.
    ESNT_CAMERA_ORBIT = makeSceneNodeTypeCode('c', 'a', 'm', 'O'),
    ESNT_CAMERA_FPS = makeSceneNodeTypeCode('c', 'a', 'm', 'F'),
    // Matches every type in the lookups.
    ESNT_ANY = makeSceneNodeTypeCode('a', 'n', 'y', '_'),
    // The code of the node base class.
    ESNT_UNKNOWN = makeSceneNodeTypeCode('u', 'n', 'k', 'n'),
};

enum E_SCENE_NODE_RENDER_PASS : u32
{
    ESNRP_CAMERA = 0,
    ESNRP_LIGHT = 1,
    ESNRP_SKY_BOX = 2,
    ESNRP_AUTOMATIC = 3,
    ESNRP_SOLID = 4,
    ESNRP_SHADOW_VOLUME = 5,
    ESNRP_RENDER_DATA_SORTED = 6,
    ESNRP_SHADOW_CASTER = 7,
    ESNRP_TRANSPARENT = 8,
    // No pass is being drawn.
    ESNRP_NONE = 9,
};

// The layer argument that stands for the registering node's own rendering layer.
constexpr s32 ESNRP_NODE_LAYER = 0x7FFFFFFF;

enum E_CULLING_TYPE : u32
{
    EAC_OFF = 0,
    EAC_BOX = 1,
    EAC_FRUSTUM_BOX = 2,
    EAC_FRUSTUM_SPHERE = 3,
    // The reduced three-plane test (left, right, far).
    EAC_FRUSTUM_BOX_3 = 8,
};

// Attribute names of the culling values, by position. Position 4 is the three-plane test,
// whose value is 8: cullingTypeToNameIndex and cullingTypeFromNameIndex translate.
extern const char* const AutomaticCullingNames[];
constexpr u32 AutomaticCullingNameCount = 5;
// The position of a culling value among the names; values without a name (any unknown value)
// are written as "false", which they behave like.
u32 cullingTypeToNameIndex(u32 culling);
// The culling value of a name position; an unknown position (-1 for a missing name) is off.
E_CULLING_TYPE cullingTypeFromNameIndex(s32 index);

enum E_SCENE_NODE_ANIMATOR_TYPE : u32
{
    ESNAT_FLY_CIRCLE = 0,
    ESNAT_FLY_STRAIGHT,
    ESNAT_FOLLOW_SPLINE,
    ESNAT_ROTATION,
    ESNAT_TEXTURE,
    ESNAT_DELETION,
    ESNAT_COLLISION_RESPONSE,
    ESNAT_CAMERA_FPS,
    ESNAT_CAMERA_ORBIT,
    ESNAT_COUNT,
    ESNAT_UNKNOWN,
};

} // namespace scene
} // namespace vantry
