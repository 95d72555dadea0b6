/*
 * Builds the HUD's models, sprites, texture and library records in memory and hands each back by
 * value; nothing here touches a disk. The parts of a model find each other in two ways, by
 * position in a vector and by "#id" text, so an id or an order changed in one place must be
 * changed wherever it is used. Small helpers make the nodes, quads, mesh instances and sprite
 * frames that the public functions assemble. The only shared state is the constant list of node
 * names, whose order the main model relies on.
 */
#include "tools/hudmodel/lib/HudModel.h"

#include "game/objects/ObjectRecords.h"

#include <algorithm>

namespace ov {
namespace hudmodel {

namespace {

modelfile::SNodeDesc HudNode(const std::string& name, float x = 0, float y = 0, float z = 0)
{
    modelfile::SNodeDesc n;
    n.id = name;
    n.name = name;
    n.position[0] = x;
    n.position[1] = y;
    n.position[2] = z;
    return n;
}

// A quad in the x-z plane, centred on the node: (-w/2 .. w/2) x (-h/2 .. h/2).
modelfile::SGeometryDesc HudGaugeQuad(const std::string& id, float w, float h)
{
    modelfile::SGeometryDesc g;
    g.id = id;
    const float x0 = -w / 2, x1 = w / 2, z0 = -h / 2, z1 = h / 2;
    g.sources.push_back(modelfile::SourceF32({x0, 0, z1, x1, 0, z1, x1, 0, z0, x0, 0, z0}, 3));
    g.sources.push_back(modelfile::SourceF32({0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1}, 3));
    g.sources.push_back(modelfile::SourceF32({0, 0, 1, 0, 1, 1, 0, 1}, 2));
    modelfile::SMeshBufferDesc b;
    b.position = 0;
    b.normal = 1;
    b.texCoord[0] = 2;
    b.indices = {0, 1, 2, 0, 2, 3};
    g.buffers.push_back(b);
    const float box[6] = {x0, 0, z0, x1, 0, z1};
    std::copy(box, box + 6, g.box);
    return g;
}

// Usable only in a model whose material 0 has the id "hudMaterial", since both the reference and
// the index are fixed here.
modelfile::SMeshInstanceDesc HudMeshInstance(const std::string& geometry)
{
    modelfile::SMeshInstanceDesc m;
    m.type = 3;
    m.reference = "#" + geometry;
    modelfile::SInstanceMaterialDesc material;
    material.reference = "#hudMaterial";
    material.materialIndex = 0;
    m.materials.push_back(material);
    return m;
}

// Splits a box into a module holding its size and a frame module holding its offset: (190,
// 270)-(290, 318) becomes a 100 x 48 module placed at (190, 270). Each index is read after its
// push, so it points at the entry just added.
void HudAddFrame(spritefile::Sprite& s, int x0, int y0, int x1, int y1)
{
    spritefile::Module m;
    m.width = int16_t(x1 - x0);
    m.height = int16_t(y1 - y0);
    s.modules.push_back(m);
    spritefile::FrameModule fm;
    fm.target = uint16_t(s.modules.size() - 1);
    fm.x = int16_t(x0);
    fm.y = int16_t(y0);
    s.fmodules.push_back(fm);
    spritefile::Frame f;
    f.count = 1;
    f.first = uint16_t(s.fmodules.size() - 1);
    s.frames.push_back(f);
}

} // namespace

// The first ten names are placed by hand in HudModel; those from index 10 on all become children
// of "grenade_button". A name inserted earlier in the list shifts that boundary.
const std::vector<std::string>& HudNodeNames()
{
    static const std::vector<std::string> Names = {
        "MM_camera", "Dummy_hud", "sheald", "sheald_red", "sheald_blue", "mega_health",
        "weapons", "ammo", "grenade_button", "numbers", "pause_active", "pause_idle",
        "playlist_idle", "playlist_active", "grenade_idle", "grenade_active", "mines",
        "flash_grenade_idle", "flash_grenade_active", "healt_pack_idle", "healt_pack_active",
        "arrow_left_idle", "arrow_left_active", "arrow_right_idle", "arrow_right_activ"};
    return Names;
}

modelfile::SModelDesc HudModel()
{
    modelfile::SModelDesc d;
    d.upAxis = 2; // the camera's up vector is +z
    modelfile::SEffectDesc e;
    e.id = "fxHud";
    modelfile::SPassDesc blend;
    blend.states.blend = true;
    e.profiles[0].techniques.push_back({"blend", {blend}});
    // Copied after the technique is added, so both profiles hold it; a later change to profile 0
    // would not carry over.
    e.profiles[1] = e.profiles[0];
    d.effectBodies.push_back(e);
    modelfile::SMaterialDesc material;
    material.id = "hudMaterial";
    material.effectReference = "#fxHud";
    material.effect = 0;
    d.materials.push_back(material);
    d.geometries.push_back(HudGaugeQuad("shieldQuad", 40, 6));
    d.geometries.push_back(HudGaugeQuad("megaQuad", 40, 4));
    modelfile::SCameraDesc camera;
    camera.id = "hudCamera";
    camera.fov = 45;
    camera.aspect = 1024.0f / 600.0f;
    d.cameras.push_back(camera);

    // Children are stored as copies, so a node must be complete before it is pushed into its
    // parent.
    modelfile::SNodeDesc shield = HudNode("sheald", 0, 0, 60);
    shield.children.push_back(HudNode("sheald_red"));
    modelfile::SNodeDesc blue = HudNode("sheald_blue");
    blue.meshInstances.push_back(HudMeshInstance("shieldQuad"));
    shield.children.push_back(blue);
    // Relative to "sheald": the quad's centre lies at z 60 - 6 = 54 and covers 52..56, one unit
    // below the shield quad's 57..63.
    modelfile::SNodeDesc mega = HudNode("mega_health", 0, 0, -6);
    mega.meshInstances.push_back(HudMeshInstance("megaQuad"));
    shield.children.push_back(mega);

    modelfile::SNodeDesc weapons = HudNode("weapons", 60, 0, -50);
    weapons.children.push_back(HudNode("ammo", 12, 0, 6.8f));
    modelfile::SNodeDesc grenade = HudNode("grenade_button", -60, 0, -50);
    for (std::size_t i = 10; i < HudNodeNames().size(); ++i)
        grenade.children.push_back(HudNode(HudNodeNames()[i]));
    modelfile::SNodeDesc dummy = HudNode("Dummy_hud");
    dummy.children = {shield, weapons, grenade, HudNode("numbers")};

    // The camera looks up +y from below the model, +z up on the screen and +x to the right, far
    // enough to see the whole HUD (the gauges at the top, the carousel and grenades below).
    modelfile::SNodeDesc cameraNode = HudNode("MM_camera", 0, -300, 0);
    cameraNode.rotation[0] = -0.70710677f;
    cameraNode.rotation[3] = 0.70710677f;
    cameraNode.instances.push_back({1u, "#hudCamera"});
    modelfile::SNodeDesc root = HudNode("hud");
    root.children = {cameraNode, dummy};
    d.nodes = {root};
    return d;
}

modelfile::SModelDesc HudTutorialModel()
{
    modelfile::SModelDesc d;
    d.upAxis = 2;
    modelfile::SNodeDesc root = HudNode("hud_tutorial");
    root.children.push_back(HudNode("Dummy_tutorial_hud"));
    d.nodes = {root};
    return d;
}

std::vector<golfile::STemplate> HudLibraryTemplates()
{
    std::vector<golfile::STemplate> templates(2);
    const char* const files[2] = {"hud.bdae", "hud_tutorial.bdae"};
    const int ids[2] = {1041, 1044};
    const char* const names[2] = {"hud", "hud_tutorial"};
    for (int i = 0; i < 2; ++i) {
        // The cast is unchecked, so the type number must stay the one whose record is a
        // CComponentMesh; the component entry below repeats it.
        auto mesh = std::static_pointer_cast<CComponentMesh>(golfile::MakeRecord(1));
        mesh->m_fileName = files[i];
        templates[std::size_t(i)].id = ids[i];
        templates[std::size_t(i)].name = names[i];
        templates[std::size_t(i)].components = {{1, true, mesh}};
    }
    return templates;
}

modelfile::SModelDesc HudMaterialModel()
{
    enum : uint32_t { HudSemanticTexture = 2, HudTypeSampler2D = 11 };
    enum : uint8_t { HudSrcAlpha = 4, HudOneMinusSrcAlpha = 5 };
    modelfile::SRenderStateDesc states;
    states.blend = true;
    states.blendSrc = HudSrcAlpha;
    states.blendDest = HudOneMinusSrcAlpha;
    states.cull = false;
    states.depthTest = false;
    states.depthWrite = false;
    modelfile::SEffectDesc e;
    e.id = "_1_-_Default-fx";
    modelfile::SPassDesc nullPass;
    nullPass.states = states;
    modelfile::SPassDesc glPass;
    glPass.states = states;
    glPass.vertexFile = "shaders/textured.vsh";
    glPass.fragmentFile = "shaders/textured.fsh";
    glPass.bindings.push_back(modelfile::UniformBinding("Texture0", HudSemanticTexture, 0, 0));
    // Only profile 1 has shaders, so only it needs the sampler; the name and semantic must agree
    // with the binding in its pass.
    e.profiles[1].parameters.push_back(
        modelfile::SamplerParam("Texture0", HudTypeSampler2D, HudSemanticTexture, {0xFFFFFFFFu}));
    // Order matters, as "modulate" has to stay third.
    for (const char* name : {"opaque", "lit", "modulate"}) {
        e.profiles[0].techniques.push_back({name, {nullPass}});
        e.profiles[1].techniques.push_back({name, {glPass}});
    }
    modelfile::SModelDesc d;
    d.effectBodies.push_back(e);
    return d;
}

std::vector<uint8_t> HudTexture()
{
    // Both sizes go into the header as a low byte with a zero high byte, so neither may exceed
    // 255. The result is 18 + 128 x 64 x 4 = 32786 bytes.
    const int width = 128, height = 64;
    // An uncompressed true-colour picture, 32 bits, rows from the top.
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), 0,
                                uint8_t(height), 0, 32, 0x28};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool white = x < width / 2;
            // Stored blue, green, red, alpha.
            out.push_back(255);
            out.push_back(white ? 255 : 0);
            out.push_back(white ? 255 : 0);
            out.push_back(255);
        }
    return out;
}

