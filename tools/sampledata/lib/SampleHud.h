// The sample set's HUD: the HUD writer's model with the power buttons' and the weapons' nodes
// placed where those controls are touched on a 1024 x 600 screen, pictures on the power
// buttons' nodes (the grenade's and the mine's, each at rest and held) and a shield emblem
// labelling the shield gauge, and the "hud3d" sprite
// whose digit frames (0 to 9) lie over digits drawn into the HUD's atlas, so that the ammunition
// and grenade counts show.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/sampledata/lib/SampleArt.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <array>
#include <cstdint>

namespace sampledata {

// The digits' cells in the HUD's atlas: digit d at (HudDigitsX + d * HudDigitWidth, HudDigitsY),
// HudDigitWidth - 1 x HudDigitHeight, white strokes on clear, the glyph's top row first: the HUD's
// counters show a frame's first row at the top (cells drawn upside down show a 2 as a 5 and a 6
// as a 9).
const int HudDigitsX = 150;
const int HudDigitsY = 0;
const int HudDigitWidth = 6;
const int HudDigitHeight = 7;
void DrawHudDigits(CCanvas& atlas);
// Whether the digit's glyph lights the texel (x, y), counted from its top left as the digit
// reads on the screen (false outside the glyph's HudDigitWidth - 1 x HudDigitHeight).
bool HudDigitTexel(int digit, int x, int y);

// The colours of the power buttons' pictures: the grenade's body, the mine's and the health
// pack's cross (on a white box).
const std::array<std::uint8_t, 3> HudGrenadeColour = {120, 170, 60};
const std::array<std::uint8_t, 3> HudMineColour = {200, 70, 50};
const std::array<std::uint8_t, 3> HudHealthPackColour = {230, 30, 40};
// The shield gauge's emblem, left of the gauge, in a white rim.
const std::array<std::uint8_t, 3> HudShieldColour = {90, 160, 255};

// Where the power buttons (grenade, mines, flash grenade, health pack) are touched, right-handed:
// the "hud3d" frame 12 in the 480 x 320 units the HUD scales it from (left, top, right, bottom),
// and the box it gives on a 1024 x 600 screen. The pictures and their count are drawn at
// HudPowerButtonScale of the model's size, so that the picture fills the box.
const int HudPowerButtonFrame[4] = {300, 261, 345, 309};
const int HudPowerButtonBox[4] = {300 * 1024 / 480, 261 * 600 / 320, 345 * 1024 / 480, 309 * 600 / 320};
const float HudPowerButtonScale = 0.82f;

ov::modelfile::SModelDesc SampleHudModel();
spritefile::Sprite SampleHud3dSprite();

} // namespace sampledata
