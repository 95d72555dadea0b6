// The application's late start-up (after the logo screen), its texts in the current language,
// its fonts, the online start page and the multiplayer screens after a menu reload.
#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CEffectsManager.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CCustomFileSystem.h"
#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/MpMenuScreens.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const char* const GameArchives[] = {"menus.ova",
                                    "location_001_DesertPlanet.ova",
                                    "location_002_Jungle.ova",
                                    "location_003_winter.ova",
                                    "location_004_ship.ova",
                                    "location_005_SpaceCity.ova",
                                    "location_sandbox.ova",
                                    "weapons.ova",
                                    "levels.ova",
                                    "actors.ova",
                                    "particlesystems.ova"};

// Language codes of the online start page, by language index.
const char* const WebLanguageCodes[APP_LANG_COUNT] = {"EN", "FR", "DE", "ES", "IT", "JP", "KO", "CN", "BR"};

// strcmp and strncmp are case-sensitive, so both spellings are stored; a mixed-case text such as
// "Ja" matches neither.
struct SLanguageText
{
    const char* lower;
    const char* upper;
    int index;
};
// Compared as whole texts first, then by their first two characters.
const SLanguageText WholeLanguages[] = {
    {"en", "EN", APP_LANG_ENGLISH}, {"de", "DE", APP_LANG_GERMAN}, {"fr", "FR", APP_LANG_FRENCH},
    {"it", "IT", APP_LANG_ITALIAN}, {"es", "ES", APP_LANG_SPANISH}};
// Two characters are enough here, so a text with a region or script after the language still
// matches: "zh-Hans" gives APP_LANG_CHINESE and "pt_BR" gives APP_LANG_BRAZILIAN_PORTUGUESE.
const SLanguageText PrefixLanguages[] = {
    {"ja", "JA", APP_LANG_JAPANESE}, {"ko", "KO", APP_LANG_KOREAN}, {"zh", "ZH", APP_LANG_CHINESE},
    {"pt", "PT", APP_LANG_BRAZILIAN_PORTUGUESE}};

// The caller must drop a file it gets from here. Null stands both for a missing device or file
// system and for a file that could not be opened, so callers need only one test.
vantry::io::IReadFile* OpenGameFile(vantry::IDevice* device, const std::string& name)
{
    if (!device || !device->getFileSystem())
        return nullptr;
    return device->getFileSystem()->createAndOpenFile(name.c_str());
}

} // namespace

// A null text or one that matches neither table gives 0, so the result can be stored as the
// language index without a further check.
int Application::LanguageFromDeviceText(const char* language)
{
    if (!language)
        return 0;
    for (const SLanguageText& l : WholeLanguages)
        if (std::strcmp(language, l.lower) == 0 || std::strcmp(language, l.upper) == 0)
            return l.index;
    for (const SLanguageText& l : PrefixLanguages)
        if (std::strncmp(language, l.lower, 2) == 0 || std::strncmp(language, l.upper, 2) == 0)
            return l.index;
    return 0;
}

