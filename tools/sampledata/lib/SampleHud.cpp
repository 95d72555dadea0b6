#include "tools/sampledata/lib/SampleHud.h"

#include "engine/video/CMaterialRendererManager.h"
#include "tools/hudmodel/lib/HudModel.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/sampledata/lib/SampleMeshes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sampledata {

namespace {

namespace mf = ov::modelfile;

// The HUD camera (45 degrees across the screen's width, 300 units away) shows 1 unit of the model
// as about this many pixels of a 1024 x 600 screen, and the HUD widens its dummy 1.12 times there.
const float HudPixelsPerUnit = 1024.0f / (2.0f * 300.0f * 0.41421356f);
const float HudWidening = 1.12f;

// The model's point (x, z) under the dummy that the camera shows at this screen point.
std::array<float, 2> HudPlace(float px, float py)
{
    return {(px - 512.0f) / (HudPixelsPerUnit * HudWidening), -(py - 300.0f) / HudPixelsPerUnit};
}

mf::SNodeDesc* FindNode(std::vector<mf::SNodeDesc>& nodes, const std::string& name)
{
    for (mf::SNodeDesc& n : nodes) {
        if (n.name == name)
            return &n;
        if (mf::SNodeDesc* found = FindNode(n.children, name))
            return found;
    }
    return nullptr;
}

// A filled ellipse of radii (rx, rz) round (cx, cz) in the model's x-z plane, a little in front
// of the node (towards the camera) by `lift`.
void Ellipse(CColouredMesh& mesh, float cx, float cz, float rx, float rz, float lift,
             const std::array<std::uint8_t, 3>& rgb)
{
    const int steps = 20;
    for (int i = 0; i < steps; ++i) {
        const float a0 = 6.2831853f * float(i) / float(steps), a1 = 6.2831853f * float(i + 1) / float(steps);
        mesh.Quad({cx, -lift, cz, cx + rx * std::cos(a0), -lift, cz + rz * std::sin(a0), cx + rx * std::cos(a1), -lift,
                   cz + rz * std::sin(a1), cx, -lift, cz},
                  rgb);
    }
}

void Box(CColouredMesh& mesh, float x0, float z0, float x1, float z1, float lift, const std::array<std::uint8_t, 3>& rgb)
{
    mesh.Quad({x0, -lift, z0, x1, -lift, z0, x1, -lift, z1, x0, -lift, z1}, rgb);
}

std::array<std::uint8_t, 3> Lighter(const std::array<std::uint8_t, 3>& c, int by)
{
    auto up = [by](std::uint8_t v) { return std::uint8_t(std::min(255, int(v) + by)); };
    return {up(c[0]), up(c[1]), up(c[2])};
}

// A power button's picture: a dark round plate with a light rim and the power drawn on it
// (a grenade: its body and lever; a mine: a flat disc with a lit fuse), lighter while held.
enum class EPowerPicture
{
    Grenade,
    Mine,
    HealthPack,
};

CColouredMesh PowerPicture(EPowerPicture kind, bool held)
{
    const float r = 11.0f;
    const int lift = held ? 50 : 0;
    CColouredMesh mesh;
    Ellipse(mesh, 0, 0, r, r, 0.0f, Lighter({200, 200, 210}, lift));
    Ellipse(mesh, 0, 0, r - 1.5f, r - 1.5f, 0.2f, Lighter({25, 30, 40}, lift));
    if (kind == EPowerPicture::Grenade) {
        Ellipse(mesh, 0, -1.5f, 4.5f, 5.5f, 0.4f, Lighter(HudGrenadeColour, lift));
        Box(mesh, -2.0f, 3.5f, 2.0f, 6.0f, 0.6f, Lighter({150, 150, 160}, lift));
        Box(mesh, 2.0f, 4.5f, 5.5f, 6.0f, 0.6f, Lighter({150, 150, 160}, lift));
    } else if (kind == EPowerPicture::Mine) {
        Ellipse(mesh, 0, -1.0f, 7.0f, 3.5f, 0.4f, Lighter(HudMineColour, lift));
        Ellipse(mesh, 0, 1.0f, 2.0f, 2.0f, 0.6f, Lighter({255, 220, 80}, lift));
    } else {
        // A white box with a red cross.
        Box(mesh, -6.0f, -5.0f, 6.0f, 5.0f, 0.4f, Lighter({225, 225, 225}, lift));
        Box(mesh, -1.5f, -4.0f, 1.5f, 4.0f, 0.6f, Lighter(HudHealthPackColour, lift));
        Box(mesh, -4.0f, -1.5f, 4.0f, 1.5f, 0.6f, Lighter(HudHealthPackColour, lift));
    }
    return mesh;
}

// The material of the pictures: the built-in unlit vertex-colour effect without depth, so that
// the level's depth never hides the HUD.
mf::SMaterialDesc PictureMaterial()
{
    mf::SMaterialDesc material;
    material.id = "hudPictureMaterial";
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference =
        "#" + mf::BuiltInTypeNames()[std::size_t(vantry::video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH)];
    return material;
}

// The digits' glyphs, 5 x 7, top row first ('#' lit): the strokes two texels wide where the
// glyph has room, so that a digit still reads when the HUD draws a texel four pixels wide and
// smooths it. Each digit differs from every other by several texels (a 1 is not an 8 missing
// its left side, as with bars).
const char* const DigitGlyphs[10][HudDigitHeight] = {
    {".###.", "##.##", "##.##", "##.##", "##.##", "##.##", ".###."},
    {"..##.", ".###.", "..##.", "..##.", "..##.", "..##.", ".####"},
    {".###.", "##.##", "...##", "..##.", ".##..", "##...", "#####"},
    {"####.", "...##", "...##", ".###.", "...##", "...##", "####."},
    {"...##", "..###", ".#.##", "#..##", "#####", "...##", "...##"},
    {"#####", "##...", "####.", "...##", "...##", "##.##", ".###."},
    {".###.", "##...", "##...", "####.", "##.##", "##.##", ".###."},
    {"#####", "...##", "..##.", "..##.", ".##..", ".##..", ".##.."},
    {".###.", "##.##", "##.##", ".###.", "##.##", "##.##", ".###."},
    {".###.", "##.##", "##.##", ".####", "...##", "...##", ".###."},
};

} // namespace

