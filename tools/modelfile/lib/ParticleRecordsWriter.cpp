// The particle records of a model file: emitters, newer emitters and forces in the root
// record's libraries, and the particle instances of nodes (see ParticleRecordDescs.h).
#include "tools/modelfile/lib/ParticleRecordsWriter.h"

#include <cstring>

namespace ov {
namespace modelfile {

namespace {

// Root record offsets of the three libraries.
const uint32_t RootEmitters = 116;
// Each library field takes 8 bytes, a count and a slot, hence the steps from 116 to 124 to 132.
// The coronas library follows at 140.
const uint32_t RootVNPSEmitters = 124;
const uint32_t RootForces = 132;

// Stores the values as a bare float array and returns its place, or a null reference for an empty
// list. No length is written, so a reader has to know the number of floats from elsewhere.
SRef floats(ResImageWriter& w, const std::vector<float>& values)
{
    if (values.empty())
        return SRef();
    SRef at = w.data(uint32_t(4 * values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        w.putF32(at + uint32_t(4 * i), values[i]);
    return at;
}

// Writes the count at `at` and the slot four bytes later, and returns the first of `count`
// adjacent records. With a count of 0 nothing is allocated, the slot is left untouched and the
// null result must not be written through; the callers' loops then run zero times.
SRef vecOf(ResImageWriter& w, SRef at, uint32_t count, uint32_t size)
{
    w.putU32(at, count);
    if (count == 0)
        return SRef();
    SRef first = w.data(count * size);
    w.putSlot(at + 4, first);
    return first;
}

void put3(ResImageWriter& w, SRef at, const float v[3])
{
    for (uint32_t i = 0; i < 3; ++i)
        w.putF32(at + 4 * i, v[i]);
}

// Fills one 144-byte record; the last field is the slot at 140. Lists, strings and the shape live
// elsewhere in the image and are linked by slots. The words at 4, 16, 20, 28, 36 and 88 are not
// written here.
void emitter(ResImageWriter& w, SRef at, const SEmitterDesc& e)
{
    w.putSlot(at, w.string(e.id));
    w.putU32(at + 8, e.emitterType);
    w.putSlot(at + 12, floats(w, e.shape));
    w.putU32(at + 24, e.maxParticles);
    w.putF32(at + 32, e.birthRate);
    w.putF32(at + 40, e.life);
    w.putF32(at + 44, e.lifeVariation);
    w.putF32(at + 48, e.targetSize);
    w.putF32(at + 52, e.sizeVariation);
    w.putF32(at + 56, e.sizeGrowthTime);
    w.putF32(at + 60, e.sizeFadeTime);
    w.putF32(at + 64, e.speed);
    w.putF32(at + 68, e.speedVariation);
    w.putU32(at + 72, e.directionType);
    w.putSlot(at + 76, floats(w, e.direction));
    w.putU32(at + 80, e.renderKind);
    // The render kind decides what the slot at 84 points to: a 36-byte shape (three words, then
    // two axes of 12 bytes) for 0, or an 8-byte node reference for 2. For other kinds, or an empty
    // reference, the slot is not written.
    if (e.renderKind == 0) {
        SRef shape = w.data(36);
        w.putU32(shape, e.shapeRecord.kind);
        w.putU32(shape + 4, e.shapeRecord.lockFlags);
        w.putU32(shape + 8, e.shapeRecord.orientationMode);
        put3(w, shape + 12, e.shapeRecord.axis0);
        put3(w, shape + 24, e.shapeRecord.axis1);
        w.putSlot(at + 84, shape);
    } else if (e.renderKind == 2 && !e.nodeReference.empty()) {
        SRef ref = w.data(8);
        w.putSlot(ref, w.string(e.nodeReference));
        w.putSlot(at + 84, ref);
    }
    w.putF32(at + 92, e.animOffset);
    w.putF32(at + 96, e.animOffsetVariation);
    w.putU32(at + 100, e.animKeyMappingType);
    w.putF32(at + 104, e.animLength);
    w.putF32(at + 108, e.animLengthVariation);
    w.putF32(at + 112, e.animScaleMultiplier);
    w.putF32(at + 116, e.animScaleMultiplierVariation);
    w.putF32(at + 120, e.spinTime);
    w.putF32(at + 124, e.spinVariation);
    w.putF32(at + 128, e.spinPhase);
    w.putF32(at + 132, e.spinPhaseVariation);
    w.putU32(at + 136, e.spinAxisType);
    w.putSlot(at + 140, floats(w, e.spinAxis));
}

// Writes exactly one byte, so flags can share a word: the bytes at 104 and 105 of a newer emitter
// are set separately, and the next float starts at 108.
void putByte(ResImageWriter& w, SRef at, uint8_t b) { w.putBytes(at, &b, 1); }

// Fills one 232-byte record. Unlike in the classic emitter, direction and spin axis are stored
// inline as three floats each; only the id, shape and orientation are reached through slots. The
// last byte written is at 198, and the gaps, such as the words at 4, 160 and 176, are left as
// allocated.
void vnpsEmitter(ResImageWriter& w, SRef at, const SVNPSEmitterDesc& e)
{
    w.putSlot(at, w.string(e.id));
    w.putU32(at + 8, e.emitterType);
    w.putSlot(at + 12, floats(w, e.shape));
    w.putF32(at + 16, e.birthRate);
    w.putF32(at + 20, e.birthRateVariation);
    w.putU32(at + 24, e.maxParticles);
    w.putS32(at + 28, e.maxParticlesVariation);
    w.putF32(at + 32, e.life);
    w.putF32(at + 36, e.lifeVariation);
    putByte(w, at + 40, e.renderKind);
    // The orientation record is 32 bytes: five flag bytes, three unused, then the axes at 8 and
    // 20. It is written even when `enabled` is 0, so the slot at 44 is set for every newer
    // emitter.
    SRef o = w.data(32);
    const SVNPSOrientationDesc& r = e.orientation;
    const uint8_t head[5] = {r.enabled, r.mode, r.secondFlag, r.lockAxis0, r.lockAxis1};
    w.putBytes(o, head, 5);
    put3(w, o + 8, r.axis0);
    put3(w, o + 20, r.axis1);
    w.putSlot(at + 44, o);
    w.putF32(at + 48, e.targetSize);
    w.putF32(at + 52, e.sizeVariation);
    w.putF32(at + 56, e.sizeScale);
    putByte(w, at + 60, e.sizeScaleOverLife);
    w.putF32(at + 64, e.speed);
    w.putF32(at + 68, e.speedVariation);
    w.putF32(at + 72, e.speedScale);
    putByte(w, at + 76, e.speedScaleOverLife);
    put3(w, at + 80, e.direction);
    put3(w, at + 92, e.directionVariation);
    putByte(w, at + 104, e.startAngleType);
    putByte(w, at + 105, e.spinKeepAlignedToMotion);
    w.putF32(at + 108, e.spinPhase);
    w.putF32(at + 112, e.spinPhaseVariation);
    w.putF32(at + 116, e.spinTime);
    w.putF32(at + 120, e.spinVariation);
    w.putF32(at + 124, e.spinScale);
    putByte(w, at + 128, e.spinScaleOverLife);
    putByte(w, at + 132, e.spinAxisType);
    put3(w, at + 136, e.spinAxis);
    put3(w, at + 148, e.spinAxisVariation);
    put3(w, at + 164, e.spinPivotPoint);
    w.putF32(at + 180, e.motionRandom);
    w.putF32(at + 184, e.motionRandomVariation);
    w.putF32(at + 188, e.motionRandomScale);
    putByte(w, at + 192, e.motionRandomScaleOverLife);
    putByte(w, at + 196, e.subdivideH);
    putByte(w, at + 197, e.subdivideV);
    putByte(w, at + 198, e.subdivideRandomPick);
}

} // namespace

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000, where a cast would give
// 1. memcpy does this without breaking the aliasing rules.
uint32_t FloatWord(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    return word;
}

// Each library's records are allocated as one block before any is filled, because they are found
// by index times size: emitter 2 starts at byte 288. Strings and lists allocated while filling
// therefore cannot land between records.
void WriteParticleRecords(ResImageWriter& w, SRef root, const SModelDesc& d)
{
    SRef emitters = vecOf(w, root + RootEmitters, uint32_t(d.emitters.size()), 144);
    for (size_t i = 0; i < d.emitters.size(); ++i)
        emitter(w, emitters + uint32_t(144 * i), d.emitters[i]);
    SRef vnps = vecOf(w, root + RootVNPSEmitters, uint32_t(d.vnpsEmitters.size()), 232);
    for (size_t i = 0; i < d.vnpsEmitters.size(); ++i)
        vnpsEmitter(w, vnps + uint32_t(232 * i), d.vnpsEmitters[i]);
    SRef forces = vecOf(w, root + RootForces, uint32_t(d.forces.size()), 16);
    for (size_t i = 0; i < d.forces.size(); ++i) {
        const SForceDesc& f = d.forces[i];
        SRef at = forces + uint32_t(16 * i);
        w.putSlot(at, w.string(f.id));
        w.putU32(at + 8, f.type);
        // The parameter words are stored raw and without a count, so the list must hold all the
        // words its force type needs. An empty list leaves the slot at 12 unwritten.
        if (!f.words.empty()) {
            SRef words = w.data(uint32_t(4 * f.words.size()));
            for (size_t k = 0; k < f.words.size(); ++k)
                w.putU32(words + uint32_t(4 * k), f.words[k]);
            w.putSlot(at + 12, words);
        }
    }
}

// Fills an instance entry: the type, then at 4 a slot to a separate instance record, whose size
// depends on the type.
void WriteParticleInstance(ResImageWriter& w, SRef entry, const SParticleInstanceDesc& p)
{
    w.putU32(entry, p.type);
    // A force needs only its reference, so its record is 8 bytes; layer, materials and force
    // owners in the description are ignored.
    if (p.type == 12) {
        SRef record = w.data(8);
        w.putSlot(record + 4, w.string(p.reference));
        w.putSlot(entry + 4, record);
        return;
    }
    // Layout of the 32 bytes: reference at 4, materials vector at 12, rendering layer at 20, force
    // owners vector at 24. Each vector takes 8 bytes.
    SRef record = w.data(32);
    w.putSlot(record + 4, w.string(p.reference));
    w.putU32(record + 20, p.renderingLayer);
    SRef materials = vecOf(w, record + 12, uint32_t(p.materials.size()), 60);
    // Each material entry is 60 bytes with the material index at 8, so the second index lands at
    // byte 68 of the block.
    for (size_t i = 0; i < p.materials.size(); ++i)
        w.putU32(materials + uint32_t(60 * i + 8), p.materials[i]);
    // Owners are an array of 4-byte slots, each pointing to a "#uid" string.
    SRef owners = vecOf(w, record + 24, uint32_t(p.forceOwners.size()), 4);
    for (size_t i = 0; i < p.forceOwners.size(); ++i)
        w.putSlot(owners + uint32_t(4 * i), w.string(p.forceOwners[i]));
    w.putSlot(entry + 4, record);
}

} // namespace modelfile
} // namespace ov
