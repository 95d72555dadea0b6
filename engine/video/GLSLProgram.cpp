/*
 * Compiles and links GLSL shaders through a GL function table, reports GL's info logs, and reads a
 * linked program's active attributes and uniforms into tables the engine can search by meaning. A
 * program has to be linked before discoverProgram runs, because GL reports active variables from
 * the last link. Discovery empties the caller's tables, allocates a single block for both kinds of
 * entry, fills the attributes and then the uniforms, and sorts the parameters last. releaseTables
 * is the counterpart that destroys the entries and frees that block. The version check stands
 * apart: it parses GL's shading language string and logs the binary shader formats.
 */
#include "engine/video/GLSLProgram.h"

#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/video/ShaderParameterGuessing.h"

#include <cstring>
#include <new>

namespace vantry {
namespace video {
namespace glsl {

namespace {

// Asks GL for the shader's type, so callers needn't pass the stage along; whatever isn't a vertex
// shader gets the other word.
const char* stageWord(const detail::SGLFunctionTable& gl, GLuint shader)
{
    GLint type = 0;
    gl.GetShaderiv(shader, GL_SHADER_TYPE, &type);
    // "fargment" is the message text the engine's logs have always carried.
    return type == GL_VERTEX_SHADER ? "vertex" : "fargment";
}

// A process buffer holding GL's info log of the shader or program; null when GL has none.
char* readInfoLog(const detail::SGLFunctionTable& gl, GLuint object, GLint length, bool program)
{
    // GL counts the terminating null in the log length, so a length of 0 means that there is no
    // log at all.
    if (length < 1)
        return nullptr;
    char* log = static_cast<char*>(core::allocProcessBuffer(length + 1));
    if (!log)
        return nullptr;
    GLsizei written = 0;
    if (program)
        gl.GetProgramInfoLog(object, length, &written, log);
    else
        gl.GetShaderInfoLog(object, length, &written, log);
    // The count GL returns leaves out the terminator and is clamped to 0..length before it is used
    // as an index. With a length of 10 the buffer has 11 bytes, so even a reported count of 10 or
    // more writes inside it. If GL leaves the count untouched it is still 0 and the text is empty.
    log[written < 0 ? 0 : (written > length ? length : written)] = '\0';
    return log;
}

} // namespace

// Returns whether the shader compiled, and logs GL's text on failure or when a successful compile
// left warnings. The shader must already have its source attached.
bool compileShader(const detail::SGLFunctionTable& gl, GLuint shader)
{
    gl.CompileShader(shader);
    GLint status = 0, length = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // A length of 1 is just the terminator, so a clean success skips the allocation. A failure
    // goes on regardless, because it has to be logged even without any text.
    if (status && length < 2)
        return true;
    core::SScopedProcessArray<char> log(readInfoLog(gl, shader, length, false));
    // The log may be null, from an empty log or a failed allocation; the empty string keeps strstr
    // and the %s below valid.
    const char* text = log.get() ? log.get() : "";
    if (!status) {
        os::Printer::logf(ELL_ERROR, "GLSL %s shader failed to compile\n%s",
                          stageWord(gl, shader), text);
        return false;
    }
    // Some drivers fill the log on success with harmless remarks, so only text holding the word in
    // capitals is reported; the match is case-sensitive.
    if (std::strstr(text, "WARNING"))
        os::Printer::logf(ELL_WARNING, "GLSL %s shader program have warnings\n%s",
                          stageWord(gl, shader), text);
    return true;
}

// Links the program and returns whether that worked. In contrast to compileShader, any non-empty
// log after a successful link is reported as a warning, without looking for a keyword. The name
// only labels the messages and may be null.
bool linkProgram(const detail::SGLFunctionTable& gl, GLuint program, const char* name)
{
    gl.LinkProgram(program);
    GLint status = 0, length = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &status);
    gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (!status) {
        core::SScopedProcessArray<char> log(readInfoLog(gl, program, length, true));
        os::Printer::logf(ELL_ERROR, "%s : GLSL shader program failed to link\n%s",
                          name ? name : "", log.get() ? log.get() : "");
        return false;
    }
    if (length > 1) {
        core::SScopedProcessArray<char> log(readInfoLog(gl, program, length, true));
        os::Printer::logf(ELL_WARNING, "%s : GLSL shader program has warnings\n%s",
                          name ? name : "", log.get() ? log.get() : "");
    }
    return true;
}

// Maps a GL variable type to the engine's value type. Booleans share the integer types, since GL
// lets them be set through the integer uniform calls. A type not listed gives ESPVT_UNKNOWN, which
// readUniforms stores as it is.
u8 getValueType(GLenum glType)
{
    switch (glType) {
    case GL_INT: case GL_BOOL: return ESPVT_INT;
    case GL_INT_VEC2: case GL_BOOL_VEC2: return ESPVT_INT2;
    case GL_INT_VEC3: case GL_BOOL_VEC3: return ESPVT_INT3;
    case GL_INT_VEC4: case GL_BOOL_VEC4: return ESPVT_INT4;
    case GL_FLOAT: return ESPVT_FLOAT;
    case GL_FLOAT_VEC2: return ESPVT_FLOAT2;
    case GL_FLOAT_VEC3: return ESPVT_FLOAT3;
    case GL_FLOAT_VEC4: return ESPVT_FLOAT4;
    case GL_FLOAT_MAT2: return ESPVT_FLOAT2X2;
    case GL_FLOAT_MAT3: return ESPVT_FLOAT3X3;
    case GL_FLOAT_MAT4: return ESPVT_FLOAT4X4;
    case GL_SAMPLER_2D: return ESPVT_SAMPLER2D;
    // Core GL ES 2.0 has no 3D or rectangle samplers, so these two types are written as numbers.
    case 0x8B5F /* GL_SAMPLER_3D */: return ESPVT_SAMPLER3D;
    case GL_SAMPLER_CUBE: return ESPVT_SAMPLERCUBE;
    case 0x8B63 /* GL_SAMPLER_2D_RECT */: return ESPVT_SAMPLERRECT;
    default: return ESPVT_UNKNOWN;
    }
}

// Destroys the entries and frees the block made by allocateTables. The entries were built with
// placement new, so their destructors have to be called by hand before the raw memory goes.
void releaseTables(SProgramTables& t)
{
    // Attributes points at the start of the shared block and so stands for the whole of it;
    // Parameters points inside the same block and must not be deleted on its own.
    if (t.Attributes) {
        for (u8 i = 0; i < t.AttributeCount; ++i)
            t.Attributes[i].~SShaderVertexAttributeDef();
        for (u16 j = 0; j < t.ParameterCount; ++j)
            t.Parameters[j].~SShaderParameterDef();
        ::operator delete(static_cast<void*>(t.Attributes));
    }
    // Resetting the struct drops the stale pointers and counts along with the masks and other
    // results of the last discovery.
    t = SProgramTables();
}

namespace {

// Makes one block for both tables and default-constructs every entry. The tables must have been
// released first, because the old pointer is overwritten. On failure nothing in them is changed.
// The counts must already be clamped to 0..255 and 0..65535, as they are narrowed here.
bool allocateTables(SProgramTables& t, GLint attributes, GLint uniforms)
{
    // Attribute entries first, then parameter entries, in one block; the parameters start at
    // the first offset aligned for them.
    const std::size_t align = alignof(SShaderParameterDef);
    // Rounds the attribute bytes up to a multiple of the parameter alignment. If three entries
    // took 60 bytes and the alignment were 8, (60 + 7) / 8 * 8 would put the parameters at offset
    // 64.
    const std::size_t attributeBytes =
        (std::size_t(attributes) * sizeof(SShaderVertexAttributeDef) + align - 1) / align * align;
    const std::size_t bytes = attributeBytes + std::size_t(uniforms) * sizeof(SShaderParameterDef);
    // Asks for at least one byte, and gets null instead of an exception when memory runs out. A
    // program without attributes still gets a non-null Attributes pointer, which releaseTables
    // relies on to free the parameters.
    void* block = ::operator new(bytes ? bytes : 1, std::nothrow);
    if (!block)
        return false;
    t.Attributes = static_cast<SShaderVertexAttributeDef*>(block);
    for (GLint i = 0; i < attributes; ++i)
        new (&t.Attributes[i]) SShaderVertexAttributeDef();
    t.AttributeCount = u8(attributes);
    t.Parameters = reinterpret_cast<SShaderParameterDef*>(static_cast<char*>(block) + attributeBytes);
    for (GLint j = 0; j < uniforms; ++j)
        new (&t.Parameters[j]) SShaderParameterDef();
    t.ParameterCount = u16(uniforms);
    return true;
}

// Fills the attribute entries whose names the engine recognises and collects their kinds in
// VertexAttributeMask. Entries keep GL's index order, so an unrecognised attribute leaves a gap of
// one cleared entry instead of moving the later ones up.
void readAttributes(const detail::SGLFunctionTable& gl, GLuint program, GLint maxLength,
                    SProgramTables& t)
{
    core::SScopedProcessArray<char> name(
        static_cast<char*>(core::allocProcessBuffer(maxLength + 1)));
    if (!name.get())
        return;
    for (u8 i = 0; i < t.AttributeCount; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.GetActiveAttrib(program, i, maxLength + 1, &length, &size, &type, name.get());
        const u8 attribute = guessShaderVertexAttribute(name.get());
        if (attribute >= EVA_COUNT)
            continue; // unknown name: the entry stays cleared
        SShaderVertexAttributeDef& entry = t.Attributes[i];
        entry.Name = core::SSharedString(name.get());
        entry.Attribute = attribute;
        // The index i only enumerates active attributes; the location used for drawing is a
        // separate number and has to be asked for by name.
        entry.Location = u16(gl.GetAttribLocation(program, name.get()));
        // One bit per kind of attribute: kind 3 sets the bit worth 8.
        t.VertexAttributeMask |= 1u << attribute;
    }
}

// Fills one entry per active uniform, notes the lowest light index in use, and sorts the result.
void readUniforms(const detail::SGLFunctionTable& gl, GLuint program, GLint maxLength,
                  SProgramTables& t)
{
    core::SScopedProcessArray<char> name(
        static_cast<char*>(core::allocProcessBuffer(maxLength + 1)));
    if (!name.get())
        return;
    // 255 stands for no light parameter seen yet, so any smaller SubID replaces it.
    t.LowestLightSubID = 255;
    for (u16 j = 0; j < t.ParameterCount; ++j) {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.GetActiveUniform(program, j, maxLength + 1, &length, &arraySize, &type, name.get());
        const u8 valueType = getValueType(type);
        E_SHADER_PARAMETER_TYPE semantic = guessShaderParameterType(name.get());
        // When the name tells nothing, the type decides: samplers become textures and the rest
        // constants. The range test needs the sampler values in ESPVT to stay next to each other,
        // with SAMPLER2D first and SAMPLERRECT last.
        if (semantic == ESPT_UNKNOWN)
            semantic = (valueType >= ESPVT_SAMPLER2D && valueType <= ESPVT_SAMPLERRECT)
                           ? ESPT_TEXTURE
                           : ESPT_CONSTANT;
        SShaderParameterDef& entry = t.Parameters[j];
        entry.Name = core::SSharedString(name.get());
        entry.Type = u16(semantic);
        entry.ValueType = valueType;
        entry.SubID = guessSubIdFromName(name.get(), semantic);
        // GL reports a size of 1 for a uniform that is not an array.
        entry.ArraySize = u32(arraySize);
        // As with attributes, j is only an enumeration index; the uniform calls need the location,
        // which is kept in Offset.
        entry.Offset = u32(gl.GetUniformLocation(program, name.get()));
        // Relies on the light parameter types forming one unbroken run from ESPT_LIGHT_POSITION to
        // ESPT_LIGHT_CONE_ANGLES; a type added between them counts as a light.
        if (semantic >= ESPT_LIGHT_POSITION && semantic <= ESPT_LIGHT_CONE_ANGLES &&
            entry.SubID < t.LowestLightSubID)
            t.LowestLightSubID = entry.SubID;
    }
    // Sorting has to wait until the loop is done, because until then entry j must match GL's
    // uniform index j. Afterwards the position in the table no longer says anything about that
    // index.
    t.AutoCount = sortParameters(t.Parameters, t.ParameterCount);
}

} // namespace

// Rebuilds the tables from the linked program. It returns false when GL gives no name lengths for
// a program with uniforms, or when the block can't be allocated; the tables are then left empty.
bool discoverProgram(const detail::SGLFunctionTable& gl, GLuint program, const char* name,
                     SProgramTables& t)
{
    GLint attributes = 0, uniforms = 0, attributeLength = 0, uniformLength = 0;
    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // Released before any early return, so a failed discovery never leaves the entries of an
    // earlier program behind.
    releaseTables(t);
    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeLength);
    if (uniforms > 0 && attributeLength == 0) {
        os::Printer::log(name ? name : "", "failed to find attribute information", ELL_ERROR);
        return false;
    }
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformLength);
    if (uniforms > 0 && uniformLength == 0) {
        os::Printer::log(name ? name : "", "failed to find uniform information", ELL_ERROR);
        return false;
    }
    // The attribute count is kept in 8 bits and the parameter count in 16: GL ES 2.0 limits
    // both far below that, but a driver that reports more gets the first ones only.
    attributes = attributes < 0 ? 0 : (attributes > 255 ? 255 : attributes);
    // Without the clamp the narrowing casts would wrap: 70000 uniforms would be stored as 4464,
    // and 300 attributes as 44.
    uniforms = uniforms < 0 ? 0 : (uniforms > 0xFFFF ? 0xFFFF : uniforms);
    if (!allocateTables(t, attributes, uniforms))
        return false;
    readAttributes(gl, program, attributeLength, t);
    if (uniforms == 0)
        return true;
    readUniforms(gl, program, uniformLength, t);
    return true;
}

