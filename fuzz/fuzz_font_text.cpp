// Font text functions over arbitrary bytes as UTF-8 text: decoding, measuring (whole and by
// byte ranges), drawing with every anchor, palette escapes and a trailing character,
// width-limited drawing and word wrap into small buffers, in each language's table. The first
// two bytes choose the language, anchor and widths; the rest is the text.
#include "fuzz/FuzzTarget.h"
#include "fuzz/MenuFuzzFont.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

OV_FUZZ_TARGET(fuzz_font_text)
{
    static ovfuzz::CFuzzSpriteOutput output;
    CSprite::SetOutput(&output);
    if (size < 2)
        return 0;
    // Made for each input: textures alive at exit would outlive the engine's bookkeeping.
    std::unique_ptr<CFont> holder(ovfuzz::MakeFuzzFont());
    CFont* font = holder.get();
    const int languages[] = {0, 1, 5, 6, 7};
    CFont::SetLanguageOverride(languages[data[0] % 5]);
    const int anchor = data[1] & 0x33;
    const int width = 1 + data[1] * 3;
    // The text, terminated; the bytes after it stay inside the copy.
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const int length = int(std::strlen(text.c_str()));

    int pos = 0;
    while (text[size_t(pos)] != 0) {
        const int before = pos;
        CFont::NextChar(text.c_str(), &pos);
        if (pos <= before || pos > length)
            std::abort();
    }
    int w = 0, h = 0;
    int widths[CFont::MAX_LINES];
    const int lines = font->GetStringSize(text.c_str(), &w, &h, widths);
    if (lines < 1)
        std::abort();
    font->GetStringSize(text.c_str(), &w, &h, length / 3, length / 2 + 1, widths, 2);
    font->DrawString(text.c_str(), 100, 100, anchor, 255, 0, CFont::WHOLE_TEXT, "x");
    font->DrawString(text.c_str(), 0, 0, anchor, 128, length / 2, length, nullptr);
    if (font->GetPalette() != 0 || font->m_savedPalette != -1)
        std::abort(); // a text leaves the palette as it found it
    font->DrawStringLimitWidth(text.c_str(), 10, 10, anchor, width, 255, 0, CFont::WHOLE_TEXT,
                               nullptr);
    char small[8];
    font->SplitText(text.c_str(), small, int(sizeof(small)), width, ' ');
    if (std::strlen(small) >= sizeof(small))
        std::abort();
    std::string out(size_t(length) * 2 + 2, '\0');
    font->SplitText(text.c_str(), &out[0], int(out.size()), width, ' ');
    CFont::SetLanguageOverride(-1);
    return 0;
}
