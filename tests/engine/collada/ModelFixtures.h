// Fixtures of the model-file tests: a byte reader over memory (with an optional short read), a
// model file typed word by word from the record tables, and a small model written by the
// writer library.
#pragma once

#include "engine/collada/resFile.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov {
namespace test {

typedef std::vector<uint8_t> Image;

// Reads a byte vector; reads stop at `limit` bytes, so a short read can be injected.
class CVectorReader : public vantry::res::FileReader
{
public:
    explicit CVectorReader(const Image& bytes, size_t limit = size_t(-1))
        : m_bytes(bytes), m_limit(std::min(limit, bytes.size()))
    {
    }
    vantry::s32 tell() override { return vantry::s32(m_pos); }
    vantry::s32 read(void* buffer, vantry::u32 size) override
    {
        const size_t n = m_pos >= m_limit ? 0 : std::min<size_t>(size, m_limit - m_pos);
        if (n)
            std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return vantry::s32(n);
    }
    bool seek(long pos, bool relative) override
    {
        const long to = relative ? long(m_pos) + pos : pos;
        if (to < 0 || size_t(to) > m_bytes.size())
            return false;
        m_pos = size_t(to);
        return true;
    }
    vantry::s32 getSize() override { return vantry::s32(m_bytes.size()); }

private:
    const Image& m_bytes;
    size_t m_limit;
    size_t m_pos = 0;
};

inline void Put32(Image& image, uint32_t offset, uint32_t value)
{
    std::memcpy(&image[offset], &value, 4);
}
inline void PutF(Image& image, uint32_t offset, float value)
{
    std::memcpy(&image[offset], &value, 4);
}
inline uint32_t Get32(const Image& image, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, &image[offset], 4);
    return v;
}

// File offsets of the hand-typed model: header, offset table (15 slots), strings, root record,
// one visual scene with the node "hip", one animation of its position with u8 frame keys
// 0, 30, 60 in one in-image segment.
enum EHandLayout : uint32_t
{
    HandStrings = 120,
    HandVersion = 124,
    HandVsId = 140,
    HandHipId = 148,
    HandHipName = 156,
    HandRoot = 160,
    HandScene = 348,
    HandNode = 364,
    HandAnim = 444,
    HandSampler = 476,
    HandChannel = 504,
    HandSegTable = 520,
    HandSegment = 528,
    HandKeyData = 552,
    HandSize = 612,
};

