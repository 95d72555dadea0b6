// What the AI reads of the damage record that the hurt events (object events 9, 10 and 11)
// carry: its amount and its attacker.
//
// The damage record belongs to the weapons; until it is in the tree no hurt event carries a
// record the AI can read, so ReadAIDamage answers false and the AI treats a hurt as one
// without a record (it wakes, scores nothing). When the weapons' record lands, ReadAIDamage
// reads its amount and attacker and nothing else in the AI changes.
#pragma once

class CGameObject;

struct SAIDamage
{
    float amount = 0.0f;
    CGameObject* attacker = nullptr;
};

// False (out untouched) for null data or a record the AI cannot read.
bool ReadAIDamage(const void* data, SAIDamage& out);
