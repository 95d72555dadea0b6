// The model files of the objects picture, written with our model-file writer: vertex-coloured
// meshes whose materials name the built-in effects of "DefaultEffects.bdae" (unlit: a pixel
// shows its vertex colour). "crate.bdae" also holds "matHurt", a material of the
// material-colour effect that material sets switch to; "slider.bdae" moves its block
// along its rail in the clip "slide"; "terminal.bdae" has a modelled interact button. Shared by the ovobjectsdemo tool and the test that
// probes the picture. Header-only.
#pragma once

#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace objectsdemo {

namespace mf = ov::modelfile;

struct SRGB
{
    std::uint8_t r, g, b;
};

const SRGB CrateColour{150, 100, 50};
const SRGB BulbColour{255, 230, 80};
const SRGB RailColour{120, 120, 130};
const SRGB BlockColour{40, 200, 210};
const SRGB TerminalColour{70, 80, 95};
const SRGB ButtonColour{60, 220, 90};
const SRGB PressedColour{230, 200, 40};
const SRGB UsedColour{200, 40, 40};
// The hurt material's diffuse colour (a component sets it on the switched set).
const float HurtTint[4] = {1.0f, 0.3f, 0.3f, 1.0f};

// The slide clip: the block's centre moves along x from SlideFrom to SlideTo in SlideMs.
const float SlideFrom = -14.0f;
const float SlideTo = 14.0f;
const int SlideMs = 1000;

// Built-in effect names by the table's order: 0 unlit vertex colours, 2 unlit vertex colours
// times a diffuse colour (blended).
inline std::string BuiltInEffect(int type)
{
    return "#" + mf::BuiltInTypeNames()[static_cast<std::size_t>(type)];
}

inline mf::SVertexSourceDesc Colours(std::size_t count, const SRGB& c)
{
    mf::SVertexSourceDesc s;
    s.valueType = 1;  // unsigned bytes
    s.components = 4;
    for (std::size_t i = 0; i < count; ++i)
        s.bytes.insert(s.bytes.end(), {c.r, c.g, c.b, 255});
    return s;
}

// Triangles over positions and one colour: a geometry of one buffer.
inline mf::SGeometryDesc Coloured(const std::string& id, const std::vector<float>& positions,
                                  const std::vector<std::uint32_t>& indices, const SRGB& colour)
{
    mf::SGeometryDesc g;
    g.id = id;
    g.sources.push_back(mf::SourceF32(positions, 3));
    g.sources.push_back(Colours(positions.size() / 3, colour));
    mf::SMeshBufferDesc b;
    b.position = 0;
    b.color[0] = 1;
    b.indices = indices;
    g.buffers.push_back(b);
    float box[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        box[i % 3] = std::fmin(box[i % 3], positions[i]);
        box[3 + i % 3] = std::fmax(box[3 + i % 3], positions[i]);
    }
    for (int k = 0; k < 6; ++k)
        g.box[k] = box[k];
    return g;
}

// A box of half-sizes (x, y, z) around the origin.
inline mf::SGeometryDesc Box(const std::string& id, float x, float y, float z, const SRGB& colour)
{
    std::vector<float> p;
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(), {(i & 1) ? x : -x, (i & 2) ? y : -y, (i & 4) ? z : -z});
    return Coloured(id, p, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3},
                    colour);
}

// A sphere of that radius: `rings` bands of `segments` quads.
inline mf::SGeometryDesc Sphere(const std::string& id, float radius, const SRGB& colour)
{
    const int rings = 12, segments = 16;
    std::vector<float> p;
    for (int r = 0; r <= rings; ++r) {
        const float a = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            const float b = 2.0f * 3.14159265f * float(s) / float(segments);
            p.insert(p.end(), {radius * std::sin(a) * std::cos(b), radius * std::sin(a) * std::sin(b),
                               radius * std::cos(a)});
        }
    }
    std::vector<std::uint32_t> indices;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const std::uint32_t i = std::uint32_t(r * (segments + 1) + s), j = i + segments + 1;
            indices.insert(indices.end(), {i, j, i + 1, i + 1, j, j + 1});
        }
    return Coloured(id, p, indices, colour);
}

inline mf::SMaterialDesc BuiltInMaterial(const std::string& id, int type)
{
    mf::SMaterialDesc m;
    m.id = id;
    m.name = id;
    m.externalEffectFile = "DefaultEffects.bdae";
    m.effectReference = BuiltInEffect(type);
    return m;
}

