// The engine's heap sort, numbers as text and the bounding box of raw vertex data.
#include "engine/core/NumberText.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/computeBoundingBox.h"
#include "engine/core/heapsort.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::core;

namespace {

// A key with only operator<: the sort may use nothing else. The payload shows that elements
// travel whole.
struct SKeyed
{
    int key;
    int payload;
    bool operator<(const SKeyed& other) const { return key < other.key; }
};

TEST(MathHeapSort, SmallCasesByHand)
{
    int three[] = {3, 1, 2};
    heapsort(three, 3);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), std::vector<int>(three, three + 3));

    SKeyed equal[5] = {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}};
    heapsort(equal, 5);
    std::vector<int> payloads;
    for (const SKeyed& e : equal) {
        EXPECT_EQ(7, e.key);
        payloads.push_back(e.payload);
    }
    std::sort(payloads.begin(), payloads.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), payloads);

    int one[] = {42};
    heapsort(one, 1);
    EXPECT_EQ(42, one[0]);
    int untouched[] = {5, 4};
    heapsort(untouched, 0);  // a size of 0 sorts nothing
    EXPECT_EQ(5, untouched[0]);
    heapsort(untouched, -3);
    EXPECT_EQ(5, untouched[0]);
    heapsort(untouched, 2);
    EXPECT_EQ(4, untouched[0]);
}

TEST(MathHeapSort, AgreesWithStandardSortOnRandomArrays)
{
    platform::SRand(1234);
    for (int size = 0; size <= 70; ++size) {
        for (int round = 0; round < 4; ++round) {
            // Few distinct keys in some rounds, so that ties are common.
            const int range = round % 2 == 0 ? 8 : 100000;
            std::vector<SKeyed> data;
            for (int i = 0; i < size; ++i)
                data.push_back({platform::Rand() % range, i});
            std::vector<SKeyed> expected = data;
            std::stable_sort(expected.begin(), expected.end());
            heapsort(data.data(), size);
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(expected[i].key, data[i].key) << "size " << size << ", index " << i;
            // A permutation of the input: every payload once.
            std::vector<int> seen(size, 0);
            for (const SKeyed& e : data)
                ++seen[e.payload];
            EXPECT_EQ(std::vector<int>(size, 1), seen) << "size " << size;
        }
    }
}

TEST(MathNumberText, FormatsIntegersAndFloats)
{
    EXPECT_EQ("-2147483648", std::string(int2stringc(-2147483647 - 1).c_str()));
    EXPECT_EQ("2147483647", std::string(int2stringc(2147483647).c_str()));
    EXPECT_EQ("0", std::string(int2stringc(0).c_str()));
    EXPECT_EQ(L"0", std::wstring(int2stringw(0).c_str()));
    EXPECT_EQ(L"-2147483648", std::wstring(int2stringw(-2147483647 - 1).c_str()));
    EXPECT_EQ(L"0.500000", std::wstring(float2stringw(0.5f).c_str()));
    EXPECT_EQ(L"-1.250000", std::wstring(float2stringw(-1.25f).c_str()));
    EXPECT_EQ(L"0.000000", std::wstring(float2stringw(1e-9f).c_str()));
    // Large values are printed in full, not cut off or left as garbage.
    EXPECT_EQ(L"999999988484154753734934528.000000",
              std::wstring(float2stringw(1e27f).c_str()));
    EXPECT_EQ(L"-340282346638528859811704183484516925440.000000",
              std::wstring(float2stringw(-3.4028234663852886e38f).c_str()));
}

TEST(MathNumberText, ScratchTextGoesBackToTheProcessBuffers)
{
    ASSERT_EQ(0, setProcessBufferHeapSize(0x10000));
    const int available = getProcessBufferHeapAvailableMemory();
    EXPECT_EQ("12", std::string(int2stringc(12).c_str()));
    EXPECT_EQ(L"-7", std::wstring(int2stringw(-7).c_str()));
    EXPECT_EQ(L"2.000000", std::wstring(float2stringw(2.0f).c_str()));
    EXPECT_EQ(available, getProcessBufferHeapAvailableMemory());
    EXPECT_EQ(0, dumpProcessBufferAllocations(nullptr, ELL_INFORMATION));

    // No area and no excess allowed: no scratch text, so an empty result rather than a crash.
    ASSERT_EQ(0, setProcessBufferHeapSize(0));
    setProcessBufferHeapExcessEnabled(false);
    EXPECT_TRUE(int2stringc(12).empty());
    EXPECT_TRUE(int2stringw(12).empty());
    EXPECT_TRUE(float2stringw(1.0f).empty());
    setProcessBufferHeapExcessEnabled(true);
}

