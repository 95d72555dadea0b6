// The texture manager: the registry by name and id, loading from files (texture loaders fill
// driver textures directly, image loaders go through a software image), textures from images
// and descriptions under unique names, placeholders, and the reload after a context loss.
#include "engine/video/CTextureManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/ResumeManager.h"
#include "engine/core/os.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/IImageWriter.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace vantry {
namespace video {

namespace {

// Unique names are built in a scratch buffer of this size; a suffix letter may not go beyond
// its index 1014.
const int UniqueNameBufferSize = 1016;
// The letter at index 1014 leaves index 1015, the last of the buffer, for the terminating zero.
const size_t LastSuffixIndex = 1014;

// Textures no larger than this in both dimensions keep their image for a reload.
const s32 KeptImageMaxSize = 64;

// Driver features that allow the early bind of a texture before its data is loaded.
const E_VIDEO_DRIVER_FEATURE FeatureEarlyBind = E_VIDEO_DRIVER_FEATURE(13);
const E_VIDEO_DRIVER_FEATURE FeatureEarlyBindUniformPitch = E_VIDEO_DRIVER_FEATURE(14);

// Indexed by the placeholder kind, in the same order as the colours below; getPlaceHolder appends
// the texture type's name to get one name for each pair of kind and type.
const char* const PlaceHolderBaseNames[2] = {"vantry::texture-not-found",
                                             "vantry::texture-bind-failed"};
// Four bytes for each kind, copied unchanged into an EPF_R8G8B8A8 pixel, so the first row is red
// 255, green 0, blue 128 and opaque.
const u8 PlaceHolderColours[2][4] = {{255, 0, 128, 255}, {55, 215, 55, 255}};

// Sets a driver option for a scope and puts it back when it was different.
class SScopedDriverOption
{
public:
    // The old state is read in the initialiser list, before the body overwrites it.
    SScopedDriverOption(IVideoDriver* driver, u32 option, bool on)
        : Driver(driver), Option(option), WasOn(driver->getOption(option))
    {
        Driver->setOption(Option, on);
    }
    ~SScopedDriverOption()
    {
        // Asks the driver for the present state instead of assuming it, so no call is made when
        // the option already has its old value.
        if (Driver->getOption(Option) != WasOn)
            Driver->setOption(Option, WasOn);
    }
    // A copy would put the option back a second time, at the end of its own life, so copying is
    // ruled out.
    SScopedDriverOption(const SScopedDriverOption&) = delete;
    SScopedDriverOption& operator=(const SScopedDriverOption&) = delete;

private:
    IVideoDriver* Driver;
    u32 Option;
    bool WasOn;
};

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves 0: 64 & 63 is 0, but 96
// & 95 is 64. Zero is ruled out first, because it would pass the bit test.
bool isPowerOfTwo(u32 v) { return v && !(v & (v - 1)); }

// Counts the halvings until 1 is reached: 5 goes to 2 and then 1, which gives 2. Both 0 and 1 give
// 0.
u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Size of one dimension at a mip level, never below 1: 64 at level 7 shifts to 0 and becomes 1.
// Shifting a 32-bit value by 32 or more is undefined in C++, hence the test on level.
u32 shifted(u32 v, u32 level)
{
    const u32 r = level < 32 ? v >> level : 0;
    return r ? r : 1;
}

const char* formatName(E_PIXEL_FORMAT format)
{
    // The range test comes before the table access, so EPF_UNKNOWN and larger values never index
    // the table. A null entry also ends up as "unknown", which keeps the result fit for a %s.
    const char* name = format < EPF_UNKNOWN ? getStringsInternal((E_PIXEL_FORMAT*)nullptr)[format]
                                            : nullptr;
    return name ? name : "unknown";
}

const char* layoutName(E_TEXTURE_LAYOUT layout)
{
    return u32(layout) <= ETL_SWIZZLED ? getStringsInternal((E_TEXTURE_LAYOUT*)nullptr)[layout]
                                       : "unknown";
}

} // namespace

CTextureManager::CTextureManager(IVideoDriver* driver) : Driver(driver)
{
    // Without a driver or device FileSystem stays null, and loading by file name then reports the
    // file as not found.
    if (Driver && Driver->getDevice())
        FileSystem = Driver->getDevice()->getFileSystem();
    // The order in which files are tested.
    IImageLoader* (*const factories[])() = {createImageLoaderBMP, createImageLoaderTGA,
                                            createImageLoaderATC, createImageLoaderPNG,
                                            createImageLoaderDDS, createImageLoaderPVR};
    for (IImageLoader* (*factory)() : factories)
        Loaders.push_back(intrusive_ptr<IImageLoader>(factory(), false));
}

CTextureManager::~CTextureManager()
{
    // Placeholder slots are plain pointers without a reference of their own, so they are emptied
    // while the textures they point to are still registered.
    clearPlaceHolders();
    // Textures somebody still holds outlive the manager.
    removeAll(false);
    Writers.clear();
    Loaders.clear();
    FileSystem = nullptr;
}

core::stringc CTextureManager::getHashName(const char* name) const
{
    return core::stringc(name ? name : "");
}

// Tests the content with all loaders before any file extension counts, so a file with a misleading
// extension still goes to the loader that recognises its data. Within each pass the first match in
// Loaders order wins, which puts loaders from addExternalImageLoader behind the built-in ones.
intrusive_ptr<IImageLoader> CTextureManager::getImageLoader(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const s32 position = file->getPos();
    for (const intrusive_ptr<IImageLoader>& loader : Loaders) {
        const bool found = loader->isALoadableFileFormat(file);
        // Each test may move the read position, so it is put back for the next loader and for the
        // caller, whether or not the test succeeded.
        file->seek(position);
        if (found)
            return loader;
    }
    for (const intrusive_ptr<IImageLoader>& loader : Loaders)
        if (loader->isALoadableFileExtension(file->getFileName()))
            return loader;
    return nullptr;
}

void CTextureManager::addExternalImageLoader(const intrusive_ptr<IImageLoader>& loader)
{
    if (loader)
        Loaders.push_back(loader);
}

intrusive_ptr<ITexture> CTextureManager::getTexture(const char* fileName, const char* key)
{
    if (!fileName)
        return nullptr;
    const core::stringc hashName = getHashName(fileName);
    // The key, when given, replaces the file name as the registry name, so one file asked for
    // under two keys is loaded twice. Without a key, name points into hashName, which must
    // therefore live until the load is done.
    const char* name = key ? key : hashName.c_str();
    const u16 id = getId(name);
    // A registered name is answered from the collection before the file is opened.
    if (id != InvalidId)
        return get(id);
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Could not find texture file", fileName, ELL_ERROR);
        return nullptr;
    }
    intrusive_ptr<ITexture> texture = getTextureInternal(file, name, false);
    // Releases the reference from createAndOpenFile. The overload that receives an open file drops
    // nothing, since that reference is its caller's.
    file->drop();
    return texture;
}