// Turns GL's version string into 100 times the major number plus the rounded-up tenths, and
// returns 0 when no version is found. "OpenGL ES GLSL ES 1.00" gives 100 and "1.05" gives 101. If
// kept isn't null it receives the number's text, but stays untouched when there is no usable dot.
u32 parseShadingLanguageVersion(const char* text, core::stringc* kept)
{
    if (!text)
        return 0;
    const char* dot = std::strchr(text, '.');
    if (!dot || dot == text)
        return 0;
    // The number starts at the single character before the first dot and runs to the next blank,
    // or to the end of the string, so vendor text after the blank is dropped.
    const char* start = dot - 1;
    const char* blank = std::strchr(dot, ' ');
    const std::size_t length = blank ? std::size_t(blank - start) : std::strlen(start);
    char number[32];
    // Cut to 31 characters so that the terminator fits.
    const std::size_t n = length < sizeof(number) - 1 ? length : sizeof(number) - 1;
    std::memcpy(number, start, n);
    number[n] = '\0';
    if (kept)
        *kept = number;
    // The number read exactly in integers: "3.20" is 302, where reading it as a float first
    // gives 303 (3.2f - 3 is a little above 0.2). Ten times the fraction is rounded up, so a
    // version such as "1.05" still counts as above 1.0.
    const char* p = number;
    u32 whole = 0;
    // If the character before the dot isn't a digit, the loop doesn't move, the dot test below
    // fails too, and the result is 0.
    for (; *p >= '0' && *p <= '9'; ++p)
        whole = whole < 100000 ? whole * 10 + u32(*p - '0') : whole;
    u32 tenths = 0;
    if (*p == '.') {
        ++p;
        if (*p >= '0' && *p <= '9')
            tenths = u32(*p++ - '0');
        // Only whether a later digit is non-zero matters: "3.20" leaves the tenths at 2, while
        // "3.21" raises them to 3.
        bool rest = false;
        for (; *p >= '0' && *p <= '9'; ++p)
            rest = rest || *p != '0';
        tenths += rest ? 1 : 0;
    }
    return 100 * whole + tenths;
}

