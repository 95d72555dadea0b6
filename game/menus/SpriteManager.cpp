/*
 * Keeps sprites and fonts loaded under the names callers ask for, and plays their animations tick
 * by tick. Loading picks a file variant that suits the screen, fetches the textures, builds the
 * sprite and files it in a table of slots that lookups scan by name. Files and textures come
 * through one resource interface, which falls back to the engine device. Font lookups first swap
 * the name for the one of the current language. An instance needs InitInstance first; after that
 * each Update advances its animation and painting reads the resulting state.
 */
#include "game/menus/SpriteManager.h"

#include "engine/core/IDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/Font.h"

#include <cstring>

CSpriteManager* CSpriteManager::Singleton = nullptr;

namespace {

// Fetches the engine device anew on each call, so a device that does not exist yet just gives "not
// found" or null.
class CDeviceResources : public ISpriteResources
{
public:
    bool Exists(const char* name) override
    {
        vantry::io::IFileSystem* fs = g_device ? g_device->getFileSystem() : nullptr;
        return fs && fs->existFile(name);
    }
    vantry::io::IReadFile* Open(const char* name) override
    {
        vantry::io::IFileSystem* fs = g_device ? g_device->getFileSystem() : nullptr;
        return fs ? fs->createAndOpenFile(name) : nullptr;
    }
    CSprite::TexturePtr GetTexture(const char* name) override
    {
        vantry::video::IVideoDriver* driver = g_device ? g_device->getVideoDriver() : nullptr;
        vantry::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
        // Checking for the file first makes a missing picture come back as a null texture, which
        // Load can test for.
        if (!textures || !Exists(name))
            return CSprite::TexturePtr();
        return textures->getTexture(name, nullptr);
    }
};

// The name with the suffix before its last "."; a name without "." gets it at the end.
std::string WithSuffix(const char* name, const char* suffix)
{
    std::string s(name);
    const size_t dot = s.rfind('.');
    if (dot == std::string::npos)
        return s + suffix;
    return s.substr(0, dot) + suffix + s.substr(dot);
}

// The texture must not be null; Load checks that before calling.
void ForceNearest(const CSprite::TexturePtr& texture)
{
    using vantry::video::ETFT_NEAREST;
    if (texture->getMinFilter() != ETFT_NEAREST)
        texture->setMinFilter(ETFT_NEAREST);
    if (texture->getMagFilter() != ETFT_NEAREST)
        texture->setMagFilter(ETFT_NEAREST);
}

} // namespace

// Leaves the slot without name or sprite, which is how AddSprite recognises a free one. The sprite
// is deleted here, so pointers obtained from GetSprite or GetFont dangle afterwards.
void SpriteEntry::Release()
{
    m_name.clear();
    m_hasName = false;
    delete m_sprite;
    m_sprite = nullptr;
}

CSpriteManager::CSpriteManager(ISpriteResources* resources) : m_entries(32), m_resources(resources)
{
    // The manager built last becomes the shared one, so the destructor clears the pointer only if
    // it still refers to itself.
    Singleton = this;
}

CSpriteManager::~CSpriteManager()
{
    for (SpriteEntry& e : m_entries)
        e.Release();
    if (Singleton == this)
        Singleton = nullptr;
}

ISpriteResources& CSpriteManager::Resources() const
{
    static CDeviceResources device;
    return m_resources ? *m_resources : device;
}

// Exact, case-sensitive match over all slots; -1 for a null or unknown name. Unloading empties a
// slot in place, so the indices of the other sprites do not shift.
int CSpriteManager::GetIndexByName(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const char* n = m_entries[i].GetName();
        if (n && std::strcmp(n, name) == 0)
            return int(i);
    }
    return -1;
}

CSprite* CSpriteManager::GetSprite(const char* name) const
{
    const int i = GetIndexByName(name);
    return i < 0 ? nullptr : m_entries[size_t(i)].GetSprite();
}

CFont* CSpriteManager::GetFont(const char* name) const
{
    // The cast gives null when the name was loaded as a plain sprite rather than as a font.
    return dynamic_cast<CFont*>(GetSprite(FontNameForLanguage(name, CFont::GetLanguage())));
}

bool CSpriteManager::ExistsFont(const char* name) const
{
    return GetIndexByName(FontNameForLanguage(name, CFont::GetLanguage())) >= 0;
}