// The order matters: the archives are registered before anything is loaded, and the language is
// settled before LoadStrings, which builds its file names from m_languageIndex. It returns true
// even when a step was skipped or failed.
bool Application::InitFromLogo()
{
    // The cast gives null when the device has another kind of file system; the archives are then
    // skipped and the rest of the start-up still runs.
    CCustomFileSystem* fs =
        m_device ? dynamic_cast<CCustomFileSystem*>(m_device->getFileSystem()) : nullptr;
    if (fs) {
        fs->Init();
        for (const char* archive : GameArchives)
            fs->addCustomPakArchive(archive, true, true);
    }
    // A missing or bad library has said why; the game runs without effects then.
    if (CEffectsManager::Singleton)
        CEffectsManager::Singleton->Deserialize("effects.bin");
    if (CGameTrophy::Singleton)
        CGameTrophy::Singleton->Load();
    // The device is asked only while no language is set, so one chosen earlier is kept.
    if (m_languageIndex == LANGUAGE_NONE) {
        char language[64] = {};
        GetDeviceLanguage(language, sizeof(language));
        m_languageIndex = LanguageFromDeviceText(language);
    }
    LoadStrings("MAIN");
    if (CGameSettings* settings = CGameSettings::Singleton) {
        // Groups 1 and 3 both follow the effects volume and group 2 follows the music volume, so a
        // change to the effects setting has to reach both groups.
        settings->SetSoundVolume(1, settings->m_effectsVolume, 0);
        settings->SetSoundVolume(3, settings->m_effectsVolume, 0);
        settings->SetSoundVolume(2, settings->m_musicVolume, 0);
        if (AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->SetMasterVolume(settings->m_masterVolume, 0);
    }
    return true;
}

// Fills whichever table is current, so level texts need a CStringTableScope with LEVEL around the
// call. The pack "MAIN" needs three files: MAIN_ plus the language code with the endings .bin and
// .off, and MAIN_map.bin, which has no code because all languages share it. A null pack, an index
// outside 0 to 8 or no current table leaves everything as it was.
void Application::LoadStrings(const char* pack)
{
    if (!pack || m_languageIndex < 0 || m_languageIndex > 8 || !m_currentStrings)
        return;
    const std::string code = LanguageCodes[m_languageIndex];
    const std::string textsName = std::string(pack) + "_" + code + ".bin";
    const std::string offsetsName = std::string(pack) + "_" + code + ".off";
    const std::string namesName = std::string(pack) + "_map.bin";
    vantry::io::IReadFile* texts = OpenGameFile(m_device, textsName);
    if (!texts) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, " File not found '%s'!", textsName.c_str());
        // Nothing else is open yet, so this early return has no file to drop.
        return;
    }
    vantry::io::IReadFile* offsets = OpenGameFile(m_device, offsetsName);
    vantry::io::IReadFile* names = nullptr;
    if (!offsets) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, " File not found '%s'!", offsetsName.c_str());
    } else {
        names = OpenGameFile(m_device, namesName);
        // The table is touched only when all three files are open; a missing one leaves the texts
        // loaded before in place.
        if (!names)
            vantry::os::Printer::logf(vantry::ELL_WARNING, " File not found '%s'!", namesName.c_str());
        else if (m_currentStrings->Load(texts, offsets, names) == -1)
            vantry::os::Printer::logf(vantry::ELL_ERROR, "error loading strings!");
    }
    // Every path that opened the texts file comes through here, so each opened file is dropped
    // once, whether or not Load succeeded.
    texts->drop();
    if (offsets)
        offsets->drop();
    if (names)
        names->drop();
}

const char* Application::GetString(int id) const
{
    return m_currentStrings ? m_currentStrings->GetString(id) : "";
}

int Application::GetStringIdFromName(const char* name) const
{
    return m_currentStrings && name ? m_currentStrings->GetStringIdFromName(name) : -1;
}

// Without a table the buffer is still terminated, so the caller can read it as an empty text; a
// null or zero-sized buffer is not written to.
char* Application::GetStringNameFromId(int id, char* out, std::size_t outSize) const
{
    if (!m_currentStrings) {
        if (out && outSize)
            out[0] = '\0';
        return out;
    }
    return m_currentStrings->GetStringNameFromId(id, out, outSize);
}

// Redirects GetString, LoadStrings and the other text calls to the chosen table while the scope
// lives. If that table does not exist, the current one stays; with no application the scope does
// nothing.
CStringTableScope::CStringTableScope(ETable table)
{
    if (!Application::HasInstance())
        return;
    m_app = Application::GetInstance();
    m_previous = m_app->m_currentStrings;
    if (CStrings* wanted = table == LEVEL ? m_app->m_levelStrings : m_app->m_mainStrings)
        m_app->m_currentStrings = wanted;
}

// Goes back to the main table, whichever one was current before; m_previous is used only when
// there is no main table. After an inner scope ends, the rest of an outer LEVEL scope therefore
// reads the main table.
CStringTableScope::~CStringTableScope()
{
    if (m_app != nullptr)
        m_app->m_currentStrings = m_app->m_mainStrings ? m_app->m_mainStrings : m_previous;
}

// Only the contents go: the table object stays, so a later LEVEL scope can select it and load into
// it again.
void Application::UnloadLevelStrings()
{
    if (m_levelStrings)
        m_levelStrings->Unload();
}

std::string Application::GetOGLiveURL() const
{
    const int index = m_languageIndex >= 0 && m_languageIndex <= 8 ? m_languageIndex : 0;
    char query[64];
    // An index outside 0 to 8 was replaced by 0 above, so the lookup stays inside the array. Index
    // 2 gives "lg=DE&OGI=1405"; two letters and an int fit easily in 64 characters.
    std::snprintf(query, sizeof(query), "lg=%s&OGI=%i", WebLanguageCodes[index],
                  BuiltInKeys::OnlineGameId);
    return std::string(BuiltInKeys::OnlineStartPage) + "?" + query;
}

