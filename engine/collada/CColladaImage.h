// CImage: the image object of a model file's image record: the record's texture (counted) and a
// database copy that keeps the file loaded. Counted from 0: the creator's intrusive pointer
// takes the first reference.
#pragma once

#include "engine/collada/IColladaObject.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace collada {

class CImage : public IReferenceCounted, public collada::IObject
{
public:
    CImage(const CColladaDatabase& db, const SImage* image,
           const intrusive_ptr<video::ITexture>& texture);
    ~CImage() override;

    const intrusive_ptr<video::ITexture>& getTexture() const { return Texture; }
    const SImage* getImageRecord() const { return Image; }

private:
    intrusive_ptr<video::ITexture> Texture;
    const SImage* Image = nullptr;
};

} // namespace collada
} // namespace vantry
