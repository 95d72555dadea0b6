/*
 * Builds in-memory model descriptions from flat quads, ready for a writer to turn into a file.
 * QuadScene makes the base scene, and MorphScene and ColouredScene call it and then replace
 * geometries and nodes while keeping its material and effect. Parts refer to each other either by
 * "#id" strings or by position in a vector, so the order of the push_back calls is part of the
 * data. Nothing is shared between calls, since each returns a fresh value.
 */
#include "tools/modelfile/lib/SampleMeshes.h"

#include <algorithm>

namespace ov {
namespace modelfile {

// The buffer names its sources by position (0 positions, 1 normals, 2 texture coordinates), and
// ColouredScene appends colours as source 3, so a new source must go after these. The box takes
// the corners unsorted, so pass x0 <= x1 and y0 <= y1.
SGeometryDesc QuadGeometry(const std::string& id, float x0, float y0, float x1, float y1,
                           bool interleaved)
{
    SGeometryDesc g;
    g.id = id;
    g.interleaved = interleaved;
    g.sources.push_back(SourceF32({x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}, 3));
    g.sources.push_back(SourceF32({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3));
    g.sources.push_back(SourceF32({0, 0, 1, 0, 1, 1, 0, 1}, 2));
    SMeshBufferDesc b;
    b.position = 0;
    b.normal = 1;
    b.texCoord[0] = 2;
    // Both triangles share the diagonal from vertex 0 to vertex 2 and run the same way round:
    // counter-clockwise seen from +z when x0 < x1 and y0 < y1.
    b.indices = {0, 1, 2, 0, 2, 3};
    g.buffers.push_back(b);
    const float box[6] = {x0, y0, 0, x1, y1, 0};
    std::copy(box, box + 6, g.box);
    return g;
}

SModelDesc QuadScene(const std::string& externalEffect)
{
    SModelDesc d;
    d.geometries.push_back(QuadGeometry("quadA", -0.5f, -0.5f, 0.5f, 0.5f, false));
    d.geometries.push_back(QuadGeometry("quadB", -0.5f, -0.5f, 0.5f, 0.5f, true));
    SMaterialDesc red;
    red.id = "matRed";
    if (externalEffect.empty()) {
        SEffectDesc e;
        e.id = "fxMesh";
        SPassDesc solid;
        SPassDesc blend;
        blend.states.blend = true;
        e.profiles[0].techniques.push_back({"solid", {solid}});
        e.profiles[0].techniques.push_back({"blend", {blend}});
        // This is a copy, so both techniques must be in profile 0 before it; a technique added to
        // profile 0 later would be missing from profile 1.
        e.profiles[1] = e.profiles[0];
        d.effectBodies.push_back(e);
        red.effectReference = "#fxMesh";
        // Position in effectBodies, matching the "#fxMesh" reference. The other branch adds no
        // body, so it leaves this field alone and gives a file name instead.
        red.effect = 0;
    } else {
        red.externalEffectFile = "DefaultEffects.bdae";
        red.effectReference = "#" + externalEffect;
    }
    d.materials.push_back(red);
    SMeshInstanceDesc a;
    a.type = 3;
    a.reference = "#quadA";
    SInstanceMaterialDesc m;
    m.reference = "#matRed";
    m.materialIndex = 0;
    a.materials.push_back(m);
    // Copied once the material binding is in place, so the two instances differ in their geometry
    // alone.
    SMeshInstanceDesc b = a;
    b.reference = "#quadB";
    SNodeDesc left;
    left.id = "left";
    left.name = "Left";
    left.position[0] = -1;
    left.meshInstances.push_back(a);
    SNodeDesc right;
    right.id = "right";
    right.name = "Right";
    right.position[0] = 1;
    right.meshInstances.push_back(b);
    d.nodes = {left, right};
    return d;
}

SModelDesc MorphScene(uint32_t method)
{
    SModelDesc d = QuadScene();
    d.geometries.clear();
    d.geometries.push_back(QuadGeometry("base", -0.5f, -0.5f, 0.5f, 0.5f, false));
    d.geometries.push_back(QuadGeometry("up1", -0.5f, 0.5f, 0.5f, 1.5f, false));
    d.geometries.push_back(QuadGeometry("up2", -0.5f, 1.5f, 0.5f, 2.5f, false));
    SMorphDesc morph;
    morph.id = "morph";
    morph.source = "#base";
    morph.method = method;
    // Positions in d.geometries: 1 is "up1" and 2 is "up2". This is why the quads of QuadScene are
    // cleared first; left in place, they would shift the new ones to 2, 3 and 4. The weights pair
    // with the targets by position.
    morph.targets = {1, 2};
    morph.weights = {0.25f, 0.5f};
    d.morphs.push_back(morph);
    SMeshInstanceDesc instance;
    instance.type = 2;
    instance.reference = "#morph";
    SInstanceMaterialDesc m;
    m.reference = "#matRed";
    instance.materials.push_back(m);
    SNodeDesc node;
    node.id = "morpher";
    node.meshInstances.push_back(instance);
    d.nodes = {node};
    return d;
}

namespace {

SVertexSourceDesc colours(uint32_t count, const std::vector<uint8_t>& rgba)
{
    SVertexSourceDesc c;
    c.valueType = 1; // unsigned bytes
    c.components = 4;
    for (uint32_t i = 0; i < count; ++i)
        c.bytes.insert(c.bytes.end(), rgba.begin(), rgba.end());
    return c;
}

// Eight vertices: four unused far away, then a quad from y0 to y1; the buffer uses 4 to 7.
SGeometryDesc highQuad(const std::string& id, float y0, float y1)
{
    SGeometryDesc g;
    g.id = id;
    g.sources.push_back(SourceF32({9, 9, 0, 9, 9, 0, 9, 9, 0, 9, 9, 0, -0.4f, y0, 0, 0.4f, y0, 0,
                                   0.4f, y1, 0, -0.4f, y1, 0},
                                  3));
    // Colours are source 1 here because this geometry has no normals. The count covers the unused
    // vertices too, as one index selects from both sources.
    g.sources.push_back(colours(8, {0, 255, 0, 255}));
    SMeshBufferDesc b;
    b.position = 0;
    b.color[0] = 1;
    b.indices = {4, 5, 6, 4, 6, 7};
    g.buffers.push_back(b);
    const float box[6] = {-0.4f, y0, 0, 0.4f, y1, 0};
    std::copy(box, box + 6, g.box);
    return g;
}

} // namespace

SModelDesc ColouredScene(const std::string& effect)
{
    SModelDesc d = QuadScene(effect);
    SGeometryDesc red = QuadGeometry("red", -0.4f, -0.4f, 0.4f, 0.4f, false);
    red.sources.push_back(colours(4, {255, 0, 0, 255}));
    // QuadGeometry fills sources 0 to 2, so the colours just appended are source 3.
    red.buffers[0].color[0] = 3;
    d.geometries = {red, highQuad("base8", -0.9f, -0.1f), highQuad("up8", -0.1f, 0.7f)};
    SMorphDesc morph;
    morph.id = "morph";
    morph.source = "#base8";
    morph.method = 0;
    // Position of "up8" in the list above. Halfway from the base, the lower edge lies at -0.9 +
    // 0.5 * 0.8 = -0.5 and the upper at -0.1 + 0.4 = 0.3.
    morph.targets = {2};
    morph.weights = {0.5f};
    d.morphs = {morph};
    d.nodes[0].position[0] = -0.5f;
    d.nodes[0].meshInstances[0].reference = "#red";
    d.nodes[1].position[0] = 0.5f;
    // QuadScene made this a plain geometry instance (type 3). Type and reference must change
    // together, while the material binding is kept.
    d.nodes[1].meshInstances[0].type = 2;
    d.nodes[1].meshInstances[0].reference = "#morph";
    return d;
}

} // namespace modelfile
} // namespace ov