bool HudDigitTexel(int digit, int x, int y)
{
    if (digit < 0 || digit > 9 || x < 0 || x >= HudDigitWidth - 1 || y < 0 || y >= HudDigitHeight)
        return false;
    return DigitGlyphs[digit][y][x] == '#';
}

void DrawHudDigits(CCanvas& atlas)
{
    const SColour white = Rgb(255, 255, 255, 255);
    // A clear column parts the digits; the rows go in top row first (see the header).
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y < HudDigitHeight; ++y)
            for (int x = 0; x < HudDigitWidth - 1; ++x)
                if (HudDigitTexel(d, x, y))
                    atlas.Blend(HudDigitsX + d * HudDigitWidth + x, HudDigitsY + y, white);
}

// The shield gauge's emblem, left of its bar: a light blue shield in a white rim.
CColouredMesh ShieldEmblem()
{
    CColouredMesh mesh;
    const std::array<std::uint8_t, 3> rim = {235, 240, 255};
    Box(mesh, -4.5f, -0.5f, 4.5f, 5.5f, 0.0f, rim);
    mesh.Quad({-4.5f, 0.0f, -0.5f, 4.5f, 0.0f, -0.5f, 0.0f, 0.0f, -7.5f, 0.0f, 0.0f, -7.5f}, rim);
    Box(mesh, -3.0f, 0.0f, 3.0f, 4.0f, 0.2f, HudShieldColour);
    mesh.Quad({-3.0f, -0.2f, 0.0f, 3.0f, -0.2f, 0.0f, 0.0f, -0.2f, -5.5f, 0.0f, -0.2f, -5.5f}, HudShieldColour);
    return mesh;
}

