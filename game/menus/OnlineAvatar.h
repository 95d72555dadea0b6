// Online avatars: the picture of a player as the web service sends it (a marker character, then
// Base64 of an image file) turned into a texture the menus draw. The text comes from outside: it
// is decoded only when it is proper Base64, the picture is capped in size and must start like a
// PNG or JPEG file before an image loader sees it, and the decoded bytes are freed once the
// texture is made. Used by the login panel and the rankings screen. Main thread only.
#pragma once

#include "engine/video/ITexture.h"
#include "game/menus/Sprite.h"
#include "online/IOnlineGame.h"

#include <string>
#include <vector>

class OVQorvexUser;

// A leaderboard row's picture: keeps the texture; the last handle removes it from the texture
// manager it came from.
class CMenuAvatar : public IOnlineAvatar
{
public:
    explicit CMenuAvatar(const CSprite::TexturePtr& texture) : m_texture(texture) {}
    ~CMenuAvatar() override;
    const CSprite::TexturePtr& GetTexture() const { return m_texture; }

private:
    CSprite::TexturePtr m_texture;
};

namespace OnlineAvatar {

// Decoded pictures above this are refused (avatars are 64 x 64 pictures).
constexpr int MaxBytes = 256 * 1024;

// The image bytes of an avatar text (its Base64 starts at its second character): false, with
// bytes empty, for a null or short text, bad Base64, a picture above MaxBytes or one that is
// neither PNG nor JPEG.
bool DecodeAvatarText(const char* text, std::vector<char>& bytes);

// The avatar of a text, its texture made from a memory file of that name; null when the text is
// refused or no texture manager exists (no device) or the loader refuses the picture.
AvatarHandle MakeAvatar(const char* text, const char* fileName);

// The texture behind a handle, or none.
CSprite::TexturePtr TextureOf(const AvatarHandle& avatar);

// The key of the avatar entry the user service answered last, which the download asks for: the
// named user's when the reply named one (an entry asked for by name, the player's own included),
// else the player's own. Empty when that user has no avatar: there is nothing to download, and
// the screens show no picture for that user.
std::string EntryKey(const OVQorvexUser& user);

} // namespace OnlineAvatar
