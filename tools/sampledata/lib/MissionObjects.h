// The templates of the game-objects library that a mission's level needs: the player (with
// its health, shared base, on-foot and input records) and the game camera that follows it.
// Written into the sample set's "gol.bin" beside the level lists.
#pragma once

#include "tools/golfile/lib/GolWriter.h"

#include <vector>

namespace sampledata {

// The player's full health, as the library gives it.
constexpr float MissionPlayerHealth = 100.0f;

std::vector<golfile::STemplate> MissionTemplates();

} // namespace sampledata
