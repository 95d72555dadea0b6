#include "game/app/CCustomColladaFactory.h"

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

const LodTablePtr& CCustomColladaFactory::GetCurrentLodTable()
{
    return currentTable();
}

CCustomColladaFactory* CCustomColladaFactory::GetInstance()
{
    static CCustomColladaFactory factory;
    return &factory;
}
