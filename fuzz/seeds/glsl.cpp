// Seeds of the GLSL fuzz targets: configuration texts in the "glsl.config" form (lines joined
// by '^') and small vertex and fragment sources behind their selector byte.
#include "fuzz/seeds/SeedRegistry.h"

#include <string>

namespace {

const ov::fuzz::SSeedWriter ConfigSeeds("fuzz_glsl_config", [](ov::fuzz::SeedSink& sink) {
    sink.add("two_defines", std::string("#define QUALITY 2^#define FOG 1^"));
    sink.add("empty", std::string());
    sink.add("carets_only", std::string("^^^"));
});

const ov::fuzz::SSeedWriter SourceSeeds("fuzz_glsl_source", [](ov::fuzz::SeedSink& sink) {
    sink.add("vertex", std::string(1, char(0)) +
                           "attribute vec4 position;\nuniform mat4 m;\n"
                           "void main() { gl_Position = m * position; }\n");
    sink.add("fragment", std::string(1, char(1)) +
                             "precision mediump float;\nuniform sampler2D t;\n"
                             "varying vec2 uv;\n"
                             "void main() { gl_FragColor = texture2D(t, uv); }\n");
    sink.add("defines", std::string(1, char(2)) + "#define A 1\n#if A\nvoid main() {}\n#endif\n");
});

} // namespace
