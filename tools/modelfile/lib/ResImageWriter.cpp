/*
 * Assembles a binary resource image from regions that grow independently: header, strings, data,
 * blocks and streamed bytes. Callers reserve room and get an SRef, a region and position that
 * stays valid while the regions grow, and write values through it. Pointers between records can't
 * be known until the sizes are final, so they are queued as fixes. The last step lays the regions
 * out one after another, turns every fix into a number, fills in the header and joins the parts.
 */
#include "tools/modelfile/lib/ResImageWriter.h"

#include <cassert>

namespace ov {
namespace modelfile {

namespace {

// Pads with zeros until the size is a multiple of `a`, which must not be 0: 10 bytes at 4 become
// 12.
void align(std::vector<uint8_t>& v, uint32_t a)
{
    while (v.size() % a)
        v.push_back(0);
}

// The four bytes at `pos` must already exist. It copies bytes because `pos` need not suit a
// uint32_t, and it keeps the machine's byte order.
void put32(std::vector<uint8_t>& v, size_t pos, uint32_t value)
{
    std::memcpy(&v[pos], &value, 4);
}

} // namespace

// The header has its full 60 bytes from the start, so it can be written through references before
// the image is finished.
ResImageWriter::ResImageWriter() : m_header(60, 0) {}

// Reserves zeroed bytes, so a field that is not written reads as 0. The alignment counts from the
// start of the region.
SRef ResImageWriter::data(uint32_t size, uint32_t a)
{
    align(m_data, a);
    SRef r{ERegion::Data, 0, uint32_t(m_data.size())};
    m_data.resize(m_data.size() + size, 0);
    return r;
}

// Starts a block with its kind word and returns the index that blockData expects.
uint32_t ResImageWriter::addBlock(uint32_t kind)
{
    m_blocks.emplace_back(4, 0);
    put32(m_blocks.back(), 0, kind);
    return uint32_t(m_blocks.size() - 1);
}

// Positions in a block leave out the 4-byte kind word, though the alignment counts it. The first
// record of a new block at alignment 4 has pos 0 and lies at byte 4; at alignment 8 it has pos 4
// and lies at byte 8.
SRef ResImageWriter::blockData(uint32_t block, uint32_t size, uint32_t a)
{
    std::vector<uint8_t>& b = m_blocks.at(block);
    align(b, a);
    SRef r{ERegion::Block, block, uint32_t(b.size() - 4)};
    b.resize(b.size() + size, 0);
    return r;
}

// Copies the bytes at once, so the caller's buffer is not needed afterwards.
SRef ResImageWriter::streamed(const void* bytes, uint32_t size)
{
    align(m_streamed, 4);
    SRef r{ERegion::Streamed, 0, uint32_t(m_streamed.size())};
    m_streamed.insert(m_streamed.end(), static_cast<const uint8_t*>(bytes),
                      static_cast<const uint8_t*>(bytes) + size);
    return r;
}

// Stores a length word, the text and a zero, and returns the position of the text, so the length
// is found 4 bytes before it. As the first string, "abc" has its length at 0, its text at 4 and
// its zero at 7. Equal texts share one entry, so a stored string must not be changed through its
// reference.
SRef ResImageWriter::string(const std::string& text)
{
    auto it = m_interned.find(text);
    if (it != m_interned.end())
        return SRef{ERegion::Strings, 0, it->second};
    align(m_strings, 4);
    const uint32_t length = uint32_t(text.size());
    m_strings.resize(m_strings.size() + 4);
    put32(m_strings, m_strings.size() - 4, length);
    const uint32_t pos = uint32_t(m_strings.size());
    m_strings.insert(m_strings.end(), text.begin(), text.end());
    m_strings.push_back(0);
    m_interned[text] = pos;
    return SRef{ERegion::Strings, 0, pos};
}

// For a block the result still includes the kind word, which putBytes steps over.
std::vector<uint8_t>& ResImageWriter::bytesOf(const SRef& r)
{
    switch (r.region) {
    case ERegion::Header:
        return m_header;
    case ERegion::Strings:
        return m_strings;
    case ERegion::Data:
        return m_data;
    case ERegion::Block:
        return m_blocks.at(r.index);
    case ERegion::Streamed:
        return m_streamed;
    default:
        assert(!"write to a null reference");
        return m_data;
    }
}

void ResImageWriter::putU32(SRef at, uint32_t v)
{
    putBytes(at, &v, 4);
}

void ResImageWriter::putF32(SRef at, float v)
{
    putBytes(at, &v, 4);
}

// Writes only into reserved room. Where asserts are compiled out, a write that would run past the
// end is dropped whole.
void ResImageWriter::putBytes(SRef at, const void* bytes, uint32_t size)
{
    std::vector<uint8_t>& v = bytesOf(at);
    const size_t pos = at.pos + (at.region == ERegion::Block ? 4 : 0);
    assert(pos + size <= v.size() && "write past a reserved record");
    if (pos + size > v.size())
        return;
    std::memcpy(&v[pos], bytes, size);
}

// Queues a pointer that gets the base offset and an entry in the slot table. A null target is a
// plain 0 without an entry, so the base is not added to it.
void ResImageWriter::putSlot(SRef at, SRef target)
{
    if (target.isNull()) {
        putU32(at, 0);
        return;
    }
    m_fixes.push_back(SFix{at, target, EFix::Slot});
}

// Stores the distance from the slot to its target. It does not depend on the base offset and needs
// no table entry.
void ResImageWriter::putRelative(SRef at, SRef target)
{
    m_fixes.push_back(SFix{at, target, EFix::Relative});
}

// Stores the target's offset without the base and without a table entry.
void ResImageWriter::putFileOffset(SRef at, SRef target)
{
    m_fixes.push_back(SFix{at, target, EFix::FileOffset});
}

// A data-area or header slot that names a block holds exactly the block's offset (the loader
// adds the kind mask); a slot inside a block holds the true file offset of its target.
uint32_t ResImageWriter::fileOffset(const SRef& r, const std::vector<uint32_t>& blockOffsets,
                                    uint32_t stringStart, uint32_t dataStart,
                                    uint32_t streamStart, bool slotInBlock) const
{
    switch (r.region) {
    case ERegion::Header:
        return r.pos;
    case ERegion::Strings:
        return stringStart + r.pos;
    case ERegion::Data:
        return dataStart + r.pos;
    case ERegion::Block:
        // With a block at 1000, its pos 0 is 1000 when named from the data area but 1004 when
        // named from a block; pos 8 is 1012 from both.
        if (!slotInBlock && r.pos == 0)
            return blockOffsets.at(r.index);
        return blockOffsets.at(r.index) + 4 + r.pos;
    case ERegion::Streamed:
        return streamStart + r.pos;
    default:
        return 0;
    }
}

// Lays out header, slot table, strings, data, block table, blocks and streamed bytes, in that
// order. `extraSlots` enter the table exactly as given, so the caller must already have added the
// base offset.
std::vector<uint8_t> ResImageWriter::finish(const std::vector<uint32_t>& extraSlots) const
{
    ResImageWriter w = *this; // finishing twice gives the same bytes
    // The dependency name lives in the data area: length with terminator, then the name.
    SRef dependency;
    if (!w.m_dependency.empty()) {
        const uint32_t length = uint32_t(w.m_dependency.size() + 1);
        // Rounds the name up to whole words: "abcd" has length 5 with its zero and takes 4 + 8 =
        // 12 bytes. This must come before the layout, because it makes the data region longer.
        dependency = w.data(4 + ((length + 3) & ~3u));
        w.putU32(dependency, length);
        w.putBytes(dependency + 4, w.m_dependency.c_str(), length);
    }
    align(w.m_strings, 4);
    align(w.m_data, 4);
    std::vector<SFix> slots;
    for (const SFix& f : w.m_fixes)
        if (f.kind == EFix::Slot)
            slots.push_back(f);
    // The 2 stands for the header words at 0x18 and 0x20, which also hold offsets with the base
    // added.
    const uint32_t slotCount = uint32_t(2 + slots.size() + extraSlots.size());
    const uint32_t stringStart = 60 + 4 * slotCount;
    const uint32_t dataStart = stringStart + uint32_t(w.m_strings.size());
    const uint32_t dataEnd = dataStart + uint32_t(w.m_data.size());
    // Starts with the block table, 8 bytes a block. With the data ending at 200 and blocks of 12
    // and 20 bytes, the blocks lie at 216 and 228 and the streamed bytes at 248.
    uint32_t removable = w.m_blocks.empty() ? 0 : uint32_t(8 * w.m_blocks.size());
    std::vector<uint32_t> blockOffsets;
    for (auto& b : w.m_blocks) {
        align(b, 4);
        blockOffsets.push_back(dataEnd + removable);
        removable += uint32_t(b.size());
    }
    const uint32_t streamStart = dataEnd + removable;
    const uint32_t fileSize = streamStart + uint32_t(w.m_streamed.size());

    // Usable from here on, since no region changes its size any more.
    auto offsetOf = [&](const SRef& r, bool inBlock) {
        return fileOffset(r, blockOffsets, stringStart, dataStart, streamStart, inBlock);
    };
    std::vector<uint32_t> table;
    table.push_back(0x18 + w.m_baseOffset);
    table.push_back(0x20 + w.m_baseOffset);
    for (const SFix& f : w.m_fixes) {
        const bool inBlock = f.at.region == ERegion::Block;
        // The slot's own place is always its true one, past the kind word; only the target follows
        // the rule for block offsets.
        const uint32_t at = offsetOf(f.at, true);
        const uint32_t target = offsetOf(f.target, inBlock);
        if (f.kind == EFix::Slot) {
            w.putU32(f.at, target + w.m_baseOffset);
            table.push_back(at + w.m_baseOffset);
        } else if (f.kind == EFix::Relative) {
            // A target before its slot wraps in unsigned arithmetic and comes out negative: 100 -
            // 120 becomes -20.
            w.putS32(f.at, int32_t(offsetOf(f.target, true) - (offsetOf(f.at, true))));
        } else {
            w.putU32(f.at, target);
        }
    }
    table.insert(table.end(), extraSlots.begin(), extraSlots.end());

    // Written after the fixes, so these fields replace whatever a caller put there.
    put32(w.m_header, 0, 0x53455242u); // "BRES"
    put32(w.m_header, 8, 60);
    put32(w.m_header, 0x0C, fileSize);
    put32(w.m_header, 0x10, slotCount);
    put32(w.m_header, 0x14, w.m_baseOffset);
    put32(w.m_header, 0x18, 60 + w.m_baseOffset);
    put32(w.m_header, 0x1C, stringStart);
    put32(w.m_header, 0x20, offsetOf(w.m_root, false) + w.m_baseOffset);
    put32(w.m_header, 0x24, dependency.isNull() ? 0 : offsetOf(dependency, false));
    put32(w.m_header, 0x2C, removable);
    put32(w.m_header, 0x30, uint32_t(w.m_blocks.size()));
    put32(w.m_header, 0x34, w.m_separate ? 1 : 0);
    put32(w.m_header, 0x38, uint32_t(w.m_streamed.size()));

    // The parts must be joined in the order the offsets were computed in, or every pointer in the
    // image would be off.
    std::vector<uint8_t> out(w.m_header);
    for (uint32_t e : table) {
        out.resize(out.size() + 4);
        put32(out, out.size() - 4, e);
    }
    out.insert(out.end(), w.m_strings.begin(), w.m_strings.end());
    out.insert(out.end(), w.m_data.begin(), w.m_data.end());
    for (size_t j = 0; j < w.m_blocks.size(); ++j) {
        out.resize(out.size() + 8);
        put32(out, out.size() - 8, uint32_t(w.m_blocks[j].size()));
        put32(out, out.size() - 4, blockOffsets[j]);
    }
    for (const auto& b : w.m_blocks)
        out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), w.m_streamed.begin(), w.m_streamed.end());
    return out;
}

} // namespace modelfile
} // namespace ov
