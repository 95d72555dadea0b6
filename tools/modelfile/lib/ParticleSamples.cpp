#include "tools/modelfile/lib/ParticleSamples.h"

namespace ov {
namespace modelfile {

namespace {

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
                       std::vector<std::string> forceOwners, float x)
{
    SNodeDesc n;
    n.id = id;
    n.position[0] = x;
    SParticleInstanceDesc p;
    p.type = type;
    p.reference = reference;
    p.forceOwners = std::move(forceOwners);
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
    SNodeDesc pebbleNode = instanceNode("pebbleNode", 9, "#pebbles", {"#gravityNode", "#floorNode"}, 0);
    fountainNode.position[1] = 1.0f;
    pebbleNode.position[1] = 1.5f;
    d.nodes = {forces, fountainNode, pebbleNode, instanceNode("sparkNode", 10, "#sparks", {}, 3)};
    return d;
}

} // namespace modelfile
} // namespace ov
