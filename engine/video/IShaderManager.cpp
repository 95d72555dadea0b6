/*
 * Keeps the shader registry's folders and moves shader descriptions between XML files and
 * registered shaders. Loading searches the folders, has the derived manager create an empty
 * shader, fills it from the file's attributes and then registers it; saving runs the other way
 * into the current folder. Both need init to have stored a driver whose device has a file system,
 * and return false without one. Objects obtained from the file system are released by hand with
 * drop, so each exit path has to account for those it holds.
 */
#include "engine/video/IShaderManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IVideoDriver.h"

#include <cstdio>
#include <cstring>

namespace vantry {
namespace video {

namespace {

const int PathBufferSize = 250;

bool endsWithShd(const char* name)
{
    // The length test keeps name + n - 4 inside the text for names shorter than four characters.
    // The comparison is case-sensitive: "a.shd" passes, "a.SHD" does not.
    const size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".shd") == 0;
}

// A 250-byte scratch buffer from the process buffers, with excess allocation on meanwhile.
class CPathBuffer
{
public:
    CPathBuffer() : Excess(core::isProcessBufferHeapExcessEnabled())
    {
        // The previous setting is saved first, so nested use or a caller that had already enabled
        // excess gets its own value back.
        core::setProcessBufferHeapExcessEnabled(true);
        Buffer = static_cast<char*>(core::allocProcessBuffer(PathBufferSize));
    }
    ~CPathBuffer()
    {
        core::releaseProcessBuffer(Buffer);
        core::setProcessBufferHeapExcessEnabled(Excess);
    }
    CPathBuffer(const CPathBuffer&) = delete;
    CPathBuffer& operator=(const CPathBuffer&) = delete;

    // Formats two texts into the buffer; false when they do not fit (names come from data:
    // a longer path is refused instead of overrunning the buffer).
    bool format(const char* pattern, const char* a, const char* b)
    {
        if (!Buffer)
            return false;
        const int n = std::snprintf(Buffer, PathBufferSize, pattern, a, b);
        // snprintf returns the length without the terminator, so 249 characters fit and a result
        // of 250 or more means the text was cut.
        return n >= 0 && n < PathBufferSize;
    }
    const char* get() const { return Buffer; }

private:
    bool Excess;
    char* Buffer = nullptr;
};

io::IFileSystem* fileSystemOf(IVideoDriver* driver)
{
    // Null when the driver or its device is missing, so callers need only one test.
    return driver && driver->getDevice() ? driver->getDevice()->getFileSystem() : nullptr;
}

} // namespace

IShaderManager::~IShaderManager() {}

void IShaderManager::init(IVideoDriver* driver, bool addWorkingFolder)
{
    Driver = driver;
    // An empty working directory means "relative to the process's folder": keep "." so that
    // composed paths ("%s/%s") stay relative instead of pointing at the file-system root.
    io::IFileSystem* fs = fileSystemOf(driver);
    const char* workingDirectory = fs ? fs->getWorkingDirectory() : nullptr;
    if (workingDirectory && *workingDirectory)
        CurrentFolder = workingDirectory;
    if (addWorkingFolder)
        addShaderSearchPath(CurrentFolder.c_str(), false);
}

unsigned short IShaderManager::removeUnusedShaders() { return removeAll(false); }

void IShaderManager::clearDriverSpecificResources()
{
    // Bakers hold batch materials, and through them textures of this driver: they go first,
    // while the driver that made those textures is still whole.
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        get(it->second.ID)->removeBatchBaker();
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        get(it->second.ID)->releaseDriverSpecificResources();
}

intrusive_ptr<IBatchBaker> IShaderManager::createBatchBaker(const IShader* shader) const
{
    return shader ? intrusive_ptr<IBatchBaker>(new CGenericBaker(shader), false) : nullptr;
}

bool IShaderManager::addShader(const intrusive_ptr<IShader>& shader)
{
    insert(shader->getName().c_str(), shader, false);
    return true;
}

bool IShaderManager::addShader(const char* name, const intrusive_ptr<IShader>& shader)
{
    // The copy includes the terminator ("wood" takes 5 bytes), so the caller's text may go away
    // after the call. The name must not be null.
    const size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    insert(copy, shader, true);
    return true;
}

void IShaderManager::addShaderSearchPath(const char* path, bool atFront)
{
    // A folder already listed keeps its place, even when atFront asks for another.
    for (const core::stringc& p : SearchPaths)
        if (p == path)
            return;
    // Since loadShader lets the last match win, a folder put in front has the lowest priority:
    // with A in the list and B added in front, a file present in both is read from A.
    if (atFront)
        SearchPaths.insert(SearchPaths.begin(), core::stringc(path));
    else
        SearchPaths.push_back(core::stringc(path));
}

bool IShaderManager::loadShader(const char* fileName)
{
    CPathBuffer path;
    io::IFileSystem* fs = fileSystemOf(Driver);
    if (!fs || !fileName)
        return false;
    io::IReadFile* file = nullptr;
    for (const core::stringc& folder : SearchPaths) {
        if (!path.format("%s/%s", folder.c_str(), fileName) || !fs->existFile(path.get()))
            continue;
        // Every path is tried: the file under the last matching path is the one read.
        if (io::IReadFile* found = fs->createAndOpenFile(path.get())) {
            // Releases the match from an earlier folder, so at most one file is held. A later file
            // that exists but fails to open leaves the earlier one in use.
            if (file)
                file->drop();
            file = found;
        }
    }
    if (!file)
        return false;
    bool loaded = false;
    // Other names end with false even when a file was found; that file is still dropped below.
    if (endsWithShd(fileName)) {
        intrusive_ptr<IShader> shader = createEmptyShader(fileName);
        io::IXMLReader* reader = shader ? fs->createXMLReader(file) : nullptr;
        if (reader) {
            io::IAttributes* attributes = fs->createEmptyAttributes(Driver);
            if (attributes) {
                {
                    // The inner scope ends the attributes reader before the XML reader it works on
                    // is dropped.
                    io::CXMLAttributesReader attributesReader(reader, false, nullptr);
                    attributesReader.read(attributes);
                }
                // Must come before addShader: it replaces the shader's name, and the registry key
                // points at that name's characters.
                shader->deserializeAttributes(attributes);
                addShader(shader);
                attributes->drop();
                loaded = true;
            }
            reader->drop();
        }
    }
    file->drop();
    return loaded;
}

bool IShaderManager::serializeShader(intrusive_ptr<IShader> shader, const char* fileName)
{
    CPathBuffer path;
    io::IFileSystem* fs = fileSystemOf(Driver);
    if (!fs || !shader || !fileName)
        return false;
    // The extension is added only when missing: in folder ".", both "wood" and "wood.shd" give
    // "./wood.shd".
    const char* pattern = endsWithShd(fileName) ? "%s/%s" : "%s/%s.shd";
    if (!path.format(pattern, CurrentFolder.c_str(), fileName))
        return false;
    io::IXMLWriter* writer = fs->createXMLWriter(path.get());
    if (!writer)
        return false;
    io::IAttributes* attributes = fs->createEmptyAttributes(Driver);
    if (!attributes) {
        // The writer is already open at this point, so this early exit has to release it.
        writer->drop();
        return false;
    }
    {
        io::CXMLAttributesWriter attributesWriter(writer, true, nullptr);
        writer->drop();
        shader->serializeAttributes(attributes);
        attributesWriter.write(attributes);
    }
    attributes->drop();
    return true;
}

} // namespace video
} // namespace vantry
