// IMeshLoader: turns a file of some format into an animated mesh. The scene manager keeps the
// registered loaders and offers a file to the newest first. Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {

namespace io {
class IReadFile;
} // namespace io

namespace scene {

class IAnimatedMesh;

class IMeshLoader : public IReferenceCounted
{
public:
    // True when the (lower-cased) name has an extension this loader reads.
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // The mesh read from the file (which stays the caller's), or null.
    virtual intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) = 0;
};

} // namespace scene
} // namespace vantry
