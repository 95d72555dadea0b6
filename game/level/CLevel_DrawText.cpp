// The level's words on the screen: the timed text of scripts (with its fade or typewriter
// reveal), the game-saved notice, the status line, the level's own message box and queue, and
// the digit strings drawn with the HUD's digit sprite.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/controls/CHud.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CLevelMessageBox.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CQuadsBufferSceneNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Text reaches the screen by two paths. For timed text, the named ShowMessageEx picks a font,
// resolves the name for the current controls, wraps the text once into m_timedTextLines and passes
// the timing on; DrawTimedText then draws those stored lines, and RefreshTimedTextForLayout
// rebuilds them from the kept name, width and table. The notice and the status line look their
// text up again on every draw. Digit strings bypass the fonts and are painted from sprite frames,
// with GetNumericTextSize measuring by the same steps that DrawNumericText paints. A missing font,
// sprite or text means nothing is drawn.
int LevelTextScreenW() { return g_ScreenW > 0 ? g_ScreenW : 1024; }
int LevelTextScreenH() { return g_ScreenH > 0 ? g_ScreenH : 600; }

// ExistsFont is asked before GetFont, so an absent font or sprite manager comes back as null,
// which the callers test before drawing.
CFont* LevelTextFont(const char* name)
{
    if (CSpriteManager::Singleton == nullptr || !CSpriteManager::Singleton->ExistsFont(name))
        return nullptr;
    return CSpriteManager::Singleton->GetFont(name);
}

// The text of a string id, from the level's table when asked (the main table current again
// afterwards); empty for an unknown id or without an application.
std::string LevelTextOf(int id, bool levelTable)
{
    if (id < 0 || !Application::HasInstance())
        return std::string();
    const CStringTableScope table(levelTable ? CStringTableScope::LEVEL : CStringTableScope::MAIN);
    // The returned string is built before the scope object is destroyed, so the text is copied
    // while the chosen table is still current.
    const char* text = table.App()->GetString(id);
    return text != nullptr ? text : "";
}

// The string of a name, looked up in the level's or the main table; false when unknown.
bool LevelTextOfName(const char* name, bool levelTable, std::string& out)
{
    if (name == nullptr || *name == '\0' || !Application::HasInstance())
        return false;
    const CStringTableScope table(levelTable ? CStringTableScope::LEVEL : CStringTableScope::MAIN);
    const int id = table.App()->GetStringIdFromName(name);
    const char* text = id >= 0 ? table.App()->GetString(id) : nullptr;
    // The output is written only on success; a failed lookup leaves the caller's string as it was.
    if (text != nullptr)
        out = text;
    return text != nullptr;
}

} // namespace

void CLevel::CreateMessages()
{
    // A box or queue that is already set is kept, so a second call changes nothing. The raw
    // pointers are what is tested; the owning pointers are filled only for objects made here.
    if (m_levelMessage == nullptr) {
        m_ownedMessage = std::make_unique<CLevelMessageBox>(*this);
        m_levelMessage = m_ownedMessage.get();
    }
    if (m_levelMessageQueue == nullptr) {
        m_ownedMessageQueue = std::make_unique<ILevelMessageQueue>();
        m_levelMessageQueue = m_ownedMessageQueue.get();
    }
}

// Maps the font a script asks for to one used here. The blue font becomes the big one only if that
// is loaded; null and unrecognised names end at NOTICE_FONT.
const char* CLevel::TimedTextFontName(const char* requested)
{
    if (requested != nullptr && std::strcmp(requested, "font_tutorial.bsprite") == 0)
        return "menu_font_sm.bsprite";
    if (requested != nullptr && std::strcmp(requested, "menu_font_blue.bsprite") == 0 &&
        CSpriteManager::Singleton != nullptr && CSpriteManager::Singleton->ExistsFont("menu_font_big.bsprite"))
        return "menu_font_big.bsprite";
    // "font_small.bsprite", the blue font without the big one, and any name scripts may pass.
    return NOTICE_FONT;
}

// Finds the most specific variant of a string name that has a text. Left-handed with scheme 2,
// "HINT" is tried as "HINT_SCHEME2_LEFT", "HINT_SCHEME2" and "HINT_LEFT"; right-handed, only
// "HINT_SCHEME2" is tried. Without settings the scheme counts as 4 and the hand as right. The
// result is a name, not its text, so callers look it up again.
std::string CLevel::LayoutTextName(const char* name, bool levelTable)
{
    if (name == nullptr)
        return std::string();
    const CGameSettings* settings = CGameSettings::Singleton;
    const bool left = settings != nullptr && settings->m_leftHanded;
    const std::string scheme = "_SCHEME" + std::to_string(settings != nullptr ? settings->m_controlScheme : 4);
    std::string candidates[4];
    int count = 0;
    if (left)
        candidates[count++] = name + scheme + "_LEFT";
    candidates[count++] = name + scheme;
    if (left)
        candidates[count++] = std::string(name) + "_LEFT";
    std::string text;
    for (int i = 0; i < count; ++i)
        if (LevelTextOfName(candidates[i].c_str(), levelTable, text))
            return candidates[i];
    // The plain name is returned untested; the caller's own lookup decides whether it exists.
    return name;
}

