// The resume registries with ids that were never registered or are already gone: lookups give
// null and removals do nothing, leaving the registered entries alone.
#include "engine/core/ResumeManager.h"

#include <gtest/gtest.h>

using namespace vantry;

TEST(ResumeManagerIds, UnknownIdsAreHarmless)
{
    const int kept = 700001;
    const int gone = 700002;
    CResumeManager.AddTextureEntry(kept);
    CResumeManager.AddTextureEntry(gone);
    CResumeManager.RemoveTextureEntry(gone);
    const size_t textures = CResumeManager.getTextureEntryCount();
    const size_t buffers = CResumeManager.getBOEntryCount();

    for (int id : {gone, 700003, -1, 0}) {
        EXPECT_EQ(nullptr, CResumeManager.GetTextureResumeData(id)) << id;
        EXPECT_EQ(nullptr, CResumeManager.GetBOBuffer(id)) << id;
        CResumeManager.RemoveTextureEntry(id);
        CResumeManager.RemoveBOEntry(id);
    }
    EXPECT_EQ(textures, CResumeManager.getTextureEntryCount());
    EXPECT_EQ(buffers, CResumeManager.getBOEntryCount());
    EXPECT_NE(nullptr, CResumeManager.GetTextureResumeData(kept));
    CResumeManager.RemoveTextureEntry(kept);
}
