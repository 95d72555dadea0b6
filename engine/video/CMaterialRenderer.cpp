/*
 * Builds a material renderer and all its tables inside one allocation and answers lookups on them.
 * The size is computed first, then the constructor computes the same layout again and fills it in
 * order: definitions, passes with their sorted bindings, techniques, default values and name.
 * References to global parameters are taken while the bindings are built and given back by the
 * destructor. Saving and loading walk the same tree of techniques and passes.
 */
#include "engine/video/CMaterialRenderer.h"

#include "engine/core/ProcessBufferScopes.h"
#include "engine/io/IAttributes.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>

namespace vantry {
namespace video {

namespace {

using detail::material_renderer_manager::STechniqueList;

// The alignment must be a power of two; offset 101 with alignment 8 becomes 104.
std::size_t alignUp(std::size_t offset, std::size_t alignment)
{
    return (offset + alignment - 1) & ~(alignment - 1);
}

// Offsets of the areas of one renderer allocation, in their order.
struct SLayout
{
    // Each area's start is stored as the running offset after alignment, then the offset moves
    // past the area. Both allocate and the constructor build a layout, and they must pass equal
    // arguments or the constructor would write outside the block.
    SLayout(u8 techniqueCount, u16 definitionCount, u32 blockSize, u32 passCount,
            u32 bindingCount, std::size_t nameLength)
    {
        std::size_t off = sizeof(CMaterialRenderer);
        Techniques = off = alignUp(off, alignof(CMaterialRenderer::STechnique));
        off += techniqueCount * sizeof(CMaterialRenderer::STechnique);
        Definitions = off = alignUp(off, alignof(SShaderParameterDef));
        off += definitionCount * sizeof(SShaderParameterDef);
        Values = off;
        off += blockSize;
        Passes = off = alignUp(off, alignof(SRenderPass));
        off += passCount * sizeof(SRenderPass);
        Bindings = off = alignUp(off, alignof(u16));
        // Every slot needs three u16: one for the id and two for the pair of shader index and id.
        // Five slots take 30 bytes, 10 for ids and 20 for pairs.
        off += bindingCount * 3 * sizeof(u16);
        Name = off = alignUp(off, 4);
        // The extra byte is for the closing zero, which is written even when there is no name.
        Size = off + nameLength + 1;
    }

