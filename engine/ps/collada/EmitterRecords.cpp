/*
 * Copies emitter records into a particle system's named parameters, using fixed byte offsets and
 * small tables of offset and name. Both record kinds share the shape step, whose values lie
 * elsewhere in the file and are reached through a slot. The classic record also keeps its
 * direction and spin axis behind slots, while the newer one holds them inline. A slot that cannot
 * be resolved produces a warning, and the remaining fields are still applied.
 */
#include "engine/ps/collada/EmitterRecords.h"

#include "engine/core/os.h"

#include <cstring>
#include <string>

namespace vantry {
namespace ps {

u32 recordWord(const void* record, u32 offset)
{
    u32 v = 0;
    // memcpy reads the bytes at any alignment and avoids accessing the record through an unrelated
    // pointer type.
    std::memcpy(&v, static_cast<const u8*>(record) + offset, 4);
    return v;
}

f32 recordFloat(const void* record, u32 offset)
{
    f32 v = 0;
    std::memcpy(&v, static_cast<const u8*>(record) + offset, 4);
    return v;
}

u8 recordByte(const void* record, u32 offset) { return static_cast<const u8*>(record)[offset]; }

core::vector3df recordVector(const void* record, u32 offset)
{
    return core::vector3df(recordFloat(record, offset), recordFloat(record, offset + 4),
                           recordFloat(record, offset + 8));
}

const f32* recordFloats(const res::File& file, const void* record, u32 offset, u32 count)
{
    const u32 slot = recordWord(record, offset);
    if (slot == 0 || count == 0)
        return nullptr;
    // The size is computed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass as an empty range. The result points into the file's data, so it is usable only
    // while the file stays loaded.
    return static_cast<const f32*>(file.resolve(slot, u64(count) * 4, 4));
}

namespace {

const char* idOf(const res::File& file, res::String id)
{
    const char* s = file.str(id);
    return s ? s : "";
}

void logBadSlot(const res::File& file, res::String id, const char* what)
{
    // idOf turns a null id into an empty string, because adding a null pointer to a std::string is
    // undefined.
    const std::string text = std::string("particle emitter ") + idOf(file, id) + ": " + what +
                             " data does not lie in the file";
    os::Printer::log(text.c_str(), ELL_WARNING);
}

// The shape values by emitter type (shared by both records: type at 8, slot at 12).
template <class T>
void applyShape(IParticleContext<T>& s, const res::File& file, const void* record, res::String id)
{
    const s32 type = s32(recordWord(record, 8));
    s.setParameter("EmitterType", type);
    const u32 counts[3] = {3, 1, 2};
    // EmitterType is set even for an unknown type, but the type must be within 0 to 2 before it
    // indexes counts. A word of 0xFFFFFFFF becomes -1 and stops here.
    if (type < 0 || type > 2)
        return;
    const f32* shape = recordFloats(file, record, 12, counts[type]);
    if (!shape) {
        logBadSlot(file, id, "shape");
        return;
    }
    // The meaning of the floats depends on the type. Type 0 reads length, width and height; type 1
    // reads only RadiusLength; type 2 has its height in shape[1], not shape[2].
    s.setParameter("RadiusLength", shape[0]);
    if (type == 0) {
        s.setParameter("Width", shape[1]);
        s.setParameter("Height", shape[2]);
    } else if (type == 2) {
        s.setParameter("Height", shape[1]);
    }
}

struct SFloatField
{
    u32 Offset;
    const char* Name;
};

template <class T>
void applyFloats(IParticleContext<T>& s, const void* record, const SFloatField* fields, u32 count)
{
    // count must match the table's length, since the pointer carries no size.
    for (u32 i = 0; i < count; ++i)
        s.setParameter(fields[i].Name, recordFloat(record, fields[i].Offset));
}

} // namespace

void applyEmitterRecord(IParticleContext<SParticle>& s, const res::File& file,
                        const collada::SEmitter& record)
{
    const void* r = &record;
    applyShape(s, file, r, record.id);
    s.setParameter("MaxParticles", recordWord(r, 24));
    const SFloatField sizes[] = {{32, "BirthRate"},      {40, "Life"},          {44, "LifeVariation"},
                                 {48, "TargetSize"},     {52, "SizeVariation"}, {56, "SizeGrowthTime"},
                                 {60, "SizeFadeTime"},   {64, "Speed"},         {68, "SpeedVariation"}};
    applyFloats(s, r, sizes, 9);
    // The mode decides how many floats the slot at 76 holds. Mode 1 has four, a direction and its
    // variation; mode 2 has two, of which the second is the variation. Mode 0 needs no slot and
    // zeroes the direction, and other modes leave both parameters untouched.
    const u32 mode = recordWord(r, 72);
    if (mode == 0) {
        s.setParameter("Direction", core::vector3df(0, 0, 0));
    } else if (mode == 1 || mode == 2) {
        const f32* d = recordFloats(file, r, 76, mode == 1 ? 4 : 2);
        if (!d) {
            logBadSlot(file, record.id, "direction");
        } else if (mode == 1) {
            s.setParameter("Direction", core::vector3df(d[0], d[1], d[2]));
            s.setParameter("DirectionVariation", d[3]);
        } else {
            s.setParameter("DirectionVariation", d[1]);
        }
    }
    s.setParameter("AnimKeyMappingType", s32(recordWord(r, 100)));
    const SFloatField anim[] = {{92, "AnimOffset"}, {96, "AnimOffsetVariation"}, {104, "AnimLength"},
                                {108, "AnimLengthVariation"}};
    applyFloats(s, r, anim, 4);
    const f32 multiplier = recordFloat(r, 112);
    // A stored 0 means no multiplier was given and becomes 1, so 0 cannot be used to scale to
    // nothing; 0.5 passes through as it is.
    s.setParameter("AnimScaleMultiplier", multiplier == 0 ? 1.0f : multiplier);
    const SFloatField spin[] = {{116, "AnimScaleMultiplierVariation"}, {120, "SpinTime"},
                                {124, "SpinVariation"}, {128, "SpinPhase"},
                                {132, "SpinPhaseVariation"}};
    applyFloats(s, r, spin, 5);
    const s32 axisType = s32(recordWord(r, 136));
    s.setParameter("SpinAxisType", axisType);
    // Only axis type 1 has data behind the slot. Other types leave a null without a warning, and a
    // null from either cause writes a zero axis and zero variation below, so no earlier axis
    // remains.
    const f32* a = axisType == 1 ? recordFloats(file, r, 140, 4) : nullptr;
    if (axisType == 1 && !a)
        logBadSlot(file, record.id, "spin-axis");
    s.setParameter("SpinAxis", a ? core::vector3df(a[0], a[1], a[2]) : core::vector3df(0, 0, 0));
    s.setParameter("SpinAxisVariation", a ? a[3] : 0.0f);
}

void applyVNPSEmitterRecord(IParticleContext<VNPSParticle>& s, const res::File& file,
                            const collada::SVNPSEmitter& record)
{
    const void* r = &record;
    // Byte fields go through the registry, because setParameterLowByte is called there and not on
    // the context.
    PParameterRegistry& p = s.getParameters();
    applyShape(s, file, r, record.id);
    s.setParameter("BirthRate", recordFloat(r, 16));
    s.setParameter("BirthRateVariation", recordFloat(r, 20));
    s.setParameter("MaxParticles", recordWord(r, 24));
    s.setParameter("MaxParticlesVariation", s32(recordWord(r, 28)));
    s.setParameter("Life", recordFloat(r, 32));
    s.setParameter("LifeVariation", recordFloat(r, 36));
    s.setParameter("TargetSize", recordFloat(r, 48));
    s.setParameter("SizeVariation", recordFloat(r, 52));
    // A scale's factor is taken only when its over-life byte is 0 (else a curve comes later).
    const auto scale = [&](const char* name, u32 valueAt, const char* overLife, u32 byteAt) {
        const u8 b = recordByte(r, byteAt);
        p.setParameterLowByte(overLife, b);
        if (b == 0)
            if (SCurveOrFactor* f = s.getParameter<SCurveOrFactor>(name))
                f->Factor = recordFloat(r, valueAt);
    };
    scale("SizeScale", 56, "SizeScaleOverLife", 60);
    s.setParameter("Speed", recordFloat(r, 64));
    s.setParameter("SpeedVariation", recordFloat(r, 68));
    scale("SpeedScale", 72, "SpeedScaleOverLife", 76);
    // Vectors lie inline as three floats: the direction fills bytes 80 to 91 and its variation 92
    // to 103, so the single-byte fields start at 104.
    s.setParameter("Direction", recordVector(r, 80));
    s.setParameter("DirectionVariation", recordVector(r, 92));
    p.setParameterLowByte("StartAngleType", recordByte(r, 104));
    s.setParameter("SpinPhase", recordFloat(r, 108));
    s.setParameter("SpinPhaseVariation", recordFloat(r, 112));
    p.setParameterLowByte("SpinKeepAlignedToMotion", recordByte(r, 105));
    s.setParameter("SpinTime", recordFloat(r, 116));
    s.setParameter("SpinVariation", recordFloat(r, 120));
    scale("SpinScale", 124, "SpinScaleOverLife", 128);
    s.setParameter("SpinPivotPoint", recordVector(r, 164));
    // The axis type is one byte here, unlike the full word in the classic record, and the axis at
    // 136 is copied whatever the type.
    p.setParameterLowByte("SpinAxisType", recordByte(r, 132));
    s.setParameter("SpinAxis", recordVector(r, 136));
    s.setParameter("SpinAxisVariation", recordVector(r, 148));
    s.setParameter("MotionRandom", recordFloat(r, 180));
    s.setParameter("MotionRandomVariation", recordFloat(r, 184));
    scale("MotionRandomScale", 188, "MotionRandomScaleOverLife", 192);
    // Frames across the atlas from byte 196, frames down from byte 197: an atlas need not be
    // square (the sample sparks use 4 x 2 frames). The factory's description of the record has
    // both counts take byte 196 and ignores 197, but this handover belongs to the particle
    // engine, whose record table reads 197 as the frames down; taking 196 twice would cut a
    // 4 x 2 atlas into 4 x 4 frames.
    p.setParameterLowByte("TextureSubDiviseH", recordByte(r, 196));
    p.setParameterLowByte("TextureSubDiviseV", recordByte(r, 197));
    p.setParameterLowByte("TextureSubDiviseRandomPick", recordByte(r, 198));
}

} // namespace ps
} // namespace vantry
