// The scene manager's mesh loading: answers from the mesh cache, else asks the loaders newest
// first and caches what one of them makes.
#include "engine/scene/CSceneManager.h"

#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/IMeshLoader.h"

#include <string>

namespace vantry {
namespace scene {

namespace {

// Folds A to Z and leaves other bytes as they are, whatever the locale. The name must not be null,
// since a std::string is built from it.
std::string lowerAscii(const char* name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

void CSceneManager::addExternalMeshLoader(IMeshLoader* loader)
{
    if (!loader)
        return;
    // The list holds one reference for each entry, so a loader added twice is grabbed twice.
    loader->grab();
    MeshLoaders.push_back(loader);
}

intrusive_ptr<IAnimatedMesh> CSceneManager::loadMesh(io::IReadFile* file, const char* name)
{
    const std::string lower = lowerAscii(name);
    // An empty list ends the loop at once; two loaders are tried as 1, then 0. A later loader thus
    // takes precedence for an extension it shares with an earlier one.
    for (size_t i = MeshLoaders.size(); i-- > 0;) {
        IMeshLoader* loader = MeshLoaders[i];
        if (!loader->isALoadableFileExtension(lower.c_str()))
            continue;
        // An earlier loader may have read part of the file before giving up, so each attempt
        // starts from the beginning.
        file->seek(0, false);
        intrusive_ptr<IAnimatedMesh> mesh = loader->createMesh(file);
        if (mesh) {
            // Stored under the name as given, not the lowered one, because both getMesh overloads
            // look it up by that spelling. Failures are not cached, so a later request tries
            // again.
            if (MeshCache)
                MeshCache->addMesh(name, mesh);
            return mesh;
        }
    }
    return nullptr;
}

intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(const char* fileName)
{
    if (!fileName)
        return nullptr;
    if (MeshCache)
        if (intrusive_ptr<IAnimatedMesh> cached = MeshCache->getMeshByFilename(fileName))
            return cached;
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Could not load mesh, because file could not be opened.", fileName,
                         ELL_ERROR);
        return nullptr;
    }
    intrusive_ptr<IAnimatedMesh> mesh = loadMesh(file, fileName);
    // Gives up the reference from createAndOpenFile whether or not a mesh was made; the loaders
    // need the file until here.
    file->drop();
    if (mesh)
        os::Printer::log("Loaded mesh", fileName, ELL_INFORMATION);
    else
        os::Printer::log("Could not load mesh, file format seems to be unsupported", fileName,
                         ELL_ERROR);
    return mesh;
}

// The file stays the caller's: unlike the overload taking a name, this one does not drop it.
intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const char* name = file->getFileName();
    if (MeshCache)
        if (intrusive_ptr<IAnimatedMesh> cached = MeshCache->getMeshByFilename(name))
            return cached;
    intrusive_ptr<IAnimatedMesh> mesh = loadMesh(file, name);
    if (mesh)
        os::Printer::log("Loaded mesh", name, ELL_INFORMATION);
    else
        os::Printer::log("Could not load mesh, file format seems to be unsupported", name,
                         ELL_ERROR);
    return mesh;
}

} // namespace scene
} // namespace vantry