// Writes vertices of one component type with a stride of componentBytes * components + pad.
template <class C>
std::vector<u8> Vertices(const std::vector<std::vector<C>>& vertices, u32 stride)
{
    std::vector<u8> bytes(vertices.size() * stride + 16, 0xAB);
    for (size_t v = 0; v < vertices.size(); ++v)
        std::memcpy(&bytes[v * stride], vertices[v].data(), vertices[v].size() * sizeof(C));
    return bytes;
}

TEST(MathVertexBounds, TableOfTypes)
{
    aabbox3df box;

    // Unsigned bytes, three components: (10, 200, 5) and (250, 20, 5).
    const std::vector<u8> ub = Vertices<u8>({{10, 200, 5}, {250, 20, 5}}, 4);
    computeBoundingBox(ub.data(), video::EVAVT_UBYTE, 3, 4, 2, box);
    EXPECT_EQ(vector3df(10, 20, 5), box.MinEdge);
    EXPECT_EQ(vector3df(250, 200, 5), box.MaxEdge);

    // Two components: Z of both corners is 0.
    computeBoundingBox(ub.data(), video::EVAVT_UBYTE, 2, 4, 2, box);
    EXPECT_EQ(vector3df(10, 20, 0), box.MinEdge);
    EXPECT_EQ(vector3df(250, 200, 0), box.MaxEdge);

    // The same bytes read as signed: 200 is -56 and 250 is -6, compared as signed.
    computeBoundingBox(ub.data(), video::EVAVT_BYTE, 3, 4, 2, box);
    EXPECT_EQ(vector3df(-6, -56, 5), box.MinEdge);
    EXPECT_EQ(vector3df(10, 20, 5), box.MaxEdge);

    // Shorts with four components (the fourth ignored) and an odd stride.
    const std::vector<u8> s = Vertices<s16>({{-300, 7, 1, 999}, {5, -8, 2, -999}, {0, 0, 3, 0}}, 9);
    computeBoundingBox(s.data(), video::EVAVT_SHORT, 4, 9, 3, box);
    EXPECT_EQ(vector3df(-300, -8, 1), box.MinEdge);
    EXPECT_EQ(vector3df(5, 7, 3), box.MaxEdge);
    computeBoundingBox(s.data(), video::EVAVT_USHORT, 3, 9, 3, box);
    EXPECT_EQ(vector3df(0, 0, 1), box.MinEdge);
    EXPECT_EQ(vector3df(65236, 65528, 3), box.MaxEdge);

    const std::vector<u8> i = Vertices<s32>({{-70000, 1, 2}, {70000, -1, -2}}, 12);
    computeBoundingBox(i.data(), video::EVAVT_INT, 3, 12, 2, box);
    EXPECT_EQ(vector3df(-70000, -1, -2), box.MinEdge);
    EXPECT_EQ(vector3df(70000, 1, 2), box.MaxEdge);
    computeBoundingBox(i.data(), video::EVAVT_UINT, 1, 12, 2, box);
    EXPECT_EQ(vector3df(70000, 0, 0), box.MinEdge);
    EXPECT_EQ(vector3df(4294897296.0f, 0, 0), box.MaxEdge);

    const std::vector<u8> f = Vertices<f32>({{0.5f, -1, 2}, {-0.25f, 3, 2}, {1, 1, -8}}, 20);
    computeBoundingBox(f.data(), video::EVAVT_FLOAT, 3, 20, 3, box);
    EXPECT_EQ(vector3df(-0.25f, -1, -8), box.MinEdge);
    EXPECT_EQ(vector3df(1, 3, 2), box.MaxEdge);
    // One vertex: a point box.
    computeBoundingBox(f.data(), video::EVAVT_FLOAT, 3, 20, 1, box);
    EXPECT_EQ(box.MinEdge, box.MaxEdge);
    EXPECT_EQ(vector3df(0.5f, -1, 2), box.MinEdge);
}

TEST(MathVertexBounds, NoVerticesAndUnknownType)
{
    const std::vector<u8> ub = Vertices<u8>({{10, 200, 5}}, 3);
    aabbox3df box(vector3df(1, 2, 3), vector3df(4, 5, 6));
    computeBoundingBox(ub.data(), video::E_VERTEX_ATTRIBUTE_VALUE_TYPE(7), 3, 3, 1, box);
    EXPECT_EQ(vector3df(1, 2, 3), box.MinEdge);
    EXPECT_EQ(vector3df(4, 5, 6), box.MaxEdge);

    computeBoundingBox(nullptr, video::EVAVT_FLOAT, 3, 12, 0, box);
    EXPECT_EQ(vector3df(0, 0, 0), box.MinEdge);
    EXPECT_EQ(vector3df(0, 0, 0), box.MaxEdge);

    EXPECT_STREQ("Unsigned Short", video::VertexAttributeValueTypeNames[video::EVAVT_USHORT]);
    EXPECT_STREQ("Float", video::VertexAttributeValueTypeNames[video::EVAVT_FLOAT]);
}

} // namespace
