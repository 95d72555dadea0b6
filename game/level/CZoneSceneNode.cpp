/*
 * Makes a zone's frusta current as the scene tree registers, and passes null once the zone is
 * gone.
 */
#include "game/level/CZoneSceneNode.h"

#include "game/level/CZone.h"
#include "game/render/CVeskSceneManager.h"

CZoneSceneNode::CZoneSceneNode(CZone* zone, vantry::s32 id) : CEmptySceneNode(id), m_zone(zone)
{
}

bool CZoneSceneNode::onRegisterSceneNode()
{
    // A scene manager of another class is left untouched.
    if (CVeskSceneManager* manager = dynamic_cast<CVeskSceneManager*>(SceneManager))
        manager->setCurrentFrusta(m_zone ? &m_zone->m_frusta : nullptr);
    return true;
}

void CZoneSceneNode::ForgetZone()
{
    m_zone = nullptr;
    setVisible(false);
}
