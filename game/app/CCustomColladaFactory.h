// CCustomColladaFactory: the game's model-file factory. Every scene the game instantiates from a
// model file gets a level-of-detail root (CColladaRootLODSceneNode) that shares the distance
// table current at that moment: the level's while a level runs, the menu manager's while the
// menus load (each makes its own current). The creator calls initLods on the new root.
// While its static-buffer flag is set (start-up clears it on a driver that is not OpenGL ES 2)
// geometry buffers are static, uploaded at creation and not shared between meshes. Everything
// else is the engine's default factory. Main thread only.
#pragma once

#include "engine/collada/CColladaFactory.h"
#include "game/render/LodTable.h"

class CCustomColladaFactory : public vantry::collada::CColladaFactory
{
public:
    vantry::collada::CRootSceneNode* createScene(const vantry::collada::CColladaDatabase& db) override;
    // Every camera of a model is the game's camera node (CCustomCameraSceneNode).
    vantry::scene::ISceneNode* createCameraNode(const vantry::collada::CColladaDatabase& db,
                                                const vantry::collada::SCamera* camera) override;
    vantry::collada::SBufferConfig getVertexBufferConfig(const vantry::collada::CColladaDatabase& db,
                                                         const vantry::collada::SGeometry* geometry) override;
    vantry::collada::SBufferConfig getIndexBufferConfig(const vantry::collada::CColladaDatabase& db,
                                                        const vantry::collada::SGeometry* geometry) override;
    bool isSharingMeshBuffers(const vantry::collada::CColladaDatabase& db,
                              const vantry::collada::SGeometry* geometry) override;

    // Static buffers uploaded at creation (true at start).
    bool m_staticBuffers = true;

    // The table new roots share; null gives them a default table of their own.
    static void SetCurrentLodTable(LodTablePtr table);
    static const LodTablePtr& GetCurrentLodTable();
    // The game's one factory.
    static CCustomColladaFactory* GetInstance();
};

// The game's one model-file factory.
extern CCustomColladaFactory& g_customColladaFactory;
