// CMaterialRendererManager: every material renderer under a name and a 16-bit id; builds
// renderers in one begin-end sequence (techniques, passes, parameters, bindings, then deduction,
// numbering and flattening at the end), builds the 17 built-in material types on first request,
// hands out new and shared material instances, makes the pink wire-frame fallback, and keeps the
// technique-map table. The video driver makes one when it is constructed without one and owns
// it. Main thread only; one renderer is built at a time.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SIDedCollection.h"
#include "engine/core/SSharedString.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/SRenderPass.h"

#include <map>

namespace vantry {
namespace io {
class IReadFile;
} // namespace io

namespace collada {
class CColladaFactory;
} // namespace collada

namespace video {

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
    // The renderer's first column in the technique-map table, -1 until a load numbers it.
    s32 FirstTechniqueMapColumn = -1;
    u16 BuiltInType = EMT_COUNT;
    // The pink wire frame stands in for a built-in type whose effect could not be loaded, or
    // the effect lost its pass to a shader that failed: the type draws nothing usable.
    bool Fallback = false;
    // Forgets the built-in id of a removed built-in renderer.
    void onRemove(void* collection, unsigned short id);
};

} // namespace materialrenderermanager
} // namespace detail

// A handle to a technique or a parameter of the renderer under construction; 0 is none. Valid
// only while that renderer is under construction.
typedef const void* STemporaryID;

class CMaterialRendererManager
    : public core::detail::SIDedCollection<intrusive_ptr<CMaterialRenderer>, unsigned short,
                                           false, detail::materialrenderermanager::SProperties>
{
public:
    typedef core::detail::SIDedCollection<intrusive_ptr<CMaterialRenderer>, unsigned short, false,
                                          detail::materialrenderermanager::SProperties>
        Collection;
    class CMaterialTechniqueMapLoadState;
    struct SCreationState;

    explicit CMaterialRendererManager(IVideoDriver* driver);
    ~CMaterialRendererManager();
    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    // --- Registry and instances --------------------------------------------------------------

    // The renderer id of a built-in type, built (with every other missing type) on first request.
    u16 createMaterialRenderer(E_MATERIAL_TYPE type);
    // True when the built-in type (built on request) is drawn by the pink wire frame, or by
    // nothing, because its effect or its shaders could not be loaded: a program can tell that
    // it has nothing to draw with.
    bool isBuiltInFallback(E_MATERIAL_TYPE type);
    // A new instance of a built-in type, or null.
    intrusive_ptr<CMaterial> createMaterialInstance(E_MATERIAL_TYPE type);
    // The renderer's shared instance (made on first request; reset restores its defaults), or
    // null for id 0xFFFF.
    intrusive_ptr<CMaterial> getMaterialInstance(u16 rendererId, bool reset);
    void clearUnusedInstance(u16 rendererId);
    void clearUnusedInstances();
    // Drops the manager's reference to every shared instance (its driver is going away: the
    // instances' textures must be released while that driver is still whole).
    void releaseSharedInstances();
    void removeAllBatchBaker();

    // The driver's pink shader ("Pink Bad Shader"), or null for a driver kind without one.
    intrusive_ptr<IShader> createPinkWireFrameShader();
    // Adds a pink pass to the open technique; without a pink shader nothing is added.
    void createPinkWireFrameRenderPass();
    STemporaryID createPinkWireFrameTechnique(const char* techniqueName);
    intrusive_ptr<CMaterialRenderer> createPinkWireFrameMaterialRenderer(const char* rendererName);

    // --- Building a renderer -----------------------------------------------------------------

    bool beginMaterialRenderer(const char* name, bool exactName);
    bool beginTechnique(const char* name, bool exactName);
    // A null shader adds a pink pass instead and answers false.
    bool addRenderPass(const intrusive_ptr<const IShader>& shader,
                       const detail::renderpass::SRenderState& passState,
                       const detail::material::SRenderState& materialState);
    bool addRenderPass(unsigned short shaderId, const detail::renderpass::SRenderState& passState,
                       const detail::material::SRenderState& materialState);
    bool addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& passState,
                       const detail::material::SRenderState& materialState);
    // Semantic, value type and array size may be unknown (255, 255, 0xFFFFFFFF): they are then
    // deduced from the shaders when the renderer ends.
    STemporaryID addParameterInternal(const core::SSharedString& name,
                                      E_SHADER_PARAMETER_TYPE type,
                                      E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                      unsigned int arraySize, bool failIfExists);
    STemporaryID getParameterIDInternal(const core::SSharedString& name) const;
    // The finished technique of that name, or 0 (a name never interned is never found).
    STemporaryID getTechniqueID(const char* name) const;
    bool isCreatingTechnique(const char* message) const;
    bool isCreatingMaterialRenderer() const { return Creation != nullptr; }

    bool bindParameter(STemporaryID parameter, E_SHADER_PARAMETER_TYPE type,
                       STemporaryID technique, unsigned char pass, unsigned short shaderParameter,
                       E_SHADER_STAGE stage);
    // The core binding step (the pass is one of the renderer under construction).
    bool bindParameter(const SShaderParameterDef* definition, unsigned short globalId,
                       E_SHADER_PARAMETER_TYPE type, SRenderPass& pass,
                       unsigned short shaderParameter, E_SHADER_STAGE stage);
    bool bindGlobalParameter(unsigned short globalId, STemporaryID technique, unsigned char pass,
                             unsigned short shaderParameter, E_SHADER_STAGE stage);
    bool bindGlobalParameter(unsigned short globalId, E_SHADER_PARAMETER_TYPE type,
                             STemporaryID technique, unsigned char pass,
                             unsigned short shaderParameter, E_SHADER_STAGE stage);
    // Binds one shader parameter by its semantic; answers the new light counter.
    unsigned short autoAddAndBindParameter(SRenderPass& pass, unsigned short shaderParameter,
                                           E_SHADER_STAGE stage, unsigned short lightCounter,
                                           unsigned short materialLights);
    STemporaryID endTechnique(bool autoBind, unsigned short materialLights);
    // The new renderer's id (or, after a refused exact-name begin, the existing one's).
    u16 endMaterialRenderer();
    void clearCreationState();

    // The finished technique behind a handle, or null.
    const detail::material_renderer_manager::STechniqueEntry* getTechnique(STemporaryID id) const;
    // The parameter definition behind a handle, or null.
    const SShaderParameterDef* getParameterDef(STemporaryID id) const;

    // --- Technique maps ----------------------------------------------------------------------

    // Loads a technique-maps file into the table (effects named by "url" are built with the
    // factory); false when the file cannot be read as one.
    bool loadMaterialTechniqueMaps(io::IReadFile* file, collada::CColladaFactory* factory);
    bool loadMaterialTechniqueMaps(const char* fileName, collada::CColladaFactory* factory);
    // The id of a map (kind 0) or group (kind 1) name; 0xFFFFFFFF when unknown.
    u32 getNameID(const char* name, int kind) const;
    // The row pointers of a map (one per group, null for a pair without a row), or null.
    const u8* const* getTechniqueMapRows(u32 mapId) const;
    u32 getTechniqueMapGroupCount() const { return u32(GroupNames.size()); }
    u32 getTechniqueMapCount() const { return u32(MapNames.size()); }
    u32 getTechniqueMapColumnCount() const { return ColumnCount; }
    // The first column of a renderer of this registry, -1 when it has none.
    s32 getTechniqueMapColumn(const CMaterialRenderer* renderer) const;

    IVideoDriver* getVideoDriver() const { return Driver; }
    u16 getBuiltInId(E_MATERIAL_TYPE type) const { return BuiltInIds[type]; }

