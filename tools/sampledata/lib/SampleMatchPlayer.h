// The templates of the game-objects library that show a match's other players: the remote
// player (library id 1002: the soldiers' skinned figure, a body that shots hit, health, perks
// and the remote-player record carrying the match's pistol) and the pistol model it holds.
// Written into the sample set's "gol.bin" beside the level lists; the skin picker's preview
// reads the same mesh, animation and skin records.
#pragma once

#include "tools/golfile/lib/GolWriter.h"

#include <vector>

namespace sampledata {

// The match announcer's calls (the sound table's "voice" rows, "vfx_mp_first_blood.wav" and the
// rest): each a tone of this pitch, which the levels' music and the player's own sounds never
// reach, so that a recording tells a call from the match around it.
constexpr double MatchAnnouncerToneHz = 2350.0;
constexpr double MatchAnnouncerSeconds = 0.6;

constexpr int MatchRemotePlayerTemplate = 1002;
// The other player's pistol as this device shows it (its remote-weapon record alone).
constexpr int MatchRemotePistolTemplate = 1004;
// A remote player's full health: the local player's, so that the same shots kill either.
constexpr float MatchRemotePlayerHealth = 100.0f;
// Where shots hit a remote player, over its feet: a sphere over the legs and hips, and one over
// the chest and head.
constexpr float MatchRemoteBodyLow[2] = {0.5f, 0.9f};    // radius, height
constexpr float MatchRemoteBodyHigh[2] = {0.4f, 1.6f};

std::vector<golfile::STemplate> MatchRemotePlayerTemplates();

} // namespace sampledata
