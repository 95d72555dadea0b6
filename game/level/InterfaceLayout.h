// SInterfaceLayout: the places of the movable controls, as the layout file "interface.dat"
// stores them: a 32-bit version (19) and then, in the interfaces' saving order, 33 positions
// (x then y, signed 16-bit) and the left-handed flags of four control schemes (one byte each),
// 140 bytes in the device's native (little-endian) order. The level keeps one layout; the
// controls take their places from it when they are built and write them back before a save
// (each slot below names the control that owns it). HUD buttons have no slot. A file of
// another version or size, or cut short, reads as nothing: the caller deletes it and the
// defaults stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SInterfaceLayout
{
    static constexpr std::int32_t VERSION = 19;
    static constexpr std::size_t BYTES = 140;

    // The slots in file order.
    enum ESlot
    {
        SKIP_CINEMATIC, SKIP_TUTORIAL,
        NORMAL_CAROUSEL, MACHINEGUN_BUTTON, SNIPER_BUTTON, SNIPER_ZOOM,
        SCHEME0_FIRE, SCHEME0_STICK,
        SCHEME1_FIRE, SCHEME1_WALK,
        SCHEME2_LEFT_HANDED, SCHEME2_FIRE, SCHEME2_FIRE2, SCHEME2_WALK, SCHEME2_LOOK, SCHEME2_JUMP,
        SCHEME3_FIRE, SCHEME3_FORWARD, SCHEME3_LEFT, SCHEME3_RIGHT,
        SCHEME4_LEFT_HANDED, SCHEME4_FIRE, SCHEME4_FIRE2, SCHEME4_WALK, SCHEME4_JUMP,
        SCHEME5_FIRE, SCHEME5_WALK,
        SCHEME7_LEFT_HANDED, SCHEME7_MOVE, SCHEME7_FIRE, SCHEME7_FIRE2, SCHEME7_JUMP,
        SCHEME8_LEFT_HANDED, SCHEME8_FIRE, SCHEME8_FIRE2, SCHEME8_WALK, SCHEME8_JUMP,
        SLOT_COUNT
    };
    // True for the four one-byte flag slots.
    static bool IsFlag(int slot);

    struct SEntry
    {
        std::int16_t x = 0;
        std::int16_t y = 0;
        bool flag = false;  // flag slots only
    };
    SEntry entries[SLOT_COUNT];

    std::vector<std::uint8_t> Write() const;
    // False (nothing changed) unless the data is exactly one file of this version.
    bool Read(const std::uint8_t* data, std::size_t size);
};
