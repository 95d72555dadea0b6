/*
 * Builds a scene node that carries one blended, unlit material, then gives it a texture and a
 * label through initNode, which may be called again to replace both.
 */
#include "game/controls/CButtonSceneNode.h"

#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/render/QuadVertexStreams.h"

using namespace vantry;

CButtonSceneNode::CButtonSceneNode(scene::ISceneNode* parent)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1)),
      m_box(0, 0, 0, 0, 0, 0)
{
    if (parent) {
        parent->addChild(this);
        // Gives up the reference held since construction, leaving the parent's as the one that
        // keeps the node alive; a node made without a parent keeps it for its creator.
        drop();
    }
    if (video::IVideoDriver* driver = QuadNodeVideoDriver(this))
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(
            video::EMT_UNLIT_TEXTURED_BLEND);
}

void CButtonSceneNode::initNode(const intrusive_ptr<video::ITexture>& texture,
                                const wchar_t* label)
{
    m_texture = texture;
    m_label = label ? label : L"";
    if (m_material && m_material->getMaterialRenderer()) {
        const u16 id = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        m_material->setParameter(id, 0, texture);
    }
}
