// GL texture objects: creation checks against what this GL supports, binding through the
// driver's bound-texture table, upload of dirty levels and sampling parameters, mipmap
// generation, client-memory mapping, release and reload after a context loss.
#include "engine/video/COpenGLES2Driver.h"

#include "engine/core/IDevice.h"
#include "engine/core/ResumeManager.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/CTextureManager.h"

#include <cmath>
#include <cstdio>

namespace vantry {
namespace video {

namespace {

const GLenum TextureTypeMap[] = {GL_TEXTURE_2D, 0x806F /* GL_TEXTURE_3D */, GL_TEXTURE_CUBE_MAP,
                                 0x84F5 /* GL_TEXTURE_RECTANGLE */};
static_assert(std::size(TextureTypeMap) == ETT_COUNT, "one GL target per E_TEXTURE_TYPE");

const GLint TextureFilterMap[] = {GL_NEAREST,
                                  GL_LINEAR,
                                  GL_NEAREST_MIPMAP_NEAREST,
                                  GL_LINEAR_MIPMAP_NEAREST,
                                  GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_LINEAR};
static_assert(std::size(TextureFilterMap) == ETFT_LINEAR_MIPMAP_LINEAR + 1,
              "one GL filter per E_TEXTURE_FILTER_TYPE");

// "Mirror" is sent as GL_REPEAT, as the engine's data expects.
const GLint TextureWrapModeMap[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                    GL_CLAMP_TO_EDGE, GL_REPEAT};
static_assert(std::size(TextureWrapModeMap) == ETC_MIRROR + 1,
              "one GL wrap mode per E_TEXTURE_CLAMP");

// Dirty bits of a texture.
const u16 DirtyData = 0x0001;
const u16 DirtyGeneratedLevels = 0x0002;
const u16 DirtyMinFilter = 0x0004;
const u16 DirtyMagFilter = 0x0008;
const u16 DirtyWrapS = 0x0010;
const u16 DirtyWrapT = 0x0020;
const u16 DirtyWrapR = 0x0040;
const u16 DirtyAnisotropy = 0x0080;
const u16 DirtyMaxLOD = 0x0400;
const u16 DirtyParameters = 0x1FFC;

// The reload's debug lines carry their text as it stands: it is never used as a format, since
// the values its placeholders name are not passed.
void debugOutput(const char* text)
{
    os::Printer::log(text);
}

bool isPowerOfTwo(u32 v)
{
    return v && !(v & (v - 1));
}

const char* typeName(u32 type)
{
    const char* const* names = getStringsInternal(static_cast<E_TEXTURE_TYPE*>(nullptr));
    return type < ETT_COUNT ? names[type] : "unknown";
}

const char* layoutName(u32 layout)
{
    static const char* const Names[] = {"Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled"};
    return layout < 4 ? Names[layout] : "unknown";
}

} // namespace

// Creation ------------------------------------------------------------------------------------

intrusive_ptr<ITexture> detail::GLES2Common::createTextureImpl(const char* name,
                                                               const STextureDesc& requested)
{
    STextureDesc desc = requested;
    const char* n = name ? name : "";
    const bool pot = isPowerOfTwo(desc.Width) && isPowerOfTwo(desc.Height) &&
                     (desc.Type != ETT_3D || isPowerOfTwo(desc.Depth));
    if (queryExtension(EGLE_APPLE_texture_2D_limited_npot) && desc.Type != ETT_2D &&
        desc.Type != ETT_RECTANGLE && !pot) {
        os::Printer::logf(ELL_ERROR, "creating %s: %s NPOT (%dx%dx%u) texture not supported", n,
                          typeName(desc.Type), int(desc.Width), int(desc.Height), desc.Depth);
        return nullptr;
    }
    const E_PIXEL_FORMAT format =
        desc.PixelFormat < EPF_COUNT ? E_PIXEL_FORMAT(desc.PixelFormat) : EPF_UNKNOWN;
    const u32 flags = format < EPF_COUNT ? pixel_format::desc(format).Flags : 0;
    if ((flags & (pixel_format::EPFF_DEPTH | pixel_format::EPFF_STENCIL)) && desc.Type != ETT_2D && desc.Type != ETT_CUBE_MAP) {
        os::Printer::logf(ELL_ERROR, "creating %s: %s formats can only be used with 2D textures",
                          n, pixel_format::getName(format));
        return nullptr;
    }
    const SGLPixelFormatDesc& support = getPixelFormatDesc(format);
    const E_PIXEL_FORMAT used = E_PIXEL_FORMAT(
        format >= EPF_COUNT ? u32(EPF_UNKNOWN)
                            : u32(desc.IsRenderTarget ? support.RenderTargetFormat : support.TextureFormat));
    if (used == EPF_UNKNOWN) {
        os::Printer::logf(ELL_ERROR, "creating %s: pixel format %s not supported", n,
                          pixel_format::getName(format));
        return nullptr;
    }
    if (used != format)
        os::Printer::logf(ELL_WARNING, "creating %s: %s is not a supported %s pixel format; using %s instead",
                          n, pixel_format::getName(format),
                          desc.IsRenderTarget ? "render target" : "texture",
                          pixel_format::getName(used));
    desc.PixelFormat = used;
    if (desc.Layout == ETL_TILED_32) {
        os::Printer::logf(ELL_ERROR, "creating %s: %s layout not supported", n,
                          layoutName(desc.Layout));
        return nullptr;
    }
    if (desc.Layout == ETL_SWIZZLED && !pot) {
        os::Printer::logf(ELL_ERROR,
                          "creating %s: swizzled textures must have power-of-two size (provided: %dx%dx%u)",
                          n, int(desc.Width), int(desc.Height), desc.Depth);
        return nullptr;
    }
    if (desc.Layout != ETL_LINEAR) {
        os::Printer::logf(ELL_WARNING, "creating %s: %s layout not supported (will convert to linear)",
                          n, layoutName(desc.Layout));
        desc.Layout = ETL_LINEAR;
    }
    return intrusive_ptr<ITexture>(new CTexture(n, this, desc), false);
}

// Binding through the table ----------------------------------------------------------------

void detail::GLES2Common::setActiveTextureUnit(u32 unit)
{
    u32& active = State.getShadowForUpdate().Common.ActiveTextureUnit;
    if (active != unit) {
        GL->ActiveTexture(GL_TEXTURE0 + unit);
        active = unit;
    }
}

bool detail::GLES2Common::setTexture(u32 unit, ITexture* texture, E_TEXTURE_TYPE type)
{
    if (unit >= TextureUnitCount || unit >= 8 || u32(type) >= ETT_COUNT)
        return false;
    ITexture*& slot = BoundTextures[type][unit];
    if (slot != texture) {
        slot = texture;
        if (!texture)
            return true; // clearing the entry makes no GL call
        ++TextureBindings;
        setActiveTextureUnit(unit);
        CTexture* t = static_cast<CTexture*>(texture);
        if (t->getGLName()) {
            GL->BindTexture(TextureTypeMap[type], t->getGLName());
            t->update(false);
        } else {
            texture->bind(false);
        }
        return true;
    }
    if (texture && (texture->getDirtyFlags() & (DirtyData | DirtyParameters))) {
        setActiveTextureUnit(unit);
        static_cast<CTexture*>(texture)->update(false);
    }
    return true;
}

// GL texture ---------------------------------------------------------------------------------

detail::GLES2Common::CTexture::~CTexture()
{
    if (StateFlags & ESF_BOUND)
        unbindImpl();
}

bool detail::GLES2Common::CTexture::bindImpl(bool dropClientData)
{
    detail::GLES2Common* d = gldriver();
    const detail::SGLFunctionTable& gl = d->gl();
    const u32 uploadUnit = d->getTextureUnitCount() ? d->getTextureUnitCount() - 1 : 0;
    const E_TEXTURE_TYPE type = getType();
    const u32 active = d->getStateCache().getShadow().Common.ActiveTextureUnit;
    bool uploaded = false;
    if (GLName) {
        if (d->getBoundTexture(active, type) != this) {
            d->setActiveTextureUnit(uploadUnit);
            if (d->getBoundTexture(uploadUnit, type) != this) {
                d->BoundTextures[type][uploadUnit] = this;
                gl.BindTexture(TextureTypeMap[type], GLName);
            }
        }
        if (DirtyFlags & DirtyParameters)
            updateParameters();
        if (DirtyFlags & DirtyData)
            uploaded = updateData(false);
    } else {
        setStateFlag(ESF_BIND_FAILED, false);
        gl.GenTextures(1, &GLName);
        if (!GLName) {
            setStateFlag(ESF_BIND_FAILED, true);
            return false;
        }
        if (d->getBoundTexture(active, type) != this) {
            d->setActiveTextureUnit(uploadUnit);
            d->BoundTextures[type][uploadUnit] = this;
        }
        gl.BindTexture(TextureTypeMap[type], GLName);
        // The first upload of a mipmapped texture is made with a mipmap filter.
        const E_TEXTURE_FILTER_TYPE requested = getMinFilter();
        const bool levelZeroCompressed =
            hasOnlyClientLevel0() && pixel_format::isCompressed(getPixelFormat());
        if (MipmapLevelCount >= 2 && !levelZeroCompressed && requested <= ETFT_LINEAR)
            setMinFilter(ETFT_NEAREST_MIPMAP_NEAREST);
        setStateFlag(ESF_BOUND, true);
        if (DirtyFlags & DirtyParameters)
            updateParameters();
        if (DirtyFlags & DirtyData)
            uploaded = updateData(true);
        if (requested != ETFT_NEAREST_MIPMAP_NEAREST && getMinFilter() != requested) {
            setMinFilter(requested);
            DirtyFlags |= DirtyMinFilter;
        }
    }
    if ((StateFlags & ESF_BIND_FAILED) && GLName) {
        unbindImpl();
        setStateFlag(ESF_BIND_FAILED, true);
        return false;
    }
    if (dropClientData && Data)
        setData(nullptr, true, hasOnlyClientLevel0());
    return uploaded;
}

void detail::GLES2Common::CTexture::update(bool create)
{
    if (DirtyFlags & DirtyParameters)
        updateParameters();
    if (DirtyFlags & DirtyData)
        updateData(create);
}

void detail::GLES2Common::CTexture::updateParameters()
{
    detail::GLES2Common* d = gldriver();
    const detail::SGLFunctionTable& gl = d->gl();
    const GLenum target = TextureTypeMap[getType()];
    if (DirtyFlags & DirtyMinFilter) {
        // Only a mipmap filter is refused: a compressed texture holding level 0 alone (a file
        // without levels while textures are made with mipmaps) keeps a plain Linear filter,
        // which needs no other level, without a message.
        if (hasOnlyClientLevel0() && pixel_format::isCompressed(getPixelFormat()) &&
            getMinFilter() > ETFT_LINEAR) {
            os::Printer::logf(ELL_ERROR,
                              "texture %s: mipmap filtering with level 0 only data and %s not supported; using %s instead",
                              Name.c_str(), "compressed pixel format", "Nearest");
            setMinFilter(ETFT_NEAREST);
        }
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, TextureFilterMap[getMinFilter()]);
    }
    if (DirtyFlags & DirtyMagFilter)
        gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, TextureFilterMap[getMagFilter()]);
    if (DirtyFlags & DirtyWrapS)
        gl.TexParameteri(target, GL_TEXTURE_WRAP_S, TextureWrapModeMap[getWrapS()]);
    if (DirtyFlags & DirtyWrapT)
        gl.TexParameteri(target, GL_TEXTURE_WRAP_T, TextureWrapModeMap[getWrapT()]);
    if ((DirtyFlags & DirtyWrapR) && d->queryFeature(EVDF_TEXTURE_3D))
        gl.TexParameteri(target, 0x8072 /* GL_TEXTURE_WRAP_R */, TextureWrapModeMap[getWrapR()]);
    if ((DirtyFlags & DirtyAnisotropy) && d->queryFeature(E_VIDEO_DRIVER_FEATURE(17)))
        gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                         std::min(getAnisotropy(), d->getMaxAnisotropy()));
    if (d->queryExtension(EGLE_APPLE_texture_max_level) && (DirtyFlags & DirtyMaxLOD)) {
        const float lod = getMaxLOD();
        const GLint level = getMinFilter() > ETFT_LINEAR_MIPMAP_NEAREST ? GLint(std::ceil(lod))
                                                                        : GLint(lod + 0.5f);
        gl.TexParameteri(target, 0x813D /* GL_TEXTURE_MAX_LEVEL_APPLE */, level);
    }
    DirtyFlags &= u16(~DirtyParameters);
}

