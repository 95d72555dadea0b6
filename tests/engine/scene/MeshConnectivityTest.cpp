// Mesh connectivity: edges and faces built from small meshes (shared edges, welded seams,
// positions one bit apart, an edge of three faces, a trailing partial face), the file typed
// byte by byte from its record layout, round trips, and files that are short, inconsistent or
// do not fit their mesh.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CMeshConnectivity.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vantry;
using namespace vantry::scene;
using vantry::test::v3;

namespace {

typedef std::vector<u8> Bytes;

// One expected edge. The field order differs from the file's records, where the face count comes
// after the two faces.
struct SEdgeRow
{
    // The tables put the lower vertex first, whichever way a face runs along the edge.
    u16 V0, V1;
    u16 Faces;
    // F1 is compared only for edges with two faces; the other rows just fill it with 0.
    u32 F0, F1;
};

// Two triangles over four vertices sharing the edge 1-2: the file our writer must produce.
const Bytes TwoTrianglesFile = {
    4, 0, 0, 0,  // vertex count
    6, 0, 0, 0,  // index count
    5, 0, 0, 0,  // edge count
    0, 0, 1, 0,  0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 0-1: face 0
    1, 0, 2, 0,  0, 0, 0, 0,  1, 0, 0, 0,  2, 0, 0, 0, // 1-2: faces 0 and 1
    0, 0, 2, 0,  0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 0-2: face 0
    1, 0, 3, 0,  1, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 1-3: face 1
    2, 0, 3, 0,  1, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 2-3: face 1
    2, 0, 0, 0,                                       // face count
    0, 0, 1, 0, 2, 0,  2, 0, 1, 0, 3, 0,              // faces
    0x08, 0xE8, 0xFF, 0xC0,                           // end marker
};
// Edges come in the order the faces first meet them. Face 0 (0, 1, 2) gives 0-1, 1-2 and 0-2; face
// 1 (2, 1, 3) finds 1-2 again, so it adds only 1-3 and 2-3.
const SEdgeRow TwoTrianglesEdges[] = {
    {0, 1, 1, 0, 0}, {1, 2, 2, 0, 1}, {0, 2, 1, 0, 0}, {1, 3, 1, 1, 0}, {2, 3, 1, 1, 0}};

class MeshConnectivityTest : public ::testing::Test
{
protected:
    intrusive_ptr<CMeshBuffer> buffer(const std::vector<v3>& positions, const std::vector<u16>& indices)
    {
        return test::makeTriangleBuffer(Driver.get(), positions, indices);
    }
    // The second face runs along the shared edge as 2-1 where the first has 1-2, so the builder
    // has to match edges regardless of direction.
    intrusive_ptr<CMeshBuffer> twoTriangles()
    {
        return buffer({v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    }
    // Also checks that save returns the number of bytes it wrote. That check is an EXPECT because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    static Bytes saved(const CMeshConnectivity& c)
    {
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
        const u32 written = c.save(out);
        // The bytes are copied out before drop, since the buffer belongs to the file object.
        Bytes bytes(out->getBuffer(), out->getBuffer() + out->getBufferSize());
        out->drop();
        EXPECT_EQ(bytes.size(), written);
        return bytes;
    }
    // Takes the bytes by value, so the memory stays in place until the file object has been
    // dropped. The name given here is what the refusal test looks for in the log.
    static u32 load(CMeshConnectivity& c, Bytes bytes)
    {
        io::CMemoryReadFile* in =
            new io::CMemoryReadFile(bytes.data(), long(bytes.size()), "shadow.con", false);
        const u32 read = c.load(in);
        in->drop();
        return read;
    }
    static void expectEdges(const CMeshConnectivity& c, const std::vector<SEdgeRow>& rows,
                            const char* what)
    {
        // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_EQ(rows.size(), c.getEdges().size()) << what;
        for (size_t i = 0; i < rows.size(); ++i) {
            const CMeshConnectivity::SEdge& e = c.getEdges()[i];
            EXPECT_EQ(rows[i].V0, e.Vertex0) << what << " edge " << i;
            EXPECT_EQ(rows[i].V1, e.Vertex1) << what << " edge " << i;
            EXPECT_EQ(rows[i].Faces, e.FaceCount) << what << " edge " << i;
            EXPECT_EQ(rows[i].F0, e.Face0) << what << " edge " << i;
            if (rows[i].Faces == 2) {
                EXPECT_EQ(rows[i].F1, e.Face1) << what << " edge " << i;
            }
        }
    }
    static std::vector<u16> faces(const CMeshConnectivity& c)
    {
        return std::vector<u16>(c.getFaceIndices(), c.getFaceIndices() + 3 * c.getFaceCount());
    }

    intrusive_ptr<video::CNullDriver> Driver = test::makeNullDriver();
};

// Ties the builder, the writer and the reader to one independent reference, so a mistake shared by
// save and load can't cancel itself out.
TEST_F(MeshConnectivityTest, TwoTrianglesMatchTheHandTypedFile)
{
    CMeshConnectivity built(twoTriangles());
    built.creatEdgeList(false);
    expectEdges(built, {std::begin(TwoTrianglesEdges), std::end(TwoTrianglesEdges)}, "built");
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 2, 1, 3}), faces(built));
    EXPECT_EQ(TwoTrianglesFile, saved(built));
    // Four counts take 16 bytes, five edges 80, two faces 12 and the marker 4: 112 in all. This
    // checks the typed array itself.
    EXPECT_EQ(16u + 16 * 5 + 6 * 2 + 4, TwoTrianglesFile.size());

