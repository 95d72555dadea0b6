// collada::ISkinnedMesh: the interface of the skinned and modular skinned meshes (kinds 2 and
// 3) as the root of an instantiated scene sees them: once the whole tree exists the root
// attaches each skin to its skeleton. The skinned meshes extend it with their own operations.
#pragma once

#include "engine/collada/IColladaMesh.h"

namespace vantry {
namespace collada {

class CRootSceneNode;

class ISkinnedMesh : public IMesh
{
public:
    using IMesh::IMesh;
    // Finds the joints under the root and binds the skin to them.
    virtual void attach(CRootSceneNode* root) = 0;
};

} // namespace collada
} // namespace vantry