intrusive_ptr<ITexture> CTextureManager::getTexture(io::IReadFile* file, const char* key, bool flag)
{
    if (!file)
        return nullptr;
    const core::stringc hashName = getHashName(file->getFileName());
    const char* name = key ? key : hashName.c_str();
    const u16 id = getId(name);
    if (id != InvalidId)
        return get(id);
    return getTextureInternal(file, name, flag);
}

intrusive_ptr<ITexture> CTextureManager::getTextureInternal(io::IReadFile* file, const char* name,
                                                            bool flag)
{
    // A file shorter than the signature is simply not an archive.
    u8 signature[4] = {0, 0, 0, 0};
    // These four bytes are the signature of a ZIP local file header, so an archive is recognised
    // by content and not by its extension.
    const bool isZip = file->read(signature, 4) == 4 && signature[0] == 0x50 &&
                       signature[1] == 0x4B && signature[2] == 0x03 && signature[3] == 0x04;
    // The signature test has moved the read position by up to four bytes; the archive reader or
    // image loader has to start at the beginning.
    file->seek(0);
    io::IReadFile* source = nullptr;
    if (isZip) {
        io::CZipReader* archive = new io::CZipReader(file, true, true, 0);
        // The entry is looked up under the name of the file itself. If the archive has no such
        // entry, source is null and the load ends in the error message below.
        source = archive->openFile(file->getFileName());
        archive->drop();
    } else {
        source = file;
        // The extra reference makes both branches equal: source owns one reference either way, and
        // the single drop at the end releases it.
        source->grab();
    }
    E_PIXEL_FORMAT fileFormat = EPF_UNKNOWN;
    intrusive_ptr<ITexture> texture;
    if (source)
        texture = loadTextureFromFile(source, name, fileFormat, flag);
    if (texture) {
        os::Printer::log("Loaded texture", file->getFileName(), ELL_INFORMATION);
        // Registers the texture while source is still held, because its file name is read here.
        // When the collection is full addTexture registers nothing, yet the caller still receives
        // the texture.
        addTexture(texture, fileFormat, source->getFileName());
    } else {
        os::Printer::log("Could not load texture", file->getFileName(), ELL_ERROR);
    }
    if (source)
        source->drop();
    return texture;
}