    test::CCapturingLogger log;
    CMeshConnectivity loaded(twoTriangles());
    EXPECT_EQ(TwoTrianglesFile.size(), load(loaded, TwoTrianglesFile));
    // A matching file must load without a word in the log, since count mismatches are reported
    // even though they don't stop the load.
    EXPECT_TRUE(log.messages().empty()) << log.only();
    expectEdges(loaded, {std::begin(TwoTrianglesEdges), std::end(TwoTrianglesEdges)}, "loaded");
    EXPECT_EQ(faces(built), faces(loaded));
}

TEST_F(MeshConnectivityTest, BuiltEdgeTables)
{
    // The nearest float above 1. Welding is expected to compare positions exactly, so even this
    // smallest step keeps two vertices apart.
    const f32 oneBitAbove = std::nextafter(1.f, 2.f);
    struct SCase
    {
        const char* Name;
        std::vector<v3> Positions;
        std::vector<u16> Indices;
        bool Weld;
        std::vector<SEdgeRow> Edges;
        // The faces after welding, so they can differ from Indices: in the welded quad 3, 5, 4
        // becomes 2, 5, 0.
        std::vector<u16> Faces;
        // Only an edge met by a third face warns. It keeps its first two faces and a count of 2.
        size_t Warnings;
    };
    // A quad whose diagonal corners are duplicated: vertices 3 and 4 repeat 2 and 0.
    const std::vector<v3> quad = {v3(0, 0, 0), v3(1, 0, 0), v3(1, 1, 0),
                                  v3(1, 1, 0), v3(0, 0, 0), v3(0, 1, 0)};
    // Welding the quad maps vertex 3 to 2 and 4 to 0, so the diagonal 0-2 becomes one edge with
    // two faces and six edges shrink to five. In the one-bit case vertex 4 still joins 2, but 3
    // stays apart from 1, so no edge is shared. In the three-face case the third face still adds
    // its edges 1-4 and 0-4. Eight indices make two faces, and the last two are left over.
    const SCase Cases[] = {
        {"seam without weld", quad, {0, 1, 2, 3, 5, 4}, false,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {3, 5, 1, 1, 0}, {4, 5, 1, 1, 0}, {3, 4, 1, 1, 0}},
         {0, 1, 2, 3, 5, 4}, 0},
        {"seam welded", quad, {0, 1, 2, 3, 5, 4}, true,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 2, 0, 1}, {2, 5, 1, 1, 0}, {0, 5, 1, 1, 0}},
         {0, 1, 2, 2, 5, 0}, 0},
        {"one bit apart is not welded",
         {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(oneBitAbove, 0, 0), v3(0, 1, 0), v3(1, 1, 0)},
         {0, 1, 2, 3, 4, 5}, true,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {2, 3, 1, 1, 0}, {2, 5, 1, 1, 0}, {3, 5, 1, 1, 0}},
         {0, 1, 2, 3, 2, 5}, 0},
        {"three faces on one edge",
         {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(0, -1, 0), v3(0, 0, 1)},
         {0, 1, 2, 1, 0, 3, 0, 1, 4}, false,
         {{0, 1, 2, 0, 1}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {0, 3, 1, 1, 0}, {1, 3, 1, 1, 0}, {1, 4, 1, 2, 0}, {0, 4, 1, 2, 0}},
         {0, 1, 2, 1, 0, 3, 0, 1, 4}, 1},
        {"trailing indices belong to no face",
         {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(1, 1, 0)}, {0, 1, 2, 2, 1, 3, 0, 3}, false,
         {std::begin(TwoTrianglesEdges), std::end(TwoTrianglesEdges)}, {0, 1, 2, 2, 1, 3}, 0},
    };
    for (const SCase& c : Cases) {
        // A new log for each row, made before the build, so a warning is counted against the row
        // that caused it.
        test::CCapturingLogger log;
        CMeshConnectivity con(buffer(c.Positions, c.Indices));
        con.creatEdgeList(c.Weld);
        expectEdges(con, c.Edges, c.Name);
        EXPECT_EQ(c.Faces, faces(con)) << c.Name;
        // An ASSERT, because the text check below reads the first message and needs it to exist.
        ASSERT_EQ(c.Warnings, log.messages().size()) << c.Name;
        if (c.Warnings) {
            EXPECT_EQ("Edge Warning : An edge have more than 2 faces, it might gives unexpected results.",
                      log.messages()[0].Text);
        }
    }
}

