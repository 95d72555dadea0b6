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
// placement, "object 300 ... trigger=w,d,h"), a floor (base and collision quad per
// placement, "object 301 ... floor=w,d") and a room (base, model and floor per placement,
// "object 302 ... mesh=room.bdae floor=w,d").
constexpr int MissionTriggerTemplate = 300;
constexpr int MissionFloorTemplate = 301;
constexpr int MissionRoomTemplate = 302;

// The player's full health, as the library gives it.
constexpr float MissionPlayerHealth = 100.0f;

std::vector<golfile::STemplate> MissionTemplates();

// "camera.bdae", the game camera's model: the node "gameCamera" holding the perspective camera
// "eye" (the screen's aspect, 0.1 to 400 units).
ov::modelfile::SModelDesc MissionCameraModel();

// "room.bdae", a mission room seen from inside: node "room" with a 20 x 30 floor at z = 0, walls
// 4 high (a doorway 4 wide and 3 high in the middle of the walls across x) and a ceiling, in
// flat vertex colours (the built-in unlit colour effect of "DefaultEffects.bdae"), every face
// drawn from both sides. The room's centre is the model's origin.
ov::modelfile::SModelDesc MissionRoomModel();

} // namespace sampledata
