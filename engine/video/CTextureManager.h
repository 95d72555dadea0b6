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
#include "engine/video/EPixelFormat.h"
#include "engine/video/ITexture.h"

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
    enum E_PLACE_HOLDER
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

    // Public settings that act on the textures created afterwards.
    u32 Options = 0x42;
    s32 MipSkipCount = 0;
    s32 MipSkipMinSize = 0;

private:
    IVideoDriver* Driver = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    std::vector<intrusive_ptr<IImageLoader>> Loaders;
    ITexture* PlaceHolders[2][4] = {};
    std::vector<ITexture*> ListedTextures;
};

} // namespace video
} // namespace vantry
