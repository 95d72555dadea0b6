// scene::CColladaBinaryFileLoader: the scene manager's loader of model files (".bdae"). A model
// file read through getMesh never yields a mesh: its scene (with the file's animator) is built
// with the scene manager's driver and added under the scene manager's root, and createMesh
// answers null. Nothing is added when the file does not load or builds no scene. Counted from 1.
#pragma once

#include "engine/scene/IMeshLoader.h"

namespace vantry {
namespace io {
class IFileSystem;
} // namespace io
namespace scene {

class CSceneManager;

class CColladaBinaryFileLoader : public IMeshLoader
{
public:
    // Keeps the scene manager (not counted: it owns the loader) and a reference to the files.
    CColladaBinaryFileLoader(CSceneManager* manager, const intrusive_ptr<io::IFileSystem>& files);
    ~CColladaBinaryFileLoader() override;

    // True when ".bdae" occurs anywhere in the name.
    bool isALoadableFileExtension(const char* fileName) const override;
    intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override;
    // No scene object of its own: null.
    intrusive_ptr<IAnimatedMesh> createScene(io::IReadFile* file);

private:
    CSceneManager* m_manager = nullptr;
    intrusive_ptr<io::IFileSystem> m_fileSystem;
};

} // namespace scene
} // namespace vantry
