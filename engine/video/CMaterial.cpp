/*
 * Creates materials in one block of memory, keeps their parameter values and references, and
 * derives the codes and comparisons used to order them. Both allocation paths run the same
 * constructor, which lays out the block, copies the values through init and takes references on
 * them; the destructor gives those references back. Changes only mark bits in State, and
 * getHashCode later recomputes the code of a marked technique. Different values can share a code,
 * so compare and areParametersEqual read the values themselves. The renderer supplies the layout
 * of the values, so every path reads them through its definitions.
 */
#include "engine/video/CMaterial.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/ProcessBufferScopes.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace vantry {
namespace video {

namespace {

typedef detail::SShaderParameterTypeInspection Inspection;

// Rounds up to the next multiple of alignment, which must be a power of two for the mask to work:
// offset 70 with alignment 4 gives 73 & ~3 = 72, and 72 stays 72.
std::size_t alignUp(std::size_t offset, std::size_t alignment)
{
    return (offset + alignment - 1) & ~(alignment - 1);
}

// Folds the 16-bit shader id into one byte by combining its halves, so id 0x1234 gives 0x34 ^ 0x12
// = 0x26. A pass without a shader counts as id 0. Different ids can give the same byte.
u8 shaderByte(const SRenderPass& pass)
{
    const u16 id = pass.Shader ? pass.Shader->getID() : 0;
    return u8(id ^ (id >> 8));
}

// h = h * 13 + byte over the bytes, wrapping.
u32 accumulate(u32 h, const u8* bytes, std::size_t count)
{
    // The order of the bytes matters: from h = 0 the bytes 1, 2 give 1 * 13 + 2 = 15, while 2, 1
    // give 27.
    for (std::size_t i = 0; i < count; ++i)
        h = h * 13u + bytes[i];
    return h;
}

// The 68-byte stored form of a matrix slot: sixteen floats, the identity flag byte and three
// zero bytes; an empty slot stands for the identity.
void matrixForm(const u8* slot, u8 form[68])
{
    // All 68 bytes are written, because the callers hash the form or run memcmp over it and a byte
    // left unset would make equal matrices look different.
    const core::matrix4& m = detail::materialparameters::readMatrixSlot(slot);
    std::memcpy(form, m.pointer(), 64);
    form[64] = m.getIdentityFlag() ? 1 : 0;
    form[65] = form[66] = form[67] = 0;
}

// A pass without an id list binds nothing, so the loops over its ids run zero times instead of
// reading through null.
u16 bindableCount(const SRenderPass& pass)
{
    return pass.ParameterIds ? getBindableParameterCount(pass.Shader.get()) : 0;
}

// Ids with the top bit set name global parameters, and 0xFFFF marks an unbound one. The material's
// block has no value for either, so callers must skip them before asking for a definition.
bool isMaterialId(u16 id)
{
    return (id & 0x8000) == 0;
}

int compareBytes(const u8* a, std::size_t sizeA, const u8* b, std::size_t sizeB)
{
    // The common prefix decides first and the length only breaks a tie: {1, 2} orders before {1,
    // 2, 0}, but {1, 3} orders after it.
    const int c = std::memcmp(a, b, sizeA < sizeB ? sizeA : sizeB);
    if (c != 0)
        return c;
    return sizeA < sizeB ? -1 : (sizeA > sizeB ? 1 : 0);
}

bool matricesEqual(const core::matrix4& a, const core::matrix4& b)
{
    if (a.getIdentityFlag() && b.getIdentityFlag())
        return true;
    // Values are compared as floats, not as bytes, so 0 equals -0 and a NaN makes the matrices
    // unequal. The identity flag is only a shortcut when both sides have it; with one flag set the
    // elements still decide.
    for (int i = 0; i < 16; ++i)
        if (!(a.pointer()[i] == b.pointer()[i]))
            return false;
    return true;
}

} // namespace

std::size_t CMaterial::getAllocationSize(const CMaterialRenderer& renderer)
{
    // The values are padded to a multiple of 4 so that the u32 hash codes behind them are aligned.
    // With values at offset 64, a block of 10 bytes and 2 techniques, the codes start at 76 and
    // the size is 84. The constructor computes the same start, so the two expressions must change
    // together.
    return alignUp(getValuesOffset() + renderer.getParameterBlockSize(), 4) +
           renderer.getTechniqueCount() * sizeof(u32);
}

CMaterial::CMaterial(const intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                     const SStateWithoutRenderState& state, const unsigned char* values,
                     const detail::material::SRenderState* renderStates)
    : Renderer(renderer), State(state), HashCodes(nullptr), Name(name)
{
    // The count starts at zero; the intrusive_ptr made in allocate takes the first reference.
    ReferenceCounter = 0;
    HashCodes =
        reinterpret_cast<u32*>(reinterpret_cast<u8*>(this) +
                               alignUp(getValuesOffset() + renderer->getParameterBlockSize(), 4));
    // The block comes from raw memory. Zeroing it gives it defined contents before init, which is
    // told not to drop old references because there are none yet.
    std::memset(getParameterBlock(), 0, renderer->getParameterBlockSize());
    init(values, renderStates, false);
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
        const CMaterialRenderer::STechnique& technique = renderer->getTechnique(t);
        // Only the shader byte, in bits 24 to 31, is seeded here. The two partial updates below
        // mask around it, so they rely on its being in place already.
        HashCodes[t] = technique.PassCount ? u32(shaderByte(technique.Passes[0])) << 24 : 0;
    }
}

