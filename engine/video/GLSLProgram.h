// GLSL on OpenGL ES 2.0: compiling shader objects and linking programs with the engine's log
// messages, discovering a linked program's active attributes and uniforms into the shader's
// attribute and parameter tables (guessing from each name which vertex stream or which
// semantic it stands for), and checking the shading-language version at driver start. The GLSL
// shader codes and programs are built on these; the functions keep no state of their own.
// Main thread, with the driver's GL context current.
#pragma once

#include "engine/video/GLFunctions.h"
#include "engine/video/IShader.h"

namespace vantry {
namespace video {
namespace glsl {

// The tables of one linked program: the attribute entries and the first stage's parameter
// entries live in one block (attributes first).
struct SProgramTables
{
    SShaderVertexAttributeDef* Attributes = nullptr;
    u8 AttributeCount = 0;
    SShaderParameterDef* Parameters = nullptr;
    u16 ParameterCount = 0;
    u16 AutoCount = 0;
    u32 VertexAttributeMask = 0;
    u8 LowestLightSubID = 255;
};

// Compiles a shader object. Logs "GLSL <vertex|fargment> shader failed to compile" (error)
// with GL's log on failure, "... shader program have warnings" (warning) when a successful
// compile's log holds "WARNING"; any other log is dropped. Returns whether it compiled. (The
// caller names the files: a code's name carries its definitions and configuration text.)
bool compileShader(const detail::SGLFunctionTable& gl, GLuint shader);

// Links a program. On failure logs "<name> : GLSL shader program failed to link" with GL's
// log (error) and returns false; a successful link with a log logs "<name> : GLSL shader
// program has warnings" (warning).
bool linkProgram(const detail::SGLFunctionTable& gl, GLuint program, const char* name);

// Reads the linked program's active attributes and uniforms into tables (released first):
// attributes of unknown names stay cleared and set no mask bit; uniforms of unknown names get
// semantic "Texture" (samplers) or "Constant"; automatic parameters are sorted first. False
// (error logged) when the program has uniforms but GL gives no name lengths.
bool discoverProgram(const detail::SGLFunctionTable& gl, GLuint program, const char* name,
                     SProgramTables& tables);
// Releases the block and every name; the tables are then empty.
void releaseTables(SProgramTables& tables);

// Value type of a uniform of the GL type; ESPVT_UNKNOWN (255) for types the engine has not.
u8 getValueType(GLenum glType);

// The shading-language version as 100 x major + the ceiling of ten times the fraction, from
// one character before the string's first '.' up to the next blank (kept receives that text),
// read in exact decimal. 0 when the string has no '.' after its first character.
u32 parseShadingLanguageVersion(const char* text, core::stringc* kept);

// Whether GLSL can be used: GL version (100 x major + minor) at least 200 and a shading
// language of at least 1.00 (stored in version even when too low). Logs the version and the
// binary shader formats.
bool doVersionCheck(const detail::SGLFunctionTable& gl, unsigned glVersion, u32& version);

} // namespace glsl
} // namespace video
} // namespace vantry
