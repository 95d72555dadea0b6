// Shared pieces of the game-object fuzz targets: the sample library, loaded once, and the
// building of an object of every template a library holds.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "tools/golfile/lib/GolSamples.h"

#include <memory>
#include <vector>

inline const std::vector<unsigned char>& SampleLibraryBytes(bool perInstance)
{
    static const std::vector<unsigned char> templateOnly = golfile::WriteLibrary(golfile::SampleTemplates(false));
    static const std::vector<unsigned char> instances = golfile::WriteLibrary(golfile::SampleTemplates(true));
    return perInstance ? instances : templateOnly;
}

// Builds, initialises and updates once an object of every template of the library alone.
inline void BuildEveryTemplate(CGameObjectManager& manager)
{
    std::vector<int> ids;
    for (const auto& object : manager.GetObjects())
        ids.push_back(object.first);
    for (int id : ids) {
        std::unique_ptr<CGameObject> o(manager.CreateObjectFromLibrary(id, nullptr));
        if (o) {
            o->Init(nullptr);
            o->Update(33);
        }
    }
}