// The options override the requested usage, and ETMO_USAGE_SYSTEM wins when both are set.
u32 CTextureManager::getUsageForOptions(u32 usage) const
{
    if (Options & ETMO_USAGE_SYSTEM)
        return EBU_SYSTEM;
    if (Options & ETMO_USAGE_DYNAMIC)
        return EBU_DYNAMIC;
    return usage;
}

// Loads by one of two paths. A loader without the texture interface decodes to a software image,
// which createTextureFromImage turns into a texture; otherwise the header fills a description, the
// driver creates the texture from it, and the loader writes the data into that texture. The result
// is not registered here, so a null return leaves no entry behind. fileFormat receives the format
// stored in the file, which may differ from that of the texture.
intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file, const char* name,
                                                             E_PIXEL_FORMAT& fileFormat,
                                                             bool /*flag*/)
{
    intrusive_ptr<IImageLoader> loader = getImageLoader(file);
    if (!loader || !Driver)
        return nullptr;
    if (!loader->hasTextureLoadInterface()) {
        intrusive_ptr<CImage> image = loader->loadImage(file);
        if (!image)
            return nullptr;
        fileFormat = image->getPixelFormat();
        intrusive_ptr<ITexture> texture = createTextureFromImage(name, image, ETL_LINEAR);
        // Both dimensions must fit, so a 64 by 64 texture keeps its image while a 128 by 16 one
        // does not.
        if (texture && texture->getWidth() <= KeptImageMaxSize &&
            texture->getHeight() <= KeptImageMaxSize) {
            if (ResumeManager::TRData* record =
                    CResumeManager.GetTextureResumeData(texture->getResumeID()))
                record->Image = image;
        }
        return texture;
    }

    STextureDesc desc;
    // Starting values for loadTextureHeader, so that a field the loader leaves alone still has a
    // defined value.
    desc.Type = ETT_2D;
    desc.PixelFormat = EPF_A8R8G8B8;
    desc.Layout = ETL_LINEAR;
    desc.Usage = EBU_STATIC;
    desc.Width = desc.Height = desc.Depth = 1;
    if (!loader->loadTextureHeader(file, desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        return nullptr;
    }
    fileFormat = E_PIXEL_FORMAT(desc.PixelFormat);
    // The file's own mipmap flag is remembered because HasMipmaps is about to describe the texture
    // instead. The two differ when the file has levels that are not kept, or when the driver
    // option asks for mipmaps the file lacks.
    const bool headerMipmaps = desc.HasMipmaps;
    const bool keepLevels = headerMipmaps && (Options & ETMO_KEEP_SOURCE_LEVELS);
    desc.HasMipmaps = keepLevels || Driver->getOption(EDO_TEXTURE_MIPMAPS);
    desc.Usage = getUsageForOptions(desc.Usage);

    // Mip skipping: the file's top levels are left out of square 2D textures. Other types are
    // not reduced, since only the first face's top levels could be skipped in the file.
    const s32 n = MipSkipCount;
    // A negative minimum counts as 0.
    const u32 m = u32(std::max(MipSkipMinSize, 0));
    if (keepLevels && n > 0 && desc.Type == ETT_2D && desc.Width == desc.Height &&
        desc.Width >= 2 && desc.Width / 2 >= m) {
        // Finds how many levels to skip, at most MipSkipCount, without going below the minimum
        // size. With width 512, a count of 3 and a minimum of 100, k starts at 1 (256), rises to 2
        // (128) and stops there because 64 is too small; the texture is created 128 wide with
        // SkipLevels 2. The condition above has already shown that k = 1 is allowed.
        u32 k = 1;
        while (k < u32(n) && k < 31 && (desc.Width >> (k + 1)) >= std::max(m, 1u))
            ++k;
        desc.SkipLevels = k;
        desc.Width = desc.Height = desc.Width >> k;
    }

    intrusive_ptr<ITexture> texture = Driver->createTexture(name, desc);
    // Puts the file's flag back after creation, since loadTextureData must read the levels as the
    // file stores them. The reduced size and SkipLevels stay in the description.
    desc.HasMipmaps = headerMipmaps;
    if (!texture)
        return nullptr;
    texture->setData(nullptr, true, !keepLevels);

    // Early bind: the driver makes the texture before its data arrives.
    if (Driver->queryFeature(FeatureEarlyBind) && (Options & ETMO_UPLOAD_AT_CREATION) &&
        !(Options & ETMO_KEEP_CLIENT_DATA)) {
        const E_PIXEL_FORMAT format = texture->getPixelFormat();
        // Compressed formats are restricted: they need client data for level 0 only, a linear
        // uniform-pitch layout that the driver supports for this, or power-of-two width, height
        // and depth. Other formats pass at once.
        const bool allowed =
            !pixel_format::isCompressed(format) || texture->hasOnlyClientLevel0() ||
            (Driver->queryFeature(FeatureEarlyBindUniformPitch) &&
             texture->getLayout() == ETL_LINEAR_UNIFORM_PITCH) ||
            (isPowerOfTwo(u32(texture->getWidth())) && isPowerOfTwo(u32(texture->getHeight())) &&
             isPowerOfTwo(texture->getDepth()));
        if (allowed) {
            // Forced commits are off only for the bind below; the end of this block restores the
            // option before the data is loaded.
            SScopedDriverOption noForcedCommit(Driver, EDO_FORCE_COMMIT_TEXTURES, false);
            texture->bind(false);
        }
    }

    if (!loader->loadTextureData(file, texture, desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        return nullptr;
    }

    // A texture bound before its data arrived needs a second bind to upload what the loader has
    // left in client memory. One not yet bound is bound here only with ETMO_UPLOAD_AT_CREATION;
    // otherwise it is returned unbound.
    if (texture->isBound()) {
        if (texture->getData() && !(Options & ETMO_KEEP_CLIENT_DATA))
            texture->bind(true);
    } else if (Options & ETMO_UPLOAD_AT_CREATION) {
        texture->bind(!(Options & ETMO_KEEP_CLIENT_DATA));
    }
    return texture;
}

// Creates a texture and either lends it the image's pixels for an immediate upload or converts
// them level by level into a buffer of its own. The caller must pass a name that is already unique
// and do the registering.
intrusive_ptr<ITexture> CTextureManager::createTextureFromImage(const char* name,
                                                                const intrusive_ptr<CImage>& image,
                                                                E_TEXTURE_LAYOUT layout)
{
    if (!image || !Driver)
        return nullptr;
    const bool imageLevels = image->hasSeparateLevels();
    const bool keepLevels = imageLevels && (Options & ETMO_KEEP_SOURCE_LEVELS);
    const E_PIXEL_FORMAT imageFormat = image->getPixelFormat();

    STextureDesc desc;
    desc.Type = ETT_2D;
    desc.PixelFormat = imageFormat;
    desc.Layout = ETL_LINEAR;
    desc.Usage = getUsageForOptions(EBU_STATIC);
    // Image sizes are signed, so a negative one is raised to 0 before it could turn into a huge
    // unsigned value.
    desc.Width = u32(std::max(image->getSize().Width, 0));
    desc.Height = u32(std::max(image->getSize().Height, 0));
    desc.Depth = 1;
    desc.HasMipmaps = keepLevels || Driver->getOption(EDO_TEXTURE_MIPMAPS);

    // Uniform pitch is the one layout override that is honoured, and only for an image without
    // separate levels. Other overrides log a warning and the texture is still created as
    // ETL_LINEAR.
    if (layout == ETL_LINEAR_UNIFORM_PITCH && !imageLevels) {
        desc.Layout = ETL_LINEAR_UNIFORM_PITCH;
    } else if (layout == ETL_LINEAR_UNIFORM_PITCH) {
        os::Printer::logf(ELL_WARNING,
                          "adding texture %s: ignoring layout override %s (not supported when "
                          "creating textures from images with mipmaps)",
                          name, layoutName(layout));
    } else if (layout != ETL_LINEAR) {
        os::Printer::logf(ELL_WARNING,
                          "adding texture %s: ignoring layout override %s (not supported when "
                          "creating textures from images)",
                          name, layoutName(layout));
    }

    intrusive_ptr<ITexture> texture = Driver->createTexture(name, desc);
    if (!texture)
        return nullptr;
    // The image's levels are used only when their count equals the logarithm of the larger side: a
    // 256 by 64 image has to report 8. With any other count just level 0 is taken.
    const bool levelZeroOnly =
        !(keepLevels && image->getMipLevelCount() ==
                            std::max(floorLog2(desc.Width), floorLog2(desc.Height)));
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    const u32 texturePitch = pixel_format::computePitch(format, u32(texture->getWidth()));
    bool adopted = false;

    // An image without pixels still gives a texture, with no client data set.
    if (!image->getData()) {
        texture->setData(nullptr, false, levelZeroOnly);
    } else if (format == imageFormat && !(Options & ETMO_KEEP_CLIENT_DATA) &&
               (Options & ETMO_UPLOAD_AT_CREATION) && texturePitch == image->getPitch() &&
               (texture->getMipmapLevelCount() <= 1 || levelZeroOnly ||
                texture->getSizeInBytes() == image->getDataSize())) {
        // The pixels are lent without a copy, which the condition above allows only if format and
        // pitch agree, the level data fits, and an upload follows without client data being kept.
        texture->setData(image->getData(), false, levelZeroOnly);
        adopted = true;
    } else {
        // With all levels, the offset just past the last level is the size of the whole chain.
        const u32 size = levelZeroOnly ? texture->getLevel0Size()
                                       : texture->getLevelOffset(texture->getMipmapLevelCount());
        u8* buffer = new (std::nothrow) u8[size]();
        if (!buffer)
            return nullptr;
        // The buffer is handed over with true, unlike the lent image pixels, and is not deleted
        // here on any path, including the failing ones below.
        texture->setData(buffer, true, levelZeroOnly);
        if (format == imageFormat && !(Options & ETMO_KEEP_CLIENT_DATA) &&
            (texturePitch != image->getPitch() ||
             (texture->getMipmapLevelCount() > 1 &&
              texture->getSizeInBytes() != image->getDataSize())))
            os::Printer::logf(ELL_WARNING, "adding texture %s: repacking", name);
        else if (format != imageFormat)
            os::Printer::logf(ELL_WARNING,
                              "adding texture %s: slow path pixel format conversion from %s to %s",
                              name, formatName(imageFormat), formatName(format));
        const u32 levels = levelZeroOnly ? 1 : texture->getMipmapLevelCount();
        // Each level is converted at its own size: for 256 by 64, level 7 is 2 by 1. The texture
        // is unmapped before the result is tested, so a failed level does not leave it mapped, and
        // one failed level gives up the whole texture.
        for (u32 k = 0; k < levels; ++k) {
            const u8* source = image->getLevelData(k);
            void* target = texture->map(EBMA_WRITE, ETCMF_POSITIVE_X, u8(k));
            const bool converted =
                source && target &&
                pixel_format::convert(imageFormat, source, 0, format, target,
                                      texture->getPitch(u8(k)), shifted(desc.Width, k),
                                      shifted(desc.Height, k), false);
            if (target)
                texture->unmap();
            if (!converted)
                return nullptr;
        }
    }

    // The upload has to come before the ownership test below, since it may drop the client data
    // and make the copy needless.
    if (Options & ETMO_UPLOAD_AT_CREATION)
        texture->bind(!(Options & ETMO_KEEP_CLIENT_DATA));
    // Adopted pixels belong to the image: when the upload did not drop them, the texture
    // takes its own copy, so that it never outlives the image's memory.
    if (adopted && texture->getData() == image->getData())
        texture->copy();
    return texture;
}

// Returns the name to create a texture under, which is either name itself or a suffixed one in
// buffer, so buffer must outlive the creation. A null return means that nothing is to be created
// and existing holds the texture to hand out, both when returnExisting is set and when no free
// name was found.
const char* CTextureManager::resolveName(const char* name, bool returnExisting,
                                         intrusive_ptr<ITexture>& existing, char* buffer) const
{
    const u16 id = getId(name);
    if (id == InvalidId)
        return name;
    if (returnExisting) {
        os::Printer::logf(ELL_INFORMATION, "adding texture %s: name exists already", name);
        existing = get(id);
        return nullptr;
    }
    // Suffixes A, B, ..., Z, AA, AB, ..., AZ, BAA, ... until the name is free. Names that
    // leave no room for a suffix in the buffer cannot be made unique.
    const size_t base = std::strlen(name);
    bool fits = base <= LastSuffixIndex;
    if (fits) {
        std::memcpy(buffer, name, base);
        buffer[base] = 'A';
        buffer[base + 1] = '\0';
    }
    size_t length = base + 1;
    while (fits && getId(buffer) != InvalidId) {
        // While the last letter is below Z only that letter changes, so "rock" is tried as
        // "rockA", "rockB" and so on up to "rockZ".
        if (buffer[length - 1] < 'Z') {
            ++buffer[length - 1];
            continue;
        }
        if (length > LastSuffixIndex) {
            fits = false;
            break;
        }
        // After Z the name grows by one A, trailing Zs before it turn into A, and the letter
        // before those goes up. "rockZ" becomes "rockAA", with no letter left to raise; "rockAZ"
        // becomes "rockBAA". The test against base keeps the original name untouched even if it
        // ends in Z.
        buffer[length] = 'A';
        buffer[length + 1] = '\0';
        size_t i = length;
        ++length;
        while (i > base && buffer[i - 1] == 'Z')
            buffer[--i] = 'A';
        if (i > base)
            ++buffer[i - 1];
    }
    if (!fits) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: Could not generate a unique name", name);
        existing = get(id);
        return nullptr;
    }
    return buffer;
}

unsigned short CTextureManager::addTexture(const intrusive_ptr<ITexture>& texture,
                                           E_PIXEL_FORMAT fileFormat, const char* fileName)
{
    // Id 0xFFFF means "none": a full collection takes no more.
    if (!texture || getNextId() == InvalidId)
        return InvalidId;
    // The registry name is the texture's own name, so the texture must already carry its final,
    // unique name.
    const u16 id = insert(texture->getName().c_str(), texture, false);
    detail::texturemanager::STextureProperties& properties = getProperties(id);
    properties.FileFormat = fileFormat;
    if (fileName)
        properties.FileName = fileName;
    texture->setID(id);
    return id;
}

intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const STextureDesc& desc,
                                                    bool returnExisting)
{
    if (!name || !Driver)
        return nullptr;
    char* buffer = static_cast<char*>(core::allocProcessBuffer(UniqueNameBufferSize));
    // Ties the scratch buffer to this scope, so that each return below releases it, and only after
    // the name in it has been used.
    core::SScopedProcessArray<char> scratch(buffer);
    if (!buffer)
        return nullptr;
    intrusive_ptr<ITexture> existing;
    const char* resolved = resolveName(name, returnExisting, existing, buffer);
    if (!resolved)
        return existing;
    intrusive_ptr<ITexture> texture = Driver->createTexture(resolved, desc);
    if (!texture)
        return nullptr;
    // Values beyond EPF_UNKNOWN are clamped to it, so the recorded file format stays within the
    // enum.
    addTexture(texture, E_PIXEL_FORMAT(std::min<u32>(desc.PixelFormat, EPF_UNKNOWN)), nullptr);
    // ListedTextures holds plain pointers, each at most once; removeTexture takes them out again
    // through unlist.
    if (desc.ManagerListed &&
        std::find(ListedTextures.begin(), ListedTextures.end(), texture.get()) ==
            ListedTextures.end())
        ListedTextures.push_back(texture.get());
    return texture;
}

