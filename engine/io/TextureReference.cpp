#include "engine/io/TextureReference.h"

#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"

#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace io {

core::stringc toString(const intrusive_ptr<video::ITexture>& texture, video::IVideoDriver* driver)
{
    if (!texture || !driver)
        return core::stringc();
    const char* fileName = nullptr;
    if (const video::CTextureManager* manager = driver->getTextureManager()) {
        // The manager keeps the file name in the entry of the texture's id.
        const u16 id = texture->getID();
        if (manager->get(id) == texture)
            fileName = manager->getProperties(id).FileName.c_str();
    }
    core::stringc text(fileName && *fileName ? fileName : "<null>");
    text += ";";
    text += texture->getName().c_str();
    return text;
}

intrusive_ptr<video::ITexture> fromString(const core::stringc& text, video::IVideoDriver* driver)
{
    if (!driver || text.empty() || !driver->getTextureManager())
        return nullptr;
    const size_t split = text.find(';');
    const core::stringc fileName = split == core::stringc::npos ? text : text.substr(0, split);
    const core::stringc name = split == core::stringc::npos ? text : text.substr(split + 1);
    // The text comes from files (GUI and scene files): its file name stays inside the data
    // folder.
    if (!archive::isConfinedRelativePath(fileName.c_str())) {
        os::Printer::log("Texture file name leaves the data folder, not loaded", fileName.c_str(),
                         ELL_ERROR);
        return nullptr;
    }
    return driver->getTextureManager()->getTexture(fileName.c_str(), name.c_str());
}

} // namespace io
} // namespace vantry
