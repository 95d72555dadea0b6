/*
 * Answers false for every input and leaves the caller's amount and attacker as they were.
 */
#include "game/ai/AIDamage.h"

bool ReadAIDamage(const void* data, SAIDamage& out)
{
    (void)data;
    (void)out;
    return false;
}
