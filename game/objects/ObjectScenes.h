// How a game object gets the scene of its model file. The model database builds the scene of a
// file with the game's node factory; the level (or a test) installs that builder here, so the
// object model does not depend on which loader is present. Names come from records (outside
// input): only relative names inside the data folder are built. Main thread only.
#pragma once

#include <functional>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

// Builds the scene of a model file: the root node with one reference for the caller, or null.
using ObjectSceneBuilder = std::function<vantry::scene::ISceneNode*(const char* file)>;

// Installs the builder (an empty function removes it); returns the previous one.
ObjectSceneBuilder SetObjectSceneBuilder(ObjectSceneBuilder builder);

// The scene of `file`, or null: for names that are empty, absolute, hold a ".." component or a
// drive or device prefix (logged once per call), and when no builder is installed (logged once
// per program run). A level-of-detail root has its levels set up (initLods).
vantry::scene::ISceneNode* ConstructObjectScene(const char* file);

// Whether the device runs the OpenGL ES 2.0 renderer that some meshes require (true unless set).
void SetObjectScenesHaveGLES2(bool has);
bool ObjectScenesHaveGLES2();

// True for a name that may be opened inside the data folder.
bool IsDataFolderName(const char* name);
