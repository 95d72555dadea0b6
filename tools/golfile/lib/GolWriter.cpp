/*
 * Encodes template libraries, patches and per-instance record streams as byte vectors. WriteRecord
 * maps a type id to a concrete record class and serves both WriteLibrary and WriteInstance, so a
 * record has the same bytes in either output. WriteLibrary encodes the entries before the header,
 * since the offsets depend on their sizes. WritePatch appends its fields in file order, then fills
 * in the checksum at the front, and scrambles last.
 */
#include "tools/golfile/lib/GolWriter.h"

#include "game/app/BuiltInKeys.h"
#include "game/app/CMemoryStream.h"
#include "game/app/DataScrambler.h"
#include "game/objects/ComponentRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <type_traits>

namespace golfile {

namespace {

std::vector<unsigned char> Bytes(const CMemoryStream& stream)
{
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

// Most significant byte first: 0x0000002C goes out as 00 00 00 2C.
void PutInt(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void PutShort(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

} // namespace

std::shared_ptr<IComponentBase> MakeRecord(int type)
{
    std::shared_ptr<IComponentBase> result;
    // The tag only carries the record class as a pointer type and is not dereferenced. For an id
    // without a class the result stays null.
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        // Shared through the base class: one owner type serves all 118 record classes.
        result.reset(static_cast<IComponentBase*>(new R()));
    });
    return result;
}

std::vector<unsigned char> WriteRecord(int type, IComponentBase* record)
{
    std::vector<unsigned char> bytes;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        R empty;
        // A record of another class than the type id calls for fails the cast and is replaced by
        // the empty one, just like a null record, so the bytes follow the layout of the id.
        R* typed = record != nullptr ? dynamic_cast<R*>(record) : &empty;
        if (typed == nullptr)
            typed = &empty;
        bytes = WriteRecordBytes(*typed);
    });
    return bytes;
}

std::vector<unsigned char> WriteLibrary(const std::vector<STemplate>& templates, SLibraryLayout* layout, int magic,
                                        int version)
{
    std::vector<std::vector<unsigned char>> entries;
    for (const STemplate& t : templates) {
        CMemoryStream s(256);
        s.WriteInt(t.id);
        s.WriteInt(static_cast<int>(t.references.size()));
        for (int32_t r : t.references)
            s.WriteInt(r);
        s.WriteShort(static_cast<short>(t.components.size()));
        s.WriteString(t.name);
        // The table of types and flags comes before all record data. Both loops must walk the
        // components in the same order, because the record bytes carry neither a type nor a
        // length.
        for (const SComponent& c : t.components) {
            s.WriteShort(static_cast<short>(c.type));
            s.WriteShort(c.templateOnly ? 1 : 0);
        }
        std::vector<unsigned char> bytes = Bytes(s);
        for (const SComponent& c : t.components) {
            const std::vector<unsigned char> record = WriteRecord(c.type, c.record.get());
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        entries.push_back(std::move(bytes));
    }
    std::vector<unsigned char> out;
    PutShort(out, static_cast<uint16_t>(magic));
    PutShort(out, static_cast<uint16_t>(version));
    PutInt(out, static_cast<uint32_t>(templates.size()));
    // The header takes 2 + 2 + 4 bytes and each offset 4, so with two templates the first entry
    // starts at 16; if it is 30 bytes long, the second starts at 46.
    uint32_t offset = static_cast<uint32_t>(8 + 4 * templates.size());
    for (const std::vector<unsigned char>& e : entries) {
        // Offsets are appended without clearing, so a layout used for a second call keeps the
        // earlier ones in front.
        if (layout != nullptr)
            layout->offsets.push_back(offset);
        PutInt(out, offset);
        offset += static_cast<uint32_t>(e.size());
    }
    for (const std::vector<unsigned char>& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

std::vector<unsigned char> WritePatch(const std::vector<SPatchEntry>& entries, const SPatchHeader& header,
                                      bool scramble, bool corruptCrc)
{
    std::vector<unsigned char> out;
    // Holds the place of the checksum, which has to be zero while the checksum is computed.
    PutInt(out, 0);
    PutShort(out, static_cast<uint16_t>(entries.size()));
    PutInt(out, static_cast<uint32_t>(header.referenceCrc));
    PutShort(out, static_cast<uint16_t>(header.signature));
    PutShort(out, static_cast<uint16_t>(header.reference));
    for (const SPatchEntry& e : entries) {
        PutShort(out, static_cast<uint16_t>(e.templateId));
        for (const SPatchWord& w : e.words) {
            const std::size_t n = w.data.size();
            // The top two bits give the length code and the low 14 the offset: two bytes at offset
            // 5 start with 0x8005, four bytes with 0xC005. Three bytes take code 0, giving 0x0005
            // and then a count byte of 2, since the count is stored less one to fit 256 into a
            // byte.
            uint16_t code = 0;
            if (!w.longForm && n == 1)
                code = 1;
            else if (!w.longForm && n == 2)
                code = 2;
            else if (!w.longForm && n == 4)
                code = 3;
            PutShort(out, static_cast<uint16_t>((code << 14) | (w.offset & 0x3FFF)));
            if (code == 0)
                out.push_back(static_cast<unsigned char>(n - 1));
            out.insert(out.end(), w.data.begin(), w.data.end());
        }
        // Ends the entry's list of writes, which has no count in front.
        PutShort(out, 0xFFFF);
    }
    // Computed once everything else is in place, because it covers the whole plain buffer. Any
    // field added to the format must be written before this point.
    uint32_t crc = CMemoryStream::ComputeCRC(out.data(), static_cast<int>(out.size()));
    // XOR with a nonzero constant gives a value that differs from the real checksum for every
    // input.
    if (corruptCrc)
        crc ^= 0x5A5A5A5Au;
    out[0] = static_cast<unsigned char>(crc >> 24);
    out[1] = static_cast<unsigned char>(crc >> 16);
    out[2] = static_cast<unsigned char>(crc >> 8);
    out[3] = static_cast<unsigned char>(crc);
    // Runs in place over the full buffer, stored checksum included, so it has to come after the
    // checksum bytes are set.
    if (scramble)
        ENCODE_XOR32(reinterpret_cast<char*>(out.data()), static_cast<unsigned int>(out.size()),
                     reinterpret_cast<char*>(out.data()), BuiltInKeys::PatchDataSeed);
    return out;
}

std::vector<unsigned char> WriteInstance(const std::vector<std::pair<int, IComponentBase*>>& records)
{
    std::vector<unsigned char> out;
    // Nothing is sorted or separated here: the caller supplies the order the reader expects. A
    // null pointer with a valid id still adds an empty record, while an unknown id adds no bytes.
    for (const auto& r : records) {
        const std::vector<unsigned char> bytes = WriteRecord(r.first, r.second);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

} // namespace golfile
