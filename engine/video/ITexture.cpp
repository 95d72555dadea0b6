// The driver-independent half of ITexture: sizes and layout of the client copy, dirty bits,
// mapping, sampling state and attribute serialisation. The GL upload lives in the back end.
#include "engine/video/ITexture.h"
#include "platform/DeviceServices.h"

#include "engine/core/ResumeManager.h"
#include "engine/io/IAttributes.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace vantry {
namespace video {

// Packs a texture's type, layout, format, filters and wrap modes into one 32-bit word and keeps a
// heap table of level offsets followed by dirty bits. The constructor fills both; later setData or
// map supplies the client bytes and marks them dirty, which is what makes bind act again on a
// texture that is already bound. Sampling setters with a dirty flag raise it only when the value
// changes. Mappings nest on one face and level, and each successful map needs its own unmap.
s32 ResumeManagerCount = 1;

namespace {

const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle", nullptr};
const char* const TextureLayoutNames[] = {"Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled",
                                          nullptr};
const char* const CubeMapFaceNames[] = {"Position X", "Negative X", "Position Y",
                                        "Negative Y", "Position Z", "Negative Z", nullptr};
// deserializeAttributes casts a position in this list straight to the enumeration, and looks names
// up by spelling, so a reordered or reworded entry changes how saved states load.
const char* const FilterTypeNames[] = {"Nearest",
                                       "Linear",
                                       "Nearest Mipmap Nearest",
                                       "Linear Mipmap Nearest",
                                       "Nearest Mipmap Linear",
                                       "Linear Mipmap Linear",
                                       nullptr};
const char* const ClampNames[] = {"Repeat", "Clamp", "Clamp to Edge", "Clamp to Border", "Mirror",
                                  nullptr};

// Fields of the description and sampling word: shift and width.
enum E_DESC_FIELD
{
    // Bits 0 to 11 below these fields hold type, layout, pixel format and usage, as the
    // constructor packs them. Filters, wraps and the compare mode take 3 bits each, the compare
    // switch 1, so the last field ends at bit 30.
    EDF_MIN_FILTER_SHIFT = 12,
    EDF_MAG_FILTER_SHIFT = 15,
    EDF_WRAP_S_SHIFT = 18,
    EDF_WRAP_T_SHIFT = 21,
    EDF_WRAP_R_SHIFT = 24,
    EDF_COMPARE_R_SHIFT = 27,
    EDF_COMPARE_MODE_SHIFT = 28
};

enum E_DIRTY_FLAG
{
    EDF_DATA = 0x0001,
    EDF_GENERATED_LEVELS = 0x0002,
    EDF_MIN_FILTER = 0x0004,
    EDF_MAG_FILTER = 0x0008,
    EDF_WRAP_S = 0x0010,
    EDF_WRAP_T = 0x0020,
    EDF_WRAP_R = 0x0040,
    EDF_ANISOTROPY = 0x0080,
    EDF_LOD_BIAS = 0x0100,
    EDF_MIN_LOD = 0x0200,
    EDF_MAX_LOD = 0x0400,
    EDF_COMPARE_R = 0x0800,
    // Contains each flag named above except EDF_GENERATED_LEVELS.
    EDF_ALL_AT_CREATION = 0x1FFD
};

// Nested mappings are counted in 5 bits.
const u8 MaxMapNesting = 31;

// Counts how often v can be halved before it reaches 1: 256 gives 8, 300 also gives 8, and both 0
// and 1 give 0.
u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Adding 127 and clearing the low 7 bits rounds up to a multiple of 128: 100 becomes 128, and 128
// stays. Values above 0xFFFFFF80 wrap to 0.
u32 roundUp128(u32 v) { return (v + 127u) & ~127u; }

} // namespace

const char* const* getStringsInternal(E_TEXTURE_TYPE*) { return TextureTypeNames; }
const char* const* getStringsInternal(E_TEXTURE_LAYOUT*) { return TextureLayoutNames; }
const char* const* getStringsInternal(E_TEXTURE_CUBE_MAP_FACE*) { return CubeMapFaceNames; }
const char* const* getStringsInternal(E_TEXTURE_FILTER_TYPE*) { return FilterTypeNames; }
const char* const* getStringsInternal(E_TEXTURE_CLAMP*) { return ClampNames; }

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : ResumeID(0), Name(name ? name : ""), Width(s32(desc.Width)), Height(s32(desc.Height)),
      Depth(desc.Type == ETT_3D ? desc.Depth : 1), Data(nullptr), LevelTable(nullptr),
      Driver(driver), Desc(0), ID(0xFFFF), MipmapLevelCount(1), StateFlags(0), DirtyFlags(0),
      MapState(0), MapTarget(0), Anisotropy(1.0f), LODBias(0.0f), MinLOD(0.0f), MaxLOD(0.0f)
{
    // The chain runs until the largest dimension has shrunk to 1, so a 256x64 texture of depth 1
    // gets 1 + 8 = 9 levels. Since a 32-bit size has a logarithm of at most 31, there are never
    // more than 32 levels, which lets a level number fit the 5 bits MapTarget has for it.
    if (desc.HasMipmaps) {
        u32 log = floorLog2(desc.Width);
        log = std::max(log, floorLog2(desc.Height));
        log = std::max(log, floorLog2(desc.Depth));
        MipmapLevelCount = u8(1 + log);
    }
    StateFlags = desc.IsRenderTarget ? u8(ESF_IS_RENDER_TARGET) : u8(0);
    // With the sampling flags raised from the start, the setField calls below need not raise any
    // themselves.
    DirtyFlags = EDF_ALL_AT_CREATION;

    if (!name || !std::strchr(name, '.')) {
        // Information for a developer: printed only when the log setting asks for information,
        // so that a player's terminal stays quiet; a line end keeps it off the next line.
        platform::PrintInfo("Texture Unknown\n");
    }

    // The entry is registered under the counter's current value, and ResumeID takes that same
    // value before the counter moves on. The destructor needs the two to match to remove the right
    // entry.
    CResumeManager.AddTextureEntry(ResumeManagerCount);
    ResumeID = ResumeManagerCount++;

    // This assignment replaces the whole word, so it has to precede the setField calls. It also
    // has to precede getDirtyWordCount, which reads the type from it to learn the number of faces.
    Desc = (desc.Type & 0x3) | ((desc.Layout & 0x3) << 2) | ((desc.PixelFormat & 0x3F) << 4) |
           ((desc.Usage & 0x3) << 10);
    setField(EDF_MIN_FILTER_SHIFT, 3, desc.HasMipmaps ? ETFT_LINEAR_MIPMAP_NEAREST : ETFT_LINEAR);
    setField(EDF_MAG_FILTER_SHIFT, 3, ETFT_LINEAR);
    MaxLOD = f32(MipmapLevelCount - 1);

    // Level offsets of one face, then the dirty bitset.
    const u32 words = getDirtyWordCount();
    // One allocation serves both parts: a 2D texture with 9 levels needs 9 offsets, 1 end offset
    // and 1 dirty word, 11 entries in all.
    LevelTable = new u32[MipmapLevelCount + 1 + words];
    const E_PIXEL_FORMAT format = getPixelFormat();
    const bool uniform = desc.Layout == ETL_LINEAR_UNIFORM_PITCH;
    u32 offset = 0;
    // Each entry is the sum of the sizes before it, and the extra one after the loop is the size
    // of a whole face. That end entry lets getLevel0Size subtract neighbours even when there is a
    // single level.
    for (u32 i = 0; i < MipmapLevelCount; ++i) {
        LevelTable[i] = offset;
        offset += pixel_format::computeMipmapSizeInBytes(format, desc.Width, desc.Height,
                                                         desc.Depth, u8(i), uniform);
    }
    LevelTable[MipmapLevelCount] = offset;
    DirtyFlags |= EDF_DATA;
    std::memset(getDirtyBits(), 0xFF, words * sizeof(u32));
}

// The subclass part is already destroyed here, so no driver operation may be called from this
// body. setData with null frees the client copy if the texture owns it and leaves a borrowed one
// alone.
ITexture::~ITexture()
{
    CResumeManager.RemoveTextureEntry(ResumeID);
    setData(nullptr, true, false);
    delete[] LevelTable;
}

u32 ITexture::getField(u32 shift, u32 bits) const { return (Desc >> shift) & ((1u << bits) - 1); }

void ITexture::setField(u32 shift, u32 bits, u32 value)
{
    // Bits of value that do not fit the field are cut off, so an oversized value cannot spill into
    // the neighbouring fields.
    const u32 mask = ((1u << bits) - 1) << shift;
    Desc = (Desc & ~mask) | ((value << shift) & mask);
}

u32 ITexture::getFaceCount() const { return getType() == ETT_CUBE_MAP ? 6 : 1; }

u32 ITexture::getDirtyWordCount() const
{
    // One bit per level and face, rounded up to whole words: a cube map with 9 levels needs 54
    // bits, so (54 + 31) / 32 = 2 words.
    return (u32(MipmapLevelCount) * getFaceCount() + 31) / 32;
}

u32* ITexture::getDirtyBits() const { return LevelTable + MipmapLevelCount + 1; }

u32 ITexture::getLevelOffset(u8 level) const
{
    // A level equal to the count yields the end of the chain, and larger ones are held to that
    // same end instead of reading into the dirty bits.
    return level <= MipmapLevelCount ? LevelTable[level] : LevelTable[MipmapLevelCount];
}

u32 ITexture::getLevel0Size() const { return LevelTable[1] - LevelTable[0]; }

u32 ITexture::getFaceStride() const
{
    return hasOnlyClientLevel0() ? getLevel0Size() : roundUp128(LevelTable[MipmapLevelCount]);
}

u32 ITexture::getDataOffset(u32 face, u8 level) const
{
    // With level-0-only data the level is ignored, so the caller must rule out higher levels
    // first, as map does.
    return face * getFaceStride() + (hasOnlyClientLevel0() ? 0 : getLevelOffset(level));
}

void ITexture::markLevelDirty(u32 face, u8 level)
{
    // Levels of one face lie next to each other: with 9 levels, face 4 and level 2 give bit 38,
    // which is bit 6 of word 1. Nothing is range-checked here, and a face or level too large would
    // address the wrong bit or leave the table.
    const u32 bit = face * MipmapLevelCount + level;
    getDirtyBits()[bit / 32] |= 1u << (bit % 32);
}

void ITexture::markClientDataDirty()
{
    DirtyFlags |= EDF_DATA;
    if (hasOnlyClientLevel0()) {
        for (u32 f = 0; f < getFaceCount(); ++f)
            markLevelDirty(f, 0);
    } else {
        // This also sets the spare bits of the last word, which no valid face and level ever
        // reads.
        std::memset(getDirtyBits(), 0xFF, getDirtyWordCount() * sizeof(u32));
    }
}

bool ITexture::isLevelDirty(u32 face, u8 level) const
{
    const u32 bit = face * MipmapLevelCount + level;
    return (getDirtyBits()[bit / 32] >> (bit % 32)) & 1u;
}

void ITexture::clearLevelDirtyBits()
{
    // Only the per-level bits go; EDF_DATA in DirtyFlags stays as it was.
    std::memset(getDirtyBits(), 0, getDirtyWordCount() * sizeof(u32));
}

u32 ITexture::getSizeInBytes() const
{
    const u32 base = hasOnlyClientLevel0() ? getLevel0Size() : LevelTable[MipmapLevelCount];
    // In a full chain five faces are padded to the stride and the last is not: a chain of 100
    // bytes gives 100 + 5 * 128 = 740, and face 5 occupies bytes 640 to 739.
    return getType() == ETT_CUBE_MAP ? base + roundUp128(base) * 5 : base;
}

u32 ITexture::getPitch(u8 level) const
{
    // With a uniform pitch each level uses the row size of level 0, whatever its own width.
    if (getLayout() == ETL_LINEAR_UNIFORM_PITCH)
        return pixel_format::computePitch(getPixelFormat(), u32(Width));
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. A width that shrinks to
    // 0 counts as 1.
    const u32 w = level < 32 ? u32(Width) >> level : 0;
    return pixel_format::computePitch(getPixelFormat(), w ? w : 1);
}

// A buffer handed over with takeOwnership must come from new u8[], because it is later freed with
// delete[]. Passing the pointer already held marks nothing dirty, so after rewriting bytes in
// place the caller has to use markClientDataDirty.
void ITexture::setData(void* data, bool takeOwnership, bool levelZeroOnly)
{
    bool changed = false;
    if (data != Data) {
        if (Data && (StateFlags & ESF_OWNS_DATA))
            delete[] Data;
        Data = static_cast<u8*>(data);
        changed = Data != nullptr;
    }
    const bool levelZero = MipmapLevelCount > 1 && levelZeroOnly;
    if (!Data) {
        StateFlags |= ESF_OWNS_DATA;
        // A bound texture that gives up its client copy has nothing left to upload, so bind must
        // not see the data flag. An unbound one keeps it.
        if (isBound())
            DirtyFlags &= ~EDF_DATA;
        DirtyFlags &= ~EDF_GENERATED_LEVELS;
        // The level-0 mode is remembered even without data, since map later sizes the buffer it
        // allocates by this flag.
        setStateFlag(ESF_HAS_ONLY_CLIENT_LEVEL_0, levelZero);
        return;
    }
    setStateFlag(ESF_OWNS_DATA, takeOwnership);
    if (levelZero) {
        // On entering level-0-only mode the old bits are wiped, because markClientDataDirty then
        // sets just level 0 of each face and would leave stale bits of higher levels standing.
        if (!hasOnlyClientLevel0())
            clearLevelDirtyBits();
        StateFlags |= ESF_HAS_ONLY_CLIENT_LEVEL_0;
    } else {
        StateFlags &= ~ESF_HAS_ONLY_CLIENT_LEVEL_0;
    }
    // Has to come after the level-0 flag is settled, as that flag decides which bits are marked.
    if (changed)
        markClientDataDirty();
}

void* ITexture::map(E_BUFFER_MAP_ACCESS access, E_TEXTURE_CUBE_MAP_FACE face, u8 level)
{
    // Faces and levels the texture does not have are refused rather than mapped outside it.
    if (u32(face) >= getFaceCount() || level >= MipmapLevelCount)
        return nullptr;
    const u8 nesting = MapState & 0x1F;
    if (nesting > 0) {
        // A nested mapping must name the same face and level as the first, because MapTarget has
        // room for one target. The access of the nested call is not compared.
        if (u8(face) != (MapTarget & 0x7) || level != (MapTarget >> 3))
            return nullptr;
        // The count has 5 bits: a 32nd nested mapping would spill into the access bits.
        if (nesting >= MaxMapNesting)
            return nullptr;
        ++MapState;
        return (StateFlags & ESF_MAPPED_DRIVER_MEMORY) ? getMappedPtr()
                                                       : Data + getDataOffset(face, level);
    }
    // Client data that holds level 0 only has no other level to hand out, bound or not (the
    // driver maps the client copy as well).
    if (level > 0 && hasOnlyClientLevel0())
        return nullptr;
    const u32 a = u32(access);
    // The driver gets access bit 0 as given and bit 1 always set, so 0 and 2 arrive as 2, and 1
    // and 3 as 3. This path does not write MapState or MapTarget itself. An access above 3 is
    // served from the client copy if there is one.
    if (isBound() && (a <= 3 || !Data))
        return mapImpl(u8((a & 1) | 2), face, level);
    if (!Data) {
        // The buffer starts zeroed, and setData marks it dirty as new data. If allocation fails,
        // setData receives null and the mapping is refused.
        u8* buffer = new (std::nothrow) u8[getSizeInBytes()]();
        setData(buffer, true, hasOnlyClientLevel0());
        if (!Data)
            return nullptr;
    }
    // Face in the low 3 bits, level above them: face 2 and level 3 give 2 + 24 = 26. MapState
    // likewise holds the count in 5 bits with the access above it.
    MapTarget = u8(u32(face) | (u32(level) << 3));
    MapState = u8(1 | (a << 5));
    setStateFlag(ESF_MAPPED_AT_START, face == 0 && level == 0);
    // Writes through the returned pointer cannot be observed, so the level is marked dirty in
    // advance, whatever the access.
    DirtyFlags |= EDF_DATA;
    markLevelDirty(face, level);
    return Data + getDataOffset(face, level);
}

void ITexture::unmap() const
{
    if ((MapState & 0x1F) > 1) {
        --MapState;
        return;
    }
    // unmapImpl runs while MapState and MapTarget still describe the mapping, so the resets must
    // stay after it.
    if (StateFlags & ESF_MAPPED_DRIVER_MEMORY)
        unmapImpl();
    // The mapping is over: neither of its two kinds stays recorded.
    StateFlags &= ~(ESF_MAPPED_AT_START | ESF_MAPPED_DRIVER_MEMORY);
    MapState = 0;
    MapTarget = 0;
}

void* ITexture::lock(bool /*readOnly*/) { return map(EBMA_READ_WRITE, ETCMF_POSITIVE_X, 0); }

void ITexture::unlock() { unmap(); }

bool ITexture::copy()
{
    // Owned data needs no copy; without data there is nothing to copy from.
    if (!Data || (StateFlags & ESF_OWNS_DATA))
        return false;
    const u32 size = getSizeInBytes();
    u8* buffer = new (std::nothrow) u8[size];
    if (!buffer)
        return false;
    // The previous pointer is not freed, since it belongs to whoever supplied it. The bytes are
    // the same, so no dirty bit changes.
    std::memcpy(buffer, Data, size);
    Data = buffer;
    StateFlags |= ESF_OWNS_DATA;
    return true;
}

void ITexture::copyParametersFrom(const intrusive_ptr<ITexture>& other)
{
    if (!other)
        return;
    // Going through the setters marks only the values that differ, and lets setMinFilter refuse a
    // mipmap filter when this texture has a single level.
    setAnisotropy(other->getAnisotropy());
    setLODBias(other->getLODBias());
    setMinLOD(other->getMinLOD());
    setMaxLOD(other->getMaxLOD());
    setMinFilter(other->getMinFilter());
    setMagFilter(other->getMagFilter());
    setWrapS(other->getWrapS());
    setWrapT(other->getWrapT());
}

E_TEXTURE_FILTER_TYPE ITexture::getMinFilter() const
{
    return E_TEXTURE_FILTER_TYPE(getField(EDF_MIN_FILTER_SHIFT, 3));
}
E_TEXTURE_FILTER_TYPE ITexture::getMagFilter() const
{
    return E_TEXTURE_FILTER_TYPE(getField(EDF_MAG_FILTER_SHIFT, 3));
}
E_TEXTURE_CLAMP ITexture::getWrapS() const { return E_TEXTURE_CLAMP(getField(EDF_WRAP_S_SHIFT, 3)); }
E_TEXTURE_CLAMP ITexture::getWrapT() const { return E_TEXTURE_CLAMP(getField(EDF_WRAP_T_SHIFT, 3)); }
E_TEXTURE_CLAMP ITexture::getWrapR() const { return E_TEXTURE_CLAMP(getField(EDF_WRAP_R_SHIFT, 3)); }
bool ITexture::getCompareRToTexture() const { return getField(EDF_COMPARE_R_SHIFT, 1) != 0; }
E_COMPARE_FUNC ITexture::getCompareMode() const
{
    return E_COMPARE_FUNC(getField(EDF_COMPARE_MODE_SHIFT, 3));
}

void ITexture::setSamplingField(u32 shift, u32 bits, u32 value, u16 dirtyFlag)
{
    // The new value is cut to the field's width before comparing, as setField will store it that
    // way. Otherwise an oversized value would look changed on each call.
    if (getField(shift, bits) == (value & ((1u << bits) - 1)))
        return;
    setField(shift, bits, value);
    DirtyFlags |= dirtyFlag;
}

void ITexture::setMinFilter(E_TEXTURE_FILTER_TYPE filter)
{
    // A mipmap filter on a texture without levels would sample nothing.
    if (filter > ETFT_LINEAR && MipmapLevelCount < 2)
        return;
    setSamplingField(EDF_MIN_FILTER_SHIFT, 3, filter, EDF_MIN_FILTER);
}
void ITexture::setMagFilter(E_TEXTURE_FILTER_TYPE filter)
{
    setSamplingField(EDF_MAG_FILTER_SHIFT, 3, filter, EDF_MAG_FILTER);
}
void ITexture::setWrapS(E_TEXTURE_CLAMP wrap) { setSamplingField(EDF_WRAP_S_SHIFT, 3, wrap, EDF_WRAP_S); }
void ITexture::setWrapT(E_TEXTURE_CLAMP wrap) { setSamplingField(EDF_WRAP_T_SHIFT, 3, wrap, EDF_WRAP_T); }
void ITexture::setWrapR(E_TEXTURE_CLAMP wrap) { setSamplingField(EDF_WRAP_R_SHIFT, 3, wrap, EDF_WRAP_R); }
void ITexture::setCompareRToTexture(bool compare)
{
    setSamplingField(EDF_COMPARE_R_SHIFT, 1, compare ? 1 : 0, EDF_COMPARE_R);
}
void ITexture::setCompareMode(E_COMPARE_FUNC mode)
{
    // The compare mode has no dirty flag of its own.
    setField(EDF_COMPARE_MODE_SHIFT, 3, mode);
}

void ITexture::setAnisotropy(f32 anisotropy)
{
    // 1 is the lowest value stored, so 0.5 becomes 1.0 and raises no flag if 1.0 was already set.
    if (anisotropy < 1.0f)
        anisotropy = 1.0f;
    if (anisotropy != Anisotropy) {
        Anisotropy = anisotropy;
        DirtyFlags |= EDF_ANISOTROPY;
    }
}
void ITexture::setLODBias(f32 bias)
{
    if (bias != LODBias) {
        LODBias = bias;
        DirtyFlags |= EDF_LOD_BIAS;
    }
}
void ITexture::setMinLOD(f32 lod)
{
    if (lod != MinLOD) {
        MinLOD = lod;
        DirtyFlags |= EDF_MIN_LOD;
    }
}
void ITexture::setMaxLOD(f32 lod)
{
    if (lod != MaxLOD) {
        MaxLOD = lod;
        DirtyFlags |= EDF_MAX_LOD;
    }
}

void ITexture::setStateFlag(u8 flag, bool on)
{
    StateFlags = on ? u8(StateFlags | flag) : u8(StateFlags & ~flag);
}

void ITexture::serializeAttributes(io::IAttributes* out,
                                   io::SAttributeReadWriteOptions* /*options*/) const
{
    if (!out)
        return;
    const E_PIXEL_FORMAT format = getPixelFormat();
    const u32 pitch = pixel_format::computePitch(format, u32(Width));
    out->addString("Name", Name.c_str(), true);
    out->addInt("Id", ID, true);
    out->addEnum("Type", getType(), getStringsInternal((E_TEXTURE_TYPE*)nullptr), true);
    out->addEnum("Layout", getLayout(), getStringsInternal((E_TEXTURE_LAYOUT*)nullptr), true);
    out->addEnum("Usage", getUsage(), getStringsInternal((E_BUFFER_USAGE*)nullptr), true);
    out->addEnum("Pixel Format", format, getStringsInternal((E_PIXEL_FORMAT*)nullptr), true);
    out->addInt("Width", Width, true);
    out->addInt("Height", Height, true);
    out->addInt("Depth", s32(Depth), true);
    out->addInt("Size", s32(getSizeInBytes()), true);
    out->addInt("Pitch", s32(pitch), true);
    out->addInt("Slice Pitch", s32(u32(Height) * pitch), true);
    out->addInt("Mipmap Count", MipmapLevelCount, true);
    out->addBool("Has Only Client Level 0", hasOnlyClientLevel0(), true);
    out->addBool("Is Render Target", isRenderTarget(), true);
    out->addString("Bind Status",
                   isBound() ? "bound" : ((StateFlags & ESF_BIND_FAILED) ? "failed" : "not bound"),
                   true);

    // Only this group is read back by deserializeAttributes; the entries before it describe the
    // texture and are not restored. The key "Max Filter" carries the magnification filter, and
    // both methods must keep using the same spelling.
    out->push("Sampling State");
    const char* const* filters = getStringsInternal((E_TEXTURE_FILTER_TYPE*)nullptr);
    const char* const* clamps = getStringsInternal((E_TEXTURE_CLAMP*)nullptr);
    out->addEnum("Min Filter", getMinFilter(), filters, false);
    out->addEnum("Max Filter", getMagFilter(), filters, false);
    out->addEnum("Wrap S", getWrapS(), clamps, false);
    out->addEnum("Wrap T", getWrapT(), clamps, false);
    out->addEnum("Wrap R", getWrapR(), clamps, false);
    out->addBool("Compare R To Texture", getCompareRToTexture(), false);
    out->addEnum("Compare Mode", getCompareMode(), getStringsInternal((E_COMPARE_FUNC*)nullptr),
                 false);
    out->addFloat("Anisotropy", Anisotropy, false);
    out->addFloat("LOD Bias", LODBias, false);
    out->addFloat("Min LOD", MinLOD, false);
    out->addFloat("Max LOD", MaxLOD, false);
    out->pop();
}

void ITexture::deserializeAttributes(io::IAttributes* in,
                                     io::SAttributeReadWriteOptions* /*options*/)
{
    if (!in)
        return;
    in->push("Sampling State");
    const char* const* filters = getStringsInternal((E_TEXTURE_FILTER_TYPE*)nullptr);
    const char* const* clamps = getStringsInternal((E_TEXTURE_CLAMP*)nullptr);
    // An enumeration that is missing or not in its list leaves the field as it is.
    s32 v = in->getEnum("Min Filter", filters);
    if (v >= 0)
        setMinFilter(E_TEXTURE_FILTER_TYPE(v));
    if ((v = in->getEnum("Max Filter", filters)) >= 0)
        setMagFilter(E_TEXTURE_FILTER_TYPE(v));
    if ((v = in->getEnum("Wrap S", clamps)) >= 0)
        setWrapS(E_TEXTURE_CLAMP(v));
    if ((v = in->getEnum("Wrap T", clamps)) >= 0)
        setWrapT(E_TEXTURE_CLAMP(v));
    if ((v = in->getEnum("Wrap R", clamps)) >= 0)
        setWrapR(E_TEXTURE_CLAMP(v));
    // The switch and the four numbers have no test for a missing entry, unlike the enumerations:
    // whatever the attribute set returns goes to the setter.
    setCompareRToTexture(in->getBool("Compare R To Texture"));
    if ((v = in->getEnum("Compare Mode", getStringsInternal((E_COMPARE_FUNC*)nullptr))) >= 0)
        setCompareMode(E_COMPARE_FUNC(v));
    setAnisotropy(in->getFloat("Anisotropy"));
    setLODBias(in->getFloat("LOD Bias"));
    setMinLOD(in->getFloat("Min LOD"));
    setMaxLOD(in->getFloat("Max LOD"));
    in->pop();
}

} // namespace video
} // namespace vantry
