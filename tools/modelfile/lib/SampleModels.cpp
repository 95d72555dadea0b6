/*
 * Builds descriptions of an animated leg in stages, plus one bulk model whose size the caller
 * picks. WalkingSkeleton supplies joints, keys and clips, WalkingCharacter adds the skin,
 * SkinnedCharacter adds mesh, material and a drawing node, and ModularCharacter swaps that node's
 * mesh for interchangeable parts. Each stage calls the one before it and relies on its ids, joint
 * order and vector positions, so a change to an early stage reaches the later ones. Channels find
 * their keys by position in the vectors of a segment.
 */
#include "tools/modelfile/lib/SampleModels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ov {
namespace modelfile {

namespace {

// Makes an animation with a single channel. `input` and `output` are positions in the vectors of a
// segment, so with several segments the same position must hold the same track in each of them.
SAnimationDesc channel(const std::string& id, const std::string& target, uint32_t type,
                       uint32_t timeType, uint32_t input, uint32_t output, uint32_t components)
{
    SAnimationDesc a;
    a.id = id;
    SChannelDesc c;
    c.target = target;
    c.type = type;
    c.timeType = timeType;
    c.inputIndex = input;
    c.outputIndex = output;
    c.componentCount = components;
    a.channels.push_back(c);
    return a;
}

} // namespace

SMeshInstanceDesc SkinInstance(const std::string& reference, const std::string& materialReference)
{
    SMeshInstanceDesc instance;
    instance.type = 2;
    instance.reference = reference;
    SInstanceMaterialDesc m;
    m.reference = materialReference;
    m.materialIndex = 0;
    instance.materials.push_back(m);
    return instance;
}

// The translation sits in elements 12 to 14; for the hip at y = 2 they become 0, -2, 0. Matrices
// are found by position, so call this once per joint, in the order of the skin's joint list.
void AppendTranslationInverseBind(std::vector<float>& matrices, float x, float y, float z)
{
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1};
    matrices.insert(matrices.end(), m, m + 16);
}

