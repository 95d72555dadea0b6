// A level whose collision world holds objects with collision components loaded from records
// our writer makes (or from hand-typed bytes). Shared by the collision and navigation tests.
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "tools/navfile/lib/NavWriter.h"

#include <memory>
#include <vector>

struct SCollisionWorld
{
    CLevel level;
    std::vector<std::unique_ptr<CGameObject>> objects;

    CCollisionManager& World() { return *level.GetCollisionManager(); }

    // An object at `position` with a collision component read from `bytes`; Init registers it
    // in collision zone 0 (the object has no zone).
    CCollisionComponent* Add(const std::vector<std::uint8_t>& bytes, int id = 1,
                             const vantry::core::vector3df& position = vantry::core::vector3df(0, 0, 0))
    {
        objects.push_back(std::make_unique<CGameObject>(id));
        CGameObject* object = objects.back().get();
        object->m_position = position;
        auto* component = new CCollisionComponent(object);
        object->AddComponent(component);
        std::vector<std::uint8_t> copy = bytes.empty() ? std::vector<std::uint8_t>(1, 0) : bytes;
        CMemoryStream stream(copy.data(), static_cast<unsigned int>(bytes.size()), false);
        component->Load(&stream);
        component->Init();
        return component;
    }
    CCollisionComponent* Add(const navfile::SCollisionRecord& record, int id = 1)
    {
        return Add(navfile::WriteCollisionRecord(record), id);
    }
};