intrusive_ptr<ITexture> CTextureManager::addTexture(const core::dimension2d<int>& size,
                                                    const char* name, E_PIXEL_FORMAT format,
                                                    bool returnExisting)
{
    STextureDesc desc;
    desc.Type = ETT_2D;
    desc.PixelFormat = format;
    desc.Layout = ETL_LINEAR;
    desc.Usage = getUsageForOptions(EBU_STATIC);
    desc.Width = u32(std::max(size.Width, 0));
    desc.Height = u32(std::max(size.Height, 0));
    desc.Depth = 1;
    // Driver is tested here because this overload uses it before the one it calls gets to reject a
    // null driver.
    desc.HasMipmaps = Driver && Driver->getOption(EDO_TEXTURE_MIPMAPS);
    return addTexture(name, desc, returnExisting);
}

intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name,
                                                    const intrusive_ptr<CImage>& image,
                                                    bool returnExisting, E_TEXTURE_LAYOUT layout)
{
    if (!image || !name)
        return nullptr;
    char* buffer = static_cast<char*>(core::allocProcessBuffer(UniqueNameBufferSize));
    core::SScopedProcessArray<char> scratch(buffer);
    if (!buffer)
        return nullptr;
    intrusive_ptr<ITexture> texture;
    const char* resolved = resolveName(name, returnExisting, texture, buffer);
    if (resolved) {
        texture = createTextureFromImage(resolved, image, layout);
        if (!texture)
            return nullptr;
        addTexture(texture, image->getPixelFormat(), nullptr);
    }
    // Here the image is kept for a reload at any size, whereas an image decoded from a file is
    // kept only up to KeptImageMaxSize.
    if (texture) {
        if (ResumeManager::TRData* record =
                CResumeManager.GetTextureResumeData(texture->getResumeID()))
            record->Image = image;
    }
    return texture;
}

