// The HUD's data, written by code: the HUD model (library object 1041's model: every node the
// HUD looks up, its own camera, the two gauge quads), the sprite "hud3d" whose frames place the
// HUD buttons on the 480 x 320 reference screen, and the sprite "tutorial" with the tutorial
// arrows' animations. Shared by the hudmodel tool, the tests and the sample data.
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <string>
#include <vector>

namespace ov {
namespace hudmodel {

// Names of the model's nodes, as the HUD looks them up (the model's own spellings).
const std::vector<std::string>& HudNodeNames();

// The model: root "hud" > "Dummy_hud" > the gauges' parent "sheald" (with "sheald_red" and the
// quads "sheald_blue" and "mega_health", 40 x 6 units in the x-z plane, textured over 0..1),
// "weapons" (with "ammo"), "grenade_button" (with the button pictures), "numbers", and
// "MM_camera" holding the camera "hudCamera" 300 units below, looking up +y (+z up on the
// screen).
modelfile::SModelDesc HudModel();

// "hud_tutorial.bdae": the model of the HUD's tutorial animations, root "hud_tutorial" holding
// "Dummy_tutorial_hud" (the HUD hangs the model under its own dummy).
modelfile::SModelDesc HudTutorialModel();
// The HUD's two library objects: 1041 "hud" (a mesh record naming "hud.bdae") and 1044
// "hud_tutorial" (a mesh record naming "hud_tutorial.bdae"), both records template-only.
std::vector<golfile::STemplate> HudLibraryTemplates();

// "SimpleModulate.bdae": the HUD material's effect "_1_-_Default-fx", three techniques alike
// (the HUD draws with the third): the texture times the vertex colour, alpha-blended over the
// frame, no depth test or write, no culling. Its OpenGL ES passes use the built-in textured
// shaders ("shaders/textured.vsh" and ".fsh", written with the built-in effects).
modelfile::SModelDesc HudMaterialModel();
// "hud.tga": the HUD's texture, 128 x 64 RGBA: opaque white on its left half, opaque pure blue
// on its right half (so that a probe tells which half a quad samples).
std::vector<uint8_t> HudTexture();

// "hud3d": 14 frames, each one module; frames 0-9 the digits, 10 the pause button
// (440, 0)-(480, 32), 11 the music button (400, 0)-(440, 32), 12 the power buttons
// (420, 250)-(470, 300), 13 the weapon carousel (190, 270)-(290, 318).
spritefile::Sprite Hud3dSprite();
// "tutorial": 14 animations of two 40 x 40 frames (the arrows and markers), 4 ticks each.
spritefile::Sprite TutorialSprite();

} // namespace hudmodel
} // namespace ov
