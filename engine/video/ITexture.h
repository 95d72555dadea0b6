// ITexture: the engine's texture. Holds the description (type, format, layout, usage, size,
// mip levels), an optional client copy of the pixels with one dirty bit per level and face, the
// sampling state, the bind and map status, and the key of its resume entry. Abstract: each
// driver makes its own subclass through IVideoDriver::createTexture and implements the eight
// driver operations. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/IBuffer.h"

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IVideoDriver;

enum E_TEXTURE_TYPE : s32
{
    ETT_2D = 0,
    ETT_3D,
    ETT_CUBE_MAP,
    ETT_RECTANGLE,
    ETT_COUNT
};

enum E_TEXTURE_LAYOUT
{
    ETL_LINEAR = 0,
    ETL_LINEAR_UNIFORM_PITCH,
    ETL_TILED_32,
    ETL_SWIZZLED
};

enum E_TEXTURE_CUBE_MAP_FACE
{
    ETCMF_POSITIVE_X = 0,
    ETCMF_NEGATIVE_X,
    ETCMF_POSITIVE_Y,
    ETCMF_NEGATIVE_Y,
    ETCMF_POSITIVE_Z,
    ETCMF_NEGATIVE_Z
};

enum E_TEXTURE_FILTER_TYPE
{
    ETFT_NEAREST = 0,
    ETFT_LINEAR,
    ETFT_NEAREST_MIPMAP_NEAREST,
    ETFT_LINEAR_MIPMAP_NEAREST,
    ETFT_NEAREST_MIPMAP_LINEAR,
    ETFT_LINEAR_MIPMAP_LINEAR
};

enum E_TEXTURE_CLAMP
{
    ETC_REPEAT = 0,
    ETC_CLAMP,
    ETC_CLAMP_TO_EDGE,
    ETC_CLAMP_TO_BORDER,
    ETC_MIRROR
};

// Null-terminated name lists in value order; the pointer only selects the overload.
const char* const* getStringsInternal(E_TEXTURE_TYPE*);
const char* const* getStringsInternal(E_TEXTURE_LAYOUT*);
const char* const* getStringsInternal(E_TEXTURE_CUBE_MAP_FACE*);
const char* const* getStringsInternal(E_TEXTURE_FILTER_TYPE*);
const char* const* getStringsInternal(E_TEXTURE_CLAMP*);

// The description of a texture to create; copied by value.
struct STextureDesc
{
    u32 Type = ETT_2D;
    u32 PixelFormat = EPF_UNKNOWN;
    u32 Layout = ETL_LINEAR;
    u32 Usage = EBU_STATIC;
    u32 Width = 0;
    u32 Height = 0;
    u32 Depth = 1;
    bool HasMipmaps = false;
    bool IsRenderTarget = false;
    bool ManagerListed = false;
    u32 SkipLevels = 0;
};

// Resume ids of textures come from this counter (starts at 1, never reused).
extern s32 ResumeManagerCount;