bool detail::GLES2Common::CTexture::updateData(bool create)
{
    detail::GLES2Common* d = gldriver();
    const detail::SGLFunctionTable& gl = d->gl();
    const E_PIXEL_FORMAT format = getPixelFormat();
    const SGLPixelFormatDesc& f = d->getPixelFormatDesc(format);
    const bool compressed = pixel_format::isCompressed(format);
    // The row alignment GL reads a level with follows that level's pitch: 1 for an odd
    // pitch, else 4 or 2 (the levels below the first have rows of other lengths).
    u32& cached = d->getStateCache().getShadowForUpdate().Common.UnpackAlignment;
    const auto alignRows = [&](u8 level) {
        const u32 pitch = getPitch(level);
        const u32 alignment = (pitch & 1) ? 1 : 4 - (pitch % 4);
        if (cached != alignment) {
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, GLint(alignment));
            cached = alignment;
        }
    };
    if (Data)
        alignRows(0);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    if (compressed && !create && !hasOnlyClientLevel0() &&
        !(isPowerOfTwo(u32(Width)) && isPowerOfTwo(u32(Height)) && isPowerOfTwo(Depth)))
        create = true;
    const u32 faces = getFaceCount();
    const u8 levels = hasOnlyClientLevel0() ? 1 : MipmapLevelCount;
    bool failed = false;
    for (u32 face = 0; face < faces && getType() != ETT_3D; ++face) {
        for (u8 level = 0; level < levels; ++level) {
            if (!isLevelDirty(face, level))
                continue;
            const u8* source = Data ? Data + getDataOffset(face, level) : nullptr;
            if (source && !compressed)
                alignRows(level);
            const GLsizei w = GLsizei(std::max(1, Width >> level));
            const GLsizei h = GLsizei(std::max(1, Height >> level));
            const GLenum target = getType() == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face
                                                            : TextureTypeMap[getType()];
            if (compressed) {
                const GLsizei bytes = GLsizei(getLevelOffset(u8(level + 1)) - getLevelOffset(level));
                if (create)
                    gl.CompressedTexImage2D(target, level, f.InternalFormat, w, h, 0, bytes, source);
                else
                    gl.CompressedTexSubImage2D(target, level, 0, 0, w, h, f.InternalFormat, bytes,
                                               source);
            } else if (create) {
                gl.TexImage2D(target, level, GLint(f.InternalFormat), w, h, 0, f.Format, f.Type,
                              source);
            } else if (source) {
                gl.TexSubImage2D(target, level, 0, 0, w, h, f.Format, f.Type, source);
            }
            failed = failed || gl.GetError() != GL_NO_ERROR;
        }
    }
    clearLevelDirtyBits();
    DirtyFlags &= u16(~(DirtyData | DirtyGeneratedLevels));
    if (failed) {
        setStateFlag(ESF_BIND_FAILED, true);
        return true;
    }
    if (hasOnlyClientLevel0() && MipmapLevelCount >= 2) {
        if (compressed)
            os::Printer::logf(ELL_WARNING,
                              "texture %s: mipmap generation with compressed pixel format not supported; provide full data",
                              Name.c_str());
        else if (Data && d->queryFeature(EVDF_MIP_MAP_AUTO_UPDATE))
            generateMipmapsImpl();
    }
    return true;
}

