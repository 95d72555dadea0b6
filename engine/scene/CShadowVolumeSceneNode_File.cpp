// The shadow-volume file: every volume in use merged into one world-space triangle list.
//   "STSV", byte-order mark u16 0x1234, depth-fail flag u8, box (six f32), V u32,
//   V vertices (three f32), I u32, I indices u16, u16 0, u16 V (low 16 bits).
// Multi-byte fields are in the order the mark shows; there is no padding.
#include "engine/core/os.h"
#include "engine/io/CWriteFile.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CShadowVolumeSceneNode.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace scene {

namespace {

class CFieldWriter
{
public:
    explicit CFieldWriter(bool reverse) : Reverse(reverse) {}
    void bytes(const void* data, std::size_t size)
    {
        const u8* p = static_cast<const u8*>(data);
        Out.insert(Out.end(), p, p + size);
    }
    template <class T>
    void value(T v)
    {
        u8 b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        if (Reverse)
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(b[i], b[sizeof(T) - 1 - i]);
        bytes(b, sizeof(T));
    }
    std::vector<u8> Out;

private:
    bool Reverse;
};

// Keys and indices of the file are 16-bit.
const u64 MaxFileVertices = 65536;

} // namespace

u32 CShadowVolumeSceneNode::save(const char* fileName, bool flag, const core::CMatrix4<f32>& transform)
{
    io::IWriteFile* file = fileName ? io::createWriteFile(fileName, false) : nullptr;
    if (!file)
        return 0;
    const u32 written = save(file, flag, transform, os::E_ENDIAN(0));
    file->drop();
    return written;
}

u32 CShadowVolumeSceneNode::save(io::IWriteFile* file, bool flag, const core::CMatrix4<f32>& transform,
                                 os::E_ENDIAN endian)
{
    if (!flag || !file)
        return 0;
    updateShadowVolumes();
    u64 totalSlots = 0;
    u64 totalIndices = 0;
    // Keys run over the slots each volume references (up to its range end), so a slot array
    // grown for an earlier, larger buffer does not count.
    for (u32 i = 0; i < VolumesInUse; ++i) {
        totalSlots += Volumes[i]->RangeEnd;
        totalIndices += Volumes[i]->IndexCount;
    }
    if (totalSlots > MaxFileVertices) {
        os::Printer::log("Shadow volumes too large for a shadow-volume file, nothing written",
                         ELL_WARNING);
        return 0;
    }
    const core::CMatrix4<f32>& t = Parent ? Parent->getAbsoluteTransformation() : transform;
    // Each (volume, slot) pair gets one key; a vertex is written at its first use. The table
    // is wider than the indices: with 65536 vertices the last one's index is 0xFFFF itself.
    const u32 Unused = 0xFFFFFFFFu;
    std::vector<u32> table(std::size_t(totalSlots), Unused);
    std::vector<core::vector3df> vertices;
    std::vector<u16> indices;
    indices.reserve(std::size_t(totalIndices));
    u32 before = 0;
    for (u32 i = 0; i < VolumesInUse; ++i) {
        const SShadowVolume& v = *Volumes[i];
        for (u32 k = 0; k < v.IndexCount; ++k) {
            const u32 slot = v.Indices[k];
            const u32 key = before + slot;
            if (table[key] == Unused) {
                const core::vector3df& p = v.Vertices[slot];
                table[key] = u32(vertices.size());
                vertices.emplace_back(t[0] * p.X + t[4] * p.Y + t[8] * p.Z + t[12],
                                      t[1] * p.X + t[5] * p.Y + t[9] * p.Z + t[13],
                                      t[2] * p.X + t[6] * p.Y + t[10] * p.Z + t[14]);
            }
            indices.push_back(u16(table[key]));
        }
        before += v.RangeEnd;
    }

    CFieldWriter w(endian == os::EE_BIG);
    w.bytes("STSV", 4);
    w.value<u16>(0x1234);
    w.value<u8>(DepthFail ? 1 : 0);
    for (f32 f : {BBox.MinEdge.X, BBox.MinEdge.Y, BBox.MinEdge.Z, BBox.MaxEdge.X, BBox.MaxEdge.Y,
                  BBox.MaxEdge.Z})
        w.value<f32>(f);
    w.value<u32>(u32(vertices.size()));
    for (const core::vector3df& p : vertices) {
        w.value<f32>(p.X);
        w.value<f32>(p.Y);
        w.value<f32>(p.Z);
    }
    w.value<u32>(u32(indices.size()));
    for (u16 i : indices)
        w.value<u16>(i);
    w.value<u16>(0);
    w.value<u16>(u16(vertices.size()));
    // A short write is a failure, not a smaller file.
    const s32 written = file->write(w.Out.data(), u32(w.Out.size()));
    return written > 0 && u32(written) == w.Out.size() ? u32(written) : 0;
}

} // namespace scene
} // namespace vantry
