// IShaderManager: the registry of every shader program of a driver, by name and 16-bit id
// (the id equals the shader's slot). Keeps the folders searched for shader description files
// (".shd"), loads and saves such files, caches one batch baker per shader and frees shaders
// nobody uses. How a shader is made is left to the derived managers. The driver owns it.
// Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/SIDedCollection.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShader.h"

#include <vector>

namespace vantry {
namespace video {

class IBatchBaker;
class IVideoDriver;

namespace detail {
namespace shadermanager {

struct SShaderProperties
{
    intrusive_ptr<IBatchBaker> BatchBaker;
    void onRemove(void* /*collection*/, unsigned short /*id*/) {}
};

} // namespace shadermanager
} // namespace detail

class IShaderManager
    : public core::detail::SIDedCollection<intrusive_ptr<IShader>, unsigned short, false,
                                           detail::shadermanager::SShaderProperties>
{
public:
    IShaderManager() = default;
    virtual ~IShaderManager();

    // Stores the driver, takes the file system's working directory as the current folder
    // and, with addWorkingFolder, appends it to the search paths.
    virtual void init(IVideoDriver* driver, bool addWorkingFolder);
    // Removes every shader only the registry holds; returns how many.
    virtual unsigned short removeUnusedShaders();
    // Frees the back-end objects of every shader (in name order); they stay registered.
    virtual void clearDriverSpecificResources();
    // A new unregistered shader of the manager's kind with an empty name and the next free id.
    virtual intrusive_ptr<IShader> createEmptyShader(const char* name) = 0;
    virtual intrusive_ptr<IBatchBaker> createBatchBaker(const IShader* shader) const;

    // Under the shader's own name (the key points at its characters); true.
    bool addShader(const intrusive_ptr<IShader>& shader);
    // Under a copy of name that the registry owns; true.
    bool addShader(const char* name, const intrusive_ptr<IShader>& shader);
    void addShaderSearchPath(const char* path, bool atFront);
    // Reads a description file found in the search paths (the last path holding it wins)
    // and registers the shader it describes; false on any failure. The game ships no
    // description files (its shaders are composed from sources), so these two serve tools.
    bool loadShader(const char* fileName);
    // Writes the shader's description file into the current folder; false on failure.
    bool serializeShader(intrusive_ptr<IShader> shader, const char* fileName);

    IVideoDriver* getVideoDriver() const { return Driver; }
    const std::vector<core::stringc>& getSearchPaths() const { return SearchPaths; }
    const core::stringc& getCurrentFolder() const { return CurrentFolder; }

protected:
    IVideoDriver* Driver = nullptr;
    std::vector<core::stringc> SearchPaths;
    core::stringc CurrentFolder = ".";
};

} // namespace video
} // namespace vantry
