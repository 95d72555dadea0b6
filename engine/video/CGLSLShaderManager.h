// CGLSLShaderManager: the shader manager of the GL driver. It turns GLSL sources into compiled
// codes (with the engine's definitions and the option-driven precision definitions in front)
// and pairs of codes into linked, registered programs, cached by name. Made by the GL driver;
// main thread with the GL context current.
#pragma once

#include "engine/video/CGLSLShader.h"
#include "engine/video/ICodeShaderManager.h"

namespace vantry {
namespace io {
class IReadFile;
} // namespace io
namespace video {

class CGLSLShaderManager : public ICodeShaderManager
{
public:
    CGLSLShaderManager() = default;

    intrusive_ptr<IShader> createEmptyShader(const char* name) override;

    // A compiled code of type (EGSCT_VERTEX or EGSCT_FRAGMENT) from source text: the driver's
    // definitions, configText (may be null), defines (may be null), a new line, then the text.
    // Null when it does not compile (the error is logged).
    intrusive_ptr<CGLSLShaderCode> createShaderCodeFromText(const char* codeName,
                                                            const char* text, E_SHADER_TYPE type,
                                                            const char* defines,
                                                            const char* configText = nullptr);
    // A compiled code of type from a GLSL source file: file when given (the caller keeps it),
    // else fileName opened through the device's file system. The additional configuration
    // ("glsl.config") is read first when it has not been; the code is named after the file,
    // the definitions and the configuration text, and a code registered under that name is
    // returned as it is. Null when the file is missing (no message), short ("error reading
    // <name>") or does not compile.
    intrusive_ptr<CGLSLShaderCode> createShaderCode(const char* fileName, E_SHADER_TYPE type,
                                                    const char* defines, io::IReadFile* file);
    // The registered program of name, else both codes from their files and the program linked
    // from them; null when a code or the link fails.
    intrusive_ptr<CGLSLShader> createShader(const char* name, const char* vertexFile,
                                            const char* vertexDefines, const char* fragmentFile,
                                            const char* fragmentDefines,
                                            io::IReadFile* vertexSource,
                                            io::IReadFile* fragmentSource);
    // The registered program of name, else a new program linked from both codes and
    // registered; null when a code is null or the link fails.
    intrusive_ptr<CGLSLShader> createShader(const char* name,
                                            const intrusive_ptr<CGLSLShaderCode>& vertex,
                                            const intrusive_ptr<CGLSLShaderCode>& fragment);
    intrusive_ptr<CGLSLShader> createShaderInternal(const char* name,
                                                    const intrusive_ptr<CGLSLShaderCode>& vertex,
                                                    const intrusive_ptr<CGLSLShaderCode>& fragment);

private:
    // The GL driver that made this manager (and initialised it with itself).
    CProgrammableGLDriver<CGLSLShaderHandler>* gldriver() const;
};

} // namespace video
} // namespace vantry
