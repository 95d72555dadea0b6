// ResImageWriter: lays out a resource image ("BRES"): header, offset table, string table, data
// area, removable blocks (separate or shared) and a streamed tail. Callers reserve bytes in a
// region, write words into them and record pointer slots between regions; finish() computes the
// file offsets, patches every slot and emits the offset table. Shared by the modelfile tool, the
// tests, the fuzz seeds and the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ov {
namespace modelfile {

enum class ERegion : uint8_t
{
    None,
    Header,
    Strings,
    Data,
    Block,
    Streamed,
};

// A position inside a region (for blocks: the data after the kind mask of block `index`).
struct SRef
{
    ERegion region = ERegion::None;
    uint32_t index = 0;
    uint32_t pos = 0;
    bool isNull() const { return region == ERegion::None; }
    SRef operator+(uint32_t bytes) const
    {
        SRef r = *this;
        r.pos += bytes;
        return r;
    }
};

class ResImageWriter
{
public:
    ResImageWriter();

    // Bytes reserved (zeroed) at the end of the data area, aligned to `align`.
    SRef data(uint32_t size, uint32_t align = 4);
    // A new removable block with its kind mask (1 mesh data, 2 skin data); its index.
    uint32_t addBlock(uint32_t kind);
    SRef blockData(uint32_t block, uint32_t size, uint32_t align = 4);
    // Bytes of the streamed tail (not loaded with the image).
    SRef streamed(const void* bytes, uint32_t size);
    // An interned string of the string table (length word, characters, terminator).
    SRef string(const std::string& text);
    // The header field at a byte offset (for the root slot).
    static SRef header(uint32_t offset) { return SRef{ERegion::Header, 0, offset}; }

    void putU32(SRef at, uint32_t v);
    void putS32(SRef at, int32_t v) { putU32(at, uint32_t(v)); }
    void putF32(SRef at, float v);
    void putBytes(SRef at, const void* bytes, uint32_t size);
    // A pointer slot at `at` to `target`; a null target writes 0 and lists no slot.
    void putSlot(SRef at, SRef target);
    // `at` receives the signed distance from itself to `target` (both in one loaded region).
    void putRelative(SRef at, SRef target);
    // `at` receives the absolute file offset of `target` (streamed data).
    void putFileOffset(SRef at, SRef target);

    void setRoot(SRef root) { m_root = root; }
    void setDependency(const std::string& name) { m_dependency = name; }
    void setSeparateBlocks(bool separate) { m_separate = separate; }
    void setBaseOffset(uint32_t base) { m_baseOffset = base; }

    // The finished file. Extra slots and corruptions are for tests: `extraSlots` are file
    // offsets appended to the offset table as they stand.
    std::vector<uint8_t> finish(const std::vector<uint32_t>& extraSlots = {}) const;

private:
    enum class EFix : uint8_t
    {
        Slot,
        Relative,
        FileOffset
    };
    struct SFix
    {
        SRef at;
        SRef target;
        EFix kind;
    };
    std::vector<uint8_t>& bytesOf(const SRef& r);
    uint32_t fileOffset(const SRef& r, const std::vector<uint32_t>& blockOffsets,
                        uint32_t stringStart, uint32_t dataStart, uint32_t streamStart,
                        bool slotInBlock) const;

    std::vector<uint8_t> m_header;
    std::vector<uint8_t> m_strings;
    std::vector<uint8_t> m_data;
    std::vector<std::vector<uint8_t>> m_blocks; // each starts with its kind mask
    std::vector<uint8_t> m_streamed;
    std::map<std::string, uint32_t> m_interned;
    std::vector<SFix> m_fixes;
    SRef m_root;
    std::string m_dependency;
    bool m_separate = true;
    uint32_t m_baseOffset = 0;
};

} // namespace modelfile
} // namespace ov
