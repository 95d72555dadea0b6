/*
 * Builds one light node from the record's colour on the first successful Load, hangs it on the
 * owner, lets ReInit set its ranges, and holds a reference to it until destruction.
 */
#include "game/objects/CLightComponent.h"

#include "game/objects/CGameObject.h"
#include "game/render/CCustomLightSceneNode.h"

CLightComponent::~CLightComponent()
{
    // The scene graph (or the object, when the light is its node) holds the node.
    if (m_lightNode != nullptr)
        m_lightNode->drop();
}

bool CLightComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    // A later Load keeps the existing node and its colour. Each colour byte maps 0-255 to 0-1, so
    // 51 gives 0.2; without a record the light is opaque black.
    if (m_lightNode == nullptr) {
        vantry::video::SColorf colour(0.0f, 0.0f, 0.0f, 1.0f);
        if (m_record) {
            const uint8_t* c = m_record->m_color;
            colour = vantry::video::SColorf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        }
        m_lightNode = new CCustomLightSceneNode(-1, colour);
        m_lightNode->setRenderingLayer(20000);
    }
    Attach();
    return true;
}

void CLightComponent::Attach()
{
    if (m_owner->GetSceneNode() == nullptr) {
        m_lightNode->grab();  // the object's reference to its node
        m_owner->SetNode(m_lightNode);
    } else if (m_owner->GetSceneNode() != m_lightNode) {
        m_owner->GetSceneNode()->addChild(m_lightNode);
    }
}

void CLightComponent::ReInit()
{
    if (m_lightNode != nullptr && m_record)
        m_lightNode->SetRange(m_record->m_range1, m_record->m_range2);
}