bool CTextureManager::renameTexture(const intrusive_ptr<ITexture>& texture, const char* newName)
{
    if (!texture || !newName)
        return false;
    const u16 id = getId(texture->getName().c_str());
    // The lookup by name must lead back to this very texture, as another one could be registered
    // under the same name. A new name already in use, including the present one, is refused.
    if (id == InvalidId || get(id) != texture || getId(newName) != InvalidId)
        return false;
    // The key becomes a copy of its own, so that it never changes under the name map; the
    // texture's name follows.
    const size_t length = std::strlen(newName);
    char* key = new char[length + 1];
    std::memcpy(key, newName, length + 1);
    // On success the collection keeps the key; only a refused rename leaves it to be deleted here.
    if (!rename(id, key, true)) {
        delete[] key;
        return false;
    }
    texture->setName(newName);
    return true;
}

void CTextureManager::unlist(ITexture* texture)
{
    ListedTextures.erase(std::remove(ListedTextures.begin(), ListedTextures.end(), texture),
                         ListedTextures.end());
}

bool CTextureManager::removeTexture(ITexture* texture)
{
    if (!texture)
        return false;
    unlist(texture);
    // Guards against a texture that is not registered but shares its name with one that is.
    const u16 id = getId(texture->getName().c_str());
    if (id == InvalidId || get(id).get() != texture)
        return false;
    // Read before remove, which may release the last reference. After that the pointer serves only
    // for comparing addresses.
    const E_TEXTURE_TYPE type = texture->getType();
    if (!remove(id, false))
        return false;
    clearPlaceHolder(type, texture);
    return true;
}

