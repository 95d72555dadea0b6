#include "tools/modelfile/lib/ParticleSamples.h"

#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <cmath>

namespace ov {
namespace modelfile {

namespace {

enum : uint32_t
{
    SemanticTexture = 2,
    SemanticDiffuseColor = 6,
    TypeSampler2D = 11,
    TypeColorf = 16,
};

// An effect of one pass over two of the built-in shader files; a diffuse colour (`tint`, four
// floats) and the atlas image when asked. Blended effects draw without writing depth.
SEffectDesc particleEffect(const char* id, const char* fragment, std::vector<float> tint,
                           bool atlas)
{
    SPassDesc pass;
    pass.states.cull = false;
    pass.states.blend = atlas;
    pass.states.depthWrite = !atlas;
    if (atlas) {
        pass.states.blendSrc = 4;  // source alpha
        pass.states.blendDest = 5; // one minus source alpha
    }
    SEffectDesc e;
    e.id = id;
    e.profiles[0].techniques.push_back(STechniqueDesc{"default", {pass}});
    pass.vertexFile = atlas ? "shaders/textured.vsh" : "shaders/color.vsh";
    pass.fragmentFile = fragment;
    SProfileDesc& gl = e.profiles[1];
    if (atlas) {
        gl.parameters.push_back(SamplerParam("Texture0", TypeSampler2D, SemanticTexture, {0}));
        pass.bindings.push_back(UniformBinding("Texture0", SemanticTexture, 0, 1));
    }
    if (!tint.empty()) {
        const uint32_t index = uint32_t(gl.parameters.size());
        gl.parameters.push_back(FloatParam("DiffuseColor", TypeColorf, SemanticDiffuseColor, tint));
        pass.bindings.push_back(UniformBinding("DiffuseColor", SemanticDiffuseColor, index, 1));
    }
    gl.techniques.push_back(STechniqueDesc{"default", {pass}});
    return e;
}

void particleMaterials(SModelDesc& d)
{
    d.effectBodies = {particleEffect("particleColour", "shaders/color.fsh", {}, false),
                      particleEffect("particleTint", "shaders/color_material.fsh",
                                     {0.15f, 0.35f, 1.0f, 1.0f}, false),
                      // A grey diffuse colour, which the node turns white while a colour
                      // track colours the vertices (else the sparks would draw half as bright).
                      particleEffect("particleAtlas", "shaders/textured_filter.fsh",
                                     {0.5f, 0.5f, 0.5f, 1}, true)};
    const char* names[3][2] = {{"fountainMat", "#particleColour"},
                               {"pebbleMat", "#particleTint"},
                               {"sparkMat", "#particleAtlas"}};
    for (uint32_t i = 0; i < 3; ++i) {
        SMaterialDesc m;
        m.id = names[i][0];
        m.effectReference = names[i][1];
        m.effect = i;
        d.materials.push_back(m);
    }
    d.images.push_back({"sparkAtlas", "spark_atlas.tga", 0});
}

SEmitterDesc fountain()
{
    SEmitterDesc e;
    e.id = "fountain";
    e.emitterType = 0;
    e.shape = {0.5f, 1.0f, 0.2f}; // depth, width, height of the box
    e.maxParticles = 400;
    e.birthRate = 120;
    e.life = 2.2f;
    e.lifeVariation = 0.4f;
    e.targetSize = 0.22f;
    e.speed = 4.5f;
    e.speedVariation = 0.2f;
    e.directionType = 1;
    e.direction = {0, 1, 0, 0.15f};
    e.renderKind = 0;
    e.shapeRecord.kind = 3;
    return e;
}

SEmitterDesc pebbles()
{
    SEmitterDesc e;
    e.id = "pebbles";
    e.emitterType = 1;
    e.shape = {0.6f};
    e.maxParticles = 60;
    e.birthRate = 25;
    e.life = 2.0f;
    e.targetSize = 1;
    e.speed = 1.2f;
    e.directionType = 1;
    e.direction = {0, 1, 0, 0.3f};
    e.spinTime = 1.5f;
    e.spinAxisType = 1;
    e.spinAxis = {0, 0, 1, 0};
    e.renderKind = 0;
    e.shapeRecord.kind = 1; // cubes
    return e;
}

SVNPSEmitterDesc sparks()
{
    SVNPSEmitterDesc e;
    e.id = "sparks";
    e.emitterType = 2;
    e.shape = {0.4f, 0.5f};
    e.birthRate = 60;
    e.maxParticles = 150;
    e.life = 1.6f;
    e.lifeVariation = 0.2f;
    e.renderKind = 0;
    e.targetSize = 0.35f;
    e.sizeVariation = 0.05f;
    e.sizeScale = 1;
    e.speed = 1.6f;
    e.speedScale = 1;
    e.direction[0] = 0;
    e.direction[1] = 1;
    e.direction[2] = 0;
    e.directionVariation[0] = 0.6f;
    e.directionVariation[2] = 0.6f;
    e.startAngleType = 0;
    e.spinTime = 180;
    e.spinScale = 1;
    e.spinAxisType = 3;
    e.motionRandom = 0.5f;
    e.motionRandomScale = 1;
    e.subdivideH = 4;
    e.subdivideV = 2;
    return e;
}

// A u8 x 4 colour track of the spark material, yellow to red over one life.
void sparkColour(SModelDesc& d)
{
    SAnimationDesc a;
    a.id = "sparkColor";
    SChannelDesc c;
    c.target = "sparkMat";
    c.type = 86;
    c.parameterName = "__vantry_Diffuse_color";
    c.interpolation = 1;
    c.timeType = 4;
    c.inputIndex = 0;
    c.outputIndex = 1;
    c.valueType = 1;
    c.componentCount = 4;
    a.channels = {c};
    d.animations.push_back(a);
    SSegmentDesc s;
    s.start = 0;
    s.end = 100000;
    s.vectors = {KeysS32({0, 1000}), KeysU8({255, 230, 40, 255, 255, 40, 20, 255})};
    d.segments.push_back(s);
    d.wholeEnd = 100000;
}

SForceDesc force(const char* id, uint32_t type, std::vector<float> values)
{
    SForceDesc f;
    f.id = id;
    f.type = type;
    for (float v : values)
        f.words.push_back(FloatWord(v));
    return f;
}

SNodeDesc instanceNode(const char* id, uint32_t type, const char* reference,
                       std::vector<std::string> forceOwners, float x, uint32_t material = 0)
{
    SNodeDesc n;
    n.id = id;
    n.position[0] = x;
    SParticleInstanceDesc p;
    p.type = type;
    p.reference = reference;
    p.forceOwners = std::move(forceOwners);
    if (type != 12)
        p.materials = {material};
    n.particleInstances = {p};
    return n;
}

} // namespace

SModelDesc ParticleShowcase()
{
    SModelDesc d;
    d.emitters = {fountain(), pebbles()};
    d.vnpsEmitters = {sparks()};
    // Gravity along its node's third row (turned to point down), a deflector floor whose
    // third row points up: bounce, variation, chaos, friction, inherit, width, length.
    d.forces = {force("gravity", 0, {0.004f, 0, 0}),
                force("floor", 2, {0.4f, 0, 0, 0.3f, 0, 40, 40})};
    d.forces[0].words[2] = 0; // directional
    sparkColour(d);
    particleMaterials(d);
    SNodeDesc forces;
    forces.id = "forces";
    SNodeDesc gravity = instanceNode("gravityNode", 12, "#gravity", {}, 0);
    gravity.rotation[0] = -0.70710677f; // the third row points down
    gravity.rotation[3] = 0.70710677f;
    SNodeDesc floor = instanceNode("floorNode", 12, "#floor", {}, 0);
    floor.rotation[0] = 0.70710677f; // the third row points up
    floor.rotation[3] = 0.70710677f;
    forces.children = {gravity, floor};
    // The fountain and the cubes start above the floor; the sparks rise from it.
    SNodeDesc fountainNode = instanceNode("fountainNode", 9, "#fountain", {"#gravityNode", "#floorNode"}, -3);
    SNodeDesc pebbleNode =
        instanceNode("pebbleNode", 9, "#pebbles", {"#gravityNode", "#floorNode"}, 0, 1);
    fountainNode.position[1] = 1.0f;
    pebbleNode.position[1] = 1.5f;
    // Mesh particles copy the factory's unit cube; the node's scale (carried by the system's
    // world matrix) makes them small.
    for (float& k : pebbleNode.scale)
        k = 0.3f;
    d.nodes = {forces, fountainNode, pebbleNode, instanceNode("sparkNode", 10, "#sparks", {}, 3, 2)};
    return d;
}

std::vector<uint8_t> SparkAtlasImage()
{
    tools::STGAFile tga;
    tga.Width = 64;
    tga.Height = 32;
    tga.BitsPerPixel = 32;
    tga.Descriptor = 8 | 0x20; // eight alpha bits, rows from the top
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const int frame = (y / 16) * 4 + x / 16;
            const float dx = float(x % 16) - 7.5f, dy = float(y % 16) - 7.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // A ring of width 2.5 whose radius goes from 2.5 (frame 0) to 7 (frame 7).
            const float radius = 2.5f + 4.5f * float(frame) / 7.0f;
            const uint8_t v = std::fabs(r - radius) < 1.25f || r < 1.5f ? 255 : 0;
            tga.Data.insert(tga.Data.end(), {v, v, v, v});
        }
    return tools::writeTGA(tga);
}

bool WriteParticleShowcase(const std::string& folder, std::string& error)
{
    if (!WriteBuiltInEffects(folder, error))
        return false;
    if (!WriteBytes(folder + "/particles.bdae", WriteModelFile(ParticleShowcase())) ||
        !WriteBytes(folder + "/spark_atlas.tga", SparkAtlasImage())) {
        error = "cannot write the particle model or its atlas into " + folder;
        return false;
    }
    return true;
}

} // namespace modelfile
} // namespace ov
