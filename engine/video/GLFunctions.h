// The OpenGL ES 2.0 entry points that the GL back end calls, gathered in one table of function
// pointers. The back end calls GL only through the table it was given, so that tests can hand it
// a table that counts (and forwards) every call: that is how redundant state changes are caught.
// The system table points straight at the GL library. Only the GL back end includes this file.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace vantry {
namespace video {
namespace detail {

// X(return type, name without the gl prefix, parameter list, argument list)
#define VANTRY_GL_FUNCTIONS(X)                                                                   \
    X(void, ActiveTexture, (GLenum texture), (texture))                                          \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name),              \
      (program, index, name))                                                                    \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                        \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))         \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))      \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, BlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))              \
    X(void, BlendEquation, (GLenum mode), (mode))                                                \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                     \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),        \
      (target, size, data, usage))                                                               \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                 \
    X(void, Clear, (GLbitfield mask), (mask))                                                    \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))              \
    X(void, ClearDepthf, (GLfloat d), (d))                                                       \
    X(void, ClearStencil, (GLint s), (s))                                                        \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))       \
    X(void, CompileShader, (GLuint shader), (shader))                                            \
    X(void, CompressedTexImage2D,                                                                \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,         \
       GLint border, GLsizei imageSize, const void* data),                                       \
      (target, level, internalformat, width, height, border, imageSize, data))                   \
    X(void, CompressedTexSubImage2D,                                                             \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,  \
       GLenum format, GLsizei imageSize, const void* data),                                      \
      (target, level, xoffset, yoffset, width, height, format, imageSize, data))                 \
    X(void, CopyTexSubImage2D,                                                                   \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,               \
       GLsizei width, GLsizei height),                                                           \
      (target, level, xoffset, yoffset, x, y, width, height))                                    \
    X(GLuint, CreateProgram, (void), ())                                                         \
    X(GLuint, CreateShader, (GLenum type), (type))                                               \
    X(void, CullFace, (GLenum mode), (mode))                                                     \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                     \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))      \
    X(void, DeleteProgram, (GLuint program), (program))                                          \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))   \
    X(void, DeleteShader, (GLuint shader), (shader))                                             \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                  \
    X(void, DepthFunc, (GLenum func), (func))                                                    \
    X(void, DepthMask, (GLboolean flag), (flag))                                                 \
    X(void, DepthRangef, (GLfloat n, GLfloat f), (n, f))                                         \
    X(void, Disable, (GLenum cap), (cap))                                                        \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                   \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))         \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),        \
      (mode, count, type, indices))                                                              \
    X(void, Enable, (GLenum cap), (cap))                                                         \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                    \
    X(void, Finish, (void), ())                                                                  \
    X(void, Flush, (void), ())                                                                   \
    X(void, FramebufferRenderbuffer,                                                             \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),        \
      (target, attachment, renderbuffertarget, renderbuffer))                                    \
    X(void, FramebufferTexture2D,                                                                \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),         \
      (target, attachment, textarget, texture, level))                                           \
    X(void, FrontFace, (GLenum mode), (mode))                                                    \
    X(void, GenBuffers, (GLsizei n, GLuint* buffers), (n, buffers))                              \
    X(void, GenerateMipmap, (GLenum target), (target))                                           \
    X(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers))               \
    X(void, GenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))            \
    X(void, GenTextures, (GLsizei n, GLuint* textures), (n, textures))                           \
    X(void, GetActiveAttrib,                                                                     \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,              \
       GLenum* type, GLchar* name),                                                              \
      (program, index, bufSize, length, size, type, name))                                       \
    X(void, GetActiveUniform,                                                                    \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,              \
       GLenum* type, GLchar* name),                                                              \
      (program, index, bufSize, length, size, type, name))                                       \
    X(GLint, GetAttribLocation, (GLuint program, const GLchar* name), (program, name))           \
    X(GLenum, GetError, (void), ())                                                              \
    X(void, GetFloatv, (GLenum pname, GLfloat* data), (pname, data))                             \
    X(void, GetIntegerv, (GLenum pname, GLint* data), (pname, data))                             \
    X(void, GetProgramInfoLog,                                                                   \
      (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog),                       \
      (program, bufSize, length, infoLog))                                                       \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint* params),                         \
      (program, pname, params))                                                                  \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog),\
      (shader, bufSize, length, infoLog))                                                        \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))  \
    X(const GLubyte*, GetString, (GLenum name), (name))                                          \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))          \
    X(void, LineWidth, (GLfloat width), (width))                                                 \
    X(void, LinkProgram, (GLuint program), (program))                                            \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                            \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                     \
    X(void, ReadPixels,                                                                          \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,              \
       void* pixels),                                                                            \
      (x, y, width, height, format, type, pixels))                                               \
    X(void, RenderbufferStorage,                                                                 \
      (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                     \
      (target, internalformat, width, height))                                                   \
    X(void, SampleCoverage, (GLfloat value, GLboolean invert), (value, invert))                  \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))   \
    X(void, ShaderSource,                                                                        \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),          \
      (shader, count, string, length))                                                           \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))               \
    X(void, StencilMask, (GLuint mask), (mask))                                                  \
    X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))          \
    X(void, TexImage2D,                                                                          \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,          \
       GLint border, GLenum format, GLenum type, const void* pixels),                            \
      (target, level, internalformat, width, height, border, format, type, pixels))             \
    X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(void, TexSubImage2D,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,  \
       GLenum format, GLenum type, const void* pixels),                                          \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                    \
    X(void, Uniform1f, (GLint location, GLfloat v0), (location, v0))                             \
    X(void, Uniform1fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                  \
    X(void, Uniform1i, (GLint location, GLint v0), (location, v0))                               \
    X(void, Uniform1iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                  \
    X(void, Uniform2fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                  \
    X(void, Uniform2iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                  \
    X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                  \
    X(void, Uniform3iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                  \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                  \
    X(void, Uniform4iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                  \
    X(void, UniformMatrix4fv,                                                                    \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                \
      (location, count, transpose, value))                                                       \
    X(void, UseProgram, (GLuint program), (program))                                             \
    X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w),          \
      (index, x, y, z, w))                                                                       \
    X(void, VertexAttribPointer,                                                                 \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,              \
       const void* pointer),                                                                     \
      (index, size, type, normalized, stride, pointer))                                          \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// One function pointer per line of VANTRY_GL_FUNCTIONS, named without the gl prefix, so that
// calling code reads gl.CompileShader(shader) where it would otherwise say
// glCompileShader(shader). A freshly made table holds nothing but null pointers, and calling
// through one of those is undefined, so whoever builds a table by hand has to set each entry that
// the code under it will reach. getSystemGLFunctions() supplies one with them all filled in. The
// GLSL functions take the table by const reference and pass it down to their helpers, so one table
// serves a whole operation from its first GL call to its last.
struct SGLFunctionTable
{
// Turns one list line into one member declaration: X(void, DepthMask, (GLboolean flag), (flag))
// becomes void(GL_APIENTRY* DepthMask)(GLboolean flag) = nullptr;. Params carries its own
// parentheses, which is what lets a list with commas travel as a single macro argument and then
// serve directly as the parameter list of the pointer type. GL_APIENTRY has to be part of that
// type, because on platforms where GL uses its own calling convention a plain pointer would not
// match the library's functions. Args goes unused here; it is there for expansions that need to
// forward a call, and each expansion must accept all four arguments.
#define VANTRY_GL_TABLE_ENTRY(R, Name, Params, Args) R(GL_APIENTRY* Name) Params = nullptr;
    // The members come out in the order of the list, and makeSystemTable() expands the same list
    // to fill them, so a new GL function needs just one new list line to be both declared here and
    // pointed at the library. The entry macro must be defined before this line, since the list
    // expands on the spot, and is undefined straight after so that its name doesn't leak to the
    // files that include this header. No semicolon follows because each expanded entry ends with
    // its own.
    VANTRY_GL_FUNCTIONS(VANTRY_GL_TABLE_ENTRY)
#undef VANTRY_GL_TABLE_ENTRY
};

// Every entry points at the GL library's function.
const SGLFunctionTable& getSystemGLFunctions();

} // namespace detail
} // namespace video
} // namespace vantry
