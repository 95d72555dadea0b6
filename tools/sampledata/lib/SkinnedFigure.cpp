/*
 * Gathers joints and coloured blocks into a skeleton with per-vertex influences, turns them into a
 * model description, and adds animation to such a description. Joints come first, because blocks
 * and attached nodes refer to them by index and are dropped when the index is unknown. Each block
 * extends the mesh and the position, index and weight arrays together, so vertex n means the same
 * corner in all four. Model reads that state without changing it; AddJointKeys then works on the
 * finished description and finds joints by name, with AxisTurn supplying values for rotation
 * tracks.
 */
#include "tools/sampledata/lib/SkinnedFigure.h"

#include "tools/modelfile/lib/SampleModels.h"

#include <algorithm>
#include <cmath>

namespace sampledata {

int CSkinnedFigure::Joint(const std::string& name, int parent, const std::array<float, 3>& offset)
{
    SJoint j;
    j.name = name;
    // A parent must already exist, so its index is lower than its child's. That rules out cycles,
    // which the walk in BindPosition and the recursion in JointNode rely on to end.
    j.parent = parent >= 0 && parent < int(m_joints.size()) ? parent : -1;
    j.offset = offset;
    m_joints.push_back(j);
    return int(m_joints.size()) - 1;
}

std::array<float, 3> CSkinnedFigure::BindPosition(int joint) const
{
    // Plain addition is enough because joints have no rest rotation: offsets of 1 and 0.5 along z
    // put the child at z 1.5. An index out of range gives the origin.
    std::array<float, 3> p = {0.0f, 0.0f, 0.0f};
    for (int j = joint; j >= 0 && j < int(m_joints.size()); j = m_joints[size_t(j)].parent)
        for (int k = 0; k < 3; ++k)
            p[size_t(k)] += m_joints[size_t(j)].offset[size_t(k)];
    return p;
}

void CSkinnedFigure::Block(int joint, const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                           const std::array<int, 3>& rgb, int topLift, int blendJoint, float blendWeight)
{
    // Leaves before the mesh is touched, so the mesh and the influence arrays stay in step.
    if (joint < 0 || joint >= int(m_joints.size()))
        return;
    const bool blends = blendJoint >= 0 && blendJoint < int(m_joints.size()) && blendWeight > 0.0f;
    // The corners in CColouredMesh::Block's order: the bottom ones round the block, then the
    // top ones above them.
    m_mesh.Block(lo, hi, rgb, topLift);
    for (int i = 0; i < 8; ++i) {
        // Corners 0 to 3 run (lo, lo), (hi, lo), (hi, hi), (lo, hi) in x and y, and 4 to 7 repeat
        // them at hi's z. A different order from the mesh's would bind influences to the wrong
        // corners.
        m_positions.push_back((i == 1 || i == 2 || i == 5 || i == 6) ? hi[0] : lo[0]);
        m_positions.push_back((i == 2 || i == 3 || i == 6 || i == 7) ? hi[1] : lo[1]);
        m_positions.push_back(i >= 4 ? hi[2] : lo[2]);
        const bool shared = blends && i < 4;
        // Influences are stored as bytes, so a joint's index has to fit in 0 to 255.
        const std::uint8_t own = std::uint8_t(joint);
        // Unused influences name the vertex's own joint with weight 0: a zero ends the list.
        m_indices.insert(m_indices.end(), {own, shared ? std::uint8_t(blendJoint) : own, own, own});
        // The weights add up to 1: a blendWeight of 0.25 gives a bottom corner 0.75 and 0.25, and
        // a top corner 1 and 0.
        m_weights.insert(m_weights.end(), {shared ? 1.0f - blendWeight : 1.0f, shared ? blendWeight : 0.0f, 0.0f, 0.0f});
    }
}

void CSkinnedFigure::Attach(int joint, const std::string& name, const std::array<float, 3>& offset)
{
    if (joint >= 0 && joint < int(m_joints.size()))
        m_joints[size_t(joint)].attached.push_back({name, offset});
}

ov::modelfile::SNodeDesc CSkinnedFigure::JointNode(int joint) const
{
    const SJoint& j = m_joints[size_t(joint)];
    ov::modelfile::SNodeDesc n;
    n.id = n.name = n.scopeId = j.name;
    std::copy(j.offset.begin(), j.offset.end(), n.position);
    // Children are found by scanning for joints that name this one as parent, so they keep the
    // order they were added in.
    for (int c = 0; c < int(m_joints.size()); ++c)
        if (m_joints[size_t(c)].parent == joint)
            n.children.push_back(JointNode(c));
    for (const auto& a : j.attached) {
        ov::modelfile::SNodeDesc held;
        held.id = held.name = a.first;
        std::copy(a.second.begin(), a.second.end(), held.position);
        n.children.push_back(held);
    }
    return n;
}

ov::modelfile::SModelDesc CSkinnedFigure::Model(const std::string& id, const std::string& materialId) const
{
    namespace mf = ov::modelfile;
    mf::SModelDesc d;
    const std::size_t vertices = m_positions.size() / 3;
    if (vertices == 0)
        return d;
    // The mesh's box in the bind pose, and each joint's box round the vertices it moves, in
    // the joint's own space (the engine carries these boxes with the joints to bound the skin).
    std::array<float, 6> box = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    std::vector<float> jointBoxes(6 * m_joints.size(), 0.0f);
    // A joint's first vertex sets both ends of its box. Starting from the zeros instead would
    // stretch a box of 0.2 to 0.5 down to 0. A joint that moves no vertex keeps a zero box.
    std::vector<bool> moved(m_joints.size(), false);
    for (std::size_t v = 0; v < vertices; ++v) {
        for (int k = 0; k < 3; ++k) {
            box[size_t(k)] = std::min(box[size_t(k)], m_positions[3 * v + size_t(k)]);
            box[size_t(k) + 3] = std::max(box[size_t(k) + 3], m_positions[3 * v + size_t(k)]);
        }
        for (int i = 0; i < 4; ++i) {
            const std::size_t j = m_indices[4 * v + size_t(i)];
            if (m_weights[4 * v + size_t(i)] <= 0.0f)
                continue;
            const std::array<float, 3> at = BindPosition(int(j));
            for (int k = 0; k < 3; ++k) {
                const float local = m_positions[3 * v + size_t(k)] - at[size_t(k)];
                float& low = jointBoxes[6 * j + size_t(k)];
                float& high = jointBoxes[6 * j + 3 + size_t(k)];
                low = moved[j] ? std::min(low, local) : local;
                high = moved[j] ? std::max(high, local) : local;
            }
            // Set only after all three axes, so that y and z of the first vertex also start the
            // box.
            moved[j] = true;
        }
    }
    d.geometries.push_back(m_mesh.Geometry(id + "Mesh", box));
    d.materials.push_back(UnlitColourMaterial(materialId));

    mf::SSkinDesc skin;
    skin.id = id + "Skin";
    skin.source = "#" + id + "Mesh";
    // Joints are listed in index order, since the vertex indices and the joint boxes refer to them
    // by position.
    for (std::size_t j = 0; j < m_joints.size(); ++j) {
        skin.joints.push_back(m_joints[j].name);
        const std::array<float, 3> at = BindPosition(int(j));
        mf::AppendTranslationInverseBind(skin.inverseBindMatrices, at[0], at[1], at[2]);
    }
    skin.jointBoxes = jointBoxes;
    skin.indices = m_indices;
    skin.weights = m_weights;
    d.skins.push_back(skin);

    for (int j = 0; j < int(m_joints.size()); ++j)
        if (m_joints[size_t(j)].parent < 0)
            d.nodes.push_back(JointNode(j));
    mf::SNodeDesc drawn;
    drawn.id = drawn.name = drawn.scopeId = id + "Skin";
    drawn.meshInstances.push_back(mf::SkinInstance("#" + skin.id, "#" + materialId));
    d.nodes.push_back(drawn);
    return d;
}

void AddJointKeys(ov::modelfile::SModelDesc& d, const std::string& prefix, const std::vector<std::int32_t>& times,
                  const std::vector<SJointTrack>& tracks)
{
    namespace mf = ov::modelfile;
    // Without keys the model stays untouched; the last key read below must exist.
    if (times.empty())
        return;
    mf::SSegmentDesc segment;
    segment.end = times.back();
    // The time keys go in first, as vector 0, which every channel names as its input.
    segment.vectors.push_back(mf::KeysS32(times));
    for (const SJointTrack& track : tracks) {
        const std::uint32_t components = track.rotation ? 4 : 3;
        segment.vectors.push_back(mf::KeysF32(track.values, components));
        mf::SAnimationDesc animation;
        animation.id = prefix + track.joint + (track.rotation ? "Turn" : "Move");
        mf::SChannelDesc channel;
        channel.target = track.joint;
        channel.type = track.rotation ? 5 : 1;
        channel.timeType = 4;
        channel.inputIndex = 0;
        // The track's own values were just appended, so the first track reads vector 1 and the
        // second vector 2.
        channel.outputIndex = std::uint32_t(segment.vectors.size() - 1);
        channel.componentCount = components;
        animation.channels.push_back(channel);
        d.animations.push_back(animation);
    }
    d.segments.push_back(segment);
    // A further call adds another segment, and the length follows that call's last key even if it
    // is shorter.
    d.wholeEnd = segment.end;
}

std::array<float, 4> AxisTurn(int axis, float degrees)
{
    // The engine reads a node's quaternion (x, y, z, w) as the turn by the opposite angle
    // (its matrices are the transposes of the right-handed ones): the sine's sign is flipped.
    const float half = -degrees * 0.5f * 0.017453292f;
    // For 90 degrees about x the half angle is -45 degrees, giving about (-0.707, 0, 0, 0.707).
    std::array<float, 4> q = {0.0f, 0.0f, 0.0f, std::cos(half)};
    // The axis is clamped to 0 to 2, so the sine cannot overwrite w in slot 3.
    q[size_t(std::min(std::max(axis, 0), 2))] = std::sin(half);
    return q;
}

} // namespace sampledata