SModelDesc WalkingSkeleton()
{
    SModelDesc d;
    d.sharedKeyTimes = true;
    d.wholeEnd = 3000;
    // Children are stored by value, so the chain is built from the foot upwards: a joint must be
    // complete before it is pushed into its parent. Positions are relative to the parent, which
    // puts the hip at height 2, the knee at 1 and the foot at 0.
    SNodeDesc foot;
    foot.id = foot.name = foot.scopeId = "foot";
    foot.position[1] = -1.f;
    SNodeDesc knee;
    knee.id = knee.name = knee.scopeId = "knee";
    knee.position[1] = -1.f;
    knee.children.push_back(foot);
    SNodeDesc hip;
    hip.id = hip.name = hip.scopeId = "hip";
    hip.position[1] = 2.f;
    hip.children.push_back(knee);
    d.nodes.push_back(hip);

    // Vectors of every segment: 0 key times (u16 frames), 1 hip positions (s16), 2 knee
    // rotations (float quaternions), 3 foot rotations.
    SAnimationDesc hipMove = channel("hip_move", "hip", 1, 3, 0, 1, 3);
    hipMove.hasOffsetScale = true;
    hipMove.keyType = 1;
    // A stored key becomes key * scale + offset. At frame 30 the x key is 300, which gives 0.3,
    // and the y key 0 gives 2, the hip's rest height.
    hipMove.scales = {0.001f, 0.001f, 0.001f};
    hipMove.offsets = {0.f, 2.f, 0.f};
    d.animations.push_back(hipMove);
    d.animations.push_back(channel("knee_turn", "knee", 5, 3, 0, 2, 4));
    d.animations.push_back(channel("foot_turn", "foot", 5, 3, 0, 3, 4));

    // Thirty frames span one segment of 1000 ms. Segment 0 has frames 0, 15 and 30 and segment 1
    // has 30, 45 and 60, so the boundary key is written twice and a time inside a segment can be
    // interpolated from that segment alone.
    for (int s = 0; s < 3; ++s) {
        SSegmentDesc seg;
        seg.start = 1000 * s;
        seg.end = 1000 * (s + 1);
        seg.streamed = true;
        // Frames s*30, s*30+15, s*30+30: each segment holds its own end key.
        std::vector<uint16_t> frames;
        std::vector<int16_t> hipKeys;
        std::vector<float> kneeKeys, footKeys;
        for (int k = 0; k < 3; ++k) {
            const int frame = 30 * s + 15 * k;
            frames.push_back(uint16_t(frame));
            // The last frame is 90, so the largest key is 900, well inside the s16 range. Longer
            // clips must keep frame * 10 at or below 32767.
            hipKeys.push_back(int16_t(frame * 10)); // x moves 0.01 a frame
            hipKeys.push_back(int16_t(0));
            hipKeys.push_back(int16_t(0));
            // Knee swings about x by frame * 1 degree; the foot about z by -frame/2 degrees.
            const float knee = float(frame) * 3.14159265f / 180.f;
            // Quaternions are stored as x, y, z, w and take half the angle. At frame 90 the knee
            // has turned 90 degrees, so x and w are both about 0.707, while the foot has turned
            // -45 degrees.
            kneeKeys.insert(kneeKeys.end(), {std::sin(knee / 2), 0.f, 0.f, std::cos(knee / 2)});
            const float foot = -0.5f * knee;
            footKeys.insert(footKeys.end(), {0.f, 0.f, std::sin(foot / 2), std::cos(foot / 2)});
        }
        // The order of these four pushes is what the channel calls above refer to: 0 times, 1 hip,
        // 2 knee, 3 foot. Each track needs as many keys as there are frames.
        seg.vectors.push_back(KeysU16(frames));
        seg.vectors.push_back(KeysS16(hipKeys, 3));
        seg.vectors.push_back(KeysF32(kneeKeys, 4));
        seg.vectors.push_back(KeysF32(footKeys, 4));
        d.segments.push_back(seg);
    }
    // "half" ends inside the second segment, at 1500 ms, which is exactly the key of frame 45.
    d.clips = {{"walk", 0, 3000}, {"half", 0, 1500}};
    d.eventEncoding = 4;
    d.events = {{500, {"step"}}, {2000, {"step", "dust"}}};
    return d;
}

std::vector<float> CharacterBindPositions()
{
    // Pairs at x = -0.1 and 0.1 down the leg: hip height 2, thigh 1.5, knee 1, shin 0.5, foot 0.
    std::vector<float> p;
    // Two vertices per height, left then right, so vertex v belongs to row v / 2. WalkingCharacter
    // assigns its weights by that rule and must change along with this list.
    for (float y : {2.f, 1.5f, 1.f, 0.5f, 0.f})
        for (float x : {-0.1f, 0.1f})
            p.insert(p.end(), {x, y, 0.f});
    return p;
}

