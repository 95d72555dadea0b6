// GS_EndLevel (kind 5): the end-of-level screen, pushed over the in-game state when a level
// script ends the level successfully. Creating it settles the level's end-of-level
// achievements and saves "trophy.dat". This holds the screen's part that the scripts and the
// achievements need; its drawing and its way on to the next level come with the level-flow
// screens' own work. Main thread only.
//
// GS_PlayerDead (kind 36): the screen shown when a level script ends the level in failure;
// likewise the least this needs: it is a state of its kind.
#pragma once

#include "game/states/vqGameState.h"

#include <string>

class GS_EndLevel : public vqGameState
{
public:
    // `nextLevel`: the level file that follows ("" when the script ended the level).
    explicit GS_EndLevel(const char* nextLevel);

    bool isKindOf(int kind) const override;
    int Create() override;
    void Update() override {}
    void Render() override {}

    std::string m_nextLevel;
};

class GS_PlayerDead : public vqGameState
{
public:
    bool isKindOf(int kind) const override;
    void Update() override {}
    void Render() override {}
};
