/*
 * Turns an asked name into the names to try on the current device, and looks each one up in the
 * game archives before the engine's file system. Opening goes from createAndOpenFile through
 * openTexture or openVariantThenAsked to customCreateAndOpenFile, which applies no name rules
 * itself. Existence checks take a shorter path of their own through existInGameArchives. Both
 * paths read the device information and the reader list at each call, so setting the device or
 * adding an archive affects later lookups only.
 */
#include "game/app/CCustomFileSystem.h"

#include "engine/core/os.h"
#include "game/app/CCustomPakReader.h"
#include "platform/DeviceServices.h"

#include <cstdio>
#include <cstring>

using namespace vantry;

namespace {

// The texture extensions, tried in this order; the first found (at its first occurrence)
// marks where the variant's extension replaces the rest of the name.
const char* const TextureExtensions[] = {".psd", ".tga", ".TGA", ".dds"};

// The order of the list decides, not the position in the name: "a.tga.psd" matches ".psd" first
// and gives at = 5. When nothing matches, `at` is left untouched.
bool findTextureExtension(const char* name, std::size_t& at)
{
    for (const char* ext : TextureExtensions) {
        if (const char* found = std::strstr(name, ext)) {
            at = std::size_t(found - name);
            return true;
        }
    }
    return false;
}

bool findText(const char* name, const char* text, std::size_t& at)
{
    const char* found = std::strstr(name, text);
    if (found)
        at = std::size_t(found - name);
    return found != nullptr;
}

// Keeps the first `at` characters and drops the rest, the extension and anything after it:
// "car.bdae" with at = 3 and "_gl2.bdae" gives "car_gl2.bdae".
core::stringc replaceFrom(const char* name, std::size_t at, const char* text)
{
    core::stringc result(name, at);
    result += text;
    return result;
}

} // namespace

CCustomFileSystem::CCustomFileSystem() = default;

CCustomFileSystem::~CCustomFileSystem()
{
    // Each list element carries the one reference its reader was created with; dropping it here
    // balances the new in addCustomPakArchive.
    for (CCustomPakReader* reader : CustomPakReaders)
        reader->drop();
    CustomPakReaders.clear();
}

void CCustomFileSystem::Init()
{
}

core::stringc CCustomFileSystem::getAbsolutePath(const core::stringc& filename) const
{
    return CFileSystem::getAbsolutePath(filename);
}

// ---- Device ----------------------------------------------------------------------------------

CCustomFileSystem::E_TEXTURE_GROUP CCustomFileSystem::getTextureGroup() const
{
    if (!DeviceInfo)
        return ETG_ATC;
    if (DeviceInfo->isDeviceMaker(EDMF_SAMSUNG_PLAYBOOK) ||
        DeviceInfo->isDeviceMaker(EDMF_MOTOROLA))
        return ETG_PVR;
    if (DeviceInfo->isDeviceMaker(EDMF_LG))
        return ETG_DXT;
    return ETG_ATC;
}

bool CCustomFileSystem::isOpenGLES2() const
{
    return DeviceInfo && DeviceInfo->isOpenGLES2();
}

// ---- Archives --------------------------------------------------------------------------------

bool CCustomFileSystem::addCustomPakArchive(const char* filename, bool ignoreCase,
                                            bool ignorePaths)
{
    io::IReadFile* file = createAndOpenFile(filename);
    if (!file) {
        // A warning of the game's log rather than bare text on standard output: the log ends
        // the line (bare text would run into whatever is printed next) and hands the message
        // to a log receiver when one is installed.
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Could not open file. CustomPakArchive not added %s",
                                  filename ? filename : "");
        return false;
    }
    CCustomPakReader* reader = new CCustomPakReader(file, ignoreCase, ignorePaths);
    // The reader grabbed the file in its constructor, so this gives up only the opener's
    // reference; dropping a refused reader below then releases the reader's own.
    file->drop();
    if (reader->isRefused()) {
        // Its table or names do not fit the file: nothing of it can be opened, and the caller
        // learns so.
        vantry::os::Printer::logf(vantry::ELL_WARNING, "The archive %s is damaged: not added", filename);
        reader->drop();
        return false;
    }
    CustomPakReaders.push_back(reader);
    return true;
}

bool CCustomFileSystem::removeFileArchive(const char* filename)
{
    const char* name = filename ? filename : "";
    for (std::size_t i = CustomPakReaders.size(); i-- > 0;) {
        if (std::strcmp(CustomPakReaders[i]->getArchiveFile()->getFileName(), name) == 0) {
            CustomPakReaders[i]->drop();
            CustomPakReaders.erase(CustomPakReaders.begin() + long(i));
            return true;
        }
    }
    return CFileSystem::removeFileArchive(filename);
}

io::IReadFile* CCustomFileSystem::customCreateAndOpenFile(const char* filename)
{
    for (CCustomPakReader* reader : CustomPakReaders)
        if (io::IReadFile* file = reader->openFile(filename))
            return file;
    // The qualified call bypasses this class's override; an unqualified one would come back
    // through the name rules and could recurse without end.
    return CFileSystem::createAndOpenFile(filename);
}