ITexture* CTextureManager::getPlaceHolder(E_PLACE_HOLDER kind, E_TEXTURE_TYPE type)
{
    // Only the two kinds and four types have slots.
    if (u32(kind) > EPH_BIND_FAILED || u32(type) >= ETT_COUNT)
        return nullptr;
    if (PlaceHolders[kind][type])
        return PlaceHolders[kind][type];

    // Creating a placeholder can log messages that are of no use to the user, such as an existing
    // name. Code added between here and the restoring call must not return early, or logging would
    // stay off.
    const ELOG_LEVEL level = os::Printer::getLogLevel();
    os::Printer::setLogLevel(ELL_NONE);
    char name[64];
    std::snprintf(name, sizeof(name), "%s-%s", PlaceHolderBaseNames[kind],
                  getStringsInternal((E_TEXTURE_TYPE*)nullptr)[type]);
    // Spaces become hyphens and letters lower case. The name must come out the same each time,
    // because addTexture uses it to find a placeholder made earlier.
    for (size_t i = 0; i < 63 && name[i]; ++i)
        name[i] = name[i] == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(name[i])));

    STextureDesc desc;
    desc.Type = type;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Layout = ETL_LINEAR;
    desc.Usage = EBU_STATIC;
    desc.Width = desc.Height = desc.Depth = 1;
    // The count tells a new texture from one found under the same name: only a new one makes the
    // collection grow, and only that one gets its pixels and filters set.
    const u16 before = size();
    intrusive_ptr<ITexture> texture = addTexture(name, desc, true);
    if (texture && size() > before) {
        // Every face gets its single pixel; a face that cannot be mapped is skipped and the others
        // are still filled.
        for (u32 face = 0; face < texture->getFaceCount(); ++face) {
            void* pixel = texture->map(EBMA_WRITE, E_TEXTURE_CUBE_MAP_FACE(face), 0);
            if (!pixel)
                continue;
            std::memcpy(pixel, PlaceHolderColours[kind], 4);
            texture->unmap();
        }
        texture->setMinFilter(ETFT_NEAREST);
        texture->setMagFilter(ETFT_NEAREST);
    }
    os::Printer::setLogLevel(level);
    PlaceHolders[kind][type] = texture.get();
    return texture.get();
}