SModelDesc WalkingCharacter()
{
    SModelDesc d = WalkingSkeleton();
    SSkinDesc s;
    s.id = "legSkin";
    s.source = "#leg";
    s.joints = {"hip", "knee", "foot"};
    // Heights of the joints in model space, summed down the chain of WalkingSkeleton: 2, then 2 -
    // 1, then 1 - 1. If a joint's rest position moves there, these must follow or the skin is
    // distorted in its bind pose.
    const float bindY[3] = {2.f, 1.f, 0.f};
    for (float y : bindY)
        AppendTranslationInverseBind(s.inverseBindMatrices, 0.f, y, 0.f);
    // Every vertex has four influences (0 hip, 1 knee, 2 foot), heavier on its nearest joint;
    // the fourth weight repeats a joint, as exporters write short lists padded out.
    const uint8_t nearest[5] = {0, 0, 1, 1, 2};
    const uint8_t second[5] = {1, 1, 0, 2, 1};
    for (uint32_t v = 0; v < 10; ++v) {
        const uint32_t row = v / 2;
        // The weights add up to 1 and a joint may appear more than once. Vertex 4 (row 2) gets
        // joints 1, 0, 2, 1, so the knee has 0.5 + 0.125 = 0.625, the hip 0.25 and the foot 0.125.
        s.indices.insert(s.indices.end(), {nearest[row], second[row], 2, nearest[row]});
        s.weights.insert(s.weights.end(), {0.5f, 0.25f, 0.125f, 0.125f});
    }
    // Six floats per joint, minimum corner then maximum corner, in the order of `joints`. The
    // foot's box is the flat one.
    s.jointBoxes = {-0.2f, -0.5f, -0.2f, 0.2f, 0.5f, 0.2f, -0.2f, -0.5f, -0.2f, 0.2f, 0.5f, 0.2f,
                    -0.2f, -0.1f, -0.2f, 0.2f, 0.1f, 0.2f};
    d.skins.push_back(s);
    return d;
}

namespace {

// A triangle list over a strip of `vertices` positions, normals (0, 0, 1).
SGeometryDesc stripGeometry(const std::string& id, const std::vector<float>& positions)
{
    SGeometryDesc g;
    g.id = id;
    const uint32_t n = uint32_t(positions.size() / 3);
    std::vector<float> normals;
    for (uint32_t v = 0; v < n; ++v)
        normals.insert(normals.end(), {0.f, 0.f, 1.f});
    g.sources.push_back(SourceF32(positions, 3));
    g.sources.push_back(SourceF32(normals, 3));
    SMeshBufferDesc b;
    b.position = 0;
    b.normal = 1;
    // Written as v + 2 < n because n - 2 would wrap round for fewer than two vertices. Ten
    // vertices give eight triangles, and fewer than three give none.
    for (uint32_t v = 0; v + 2 < n; ++v)
        b.indices.insert(b.indices.end(), {v, v + 1, v + 2});
    g.buffers.push_back(b);
    // Starts inside out so that the first vertex sets both corners; with no vertices it would stay
    // that way.
    float box[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (uint32_t v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], positions[3 * v + k]);
            box[3 + k] = std::max(box[3 + k], positions[3 * v + k]);
        }
    std::copy(box, box + 6, g.box);
    return g;
}

SMeshInstanceDesc skinInstance(const std::string& reference)
{
    return SkinInstance(reference, "#legMaterial");
}

} // namespace

SModelDesc SkinnedCharacter()
{
    SModelDesc d = WalkingCharacter();
    d.geometries.push_back(stripGeometry("leg", CharacterBindPositions()));
    SMaterialDesc material;
    material.id = material.name = "legMaterial";
    material.externalEffectFile = "SkinningEffects.bdae";
    material.effectReference = "#Skinning";
    d.materials.push_back(material);
    SNodeDesc body;
    body.id = body.name = body.scopeId = "body";
    body.meshInstances.push_back(skinInstance("#legSkin"));
    // Appended last, after the hip: ModularCharacter finds this node with nodes.back(). The
    // material is likewise the first in its list, as SkinInstance binds index 0.
    d.nodes.push_back(body);
    return d;
}

// Works on its own copy of the model. Mesh and matrix cancel out: with a factor of 100 the hip row
// is written at y = 200 and scaled back by 0.01 to 2. The factor must not be 0. Each skin gets the
// matrix but just "leg" is enlarged, so the model's skins should all draw that geometry.
SModelDesc WithScaledBindShape(SModelDesc d, float factor)
{
    std::vector<float> large = CharacterBindPositions();
    for (float& v : large)
        v *= factor;
    for (SGeometryDesc& g : d.geometries)
        if (g.id == "leg")
            g = stripGeometry("leg", large);
    for (SSkinDesc& s : d.skins)
        for (int k : {0, 5, 10})
            s.bindShape[k] = 1.f / factor;
    return d;
}