// Yields the plain name unless a variant file exists. highRes becomes true only at device scale 2
// with a variant found; at other scales a variant may be chosen while highRes stays false.
void CSpriteManager::GetSpriteFilename(const char* name, std::string& fileName,
                                       bool& highRes) const
{
    highRes = false;
    fileName.clear();
    if (!name)
        return;
    fileName = name;
    auto tryVariant = [&](const char* suffix) {
        const std::string v = WithSuffix(name, suffix);
        if (Resources().Exists(v.c_str())) {
            fileName = v;
            return true;
        }
        return false;
    };
    if (GetDeviceScaleFactor() == 2.0f) {
        const char* first = nullptr;
        if (Is1024x768Res())
            first = "_iPad";
        else if (Is854x480Res() || Is800x480Res())
            first = "_zeus";
        // Set ahead of the tries because a hit returns at once; it is taken back when neither
        // variant exists.
        highRes = true;
        if ((first && tryVariant(first)) || tryVariant("_highres"))
            return;
        highRes = false;
        return;
    }
    const char* variant = nullptr;
    if (Is854x480Res()) {
        variant = "_zeus";
    } else if (Is1024x600Res()) {
        variant = "_p1000";
    } else if (Is800x480Res()) {
        const Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
        auto maker = [&](E_DEVICE_MAKER_FLAG f) { return app && app->isDeviceMaker(f); };
        if (maker(EDMF_SAMSUNG_PLAYBOOK) || maker(EDMF_HTC) || maker(EDMF_LG))
            variant = nullptr;
        else if (maker(EDMF_MOTOROLA))
            variant = "_zeus";
        else if (maker(EDMF_SHARP))
            variant = "_highres";
        else
            variant = "_zeus";
    }
    if (variant)
        tryVariant(variant);
}

int CSpriteManager::LoadSprite(const char* name, const char* imageName, bool isFont)
{
    // With a single image, a variant that fails to open is retried under its plain name; the
    // overload taking a list does not retry.
    return Load(name, std::vector<const char*>{imageName}, isFont, true);
}

int CSpriteManager::LoadSprite(const char* name, const std::vector<const char*>& imageNames,
                               bool isFont)
{
    return Load(name, imageNames, isFont, false);
}

// Opens the file, gathers every texture, then builds the sprite; a failure at any stage leaves the
// table unchanged. Each exit after the file is open has to drop it.
int CSpriteManager::Load(const char* name, const std::vector<const char*>& imageNames,
                         bool isFont, bool retryPlain)
{
    if (!name)
        return LOAD_NO_FILE;
    // A name already in the table counts as success, whatever images or font flag are passed this
    // time.
    if (GetIndexByName(name) >= 0)
        return LOAD_OK;
    std::string fileName;
    bool highRes = false;
    GetSpriteFilename(name, fileName, highRes);
    vantry::io::IReadFile* file = Resources().Open(fileName.c_str());
    if (!file && retryPlain && fileName != name)
        file = Resources().Open(name);
    if (!file)
        return LOAD_NO_FILE;
    std::vector<CSprite::TexturePtr> images;
    for (const char* imageName : imageNames) {
        CSprite::TexturePtr texture;
        if (imageName) {
            std::string imageFile;
            bool imageHighRes = false;
            // The image picks its variant independently of the sprite file, so one may be a
            // variant while the other is plain.
            GetSpriteFilename(imageName, imageFile, imageHighRes);
            texture = Resources().GetTexture(imageFile.c_str());
            if (!texture && retryPlain && imageFile != imageName)
                texture = Resources().GetTexture(imageName);
        }
        if (!texture) {
            file->drop();
            return LOAD_NO_IMAGE;
        }
        ForceNearest(texture);
        images.push_back(texture);
    }
    CSprite* sprite = isFont ? new CFont() : new CSprite();
    const int result = sprite->LoadSprite(file, images);
    file->drop();
    if (result < 0) {
        delete sprite;
        return LOAD_REFUSED;
    }
    sprite->m_highRes = highRes ? 1 : 0;
    SpriteEntry entry;
    // Filed under the requested name, not the variant's file name, so callers look it up the same
    // way on every screen.
    entry.SetName(name);
    entry.SetSprite(sprite);
    AddSprite(entry);
    return LOAD_OK;
}

void CSpriteManager::UnloadSprite(const char* name)
{
    const int i = GetIndexByName(name);
    if (i >= 0)
        m_entries[size_t(i)].Release();
}

// Fills the first free slot and grows the table only when none is left.
void CSpriteManager::AddSprite(const SpriteEntry& entry)
{
    for (SpriteEntry& e : m_entries) {
        if (!e.GetName() && !e.GetSprite()) {
            e = entry;
            return;
        }
    }
    m_entries.push_back(entry);
}

// Returns either the given pointer or a string literal, so the caller frees nothing. Load does not
// apply this mapping: a language's font must be loaded under its own name for GetFont to find it.
const char* FontNameForLanguage(const char* name, int language)
{
    if (!name)
        return name;
    const bool big = std::strstr(name, "menu_font_big.bsprite") != nullptr;
    const bool small = std::strstr(name, "menu_font_medium.bsprite") != nullptr ||
                       std::strstr(name, "menu_font_sm.bsprite") != nullptr;
    // Searches by the literal name; going through ExistsFont would map the name again and recurse.
    auto loaded = [](const char* n) {
        return CSpriteManager::Singleton && CSpriteManager::Singleton->GetIndexByName(n) >= 0;
    };
    switch (language) {
    case 5:
        if (big)
            return loaded("font_japanese_big.bsprite") ? "font_japanese_big.bsprite"
                                                       : "font_japanese_sm.bsprite";
        return small ? "font_japanese_sm.bsprite" : name;
    case 7:
        if (big)
            return loaded("font_chinese_big.bsprite") ? "font_chinese_big.bsprite"
                                                      : "font_chinese_sm.bsprite";
        return small ? "font_chinese_sm.bsprite" : name;
    case 6:
        // Replaces any non-null name, not just the menu fonts.
        return "font_korean_big.bsprite";
    default:
        return name;
    }
}

