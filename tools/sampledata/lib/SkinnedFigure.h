// CSkinnedFigure: how the sample set builds a figure that bends: flat-coloured blocks (as
// CColouredMesh makes them) carried by the joints of a skeleton and written as one mesh under
// one skin, drawn unlit in its vertex colours. The bind pose is the skeleton's rest pose:
// joints are placed by offsets alone, so each inverse bind matrix is a translation. The
// figure's clips move and turn its joints through AddJointKeys.
#pragma once

#include "tools/sampledata/lib/SampleMeshes.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sampledata {

class CSkinnedFigure
{
public:
    // Adds the joint `name` at `offset` from its parent (`parent` -1: a root of the skeleton)
    // and returns its index; a parent is added before its children. Names are the nodes'
    // names, ids and scope ids in the model.
    int Joint(const std::string& name, int parent, const std::array<float, 3>& offset);
    // The joint's place in the bind pose: the offsets of its chain added up.
    std::array<float, 3> BindPosition(int joint) const;
    // A block from lo to hi (model space, bind pose) in one colour, its top corners `topLift`
    // lighter (CColouredMesh::Block), carried by `joint`. Its four bottom corners (at lo's z)
    // give `blendWeight` of their weight to `blendJoint` (-1: none), so that the seam there
    // bends with both joints.
    void Block(int joint, const std::array<float, 3>& lo, const std::array<float, 3>& hi,
               const std::array<int, 3>& rgb, int topLift, int blendJoint = -1, float blendWeight = 0.0f);
    // A node `name` (not skinned: a hand, a muzzle) under `joint` at `offset` from it.
    void Attach(int joint, const std::string& name, const std::array<float, 3>& offset);

    // The model: the skeleton's nodes (its roots in order, each holding its children and
    // attached nodes), the geometry `id` + "Mesh" of the blocks, the skin `id` + "Skin" over it
    // (every joint of the skeleton, four influences a vertex, each joint's box the blocks it
    // moves) and the node `id` + "Skin" beside the roots that draws it with the unlit
    // vertex-colour material `materialId`. Empty when no block was added.
    ov::modelfile::SModelDesc Model(const std::string& id, const std::string& materialId) const;

private:
    struct SJoint
    {
        std::string name;
        int parent = -1;
        std::array<float, 3> offset = {0.0f, 0.0f, 0.0f};
        std::vector<std::pair<std::string, std::array<float, 3>>> attached;
    };
    ov::modelfile::SNodeDesc JointNode(int joint) const;

    std::vector<SJoint> m_joints;
    CColouredMesh m_mesh;
    std::vector<float> m_positions;       // bind positions, 3 a vertex
    std::vector<std::uint8_t> m_indices;  // 4 joint indices a vertex
    std::vector<float> m_weights;         // 4 weights a vertex
};

// A joint's keys on a shared segment of time keys: its positions (3 floats a key: the joint's
// offset from its parent) or its rotations (quaternions x, y, z, w: 4 floats a key).
struct SJointTrack
{
    std::string joint;
    bool rotation = false;
    std::vector<float> values;
};

// Adds to the model one segment of the time keys `times` (ms) holding every track, each
// played by its own animation ("<prefix><joint>Move" or "<prefix><joint>Turn"); the model's
// length becomes the last key.
void AddJointKeys(ov::modelfile::SModelDesc& d, const std::string& prefix, const std::vector<std::int32_t>& times,
                  const std::vector<SJointTrack>& tracks);

// The quaternion (x, y, z, w) of a node turned `degrees` about the axis x (0), y (1) or z (2)
// as the engine turns it, right-handed: 90 about x carries +y to +z and +z to -y.
std::array<float, 4> AxisTurn(int axis, float degrees);

} // namespace sampledata
