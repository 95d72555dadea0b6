// The sample set's on-screen keyboard: every key the menu manager reads (5 to 62) has a place
// inside the keyboard's band at the bottom of the screen, and no two keys of one page overlap
// (a touch finds the last key whose rectangle holds it, so an overlap would hide a key).
#include "game/menus/MenuManager.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <gtest/gtest.h>

namespace {

bool SampleKeysOverlap(const sampledata::SKeyPlace& a, const sampledata::SKeyPlace& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

} // namespace

TEST(SampleKeyboardPlaces, EveryKeyLiesInTheBandAndNoneOfAPageOverlap)
{
    const int first = 5, last = 5 + CMenuManager::KEYBOARD_KEYS - 1;
    ASSERT_EQ(62, last);
    for (int key = first; key <= last; ++key) {
        const sampledata::SKeyPlace k = sampledata::KeyboardKeyPlace(key);
        EXPECT_GT(k.w, 0) << "key " << key;
        EXPECT_GT(k.h, 0) << "key " << key;
        EXPECT_GE(k.x, 0) << "key " << key;
        EXPECT_LE(k.x + k.w, 1024) << "key " << key;
        EXPECT_GE(k.y, 600 - sampledata::KeyboardBand) << "key " << key;
        EXPECT_LE(k.y + k.h, 600) << "key " << key;
    }
    // The first page's keys are 5 to 35, the second's 36 to 62.
    const int pages[2][2] = {{5, 35}, {36, 62}};
    for (const auto& page : pages)
        for (int a = page[0]; a <= page[1]; ++a)
            for (int b = a + 1; b <= page[1]; ++b)
                EXPECT_FALSE(SampleKeysOverlap(sampledata::KeyboardKeyPlace(a), sampledata::KeyboardKeyPlace(b)))
                    << "keys " << a << " and " << b;
    // Keys outside the range have no place.
    for (int key : {-1, 0, 4, 63, 100})
        EXPECT_EQ(0, sampledata::KeyboardKeyPlace(key).w) << "key " << key;
}
