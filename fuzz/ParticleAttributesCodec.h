// A compact byte form of the particle node's attribute sets, shared by the attribute fuzz
// target (decoding arbitrary bytes into an attribute set) and its seed writer (encoding the
// sets real nodes write). Each attribute: kind byte, name byte (an index into the names the
// particle node, its emitters and affectors use, or a name outside them), then its value.
#pragma once

#include "engine/io/CAttributes.h"
#include "engine/ps/classic/CParticleAffectors.h"
#include "engine/ps/classic/CParticleEmitters.h"

#include <cstring>
#include <string>
#include <vector>

namespace ov {
namespace fuzz {

// Turns particle attribute sets into bytes and back, with this name table as the shared key. The
// encoder writes a name as its position in the table, and the decoder takes the name byte modulo
// the table's size, so arbitrary bytes still give a listed name. Both directions also share the
// kind numbers below and copy values in the machine's own byte order.
inline const std::vector<std::string>& ParticleAttributeNames()
{
    // Positions are part of the byte form: inserting or reordering names changes what existing
    // inputs mean. "Other" must stay last, since the encoder falls back to the last entry for
    // names it does not find.
    static const std::vector<std::string> names = {
        "GlobalParticles", "ParticleWidth", "ParticleHeight", "Emitter", "Affector", "Box",
        "Direction", "MinParticlesPerSecond", "MaxParticlesPerSecond", "MinStartColor",
        "MaxStartColor", "MinLifeTime", "MaxLifeTime", "MaxAngleDegrees", "TargetColor",
        "FadeOutTime", "Gravity", "TimeForceLost", "TargetSize", "Variation", "GrowForTime",
        "FadeForTime", "SpinTime", "Name", "Id", "Visible", "Position", "Rotation", "Scale",
        "Other"};
    return names;
}

enum : uint8_t
{
    // These numbers are stored in the inputs too, so a new kind belongs just before PA_KINDS. Even
    // there it changes the decoder's modulo, and with it the meaning of kind bytes of 7 and above.
    PA_BOOL = 0,
    PA_INT,
    PA_FLOAT,
    PA_VECTOR,
    PA_COLOR,
    PA_EMITTER,
    PA_AFFECTOR,
    PA_KINDS
};

// Decodes bytes into attributes; a truncated last attribute is dropped.
inline void DecodeParticleAttributes(const uint8_t* data, size_t size, vantry::io::IAttributes& out)
{
    using namespace vantry;
    const std::vector<std::string>& names = ParticleAttributeNames();
    size_t at = 0;
    // Copies the next n bytes and moves on, or leaves both the target and the position untouched
    // when fewer remain. Copying also avoids reading values at unaligned addresses.
    auto take = [&](void* to, size_t n) {
        if (at + n > size)
            return false;
        std::memcpy(to, data + at, n);
        at += n;
        return true;
    };
    // A lone byte at the end cannot hold both kind and name, so it is ignored.
    while (at + 2 <= size) {
        // Every byte selects a kind: 9 % 7 is 2, a float.
        const uint8_t kind = data[at] % PA_KINDS;
        const char* name = names[data[at + 1] % names.size()].c_str();
        at += 2;
        uint8_t b = 0;
        s32 i = 0;
        f32 v[3] = {0, 0, 0};
        uint8_t c[4] = {0, 0, 0, 0};
        switch (kind) {
        case PA_BOOL:
            if (!take(&b, 1)) return;
            out.addBool(name, b & 1, false);
            break;
        case PA_INT:
            if (!take(&i, 4)) return;
            out.addInt(name, i, false);
            break;
        case PA_FLOAT:
            if (!take(v, 4)) return;
            out.addFloat(name, v[0], false);
            break;
        case PA_VECTOR:
            if (!take(v, 12)) return;
            out.addVector3d(name, core::vector3df(v[0], v[1], v[2]), false);
            break;
        case PA_COLOR:
            if (!take(c, 4)) return;
            out.addColor(name, video::SColor(c[0], c[1], c[2], c[3]), false);
            break;
        case PA_EMITTER:
            if (!take(&b, 1)) return;
            // Keeps the value within 0 to 8, so a byte of 10 becomes 1.
            out.addEnum(name, s32(b % 9), scene::ParticleEmitterTypeNames, false);
            break;
        // Only PA_AFFECTOR gets here, as the modulo keeps kind below PA_KINDS.
        default:
            if (!take(&b, 1)) return;
            out.addEnum(name, s32(b % 9), scene::ParticleAffectorTypeNames, false);
            break;
        }
    }
}

// Encodes the attributes of the kinds above (others are skipped).
inline std::vector<uint8_t> EncodeParticleAttributes(vantry::io::IAttributes& in)
{
    using namespace vantry;
    const std::vector<std::string>& names = ParticleAttributeNames();
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (s32 k = 0; k < s32(in.getAttributeCount()); ++k) {
        const std::string name = in.getAttributeName(k);
        // Stays at "Other" (29 of 30 names) unless the search finds the name, so unlisted names
        // all come back as "Other".
        uint8_t index = uint8_t(names.size() - 1);
        for (size_t j = 0; j < names.size(); ++j)
            if (names[j] == name)
                index = uint8_t(j);
        switch (in.getAttributeType(k)) {
        case io::EAT_BOOL: {
            out.push_back(PA_BOOL);
            out.push_back(index);
            out.push_back(in.getBool(k) ? 1 : 0);
            break;
        }
        case io::EAT_INT: {
            const s32 v = in.getInt(k);
            out.push_back(PA_INT);
            out.push_back(index);
            put(&v, 4);
            break;
        }
        case io::EAT_FLOAT: {
            const f32 v = in.getFloat(k);
            out.push_back(PA_FLOAT);
            out.push_back(index);
            put(&v, 4);
            break;
        }
        case io::EAT_VECTOR3D: {
            const core::vector3df v = in.getVector3d(k);
            const f32 xyz[3] = {v.X, v.Y, v.Z};
            out.push_back(PA_VECTOR);
            out.push_back(index);
            put(xyz, 12);
            break;
        }
        case io::EAT_COLOR: {
            const video::SColor c = in.getColor(k);
            const uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
            out.push_back(PA_COLOR);
            out.push_back(index);
            put(rgba, 4);
            break;
        }
        case io::EAT_ENUM: {
            // The type does not tell which enum this is, so the name decides: any enum not called
            // "Emitter" is written as an affector.
            const bool emitter = name == "Emitter";
            const s32 v = in.getEnum(k, emitter ? scene::ParticleEmitterTypeNames
                                                : scene::ParticleAffectorTypeNames);
            out.push_back(emitter ? PA_EMITTER : PA_AFFECTOR);
            out.push_back(index);
            // A negative value needs a substitute: -1 cast to a byte would be 255, which the
            // decoder would read as 255 % 9 = 3.
            out.push_back(uint8_t(v < 0 ? 7 : v));
            break;
        }
        // Nothing has been written for this attribute yet, because each case adds its own kind and
        // name bytes, so skipping keeps the output decodable.
        default:
            break;
        }
    }
    return out;
}

} // namespace fuzz
} // namespace ov