void detail::GLES2Common::CTexture::generateMipmapsImpl()
{
    detail::GLES2Common* d = gldriver();
    const detail::SGLFunctionTable& gl = d->gl();
    const u32 uploadUnit = d->getTextureUnitCount() ? d->getTextureUnitCount() - 1 : 0;
    d->setTexture(uploadUnit, this, getType());
    d->setActiveTextureUnit(uploadUnit);
    const GLenum target = TextureTypeMap[getType()];
    if (getMinFilter() > ETFT_LINEAR) {
        gl.GenerateMipmap(target);
    } else {
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        gl.GenerateMipmap(target);
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, TextureFilterMap[getMinFilter()]);
    }
    if (!hasOnlyClientLevel0())
        DirtyFlags |= DirtyGeneratedLevels;
}

void detail::GLES2Common::CTexture::unbindImpl()
{
    detail::GLES2Common* d = gldriver();
    for (u32 unit = 0; unit < 8; ++unit)
        if (d->getBoundTexture(unit, getType()) == this)
            d->setTexture(unit, nullptr, getType());
    if (GLName)
        d->gl().DeleteTextures(1, &GLName);
    GLName = 0;
    setStateFlag(ESF_BOUND, false);
    setStateFlag(ESF_BIND_FAILED, false);
    DirtyFlags &= u16(~DirtyGeneratedLevels);
    DirtyFlags |= u16(DirtyParameters | DirtyData);
    markClientDataDirty();
}

