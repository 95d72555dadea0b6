// The player's first-person power object in the sample set: library templates 2041 (single
// player) and 4521 (a match), the arms model "power_arms.bdae" that both show, and the states set
// whose power states fire the game events the power manager acts on: the throw (key 0, parameter
// 0), the melee blows (key 12, three of them) and the health pack (key 39), each back to idle
// after a few hundred milliseconds. A blow is one frame's key in single player; in a match, where
// the host's rules give a blow 50 points a second of the frames it lasts, each of the three
// lasts SamplePowerMatchBlowMs of the jab. A power record names these states by index and the hand node
// by name.
#pragma once

#include "game/objects/StateSetRecord.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <vector>

namespace sampledata {

// States of the arms' states set, by index (the power record's animation states).
constexpr int SamplePowerIdleState = 0;        // type 2: hidden between powers
constexpr int SamplePowerThrowState = 1;       // the grenade and the mine
constexpr int SamplePowerMeleeState = 2;
constexpr int SamplePowerHealthPackState = 3;
// The node of the arms' model that holds what a power throws or holds.
constexpr const char* SamplePowerHandNode = "hand";
// Milliseconds into the clips: the throw's release, the blows, the health pack's use.
constexpr int SamplePowerThrowKeyMs = 200;
constexpr int SamplePowerMeleeKeysMs[3] = {100, 200, 300};
// How long each blow of a match's arms (template 4521) lasts: 3 x 70 ms at 50 points a second
// take about 10 points a use, whatever the frames' length.
constexpr int SamplePowerMatchBlowMs = 70;
constexpr int SamplePowerHealthPackKeyMs = 150;
// The clips of "power_arms.bdae" (ms in the model's time line).
constexpr int SamplePowerIdleClip[2] = {0, 299};
constexpr int SamplePowerThrowClip[2] = {300, 699};
constexpr int SamplePowerMeleeClip[2] = {700, 1099};
constexpr int SamplePowerHealthPackClip[2] = {1100, 1399};

// A state of a states set playing one clip once (looping or going on to `next`), with a game event
// `key` (argument `value`, named `eventName`) on a "keys" track at each of the `at` milliseconds
// of the clip, lasting `lengthMs` (every frame that overlaps it fires it).
CContainerState KeyedClipState(const char* name, int type, const char* clip, bool loop, const char* next,
                               const char* eventName, int key, std::vector<int> at, int value = 0, int lengthMs = 1);
// A state playing `clip` once (looping or going on to `next`); with a key time `keyAt`, the clip
// sends the game event "key" `keyCode` (argument `keyValue`) there.
CContainerState ClipState(const char* name, const char* clip, bool loop, const char* next = "", int type = 0,
                          int keyAt = -1, int keyCode = 0, int keyValue = 0);
// A state of an arms' states set: its clip, looping or back to "Idle", and a game event `key`
// (with `value`) on a "keys" track at each of the `at` milliseconds, lasting `lengthMs` (every
// frame that overlaps it fires it).
CContainerState PowerArmsState(const char* name, int type, const char* clip, bool loop, int key,
                               std::vector<int> at, int value = 0, int lengthMs = 1);
// Templates 2041 and 4521, in that order.
std::vector<golfile::STemplate> SamplePowerObjectTemplates();
// The arms: two forearms held low before the eye, the hand node ahead of the right one.
ov::modelfile::SModelDesc SamplePowerArmsModel();

} // namespace sampledata
