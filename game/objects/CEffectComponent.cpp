/*
 * Builds the particle systems of a named effect, hangs them below the owner's scene node and
 * controls them as one group. Init fetches the effect's stream by name and Deserialize turns it
 * into nodes, which m_systems then holds with a reference each. SetVisible, Restart, SetPosition
 * and IsAlive loop over that vector, so without systems they change nothing and IsAlive is false.
 * Load has to come before Init, which reads the record and the name.
 */
#include "game/objects/CEffectComponent.h"

#include "engine/core/os.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"

#include <cstdio>

CEffectComponent::~CEffectComponent()
{
    RemoveSystems();
}

void CEffectComponent::RemoveSystems()
{
    for (CFpsParticleSystemSceneNode* system : m_systems) {
        system->remove();
        // Gives back the reference grabbed in Deserialize; remove() comes first, while that
        // reference still keeps the node alive.
        system->drop();
    }
    m_systems.clear();
}

bool CEffectComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    m_effectName = m_record ? m_record->m_effectName : std::string();
    return true;
}

void CEffectComponent::Init()
{
    if (!m_initialized && m_record && !m_record->m_skipLoad) {
        CMemoryStream* data = CEffectsManager::Singleton != nullptr
                                  ? CEffectsManager::Singleton->GetEffectStream(m_effectName.c_str())
                                  : nullptr;
        if (data == nullptr) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "CEffectComponent cannot load effect '%.200s'!!!",
                                      m_effectName.c_str());
        } else {
            Deserialize(*data);
            CZone* zone = m_owner->GetZone();
            if (zone != nullptr) {
                CGameObject* link = zone->FindObject(m_record->m_linkObjectId);
                if (link != nullptr && link->GetSceneNode() != nullptr && m_owner->GetSceneNode() != nullptr)
                    link->GetSceneNode()->addChild(m_owner->GetSceneNode());
                else if (link == nullptr && m_record->m_linkObjectId >= 1)
                    vantry::os::Printer::logf(vantry::ELL_WARNING, "Object id %d, EffectComponent cannot link to node",
                                              m_owner->GetID());
            }
        }
    }
    // Runs on each Init, so a reused object starts again even when its systems were built earlier.
    if (m_record && m_record->m_autoStart) {
        SetVisible(true);
        Restart();
    } else {
        SetVisible(false);
    }
    // Set even when the effect was not found, so a missing effect is not looked up again until the
    // mark is cleared.
    m_initialized = true;
}

void CEffectComponent::Deserialize(CMemoryStream& data)
{
    RemoveSystems();
    if (m_owner->GetSceneNode() == nullptr) {
        // An effect object without a model: an empty node carries the systems. The object
        // holds the reference it is made with.
        CLevel* level = CLevel::GetLevel();
        vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
        vantry::scene::ISceneNode* node = nullptr;
        if (scene != nullptr) {
            // This node is grabbed because the scene made it; the node made with new below already
            // carries the reference the object keeps.
            node = scene->addSceneNode("empty", scene->getRootSceneNode());
            if (node != nullptr)
                node->grab();
        } else {
            node = new vantry::scene::CEmptySceneNode(-1);
        }
        if (node == nullptr)
            return;
        m_owner->SetNode(node);
        if (m_owner->GetZone() != nullptr && m_owner->GetZone()->m_sceneNode != nullptr)
            m_owner->GetZone()->m_sceneNode->addChild(node);
    }
    CEffectsManager::CreateEffectSystems(data, m_owner->GetSceneNode(), &m_systems);
    // The vector's own reference, which RemoveSystems drops.
    for (CFpsParticleSystemSceneNode* system : m_systems)
        system->grab();
}

void CEffectComponent::SetVisible(bool visible)
{
    for (CFpsParticleSystemSceneNode* system : m_systems)
        system->setVisible(visible);
}

void CEffectComponent::Restart()
{
    for (CFpsParticleSystemSceneNode* system : m_systems)
        system->Restart(false);
}

void CEffectComponent::SetPosition(const vantry::core::vector3df& position)
{
    for (CFpsParticleSystemSceneNode* system : m_systems)
        system->setPosition(position);
}

bool CEffectComponent::IsAlive() const
{
    for (const CFpsParticleSystemSceneNode* system : m_systems) {
        if (!system->IsEnded())
            return true;
    }
    return false;
}

void CEffectComponent::Update(int /*dt*/)
{
    // An effect without systems counts as ended too. The request repeats on each update, but
    // ReqInvalidate ignores it for an object without a pool or no longer in use.
    if (!IsAlive())
        m_owner->ReqInvalidate();
}

void CEffectComponent::SaveSave(CMemoryStream* stream)
{
    stream->WriteChar(IsAlive() ? 1 : 0);
}

void CEffectComponent::SaveLoad(CMemoryStream* stream)
{
    const bool alive = stream->ReadChar() != 0;
    // A saved live effect starts from its beginning, as only the alive flag is stored.
    // CGameObject::SaveLoad enables or disables the object after its components have read, so
    // IsEnabled here still gives the earlier state.
    if (alive && m_owner->IsEnabled()) {
        SetVisible(true);
        Restart();
    } else {
        SetVisible(false);
    }
}