void CLevel::ShowMessageEx(const char* name, int durationMs, int x, int y, int width, const char* font,
                           bool typewriter, const char* vAlign, const char* hAlign, int fadeOutAt, float fadeMs,
                           bool levelTable)
{
    m_timedTextFont = LevelTextFont(TimedTextFontName(font));
    // Cleared before the lookup, so an unknown name or missing font cannot leave the previous
    // message's lines on screen.
    m_timedTextLines.clear();
    // The name, width and table are kept because RefreshTimedTextForLayout needs them to wrap the
    // text again.
    m_timedTextName = name != nullptr ? name : "";
    m_timedTextWidth = width;
    m_timedTextLevelTable = levelTable;
    std::string text;
    if (!LevelTextOfName(LayoutTextName(name, levelTable).c_str(), levelTable, text))
        vantry::os::Printer::logf(vantry::ELL_WARNING, "ShowMessageEx cannot find string %s",
                                  name != nullptr ? name : "(null)");
    else if (m_timedTextFont != nullptr) {
        // Room for the text and a line break at every space it may turn into one.
        std::vector<char> lines(text.size() * 2 + 16, '\0');
        // A text of 20 bytes gets a buffer of 56. The buffer starts zero-filled and is read back
        // as a C string.
        m_timedTextFont->SplitText(text.c_str(), lines.data(), int(lines.size()), width, ' ');
        m_timedTextLines = lines.data();
    }
    // The timing is passed on even when no text was found; DrawTimedText then skips the empty
    // lines.
    ShowMessageEx(durationMs, x, y, typewriter, vAlign, hAlign, fadeOutAt, fadeMs);
}

// Swaps the wording of a running message after the controls change. Only the lines are replaced;
// timing, fade and reveal go on from where they are.
void CLevel::RefreshTimedTextForLayout()
{
    if (m_timedText.time <= 0 || m_timedTextFont == nullptr || m_timedTextName.empty())
        return;
    std::string text;
    // When no variant resolves, the lines already on screen stay.
    if (!LevelTextOfName(LayoutTextName(m_timedTextName.c_str(), m_timedTextLevelTable).c_str(),
                         m_timedTextLevelTable, text))
        return;
    std::vector<char> lines(text.size() * 2 + 16, '\0');
    m_timedTextFont->SplitText(text.c_str(), lines.data(), int(lines.size()), m_timedTextWidth, ' ');
    m_timedTextLines = lines.data();
}

// Turns a count of characters into a byte offset by letting CFont::NextChar move the position. The
// end of the text stops the walk, so too large a count gives the whole length, and zero or less
// gives 0.
int CLevel::RevealedBytes(const char* text, int characters)
{
    int pos = 0;
    for (int i = 0; i < characters && text[pos] != '\0'; ++i)
        CFont::NextChar(text, &pos);
    return pos;
}

void CLevel::DrawTimedText()
{
    if (m_timedText.time <= 0 || m_timedTextFont == nullptr || m_timedTextLines.empty())
        return;
    const char* text = m_timedTextLines.c_str();
    // The typewriter form draws at full opacity and ignores the fade's alpha. The reveal is cut to
    // whole characters: 3.9 shows three.
    if (m_timedTextTypewriter) {
        const int end = RevealedBytes(text, int(m_timedTextReveal));
        if (end > 0)
            m_timedTextFont->DrawString(text, m_timedTextX, m_timedTextY, m_timedTextAnchor, 255, 0, end, nullptr);
        return;
    }
    const int alpha = int(m_timedText.alpha);
    m_timedTextFont->DrawString(text, m_timedTextX, m_timedTextY, m_timedTextAnchor, (unsigned char)alpha, 0,
                                CFont::WHOLE_TEXT, nullptr);
}

void CLevel::DrawGameSavedNotice()
{
    if (m_noticeTimer <= 0)
        return;
    CFont* font = LevelTextFont(NOTICE_FONT);
    const std::string text = LevelTextOf(GAME_SAVED_STRING, false);
    if (font == nullptr || text.empty())
        return;
    // The notice steps down from full to a quarter at 500 ms and fades from there.
    const int alpha = GameSavedAlpha(m_noticeTimer);
    // On a 1024 by 600 screen the centre of the text lies at 512, 342.
    font->DrawString(text.c_str(), LevelTextScreenW() / 2, int(float(LevelTextScreenH()) / 1.75f),
                     CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER, (unsigned char)alpha, 0, CFont::WHOLE_TEXT, nullptr);
}

