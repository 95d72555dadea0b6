// collada::CLightSceneNode: the light of a light record of a model file: the standard light node
// with the record's type, colour times intensity, attenuation and cone. Its UID is the record's
// id (the object id stays empty). Main thread only.
#pragma once

#include "engine/collada/IColladaObject.h"
#include "engine/scene/CLightSceneNode.h"

namespace vantry {
namespace collada {

class CLightSceneNode : public scene::CLightSceneNode, public collada::IObject
{
public:
    CLightSceneNode(const CColladaDatabase& db, const SLight* light);
    ~CLightSceneNode() override;

    const char* getUID() const override;
    // The identity of the light record (its address).
    const void* getLightID() const { return Light_; }

protected:
    const SLight* Light_ = nullptr;
};

} // namespace collada
} // namespace vantry
