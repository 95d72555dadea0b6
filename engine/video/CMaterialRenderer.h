// CMaterialRenderer: one kind of material: up to 8 techniques, each an ordered list of render
// passes, the parameter definitions of the kind with their default values, and per pass which
// material or global parameter feeds each shader parameter. Built once by the renderer manager's
// building sequence and immutable afterwards, except for the render-state blocks of its passes
// and its default values. One allocation holds everything, the name included; it is counted by
// its first word and shared by the registry, its materials and its vertex attribute maps.
// Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SSharedString.h"
#include "engine/video/IMaterialParameters.h"
#include "engine/video/SRenderPass.h"

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IVideoDriver;

namespace detail {
namespace material_renderer_manager {

// A finished technique handed to the renderer: its name, its pass count and its passes.
struct STechniqueEntry
{
    core::SSharedString Name;
    u8 PassCount = 0;
    SRenderPass* Passes = nullptr;
};

// The finished techniques of a renderer under construction, in order (at most 8).
struct STechniqueList
{
    static const u8 MaxTechniques = 8;
    STechniqueEntry Entries[MaxTechniques];
    u8 Count = 0;
};

} // namespace material_renderer_manager
} // namespace detail

class CMaterialRenderer
    : public detail::IMaterialParameters<CMaterialRenderer,
                                         ISharedMemoryBlockHeader<CMaterialRenderer>>
{
public:
    struct STechnique
    {
        core::SSharedString Name;
        u8 PassCount;
        SRenderPass* Passes;
    };

    static const bool MarksDirty = false;

    // A new renderer (count 1), or null when the heap yields no memory. bindings holds, for each
    // pass that has bindings (a non-null ParameterIds in the list), one id per bindable shader
    // parameter: a definition index, 0x8000 plus a global parameter id, or 0xFFFF for a shader
    // parameter left unbound. The caller keeps what it passes; the renderer copies it.
    static intrusive_ptr<CMaterialRenderer>
    allocate(IVideoDriver* driver, unsigned short id, const char* name,
             const detail::material_renderer_manager::STechniqueList& techniques,
             unsigned short definitionCount, const SShaderParameterDef* const* definitions,
             unsigned int parameterBlockSize, unsigned short bindingCount,
             const unsigned short* bindings);

    ~CMaterialRenderer();
    CMaterialRenderer(const CMaterialRenderer&) = delete;
    CMaterialRenderer& operator=(const CMaterialRenderer&) = delete;

    // The allocation is freed with the global delete, unsized: it is larger than the class.
    static void operator delete(void* block) { ::operator delete(block); }

    // Index of the technique of that name, 255 when none; never interns name.
    unsigned char getTechniqueID(const char* name) const;
    // Index of the first definition from first on with that semantic or name; 0xFFFF when none.
    unsigned short getParameterID(E_SHADER_PARAMETER_TYPE type, unsigned short first) const;
    unsigned short getParameterID(const char* name, unsigned short first) const;

    // Copies the block into the pass and marks it dirty, unless the block is the same.
    void setRenderState(unsigned char technique, unsigned char pass,
                        const detail::renderpass::SRenderState& state);
    // Distinct Light definitions the pass binds.
    unsigned short getBindedLightCount(unsigned char technique, unsigned char pass) const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    // Refreshes the default values and the passes' render states; nothing else is read.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    const char* getName() const { return Name; }
    unsigned short getID() const { return ID; }
    IVideoDriver* getVideoDriver() const { return Driver; }
    // The registry clears it when it goes, so that a renderer outliving the driver leaves it.
    void setVideoDriver(IVideoDriver* driver) { Driver = driver; }
    u8 getTechniqueCount() const { return TechniqueCount; }
    const STechnique& getTechnique(u8 technique) const { return Techniques[technique]; }
    SRenderPass& getPass(u8 technique, u8 pass) { return Techniques[technique].Passes[pass]; }
    const SRenderPass& getPass(u8 technique, u8 pass) const
    {
        return Techniques[technique].Passes[pass];
    }
    u8 getPassCount(u8 technique) const { return Techniques[technique].PassCount; }
    IShader* getPassShader(u8 technique, u8 pass) const
    {
        return Techniques[technique].Passes[pass].Shader.get();
    }
    bool isPassDirty(u8 technique, u8 pass) const
    {
        return Techniques[technique].Passes[pass].Dirty != 0;
    }
    unsigned short getParameterID(u32 type, unsigned short first) const
    {
        return getParameterID(E_SHADER_PARAMETER_TYPE(type), first);
    }
    s32 getReferenceCount() const { return ReferenceCounter; }
    // Position of a technique's first pass among all passes of the renderer.
    u32 getFirstPassIndex(u8 technique) const { return u32(Techniques[technique].Passes - Passes); }
    u32 getTotalPassCount() const { return TotalPassCount; }
    u16 getParameterDefCount() const { return ParameterDefCount; }
    u32 getParameterBlockSize() const { return ParameterBlockSize; }

    // The parameter block interface.
    const SShaderParameterDef* getParameterDef(u16 id) const
    {
        return id < ParameterDefCount ? &ParameterDefs[id] : nullptr;
    }
    u8* getParameterBlock() { return DefaultValues; }
    const u8* getParameterBlock() const { return DefaultValues; }
    void setDirty() {}
    template <class F>
    void forEachParameterId(F f) const
    {
        for (u16 i = 0; i < ParameterDefCount; ++i)
            f(i);
    }

private:
    CMaterialRenderer(IVideoDriver* driver, unsigned short id, const char* name,
                      const detail::material_renderer_manager::STechniqueList& techniques,
                      unsigned short totalPassCount, unsigned short definitionCount,
                      const SShaderParameterDef* const* definitions,
                      unsigned int parameterBlockSize, const unsigned short* bindings,
                      u8* storage);

    void buildBindings(SRenderPass& pass, const unsigned short* ids, u16* storage) const;

    IVideoDriver* Driver;
    const char* Name;
    unsigned short ID;
    u16 ParameterDefCount;
    u8 TechniqueCount;
    u32 ParameterBlockSize;
    u32 TotalPassCount;
    STechnique* Techniques;
    SRenderPass* Passes;
    SShaderParameterDef* ParameterDefs;
    u8* DefaultValues;
};

} // namespace video
} // namespace vantry
