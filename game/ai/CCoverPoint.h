// CCoverPoint: a spot where an NPC can take cover: a position on the navigation mesh, the
// direction the cover faces, two behaviour flags (low cover, vaultable), the object that
// provides it and the NPC that reserved it. Built from an object's cover records with the
// object's transform, then snapped onto its zone's navigation mesh; points too far from the
// mesh are marked invalid and not used. CCoverComponent is the empty marker component of
// objects that provide cover. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"

class CGameObject;
class CZone;
struct CContainerCoverPoint;

class CCoverPoint
{
public:
    enum : int { FLAG_LOW = 1, FLAG_VAULT = 2 };
    // How far (horizontally) a point may lie from the mesh and still be snapped onto it.
    static constexpr float MAX_SNAP_DISTANCE = 80.0f;

    explicit CCoverPoint(CGameObject* owner) : m_owner(owner) {}

    // Places the point: `transform` is the owner's full transform, `rotation` its rotation.
    // The zones place the game's cover points from their objects' covers instead, with the
    // direction kept across the floor (CZone::AddCoverPoints says why).
    void InitFrom(const CContainerCoverPoint* record, const vantry::core::CMatrix4<float>& transform,
                  const vantry::core::CMatrix4<float>& rotation);
    // Snaps the point onto the zone's navigation mesh (a zone without one keeps it where it
    // is) and frees it. False, and the point invalid, when the mesh is farther than 80 units
    // horizontally.
    bool Init(CZone* zone);

    CGameObject* m_reserver = nullptr;
    CGameObject* m_owner = nullptr;
    bool m_enabled = true;
    bool m_valid = true;
    vantry::core::vector3df m_position{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
    int m_flags = 0;
};

class CCoverComponent : public IComponent
{
public:
    explicit CCoverComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return -1; }
};
