// The templates of the game-objects library that a mission's level needs: the player (with
// its body, health, shared base, on-foot and input records), the game camera that follows
// it, a trigger and a floor.
// Written into the sample set's "gol.bin" beside the level lists.
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <vector>

namespace sampledata {

// Templates that levels place with their object lines: a trigger (its record alone per
// placement, "object 300 ... trigger=w,d,h") and a floor (base and collision quad per
// placement, "object 301 ... floor=w,d").
constexpr int MissionTriggerTemplate = 300;
constexpr int MissionFloorTemplate = 301;

// The player's full health, as the library gives it.
constexpr float MissionPlayerHealth = 100.0f;

std::vector<golfile::STemplate> MissionTemplates();

// "camera.bdae", the game camera's model: the node "gameCamera" holding the perspective camera
// "eye" (the screen's aspect, 0.1 to 400 units).
ov::modelfile::SModelDesc MissionCameraModel();

} // namespace sampledata