// A node holding one instance of the geometry with the material.
inline mf::SNodeDesc MeshNode(const std::string& id, const std::string& geometry, const std::string& material)
{
    mf::SNodeDesc n;
    n.id = n.name = n.scopeId = id;
    mf::SMeshInstanceDesc instance;
    instance.type = 3;
    instance.reference = "#" + geometry;
    mf::SInstanceMaterialDesc m;
    m.reference = "#" + material;
    instance.materials.push_back(m);
    n.meshInstances.push_back(instance);
    return n;
}

// A crate of 20 units; "matHurt" is not used by the scene.
inline mf::SModelDesc CrateModel()
{
    mf::SModelDesc d;
    d.geometries = {Box("crateBox", 10, 10, 10, CrateColour)};
    d.materials = {BuiltInMaterial("matCrate", 0), BuiltInMaterial("matHurt", 2)};
    d.nodes = {MeshNode("crate", "crateBox", "matCrate")};
    return d;
}

// The lamp's bulb: a sphere of radius 8.
inline mf::SModelDesc LampModel()
{
    mf::SModelDesc d;
    d.geometries = {Sphere("bulbSphere", 8, BulbColour)};
    d.materials = {BuiltInMaterial("matBulb", 0)};
    d.nodes = {MeshNode("bulb", "bulbSphere", "matBulb")};
    return d;
}

// A rail (40 x 2 x 2, 3 units behind) and a block of 10 that the clip "slide" moves along it.
inline mf::SModelDesc SliderModel()
{
    mf::SModelDesc d;
    d.geometries = {Box("railBox", 20, 1, 1, RailColour), Box("blockBox", 5, 5, 5, BlockColour)};
    d.materials = {BuiltInMaterial("matSlider", 0)};
    mf::SNodeDesc rail = MeshNode("rail", "railBox", "matSlider");
    rail.position[1] = 3.0f;
    mf::SNodeDesc block = MeshNode("block", "blockBox", "matSlider");
    block.position[0] = SlideFrom;
    d.nodes = {rail, block};
    // Keys in milliseconds (int32) with float positions: one position channel on the block.
    mf::SAnimationDesc a;
    a.id = "block_slide";
    mf::SChannelDesc c;
    c.target = "block";
    c.type = 1;
    c.timeType = 4;
    c.inputIndex = 0;
    c.outputIndex = 1;
    c.componentCount = 3;
    a.channels.push_back(c);
    d.animations.push_back(a);
    mf::SSegmentDesc s;
    s.start = 0;
    s.end = SlideMs;
    s.vectors.push_back(mf::KeysS32({0, SlideMs}));
    s.vectors.push_back(mf::KeysF32({SlideFrom, 0, 0, SlideTo, 0, 0}, 3));
    d.segments.push_back(s);
    d.wholeEnd = SlideMs;
    d.clips = {{"slide", 0, SlideMs}};
    return d;
}

// A terminal (12 x 4 x 16) with a modelled interact button in front of it (toward -y): the
// nodes "button", "pressed" and "used" at the same place, in three colours.
inline mf::SModelDesc TerminalModel()
{
    mf::SModelDesc d;
    d.geometries = {Box("terminalBox", 6, 2, 8, TerminalColour), Box("buttonBox", 3, 1, 3, ButtonColour),
                    Box("pressedBox", 3, 1, 3, PressedColour), Box("usedBox", 3, 1, 3, UsedColour)};
    d.materials = {BuiltInMaterial("matTerminal", 0)};
    mf::SNodeDesc terminal = MeshNode("terminal", "terminalBox", "matTerminal");
    for (const char* part : {"button", "pressed", "used"}) {
        mf::SNodeDesc n = MeshNode(part, std::string(part) + "Box", "matTerminal");
        n.position[1] = -3.0f;
        n.position[2] = 2.0f;
        terminal.children.push_back(n);
    }
    d.nodes = {terminal};
    return d;
}

// Writes the built-in effects and the models into the working folder; false with the reason
// when a write fails.
inline bool WriteObjectModels(std::string& error)
{
    if (!mf::WriteBuiltInEffects(".", error))
        return false;
    const struct { const char* file; mf::SModelDesc model; } files[] = {
        {"crate.bdae", CrateModel()},
        {"lamp.bdae", LampModel()},
        {"slider.bdae", SliderModel()},
        {"terminal.bdae", TerminalModel()},
    };
    for (const auto& f : files) {
        if (!mf::WriteBytes(f.file, mf::WriteModelFile(f.model))) {
            error = std::string("cannot write ") + f.file;
            return false;
        }
    }
    return true;
}

} // namespace objectsdemo