TEST_F(MeshConnectivityTest, RoundTripsThroughItsFile)
{
    // A sphere-like fan with welding: more edges and faces than the hand-typed file.
    std::vector<v3> positions;
    std::vector<u16> indices;
    for (u16 i = 0; i < 12; ++i) {
        // The angle is a multiple of 60 degrees computed from i % 6, so vertex 6 repeats vertex 0
        // bit for bit, 7 repeats 1, and so on. Exact welding depends on that; angles running on
        // past a full turn could round differently.
        const f32 a = f32(i % 6) * 1.0471976f; // the ring closes on repeated positions
        positions.push_back(v3(std::cos(a), 0, std::sin(a)));
    }
    positions.push_back(v3(0, 1, 0));
    // Each face joins two ring neighbours to the top, vertex 12. The remainder closes the ring: i
    // = 11 gives 11, 0, 12.
    for (u16 i = 0; i < 12; ++i)
        indices.insert(indices.end(), {u16(i), u16((i + 1) % 12), 12});
    intrusive_ptr<CMeshBuffer> mb = buffer(positions, indices);
    CMeshConnectivity built(mb);
    built.creatEdgeList(true);
    const Bytes file = saved(built);
    const size_t e = built.getEdges().size(), f = built.getFaceCount();
    EXPECT_EQ(16 + 16 * e + 6 * f + 4, file.size());

    CMeshConnectivity loaded(mb);
    EXPECT_EQ(file.size(), load(loaded, file));
    // Saving the loaded copy again and comparing bytes covers each field the file holds, with no
    // edge table to type out.
    EXPECT_EQ(file, saved(loaded));
    EXPECT_EQ(faces(built), faces(loaded));
}

