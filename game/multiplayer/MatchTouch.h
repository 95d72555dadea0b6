// MatchTouch: the one touch test of the match objects (flags, home bases, power-ups): a player
// touches an object when (r + R)^2 > d^2, r the object's radius from its record, R the radius
// of the player's object and d the distance between the two objects' positions.
#pragma once

#include "game/objects/CGameObject.h"

inline bool MpTouches(const CGameObject& object, int radius, const CGameObject& player)
{
    const float reach = float(radius) + player.GetRadius();
    return reach * reach > object.GetPosition().getDistanceFromSQ(player.GetPosition());
}
