// Emitter records of a model file to particle parameters: the fields of a classic SEmitter
// and of a newer SVNPSEmitter are read at their byte offsets, their data slots through the
// owning file (a slot that does not lie in the file sets nothing and is logged once), and
// copied into the system's named parameters in the engine's order. Byte fields go into the
// low byte of their 32-bit parameter. Main thread only.
#pragma once

#include "engine/collada/SColladaRecords.h"
#include "engine/ps/IParticleContext.h"

namespace vantry {
namespace ps {

// Little-endian fields of a record (the host is little-endian); offsets lie inside the record.
u32 recordWord(const void* record, u32 offset);
f32 recordFloat(const void* record, u32 offset);
u8 recordByte(const void* record, u32 offset);
core::vector3df recordVector(const void* record, u32 offset);
// `count` floats at the slot stored at `offset`, or null when the slot is null or its floats
// do not lie inside the file.
const f32* recordFloats(const res::File& file, const void* record, u32 offset, u32 count);

void applyEmitterRecord(IParticleContext<SParticle>& system, const res::File& file,
                        const collada::SEmitter& record);
void applyVNPSEmitterRecord(IParticleContext<VNPSParticle>& system, const res::File& file,
                            const collada::SVNPSEmitter& record);

} // namespace ps
} // namespace vantry
