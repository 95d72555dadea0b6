/*
 * Turns kept source strings into GL shader objects, and pairs of those into linked programs whose
 * attribute and parameter tables are read back after the link. A code must hold a GL name before a
 * program can attach it, so creation runs from codes to program, both at first and after a context
 * loss. In both types a name of 0 means there is no GL object, and the methods test for it before
 * deleting, compiling or linking.
 */
#include "engine/video/CGLSLShader.h"

#include "engine/video/COpenGLES2Driver.h"

namespace vantry {
namespace video {

// Codes ------------------------------------------------------------------------------------

CGLSLShaderCode::CGLSLShaderCode(const char* name, const char* const* sources, E_SHADER_TYPE type,
                                 CProgrammableGLDriver<CGLSLShaderHandler>* driver, bool compileNow)
    : IShaderCode(name), GLType(type == EGSCT_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER),
      Driver(driver)
{
    // Only a null pointer ends the list; an empty string is kept as a source of its own. A null
    // list gives no sources.
    for (const char* const* s = sources; s && *s; ++s)
        Sources.push_back(*s);
    createShader();
    if (compileNow)
        compileShader();
}

CGLSLShaderCode::CGLSLShaderCode(CProgrammableGLDriver<CGLSLShaderHandler>* driver)
    : IShaderCode(""), Driver(driver)
{
}

CGLSLShaderCode::~CGLSLShaderCode()
{
    if (GLShader && Driver)
        Driver->gl().DeleteShader(GLShader);
    GLShader = 0;
}

void CGLSLShaderCode::createShader()
{
    if (!Driver)
        return;
    // The generation is stored together with the name, so that rmRecompileShader can tell a shader
    // of the present context from one that died.
    if (!GLShader) {
        GLShader = Driver->gl().CreateShader(GLType);
        Generation = Driver->getResumeGeneration();
    }
    // These pointers borrow from Sources and need to live only through the call, because
    // glShaderSource copies the text. The null length array makes GL read each string up to its
    // terminator.
    std::vector<const char*> strings;
    for (const core::stringc& s : Sources)
        strings.push_back(s.c_str());
    Driver->gl().ShaderSource(GLShader, GLsizei(strings.size()), strings.data(), nullptr);
}

bool CGLSLShaderCode::compileShader()
{
    if (Compiled || !Driver || !GLShader)
        return false;
    Compiled = glsl::compileShader(Driver->gl(), GLShader) ? 1 : 0;
    return Compiled != 0;
}

void CGLSLShaderCode::rmRecompileShader()
{
    // A code shared by several programs is made once in the new context: the programs
    // rebuilt after the first find it made.
    if (GLShader && Driver && Generation == Driver->getResumeGeneration())
        return;
    // The old name died with the context: it is not deleted.
    GLShader = 0;
    // Must be cleared first, or compileShader would return early and leave the new object
    // uncompiled.
    Compiled = 0;
    createShader();
    compileShader();
}

// Programs ---------------------------------------------------------------------------------

CGLSLShader::CGLSLShader(unsigned short id, const char* name,
                         const intrusive_ptr<CGLSLShaderCode>& vertex,
                         const intrusive_ptr<CGLSLShaderCode>& fragment,
                         CProgrammableGLDriver<CGLSLShaderHandler>* driver, bool linkNow)
    : IShader(id, name, driver), VertexCode(vertex), FragmentCode(fragment)
{
    createProgram();
    // Without a driver or one of the codes createProgram leaves the name at 0, and linkProgram
    // then reports failure.
    if (linkNow && !linkProgram())
        deleteProgram();
}

CGLSLShader::CGLSLShader(CProgrammableGLDriver<CGLSLShaderHandler>* driver)
    : IShader(0xFFFF, "", driver)
{
}

CGLSLShader::~CGLSLShader()
{
    deleteProgram();
    deleteInfo();
    FragmentCode.reset();
    VertexCode.reset();
}

const detail::SGLFunctionTable& CGLSLShader::gl() const
{
    // Dereferences Driver unchecked, so callers test it first or hold a program name, which exists
    // only when there was a driver.
    return static_cast<CProgrammableGLDriver<CGLSLShaderHandler>*>(Driver)->gl();
}

void CGLSLShader::createProgram()
{
    if (!Driver || !VertexCode || !FragmentCode)
        return;
    GLProgram = gl().CreateProgram();
    gl().AttachShader(GLProgram, VertexCode->getGLShader());
    gl().AttachShader(GLProgram, FragmentCode->getGLShader());
}

void CGLSLShader::deleteProgram()
{
    if (GLProgram && Driver)
        gl().DeleteProgram(GLProgram);
    GLProgram = 0;
}

bool CGLSLShader::linkProgram()
{
    if (!GLProgram)
        return false;
    if (!glsl::linkProgram(gl(), GLProgram, Name.c_str())) {
        Valid = 0;
        return false;
    }
    // The old tables go before discoverProgram fills new ones.
    deleteInfo();
    if (!glsl::discoverProgram(gl(), GLProgram, Name.c_str(), Tables))
        return false;
    // The base class fields point into Tables and hold only until the next deleteInfo. Parameters
    // of the whole program are listed under the vertex stage; the other stages stay empty.
    VertexAttributes = Tables.Attributes;
    VertexAttributeCount = Tables.AttributeCount;
    VertexAttributeMask = Tables.VertexAttributeMask;
    Stages[ESS_VERTEX].Parameters = Tables.ParameterCount ? Tables.Parameters : nullptr;
    Stages[ESS_VERTEX].Count = Tables.ParameterCount;
    Stages[ESS_VERTEX].AutoCount = Tables.AutoCount;
    LowestLightSubID = Tables.LowestLightSubID;
    TablesBuilt = Tables.ParameterCount ? 1 : TablesBuilt;
    return true;
}

bool CGLSLShader::compileAndLink()
{
    if (VertexCode)
        VertexCode->compileShader();
    if (FragmentCode)
        FragmentCode->compileShader();
    return linkProgram();
}

void CGLSLShader::rmRegenerateShader(CProgrammableGLDriver<CGLSLShaderHandler>*)
{
    if (!VertexCode || !FragmentCode)
        return;
    // Both codes need their new names before createProgram attaches them.
    VertexCode->rmRecompileShader();
    FragmentCode->rmRecompileShader();
    GLProgram = 0; // the old name died with the context
    createProgram();
    VertexAttributeMask = 0;
    if (!linkProgram())
        deleteProgram();
}

// Without its codes a program cannot be rebuilt: rmRegenerateShader returns at once.
void CGLSLShader::releaseShaderCode()
{
    VertexCode.reset();
    FragmentCode.reset();
}

void CGLSLShader::releaseDriverSpecificResources()
{
    deleteProgram();
    releaseShaderCode();
}

void CGLSLShader::deleteInfo()
{
    // The base class pointers are cleared with the tables, since they would otherwise point at
    // released memory.
    glsl::releaseTables(Tables);
    VertexAttributes = nullptr;
    VertexAttributeCount = 0;
    for (SStage& s : Stages)
        s = SStage();
}

} // namespace video
} // namespace vantry