// Returns false for a GL version below 200, leaving version as it was, or for a shading language
// below 1.0. Otherwise it logs the language version and the binary shader formats and returns
// true.
bool doVersionCheck(const detail::SGLFunctionTable& gl, unsigned glVersion, u32& version)
{
    if (glVersion < 200)
        return false;
    core::stringc kept;
    version = parseShadingLanguageVersion(
        reinterpret_cast<const char*>(gl.GetString(GL_SHADING_LANGUAGE_VERSION)), &kept);
    // Also catches the 0 that the parser returns for a missing or unreadable string.
    if (version <= 99)
        return false;
    os::Printer::log("    GLSL|ES version", kept.c_str(), ELL_INFORMATION);
    GLint formats = 0;
    gl.GetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &formats);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", formats);
    os::Printer::log("    GLSL|ES number of binary shader format supported", text, ELL_INFORMATION);
    // A driver may support no binary formats at all. If it has some, GL writes one integer for
    // each, so the buffer is sized from the count just read; when it can't be allocated only the
    // listing is skipped, as it is purely informational.
    if (formats > 0) {
        core::SScopedProcessArray<GLint> list(
            static_cast<GLint*>(core::allocProcessBuffer(int(sizeof(GLint)) * formats)));
        if (list.get()) {
            gl.GetIntegerv(GL_SHADER_BINARY_FORMATS, list.get());
            for (GLint i = 0; i < formats; ++i) {
                std::snprintf(text, sizeof(text), "%d", list[i]);
                os::Printer::log("     - Shader binary format", text, ELL_INFORMATION);
            }
        }
    }
    return true;
}

} // namespace glsl
} // namespace video
} // namespace vantry