private:
    friend struct detail::materialrenderermanager::SProperties;
    friend class CMaterialTechniqueMapLoadState;

    typedef std::map<core::SSharedString, u32> NameIdMap;

    struct SBindingSlot;
    struct SPassSlots;

    bool addPassInternal(const intrusive_ptr<const IShader>& shader,
                         const detail::renderpass::SRenderState& passState);
    SPassSlots* findSlots(const SRenderPass& pass);
    bool bindCore(const SShaderParameterDef* definition, void* materialDefinition,
                  unsigned short globalId, E_SHADER_PARAMETER_TYPE type, SRenderPass& pass,
                  SPassSlots& slots, unsigned short shaderParameter, E_SHADER_STAGE stage);
    bool bindGlobalOnPass(unsigned short globalId, E_SHADER_PARAMETER_TYPE type,
                          SRenderPass& pass, unsigned short shaderParameter, E_SHADER_STAGE stage);
    STemporaryID makeTechnique(bool keepEmpty);
    void deduceAndBindLate();
    u16 finishRenderer();
    void freeTechniqueMapTable();

    IVideoDriver* Driver = nullptr;
    u16 BuiltInIds[EMT_COUNT] = {};
    NameIdMap MapNames;
    NameIdMap GroupNames;
    // The finished technique-map table: row pointers (map-major), the rows, and the names.
    u8* TechniqueMapBlock = nullptr;
    u32 ColumnCount = 0;
    SCreationState* Creation = nullptr;
    u16 ExistingId = 0xFFFF;
    bool BuildingPinkRenderer = false;
    bool ReportedNoPinkShader = false;
};

} // namespace video
} // namespace vantry