bool CCustomFileSystem::existInGameArchives(const char* filename) const
{
    // Asks the sorted entries only and opens nothing, so a hit means that an entry has the name,
    // not that its data can be read.
    for (const CCustomPakReader* reader : CustomPakReaders)
        if (reader->findFile(filename) >= 0)
            return true;
    return false;
}

// ---- Name rules --------------------------------------------------------------------------------

io::IReadFile* CCustomFileSystem::openTexture(const core::stringc& base)
{
    const bool gles2 = isOpenGLES2();
    const char* candidates[3] = {};
    switch (getTextureGroup()) {
    case ETG_PVR:
        candidates[0] = gles2 ? nullptr : "_gl1.pvr";
        candidates[1] = ".pvr";
        break;
    case ETG_ATC:
        candidates[0] = gles2 ? nullptr : "_gl1.atc";
        candidates[1] = ".atc";
        candidates[2] = ".pvr";
        break;
    case ETG_DXT:
        candidates[0] = gles2 ? nullptr : "_gl1.dxt";
        candidates[1] = ".dxt";
        break;
    }
    // For base "wall" in the ATC group this tries "wall_gl1.atc", "wall.atc" and "wall.pvr" under
    // OpenGL ES 1. Under OpenGL ES 2 the first slot is null, hence a skip rather than an end of
    // the loop; the third slot of the other two groups is null as well.
    for (const char* extension : candidates) {
        if (!extension)
            continue;
        const core::stringc name = base + extension;
        if (std::strcmp(extension, "_gl1.dxt") == 0)
            platform::PrintInfo("File %s\n", name.c_str());
        if (io::IReadFile* file = customCreateAndOpenFile(name.c_str()))
            return file;
    }
    return nullptr;
}

io::IReadFile* CCustomFileSystem::openVariantThenAsked(const char* filename, std::size_t at,
                                                       const char* variant)
{
    const core::stringc name = replaceFrom(filename, at, variant);
    if (io::IReadFile* file = customCreateAndOpenFile(name.c_str()))
        return file;
    // The fallback uses the whole asked name, including text after the extension that the variant
    // dropped. A name that already carries its suffix still gets its turn: "car_gl2.bdae" first
    // tries "car_gl2_gl2.bdae", then itself.
    return customCreateAndOpenFile(filename);
}

io::IReadFile* CCustomFileSystem::createAndOpenFile(const char* filename)
{
    if (!filename)
        return nullptr;
    const bool gles2 = isOpenGLES2();
    std::size_t at = 0;
    // The tests run in this order and the first match decides, so a name holding both ".tga" and
    // ".bdae" is handled as a texture.
    if (findTextureExtension(filename, at))
        return openTexture(core::stringc(filename, at));
    if (findText(filename, ".bdae", at))
        return openVariantThenAsked(filename, at, gles2 ? "_gl2.bdae" : "_gl1.bdae");
    if (findText(filename, ".glsl", at)) {
        if (LowDetailShaders)
            return openVariantThenAsked(filename, at, "_LOW.glsl");
        return customCreateAndOpenFile(filename);
    }
    if (findText(filename, ".batch", at))
        return openVariantThenAsked(filename, at, gles2 ? "_gl2.batch" : "_gl1.batch");
    if (findText(filename, ".btsegs", at))
        return openVariantThenAsked(filename, at, gles2 ? "_gl2.btsegs" : "_gl1.btsegs");
    return customCreateAndOpenFile(filename);
}

// Existence never considers the "_gl1"/"_gl2" variants. Note that the ATC group asks the
// engine only for the ".pvr" name, so an ".atc" file outside the game archives is not seen
// here although opening finds it.
bool CCustomFileSystem::existFile(const char* filename) const
{
    if (!filename)
        return false;
    std::size_t at = 0;
    if (!findTextureExtension(filename, at)) {
        if (existInGameArchives(filename))
            return true;
        return CFileSystem::existFile(filename);
    }
    // For "wall.tga", PVR checks "wall.pvr"; ATC checks "wall.atc" in the game archives and then
    // "wall.pvr" everywhere; DXT checks "wall.dxt" and returns without reaching the shared ".pvr"
    // test at the end.
    const core::stringc pvr = replaceFrom(filename, at, ".pvr");
    switch (getTextureGroup()) {
    case ETG_PVR:
        break;
    case ETG_ATC:
        if (existInGameArchives(replaceFrom(filename, at, ".atc").c_str()))
            return true;
        break;
    case ETG_DXT: {
        const core::stringc dxt = replaceFrom(filename, at, ".dxt");
        return existInGameArchives(dxt.c_str()) || CFileSystem::existFile(dxt.c_str());
    }
    }
    return existInGameArchives(pvr.c_str()) || CFileSystem::existFile(pvr.c_str());
}
