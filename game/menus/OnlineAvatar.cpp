/*
 * Turns a player's Base64 avatar text into a texture handle for the menus. DecodeAvatarText bounds
 * and decodes the text and checks the file signature, MakeAvatar wraps the bytes in a memory file
 * for the device's texture manager, and TextureOf gets the texture back out of a handle. The
 * texture stays registered with the manager until the last handle goes and its destructor removes
 * it.
 */
#include "game/menus/OnlineAvatar.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/core/IDevice.h"
#include "game/app/AppGlobals.h"
#include "game/menus/MenuManager.h"
#include "online/OVQorvexUser.h"

#include <cstring>

namespace {

vantry::video::CTextureManager* AvatarTextureManager()
{
    vantry::video::IVideoDriver* driver = g_device ? g_device->getVideoDriver() : nullptr;
    return driver ? driver->getTextureManager() : nullptr;
}

bool AvatarLooksLikeAPicture(const std::vector<char>& bytes)
{
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jpeg[3] = {0xFF, 0xD8, 0xFF};
    if (bytes.size() >= sizeof(png) && std::memcmp(bytes.data(), png, sizeof(png)) == 0)
        return true;
    return bytes.size() >= sizeof(jpeg) && std::memcmp(bytes.data(), jpeg, sizeof(jpeg)) == 0;
}

} // namespace

CMenuAvatar::~CMenuAvatar()
{
    if (!m_texture)
        return;
    // The manager is looked up anew, so without a device nothing is removed and only the shared
    // reference is dropped.
    if (vantry::video::CTextureManager* textures = AvatarTextureManager())
        textures->removeTexture(m_texture.get());
}

namespace OnlineAvatar {

bool DecodeAvatarText(const char* text, std::vector<char>& bytes)
{
    bytes.clear();
    if (!text || !text[0])
        return false;
    const char* code = text + 1;
    // With MaxBytes at 262144 the limit below is 87381 * 4 + 4 = 349528 characters, which also
    // keeps the cast to int in range.
    const size_t length = std::strlen(code);
    // A Base64 text of MaxBytes holds 4/3 as many characters: a longer one is refused unread.
    if (length == 0 || length > size_t(MaxBytes) / 3 * 4 + 4)
        return false;
    char* out = nullptr;
    // Starting at null and -1 makes a decoder that sets nothing count as a failure.
    int outLength = -1;
    CMenuManager::Base64_decode(code, int(length), out, outLength);
    if (out && outLength > 0 && outLength <= MaxBytes)
        bytes.assign(out, out + outLength);
    // The array belongs to this function whether or not it was copied; deleting null does nothing.
    delete[] out;
    // A failed decode left bytes empty, which fails this test too, so both cases leave through one
    // exit.
    if (!AvatarLooksLikeAPicture(bytes)) {
        bytes.clear();
        return false;
    }
    return true;
}

AvatarHandle MakeAvatar(const char* text, const char* fileName)
{
    std::vector<char> bytes;
    if (!DecodeAvatarText(text, bytes))
        return AvatarHandle();
    vantry::video::CTextureManager* textures = AvatarTextureManager();
    if (!textures)
        return AvatarHandle();
    // The file only reads the bytes; they are freed when this function returns.
    vantry::io::IReadFile* file =
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), fileName, false);
    if (!file)
        return AvatarHandle();
    CSprite::TexturePtr texture = textures->getTexture(file, nullptr, false);
    // Gives up the reference from the creation, on success and on failure alike, while bytes is
    // still alive.
    file->drop();
    if (!texture)
        return AvatarHandle();
    return std::make_shared<CMenuAvatar>(texture);
}

CSprite::TexturePtr TextureOf(const AvatarHandle& avatar)
{
    // Yields null for an empty handle and for another kind of IOnlineAvatar.
    const CMenuAvatar* menuAvatar = dynamic_cast<const CMenuAvatar*>(avatar.get());
    return menuAvatar ? menuAvatar->GetTexture() : CSprite::TexturePtr();
}

std::string EntryKey(const OVQorvexUser& user)
{
    return user.getOtherUserName().empty() ? user.getUserAvatarKey() : user.getOtherUserAvatarKey();
}

} // namespace OnlineAvatar
