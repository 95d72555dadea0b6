/*
 * Moves the player's options between memory and a fixed-layout binary image. Save collects the
 * language index from Application and the debug switch from CLevel, Serialize lays them out with
 * the member fields, and the image goes to the save folder. Load runs the reverse path:
 * Deserialize validates the whole image before a field changes, and only then are CLevel and
 * Application updated. Serialize and Deserialize have to name the fields in the same order, since
 * the image holds no tags. Volume changes also pass on to the sound manager when one exists.
 */
#include "game/app/CGameSettings.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/SaveFile.h"
#include "game/level/CLevel.h"
#include "game/sound/AuvoSoundManager.h"
#include "platform/DeviceServices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

CGameSettings* CGameSettings::Singleton = nullptr;
const char* const CGameSettings::FILE_NAME = "settings.dat";

namespace {

// Little-endian field writer and reader of the settings image.
class CFieldWriter
{
public:
    explicit CFieldWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void Int(std::int32_t v)
    {
        const std::uint32_t u = std::uint32_t(v);
        for (int i = 0; i < 4; ++i)
            m_out.push_back(std::uint8_t(u >> (8 * i)));
    }
    void Float(float v)
    {
        std::int32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Int(bits);
    }
    void Bool(bool v) { m_out.push_back(v ? 1 : 0); }

private:
    std::vector<std::uint8_t>& m_out;
};

// Failure is sticky here: a short or out-of-range read clears m_ok and reading goes on, so the
// caller can read every field in a row and ask Ok once at the end.
class CFieldReader
{
public:
    CFieldReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::int32_t Int()
    {
        if (m_at + 4 > m_size) {
            m_ok = false;
            return 0;
        }
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t(m_data[m_at + std::size_t(i)]) << (8 * i);
        m_at += 4;
        return std::int32_t(u);
    }
    std::int32_t Int(std::int32_t low, std::int32_t high)
    {
        const std::int32_t v = Int();
        m_ok = m_ok && v >= low && v <= high;
        return v;
    }
    float Float(float low, float high)
    {
        const std::int32_t bits = Int();
        float v = 0.0f;
        std::memcpy(&v, &bits, 4);
        // The finite test turns away NaN and infinities, whose bit patterns a file can hold.
        m_ok = m_ok && std::isfinite(v) && v >= low && v <= high;
        return v;
    }
    bool Bool()
    {
        if (m_at + 1 > m_size) {
            m_ok = false;
            return false;
        }
        const std::uint8_t b = m_data[m_at++];
        // A byte such as 2 fails the image instead of passing for true.
        m_ok = m_ok && b <= 1;
        return b == 1;
    }
    // Leftover bytes count as failure too: the fields must use up the input exactly.
    bool Ok() const { return m_ok && m_at == m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// 255 is the index Save stores when no Application exists, so it has to be accepted beside 0 to 8.
bool ValidLanguage(std::int32_t index)
{
    return (index >= 0 && index <= 8) || index == 255;
}

} // namespace

CGameSettings::CGameSettings()
{
    Singleton = this;
}

CGameSettings::~CGameSettings()
{
    // An object that no longer holds Singleton, such as the temporary in Deserialize, must not
    // clear it for the one that does.
    if (Singleton == this)
        Singleton = nullptr;
}

std::vector<std::uint8_t> CGameSettings::Serialize(int languageIndex, bool collisionDebug) const
{
    std::vector<std::uint8_t> out;
    // Nine 4-byte integers, four 4-byte floats and ten 1-byte flags: 36 + 16 + 10 = 62. A field
    // added here changes FILE_SIZE and has to be added to Deserialize at the same place.
    out.reserve(FILE_SIZE);
    CFieldWriter w(out);
    w.Int(VERSION);
    w.Int(m_orientation);
    w.Bool(m_cheats);
    w.Int(m_controlScheme);
    w.Int(m_aimAssist);
    w.Float(m_effectsVolume);
    w.Float(m_musicVolume);
    w.Float(m_masterVolume);
    w.Bool(m_autoLevelling);
    w.Bool(m_advancedOption);
    w.Int(m_reserved1);
    w.Int(m_reserved2);
    w.Int(m_menuTab);
    w.Bool(m_leftHanded);
    w.Bool(m_invertY);
    w.Float(m_sensitivity);
    w.Int(m_difficulty);
    w.Bool(m_hardUnlocked);
    w.Int(languageIndex);
    w.Bool(m_compass);
    w.Bool(m_reserved3);
    w.Bool(m_useGyroscope);
    w.Bool(collisionDebug);
    return out;
}

bool CGameSettings::Deserialize(const std::uint8_t* data, std::size_t size, int& languageIndex,
                                bool& collisionDebug)
{
    if (!data || size != FILE_SIZE)
        return false;
    // Everything is read into a copy first, so a rejected file changes nothing. The copy's
    // construction takes over Singleton: give it back to whatever object held it.
    CGameSettings* const singleton = Singleton;
    CGameSettings v;
    Singleton = singleton;
    CFieldReader r(data, size);
    const std::int32_t version = r.Int();
    v.m_orientation = r.Int(0, 3);
    v.m_cheats = r.Bool();
    v.m_controlScheme = r.Int(0, 8);
    v.m_aimAssist = r.Int(0, 2);
    v.m_effectsVolume = r.Float(0.0f, 1.0f);
    v.m_musicVolume = r.Float(0.0f, 1.0f);
    v.m_masterVolume = r.Float(0.0f, 1.0f);
    v.m_autoLevelling = r.Bool();
    v.m_advancedOption = r.Bool();
    v.m_reserved1 = r.Int();
    v.m_reserved2 = r.Int();
    v.m_menuTab = r.Int(0, 15);
    v.m_leftHanded = r.Bool();
    v.m_invertY = r.Bool();
    v.m_sensitivity = r.Float(0.01f, 100.0f);
    v.m_difficulty = r.Int(0, 3);
    v.m_hardUnlocked = r.Bool();
    const std::int32_t language = r.Int();
    v.m_compass = r.Bool();
    v.m_reserved3 = r.Bool();
    v.m_useGyroscope = r.Bool();
    const bool debug = r.Bool();
    // The one check for all the reads above; language was read without a range because its valid
    // values are not contiguous.
    if (version != VERSION || !r.Ok() || !ValidLanguage(language))
        return false;
    // Copied field by field because assignment is deleted; the time slider, time factor and
    // m_mpAimAssist are not in the image and keep their current values.
    m_orientation = v.m_orientation;
    m_cheats = v.m_cheats;
    m_controlScheme = v.m_controlScheme;
    m_aimAssist = v.m_aimAssist;
    m_effectsVolume = v.m_effectsVolume;
    m_musicVolume = v.m_musicVolume;
    m_masterVolume = v.m_masterVolume;
    m_autoLevelling = v.m_autoLevelling;
    m_advancedOption = v.m_advancedOption;
    m_reserved1 = v.m_reserved1;
    m_reserved2 = v.m_reserved2;
    m_menuTab = v.m_menuTab;
    m_leftHanded = v.m_leftHanded;
    m_invertY = v.m_invertY;
    m_sensitivity = v.m_sensitivity;
    m_difficulty = v.m_difficulty;
    m_hardUnlocked = v.m_hardUnlocked;
    m_compass = v.m_compass;
    m_reserved3 = v.m_reserved3;
    m_useGyroscope = v.m_useGyroscope;
    languageIndex = language;
    collisionDebug = debug;
    return true;
}

bool CGameSettings::Save()
{
    const int language =
        Application::HasInstance() ? Application::GetInstance()->m_languageIndex : 255;
    const std::vector<std::uint8_t> image = Serialize(language, CLevel::s_bDebugCol);
    return WriteSaveFile(SavePathOf(FILE_NAME), image.data(), image.size());
}

bool CGameSettings::Load()
{
    const std::string path = SavePathOf(FILE_NAME);
    if (!ExistsSaveFile(path))
        return false;
    std::vector<std::uint8_t> image;
    int language = 255;
    bool debug = false;
    // An unreadable file is handled like a rejected image: removed, with the same two log lines.
    if (!ReadSaveFile(path, image, 4096) ||
        !Deserialize(image.data(), image.size(), language, debug)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "SETTINGS version mismatch!!!");
        vantry::os::Printer::logf(vantry::ELL_WARNING, "DELETING SETTINGS SAVE!!!");
        RemoveSaveFile(path);
        return false;
    }
    // Reached only with a fully accepted image, so a bad file leaves the switch and the language
    // alone.
    CLevel::s_bDebugCol = debug;
    if (Application::HasInstance()) {
        Application* app = Application::GetInstance();
        app->m_languageIndex = language;
        app->UpdateLeftHanded();
        if (!Is1024x768Res())
            app->SetOrientation(m_orientation);
    }
    return true;
}

bool CGameSettings::Delete()
{
    return RemoveSaveFile(SavePathOf(FILE_NAME));
}

void CGameSettings::SetSoundVolume(int group, float volume, float fade)
{
    if (group == 1 || group == 3)
        m_effectsVolume = volume;
    else if (group == 2)
        m_musicVolume = volume;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->SetSoundVolume(group, volume, fade);
}

void CGameSettings::CalculateTimeFactorFromSliderValue()
{
    const float s = m_timeSlider;
    // Both slopes give 1 at slider 5, so the factor has no jump there. Slider 10 gives 1 + 5 * 9 /
    // 5 = 10 and slider 0 gives 1 - 5 * 0.9 / 5 = 0.1.
    const float k = s >= 5.0f ? 9.0f : 0.9f;
    m_timeFactor = 1.0f + (s - 5.0f) * k / 5.0f;
    vantry::os::Printer::logf("m_timeFactor = %f", double(m_timeFactor));
}