    std::size_t Techniques, Definitions, Values, Passes, Bindings, Name, Size;
};

u32 totalPasses(const STechniqueList& techniques)
{
    // The sum is kept in 16 bits, the width in which the constructor receives it.
    u16 total = 0;
    for (u8 t = 0; t < techniques.Count; ++t)
        total = u16(total + techniques.Entries[t].PassCount);
    return total;
}

// Binding slots of every pass that has bindings.
u32 countBindingSlots(const STechniqueList& techniques)
{
    u32 total = 0;
    for (u8 t = 0; t < techniques.Count; ++t)
        for (u8 p = 0; p < techniques.Entries[t].PassCount; ++p)
            if (techniques.Entries[t].Passes[p].ParameterIds)
                total += getBindableParameterCount(techniques.Entries[t].Passes[p].Shader.get());
    return total;
}

// Null without a driver; callers then skip taking and returning global references.
CGlobalMaterialParameterManager* globalsOf(IVideoDriver* driver)
{
    return driver ? driver->getGlobalMaterialParameterManager() : nullptr;
}

} // namespace

intrusive_ptr<CMaterialRenderer>
CMaterialRenderer::allocate(IVideoDriver* driver, unsigned short id, const char* name,
                            const STechniqueList& techniques, unsigned short definitionCount,
                            const SShaderParameterDef* const* definitions,
                            unsigned int parameterBlockSize, unsigned short bindingCount,
                            const unsigned short* bindings)
{
    const u32 passCount = totalPasses(techniques);
    // The slots are counted from the passes themselves, so that the storage always fits what
    // the construction copies.
    (void)bindingCount;
    const SLayout layout(techniques.Count, definitionCount, parameterBlockSize, passCount,
                         countBindingSlots(techniques), name ? std::strlen(name) : 0);
    u8* storage = static_cast<u8*>(::operator new(layout.Size, std::nothrow));
    if (!storage)
        return intrusive_ptr<CMaterialRenderer>();
    CMaterialRenderer* renderer =
        new (storage) CMaterialRenderer(driver, id, name, techniques, u16(passCount),
                                        definitionCount, definitions, parameterBlockSize,
                                        bindings, storage);
    // The constructor leaves the count at zero, and this pointer takes the first reference.
    return intrusive_ptr<CMaterialRenderer>(renderer);
}

CMaterialRenderer::CMaterialRenderer(IVideoDriver* driver, unsigned short id, const char* name,
                                     const STechniqueList& techniques,
                                     unsigned short totalPassCount, unsigned short definitionCount,
                                     const SShaderParameterDef* const* definitions,
                                     unsigned int parameterBlockSize,
                                     const unsigned short* bindings, u8* storage)
    : Driver(driver), Name(nullptr), ID(id), ParameterDefCount(definitionCount),
      TechniqueCount(techniques.Count), ParameterBlockSize(parameterBlockSize),
      TotalPassCount(totalPassCount), Techniques(nullptr), Passes(nullptr),
      ParameterDefs(nullptr), DefaultValues(nullptr)
{
    ReferenceCounter = 0;
    const std::size_t nameLength = name ? std::strlen(name) : 0;
    const u32 bindingTotal = countBindingSlots(techniques);
    const SLayout layout(TechniqueCount, definitionCount, parameterBlockSize, totalPassCount,
                         bindingTotal, nameLength);
    Techniques = reinterpret_cast<STechnique*>(storage + layout.Techniques);
    ParameterDefs = reinterpret_cast<SShaderParameterDef*>(storage + layout.Definitions);
    DefaultValues = storage + layout.Values;
    Passes = reinterpret_cast<SRenderPass*>(storage + layout.Passes);
    u16* bindingStorage = reinterpret_cast<u16*>(storage + layout.Bindings);

    // The definitions come first: ordering a pass's bindings reads their semantics.
    for (u16 i = 0; i < definitionCount; ++i)
        new (&ParameterDefs[i]) SShaderParameterDef(*definitions[i]);
    // All passes lie in one array, and each technique keeps a pointer to its first. Pass counts of
    // 2, 1 and 3 make the techniques start at passes 0, 2 and 3.
    SRenderPass* pass = Passes;
    for (u8 t = 0; t < techniques.Count; ++t) {
        const detail::material_renderer_manager::STechniqueEntry& entry = techniques.Entries[t];
        SRenderPass* first = pass;
        for (u8 p = 0; p < entry.PassCount; ++p, ++pass) {
            const SRenderPass& source = entry.Passes[p];
            new (pass) SRenderPass();
            pass->RenderState = source.RenderState;
            pass->Shader = source.Shader;
            // The source's id list only tells whether the pass has bindings; the ids themselves
            // come from the packed bindings argument. That argument moves on only for such passes,
            // by n ids, while the storage moves by 3 * n. This matches countBindingSlots, which
            // sized the area.
            if (source.ParameterIds) {
                const u16 n = getBindableParameterCount(source.Shader.get());
                buildBindings(*pass, bindings, bindingStorage);
                bindings += n;
                bindingStorage += 3 * n;
            }
            // A marked pass makes CMaterial::updateHashCode include its render state in the code.
            pass->Dirty = 1;
        }
        new (&Techniques[t]) STechnique{entry.Name, entry.PassCount, first};
    }
    // The default values start as zeros, so no slot holds a stale pointer when references are
    // later dropped.
    std::memset(DefaultValues, 0, parameterBlockSize);
    char* nameCopy = reinterpret_cast<char*>(storage + layout.Name);
    if (name)
        std::memcpy(nameCopy, name, nameLength);
    nameCopy[nameLength] = '\0';
    Name = nameCopy;
}

// Copies the pass's ids and orders its pairs into the direct, indirect and global runs. An id
// of 0xFFFF (a shader parameter left unbound) gets no pair.
void CMaterialRenderer::buildBindings(SRenderPass& pass, const unsigned short* ids,
                                      u16* storage) const
{
    const IShader* shader = pass.Shader.get();
    const u16 n = getBindableParameterCount(shader);
    pass.ParameterIds = storage;
    std::memcpy(storage, ids, n * sizeof(u16));
    // The pairs follow directly behind the n ids, in the same stretch of storage.
    pass.Bindings = reinterpret_cast<SShaderParameterBinding*>(storage + n);

    core::SScopedEnableProcessBufferHeapExcess excess;
    core::SScopedProcessArray<SShaderParameterBinding> scratch(
        static_cast<SShaderParameterBinding*>(
            core::allocProcessBuffer(int(n * sizeof(SShaderParameterBinding)))));
    CGlobalMaterialParameterManager* globals = globalsOf(Driver);
    u16 pairCount = 0;
    // Counts through the ids across both stages, while i restarts at each stage's AutoCount. With
    // AutoCount 2 and Count 5 in the first stage, ids 0 to 2 belong to parameters 2 to 4, and the
    // second stage goes on at id 3. An unbound id still uses up its place.
    u16 k = 0;
    for (int s = 0; s < ESS_COUNT; ++s) {
        const IShader::SStage& stage = shader->getStage(E_SHADER_STAGE(s));
        for (u16 i = stage.AutoCount; i < stage.Count; ++i, ++k) {
            const u16 id = ids[k];
            if (id == 0xFFFF)
                continue;
            // The top bit of the index tells the stage: parameter 3 of stage 1 is stored as
            // 0x8003, of stage 0 as 0x0003.
            scratch[pairCount++] = SShaderParameterBinding{u16(i | (s << 15)), id};
            // One reference is taken for each binding, even when the same global is bound twice.
            // The destructor repeats this test over the copied ids, so both must change together.
            if ((id & 0x8000) && globals)
                globals->grabInternal(u16(id & 0x7FFF));
        }
    }
    // Stable three-way partition: direct, indirect (textures, texture biases, lights), globals.
    u16 out = 0;
    // One sweep per kind keeps the original order inside each run: kinds 2, 0, 1, 0 come out as 0,
    // 0, 1, 2.
    for (int run = 0; run < 3; ++run) {
        for (u16 i = 0; i < pairCount; ++i) {
            const u16 id = scratch[i].ParameterId;
            int kind = 2;
            if (!(id & 0x8000)) {
                const u16 type = ParameterDefs[id].Type;
                kind = (type == ESPT_TEXTURE || type == ESPT_TEXTURE_BIAS || type == ESPT_LIGHT)
                           ? 1
                           : 0;
            }
            if (kind != run)
                continue;
            pass.Bindings[out] = scratch[i];
            // The flag is stripped only in the pair, where the run already tells that it is a
            // global. ParameterIds keeps the flag, because the destructor and CMaterial's loops
            // test it there.
            if (kind == 2)
                pass.Bindings[out].ParameterId = u16(id & 0x7FFF);
            ++out;
        }
        // Run ends become counts; the globals are whatever follows the first two runs. In the
        // example above, DirectCount is 2, IndirectCount 1 and BindingCount 4.
        if (run == 0)
            pass.DirectCount = out;
        else if (run == 1)
            pass.IndirectCount = u16(out - pass.DirectCount);
    }
    pass.BindingCount = out;
}

CMaterialRenderer::~CMaterialRenderer()
{
    // This comes first because it needs the parameter definitions, which are destroyed at the end.
    dropParameters();
    CGlobalMaterialParameterManager* globals = globalsOf(Driver);
    for (u32 p = 0; p < TotalPassCount; ++p) {
        SRenderPass& pass = Passes[p];
        if (globals && pass.ParameterIds) {
            // The shader gives the length of the id list, so the globals are dropped before the
            // pass and its hold on the shader are destroyed.
            const u16 n = getBindableParameterCount(pass.Shader.get());
            for (u16 i = 0; i < n; ++i)
                if (pass.ParameterIds[i] != 0xFFFF && (pass.ParameterIds[i] & 0x8000))
                    globals->dropInternal(u16(pass.ParameterIds[i] & 0x7FFF));
        }
        pass.~SRenderPass();
    }
    // These objects were built in place inside the block, so their destructors have to be called
    // by hand.
    for (u8 t = 0; t < TechniqueCount; ++t)
        Techniques[t].~STechnique();
    for (u16 i = 0; i < ParameterDefCount; ++i)
        ParameterDefs[i].~SShaderParameterDef();
}

unsigned char CMaterialRenderer::getTechniqueID(const char* name) const
{
    // The name is resolved once to its shared entry and then compared by address. A text without
    // an entry cannot be the name of any technique here, and the answer is 255.
    const core::SSharedString::SData* entry = core::SSharedString::SData::get(name, false);
    if (!entry)
        return 255;
    for (u8 t = 0; t < TechniqueCount; ++t)
        if (Techniques[t].Name.data() == entry)
            return t;
    return 255;
}

// The search starts at first, so passing the last result plus one finds the next parameter of the
// same type; 0xFFFF ends such a walk.
unsigned short CMaterialRenderer::getParameterID(E_SHADER_PARAMETER_TYPE type,
                                                 unsigned short first) const
{
    for (u16 i = first; i < ParameterDefCount; ++i)
        if (ParameterDefs[i].Type == type)
            return i;
    return 0xFFFF;
}

unsigned short CMaterialRenderer::getParameterID(const char* name, unsigned short first) const
{
    // As in getTechniqueID, entries are compared by address, not by text.
    const core::SSharedString::SData* entry = core::SSharedString::SData::get(name, false);
    if (!entry)
        return 0xFFFF;
    for (u16 i = first; i < ParameterDefCount; ++i)
        if (ParameterDefs[i].Name.data() == entry)
            return i;
    return 0xFFFF;
}

void CMaterialRenderer::setRenderState(unsigned char technique, unsigned char pass,
                                       const detail::renderpass::SRenderState& state)
{
    SRenderPass& target = getPass(technique, pass);
    // Setting an equal state leaves the pass unmarked.
    if (target.RenderState == state)
        return;
    target.RenderState = state;
    target.Dirty = 1;
}

unsigned short CMaterialRenderer::getBindedLightCount(unsigned char technique,
                                                      unsigned char pass) const
{
    const SRenderPass& target = getPass(technique, pass);
    if (!target.ParameterIds)
        return 0;
    core::SScopedEnableProcessBufferHeapExcess excess;
    // A set counts each light parameter once, even when both shader stages bind it: light ids 4,
    // 7, 4 give 2.
    std::set<u16, std::less<u16>, core::SProcessBufferAllocator<u16>> lights;
    const u16 n = getBindableParameterCount(target.Shader.get());
    for (u16 i = 0; i < n; ++i) {
        const u16 id = target.ParameterIds[i];
        // The range test comes first, as it keeps unbound ids (0xFFFF) from indexing the
        // definitions.
        if (id < ParameterDefCount && ParameterDefs[id].Type == ESPT_LIGHT)
            lights.insert(id);
    }
    return u16(lights.size());
}

void CMaterialRenderer::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions* options) const
{
    out->addString("Name", Name, true);
    out->push("Parameter Defaults");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
    out->push("Techniques");
    char passName[32];
    for (u8 t = 0; t < TechniqueCount; ++t) {
        // A technique without a name is written under an empty one. Every push needs its pop, or
        // the following entries would land at the wrong level.
        out->push(Techniques[t].Name.c_str() ? Techniques[t].Name.c_str() : "");
        for (u8 p = 0; p < Techniques[t].PassCount; ++p) {
            std::snprintf(passName, sizeof(passName), "Pass %u", unsigned(p));
            out->push(passName);
            Techniques[t].Passes[p].serializeAttributes(out, options);
            out->pop();
        }
        out->pop();
    }
    out->pop();
}

void CMaterialRenderer::deserializeAttributes(io::IAttributes* in,
                                              io::SAttributeReadWriteOptions* options)
{
    in->push("Parameter Defaults");
    IMaterialParameters::deserializeAttributes(in);
    in->pop();
    in->push("Techniques");
    char passName[32];
    // The renderer's own techniques and passes drive the loops, so input can change existing
    // passes but not add any. The pushed names must stay the same as in serializeAttributes, or
    // saved values would not be found. The renderer's name is not read back.
    for (u8 t = 0; t < TechniqueCount; ++t) {
        in->push(Techniques[t].Name.c_str() ? Techniques[t].Name.c_str() : "");
        for (u8 p = 0; p < Techniques[t].PassCount; ++p) {
            std::snprintf(passName, sizeof(passName), "Pass %u", unsigned(p));
            in->push(passName);
            Techniques[t].Passes[p].deserializeAttributes(in, options);
            in->pop();
        }
        in->pop();
    }
    in->pop();
}

} // namespace video
} // namespace vantry
