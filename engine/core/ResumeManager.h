// ResumeManager: the two registries that let the engine rebuild its GPU objects after the
// platform took the graphics context away: a record per texture saying where its pixels can
// be found again, and every hardware buffer by id. The interrupt-loading state drives the
// rebuild (textures through the texture manager, then ReloadBOBuffers). Ids are unique for the
// life of the program. All calls go through the one global CResumeManager; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"

#include <map>

namespace vantry {

namespace io {
class IReadFile;
} // namespace io

namespace video {
class CImage;
class IBuffer;
} // namespace video

class ResumeManager
{
public:
    // Where a texture's pixels can be found again: a source file (owned) or a kept image.
    struct TRData
    {
        TRData() = default;
        ~TRData();
        TRData(const TRData&) = delete;
        TRData& operator=(const TRData&) = delete;

        io::IReadFile* SourceFile = nullptr;
        intrusive_ptr<video::CImage> Image;
    };

    // An already registered id keeps its record.
    void AddTextureEntry(int id);
    // Destroys the id's record; an unregistered id does nothing.
    void RemoveTextureEntry(int id);
    // The id's record, or null when the id is not registered.
    TRData* GetTextureResumeData(int id);

    // An already registered id keeps its buffer.
    void AddBOEntry(int id, video::IBuffer* buffer);
    void RemoveBOEntry(int id);
    // The buffer of the id, or null when the id is not registered.
    video::IBuffer* GetBOBuffer(int id);
    // Placeholders that report no buffers whatever is registered; nothing reads them (the
    // registered count is getBOEntryCount).
    int GetBOCount() const { return 0; }
    video::IBuffer** GetBOBuffers(int& count) const
    {
        (void)count;
        return nullptr;
    }
    // Rebuilds (resp. drops) the GPU object of every registered buffer, in ascending id order.
    // Only the rebuild has a caller (the resume after a context loss): a lost context has
    // already taken the old objects with it, so nothing drops them first.
    void ReloadBOBuffers();
    void DeleteBOBuffers();

    // Registered counts, for inspection.
    size_t getTextureEntryCount() const;
    size_t getBOEntryCount() const;
};

// The one resume manager of the program.
extern ResumeManager CResumeManager;

} // namespace vantry
