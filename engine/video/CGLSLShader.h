// CGLSLShaderCode and CGLSLShader: a compiled GLSL vertex or fragment shader that keeps copies
// of its source strings (so it can be compiled again after a context loss), and a linked
// program of one vertex and one fragment code with the attribute and parameter tables found by
// linking. Made by the GLSL shader manager; used by the GL driver's draw path and material
// commit. The counts start at 0 (the first intrusive pointer makes them 1). Main thread, with
// the driver's GL context current.
#pragma once

#include "engine/video/GLSLProgram.h"
#include "engine/video/ICodeShaderManager.h"
#include "engine/video/IShader.h"

#include <vector>

namespace vantry {
namespace video {

class CGLSLShaderHandler;
template <class TShaderHandler>
class CProgrammableGLDriver;

// Code types the GLSL manager gives its codes: 4 is a vertex shader, anything else a fragment
// shader (the manager uses 14).
enum E_SHADER_TYPE
{
    EGSCT_VERTEX = 4,
    EGSCT_FRAGMENT = 14
};

class CGLSLShaderCode : public IShaderCode
{
public:
    // sources: null-terminated; every string is copied and handed to GL in order. Compiles at
    // once when compileNow.
    CGLSLShaderCode(const char* name, const char* const* sources, E_SHADER_TYPE type,
                    CProgrammableGLDriver<CGLSLShaderHandler>* driver, bool compileNow);
    explicit CGLSLShaderCode(CProgrammableGLDriver<CGLSLShaderHandler>* driver);
    ~CGLSLShaderCode() override;

    // False at once when already compiled; otherwise compiles (messages logged) and returns
    // whether it succeeded.
    bool compileShader();
    // After a context loss: a new GL shader from the kept sources, compiled.
    void rmRecompileShader();

    // A GLSL code has no description-file content.
    void serializeAttributes(io::IAttributes*) const override {}
    void deserializeAttributes(io::IAttributes*) override {}

    GLuint getGLShader() const { return GLShader; }
    bool isCompiled() const { return Compiled != 0; }
    u32 getGLType() const { return GLType; }
    const std::vector<core::stringc>& getSources() const { return Sources; }

private:
    void createShader();

    std::vector<core::stringc> Sources;
    u32 GLType = GL_FRAGMENT_SHADER;
    CProgrammableGLDriver<CGLSLShaderHandler>* Driver = nullptr;
    GLuint GLShader = 0;
    u8 Compiled = 0;
    // The driver's context generation in which GLShader was made.
    u32 Generation = 0;
};

class CGLSLShader : public IShader
{
public:
    // Creates the program and attaches both codes; with linkNow links it and, when the link
    // fails, deletes the program (0 kept).
    CGLSLShader(unsigned short id, const char* name, const intrusive_ptr<CGLSLShaderCode>& vertex,
                const intrusive_ptr<CGLSLShaderCode>& fragment, CProgrammableGLDriver<CGLSLShaderHandler>* driver,
                bool linkNow);
    explicit CGLSLShader(CProgrammableGLDriver<CGLSLShaderHandler>* driver);
    ~CGLSLShader() override;

    // Links and rebuilds the tables; true on success.
    bool linkProgram();
    // Compiles both codes (results ignored: compiled codes stay as they are), then links.
    // Unused: a new shader is linked when made, and a lost context goes through
    // rmRegenerateShader.
    bool compileAndLink();
    // After a context loss: both codes compiled anew, a new program linked from them.
    void rmRegenerateShader(CProgrammableGLDriver<CGLSLShaderHandler>* driver);
    void releaseShaderCode();
    void releaseDriverSpecificResources() override;
    // Releases the tables; the shader then has none.
    void deleteInfo();

    // A GLSL shader has no description-file content.
    void serializeAttributes(io::IAttributes*) const override {}
    void deserializeAttributes(io::IAttributes*) override {}

    GLuint getGLProgram() const { return GLProgram; }
    const intrusive_ptr<CGLSLShaderCode>& getVertexCode() const { return VertexCode; }
    const intrusive_ptr<CGLSLShaderCode>& getFragmentCode() const { return FragmentCode; }
    bool hasTables() const { return TablesBuilt != 0; }

private:
    void createProgram();
    void deleteProgram();
    const detail::SGLFunctionTable& gl() const;

    intrusive_ptr<CGLSLShaderCode> VertexCode;
    intrusive_ptr<CGLSLShaderCode> FragmentCode;
    GLuint GLProgram = 0;
    u8 TablesBuilt = 0;
    glsl::SProgramTables Tables;
};

} // namespace video
} // namespace vantry
