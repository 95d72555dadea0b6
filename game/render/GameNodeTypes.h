// Four-character type codes of the game's own scene nodes (first character in the lowest
// byte). The level's ray query picks the triangle operation of the debug shapes by them.
#pragma once

#include "engine/scene/ESceneNodeTypes.h"

namespace gamenode {

using vantry::scene::makeSceneNodeTypeCode;

constexpr vantry::u32 QUADS_BUFFER = makeSceneNodeTypeCode('v', 'k', 'q', 'b');
constexpr vantry::u32 PARTICLE_SYSTEM = makeSceneNodeTypeCode('p', 't', 'c', 'l');
constexpr vantry::u32 SKY_BOX = makeSceneNodeTypeCode('s', 'k', 'y', '_');
constexpr vantry::u32 LENS_FLARE = makeSceneNodeTypeCode('v', 'k', 'l', 'f');
constexpr vantry::u32 BOX_SHAPE = makeSceneNodeTypeCode('v', 'k', 'b', 'x');
constexpr vantry::u32 PLANE_SHAPE = makeSceneNodeTypeCode('v', 'k', 'p', 'l');
constexpr vantry::u32 CYLINDER_SHAPE = makeSceneNodeTypeCode('v', 'k', 'c', 'y');
constexpr vantry::u32 CAPSULE_SHAPE = makeSceneNodeTypeCode('v', 'k', 'c', 'p');
// Camera codes whose field of view the weapon pass widens.
constexpr vantry::u32 ENGINE_CAMERA = makeSceneNodeTypeCode('c', 'a', 'm', '_');
constexpr vantry::u32 MODEL_CAMERA = makeSceneNodeTypeCode('d', 'a', 'e', 'c');

// The node type of a code, for getType.
inline vantry::scene::E_SCENE_NODE_TYPE typeOf(vantry::u32 code)
{
    return vantry::scene::E_SCENE_NODE_TYPE(code);
}

} // namespace gamenode