void detail::GLES2Common::CTexture::unloadImpl()
{
    // Called after the context was lost: the name is dead and the new context may already use
    // the same number for another texture, so it is forgotten, never deleted.
    forgetGLObject();
}

void detail::GLES2Common::CTexture::forgetGLObject()
{
    // The name belonged to the lost context: it is forgotten, never deleted (the new context
    // may already use the same number for another object).
    GLName = 0;
    setStateFlag(ESF_BOUND, false);
    setStateFlag(ESF_BIND_FAILED, false);
    DirtyFlags &= u16(~DirtyGeneratedLevels);
    DirtyFlags |= u16(DirtyParameters | DirtyData);
    markClientDataDirty();
    detail::GLES2Common* d = gldriver();
    for (u32 unit = 0; unit < 8; ++unit)
        if (d->getBoundTexture(unit, getType()) == this)
            d->BoundTextures[getType()][unit] = nullptr;
}

bool detail::GLES2Common::CTexture::loadFromFile(io::IReadFile* file)
{
    CTextureManager* manager = Driver->getTextureManager();
    intrusive_ptr<IImageLoader> loader = manager ? manager->getImageLoader(file) : nullptr;
    if (!loader)
        return false;
    if (!loader->hasTextureLoadInterface()) {
        // The image lives only during this call; loading from it uploads its pixels and keeps
        // none of them behind as the texture's client copy.
        intrusive_ptr<CImage> image = loader->loadImage(file);
        return image && loadFromImage(image);
    }
    STextureDesc desc;
    desc.Type = ETT_2D;
    desc.PixelFormat = EPF_A8R8G8B8;
    desc.Width = desc.Height = desc.Depth = 1;
    if (!loader->loadTextureHeader(file, desc)) {
        debugOutput("loading %s: corrupt header");
        return false;
    }
    // A texture that the manager's mip skipping made smaller than its file is filled again
    // from the levels it was made from: the file's top levels are left out as at the first
    // load, or the smaller texture would get the start of the file's level 0.
    if (desc.HasMipmaps && desc.Type == ETT_2D && getType() == ETT_2D && Width > 0 &&
        Height > 0 && desc.Width > u32(Width)) {
        u32 k = 0;
        while (k < 31 && (desc.Width >> k) > u32(Width))
            ++k;
        if ((desc.Width >> k) == u32(Width) && (desc.Height >> k) == u32(Height)) {
            desc.SkipLevels = k;
            desc.Width = u32(Width);
            desc.Height = u32(Height);
        }
    }
    const bool mipmaps = Driver->getOption(EDO_TEXTURE_MIPMAPS);
    Driver->setOption(EDO_TEXTURE_MIPMAPS, desc.HasMipmaps);
    setData(nullptr, true, !desc.HasMipmaps);
    const bool loaded = loader->loadTextureData(file, intrusive_ptr<ITexture>(this), desc);
    if (!loaded)
        debugOutput("loading %s: failed to load data");
    else if (!GLName || Data)
        bind(true);
    Driver->setOption(EDO_TEXTURE_MIPMAPS, mipmaps);
    return loaded;
}

