// The kind numbers that states answer through isKindOf; code tests the stack by kind.
#pragma once

enum E_STATE_KIND
{
    GSK_LOGO = 1,
    GSK_INGAME = 2,
    GSK_INGAME_MENU = 3,
    GSK_END_LEVEL = 5,
    GSK_LOADING = 8,
    GSK_CONFIRM = 14,
    GSK_OVLIVE = 23,
    GSK_PLAYER_DEAD = 36,
    GSK_SPLASH = 37,
    GSK_INTRO = 42,
    GSK_LOAD_MENU = 44,
    GSK_INTERRUPT_LOADING = 54,
    GSK_QPX = 55,
    GSK_MENU = 60,
    GSK_ONLINE_LOGIN = 71
};
