// Pictures a state shows once (the splash, the reload screen's bar and background): when the
// state goes, their textures leave the texture manager entirely instead of waiting in it.
#pragma once

class CSprite;

// Detaches the sprite's textures and removes each from the running driver's texture manager
// (collection, list and placeholder slot), even when the driver still holds one from its last
// draw. Does nothing for a null sprite.
void RemoveSpriteTextures(CSprite* sprite);