class ITexture : public IReferenceCounted
{
public:
    enum E_STATE_FLAG
    {
        ESF_OWNS_DATA = 0x01,
        ESF_HAS_ONLY_CLIENT_LEVEL_0 = 0x02,
        ESF_IS_RENDER_TARGET = 0x04,
        ESF_BOUND = 0x08,
        ESF_BIND_FAILED = 0x10,
        ESF_MAPPED_DRIVER_MEMORY = 0x20,
        ESF_MAPPED_AT_START = 0x40
    };

    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);
    ~ITexture() override;
    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;

    // The driver operations.
    virtual bool bindImpl(bool releaseClientData) = 0;
    virtual void unbindImpl() = 0;
    virtual void unloadImpl() = 0;
    virtual void loadImpl() = 0;
    virtual void* mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) = 0;
    virtual void unmapImpl() const = 0;
    virtual void* getMappedPtr() const = 0;
    virtual void generateMipmapsImpl() = 0;

    void bind(bool releaseClientData);
    void unbind();
    bool generateMipmaps();
    void* map(E_BUFFER_MAP_ACCESS access, E_TEXTURE_CUBE_MAP_FACE face, u8 level);
    void unmap() const;
    void* lock(bool readOnly);
    void unlock();
    void setData(void* data, bool takeOwnership, bool levelZeroOnly);
    bool copy();
    void copyParametersFrom(const intrusive_ptr<ITexture>& other);

    u32 getSizeInBytes() const;
    u32 getPitch(u8 level) const;
    u32 getDriverType() const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    s32 getResumeID() const { return ResumeID; }
    const core::stringc& getName() const { return Name; }
    // Renaming is the texture manager's (which keeps its key in step).
    void setName(const char* name) { Name = name ? name : ""; }
    s32 getWidth() const { return Width; }
    s32 getHeight() const { return Height; }
    u32 getDepth() const { return Depth; }
    void* getData() const { return Data; }
    IVideoDriver* getVideoDriver() const { return Driver; }
    E_TEXTURE_TYPE getType() const { return E_TEXTURE_TYPE(Desc & 0x3); }
    E_TEXTURE_LAYOUT getLayout() const { return E_TEXTURE_LAYOUT((Desc >> 2) & 0x3); }
    E_PIXEL_FORMAT getPixelFormat() const { return E_PIXEL_FORMAT((Desc >> 4) & 0x3F); }
    E_BUFFER_USAGE getUsage() const { return E_BUFFER_USAGE((Desc >> 10) & 0x3); }
    E_TEXTURE_FILTER_TYPE getMinFilter() const;
    E_TEXTURE_FILTER_TYPE getMagFilter() const;
    E_TEXTURE_CLAMP getWrapS() const;
    E_TEXTURE_CLAMP getWrapT() const;
    E_TEXTURE_CLAMP getWrapR() const;
    bool getCompareRToTexture() const;
    E_COMPARE_FUNC getCompareMode() const;
    void setMinFilter(E_TEXTURE_FILTER_TYPE filter);
    void setMagFilter(E_TEXTURE_FILTER_TYPE filter);
    void setWrapS(E_TEXTURE_CLAMP wrap);
    void setWrapT(E_TEXTURE_CLAMP wrap);
    void setWrapR(E_TEXTURE_CLAMP wrap);
    void setCompareRToTexture(bool compare);
    void setCompareMode(E_COMPARE_FUNC mode);
    void setAnisotropy(f32 anisotropy);
    void setLODBias(f32 bias);
    void setMinLOD(f32 lod);
    void setMaxLOD(f32 lod);
    f32 getAnisotropy() const { return Anisotropy; }
    f32 getLODBias() const { return LODBias; }
    f32 getMinLOD() const { return MinLOD; }
    f32 getMaxLOD() const { return MaxLOD; }
    u16 getID() const { return ID; }
    void setID(u16 id) { ID = id; }
    u8 getMipmapLevelCount() const { return MipmapLevelCount; }
    u8 getStateFlags() const { return StateFlags; }
    u16 getDirtyFlags() const { return DirtyFlags; }
    bool isBound() const { return (StateFlags & ESF_BOUND) != 0; }
    bool hasOnlyClientLevel0() const { return (StateFlags & ESF_HAS_ONLY_CLIENT_LEVEL_0) != 0; }
    bool isRenderTarget() const { return (StateFlags & ESF_IS_RENDER_TARGET) != 0; }

    // Layout of the client data: faces 1 to 5 of a cube map start at multiples of the face
    // stride (one face's chain raised to 128 bytes, or the level-0 size for level-0-only data).
    u32 getFaceCount() const;
    u32 getLevelOffset(u8 level) const;
    u32 getLevel0Size() const;
    u32 getFaceStride() const;
    // Byte offset of a face's level within the client data (where map places it).
    u32 getDataOffset(u32 face, u8 level) const;
    // Dirty flag 0x0001 with level 0 of each face (level-0-only data) or every level bit.
    void markClientDataDirty();
    bool isLevelDirty(u32 face, u8 level) const;
    void clearLevelDirtyBits();

protected:
    void markLevelDirty(u32 face, u8 level);
    void setStateFlag(u8 flag, bool on);
    u32 getField(u32 shift, u32 bits) const;
    void setField(u32 shift, u32 bits, u32 value);
    void setSamplingField(u32 shift, u32 bits, u32 value, u16 dirtyFlag);
    u32 getDirtyWordCount() const;
    u32* getDirtyBits() const;

    s32 ResumeID;
    core::stringc Name;
    s32 Width;
    s32 Height;
    u32 Depth;
    u8* Data;
    // Level offsets (mip level count + 1) followed by the dirty bitset.
    u32* LevelTable;
    IVideoDriver* Driver;
    u32 Desc;
    u16 ID;
    u8 MipmapLevelCount;
    // Mutable: ending a mapping (a const operation) clears the mapping flags.
    mutable u8 StateFlags;
    u16 DirtyFlags;
    mutable u8 MapState;
    mutable u8 MapTarget;
    f32 Anisotropy;
    f32 LODBias;
    f32 MinLOD;
    f32 MaxLOD;
};

} // namespace video
} // namespace vantry
