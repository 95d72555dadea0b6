/*
 * Supplies the game's own node classes and buffer settings while the engine builds a scene from a
 * model file. The distance table is handed over through one shared slot: SetCurrentLodTable fills
 * it and createScene reads it, so the table must be set before the scene is created. A single
 * flag, m_staticBuffers, switches the buffer settings between fixed values and the base class's
 * answers.
 */
#include "game/app/CCustomColladaFactory.h"
#include "game/level/CCustomCameraSceneNode.h"

#include "game/render/CColladaLODSceneNode.h"

namespace {

LodTablePtr& currentTable()
{
    static LodTablePtr table;
    return table;
}

} // namespace

vantry::collada::CRootSceneNode* CCustomColladaFactory::createScene(
    const vantry::collada::CColladaDatabase& db)
{
    return new CColladaRootLODSceneNode(db, currentTable());
}

void CCustomColladaFactory::SetCurrentLodTable(LodTablePtr table)
{
    currentTable() = std::move(table);
}

// The reference is to the slot itself and shows the new table after the next SetCurrentLodTable;
// take a copy to put an earlier table back.
const LodTablePtr& CCustomColladaFactory::GetCurrentLodTable()
{
    return currentTable();
}

CCustomColladaFactory* CCustomColladaFactory::GetInstance()
{
    static CCustomColladaFactory factory;
    return &factory;
}

// Bound during static initialisation, so static initialisers in other source files should call
// GetInstance, which builds the factory on first use.
CCustomColladaFactory& g_customColladaFactory = *CCustomColladaFactory::GetInstance();

vantry::collada::SBufferConfig CCustomColladaFactory::getVertexBufferConfig(
    const vantry::collada::CColladaDatabase& db, const vantry::collada::SGeometry* geometry)
{
    if (!m_staticBuffers)
        return vantry::collada::CColladaFactory::getVertexBufferConfig(db, geometry);
    vantry::collada::SBufferConfig config;
    config.usage = 0;  // static
    config.upload = true;
    config.releaseClientCopy = false;
    return config;
}

vantry::collada::SBufferConfig CCustomColladaFactory::getIndexBufferConfig(
    const vantry::collada::CColladaDatabase& db, const vantry::collada::SGeometry* geometry)
{
    if (!m_staticBuffers)
        return vantry::collada::CColladaFactory::getIndexBufferConfig(db, geometry);
    return getVertexBufferConfig(db, geometry);
}

bool CCustomColladaFactory::isSharingMeshBuffers(const vantry::collada::CColladaDatabase&,
                                                 const vantry::collada::SGeometry*)
{
    return m_staticBuffers;
}

vantry::scene::ISceneNode* CCustomColladaFactory::createCameraNode(const vantry::collada::CColladaDatabase& db,
                                                                   const vantry::collada::SCamera* camera)
{
    return new CCustomCameraSceneNode(db, camera);
}
