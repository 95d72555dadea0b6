// CCustomColladaFactory: the game's model-file factory. Every scene the game instantiates from a
// model file gets a level-of-detail root (CColladaRootLODSceneNode) that shares the distance
// table current at that moment: the level's while a level runs, the menu manager's while the
// menus load (each makes its own current). The creator calls initLods on the new root.
// Everything else is the engine's default factory. Main thread only.
#pragma once

#include "engine/collada/CColladaFactory.h"
#include "game/render/LodTable.h"

class CCustomColladaFactory : public vantry::collada::CColladaFactory
{
public:
    vantry::collada::CRootSceneNode* createScene(const vantry::collada::CColladaDatabase& db) override;

    // The table new roots share; null gives them a default table of their own.
    static void SetCurrentLodTable(LodTablePtr table);
    static const LodTablePtr& GetCurrentLodTable();
    // The game's one factory.
    static CCustomColladaFactory* GetInstance();
};