void CLevel::DrawStatusLine()
{
    // A negative id means that no status line is set.
    if (m_statusStringId < 0)
        return;
    CFont* font = LevelTextFont(NOTICE_FONT);
    // Status texts come from the level's table, while the saved notice reads the main one.
    const std::string text = LevelTextOf(m_statusStringId, true);
    if (font == nullptr || text.empty())
        return;
    // Multiplying first keeps the precision: 3 * 600 / 16 is 112, while 600 / 16 * 3 would give
    // 111.
    font->DrawString(text.c_str(), LevelTextScreenW() / 2, 3 * LevelTextScreenH() / 16, CFont::ANCHOR_HCENTER, 255, 0,
                     CFont::WHOLE_TEXT, nullptr);
}

// Characters other than digits are skipped and add no width. Either output pointer may be null.
void CLevel::GetNumericTextSize(const char* digits, int* width, int* height) const
{
    CSprite* sprite = CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(DIGITS_SPRITE) : nullptr;
    int w = 0;
    int h = 0;
    if (sprite != nullptr && digits != nullptr) {
        int16_t box[4];
        for (const char* c = digits; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9')
                continue;
            sprite->GetFrameBox(*c - '0', box);
            // One unit of spacing follows each digit, the last included: three digits with a
            // box[2] of 10 measure 33.
            w += box[2] + 1;
        }
        // The height is taken from the frame of '0' whatever the text holds, so an empty text has
        // width 0 but still a height.
        sprite->GetFrameBox(0, box);
        h = box[3];
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

// Paints the digits from left to right and returns the position after the last one, y in the upper
// 16 bits and x in the lower; x 100 and y 20 give 1310820. A null text or missing sprite gives -1.
int CLevel::DrawNumericText(const char* digits, int x, int y, int anchor, unsigned char, CQuadsBufferSceneNode* quads) const
{
    CSprite* sprite = CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(DIGITS_SPRITE) : nullptr;
    if (digits == nullptr || sprite == nullptr)
        return -1;
    // The buffer holds one number at a time, so the old quads go before new ones are added.
    if (quads != nullptr)
        quads->removeAllQuads();
    int width = 0;
    int height = 0;
    GetNumericTextSize(digits, &width, &height);
    // Bit 32 moves the text up by its full height and bit 16 by half; bits 2 and 1 do the same to
    // the left with the width. The full shift wins if both are set, and with none the first digit
    // is painted at the given point.
    if (anchor & 32)
        y -= height;
    else if (anchor & 16)
        y -= height / 2;
    if (anchor & 2)
        x -= width;
    else if (anchor & 1)
        x -= width / 2;
    int16_t box[4];
    for (const char* c = digits; *c != '\0'; ++c) {
        // Data and counters only ever pass digits; anything else has no frame to show.
        if (*c < '0' || *c > '9')
            continue;
        const int frame = *c - '0';
        if (quads != nullptr)
            sprite->PaintFrameQuads(quads, frame, x, y, 0, 0, 0, 255);
        else
            sprite->PaintFrame(frame, x, y, 0, 0, 0, 255);
        sprite->GetFrameBox(frame, box);
        // This advance must match the one in GetNumericTextSize, or right-aligned and centred
        // numbers shift.
        x += box[2] + 1;
    }
    // Going through 16 bits keeps the sign bits of a negative x out of the half that holds y.
    return int((std::uint32_t(std::uint16_t(y)) << 16) | std::uint16_t(x));
}

void CLevel::SetHud(std::unique_ptr<CHud> hud)
{
    // The level owns the HUD; setting another one destroys the last. With null, ShakeHud and
    // WriteHudDigits do nothing.
    m_gameHud = std::move(hud);
}

void CLevel::ShakeHud(int ms, float amplitude)
{
    if (m_gameHud)
        m_gameHud->StartShake(ms, amplitude);
}

// Counter 0 is the grenade count and counters 1 and 2 are ammo slots 0 and 1; other numbers are
// ignored.
void CLevel::WriteHudDigits(int counter, const char* text)
{
    if (!m_gameHud || text == nullptr)
        return;
    CQuadsBufferSceneNode* node = counter == 0 ? m_gameHud->GetGrenadeDigits()
                                  : counter == 1 || counter == 2 ? m_gameHud->GetAmmoDigits(counter - 1)
                                                                 : nullptr;
    if (node == nullptr)
        return;
    if (*text == '\0') {
        node->removeAllQuads();
        return;
    }
    // The interfaces print counters with "%d"; a text that holds no digit shows nothing.
    long value = -1;
    // A value of -1 means no digit has been seen yet, which tells a text without digits from a
    // real "0". Other characters are skipped, so "x07" gives 7.
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9')
            value = std::min(999999999L, (value < 0 ? 0 : value) * 10 + (*c - '0'));
    }
    if (value < 0) {
        node->removeAllQuads();
        return;
    }
    CSprite* sprite = CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(DIGITS_SPRITE) : nullptr;
    CHud::WriteNumber(node, sprite, int(value));
}
