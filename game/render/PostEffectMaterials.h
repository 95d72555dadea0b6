// The materials of the full-screen effects: one new material instance per request, built from
// the named effect of the model file "PostEffect.bdae". The render-to-texture objects and the
// post effects take their materials here. A missing file or effect answers null (logged once
// per name): callers draw with no material then. Tests and tools may install a source of
// their own (materials built in code). Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CMaterial.h"

#include <functional>

namespace vantry {
namespace video {
class IVideoDriver;
}
} // namespace vantry

using PostEffectMaterialSource = std::function<vantry::intrusive_ptr<vantry::video::CMaterial>(
    vantry::video::IVideoDriver* driver, const char* effectName)>;

// The model file the effects come from.
extern const char* const PostEffectFileName;

// A new material of the named effect, or null when the effect cannot be had.
vantry::intrusive_ptr<vantry::video::CMaterial> CreatePostEffectMaterial(
    vantry::video::IVideoDriver* driver, const char* effectName);

// Replaces the source (an empty function restores the model file); returns the previous one.
PostEffectMaterialSource SetPostEffectMaterialSource(PostEffectMaterialSource source);