void CTextureManager::setPlaceHolder(E_PLACE_HOLDER kind, const intrusive_ptr<ITexture>& texture,
                                     E_TEXTURE_TYPE type)
{
    // Type 255 means the type of the given texture, so emptying a slot with a null texture needs
    // an explicit type.
    if (u32(type) == 255) {
        if (!texture)
            return;
        type = texture->getType();
    }
    if (u32(kind) > EPH_BIND_FAILED || u32(type) >= ETT_COUNT)
        return;
    ITexture* old = PlaceHolders[kind][type];
    if (old) {
        unlist(old);
        const E_TEXTURE_TYPE oldType = old->getType();
        const u16 id = getId(old->getName().c_str());
        // Only a texture that is registered as itself is removed. clearPlaceHolder then empties
        // the slots of both kinds, since one texture may serve as both.
        if (id != InvalidId && get(id).get() == old && remove(id, false))
            clearPlaceHolder(oldType, old);
    }
    PlaceHolders[kind][type] = texture.get();
}

void CTextureManager::clearPlaceHolder(E_TEXTURE_TYPE type, ITexture* texture)
{
    if (u32(type) >= ETT_COUNT)
        return;
    // Compares addresses without touching the texture, so it may be called after the texture is
    // gone.
    for (u32 kind = 0; kind < 2; ++kind)
        if (PlaceHolders[kind][type] == texture)
            PlaceHolders[kind][type] = nullptr;
}

