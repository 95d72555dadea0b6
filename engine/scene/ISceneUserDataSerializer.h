// ISceneUserDataSerializer: the application's hook for extra data per node in scene files. The
// engine has no implementation; every scene-file operation accepts a null serializer.
#pragma once

namespace vantry {

namespace io {
class IAttributes;
} // namespace io

namespace scene {

class ISceneNode;

class ISceneUserDataSerializer
{
public:
    virtual ~ISceneUserDataSerializer() {}
    // After a node and all its content were read from a file.
    virtual void onNodeLoaded(ISceneNode* node) = 0;
    // For each attribute block of the node's "userData" element (borrowed).
    virtual void acceptUserData(ISceneNode* node, io::IAttributes* userData) = 0;
    // The node's user data to write, or null; the caller releases it.
    virtual io::IAttributes* makeNodeUserData(const ISceneNode* node) = 0;
};

} // namespace scene
} // namespace vantry