inline Image HandTypedModel()
{
    Image b(HandSize, 0);
    // Header.
    b[0] = 'B', b[1] = 'R', b[2] = 'E', b[3] = 'S';
    Put32(b, 0x08, 60);
    Put32(b, 0x0C, HandSize);
    Put32(b, 0x10, 15);
    Put32(b, 0x18, 60);
    Put32(b, 0x1C, HandStrings);
    Put32(b, 0x20, HandRoot);
    // Offset table: the slot of every pointer below.
    const uint32_t slots[15] = {0x18,
                                0x20,
                                HandRoot + 0,
                                HandRoot + 40,
                                HandRoot + 48,
                                HandRoot + 152,
                                HandScene + 0,
                                HandScene + 12,
                                HandNode + 0,
                                HandNode + 4,
                                HandAnim + 8,
                                HandAnim + 16,
                                HandChannel + 4,
                                HandSegTable + 4,
                                HandSegment + 20};
    for (uint32_t i = 0; i < 15; ++i)
        Put32(b, 60 + 4 * i, slots[i]);
    // Strings: length, characters, terminator.
    Put32(b, 120, 9);
    std::memcpy(&b[HandVersion], "0,0,0,777", 10);
    Put32(b, 136, 2);
    std::memcpy(&b[HandVsId], "vs", 3);
    Put32(b, 144, 3);
    std::memcpy(&b[HandHipId], "hip", 4);
    Put32(b, 152, 3);
    std::memcpy(&b[HandHipName], "Hip", 4);
    // Root record.
    Put32(b, HandRoot + 0, HandVersion);
    Put32(b, HandRoot + 12, 1);        // up axis Y
    Put32(b, HandRoot + 32, 2000);     // whole-file clip end
    Put32(b, HandRoot + 36, 1);        // one animation
    Put32(b, HandRoot + 40, HandAnim);
    Put32(b, HandRoot + 48, HandSegTable);
    Put32(b, HandRoot + 148, 1);       // one visual scene
    Put32(b, HandRoot + 152, HandScene);
    // Visual scene {id, name, nodes}.
    Put32(b, HandScene + 0, HandVsId);
    Put32(b, HandScene + 8, 1);
    Put32(b, HandScene + 12, HandNode);
    // Node: id, name, scope id, position, rotation, scale, visible.
    Put32(b, HandNode + 0, HandHipId);
    Put32(b, HandNode + 4, HandHipName);
    PutF(b, HandNode + 12, 1.5f);
    PutF(b, HandNode + 16, -2.f);
    PutF(b, HandNode + 20, 3.f);
    PutF(b, HandNode + 36, 1.f); // w
    PutF(b, HandNode + 40, 1.f);
    PutF(b, HandNode + 44, 2.f);
    PutF(b, HandNode + 48, 1.f);
    Put32(b, HandNode + 52, 1);
    // Animation: samplers {1, slot}, channels {1, slot}.
    Put32(b, HandAnim + 4, 1);
    Put32(b, HandAnim + 8, HandSampler);
    Put32(b, HandAnim + 12, 1);
    Put32(b, HandAnim + 16, HandChannel);
    // Sampler: interpolate, u8 frames, input 0, float values, 3 components, output 1.
    Put32(b, HandSampler + 0, 1);
    Put32(b, HandSampler + 4, 1);
    Put32(b, HandSampler + 12, 0);
    Put32(b, HandSampler + 16, 6);
    Put32(b, HandSampler + 20, 3);
    Put32(b, HandSampler + 24, 1);
    // Channel: target "hip", type 1 (position).
    Put32(b, HandChannel + 4, HandHipId);
    Put32(b, HandChannel + 8, 1);
    // Segment table {1, slot} and the segment 0..2000 with in-image data.
    Put32(b, HandSegTable + 0, 1);
    Put32(b, HandSegTable + 4, HandSegment);
    Put32(b, HandSegment + 4, 2000);
    Put32(b, HandSegment + 8, 1);
    Put32(b, HandSegment + 20, HandKeyData);
    // Key data: 2 vectors; times at 572 (offset field 560: +12), values at 576 (field 568: +8).
    Put32(b, HandKeyData + 0, 2);
    Put32(b, HandKeyData + 4, 3);
    Put32(b, HandKeyData + 8, 12);
    Put32(b, HandKeyData + 12, 9); // value vectors count components
    Put32(b, HandKeyData + 16, 8);
    b[572] = 0, b[573] = 30, b[574] = 60;
    for (uint32_t i = 0; i < 9; ++i)
        PutF(b, 576 + 4 * i, float(i + 1));
    return b;
}

// The same model through the writer library.
inline modelfile::SModelDesc SmallModel()
{
    modelfile::SModelDesc d;
    d.wholeEnd = 2000;
    modelfile::SNodeDesc hip;
    hip.id = "hip";
    hip.name = "Hip";
    hip.position[0] = 1.5f, hip.position[1] = -2.f, hip.position[2] = 3.f;
    hip.scale[1] = 2.f;
    d.nodes.push_back(hip);
    modelfile::SAnimationDesc a;
    modelfile::SChannelDesc c;
    c.target = "hip";
    c.type = 1;
    c.timeType = 1;
    c.componentCount = 3;
    a.channels.push_back(c);
    d.animations.push_back(a);
    modelfile::SSegmentDesc s;
    s.end = 2000;
    s.vectors.push_back(modelfile::KeysU8({0, 30, 60}));
    s.vectors.push_back(modelfile::KeysF32({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3));
    d.segments.push_back(s);
    return d;
}

} // namespace test
} // namespace ov
