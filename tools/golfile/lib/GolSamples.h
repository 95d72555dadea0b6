// Sample libraries of the writer: small sets of templates with the world components, used by
// the fuzz targets and their seeds, the benchmarks and the picture tool.
#pragma once

#include "game/objects/ObjectRecords.h"
#include "tools/golfile/lib/GolWriter.h"

#include <memory>
#include <vector>

namespace golfile {

// A base record (type 0): the instance id, x position, a yaw in degrees, unit scale, visible.
std::shared_ptr<CComponentBase> BaseRecord(int id, float x, float yaw = 0.0f);

// Templates (ids 100 to 108): a prop with a model, a lamp (light), a trigger box, a teleport, a
// spawner, a run-script object, a damage emitter, a sound emitter and an object listing every
// record type the object manager applies itself (0, 1, 22, 24, 35, 63, 71, 90, 117). With
// `perInstance`, no entry is template-only, so placed objects read every record from the
// level stream.
std::vector<STemplate> SampleTemplates(bool perInstance);

// Per-instance records for a template of SampleTemplates(true), in ascending type id, with
// values of their own.
std::vector<unsigned char> SampleInstance(const STemplate& t, int seed);

} // namespace golfile
