/*
 * Converts the control layout to and from its file bytes. Write and Read walk the slots in the
 * same enum order and both ask IsFlag for each slot's width, so a change to either must be matched
 * in the other and in VERSION and BYTES.
 */
#include "game/level/InterfaceLayout.h"

#include <cstring>

bool SInterfaceLayout::IsFlag(int slot)
{
    return slot == SCHEME2_LEFT_HANDED || slot == SCHEME4_LEFT_HANDED || slot == SCHEME7_LEFT_HANDED ||
           slot == SCHEME8_LEFT_HANDED;
}

namespace {

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    // Lowest byte first, whatever the machine's own order: 0x1234 in two bytes is stored as 34 12.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t GetLittle(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

} // namespace

std::vector<std::uint8_t> SInterfaceLayout::Write() const
{
    std::vector<std::uint8_t> out;
    out.reserve(BYTES);
    PutLittle(out, static_cast<std::uint32_t>(VERSION), 4);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (IsFlag(slot)) {
            out.push_back(entries[slot].flag ? 1 : 0);
        } else {
            // Going through uint16_t keeps the sign bits: -2 is stored as FE FF, and Read's cast
            // to int16_t restores -2.
            PutLittle(out, static_cast<std::uint16_t>(entries[slot].x), 2);
            PutLittle(out, static_cast<std::uint16_t>(entries[slot].y), 2);
        }
    }
    return out;
}

bool SInterfaceLayout::Read(const std::uint8_t* data, std::size_t size)
{
    // The size is tested before any byte is read, and it bounds the loop below: 4 + 33 * 4 + 4 =
    // 140.
    if (data == nullptr || size != BYTES || static_cast<std::int32_t>(GetLittle(data, 4)) != VERSION)
        return false;
    SEntry read[SLOT_COUNT];
    std::size_t at = 4;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (IsFlag(slot)) {
            read[slot].flag = data[at] != 0;
            at += 1;
        } else {
            read[slot].x = static_cast<std::int16_t>(GetLittle(data + at, 2));
            read[slot].y = static_cast<std::int16_t>(GetLittle(data + at + 2, 2));
            at += 4;
        }
    }
    std::memcpy(entries, read, sizeof read);
    return true;
}
