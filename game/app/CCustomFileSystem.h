// CCustomFileSystem: the game's file system. It searches the game's own ".ova" archives (first
// added first) before everything the engine's file system offers, and turns the names of
// textures, models, batches and segments into the variants built for this device:
//   - a texture (".psd", ".tga", ".TGA", ".dds") is opened only as the compressed variant of the
//     device maker's group: ".pvr" (with "_gl1.pvr" first under OpenGL ES 1), ".atc" then
//     ".pvr", or ".dxt"; never under the name asked;
//   - ".bdae", ".batch" and ".btsegs" names try their "_gl2" (OpenGL ES 2) or "_gl1" variant
//     first, then the name asked; ".glsl" names try "_LOW.glsl" first while the low-detail
//     shader flag is set (nothing sets it today).
// The device maker and the OpenGL ES version come from an IGraphicsDeviceInfo that the
// application installs with setGraphicsDeviceInfo; without one no maker is known (textures
// follow the ATC order) and the driver counts as OpenGL ES 1. Main thread only; nothing locks.
#pragma once

#include "engine/io/CFileSystem.h"
#include "game/app/IGraphicsDeviceInfo.h"

#include <vector>

class CCustomPakReader;

class CCustomFileSystem : public vantry::io::CFileSystem
{
public:
    CCustomFileSystem();
    ~CCustomFileSystem() override;

    vantry::io::IReadFile* createAndOpenFile(const char* filename) override;
    // The game archive whose file has this name, the one added last first; else the engine's
    // archives.
    bool removeFileArchive(const char* filename) override;
    vantry::core::stringc getAbsolutePath(const vantry::core::stringc& filename) const override;
    bool existFile(const char* filename) const override;
    using vantry::io::CFileSystem::existFile;

    // Opens `filename` through createAndOpenFile (so archives already added and the name rules
    // apply) and appends a reader over it to the game archives. False (after printing why) when
    // nothing opens.
    virtual bool addCustomPakArchive(const char* filename, bool ignoreCase, bool ignorePaths);

    // Called once after the logo screen; nothing to do.
    void Init();
    // The game archives, first added first, then the engine's lookup, for the name as given.
    vantry::io::IReadFile* customCreateAndOpenFile(const char* filename);

    // Where the device maker and the OpenGL ES version are read from (not owned; null: none).
    void setGraphicsDeviceInfo(const IGraphicsDeviceInfo* info) { DeviceInfo = info; }

    enum E_TEXTURE_GROUP
    {
        ETG_PVR,
        ETG_ATC,
        ETG_DXT
    };
    // The texture group of the recorded device maker (ATC when none is known).
    E_TEXTURE_GROUP getTextureGroup() const;
    bool isOpenGLES2() const;

protected:
    // 32-bit boolean: while set, shaders are tried as their "_LOW.glsl" variant first.
    vantry::s32 LowDetailShaders = 0;
    std::vector<CCustomPakReader*> CustomPakReaders;
    const IGraphicsDeviceInfo* DeviceInfo = nullptr;

private:
    vantry::io::IReadFile* openTexture(const vantry::core::stringc& base);
    vantry::io::IReadFile* openVariantThenAsked(const char* filename, std::size_t at,
                                                const char* variant);
    bool existInGameArchives(const char* filename) const;
};