spritefile::Sprite Hud3dSprite()
{
    spritefile::Sprite s;
    // The digits go first so that a frame's index equals its digit and the buttons start at index
    // 10.
    for (int digit = 0; digit < 10; ++digit)
        HudAddFrame(s, 0, 0, 12, 16);
    HudAddFrame(s, 440, 0, 480, 32);
    HudAddFrame(s, 400, 0, 440, 32);
    HudAddFrame(s, 420, 250, 470, 300);
    HudAddFrame(s, 190, 270, 290, 318);
    return s;
}

spritefile::Sprite TutorialSprite()
{
    spritefile::Sprite s;
    HudAddFrame(s, -20, -20, 20, 20);
    // The same size as frame 0 but 10 units less in y, so alternating the two makes the picture
    // bob.
    HudAddFrame(s, -20, -30, 20, 10);
    for (int a = 0; a < 14; ++a) {
        spritefile::Anim anim;
        // Taken before the frames are appended, so animation a starts at 2 x a; the last, 13,
        // starts at 26.
        anim.first = uint16_t(s.aframes.size());
        anim.count = 2;
        for (int f = 0; f < 2; ++f) {
            spritefile::AnimFrame af;
            // Indexes the sprite's frames, not the animation's own, so all the animations share
            // frames 0 and 1.
            af.frame = uint16_t(f);
            af.duration = 4;
            s.aframes.push_back(af);
        }
        s.anims.push_back(anim);
    }
    return s;
}

} // namespace hudmodel
} // namespace ov