TEST_F(MeshConnectivityTest, RefusesFilesThatAreShortOrDoNotFitTheMesh)
{
    // Overwrites bytes in a copy of the good file. The length stays 112, so a refusal comes from
    // the patched field alone.
    auto with = [](size_t at, std::initializer_list<u8> bytes) {
        Bytes b = TwoTrianglesFile;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    // The face count follows three 4-byte counts and five 16-byte edges, at offset 92, and the
    // faces start at 96.
    const size_t faceCountAt = 12 + 16 * 5;
    const size_t facesAt = faceCountAt + 4;
    struct SBad
    {
        const char* Name;
        Bytes File;
    };
    // Each row breaks one limit. 0x10000000 edges of 16 bytes wrap to 0 in 32 bits, and 0x2AAAAAAB
    // faces of 6 bytes wrap to 2, so a size check on the wrapped product would pass. Six edges are
    // within three per face, but would need a file of 128 bytes. With four vertices and two faces,
    // vertex 4 and face 2 are the first values out of range.
    const SBad Cases[] = {
        {"edge count past any array", with(8, {0, 0, 0, 0x10})},
        {"edge count past the file", with(8, {6, 0, 0, 0})},
        {"more edges than three per face", with(8, {7, 0, 0, 0})},
        {"face count whose bytes overflow 32 bits", with(faceCountAt, {0xAB, 0xAA, 0xAA, 0x2A})},
        {"more faces than the mesh has", with(faceCountAt, {3, 0, 0, 0})},
        {"face index past the vertices", with(facesAt + 10, {4, 0})},
        {"edge vertex past the vertices", with(12 + 2, {4, 0})},
        {"edge of three faces", with(12 + 12, {3, 0})},
        {"edge naming a face past the faces", with(12 + 16 + 8, {2, 0, 0, 0})},
    };
    for (const SBad& c : Cases) {
        test::CCapturingLogger log;
        CMeshConnectivity con(twoTriangles());
        // Zero is how load reports a refusal, and it must leave no partly read edges or faces
        // behind.
        EXPECT_EQ(0u, load(con, c.File)) << c.Name;
        EXPECT_TRUE(con.getEdges().empty()) << c.Name;
        EXPECT_EQ(0u, con.getFaceCount()) << c.Name;
        ASSERT_FALSE(log.messages().empty()) << c.Name;
        // The last message carries the file's name as its hint, so the log tells which file was
        // refused.
        EXPECT_EQ("shadow.con", log.messages().back().Hint) << c.Name;
    }
    // Cut anywhere, the file is refused and leaves the connectivity empty.
    for (size_t size = 0; size < TwoTrianglesFile.size(); ++size) {
        test::CCapturingLogger log;
        CMeshConnectivity con(twoTriangles());
        // Built first, so that the empty result below shows the refused load also discarded what
        // was there before.
        con.creatEdgeList(false);
        EXPECT_EQ(0u, load(con, Bytes(TwoTrianglesFile.begin(), TwoTrianglesFile.begin() + std::ptrdiff_t(size))))
            << size;
        EXPECT_TRUE(con.getEdges().empty()) << size;
        EXPECT_EQ(0u, con.getFaceCount()) << size;
    }
}

// Milder than the refusals above: a wrong vertex count, index count or end marker is logged as an
// error, yet the edges and faces stay loaded.
TEST_F(MeshConnectivityTest, LogsButKeepsCountMismatchesAndAWrongMarker)
{
    struct SCase
    {
        const char* Name;
        size_t At;
        Bytes Patch;
        const char* Message;
    };
    // The patches turn the vertex count from 4 into 5, the index count from 6 into 9, and the
    // marker's last byte from 0xC0 into 0xC1. The edge and face records are left as they were.
    const SCase Cases[] = {
        {"vertex count", 0, {5}, "Mesh Connectivity load : The vertex or index count in the file does not match the current mesh"},
        {"index count", 4, {9}, "Mesh Connectivity load : The vertex or index count in the file does not match the current mesh"},
        {"end marker", TwoTrianglesFile.size() - 1, {0xC1}, "Mesh Connectivity load : error loading the file..."},
    };
    for (const SCase& c : Cases) {
        Bytes file = TwoTrianglesFile;
        std::copy(c.Patch.begin(), c.Patch.end(), file.begin() + std::ptrdiff_t(c.At));
        test::CCapturingLogger log;
        CMeshConnectivity con(twoTriangles());
        // The full length comes back, so the return value alone doesn't reveal these mismatches;
        // only the log does.
        EXPECT_EQ(file.size(), load(con, file)) << c.Name;
        EXPECT_EQ(c.Message, log.only()) << c.Name;
        EXPECT_EQ(ELL_ERROR, log.messages().at(0).Level) << c.Name;
        EXPECT_EQ(5u, con.getEdges().size()) << c.Name;
        EXPECT_EQ(2u, con.getFaceCount()) << c.Name;
    }
}

} // namespace
