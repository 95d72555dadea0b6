// The particle sample model shared by the particle picture, its test, the benchmark and the
// fuzz seeds: a classic billboard fountain from a box under gravity with a deflector floor,
// classic mesh particles (cubes), and a newer emitter of sparks with atlas frames, spin and a
// colour track ("sparkColor" on the material "sparkMat").
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

SModelDesc ParticleShowcase();

} // namespace modelfile
} // namespace ov