bool detail::GLES2Common::CTexture::loadFromImage(const intrusive_ptr<CImage>& image)
{
    setData(nullptr, true, !Driver->getOption(EDO_TEXTURE_MIPMAPS));
    if (!image || !image->getData())
        return false;
    const core::dimension2d<int> size = image->getSize();
    u32 fullChain = 0;
    for (u32 w = u32(size.Width), h = u32(size.Height); w > 1 || h > 1; w >>= 1, h >>= 1)
        ++fullChain;
    const bool lacksChain = image->getMipLevelCount() != fullChain;
    // Only an image of the texture's own size can be uploaded as it is: the kept image may
    // have been replaced by one of another size, whose rows are converted below.
    if (image->getPixelFormat() == getPixelFormat() && image->getPitch() == getPitch(0) &&
        size.Width == Width && size.Height == Height &&
        (MipmapLevelCount <= 1 || lacksChain || image->getDataSize() == getSizeInBytes())) {
        // The image's pixels are uploaded as they are; the image may be dropped or replaced
        // in the resume record at any time, so a client copy kept after a failed upload is
        // the texture's own.
        setData(image->getData(), false, lacksChain);
        bind(true);
        if (Data == image->getData())
            copy();
        return true;
    }
    debugOutput(image->getPixelFormat() == getPixelFormat()
                    ? "adding texture %s: repacking"
                    : "adding texture %s: slow path pixel format conversion from %s to %s");
    // The new copy holds level 0 alone when the image lacks a full chain (the other levels are
    // then made from it at the upload), else every level the image has, each converted.
    setData(nullptr, true, lacksChain);
    const u32 levels = lacksChain ? 1 : std::min<u32>(MipmapLevelCount, fullChain + 1);
    bool converted = true;
    for (u32 k = 0; k < levels && converted; ++k) {
        const u8* source = image->getLevelData(k);
        u8* target = static_cast<u8*>(map(EBMA_WRITE, ETCMF_POSITIVE_X, u8(k)));
        converted = source && target &&
                    pixel_format::convert(image->getPixelFormat(), source,
                                          k == 0 ? image->getPitch() : 0, getPixelFormat(),
                                          target, getPitch(u8(k)),
                                          std::max(1u, u32(std::min(size.Width, Width)) >> k),
                                          std::max(1u, u32(std::min(size.Height, Height)) >> k),
                                          false);
        if (target)
            unmap();
    }
    if (converted)
        bind(true);
    return converted;
}

