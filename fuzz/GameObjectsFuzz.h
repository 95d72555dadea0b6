// Shared pieces of the game-object fuzz targets: the sample library, loaded once.
#pragma once

#include "game/objects/CGameObjectManager.h"
#include "tools/golfile/lib/GolSamples.h"

#include <vector>

inline const std::vector<unsigned char>& SampleLibraryBytes(bool perInstance)
{
    static const std::vector<unsigned char> templateOnly = golfile::WriteLibrary(golfile::SampleTemplates(false));
    static const std::vector<unsigned char> instances = golfile::WriteLibrary(golfile::SampleTemplates(true));
    return perInstance ? instances : templateOnly;
}
