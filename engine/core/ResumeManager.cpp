#include "engine/core/ResumeManager.h"

#include "engine/io/IReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/IBuffer.h"

namespace vantry {

ResumeManager CResumeManager;

namespace {

// Built on first use, so that buffers made by other static objects find them, and never
// destroyed: a texture or buffer that a static object holds is released during static
// destruction, in an order that a destroyed registry could not survive.
std::map<int, ResumeManager::TRData*>& TRList()
{
    static std::map<int, ResumeManager::TRData*>* const list =
        new std::map<int, ResumeManager::TRData*>();
    return *list;
}

std::map<int, video::IBuffer*>& TVBOList()
{
    static std::map<int, video::IBuffer*>* const list = new std::map<int, video::IBuffer*>();
    return *list;
}

} // namespace

ResumeManager::TRData::~TRData()
{
    if (SourceFile)
        SourceFile->drop();
    SourceFile = nullptr;
}

void ResumeManager::AddTextureEntry(int id)
{
    if (TRList().count(id) == 0)
        TRList().emplace(id, new TRData());
}

void ResumeManager::RemoveTextureEntry(int id)
{
    std::map<int, TRData*>::iterator it = TRList().find(id);
    if (it == TRList().end())
        return;
    delete it->second;
    TRList().erase(it);
}

ResumeManager::TRData* ResumeManager::GetTextureResumeData(int id)
{
    std::map<int, TRData*>::iterator it = TRList().find(id);
    return it == TRList().end() ? nullptr : it->second;
}

void ResumeManager::AddBOEntry(int id, video::IBuffer* buffer) { TVBOList().emplace(id, buffer); }

void ResumeManager::RemoveBOEntry(int id) { TVBOList().erase(id); }

video::IBuffer* ResumeManager::GetBOBuffer(int id)
{
    std::map<int, video::IBuffer*>::iterator it = TVBOList().find(id);
    return it == TVBOList().end() ? nullptr : it->second;
}

void ResumeManager::ReloadBOBuffers()
{
    for (std::map<int, video::IBuffer*>::value_type& entry : TVBOList())
        entry.second->BindImplWithForce();
}

void ResumeManager::DeleteBOBuffers()
{
    for (std::map<int, video::IBuffer*>::value_type& entry : TVBOList())
        entry.second->UnBindImplWithForce();
}

size_t ResumeManager::getTextureEntryCount() const { return TRList().size(); }

size_t ResumeManager::getBOEntryCount() const { return TVBOList().size(); }

} // namespace vantry