intrusive_ptr<CMaterial> CMaterial::allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                             const char* name, unsigned char)
{
    // Both dirty masks are full, so the first request for a code computes it instead of returning
    // the seed from the constructor.
    const SStateWithoutRenderState state = {0, 0xFF, 0xFF, 0};
    return allocate(renderer, name, state, nullptr, nullptr);
}

intrusive_ptr<CMaterial> CMaterial::allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                             const char* name,
                                             const SStateWithoutRenderState& state,
                                             const unsigned char* values,
                                             const detail::material::SRenderState* renderStates)
{
    if (!renderer)
        return intrusive_ptr<CMaterial>();
    // The nothrow form reports a lack of memory as null, which is passed on to the caller as an
    // empty pointer.
    void* block = ::operator new(getAllocationSize(*renderer), std::nothrow);
    if (!block)
        return intrusive_ptr<CMaterial>();
    return intrusive_ptr<CMaterial>(new (block)
                                        CMaterial(renderer, name, state, values, renderStates));
}

CMaterial* CMaterial::allocateProcessBufferHeap(const intrusive_ptr<CMaterialRenderer>& renderer,
                                                const char* name,
                                                const SStateWithoutRenderState& state,
                                                const unsigned char* values,
                                                const detail::material::SRenderState* renderStates)
{
    if (!renderer)
        return nullptr;
    // The values offset is aligned relative to the start of the object, so the block itself must
    // have the strictest scalar alignment for the values to be aligned too.
    void* block = core::allocAlignedProcessBuffer(getAllocationSize(*renderer),
                                                  alignof(std::max_align_t));
    if (!block)
        return nullptr;
    return new (block) CMaterial(renderer, name, state, values, renderStates);
}

void CMaterial::destroyProcessBufferHeap(CMaterial* material)
{
    if (!material)
        return;
    // The destructor must run before the block goes back, since it still reads the values and the
    // renderer inside it.
    material->~CMaterial();
    core::releaseAlignedProcessBuffer(material);
}

intrusive_ptr<CMaterial> CMaterial::clone(const char* name) const
{
    intrusive_ptr<CMaterial> copy =
        allocate(Renderer, name ? name : Name.c_str(), State, getParameterBlock(), nullptr);
    // State is copied with its clear hash bits, which declare the codes valid. The constructor has
    // only seeded the shader bytes, so without this copy the clone would return incomplete codes.
    // Both materials share one renderer, hence the same number of codes. The values were copied by
    // init, which took the clone's own references.
    if (copy)
        std::memcpy(copy->HashCodes, HashCodes, Renderer->getTechniqueCount() * sizeof(u32));
    return copy;
}

CMaterial* CMaterial::cloneHeap(const char* name) const
{
    CMaterial* copy = allocateProcessBufferHeap(Renderer, name ? name : Name.c_str(), State,
                                                getParameterBlock(), nullptr);
    // As in clone, the codes must match the copied dirty bits.
    if (copy)
        std::memcpy(copy->HashCodes, HashCodes, Renderer->getTechniqueCount() * sizeof(u32));
    return copy;
}

CMaterial::~CMaterial()
{
    // The references are dropped while Renderer is still held, because the definitions that tell
    // which slots hold references belong to it. The members are destroyed only after this body.
    // The values and codes need no freeing of their own, being part of the material's block.
    dropParameters();
    if (IVideoDriver* driver = Renderer->getVideoDriver())
        driver->onMaterialDestroyed(this);
}

