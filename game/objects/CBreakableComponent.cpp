/*
 * Builds collision bodies from a loaded record, keeps them placed with the owner and drifts the
 * owner by a velocity. Init makes one body per record entry in record order, and ReInit relies on
 * that order to pair entry i with body i. The record must be loaded before the first Init, which
 * marks the component initialized even without one, so later calls skip the building.
 */
#include "game/objects/CBreakableComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CCollisionBody.h"

#include <algorithm>

using vantry::core::vector3df;

namespace {

vector3df Vec(const float (&v)[3])
{
    return vector3df(v[0], v[1], v[2]);
}

} // namespace

CBreakableComponent::~CBreakableComponent()
{
    // The vector owns its bodies, so pointers obtained through GetBodies die with the component.
    for (CCollisionBody* body : m_bodies)
        delete body;
}

void CBreakableComponent::Init()
{
    if (!m_initialized && m_record) {
        vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
        // The bodies take their parents' world placement: the whole model is brought up to date.
        if (node != nullptr)
            node->updateAbsolutePosition(true);
        for (const CContainerCapsule_& entry : m_record->m_bodies) {
            // Without a scene node, an entry that has a name is handled as an unnamed one.
            const bool named = node != nullptr && !entry.m_nodeName.empty();
            vantry::scene::ISceneNode* parent = named ? node->getSceneNodeFromName(entry.m_nodeName.c_str()) : nullptr;
            CCollisionBody* body = nullptr;
            // Only a length of exactly zero gives a sphere.
            if (entry.m_length == 0.0f) {
                auto* sphere = new CCollisionBodySphere(entry.m_radius);
                if (named)
                    sphere->SetParentNode(parent);
                sphere->SetPosition(Vec(entry.m_offset));
                body = sphere;
            } else {
                auto* capsule = new CCollisionBodyCapsule(entry.m_radius);
                if (named) {
                    // A name that is not found leaves the segment at the origin (zero length).
                    if (parent != nullptr) {
                        capsule->SetParentNode(parent);
                        // A named capsule is centred on its node, an unnamed one starts at the
                        // origin: length 2 spans z -1 to 1 here, but 0 to 2 below.
                        capsule->SetSegment(vector3df(0.0f, 0.0f, -entry.m_length / 2),
                                            vector3df(0.0f, 0.0f, entry.m_length / 2));
                    }
                } else {
                    capsule->SetSegment(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, entry.m_length));
                }
                capsule->SetTransform(Vec(entry.m_offset), Vec(entry.m_rotation));
                body = capsule;
            }
            m_bodies.push_back(body);
            body->Update(m_owner);
        }
    }
    m_initialized = true;
    Enable(true);
}

void CBreakableComponent::ReInit()
{
    if (m_record) {
        vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
        const std::size_t n = std::min(m_bodies.size(), m_record->m_bodies.size());
        for (std::size_t i = 0; i < n; ++i) {
            const CContainerCapsule_& entry = m_record->m_bodies[i];
            CCollisionBody* body = m_bodies[i];
            const bool named = node != nullptr && !entry.m_nodeName.empty();
            if (named)
                body->SetParentNode(node->getSceneNodeFromName(entry.m_nodeName.c_str()));
            // The shape chosen by Init stays: a sphere whose entry now has length 2 only gets the
            // new radius. Any other body is a capsule, which makes the cast below valid.
            if (body->GetType() == CCollisionBody::SPHERE) {
                static_cast<CCollisionBodySphere*>(body)->SetRadius(entry.m_radius);
                continue;
            }
            auto* capsule = static_cast<CCollisionBodyCapsule*>(body);
            capsule->SetRadius(entry.m_radius);
            if (named)
                capsule->SetSegment(vector3df(0.0f, 0.0f, -entry.m_length / 2), vector3df(0.0f, 0.0f, entry.m_length / 2));
            else
                capsule->SetSegment(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, entry.m_length));
        }
    }
    Enable(true);
}

void CBreakableComponent::Update(int dt)
{
    // The owner moves first so that the bodies follow its new position. A velocity of 0.01 over 16
    // ms moves it 0.16 units, and the drift is not damped here.
    m_owner->SetPosition(m_owner->GetPosition() + m_velocity * static_cast<float>(dt));
    for (CCollisionBody* body : m_bodies)
        body->Update(m_owner);
}
