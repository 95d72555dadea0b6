/*
 * Builds models from flat-coloured quads and blocks, and adds the moving and viewing parts a model
 * may need. CColouredMesh gathers positions, colours and indices side by side; Geometry copies
 * them into a description, and Model wraps that with an unlit material and a single node. The free
 * functions extend a description the caller already holds. AddGunMuzzleEyeAndKick hangs nodes on
 * the model's first node, so that node must exist before the call.
 */
#include "tools/sampledata/lib/SampleMeshes.h"

#include "engine/video/CMaterialRendererManager.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <algorithm>
#include <cmath>

namespace sampledata {

namespace {

// The two triangles of a quad of four corners, in both windings.
const std::uint32_t ColouredQuadIndices[12] = {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u};

} // namespace

CColouredMesh::CColouredMesh()
{
    // This layout has to match the four bytes that Quad and Block push for each vertex.
    m_colours.valueType = 1;  // unsigned bytes
    m_colours.components = 4;
}

// Needs exactly twelve floats: four colours are added whatever the list's length, so any other
// count puts positions and colours out of step.
void CColouredMesh::Quad(std::initializer_list<float> corners, const std::array<std::uint8_t, 3>& rgb)
{
    // Taken before the insert, so that the indices start at this quad's own corners: after one
    // block it is 8 and the quad uses 8 to 11.
    const std::uint32_t first = std::uint32_t(m_positions.size() / 3);
    m_positions.insert(m_positions.end(), corners);
    for (int i = 0; i < 4; ++i) {
        m_colours.bytes.insert(m_colours.bytes.end(), rgb.begin(), rgb.end());
        m_colours.bytes.push_back(255);
    }
    for (std::uint32_t i : ColouredQuadIndices)
        m_indices.push_back(first + i);
}

// The faces share eight corners, so the lifts belong to corners, not faces, and add up where both
// apply. With rgb 60, 70, 90 and lifts 30 and 20, the top corners at lo's x become 110, 120, 140
// and the bottom ones at hi's x stay unchanged.
void CColouredMesh::Block(const std::array<float, 3>& lo, const std::array<float, 3>& hi, const std::array<int, 3>& rgb,
                          int topLift, int sideLift)
{
    const std::uint32_t first = std::uint32_t(m_positions.size() / 3);
    // The bottom corners round the block, then the top ones above them.
    const float corners[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                                 {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                                 {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
    for (int i = 0; i < 8; ++i) {
        m_positions.insert(m_positions.end(), corners[i], corners[i] + 3);
        const int lift = (i >= 4 ? topLift : 0) + (corners[i][0] == lo[0] ? sideLift : 0);
        // Capped at 255 because a larger sum would wrap round to a dark byte; nothing caps it
        // below, so the sum must not be negative.
        for (int c : rgb)
            m_colours.bytes.push_back(std::uint8_t(std::min(255, c + lift)));
        m_colours.bytes.push_back(255);
    }
    // Each face lists its corners in order round its edge, as the split along the first and third
    // corner requires.
    const std::uint32_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces)
        for (std::uint32_t i : ColouredQuadIndices)
            m_indices.push_back(first + f[i]);
}

// The box is stored as given, not measured from the positions, so the caller must keep it in step
// with the shapes.
ov::modelfile::SGeometryDesc CColouredMesh::Geometry(const std::string& geometryId,
                                                     const std::array<float, 6>& box) const
{
    namespace mf = ov::modelfile;
    mf::SGeometryDesc geometry;
    geometry.id = geometryId;
    // The order of these two pushes gives the source numbers the buffer names below: 0 for
    // positions, 1 for colours.
    geometry.sources.push_back(mf::SourceF32(m_positions, 3));
    geometry.sources.push_back(m_colours);
    mf::SMeshBufferDesc buffer;
    buffer.position = 0;
    buffer.color[0] = 1;
    buffer.indices = m_indices;
    geometry.buffers.push_back(buffer);
    std::copy(box.begin(), box.end(), geometry.box);
    return geometry;
}

ov::modelfile::SMaterialDesc UnlitColourMaterial(const std::string& materialId)
{
    namespace mf = ov::modelfile;
    mf::SMaterialDesc material;
    material.id = materialId;
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference = "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
    return material;
}

ov::modelfile::SModelDesc CColouredMesh::Model(const std::string& geometryId, const std::string& materialId,
                                               const std::string& node, const std::array<float, 6>& box) const
{
    namespace mf = ov::modelfile;
    mf::SModelDesc d;
    d.geometries.push_back(Geometry(geometryId, box));
    d.materials.push_back(UnlitColourMaterial(materialId));
    mf::SMeshInstanceDesc instance;
    instance.type = 3;
    instance.reference = "#" + geometryId;
    mf::SInstanceMaterialDesc m;
    m.reference = "#" + materialId;
    m.materialIndex = 0;
    instance.materials.push_back(m);
    mf::SNodeDesc n;
    n.id = n.name = node;
    n.meshInstances.push_back(instance);
    d.nodes = {n};
    return d;
}

// The times must not be empty, and each needs three floats in positions. The returned channel is a
// copy: changing it leaves the model as it is.
ov::modelfile::SChannelDesc AddNodeMoveKeys(ov::modelfile::SModelDesc& d, const std::string& animationId,
                                            const std::string& node, const std::vector<std::int32_t>& times,
                                            const std::vector<float>& positions)
{
    namespace mf = ov::modelfile;
    mf::SSegmentDesc segment;
    segment.end = times.back();
    segment.vectors.push_back(mf::KeysS32(times));
    segment.vectors.push_back(mf::KeysF32(positions, 3));
    d.segments.push_back(segment);
    d.wholeEnd = segment.end;
    mf::SAnimationDesc animation;
    animation.id = animationId;
    mf::SChannelDesc channel;
    channel.target = node;
    channel.type = 1;
    channel.timeType = 4;
    // Input 0 and output 1 are the segment's vectors in the order pushed above.
    channel.inputIndex = 0;
    channel.outputIndex = 1;
    channel.componentCount = 3;
    animation.channels.push_back(channel);
    d.animations.push_back(animation);
    return channel;
}

// Only the lens goes into the model here; the node is lost unless the caller adds it.
ov::modelfile::SNodeDesc AddCameraNode(ov::modelfile::SModelDesc& d, const std::string& lensId, const std::string& nodeId,
                                       float pitch, float fov, float nearPlane, float farPlane)
{
    namespace mf = ov::modelfile;
    mf::SCameraDesc lens;
    lens.id = lensId;
    lens.fov = fov;
    lens.aspect = 1024.0f / 600.0f;
    lens.nearPlane = nearPlane;
    lens.farPlane = farPlane;
    d.cameras.push_back(lens);
    mf::SNodeDesc node;
    node.id = node.name = nodeId;
    node.instances.push_back({1u, "#" + lensId});
    // The turn about x as a quaternion (x, y, z, w): a camera looks along its -z.
    const double half = -double(pitch) * 3.14159265358979323846 / 360.0;
    // The angle is already halved, as a quaternion needs: a pitch of 90 gives x -0.7071 and w
    // 0.7071.
    node.rotation[0] = float(std::sin(half));
    node.rotation[3] = float(std::cos(half));
    return node;
}

void AddGunMuzzleEyeAndKick(ov::modelfile::SModelDesc& d, const std::string& prefix, float barrelEnd,
                            float muzzleHeight, float eyeBack, float eyeHeight, float kick)
{
    namespace mf = ov::modelfile;
    mf::SNodeDesc muzzle;
    muzzle.id = muzzle.name = "muzzle";
    muzzle.position[1] = barrelEnd;
    muzzle.position[2] = muzzleHeight;
    // A child of the first node rather than of the body, so the kick's keys do not target it.
    d.nodes[0].children.push_back(muzzle);
    mf::SNodeDesc eye = AddCameraNode(d, prefix + "Lens", prefix + "Eye", 90.0f);
    eye.position[1] = -eyeBack;
    eye.position[2] = eyeHeight;
    d.nodes[0].children.push_back(eye);
    // The second key repeats the rest position so that the body holds still until 500 ms; it is
    // back by `kick` at 550 and home at 700.
    AddNodeMoveKeys(d, prefix + "Kick", prefix + "Body", {0, 500, 550, 700}, {0, 0, 0, 0, 0, 0, 0, -kick, 0, 0, 0, 0});
    // Replaces any clips set earlier; the split at 500 must match the kick's second key.
    d.clips = {{"idle", 0, 500}, {"fire", 500, 700}};
}

} // namespace sampledata