SModelDesc ModularCharacter()
{
    SModelDesc d = SkinnedCharacter();
    // The leg now comes from the modular skin below; keeping the plain instance would draw it
    // twice.
    d.nodes.back().meshInstances.clear();
    std::vector<float> wide = CharacterBindPositions();
    for (size_t v = 0; v < wide.size(); v += 3)
        wide[v] *= 2.f;
    d.geometries.push_back(stripGeometry("legWide", wide));
    d.geometries.push_back(stripGeometry(
        "shoe", {-0.15f, 0.1f, 0.f, 0.15f, 0.1f, 0.f, -0.15f, -0.1f, 0.f, 0.15f, -0.1f, 0.f}));
    // Copies the joints, inverse bind matrices and weights. They still fit because the wide leg
    // has the same ten vertices in the same order, with x doubled from 0.1 to 0.2.
    SSkinDesc wideSkin = d.skins[0];
    wideSkin.id = "wideSkin";
    wideSkin.source = "#legWide";
    SSkinDesc shoeSkin = d.skins[0];
    shoeSkin.id = "shoeSkin";
    shoeSkin.source = "#shoe";
    // The copied influences describe ten leg vertices, so they are dropped and written anew for
    // the shoe's four. The three entries of weight 0 still name the foot, which keeps them valid
    // joint indices.
    shoeSkin.indices.clear();
    shoeSkin.weights.clear();
    for (int v = 0; v < 4; ++v) {
        shoeSkin.indices.insert(shoeSkin.indices.end(), {2, 2, 2, 2});
        shoeSkin.weights.insert(shoeSkin.weights.end(), {1.f, 0.f, 0.f, 0.f});
    }
    d.skins.push_back(wideSkin);
    d.skins.push_back(shoeSkin);
    SModularSkinDesc modular;
    modular.categories.push_back(
        {"legs", "#legSkin", {skinInstance("#legSkin"), skinInstance("#wideSkin")}});
    modular.categories.push_back({"shoes", "#shoeSkin", {skinInstance("#shoeSkin")}});
    modular.extraSlots = 1;
    modular.renderingLayer = 3;
    d.nodes.back().modularSkins.push_back(modular);
    return d;
}

SModelDesc LargeModel(uint32_t bytes)
{
    SModelDesc d;
    const uint32_t keys = 256;
    // Each animation adds its node (80), animation, sampler and channel records (76), a vector
    // header (8), three floats a key and about 24 bytes of names.
    const uint32_t perAnimation = 80 + 76 + 8 + 12 * keys + 24;
    // The division rounds down and one is added, so there is at least one animation even for 0
    // bytes. One animation counts as 3260 bytes, so 1000000 bytes give 306 + 1 = 307.
    const uint32_t count = bytes / perAnimation + 1;
    SSegmentDesc seg;
    seg.end = int32_t(keys * 10);
    std::vector<int32_t> times;
    for (uint32_t k = 0; k < keys; ++k)
        times.push_back(int32_t(k * 10));
    // Vector 0 holds the key times shared by all the animations, so the values of animation i land
    // in vector i + 1, the output position given to its channel. Exactly one vector per animation
    // may be pushed in the loop.
    seg.vectors.push_back(KeysS32(times));
    for (uint32_t i = 0; i < count; ++i) {
        SNodeDesc n;
        n.id = "node" + std::to_string(i);
        d.nodes.push_back(n);
        std::vector<float> values(3 * keys);
        for (uint32_t v = 0; v < values.size(); ++v)
            values[v] = float(v + i);
        seg.vectors.push_back(KeysF32(values, 3));
        d.animations.push_back(channel("anim" + std::to_string(i), n.id, 1, 4, 0, i + 1, 3));
    }
    d.segments.push_back(seg);
    d.wholeEnd = seg.end;
    return d;
}

} // namespace modelfile
} // namespace ov