void CSpriteInstance::InitInstance(int x, int y, CSprite* sprite)
{
    m_x = m_prevX = x;
    m_y = m_prevY = y;
    m_animOffX = m_animOffY = 0;
    m_flags = 0;
    m_sprite = sprite;
    m_anim = 0;
    m_aframe = 0;
    m_lastAFrame = -1;
    m_tick = 0;
    m_user[0] = m_user[1] = 0;
}

void CSpriteInstance::SetAnim(int anim)
{
    // Asking for the running animation again does not restart it.
    if (anim == m_anim)
        return;
    m_anim = int16_t(anim);
    m_aframe = 0;
    m_tick = 0;
    m_lastAFrame = -1;
    // The offset already added to the position stays in it; the new animation counts its offsets
    // from there.
    m_animOffX = m_animOffY = 0;
    if (m_flags & FLAG_ANIM_OFFSET)
        ApplyAnimOff();
}

void CSpriteInstance::Update()
{
    if (m_flags & (FLAG_FROZEN_A | FLAG_FROZEN_B))
        return;
    m_prevX = m_x;
    m_prevY = m_y;
    UpdateAnim();
}

void CSpriteInstance::UpdateAnim()
{
    // Without the loop flag the animation halts on the last tick of its last frame, so that frame
    // stays on screen.
    if (IsAnimEnded() && !(m_flags & FLAG_LOOP))
        return;
    UpdateSpriteAnim();
}

void CSpriteInstance::UpdateSpriteAnim()
{
    // A negative tick marks an instance showing a fixed module or frame, which has nothing to
    // advance.
    if (!m_sprite || m_tick < 0)
        return;
    const int d = m_sprite->GetAFrameDuration(m_anim, m_aframe);
    if (d <= 0)
        return;
    ++m_tick;
    m_lastAFrame = m_aframe;
    // A frame of duration 3 is shown at ticks 0, 1 and 2; the third advance moves on to the next
    // frame.
    if (m_tick >= d) {
        m_tick = 0;
        ++m_aframe;
        if (m_aframe >= m_sprite->GetAnimFrameCount(m_anim)) {
            m_aframe = 0;
            // Forgetting the applied offset lets movement build up over loops: with x offsets 0,
            // 10, 20 the instance ends a round 20 further on, stays there at frame 0 and reaches
            // 30 at frame 1.
            m_animOffX = m_animOffY = 0;
        }
    }
    if (m_flags & FLAG_ANIM_OFFSET)
        ApplyAnimOff();
}

// Moves the position by the change since the last applied offset, so a repeated call on the same
// frame adds nothing. Going from offset 4 to 10 adds 6; a flip negates the offset on its axis.
void CSpriteInstance::ApplyAnimOff()
{
    if (!m_sprite)
        return;
    int ox = m_sprite->GetAFrameOffsetX(m_anim, m_aframe);
    int oy = m_sprite->GetAFrameOffsetY(m_anim, m_aframe);
    if (m_flags & CSprite::FLAG_FLIP_X)
        ox = -ox;
    if (m_flags & CSprite::FLAG_FLIP_Y)
        oy = -oy;
    m_x += ox - m_animOffX;
    m_y += oy - m_animOffY;
    m_animOffX = ox;
    m_animOffY = oy;
}

bool CSpriteInstance::IsAnimEnded() const
{
    if (!m_sprite)
        return false;
    const int last = m_sprite->GetAnimFrameCount(m_anim) - 1;
    return m_aframe == last && m_tick == m_sprite->GetAFrameDuration(m_anim, m_aframe) - 1;
}

int CSpriteInstance::GetCurrentFrame() const
{
    return m_sprite ? m_sprite->GetAFrameFrame(m_anim, m_aframe) : -1;
}

void CSpriteInstance::PaintAnimOnScreen(int x, int y, int alpha) const
{
    if (!m_sprite)
        return;
    // Looping concerns playback only, so its bit is removed; the remaining flags, flips included,
    // go to the sprite.
    const int flags = int(m_flags & ~uint32_t(FLAG_LOOP));
    // The tick selects what the fields mean: from 0 up they name an animation and its frame. Below
    // 0, m_anim is a module index if not negative, otherwise m_aframe is a frame index.
    if (m_tick >= 0)
        m_sprite->PaintAFrame(m_anim, m_aframe, x, y, flags, 0, 0, alpha);
    else if (m_anim >= 0)
        m_sprite->PaintModule(m_anim, x, y, flags, alpha, -1);
    else if (m_aframe >= 0)
        m_sprite->PaintFrame(m_aframe, x, y, flags, 0, 0, alpha);
}

void CSpriteInstance::PaintAnim() const
{
    if (m_sprite)
        PaintAnimOnScreen(m_x, m_y, 255);
}
