// The writer of the effects file "effects.bin": a little-endian directory (version, effect
// count, per effect its name and the offset of its record, data size) followed by one
// big-endian data block holding every effect record (a 16-bit-length name, the system count,
// then one particle-system record per system: name, flags, times, layer, UV rectangle, the box
// emitter, the affectors, texture, material and model path). Shared by the effectsfile tool,
// the tests, the fuzz seeds and the sample data. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace effectsfile {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first: 0x01020304 becomes 01 02 03 04. The shift counter is signed so that
// the loop can end at -8.
inline void putBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}
// The conversion to unsigned keeps two's complement, so -1 is written as FF FF FF FF.
inline void putBEInt(Bytes& out, std::int32_t v) { putBE32(out, std::uint32_t(v)); }
inline void putBEFloat(Bytes& out, float f)
{
    // Copies the bit pattern instead of converting the value: 1.0f goes out as 3F 80 00 00.
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    putBE32(out, v);
}
// Least significant byte first, for the directory only: 6 becomes 06 00 00 00. The records in the
// data block use the big-endian writers.
inline void putLE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(v >> shift));
}
// A string of the particle-system record: 32-bit length, bytes, no terminator.
inline void putLongString(Bytes& out, const std::string& s)
{
    // The length counts bytes, not characters, and is written even for an empty string, which is
    // then just four zero bytes.
    putBEInt(out, std::int32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Colours are 0xAARRGGBB.
struct SBoxEmitter
{
    float centre[3] = {-2.5f, 15.0f, 0.0f};
    float size[3] = {15.0f, 30.0f, 20.0f};
    float direction[3] = {0.0f, 0.03f, 0.0f};
    std::int32_t speedVariation = 0;
    std::int32_t minParticlesPerSecond = 5;
    std::int32_t maxParticlesPerSecond = 10;
    float width = 5.0f;
    float height = 5.0f;
    std::int32_t sizeVariation = 0;
    std::uint32_t minStartColour = 0xFF000000u;
    std::uint32_t maxStartColour = 0xFFFFFFFFu;
    std::int32_t minLifeTime = 2000;
    std::int32_t maxLifeTime = 4000;
    std::int32_t maxAngleXY = 0, maxAngleYZ = 0, maxAngleXZ = 0;
    std::int32_t initialRotMin = 0, initialRotMax = 0;

    // The order of the writes is the format: there are no tags or padding, and a reader finds a
    // field by its position alone. The record has a fixed size of 24 four-byte values, 96 bytes,
    // so a field added or moved here shifts everything that follows it in the system record.
    void write(Bytes& out) const
    {
        for (float f : centre)
            putBEFloat(out, f);
        for (float f : size)
            putBEFloat(out, f);
        for (float f : direction)
            putBEFloat(out, f);
        putBEInt(out, speedVariation);
        putBEInt(out, minParticlesPerSecond);
        putBEInt(out, maxParticlesPerSecond);
        putBEFloat(out, width);
        putBEFloat(out, height);
        putBEInt(out, sizeVariation);
        putBE32(out, minStartColour);
        putBE32(out, maxStartColour);
        // The two life times close the particle settings, then come the three angle limits and the
        // two initial rotations, in this order and not as one block per type.
        for (std::int32_t v : {minLifeTime, maxLifeTime, maxAngleXY, maxAngleYZ, maxAngleXZ,
                               initialRotMin, initialRotMax})
            putBEInt(out, v);
    }
};

// One affector entry: its kind and its record's bytes. Percents are whole percent.
struct SAffector
{
    // The factories below set kinds 1 to 6. The kind must match the layout of the record, because
    // the entry stores no record length: a reader can find the next affector only by knowing the
    // size that belongs to the kind.
    std::int32_t kind = 0;
    Bytes record;

    // Kind 1, 20 bytes: four floats, then the four flags as single bytes of 0 or 1 rather than
    // 32-bit values. The point must have three elements.
    static SAffector Attraction(const float point[3], float speed, bool attract, bool x, bool y,
                                bool z)
    {
        SAffector a{1, {}};
        for (int i = 0; i < 3; ++i)
            putBEFloat(a.record, point[i]);
        putBEFloat(a.record, speed);
        for (bool b : {attract, x, y, z})
            a.record.push_back(b ? 1 : 0);
        return a;
    }
    // Kind 2, 12 bytes: the target colour, then the percent range.
    static SAffector FadeOut(std::uint32_t target, std::int32_t startPercent, std::int32_t endPercent)
    {
        SAffector a{2, {}};
        putBE32(a.record, target);
        putBEInt(a.record, startPercent);
        putBEInt(a.record, endPercent);
        return a;
    }
    // Kind 3, 20 bytes: as long as an attraction record, so only the kind tells the two apart.
    static SAffector Gravity(const float gravity[3], std::int32_t startPercent, std::int32_t endPercent)
    {
        SAffector a{3, {}};
        for (int i = 0; i < 3; ++i)
            putBEFloat(a.record, gravity[i]);
        putBEInt(a.record, startPercent);
        putBEInt(a.record, endPercent);
        return a;
    }
    // Kind 4, 44 bytes: nine floats, vector by vector, then the percent range. Each pointer must
    // lead to three floats.
    static SAffector Rotation(const float pivot[3], const float minSpeed[3], const float maxSpeed[3],
                              std::int32_t startPercent, std::int32_t endPercent)
    {
        SAffector a{4, {}};
        for (const float* v : {pivot, minSpeed, maxSpeed})
            for (int i = 0; i < 3; ++i)
                putBEFloat(a.record, v[i]);
        putBEInt(a.record, startPercent);
        putBEInt(a.record, endPercent);
        return a;
    }
    // Kind 5, 20 bytes: width and height are floats, while the variation and the percent range are
    // integers.
    static SAffector Size(float width, float height, std::int32_t variation,
                          std::int32_t startPercent, std::int32_t endPercent)
    {
        SAffector a{5, {}};
        putBEFloat(a.record, width);
        putBEFloat(a.record, height);
        for (std::int32_t v : {variation, startPercent, endPercent})
            putBEInt(a.record, v);
        return a;
    }
    // Kind 6, 16 bytes, all integers; unlike the speeds of a rotation, the spin limits are not
    // floats.
    static SAffector Spin(std::int32_t minSpin, std::int32_t maxSpin, std::int32_t startPercent,
                          std::int32_t endPercent)
    {
        SAffector a{6, {}};
        for (std::int32_t v : {minSpin, maxSpin, startPercent, endPercent})
            putBEInt(a.record, v);
        return a;
    }
};

// One particle system with defaults that can be written as they are; callers change just the
// fields they need. The order of the members is not what fixes the format, the order in write()
// is.
struct SSystem
{
    std::string name = "system";
    // These three are one byte each in the record, unlike the 32-bit integers after them.
    std::int8_t particlesGlobal = 1;
    std::int8_t directionalRotation = 1;
    std::int8_t projectDirection = 0;
    std::int32_t sysMinLifeTime = -1, sysMaxLifeTime = -1;
    std::int32_t restartTimeMin = -1, restartTimeMax = -1;
    std::int32_t startDelay = 0;
    std::int32_t renderingLayer = 0;
    float uv[4] = {0, 0, 1, 1};
    std::int32_t emitterKind = 0;
    SBoxEmitter emitter;
    std::vector<SAffector> affectors;
    std::string texture;
    std::string material;
    std::string modelPath;

    // The record has no total length. With the defaults it takes 169 bytes: 10 for the name with
    // its length, 3 flags, 24 for the times and layer, 16 for the rectangle, 4 for the emitter
    // kind, 96 for the emitter, 4 for the affector count and 12 for three string lengths.
    void write(Bytes& out) const
    {
        putLongString(out, name);
        out.push_back(std::uint8_t(particlesGlobal));
        out.push_back(std::uint8_t(directionalRotation));
        out.push_back(std::uint8_t(projectDirection));
        for (std::int32_t v : {sysMinLifeTime, sysMaxLifeTime, restartTimeMin, restartTimeMax,
                               startDelay, renderingLayer})
            putBEInt(out, v);
        for (float f : uv)
            putBEFloat(out, f);
        // The box emitter's 96 bytes follow whatever the kind is, so changing the kind alone does
        // not change the layout.
        putBEInt(out, emitterKind);
        emitter.write(out);
        putBEInt(out, std::int32_t(affectors.size()));
        for (const SAffector& a : affectors) {
            putBEInt(out, a.kind);
            out.insert(out.end(), a.record.begin(), a.record.end());
        }
        putLongString(out, texture);
        putLongString(out, material);
        putLongString(out, modelPath);
    }
};

struct SEffect
{
    std::string name;
    std::vector<SSystem> systems;

    // The record: a 16-bit-length name (the game's stream string), the system count, the systems.
    void write(Bytes& out) const
    {
        // High byte first, so "smoke" starts with 00 05. Only 16 bits of the length are stored,
        // which limits a name to 65535 bytes.
        out.push_back(std::uint8_t(name.size() >> 8));
        out.push_back(std::uint8_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        putBE32(out, std::uint32_t(systems.size()));
        for (const SSystem& s : systems)
            s.write(out);
    }
};

const std::uint32_t Version = 6;

// The whole file: each effect's record in order in the data block, the directory pointing at it.
inline Bytes WriteEffectsFile(const std::vector<SEffect>& effects, std::uint32_t version = Version)
{
    // The block is built before the directory because an effect's offset is known only once the
    // records before it are written. Offsets count from the start of the block, not of the file:
    // in the sample set "smoke" is at 0 and "sparks" at 278, the size of the smoke record.
    Bytes block;
    std::vector<std::uint32_t> offsets;
    for (const SEffect& e : effects) {
        offsets.push_back(std::uint32_t(block.size()));
        e.write(block);
    }
    Bytes out;
    putLE32(out, version);
    putLE32(out, std::uint32_t(effects.size()));
    // An entry is 8 bytes plus the name. For the sample set the directory takes 8 + 13 + 14 + 4 =
    // 39 bytes, so the record of "sparks" begins at file byte 39 + 278 = 317.
    for (size_t i = 0; i < effects.size(); ++i) {
        putLE32(out, std::uint32_t(effects[i].name.size()));
        out.insert(out.end(), effects[i].name.begin(), effects[i].name.end());
        putLE32(out, offsets[i]);
    }
    // The block size stands between the last entry and the block; a reader needs it to know where
    // the entries' offsets start counting.
    putLE32(out, std::uint32_t(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// A small set of effects that uses every affector kind: the tool's output and the fuzz seeds.
inline std::vector<SEffect> SampleEffects()
{
    SEffect smoke{"smoke", {}};
    SSystem s;
    s.name = "smoke_puffs";
    s.emitter.minParticlesPerSecond = 10;
    s.emitter.maxParticlesPerSecond = 20;
    s.emitter.maxAngleXY = 15;
    s.emitter.sizeVariation = 20;
    s.emitter.initialRotMin = 0;
    s.emitter.initialRotMax = 90;
    const float up[3] = {0, 0.001f, 0};
    // Kinds 2, 3 and 5; the first system of "sparks" supplies 1, 4 and 6. Replacing one of them
    // here or there would leave a kind out of the sample.
    s.affectors = {SAffector::FadeOut(0x00000000u, 50, 100), SAffector::Gravity(up, 0, 100),
                   SAffector::Size(20, 20, 10, 0, 100)};
    s.texture = "smoke.tga";
    s.material = "Unlit Textured Blend";
    // Stores a copy, so s can still serve as the model for the glow system below.
    smoke.systems.push_back(s);

    SEffect sparks{"sparks", {}};
    SSystem k;
    k.name = "sparks_burst";
    k.sysMinLifeTime = k.sysMaxLifeTime = 300;
    k.restartTimeMin = 500;
    k.restartTimeMax = 800;
    // A negative delay exercises the signed encoding: -200 is written as FF FF FF 38.
    k.startDelay = -200;
    k.emitter.speedVariation = 50;
    const float centre[3] = {0, 0, 0};
    const float none[3] = {0, 0, 0};
    const float turn[3] = {0, 90, 0};
    k.affectors = {SAffector::Attraction(centre, 10, true, true, false, true),
                   SAffector::Rotation(centre, none, turn, 0, 100), SAffector::Spin(0, 360, 0, 100)};
    sparks.systems.push_back(k);
    // Takes over the emitter, affectors, texture and material of the smoke system; only the name
    // and the global flag differ. This gives "sparks" two systems, so the sample also covers a
    // system count above one.
    SSystem glow = s;
    glow.name = "sparks_glow";
    glow.particlesGlobal = 0;
    sparks.systems.push_back(glow);
    return {smoke, sparks};
}

} // namespace effectsfile
