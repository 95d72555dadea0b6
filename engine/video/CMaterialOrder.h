// The order and equality of materials that the scene manager sorts its render lists by, and the
// blending test that decides between the solid and the transparent pass. Both compare the
// materials' current techniques.
#pragma once

#include "engine/video/CMaterial.h"

namespace vantry {
namespace video {

// Same hash code and pass count, each pass with the same shader and render-state block, and
// equal parameter values.
bool operator==(const CMaterial& a, const CMaterial& b);
inline bool operator!=(const CMaterial& a, const CMaterial& b) { return !(a == b); }
// Lower hash code first; with equal hashes fewer passes first; then the values' own order.
bool operator<(const CMaterial& a, const CMaterial& b);
// True when the first pass of the current technique blends (the "BlendEnable" bit).
bool isTransparent(const CMaterial& material);

} // namespace video
} // namespace vantry