void CMaterial::init(const unsigned char* values, const detail::material::SRenderState*,
                     bool dropOld)
{
    if (Renderer->getParameterDefCount() == 0)
        return;
    // The old references must go before the copy overwrites the pointers to them. After the copy
    // the slots hold plain duplicates of the source's pointers, and grabParameters makes this
    // material an owner of them too. The source must span the renderer's whole block size. The
    // dirty masks are left alone, so a caller replacing values on a used material has to mark it,
    // as reset does.
    if (dropOld)
        dropParameters();
    const u8* source = values ? values : Renderer->getParameterBlock();
    std::memcpy(getParameterBlock(), source, Renderer->getParameterBlockSize());
    grabParameters();
}

void CMaterial::reset(const detail::material::SRenderState* renderStates)
{
    State.Technique = 0;
    State.TechniqueMapSlot = 0;
    State.ParametersDirty = 0xFF;
    State.HashDirty = 0xFF;
    init(Renderer->getParameterBlock(), renderStates, true);
}

// Looks up rows[TechniqueMapSlot][column + Technique], where the column is the start of this
// renderer's entries: column 5 and technique 1 read entry 6 of the row. Without a driver, map or
// manager, or with a slot, column or technique outside the table, the material's own technique is
// returned.
unsigned char CMaterial::getTechnique() const
{
    const IVideoDriver* driver = Renderer->getVideoDriver();
    if (!driver || !driver->getTechniqueMap() || !driver->getTechniqueRemapManager())
        return State.Technique;
    const CMaterialRendererManager* manager = driver->getTechniqueRemapManager();
    const s32 column = manager->getTechniqueMapColumn(Renderer.get());
    if (column < 0 || State.TechniqueMapSlot >= manager->getTechniqueMapGroupCount() ||
        State.Technique >= Renderer->getTechniqueCount())
        return State.Technique;
    const u8* const* rows = static_cast<const u8* const*>(driver->getTechniqueMap());
    const u8* row = rows[State.TechniqueMapSlot];
    // A (map, group) pair without a row keeps the material's own technique.
    if (!row)
        return State.Technique;
    return row[column + State.Technique];
}

unsigned int CMaterial::getHashCode(unsigned char technique) const
{
    if (State.HashDirty & (1u << technique))
        updateHashCode(technique);
    return HashCodes[technique];
}

void CMaterial::updateHashCode(unsigned char technique) const
{
    u8 current = getTechnique();
    // The map's answer is checked before it is used as an index; when it lies past the renderer's
    // techniques, the requested technique decides instead.
    if (current >= Renderer->getTechniqueCount())
        current = technique;
    if (Renderer->getTechnique(current).PassCount > 1) {
        // Codes describe first passes only, so materials that draw with several passes share this
        // one value, and the operators that use the code go on to compare the passes themselves.
        HashCodes[technique] = 0xFFFFFFFFu;
    } else {
        // A part whose source is not marked keeps its old bits. The parameters bit is only read
        // here, since the driver clears it after committing the values.
        if (State.ParametersDirty & (1u << technique))
            updateParametersHashCode(technique);
        const CMaterialRenderer::STechnique& t = Renderer->getTechnique(technique);
        if (t.PassCount > 1 || (t.PassCount == 1 && t.Passes[0].Dirty))
            updateRenderStateHashCode(technique);
    }
    State.HashDirty = u8(State.HashDirty & ~(1u << technique));
}

void CMaterial::updateRenderStateHashCode(unsigned char technique) const
{
    const CMaterialRenderer::STechnique& t = Renderer->getTechnique(technique);
    if (!t.PassCount)
        return;
    const u8 byte0 = u8(t.Passes[0].RenderState.Word0 & 0xFF);
    // The low four bits of the first pass's state word go to bits 8 to 11, replacing the old
    // nibble: a low byte of 0xA5 contributes 0x500.
    HashCodes[technique] = (HashCodes[technique] & ~0xF00u) | (u32(byte0 & 0xF) << 8);
}