void CTextureManager::clearPlaceHolders()
{
    // A count of 1 means that only the collection still holds the placeholder, so its slot is
    // emptied before that last reference goes away.
    for (u32 kind = 0; kind < 2; ++kind)
        for (u32 type = 0; type < ETT_COUNT; ++type)
            if (PlaceHolders[kind][type] && PlaceHolders[kind][type]->getReferenceCount() == 1)
                PlaceHolders[kind][type] = nullptr;
}

void CTextureManager::clearDriverSpecificResources()
{
    for (NameIterator it = idBegin(); it != idEnd(); ++it) {
        const intrusive_ptr<ITexture>& texture = get(it->second.ID);
        if (texture && texture->isBound())
            texture->unbindImpl();
    }
}

int CTextureManager::unloadAllTexture() const
{
    // Counts registry entries, so an entry without a texture is included too.
    int count = 0;
    for (ConstNameIterator it = idBegin(); it != idEnd(); ++it) {
        const intrusive_ptr<ITexture>& texture = get(it->second.ID);
        if (texture)
            texture->unloadImpl();
        ++count;
    }
    return count;
}

void CTextureManager::LoadTexture(const char* part)
{
    if (!part)
        return;
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        if (std::strstr(it->first.get(), part)) {
            const intrusive_ptr<ITexture> texture = get(it->second.ID);
            if (texture)
                texture->loadImpl();
        }
}

// Loads five textures for each step: step 2 covers positions 10 to 14. The caller advances step
// itself; it is left unchanged while more textures remain and set to -1 at the end. With 12
// textures, step 2 loads positions 10 and 11 and finishes.
void CTextureManager::loadAllTexture(int& step)
{
    if (size() == 0) {
        step = -1;
        return;
    }
    if (step < 0)
        return;
    const long first = 5L * step;
    long position = 0;
    for (NameIterator it = idBegin(); it != idEnd(); ++it, ++position) {
        if (position < first)
            continue;
        // Reaching a sixth position proves that textures remain, so step keeps its value. With
        // exactly 10 textures, step 1 never gets here and ends with -1 at once, without an empty
        // extra step.
        if (position > first + 4)
            return;
        const intrusive_ptr<ITexture> texture = get(it->second.ID);
        if (texture)
            texture->loadImpl();
    }
    step = -1;
}

} // namespace video
} // namespace vantry
