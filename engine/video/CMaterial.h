// CMaterial: an instance of a material renderer: its own value for every parameter of the
// renderer, the technique to draw with, and one cached 32-bit hash code per technique by which
// the scene manager sorts and groups draws (shader byte, texture hash, render-state nibble, value
// hash). One allocation holds the fields, the values and the hash codes; it is counted by its
// first word. Copies for dynamic batching live in the process buffers and are not counted.
// Main thread only.
#pragma once

#include "engine/video/CMaterialRenderer.h"

#include <cstddef>

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class CMaterial
    : public detail::IMaterialParameters<CMaterial, ISharedMemoryBlockHeader<CMaterial>>
{
public:
    struct SStateWithoutRenderState
    {
        u8 Technique;
        // Bit t: the values changed since the driver last committed technique t.
        u8 ParametersDirty;
        // Bit t: hash code t must be recomputed before use.
        u8 HashDirty;
        // The row of the driver's technique-map table that translates the technique.
        u8 TechniqueMapSlot;
    };

    static const bool MarksDirty = true;

    // A material with the renderer's default values, technique 0 and every dirty bit set; the
    // third argument has no effect. Null when the heap yields no memory.
    static intrusive_ptr<CMaterial> allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                             const char* name, unsigned char unused);
    // values null: the renderer's default values.
    static intrusive_ptr<CMaterial> allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                             const char* name,
                                             const SStateWithoutRenderState& state,
                                             const unsigned char* values,
                                             const detail::material::SRenderState* renderStates);
    // The same material in the process buffers, count 0: its owner destroys it with
    // destroyProcessBufferHeap. Null when no buffer could be had.
    static CMaterial* allocateProcessBufferHeap(const intrusive_ptr<CMaterialRenderer>& renderer,
                                                const char* name,
                                                const SStateWithoutRenderState& state,
                                                const unsigned char* values,
                                                const detail::material::SRenderState* renderStates);
    // Runs the destructor of a material from the process buffers and gives its block back.
    static void destroyProcessBufferHeap(CMaterial* material);

    // Copies with the same renderer, state, values and hash codes (name null: the source's).
    intrusive_ptr<CMaterial> clone(const char* name) const;
    CMaterial* cloneHeap(const char* name) const;

    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // The allocation is larger than the class: freed with the global delete, unsized.
    static void operator delete(void* block) { ::operator delete(block); }

    // Replaces the values (null: the renderer's defaults), releasing the old references first
    // when dropOld is set; the render states are ignored.
    void init(const unsigned char* values, const detail::material::SRenderState* renderStates,
              bool dropOld);
    // Back to the renderer's defaults and technique 0; every hash becomes dirty.
    void reset(const detail::material::SRenderState* renderStates);

    // The technique to draw with: translated by the driver's active technique map, if any.
    unsigned char getTechnique() const;
    void setTechnique(unsigned char technique) { State.Technique = technique; }
    void setTechniqueMapSlot(unsigned char slot) { State.TechniqueMapSlot = slot; }

    static unsigned int getRenderStateBlockSize(const CMaterialRenderer&) { return 0; }
    void setRenderStateInternal(unsigned char, unsigned char, const detail::material::SRenderState&)
    {
    }

    // Hash code of technique t, recomputed first when dirty; 0xFFFFFFFF when the current
    // technique has more than one pass.
    unsigned int getHashCode(unsigned char technique) const;
    void updateHashCode(unsigned char technique) const;
    void updateParametersHashCode(unsigned char technique) const;
    void updateRenderStateHashCode(unsigned char technique) const;

    // True when this material orders before other over the first passCount passes.
    bool compare(unsigned char technique, unsigned char passCount, const CMaterial& other,
                 unsigned char otherTechnique) const;
    // True when the values bound by the first passCount passes are equal.
    bool areParametersEqual(unsigned char technique, unsigned char passCount,
                            const CMaterial& other, unsigned char otherTechnique) const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    // Reads the base technique (an unknown one keeps the current technique) and the values.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    const intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const { return Renderer; }
    const core::SSharedString& getName() const { return Name; }
    const SStateWithoutRenderState& getState() const { return State; }
    u8 getParametersDirtyMask() const { return State.ParametersDirty; }
    // The parameters-dirty mask under the driver's names.
    u8 getDirtyMask() const { return State.ParametersDirty; }
    void setDirtyMask(u8 mask) { State.ParametersDirty = mask; }
    u8 getHashDirtyMask() const { return State.HashDirty; }
    // The driver clears bit t once it has committed technique t's parameters.
    void clearParametersDirty(unsigned char technique)
    {
        State.ParametersDirty = u8(State.ParametersDirty & ~(1u << technique));
    }

    // The parameter block interface.
    const SShaderParameterDef* getParameterDef(u16 id) const
    {
        return Renderer->getParameterDef(id);
    }
    u8* getParameterBlock() { return reinterpret_cast<u8*>(this) + getValuesOffset(); }
    const u8* getParameterBlock() const
    {
        return reinterpret_cast<const u8*>(this) + getValuesOffset();
    }
    void setDirty()
    {
        State.ParametersDirty = 0xFF;
        State.HashDirty = 0xFF;
    }
    template <class F>
    void forEachParameterId(F f) const
    {
        for (u16 i = 0; i < Renderer->getParameterDefCount(); ++i)
            f(i);
    }

    // Bytes of the allocation of a material of that renderer.
    static std::size_t getAllocationSize(const CMaterialRenderer& renderer);

    // The values start right after the fixed fields, aligned for any scalar.
    static constexpr std::size_t getValuesOffset();

private:

    CMaterial(const intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
              const SStateWithoutRenderState& state, const unsigned char* values,
              const detail::material::SRenderState* renderStates);

    intrusive_ptr<CMaterialRenderer> Renderer;
    mutable SStateWithoutRenderState State;
    u32* HashCodes;
    core::SSharedString Name;
};

constexpr std::size_t CMaterial::getValuesOffset()
{
    return (sizeof(CMaterial) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

} // namespace video
} // namespace vantry
