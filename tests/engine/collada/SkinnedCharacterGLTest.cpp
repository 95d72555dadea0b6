// The skinned-character picture on the OpenGL ES driver (Mesa): the written walking character,
// built by scene construction and drawn by the scene manager at three times of its walk, looks
// the same skinned on the processor and from a bone texture or a matrix palette (and from dual
// quaternions where every vertex follows one joint, which they blend as matrices do, also when
// the character is written a hundred times larger with a bind shape that scales it back): outside
// a one-pixel band around the silhouettes (the outline and where the strip folds over itself)
// no channel differs by more than 2 levels, and that band is under 1% of the pixels. The picture itself has a drawn leg in each of its panels.
#include "tests/support/GLTestContext.h"
#include "tools/skindemo/SkinDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vantry;
using collada::CSkinnedMesh;

namespace {

class SkinnedCharacterGL : public testsupport::GLTest
{
};

bool lit(const video::CImage& image, int x, int y)
{
    const u8* p = image.getData() + size_t(y) * image.getPitch() + 3 * size_t(x);
    return p[0] | p[1] | p[2];
}

// True when a 4-neighbour's colour differs from the pixel's by more than 2 levels.
bool edgeAt(const video::CImage& image, int x, int y)
{
    const u8* p = image.getData() + size_t(y) * image.getPitch() + 3 * size_t(x);
    const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : offsets) {
        const u8* q = image.getData() + size_t(y + o[1]) * image.getPitch() + 3 * size_t(x + o[0]);
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(p[k]) - int(q[k])) > 2)
                return true;
    }
    return false;
}

} // namespace

TEST_F(SkinnedCharacterGL, EveryTechniqueDrawsTheWalkAsTheProcessorDoes)
{
    skindemo::CSkinDemo demo("skinpicture");
    ASSERT_TRUE(demo.isOpen());
    struct SCase
    {
        const char* technique;
        CSkinnedMesh::E_TECHNIQUE expected;
        const char* file;
    };
    const SCase cases[] = {{"texture", CSkinnedMesh::ET_BONE_TEXTURE, "character.bdae"},
                           {"matrices", CSkinnedMesh::ET_MATRIX_PALETTE, "character.bdae"},
                           {"quaternions", CSkinnedMesh::ET_QUATERNION_PALETTE, "rigid.bdae"},
                           {"quaternions", CSkinnedMesh::ET_QUATERNION_PALETTE, "scaled.bdae"},
                           {"matrices", CSkinnedMesh::ET_MATRIX_PALETTE, "scaled.bdae"}};
    const int w = skindemo::Width, h = skindemo::Height;
    for (u32 ms : skindemo::Times) {
        for (const SCase& c : cases) {
            const intrusive_ptr<video::CImage> reference = demo.frame(c.file, "software", ms);
            ASSERT_TRUE(reference) << ms;
            EXPECT_EQ(CSkinnedMesh::ET_SOFTWARE, demo.getUsedTechnique()) << c.file;
            int covered = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    covered += lit(*reference, x, y);
            // The leg covers a part of the picture: not a speck, not everything.
            EXPECT_GT(covered, 5000) << ms;
            EXPECT_LT(covered, w * h / 4) << ms;

            const intrusive_ptr<video::CImage> image = demo.frame(c.file, c.technique, ms);
            ASSERT_TRUE(image) << c.technique;
            EXPECT_EQ(c.expected, demo.getUsedTechnique()) << c.technique;
            int band = 0, far = 0;
            for (int y = 1; y + 1 < h; ++y) {
                for (int x = 1; x + 1 < w; ++x) {
                    const u8* a = image->getData() + size_t(y) * image->getPitch() + 3 * size_t(x);
                    const u8* b =
                        reference->getData() + size_t(y) * reference->getPitch() + 3 * size_t(x);
                    int worst = 0;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
                    if (worst <= 2)
                        continue;
                    // The band: pixels at an edge of the reference, where the leg meets the
                    // ground or where its strip folds over itself (colour steps).
                    (edgeAt(*reference, x, y) ? band : far) += 1;
                }
            }
            EXPECT_EQ(0, far) << c.technique << " " << c.file << " at " << ms;
            EXPECT_LT(band, w * h / 100) << c.technique << " " << c.file << " at " << ms;
        }
    }

    // The picture: every panel shows the leg on its black panel over the grey ground.
    const intrusive_ptr<video::CImage> picture = demo.picture();
    ASSERT_TRUE(picture);
    const int rows = skindemo::Rows;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 4; ++column) {
            int coloured = 0;
            for (int y = row * h / rows + 4; y < (row + 1) * h / rows - 4; ++y)
                for (int x = column * w / 4 + 4; x < (column + 1) * w / 4 - 4; ++x) {
                    const u8* p = picture->getData() + size_t(y) * picture->getPitch() + 3 * size_t(x);
                    // Normal colours are never grey: a channel stands out.
                    coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 30;
                }
            EXPECT_GT(coloured, 200) << "row " << row << " column " << column;
        }
}
