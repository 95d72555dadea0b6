#include "tools/sampledata/lib/SampleData.h"

#include "tools/sampledata/lib/SampleArt.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cmath>

namespace sampledata {

namespace {

constexpr int MinigameCell = 76;
constexpr int MinigameBoardW = 613;
constexpr int MinigameBoardH = 459;
// The cells' frames lie below the board in the atlas, 13 to a row.
constexpr int MinigameCellsTop = 464;

// The unit step of a direction: 0 right, 1 up, 2 left, 3 down (the board's y grows downwards).
void MinigameStep(int dir, int& dx, int& dy)
{
    static const int Steps[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    dx = Steps[dir & 3][0];
    dy = Steps[dir & 3][1];
}

// An arm from a cell's centre to its side in that direction, `half` wide either side.
void MinigameArm(CCanvas& c, int cx, int cy, int dir, int half, SColour colour)
{
    int dx = 0, dy = 0;
    MinigameStep(dir, dx, dy);
    const int reach = MinigameCell / 2;
    const int x0 = dx < 0 ? cx - reach : dx > 0 ? cx : cx - half;
    const int y0 = dy < 0 ? cy - reach : dy > 0 ? cy : cy - half;
    const int w = dx != 0 ? reach : 2 * half;
    const int h = dy != 0 ? reach : 2 * half;
    c.RoundBox(x0, y0, w, h, 0, colour, colour);
}

} // namespace

// The hacking minigame's sprite ("minigame.bsprite" over "minigame.pvr"): frame 0 the board (8 x
// 6 cells of 76 pixels on a dark panel, drawn from its top left), the others centred on a cell:
// 1 the ball; 2, 4, 6 and 8 the L-shaped panel turned a quarter more each time (its arms go the
// way of its rotation and the next); 10 to 13 the exit facing each way (31 to 34 lit once the
// ball is in); 14 a block (and the start); 19 to 22 the emitter facing each way; 23 the beam
// across, 24 along, 29 both; 25 to 28 the beam turned by a panel of rotation 0 to 3; 30 the lost
// ball.
void AddMinigameSprite(ov::tools::OvaWriter& ova)
{
    CCanvas atlas(1024, 1024);
    atlas.Fill(Rgb(0, 0, 0, 0));
    spritefile::Sprite s;
    // Module i is frame i (an unused frame has an empty one).
    auto place = [&](int frame, int x, int y, int w, int h, int fx, int fy) {
        (void)frame;  // frames are placed in order: module i is frame i
        AddOneModuleFrame(s, x, y, w, h, fx, fy);
    };
    // The board: a panel with the cells' grid.
    place(0, 0, 0, MinigameBoardW, MinigameBoardH, 0, 0);
    atlas.RoundBox(0, 0, MinigameBoardW, MinigameBoardH, 10, Rgb(24, 34, 52), Rgb(14, 20, 34), 3, Rgb(90, 120, 160));
    for (int col = 1; col < 8; ++col)
        atlas.RoundBox(col * MinigameCell, 4, 1, MinigameBoardH - 8, 0, Rgb(50, 66, 92), Rgb(50, 66, 92));
    for (int row = 1; row < 6; ++row)
        atlas.RoundBox(4, row * MinigameCell, MinigameBoardW - 8, 1, 0, Rgb(50, 66, 92), Rgb(50, 66, 92));

    const SColour panel = Rgb(200, 170, 90);
    const SColour beam = Rgb(90, 240, 255);
    const SColour block = Rgb(110, 116, 128);
    const SColour exit = Rgb(230, 140, 40);
    const SColour lit = Rgb(80, 220, 110);
    for (int frame = 1; frame <= 34; ++frame) {
        const int x = (frame - 1) % 13 * MinigameCell;
        const int y = MinigameCellsTop + (frame - 1) / 13 * MinigameCell;
        const int cx = x + MinigameCell / 2, cy = y + MinigameCell / 2;
        const int half = MinigameCell / 2;
        place(frame, x, y, MinigameCell, MinigameCell, -half, -half);
        if (frame == 1) {
            atlas.Disc(float(cx), float(cy), 14.0f, Rgb(230, 240, 255));
            atlas.Ring(float(cx), float(cy), 14.0f, 3.0f, Rgb(90, 160, 255));
        } else if (frame == 2 || frame == 4 || frame == 6 || frame == 8) {
            const int r = frame / 2 - 1;
            atlas.RoundBox(x + 6, y + 6, MinigameCell - 12, MinigameCell - 12, 8, Rgb(40, 44, 56), Rgb(30, 34, 44));
            MinigameArm(atlas, cx, cy, r, 7, panel);
            MinigameArm(atlas, cx, cy, r + 1, 7, panel);
            atlas.Disc(float(cx), float(cy), 9.0f, panel);
        } else if ((frame >= 10 && frame <= 13) || frame >= 31) {
            const int r = frame >= 31 ? frame - 31 : frame - 10;
            const SColour c = frame >= 31 ? lit : exit;
            atlas.Ring(float(cx), float(cy), 22.0f, 6.0f, c);
            MinigameArm(atlas, cx, cy, r, 6, c);
        } else if (frame == 14) {
            atlas.RoundBox(x + 8, y + 8, MinigameCell - 16, MinigameCell - 16, 6, block, Rgb(70, 74, 84), 2,
                           Rgb(160, 166, 178));
        } else if (frame >= 19 && frame <= 22) {
            atlas.RoundBox(x + 18, y + 18, MinigameCell - 36, MinigameCell - 36, 6, Rgb(150, 60, 60), Rgb(100, 40, 40));
            MinigameArm(atlas, cx, cy, frame - 19, 5, Rgb(220, 80, 80));
        } else if (frame == 23 || frame == 29) {
            MinigameArm(atlas, cx, cy, 0, 3, beam);
            MinigameArm(atlas, cx, cy, 2, 3, beam);
            if (frame == 29) {
                MinigameArm(atlas, cx, cy, 1, 3, beam);
                MinigameArm(atlas, cx, cy, 3, 3, beam);
            }
        } else if (frame == 24) {
            MinigameArm(atlas, cx, cy, 1, 3, beam);
            MinigameArm(atlas, cx, cy, 3, 3, beam);
        } else if (frame >= 25 && frame <= 28) {
            const int r = frame - 25;
            MinigameArm(atlas, cx, cy, r, 3, beam);
            MinigameArm(atlas, cx, cy, r + 1, 3, beam);
        } else if (frame == 30) {
            atlas.Disc(float(cx), float(cy), 14.0f, Rgb(200, 60, 50));
            atlas.RoundBox(cx - 12, cy - 2, 24, 4, 0, Rgb(40, 10, 10), Rgb(40, 10, 10));
        }
    }
    s.images = 1;
    const std::vector<uint8_t> sprite = spritefile::Write(s);
    const std::vector<uint8_t> texture = PvrBytes(atlas);
    ova.addPlain("minigame.bsprite", std::string(sprite.begin(), sprite.end()));
    ova.addPlain("minigame.pvr", std::string(texture.begin(), texture.end()));
}

} // namespace sampledata
