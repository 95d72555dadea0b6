// CMaterialRendererManager: every material renderer under a name and a 16-bit id; builds the
// 17 built-in material types on first request, hands out new and shared material instances,
// and makes the pink wire-frame fallback. The video driver makes one when it is constructed
// without one and owns it. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SIDedCollection.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

class CMaterial;
class CMaterialRenderer;
class IShader;
class IVideoDriver;

enum E_MATERIAL_TYPE
{
    EMT_UNLIT_NON_TEXTURED = 0,
    EMT_UNLIT_NON_TEXTURED_BLEND,
    EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR,
    EMT_UNLIT_NON_TEXTURED_NO_DEPTH,
    EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
    EMT_TODO,
    EMT_UNLIT_TEXTURED_BLEND,
    EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH,
    EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
    EMT_UNLIT_TEXTURED_NO_DEPTH,
    EMT_UNLIT_CUBE_MAP_NO_DEPTH,
    EMT_UNLIT_TEXTURED_BLEND_COLOR_FILTER,
    EMT_UNLIT_MULTI_TEXTURED_BLEND,
    EMT_UNLIT_TWO_TEXTURE_LERP_NO_MATRICES,
    EMT_FORCE_COMMIT_TEXTURE,
    EMT_COUNT
};

// The 17 names in value order, followed by a null entry.
const char* const* getStringsInternal(E_MATERIAL_TYPE*);

namespace detail {
namespace materialrenderermanager {

struct SProperties
{
    intrusive_ptr<CMaterial> SharedInstance;
    s32 FirstTechniqueMapColumn = -1;
    u16 BuiltInType = EMT_COUNT;
    // Forgets the built-in id of a removed built-in renderer.
    void onRemove(void* collection, unsigned short id);
};

} // namespace materialrenderermanager
} // namespace detail

class CMaterialRendererManager
    : public core::detail::SIDedCollection<intrusive_ptr<CMaterialRenderer>, unsigned short,
                                           false, detail::materialrenderermanager::SProperties>
{
public:
    explicit CMaterialRendererManager(IVideoDriver* driver);
    ~CMaterialRendererManager();

    // The renderer id of a built-in type, built on first request.
    u16 createMaterialRenderer(E_MATERIAL_TYPE type);
    // A new instance of a built-in type, or null.
    intrusive_ptr<CMaterial> createMaterialInstance(E_MATERIAL_TYPE type);
    // The renderer's shared instance (made on first request; reset restores its defaults), or
    // null for id 0xFFFF.
    intrusive_ptr<CMaterial> getMaterialInstance(u16 rendererId, bool reset);
    void clearUnusedInstance(u16 rendererId);
    void clearUnusedInstances();
    void removeAllBatchBaker();

    intrusive_ptr<IShader> createPinkWireFrameShader();
    void createPinkWireFrameRenderPass();
    u32 createPinkWireFrameTechnique(const char* techniqueName);
    intrusive_ptr<CMaterialRenderer> createPinkWireFrameMaterialRenderer(const char* rendererName);

    IVideoDriver* getVideoDriver() const { return Driver; }

private:
    friend struct detail::materialrenderermanager::SProperties;

    IVideoDriver* Driver = nullptr;
    u16 BuiltInIds[EMT_COUNT] = {};
    u16 ExistingId = 0xFFFF;
};

} // namespace video
} // namespace vantry