// A pending start request of 2 takes precedence: it opens the login and returns, so the match
// screens are not rebuilt in the same call.
void Application::UpdateMultiplayerStates()
{
    if (m_onlineStartRequest == 2) {
        // Served once: a later return to the menus (after a level) must not open the login again.
        m_onlineStartRequest = 0;
        if (CMenuManager* menus = CMenuManager::Singleton) {
            menus->Update(5000);
            menus->PushMenuScreen(1081);
        }
        PushState(new GS_OnlineLogin());
        return;
    }
    MpMenuScreens::RebuildAfterMatch();
}

namespace {

// Font sprite names by language group (0 Latin, 5 Japanese, 6 Korean, 7 Chinese), big first.
const char* const* FontGroup(int group, int& count)
{
    // The arrays are static because the caller keeps using the returned pointer after the call.
    // Each count below must equal its array's length, since the callers loop up to it.
    static const char* const latin[] = {"menu_font_big", "menu_font_medium", "menu_font_sm"};
    static const char* const japanese[] = {"font_japanese_big", "font_japanese_sm"};
    static const char* const korean[] = {"font_korean_big"};
    static const char* const chinese[] = {"font_chinese_big", "font_chinese_sm"};
    switch (group) {
    case 5:
        count = 2;
        return japanese;
    case 6:
        count = 1;
        return korean;
    case 7:
        count = 2;
        return chinese;
    default:
        count = 3;
        return latin;
    }
}

// An Asian language's index doubles as its group number, so the cases in FontGroup must stay equal
// to those indices. The other languages share one group.
int FontGroupOf(int language)
{
    return IsAsianLanguage(language) ? language : APP_LANG_ENGLISH;
}

} // namespace

void Application::LoadFonts(int group, bool smallOnly)
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return;
    int count = 0;
    const char* const* names = FontGroup(group, count);
    for (int i = 0; i < count; ++i) {
        // Entry 0 is the big font. Korean is left out of the test because its big font is its only
        // one, and skipping it would leave no font; the Latin group also loads in full.
        if (smallOnly && (group == 5 || group == 7) && i == 0)
            continue;
        const std::string sprite = std::string(names[i]) + ".bsprite";
        const std::string image = std::string(names[i]) + ".tga";
        sprites->LoadSprite(sprite.c_str(), image.c_str(), true);
    }
}

void Application::UnloadFonts(int group)
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return;
    int count = 0;
    const char* const* names = FontGroup(group, count);
    for (int i = 0; i < count; ++i)
        sprites->UnloadSprite((std::string(names[i]) + ".bsprite").c_str());
}

void Application::UnloadFonts()
{
    for (int group : {5, 6, 7, 0})
        UnloadFonts(group);
}

// Other groups are unloaded before the language's own is loaded, so two groups are not held at
// once. The own group is not unloaded first: a big font loaded earlier stays even when smallOnly
// is now true.
void Application::LoadFonts(bool smallOnly)
{
    if (m_languageIndex < 0 || m_languageIndex > 8)
        return;
    const int own = FontGroupOf(m_languageIndex);
    for (int group : {0, 5, 6, 7})
        if (group != own)
            UnloadFonts(group);
    LoadFonts(own, smallOnly);
}

const char* Application::GetFontName(const char* name) const
{
    return FontNameForLanguage(name, m_languageIndex);
}

void Application::LoadInterface()
{
    if (CSpriteManager::Singleton &&
        CSpriteManager::Singleton->LoadSprite(
            "interface.bsprite", std::vector<const char*>{"interface.tga", "sniper_01.tga"},
            false) < 0)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Can not load font interface.bsprite");
}

void Application::UnloadInterface()
{
    if (CSpriteManager::Singleton)
        CSpriteManager::Singleton->UnloadSprite("interface.bsprite");
}

void Application::LoadInterfaceAndFonts(bool smallOnly)
{
    LoadFonts(smallOnly);
    LoadInterface();
    if (CSpriteManager::Singleton &&
        CSpriteManager::Singleton->LoadSprite("hud3d.bsprite", "hud.tga", false) < 0)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Can not load hud3d.bsprite");
}

void Application::UnloadInterfaceAndFonts()
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return;
    for (const char* name : {"interface.bsprite", "hud3d.bsprite", "font_jp_white.bsprite",
                             "font_small.bsprite", "font_tutorial.bsprite"})
        sprites->UnloadSprite(name);
}

// A negative m_exitStatus means that no exit was requested, so a negative status is stored as 1.
// The first request wins: after RequestExit(-3) the status is 1, and a later RequestExit(0)
// changes nothing.
void Application::RequestExit(int status)
{
    if (m_exitStatus < 0)
        m_exitStatus = status < 0 ? 1 : status;
}
