#include "engine/collada/CColladaImage.h"

namespace vantry {
namespace collada {

CImage::CImage(const CColladaDatabase& db, const SImage* image,
               const intrusive_ptr<video::ITexture>& texture)
    : IReferenceCounted(0), collada::IObject(db), Texture(texture), Image(image)
{
    if (Image && db.isValid()) {
        const char* id = db.getFile().str(Image->id);
        Id = id ? id : emptyId();
    }
}

// The texture goes before the database copy, which may unload the file.
CImage::~CImage() { Texture = nullptr; }

} // namespace collada
} // namespace vantry
