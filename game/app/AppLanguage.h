// E_APP_LANG: the application's language numbers. The current language (Application's
// m_languageIndex) holds one of them; settings files, string packs, font groups and the
// character maps are indexed by them, so the values never change.
#pragma once

enum E_APP_LANG : int
{
    APP_LANG_ENGLISH = 0,
    APP_LANG_FRENCH = 1,
    APP_LANG_GERMAN = 2,
    APP_LANG_SPANISH = 3,
    APP_LANG_ITALIAN = 4,
    APP_LANG_JAPANESE = 5,
    APP_LANG_KOREAN = 6,
    APP_LANG_CHINESE = 7,
    APP_LANG_BRAZILIAN_PORTUGUESE = 8,
    APP_LANG_COUNT = 9
};

// Japanese, Korean and Chinese: the languages drawn with their own fonts and character maps.
inline bool IsAsianLanguage(int language)
{
    return language >= APP_LANG_JAPANESE && language <= APP_LANG_CHINESE;
}
