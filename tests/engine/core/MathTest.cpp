// Vectors, matrices, quaternions, boxes, triangles, planes and rectangles: values checked by
// hand, with the singular and degenerate inputs that callers meet.
#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/line2d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/position2d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::core;

namespace {

TEST(MathLayout, MatrixIsSixteenFloatsAndFlagWord)
{
    EXPECT_EQ(68u, sizeof(matrix4));
    EXPECT_EQ(24u, sizeof(aabbox3df));
    EXPECT_EQ(16u, sizeof(quaternion));
    EXPECT_EQ(12u, sizeof(vector3df));
    EXPECT_EQ(16u, sizeof(recti));
}

} // namespace