void CMaterial::updateParametersHashCode(unsigned char technique) const
{
    u32 values = 0;
    u32 textures = 0;
    const CMaterialRenderer::STechnique& t = Renderer->getTechnique(technique);
    if (t.PassCount) {
        const SRenderPass& pass = t.Passes[0];
        const u8* block = getParameterBlock();
        const u16 n = bindableCount(pass);
        for (u16 k = 0; k < n; ++k) {
            const u16 id = pass.ParameterIds[k];
            if (!isMaterialId(id))
                continue;
            const SShaderParameterDef& d = *Renderer->getParameterDef(id);
            const u8* first = detail::materialparameters::elementAt(block, d, 0);
            const std::size_t size =
                std::size_t(d.ArraySize) * Inspection::ValueTypeSize[d.ValueType];
            if (d.Type == ESPT_TEXTURE) {
                textures = accumulate(textures, first, size);
            } else if (d.Type == ESPT_BONE_MATRICES || d.Type == ESPT_WEIGHT_MASK) {
                // Bone matrices and weight masks stay out of the code, so a change in them alone
                // does not alter it. This test has to precede the matrix branch, which would
                // otherwise hash the bones.
                continue;
            } else if (d.ValueType == ESPVT_FLOAT4X4) {
                u8 form[68];
                for (u32 i = 0; i < d.ArraySize; ++i) {
                    // The stored form is hashed rather than the slot's own bytes, so that an empty
                    // slot counts as the identity matrix.
                    matrixForm(detail::materialparameters::elementAt(block, d, i), form);
                    values = accumulate(values, form, 68);
                }
            } else {
                values = accumulate(values, first, size);
            }
        }
    }
    // The mask keeps the shader byte and the render-state nibble. With values = 0x1234 and
    // textures = 0xABCDE, the low byte becomes 0x34 and bits 12 to 23 become 0xCDE, together
    // 0x00CDE034.
    HashCodes[technique] = (HashCodes[technique] & 0xFF000F00u) | (values & 0xFFu) |
                           ((textures & 0xFFFu) << 12);
}

// Within a pass the priority is shader id, then textures, then the low render-state byte, then the
// other values; a later pass matters only when all earlier ones tie. Full ties return false, as a
// sort's less-than requires. Textures order by address, so the order can differ between runs.
bool CMaterial::compare(unsigned char technique, unsigned char passCount, const CMaterial& other,
                        unsigned char otherTechnique) const
{
    const u8* block = getParameterBlock();
    const u8* otherBlock = other.getParameterBlock();
    for (u8 i = 0; i < passCount; ++i) {
        const SRenderPass& a = Renderer->getPass(technique, i);
        const SRenderPass& b = other.Renderer->getPass(otherTechnique, i);
        const u16 shaderA = a.Shader ? a.Shader->getID() : 0;
        const u16 shaderB = b.Shader ? b.Shader->getID() : 0;
        if (shaderA != shaderB)
            return shaderA < shaderB;
        // Holds the first difference among non-texture values. It is not returned at once, because
        // a texture later in the list or the render state takes precedence over it.
        int difference = 0;
        // The shader ids are equal at this point, so the count from pass a serves for both id
        // lists; a missing list in b leaves nothing to compare.
        const u16 n = b.ParameterIds ? bindableCount(a) : 0;
        for (u16 k = 0; k < n; ++k) {
            const u16 ida = a.ParameterIds[k];
            const u16 idb = b.ParameterIds[k];
            if (!isMaterialId(ida) || !isMaterialId(idb))
                continue;
            const SShaderParameterDef& d = *Renderer->getParameterDef(ida);
            const SShaderParameterDef& e = *other.Renderer->getParameterDef(idb);
            if (d.Type == ESPT_TEXTURE) {
                // Only the elements both arrays have are compared; extra elements do not decide
                // the order.
                const u32 count = d.ArraySize < e.ArraySize ? d.ArraySize : e.ArraySize;
                for (u32 j = 0; j < count; ++j) {
                    using detail::materialparameters::elementAt;
                    using detail::materialparameters::loadPointer;
                    const std::uintptr_t ta =
                        std::uintptr_t(loadPointer<ITexture>(elementAt(block, d, j)));
                    const std::uintptr_t tb =
                        std::uintptr_t(loadPointer<ITexture>(elementAt(otherBlock, e, j)));
                    if (ta != tb)
                        return ta < tb;
                }
                continue;
            }
            // The loop goes on after a difference is found, but only to look for textures.
            if (difference != 0)
                continue;
            if (d.ValueType == ESPVT_FLOAT4X4 && e.ValueType == ESPVT_FLOAT4X4) {
                const u32 count = d.ArraySize < e.ArraySize ? d.ArraySize : e.ArraySize;
                u8 fa[68], fb[68];
                for (u32 j = 0; j < count && difference == 0; ++j) {
                    matrixForm(detail::materialparameters::elementAt(block, d, j), fa);
                    matrixForm(detail::materialparameters::elementAt(otherBlock, e, j), fb);
                    difference = std::memcmp(fa, fb, 68);
                }
            } else if (d.ValueType < ESPVT_COUNT && e.ValueType < ESPVT_COUNT) {
                difference = compareBytes(
                    detail::materialparameters::elementAt(block, d, 0),
                    std::size_t(d.ArraySize) * Inspection::ValueTypeSize[d.ValueType],
                    detail::materialparameters::elementAt(otherBlock, e, 0),
                    std::size_t(e.ArraySize) * Inspection::ValueTypeSize[e.ValueType]);
            }
        }
        const u8 stateA = u8(a.RenderState.Word0 & 0xFF);
        const u8 stateB = u8(b.RenderState.Word0 & 0xFF);
        if (stateA != stateB)
            return stateA < stateB;
        if (difference != 0)
            return difference < 0;
    }
    return false;
}

