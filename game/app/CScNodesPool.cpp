/*
 * Builds scene nodes from one Collada file and supplies a pool with the steps to create, show,
 * hide and release them. Create makes the node, Activate and Deactivate switch its visibility, and
 * Destroy gives up a reference to it.
 */
#include "game/app/CScNodesPool.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/IDevice.h"
#include "engine/io/ArchiveNames.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/render/CColladaLODSceneNode.h"

// The traits of m_pool are built from m_fileName, so m_fileName has to be declared ahead of m_pool
// in the class.
CScNodesPool::CScNodesPool(const char* fileName)
    : m_fileName(fileName ? fileName : ""), m_pool(SNodeTraits{m_fileName}, 5)
{
}

vantry::scene::ISceneNode* CScNodesPool::SNodeTraits::Create() const
{
    vantry::video::IVideoDriver* driver = g_device ? g_device->getVideoDriver() : nullptr;
    // The name comes from level data: it stays inside the data folder.
    if (!driver || !vantry::io::archive::isConfinedRelativePath(fileName.c_str()))
        return nullptr;
    vantry::collada::CRootSceneNode* root = vantry::collada::CColladaDatabase::constructScene(
        driver, fileName.c_str(), CCustomColladaFactory::GetInstance());
    // A null root also gives null here, so a failed construction is returned as null.
    if (CColladaRootLODSceneNode* lod = dynamic_cast<CColladaRootLODSceneNode*>(root))
        lod->initLods();
    return root;
}

void CScNodesPool::SNodeTraits::Destroy(vantry::scene::ISceneNode* node) const
{
    node->drop();
}

void CScNodesPool::SNodeTraits::Activate(vantry::scene::ISceneNode* node) const
{
    node->setVisible(true);
}

void CScNodesPool::SNodeTraits::Deactivate(vantry::scene::ISceneNode* node) const
{
    node->setVisible(false);
}
