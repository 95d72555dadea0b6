// A four-vertex screen quad of 20-byte vertices (position x, y, 0; texture coordinate u, v) in
// one static vertex buffer, drawn as a non-indexed triangle strip. Shared by the
// render-to-texture overlay and the post effects' full-screen quads.
#pragma once

#include "engine/core/rect.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace video {
class IVideoDriver;
}
} // namespace vantry

namespace screenquad {

// The streams of a new quad: corners (x1, y1), (x1, y0), (x0, y1), (x0, y0) of position with
// the matching corners of uv. Null without a driver.
vantry::intrusive_ptr<vantry::video::CVertexStreams> Create(
    vantry::video::IVideoDriver* driver, const vantry::core::rect<float>& position,
    const vantry::core::rect<float>& uv);
// Rewrites the vertices of a quad made by Create.
void Write(const vantry::intrusive_ptr<vantry::video::CVertexStreams>& quad,
           const vantry::core::rect<float>& position, const vantry::core::rect<float>& uv);
// Draws the quad with the driver's current material and depth writes off (restored after).
void Draw(vantry::video::IVideoDriver* driver,
          const vantry::intrusive_ptr<vantry::video::CVertexStreams>& quad, bool depthWritesOff);

} // namespace screenquad
