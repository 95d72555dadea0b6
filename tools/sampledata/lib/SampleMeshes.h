// CColouredMesh: how the sample set builds its rooms, props and figures: quads and blocks in flat
// vertex colours, every face in both windings (no culling hides one), drawn unlit on one node.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sampledata {

class CColouredMesh
{
public:
    CColouredMesh();
    // A quad of four corners (x, y, z each, in order round it) in one colour.
    void Quad(std::initializer_list<float> corners, const std::array<std::uint8_t, 3>& rgb);
    // A block from lo to hi in one colour; its four top corners `topLift` lighter and its four
    // corners at lo's x `sideLift` lighter (so that the block reads as a solid).
    void Block(const std::array<float, 3>& lo, const std::array<float, 3>& hi, const std::array<int, 3>& rgb,
               int topLift, int sideLift = 0);
    // The model: the geometry `geometryId` inside `box` (x0, y0, z0, x1, y1, z1), drawn by the
    // material `materialId` (the unlit vertex-colour effect) on the node `node`.
    ov::modelfile::SModelDesc Model(const std::string& geometryId, const std::string& materialId,
                                    const std::string& node, const std::array<float, 6>& box) const;
    // The geometry alone (positions, colours, one buffer of the faces), for a caller that
    // draws it another way (a skin).
    ov::modelfile::SGeometryDesc Geometry(const std::string& geometryId, const std::array<float, 6>& box) const;
    // How many vertices the quads and blocks so far hold (a block adds 8, a quad 4).
    std::size_t VertexCount() const { return m_positions.size() / 3; }

private:
    std::vector<float> m_positions;
    ov::modelfile::SVertexSourceDesc m_colours;
    std::vector<std::uint32_t> m_indices;
};

// The material `materialId` of the unlit vertex-colour effect (the built-in one of
// "DefaultEffects.bdae") that the sample set's flat-coloured meshes use.
ov::modelfile::SMaterialDesc UnlitColourMaterial(const std::string& materialId);

// Adds to the model a segment of time keys (ms) and a node's positions at them (x, y, z each),
// played by the animation `animationId` on the node `node`; the model's length becomes the last
// key. Returns the channel, for a caller that adds a second track to the same segment.
ov::modelfile::SChannelDesc AddNodeMoveKeys(ov::modelfile::SModelDesc& d, const std::string& animationId,
                                            const std::string& node, const std::vector<std::int32_t>& times,
                                            const std::vector<float>& positions);

// Adds to the model a camera `lensId` (a 1024 x 600 screen's aspect) and returns the node
// `nodeId` that holds it, turned by `pitch` degrees about x from looking along -z (90: along +y,
// level; 75: along +y and 15 degrees down; -90: along -y). The caller places the node.
ov::modelfile::SNodeDesc AddCameraNode(ov::modelfile::SModelDesc& d, const std::string& lensId, const std::string& nodeId,
                                       float pitch, float fov = 60.0f, float nearPlane = 0.1f, float farPlane = 400.0f);


// Adds to a mounted gun's model (its body the node `<prefix>Body` under the first node) the
// barrel's mouth "muzzle" at `barrelEnd` ahead and `muzzleHeight` up, the gunner's camera node
// `<prefix>Eye` (lens `<prefix>Lens`, level along +y) `eyeBack` behind and `eyeHeight` up, and
// the clips "idle" (still, 0 to 500 ms) and "fire" (the body kicked back `kick` and home again,
// 500 to 700 ms, animation `<prefix>Kick`).
void AddGunMuzzleEyeAndKick(ov::modelfile::SModelDesc& d, const std::string& prefix, float barrelEnd,
                            float muzzleHeight, float eyeBack, float eyeHeight, float kick);
} // namespace sampledata