bool CMaterial::areParametersEqual(unsigned char technique, unsigned char passCount,
                                   const CMaterial& other, unsigned char otherTechnique) const
{
    using detail::materialparameters::elementAt;
    const u8* block = getParameterBlock();
    const u8* otherBlock = other.getParameterBlock();
    for (u8 i = 0; i < passCount; ++i) {
        const SRenderPass& a = Renderer->getPass(technique, i);
        const SRenderPass& b = other.Renderer->getPass(otherTechnique, i);
        // Shaders are not compared here: operator== has already matched them before it relies on
        // the two id lists running in parallel.
        const u16 n = b.ParameterIds ? bindableCount(a) : 0;
        for (u16 k = 0; k < n; ++k) {
            const u16 ida = a.ParameterIds[k];
            const u16 idb = b.ParameterIds[k];
            if (!isMaterialId(ida) || !isMaterialId(idb))
                continue;
            const SShaderParameterDef& d = *Renderer->getParameterDef(ida);
            const SShaderParameterDef& e = *other.Renderer->getParameterDef(idb);
            if (d.ValueType != e.ValueType || d.ArraySize != e.ArraySize ||
                d.ValueType >= ESPVT_COUNT)
                return false;
            if (d.ValueType == ESPVT_FLOAT4X4) {
                // Matrices go through their slots element by element, so two separate but equal
                // matrices match. The other types, textures included, must have identical slot
                // bytes.
                for (u32 j = 0; j < d.ArraySize; ++j)
                    if (!matricesEqual(
                            detail::materialparameters::readMatrixSlot(elementAt(block, d, j)),
                            detail::materialparameters::readMatrixSlot(
                                elementAt(otherBlock, e, j))))
                        return false;
                continue;
            }
            if (std::memcmp(elementAt(block, d, 0), elementAt(otherBlock, e, 0),
                            std::size_t(d.ArraySize) * Inspection::ValueTypeSize[d.ValueType]) != 0)
                return false;
        }
    }
    return true;
}

void CMaterial::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    out->addString("Name", Name.c_str(), true);
    out->addString("Material Renderer", Renderer->getName(), true);
    // The first loaded model file, in the registry's name order, that holds an effect of the
    // renderer's name.
    std::string file;
    if (collada::CResFileManager* files = collada::CResFileManager::Inst) {
        for (collada::CResFile* f : files->getFiles()) {
            const collada::CColladaDatabase database(f, collada::CColladaDatabase::DefaultFactory);
            if (database.isValid() && database.getEffect(Renderer->getName())) {
                file = f->getName();
                break;
            }
        }
    }
    out->addString("BDAE File", file.c_str(), true);
    const u8 count = Renderer->getTechniqueCount();
    core::SScopedEnableProcessBufferHeapExcess excess;
    // One entry more than the techniques leaves room for the closing null. The entries point at
    // the renderer's own strings, so only the array is released, after addEnum has used it.
    void* block = core::allocAlignedProcessBuffer((count + 1) * sizeof(const char*));
    const char** names = static_cast<const char**>(block);
    u8 listed = 0;
    for (; listed < count && Renderer->getTechnique(listed).Name.c_str(); ++listed)
        names[listed] = Renderer->getTechnique(listed).Name.c_str();
    names[listed] = nullptr; // a technique without a name ends the list
    if (State.Technique < listed)
        out->addEnum("BaseTechnique", s32(State.Technique), names, false);
    else
        out->addEnum("BaseTechnique", "", names, false);
    core::releaseAlignedProcessBuffer(block);
    out->push("Parameters");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
}

void CMaterial::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    const char* text = in->getEnum("BaseTechnique");
    // An unknown name yields 255, which fails the range test and leaves the technique as it was.
    // Neither the name nor the renderer is read back.
    const u8 technique = Renderer->getTechniqueID(text);
    if (technique < Renderer->getTechniqueCount())
        State.Technique = technique;
    else
        os::Printer::log("BaseTechnique names no technique of the renderer, technique kept",
                         text ? text : "", ELL_WARNING);
    in->push("Parameters");
    IMaterialParameters::deserializeAttributes(in);
    in->pop();
    // The block reader compares nothing: the values read must still reach the driver and the
    // hash codes of a material that was already drawn.
    setDirty();
}

} // namespace video
} // namespace vantry
