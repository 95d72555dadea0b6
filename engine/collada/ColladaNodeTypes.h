// The scene-node types of the nodes made from model files: four characters, the first in the
// lowest byte, as every node type of the engine.
#pragma once

#include "engine/scene/ESceneNodeTypes.h"

namespace vantry {
namespace collada {

constexpr scene::E_SCENE_NODE_TYPE daeType(char a, char b, char c, char d)
{
    return scene::E_SCENE_NODE_TYPE(scene::makeSceneNodeTypeCode(a, b, c, d));
}

constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_ROOT = daeType('d', 'a', 'e', 'r');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_NODE = daeType('d', 'a', 'e', 'n');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_MESH = daeType('d', 'a', 'e', 'm');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_SKIN = daeType('d', 'a', 'e', 's');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_MODULAR_SKIN = daeType('d', 'a', 'e', 'M');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_CAMERA = daeType('d', 'a', 'e', 'c');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_PARTICLES = daeType('d', 'a', 'e', 'p');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_NEW_PARTICLES = daeType('d', 'a', 'e', 'g');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_FORCE = daeType('d', 'a', 'e', 'f');
constexpr scene::E_SCENE_NODE_TYPE ESNT_DAE_CORONAS = daeType('c', 'r', 'n', 's');

} // namespace collada
} // namespace vantry
