// The particle sample model shared by the particle picture, its test, the benchmark and the
// fuzz seeds: a classic billboard fountain from a box under gravity with a deflector floor,
// classic mesh particles (cubes), and a newer emitter of sparks with atlas frames, spin and a
// colour track ("sparkColor" on the material "sparkMat"). Its materials come from its own
// effects: vertex colours for the fountain, a blue diffuse colour for the cubes and the
// textured atlas "spark_atlas.tga" for the sparks (the OpenGL ES 2.0 profile names the
// built-in shader files under "shaders/").
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>

namespace ov {
namespace modelfile {

SModelDesc ParticleShowcase();

// The sparks' atlas, a TGA of 4 x 2 frames of 16 x 16 pixels: frame k a white ring that grows
// with k on transparent black, so every frame draws a different shape.
std::vector<uint8_t> SparkAtlasImage();

// Writes "particles.bdae", "spark_atlas.tga" and the shader files into `folder` (which must
// exist). False with the reason in `error` when a write fails.
bool WriteParticleShowcase(const std::string& folder, std::string& error);

} // namespace modelfile
} // namespace ov
