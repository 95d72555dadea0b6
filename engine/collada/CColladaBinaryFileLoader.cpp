/*
 * Builds a live scene from a model file: createMesh loads the file through the shared cache, has a
 * database on it construct the node tree and the animator, and attaches both to the scene graph.
 */
#include "engine/collada/CColladaBinaryFileLoader.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/ISceneNodeAnimator.h"

#include <cstring>

namespace vantry {
namespace scene {

CColladaBinaryFileLoader::CColladaBinaryFileLoader(CSceneManager* manager,
                                                   const intrusive_ptr<io::IFileSystem>& files)
    : m_manager(manager), m_fileSystem(files)
{
}

CColladaBinaryFileLoader::~CColladaBinaryFileLoader() { m_fileSystem.reset(); }

bool CColladaBinaryFileLoader::isALoadableFileExtension(const char* fileName) const
{
    // The match is case sensitive: "tree.bdae.tmp" passes, "TREE.BDAE" does not, and a null name
    // is refused.
    return fileName && std::strstr(fileName, ".bdae") != nullptr;
}

intrusive_ptr<IAnimatedMesh> CColladaBinaryFileLoader::createMesh(io::IReadFile* file)
{
    collada::CResFileManager* cache = collada::CResFileManager::Inst;
    if (!file || !cache || !m_manager)
        return nullptr;
    collada::CResFile* loaded = cache->load(file, false, nullptr, false);
    if (!loaded)
        return nullptr;
    collada::CColladaDatabase db(loaded, collada::CColladaDatabase::DefaultFactory);
    collada::CRootSceneNode* root = db.constructScene(m_manager->getVideoDriver());
    if (!root)
        return nullptr;
    // addAnimator takes its own reference, so the one from construction is given back here.
    if (ISceneNodeAnimator* animator = db.constructAnimator()) {
        root->addAnimator(animator);
        animator->drop();
    }
    if (ISceneNode* parent = m_manager->getRootSceneNode())
        parent->addChild(root);
    // The parent now holds the tree. When the scene manager has no root node, nothing was attached
    // and this drop gives up the construction reference all the same.
    root->drop();
    return nullptr;
}

intrusive_ptr<IAnimatedMesh> CColladaBinaryFileLoader::createScene(io::IReadFile*)
{
    return nullptr;
}

} // namespace scene
} // namespace vantry
