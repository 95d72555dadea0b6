// CCustomCameraSceneNode: the camera node of every camera in the game's model files (the
// game's model factory makes them). At each registration it aims at its target node, or 100
// units ahead along its own -Z axis unless a driver holds the target it set (m_bHoldTarget);
// with m_bFixedUpVector cleared (player modes and cinematics drive such nodes) its up vector
// follows the node's own +Y axis. Main thread only.
#pragma once

#include "engine/collada/CColladaCameraSceneNode.h"

class CCustomCameraSceneNode : public vantry::collada::CCameraSceneNode
{
public:
    CCustomCameraSceneNode(const vantry::collada::CColladaDatabase& db, const vantry::collada::SCamera* camera)
        : vantry::collada::CCameraSceneNode(db, camera)
    {
    }

    bool onRegisterSceneNode() override;

    bool m_bFixedUpVector = true;
    bool m_bHoldTarget = false;
};
