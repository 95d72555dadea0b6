// Skin controllers of the model-file writer: the controller records (kind 0, id, body slot)
// and their skin bodies, with the skin vertex records in one removable block of skin data.
#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

namespace {

const uint32_t RootControllers = 108;
const uint32_t SkinSize = 0x9C;

// Puts the list into a data record of its own, 4 bytes a value, and returns its place for the
// caller's slot. Both callers skip an empty list, which leaves their slot unwritten.
SRef floats(ResImageWriter& w, const std::vector<float>& v)
{
    SRef r = w.data(uint32_t(4 * v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        w.putF32(r + uint32_t(4 * i), v[i]);
    return r;
}

void skinBody(ResImageWriter& w, SRef body, const SSkinDesc& s)
{
    if (!s.inverseBindMatrices.empty())
        w.putSlot(body + 0x04, floats(w, s.inverseBindMatrices));
    for (uint32_t i = 0; i < 16; ++i)
        w.putF32(body + 0x10 + 4 * i, s.bindShape[i]);
    w.putSlot(body + 0x70, w.string(s.source));
    SRef names = VectorAt(w, body + 0x74, uint32_t(s.joints.size()), 4);
    for (size_t j = 0; j < s.joints.size(); ++j)
        w.putSlot(names + uint32_t(4 * j), w.string(s.joints[j]));
    // A vertex record is four joint index bytes followed by influenceCount floats: with 3
    // influences it takes 16 bytes, the weights at 4, 8 and 12.
    const uint32_t stride = (s.influenceCount + 1) * 4;
    // The vertex count comes from the indices, four to a vertex whatever influenceCount is; a
    // remainder is dropped, so 10 indices give 2 vertices.
    const uint32_t vertices = uint32_t(s.indices.size() / 4);
    if (vertices) {
        const uint32_t block = w.addBlock(2);
        SRef data = w.blockData(block, vertices * stride);
        for (uint32_t v = 0; v < vertices; ++v) {
            w.putBytes(data + v * stride, &s.indices[4 * v], 4);
            for (uint32_t k = 0; k < s.influenceCount; ++k) {
                const size_t i = size_t(v) * s.influenceCount + k;
                // Weights are packed influenceCount to a vertex, unlike the indices. A list that
                // ends early is filled up with 0.
                w.putF32(data + v * stride + 4 + 4 * k, i < s.weights.size() ? s.weights[i] : 0.f);
            }
        }
        w.putSlot(body + 0x80, data);
    }
    w.putU32(body + 0x8C, uint32_t(s.jointBoxes.size() / 6));
    if (!s.jointBoxes.empty())
        w.putSlot(body + 0x90, floats(w, s.jointBoxes));
    const uint8_t influences = uint8_t(s.influenceCount);
    w.putBytes(body + 0x98, &influences, 1);
}

} // namespace

void WriteSkins(ResImageWriter& w, SRef root, const std::vector<SSkinDesc>& skins,
                const std::vector<SMorphDesc>& morphs)
{
    // One vector of 12-byte records holds both kinds, skins first: with two skins, the first
    // morph's record starts at byte 24.
    SRef controllers =
        VectorAt(w, root + RootControllers, uint32_t(skins.size() + morphs.size()), 12);
    for (size_t i = 0; i < skins.size(); ++i) {
        SRef at = controllers + uint32_t(12 * i);
        w.putU32(at, 0);
        w.putSlot(at + 4, w.string(skins[i].id));
        SRef body = w.data(SkinSize);
        skinBody(w, body, skins[i]);
        w.putSlot(at + 8, body);
    }
    for (size_t i = 0; i < morphs.size(); ++i) {
        SRef at = controllers + uint32_t(12 * (skins.size() + i));
        // Kind 1 marks a morph; the skins above write 0.
        w.putU32(at, 1);
        w.putSlot(at + 4, w.string(morphs[i].id));
        SRef body = w.data(32);
        WriteMorphBody(w, body, morphs[i]);
        w.putSlot(at + 8, body);
    }
}

} // namespace modelfile
} // namespace ov
