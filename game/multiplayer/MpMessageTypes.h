// The match message types and their fixed lengths (type byte included). The transport cuts a
// received datagram into messages by MP_MESSAGES_LENGTHS; MpMessages.h writes and reads the
// fields. The transport writes and reads device details (1), pings (13) and acknowledgements
// (15) itself; it writes server full (2), which the waiting screens read, and the time sync (6),
// which the manager applies. The quit (11) is written by the manager; the transport takes it
// from a device not yet connected and passes a connected one's on. 9 and 10 are written by
// nobody and dropped.
#pragma once

#include <cstdint>

enum E_MP_MESSAGE
{
    MP_MESSAGE_NONE = 0,
    MP_MESSAGE_DEVICE_DETAILS = 1,
    MP_MESSAGE_SERVER_FULL = 2,
    MP_MESSAGE_LOBBY_DETAILS = 3,
    MP_MESSAGE_CLIENT_LOBBY_DETAILS = 4,
    MP_MESSAGE_PLAYERS_DETAILS = 5,
    MP_MESSAGE_TIMESYNC = 6,
    MP_MESSAGE_REQ_CLOCK = 7,
    MP_MESSAGE_CLOCK = 8,
    MP_MESSAGE_UNUSED_9 = 9,  // written by nobody and dropped by the match; not one of the transport's
    MP_MESSAGE_TRANSPORT_10 = 10,
    MP_MESSAGE_QUIT = 11,
    MP_MESSAGE_PLAYER_QUIT = 12,
    MP_MESSAGE_PING = 13,
    MP_MESSAGE_PINGS = 14,
    MP_MESSAGE_ACK = 15,
    MP_MESSAGE_STARTLOADING = 16,
    MP_MESSAGE_FINISHEDLOADING = 17,
    MP_MESSAGE_STARTGAME = 18,
    MP_MESSAGE_NEW_PLAYER = 19,
    MP_MESSAGE_POSITIONS = 20,
    MP_MESSAGE_DAMAGE = 21,
    MP_MESSAGE_LAUNCH_BULLET = 22,
    MP_MESSAGE_THROW_GRENADE = 23,
    MP_MESSAGE_DEAD = 24,
    MP_MESSAGE_RESPAWN = 25,
    MP_MESSAGE_REQUEST_RESPAWN = 26,
    MP_MESSAGE_CHANGE_WEAPON = 27,
    MP_MESSAGE_RELOAD_WEAPON = 28,
    MP_MESSAGE_CONSUME_POWERUP = 29,
    MP_MESSAGE_END_GAME = 30,
    MP_MESSAGE_PLAYERS_SNAPSHOT = 31,
    MP_MESSAGE_POWERUP = 32,
    MP_MESSAGE_MP_POWERUP = 33,
    MP_MESSAGE_FLAG = 34,
    MP_MESSAGE_TEAM_WIN = 35,
    MP_MESSAGE_FREEZE = 36,
    MP_MESSAGE_UNFREEZE_ALL = 37,
    MP_MESSAGE_REQUEST_SNAPSHOT = 38,
    MP_MESSAGE_REQUEST_CHANGE_TEAM = 39,
    MP_MESSAGE_CHANGE_TEAM = 40,
    MP_MESSAGE_TIMER_UNFREEZE = 41,
    MP_MESSAGE_USE_POWER_ANIM = 42,
    MP_MESSAGE_PLAYER_XP = 43,
    MP_MESSAGE_DETONATE_MINE = 44,
    MP_MESSAGE_HEALTH_PACK = 45,
    MP_MESSAGE_FLASH_GRENADE = 46,
    MP_MESSAGE_FIRE_SOUND = 47,
    MP_MESSAGE_FIRE_STOP_SOUND = 48,
    MP_MESSAGE_PLAYERS_SNAPSHOT_LOW = 49,
    MP_MESSAGE_LASER_TARGET = 50,
    MP_MESSAGE_INCREASE_TIME = 51,
    MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT = 52,
    MP_MESSAGE_REMOVE_MINES = 53,
    MP_MESSAGE_MELEE = 54,
    MP_MESSAGE_ACTIVATE_TRIGGER = 55,
    MP_MESSAGE_ONLINE_PATCH = 56,
    MP_MESSAGE_PATCH_REQUEST = 57,
    MP_MESSAGE_CUSTOM = 58,
    MP_MESSAGE_COUNT = 59
};

// Whole message length by type, type byte included; 0 for type 0.
extern const std::uint32_t MP_MESSAGES_LENGTHS[MP_MESSAGE_COUNT];

// The longest message (type 31): what a slot of the transport's game queue must hold.
const std::uint32_t MP_MESSAGE_MAX_LENGTH = 1551;
