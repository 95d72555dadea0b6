// Writes the particle records and particle instances of ModelFileWriter's description.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

// The emitter, newer-emitter and force libraries of the root record at `root`.
void WriteParticleRecords(ResImageWriter& w, SRef root, const SModelDesc& d);
// One particle instance: the 8-byte entry of a node's instance vector and its record.
void WriteParticleInstance(ResImageWriter& w, SRef entry, const SParticleInstanceDesc& p);

} // namespace modelfile
} // namespace ov
