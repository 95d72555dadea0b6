// CSpriteManager: the program-wide cache of loaded sprites and fonts, found by the name they
// were loaded under. Each load picks the device variant of the sprite and image file names
// ("_p1000" on a 1024 x 600 screen, "_highres" at scale 2, ...) when such a file exists, and
// falls back to the plain name. CSpriteInstance plays one animation of a sprite.
// Main thread only.
#pragma once

#include "game/menus/Sprite.h"

#include <string>
#include <vector>

class CFont;

// Where the sprite manager finds files and textures: the engine device's file system and
// texture manager by default; tests install their own.
class ISpriteResources
{
public:
    virtual ~ISpriteResources() = default;
    virtual bool Exists(const char* name) = 0;
    // A file opened for reading (the caller drops it), or null.
    virtual vantry::io::IReadFile* Open(const char* name) = 0;
    virtual CSprite::TexturePtr GetTexture(const char* name) = 0;
};

class SpriteEntry
{
public:
    SpriteEntry() = default;
    void SetName(const char* name) { m_name = name ? name : ""; m_hasName = name != nullptr; }
    void SetSprite(CSprite* sprite) { m_sprite = sprite; }
    // Frees the name and destroys the sprite.
    void Release();
    const char* GetName() const { return m_hasName ? m_name.c_str() : nullptr; }
    CSprite* GetSprite() const { return m_sprite; }

private:
    std::string m_name;
    bool m_hasName = false;
    CSprite* m_sprite = nullptr;
};

class CSpriteManager
{
public:
    enum { LOAD_OK = 1, LOAD_NO_FILE = -1, LOAD_NO_IMAGE = -2, LOAD_REFUSED = -3 };

    // Null resources: the engine device's.
    explicit CSpriteManager(ISpriteResources* resources = nullptr);
    ~CSpriteManager();
    CSpriteManager(const CSpriteManager&) = delete;
    CSpriteManager& operator=(const CSpriteManager&) = delete;

    static CSpriteManager* Singleton;

    int GetIndexByName(const char* name) const;
    CSprite* GetSprite(const char* name) const;
    CFont* GetFont(const char* name) const;
    bool ExistsFont(const char* name) const;

    int LoadSprite(const char* name, const char* imageName, bool isFont);
    int LoadSprite(const char* name, const std::vector<const char*>& imageNames, bool isFont);
    void UnloadSprite(const char* name);
    void AddSprite(const SpriteEntry& entry);
    // The device variant of a file name that exists, else the name itself.
    void GetSpriteFilename(const char* name, std::string& fileName, bool& highRes) const;

    int GetSlotCount() const { return int(m_entries.size()); }

private:
    int Load(const char* name, const std::vector<const char*>& imageNames, bool isFont,
             bool retryPlain);
    ISpriteResources& Resources() const;

    std::vector<SpriteEntry> m_entries;
    ISpriteResources* m_resources = nullptr;
};

// The name of the font that draws a menu font name in a language (0 English ... 8 Brazilian
// Portuguese): Japanese and Chinese replace the three menu fonts by their own (the big one only
// when loaded), Korean replaces every font.
const char* FontNameForLanguage(const char* name, int language);

class CSpriteInstance
{
public:
    enum : uint32_t
    {
        FLAG_LOOP = 0x10000,
        FLAG_ANIM_OFFSET = 0x20000,
        FLAG_FROZEN_A = 0x40000,
        FLAG_FROZEN_B = 0x80000
    };

    CSpriteInstance() { InitInstance(0, 0, nullptr); }
    CSpriteInstance(int x, int y, CSprite* sprite) { InitInstance(x, y, sprite); }
    virtual ~CSpriteInstance() = default;

    void InitInstance(int x, int y, CSprite* sprite);
    void SetAnim(int anim);
    virtual void Update();
    void UpdateAnim();
    void UpdateSpriteAnim();
    void ApplyAnimOff();
    bool IsAnimEnded() const;
    int GetCurrentFrame() const;
    void PaintAnimOnScreen(int x, int y, int alpha) const;
    void PaintAnim() const;
    virtual void Paint() const { PaintAnim(); }

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_prevX = 0;
    int32_t m_prevY = 0;
    int32_t m_animOffX = 0;
    int32_t m_animOffY = 0;
    uint32_t m_flags = 0;
    CSprite* m_sprite = nullptr;
    int16_t m_anim = 0;
    int16_t m_aframe = 0;
    int16_t m_lastAFrame = -1;
    int16_t m_tick = 0;
    uint8_t m_user[2] = {0, 0};
};