mf::SModelDesc SampleHudModel()
{
    mf::SModelDesc d = ov::hudmodel::HudModel();
    d.materials.push_back(PictureMaterial());
    const std::uint32_t pictureMaterial = std::uint32_t(d.materials.size() - 1);
    // The power buttons are touched at the bottom between the weapon carousel and the look stick
    // or FIRE of the layouts (the "hud3d" frame 12 scaled from 480 x 320: HudPowerButtonBox),
    // and, mirrored for a left-handed player, between the carousel and theirs; their pictures
    // fill that box (the node drawn at HudPowerButtonScale), left of the count that the HUD
    // writes beside them. The weapon carousel's touch area is at the bottom's middle.
    const std::array<float, 2> power = HudPlace(float(HudPowerButtonBox[0] + HudPowerButtonBox[2]) / 2.0f,
                                                float(HudPowerButtonBox[1] + HudPowerButtonBox[3]) / 2.0f);
    const std::array<float, 2> weapons = HudPlace(512.0f, 551.0f);
    if (mf::SNodeDesc* node = FindNode(d.nodes, "grenade_button")) {
        node->position[0] = power[0];
        node->position[2] = power[1];
        for (float& scale : node->scale)
            scale = HudPowerButtonScale;
    }
    if (mf::SNodeDesc* node = FindNode(d.nodes, "weapons")) {
        node->position[0] = weapons[0];
        node->position[2] = weapons[1];
    }
    const struct
    {
        const char* node;
        EPowerPicture kind;
        bool held;
    } pictures[] = {{"grenade_idle", EPowerPicture::Grenade, false},
                    {"grenade_active", EPowerPicture::Grenade, true},
                    {"mines", EPowerPicture::Mine, false},
                    {"healt_pack_idle", EPowerPicture::HealthPack, false},
                    {"healt_pack_active", EPowerPicture::HealthPack, true}};
    auto addMesh = [pictureMaterial](mf::SNodeDesc& node, const std::string& geometry) {
        mf::SMeshInstanceDesc mesh;
        mesh.type = 3;
        mesh.reference = "#" + geometry;
        mf::SInstanceMaterialDesc m;
        m.reference = "#hudPictureMaterial";
        m.materialIndex = pictureMaterial;
        mesh.materials.push_back(m);
        node.meshInstances.push_back(mesh);
    };
    // The shield gauge is labelled by its emblem, left of the bars' left end.
    if (mf::SNodeDesc* shield = FindNode(d.nodes, "sheald")) {
        mf::SNodeDesc emblem;
        emblem.id = emblem.name = "shield_emblem";
        emblem.position[0] = -27.0f;
        emblem.position[2] = 1.0f;
        d.geometries.push_back(ShieldEmblem().Geometry("shieldEmblem", {-5, -1, -8, 5, 1, 6}));
        addMesh(emblem, "shieldEmblem");
        shield->children.push_back(emblem);
    }
    for (const auto& p : pictures) {
        mf::SNodeDesc* node = FindNode(d.nodes, p.node);
        if (node == nullptr)
            continue;
        const std::string geometry = std::string(p.node) + "Picture";
        d.geometries.push_back(PowerPicture(p.kind, p.held).Geometry(geometry, {-12, -1, -12, 12, 1, 12}));
        addMesh(*node, geometry);
    }
    return d;
}

spritefile::Sprite SampleHud3dSprite()
{
    spritefile::Sprite s = ov::hudmodel::Hud3dSprite();
    // Frame 12, the power buttons' touch box.
    if (s.frames.size() > 12) {
        spritefile::FrameModule& box = s.fmodules[s.frames[12].first];
        spritefile::Module& module = s.modules[box.target];
        box.x = int16_t(HudPowerButtonFrame[0]);
        box.y = int16_t(HudPowerButtonFrame[1]);
        module.width = int16_t(HudPowerButtonFrame[2] - HudPowerButtonFrame[0]);
        module.height = int16_t(HudPowerButtonFrame[3] - HudPowerButtonFrame[1]);
    }
    for (int digit = 0; digit < 10 && std::size_t(digit) < s.modules.size(); ++digit) {
        s.modules[std::size_t(digit)].x = int16_t(HudDigitsX + digit * HudDigitWidth);
        s.modules[std::size_t(digit)].y = int16_t(HudDigitsY);
        s.modules[std::size_t(digit)].width = int16_t(HudDigitWidth - 1);
        s.modules[std::size_t(digit)].height = int16_t(HudDigitHeight);
    }
    return s;
}

} // namespace sampledata
