/*
 * Encodes an upgrades save in memory and, as a separate step, puts bytes on disk. WriteCheckPoint
 * builds the big-endian body first, because the little-endian header that WriteUpgradesFile places
 * before it carries the body's size. Element counts come from the vectors themselves and precede
 * the entries they count.
 */
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

#include <cstdio>

namespace upgradesfile {

namespace {

void PutBE32(std::vector<unsigned char>& out, uint32_t v)
{
    // Most significant byte first: 1250 (0x04E2) becomes 00 00 04 E2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutBE16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

} // namespace

std::vector<unsigned char> WriteCheckPoint(const SUpgradesSave& save)
{
    std::vector<unsigned char> out;
    PutBE32(out, static_cast<uint32_t>(save.total));
    PutBE32(out, static_cast<uint32_t>(save.levelPoints));
    PutBE32(out, static_cast<uint32_t>(save.third));
    PutBE32(out, static_cast<uint32_t>(save.owned.size()));
    for (const SOwned& o : save.owned) {
        out.push_back(o.type);
        out.push_back(o.level);
    }
    PutBE32(out, static_cast<uint32_t>(save.levels.size()));
    for (const SLevel& l : save.levels) {
        PutBE16(out, static_cast<uint16_t>(l.name.size()));
        out.insert(out.end(), l.name.begin(), l.name.end());
        PutBE32(out, static_cast<uint32_t>(l.objects.size()));
        for (const SObject& o : l.objects) {
            PutBE32(out, static_cast<uint32_t>(o.id));
            out.push_back(o.flags);
        }
    }
    return out;
}

std::vector<unsigned char> WriteUpgradesFile(const SUpgradesSave& save, uint16_t version, int64_t lengthOverride)
{
    const std::vector<unsigned char> body = WriteCheckPoint(save);
    // An override changes only the length claimed in the header; the body is still appended whole.
    // Zero counts as an override.
    const uint32_t length = lengthOverride >= 0 ? static_cast<uint32_t>(lengthOverride)
                                                : static_cast<uint32_t>(body.size());
    std::vector<unsigned char> out;
    out.push_back(static_cast<unsigned char>(version));
    out.push_back(static_cast<unsigned char>(version >> 8));
    // Low byte first: a length of 85 is written as 55 00 00 00.
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<unsigned char>(length >> (8 * b)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

SUpgradesSave SampleSave()
{
    SUpgradesSave s;
    s.total = 1250;
    s.levelPoints = 40;
    s.third = 3;
    s.owned = {{0, 2}, {8, 1}, {10, 3}};
    // The second level has no objects, so its record ends after a zero count. The three records
    // take 28, 13 and 18 bytes.
    s.levels = {{"l01.lvc", {{1001, 7}, {1002, 5}, {1003, 0}}}, {"l02.lvc", {}}, {"l03.lvc", {{42, 3}}}};
    return s;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands left of && so that a short write cannot skip it.
    return std::fclose(f) == 0 && ok;
}

} // namespace upgradesfile
