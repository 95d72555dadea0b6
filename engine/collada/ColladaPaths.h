// Names that model files carry (images, external effect and geometry files) are joined to the
// model's folder here and refused when the result would leave the data folder (the working
// directory) or the name is absolute. Used by the model-file cache and the database.
#pragma once

#include "engine/io/ArchiveNames.h"

#include <string>

namespace vantry {
namespace collada {

// folder + "/" + name with "." and ".." components resolved lexically. Empty when the name is
// empty or absolute, or when a ".." climbs above the working directory (above the folder
// itself when the folder lies outside the working directory).
std::string JoinInsideDataFolder(const std::string& folder, const char* name);

} // namespace collada
} // namespace vantry