void detail::GLES2Common::CTexture::loadImpl()
{
    bResumingFromInterrupt = true;
    // A reload binds what it loads and keeps no client copy; the manager keeps these options
    // after the reload.
    if (CTextureManager* manager = Driver->getTextureManager())
        manager->Options = (manager->Options | CTextureManager::ETMO_UPLOAD_AT_CREATION) &
                           ~u32(CTextureManager::ETMO_KEEP_CLIENT_DATA);
    forgetGLObject();
    ResumeManager::TRData* record = CResumeManager.GetTextureResumeData(ResumeID);
    // (a) the file kept in the resume record, from its start.
    if (record && record->SourceFile) {
        record->SourceFile->seek(0);
        loadFromFile(record->SourceFile);
        return;
    }
    // (b) the file the texture is named after.
    io::IFileSystem* fs = Driver->getDevice() ? Driver->getDevice()->getFileSystem() : nullptr;
    if (fs && Name.find('.') != core::stringc::npos) {
        if (io::IReadFile* file = fs->createAndOpenFile(Name.c_str())) {
            loadFromFile(file);
            file->drop();
            return;
        }
    }
    // (c) a render-target texture gets fresh empty storage.
    if (Name.find('.') == core::stringc::npos &&
        (Name.find("rtt") != core::stringc::npos || Name.find("RTT") != core::stringc::npos)) {
        bind(true);
        return;
    }
    // (d) the image kept in the resume record.
    if (record && record->Image) {
        loadFromImage(record->Image);
        return;
    }
    // Textures made from memory keep their client copy: it is uploaded again.
    if (Data)
        bind(false);
}

void* CCommonGLDriverBase::CTextureBase::mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level)
{
    if (Data) {
        DirtyFlags |= DirtyData;
        markLevelDirty(u32(face), level);
    } else {
        const u32 faceBytes = hasOnlyClientLevel0() ? getLevel0Size() : getLevelOffset(MipmapLevelCount);
        const u32 bytes = getType() == ETT_CUBE_MAP ? getFaceStride() * 5 + faceBytes : faceBytes;
        u8* copy = new u8[bytes]();
        setData(copy, true, hasOnlyClientLevel0());
        os::Printer::log("CTexture::mapImpl", "reallocating client data", ELL_WARNING);
        DirtyFlags |= DirtyData;
        markLevelDirty(u32(face), level);
    }
    MapState = u8(1 | ((((access & 1) | 4) & 7) << 5));
    MapTarget = u8((u32(face) & 7) | (u32(level) << 3));
    setStateFlag(ESF_MAPPED_AT_START, face == 0 && level == 0);
    return Data + getDataOffset(u32(face), level);
}

} // namespace video
} // namespace vantry
