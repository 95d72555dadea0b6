// CTextureManager: every texture of the engine by name and 16-bit id, and the only way from a
// file to a texture (loaders chosen by content, then extension). Also makes textures from
// images and descriptions, hands out placeholders for missing or failed samplers, and reloads
// every texture a few at a time after a context loss. The video driver makes one when it is
// constructed without one and owns it. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/SIDedCollection.h"
#include "engine/core/dimension2d.h"
#include "engine/core/position2d.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"

#include <vector>

namespace vantry {
namespace io {
class IFileSystem;
class IReadFile;
class IWriteFile;
} // namespace io

namespace video {

class CImage;
class IImageLoader;
class IImageWriter;

namespace detail {
namespace texturemanager {

struct STextureProperties
{
    core::stringc FileName;
    E_PIXEL_FORMAT FileFormat = EPF_UNKNOWN;
    void onRemove(void* /*collection*/, unsigned short /*id*/) {}
};

} // namespace texturemanager
} // namespace detail

class CTextureManager
    : public core::detail::SIDedCollection<intrusive_ptr<ITexture>, unsigned short, false,
                                           detail::texturemanager::STextureProperties>
{
public:
    enum E_PLACE_HOLDER : s32
    {
        EPH_NOT_FOUND = 0,
        EPH_BIND_FAILED = 1
    };

    enum E_OPTION
    {
        ETMO_KEEP_CLIENT_DATA = 0x01,
        ETMO_UPLOAD_AT_CREATION = 0x02,
        ETMO_USAGE_DYNAMIC = 0x10,
        ETMO_USAGE_SYSTEM = 0x20,
        ETMO_KEEP_SOURCE_LEVELS = 0x40
    };

    explicit CTextureManager(IVideoDriver* driver);
    ~CTextureManager();
    // The driver whose textures this manager holds.
    IVideoDriver* getVideoDriver() const { return Driver; }

    intrusive_ptr<ITexture> getTexture(const char* fileName, const char* key);
    intrusive_ptr<ITexture> getTexture(io::IReadFile* file, const char* key, bool flag);
    core::stringc getHashName(const char* name) const;
    intrusive_ptr<IImageLoader> getImageLoader(io::IReadFile* file) const;
    void addExternalImageLoader(const intrusive_ptr<IImageLoader>& loader);
    intrusive_ptr<ITexture> createTextureFromImage(const char* name,
                                                   const intrusive_ptr<CImage>& image,
                                                   E_TEXTURE_LAYOUT layout);

    unsigned short addTexture(const intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT fileFormat,
                              const char* fileName);
    intrusive_ptr<ITexture> addTexture(const char* name, const STextureDesc& desc,
                                       bool returnExisting);
    intrusive_ptr<ITexture> addTexture(const core::dimension2d<int>& size, const char* name,
                                       E_PIXEL_FORMAT format, bool returnExisting);
    intrusive_ptr<ITexture> addTexture(const char* name, const intrusive_ptr<CImage>& image,
                                       bool returnExisting, E_TEXTURE_LAYOUT layout);
    bool renameTexture(const intrusive_ptr<ITexture>& texture, const char* newName);
    bool removeTexture(ITexture* texture);

    ITexture* getPlaceHolder(E_PLACE_HOLDER kind, E_TEXTURE_TYPE type);
    void setPlaceHolder(E_PLACE_HOLDER kind, const intrusive_ptr<ITexture>& texture,
                        E_TEXTURE_TYPE type);
    void clearPlaceHolder(E_TEXTURE_TYPE type, ITexture* texture);
    void clearPlaceHolders();

    // Context loss.
    void clearDriverSpecificResources();
    int unloadAllTexture() const;
    void loadAllTexture(int& step);
    void LoadTexture(const char* part);

    // Image utilities: none registers anything in the collection.
    intrusive_ptr<CImage> createImage(const intrusive_ptr<CImage>& image,
                                      const core::position2d<int>& position,
                                      const core::dimension2d<int>& size);
    intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const intrusive_ptr<CImage>& image);
    intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size);
    intrusive_ptr<CImage> createImageFromData(E_PIXEL_FORMAT format,
                                              const core::dimension2d<int>& size, void* data,
                                              bool adopt, bool owns);
    // The image decoded by the file's loader; null without a loader or on failure.
    intrusive_ptr<CImage> createImageFromFile(io::IReadFile* file);
    intrusive_ptr<CImage> createImageFromFile(const char* fileName);
    // Tries the writers in order of addition; true when one wrote the file. Code-given names
    // only: the file is created or truncated. The game registers no writer and saves no
    // images (screenshots of test runs are taken by the platform layer).
    bool writeImageToFile(const intrusive_ptr<CImage>& image, const char* fileName,
                          unsigned param);
    // Appends a writer (ignored when null); the manager holds one reference.
    void addExternalImageWriter(IImageWriter* writer);
    // Level 0 of an A1R5G5B5 or A8R8G8B8 texture: texels of the key colour become transparent
    // black, all others opaque. The key is a colour, or the texel at a position of level 0.
    void makeColorKeyTexture(const intrusive_ptr<ITexture>& texture, SColor color) const;
    void makeColorKeyTexture(const intrusive_ptr<ITexture>& texture,
                             core::position2d<int> position) const;
    // Level 0 of an A1R5G5B5 or A8R8G8B8 texture, read as a height map, becomes its normal map.
    void makeNormalMapTexture(const intrusive_ptr<ITexture>& texture, float amplitude) const;

    // Public settings that act on the textures created afterwards.
    u32 Options = 0x42;
    s32 MipSkipCount = 0;
    s32 MipSkipMinSize = 0;

private:
    intrusive_ptr<ITexture> getTextureInternal(io::IReadFile* file, const char* name, bool flag);
    intrusive_ptr<ITexture> loadTextureFromFile(io::IReadFile* file, const char* name,
                                                E_PIXEL_FORMAT& fileFormat, bool flag);
    // The name an addition takes (null when the registered texture in `existing` is the
    // result); unique names are built in `buffer` (1016 bytes).
    const char* resolveName(const char* name, bool returnExisting, intrusive_ptr<ITexture>& existing,
                            char* buffer) const;
    u32 getUsageForOptions(u32 usage) const;
    void unlist(ITexture* texture);

    IVideoDriver* Driver = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    std::vector<intrusive_ptr<IImageLoader>> Loaders;
    std::vector<intrusive_ptr<IImageWriter>> Writers;
    ITexture* PlaceHolders[2][4] = {};
    std::vector<ITexture*> ListedTextures;
};

} // namespace video
} // namespace vantry
